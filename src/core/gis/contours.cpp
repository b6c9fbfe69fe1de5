/*
 * Stores, removes and describes plot contours; both changes rebuild the collection without the
 * given code and commit the new list whole.
 */
#include "core/gis/contours.h"

#include "core/model/field_view.h"

#include "core/gis/geojson.h"
#include "core/gis/map_view.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::gis {
namespace {

bool has_code(const Record& r, std::string_view code) {
  return has_text(r, "code") && text_view(r, "code") == code;
}

}  // namespace

ActionResult save_contour(store::Collections& data, const Record& contour) {
  std::string code = text_of(contour, "code");
  auto stored = data.get(keys::contoursSig);
  Collection next;
  next.reserve(stored->size() + 1);
  // Contours with the same code are dropped wherever they stand and the new one goes last; the
  // others keep their order.
  for (const auto& c : *stored)
    if (!has_code(c, code)) next.push_back(c);
  next.push_back(contour);
  if (!data.commit({store::change(keys::contoursSig, std::move(next))})) return refused(kSaveFailed);
  return done("Contour GPS enregistré pour " + code + ".");
}

// A code that matches nothing still commits the list as it was and reports success.
ActionResult delete_contour(store::Collections& data, std::string_view code) {
  auto stored = data.get(keys::contoursSig);
  Collection next;
  for (const auto& c : *stored)
    if (!has_code(c, code)) next.push_back(c);
  if (!data.commit({store::change(keys::contoursSig, std::move(next))})) return refused(kSaveFailed);
  return done("Contour retiré.");
}

// A contour with fewer than three usable points has an area of zero here.
std::string contour_line(const Record& contour) {
  return text_of(contour, "name") + " · " + text_of(contour, "code") +
         " · superficie calculée du polygone : " + format_area_ha(ring_area_ha(ring_of(contour))) +
         " ha (indicative). ";
}

}  // namespace jardinor::gis
