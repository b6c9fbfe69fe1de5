#pragma once
// Plot contours (contoursSig): one per plot code, stored beside the plot
// register and never touching it.
#include <string_view>

#include "core/model/action.h"
#include "core/model/record.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::gis {

// Stores `contour`, replacing any contour of the same code.
ActionResult save_contour(store::Collections& data, const Record& contour);
ActionResult delete_contour(store::Collections& data, std::string_view code);

std::string contour_line(const Record& contour);  // "{name} · {code} · superficie calculée du polygone : {ha} ha (indicative). "

}  // namespace jardinor::gis
