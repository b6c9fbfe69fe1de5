#pragma once
// Shared by the GeoJSON readers of this folder only: how one feature read
// from a file becomes part of a layer, and the stream the kept features are
// written to.
#include <rapidjson/document.h>
#include <rapidjson/writer.h>

#include <cstddef>
#include <string>

#include "core/gis/geojson.h"

namespace jardinor::gis::detail {

// The kept features are written straight into the stored text.
struct StringOut {
  using Ch = char;
  std::string* text;
  void Put(char c) { text->push_back(c); }
  void Flush() {}
};
using FeatureWriter = rapidjson::Writer<StringOut>;

// The iterative reader keeps any nesting off the call stack.
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag;

// Adds `feature` to the layer when it is a drawable feature with at least one
// valid position (and, when written, no deeper than the writer allows), then
// writes it as read. Administrative labels are gathered for every polygon
// and kept or dropped by finish_labels once the layer's level is known.
void keep_feature(Layer& layer, const rapidjson::Value& feature, FeatureWriter* writer);
void finish_labels(Layer& layer);

std::string parse_error_text(rapidjson::ParseErrorCode code, std::size_t offset);

}  // namespace jardinor::gis::detail
