// Background layers read in one streaming pass: the file is never held as a
// document tree. Each element of the collection's `features` is built as a
// small tree of its own, compiled into the layer (and written to the stored
// text when kept), then dropped; the other members of the top object are kept
// as a tree, which stays small for a collection.
#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/gis/geojson.h"
#include "core/gis/geojson_detail.h"

namespace jardinor::gis {
namespace {

using Value = rapidjson::Value;
using detail::FeatureWriter;

// Builds one value from reader events, as the document reader would (members
// in order, duplicates kept), on explicit stacks: no nesting reaches the call stack.
class TreeBuilder {
 public:
  void scalar(Value&& v) { values_.push_back(std::move(v)); }
  void text(const char* s, rapidjson::SizeType n) { values_.emplace_back(s, n, pool_); }
  void open() { marks_.push_back(values_.size()); }
  void close_object() {
    std::size_t mark = marks_.back();
    marks_.pop_back();
    Value object(rapidjson::kObjectType);
    for (std::size_t i = mark; i + 1 < values_.size(); i += 2) object.AddMember(values_[i], values_[i + 1], pool_);
    values_.resize(mark);
    values_.push_back(std::move(object));
  }
  void close_array() {
    std::size_t mark = marks_.back();
    marks_.pop_back();
    Value array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(values_.size() - mark), pool_);
    for (std::size_t i = mark; i < values_.size(); ++i) array.PushBack(values_[i], pool_);
    values_.resize(mark);
    values_.push_back(std::move(array));
  }
  const Value* result() const { return values_.size() == 1 && marks_.empty() ? &values_.front() : nullptr; }
  void clear() {
    values_.clear();
    marks_.clear();
    pool_.Clear();
  }

 private:
  rapidjson::MemoryPoolAllocator<> pool_;
  std::vector<Value> values_;
  std::vector<std::size_t> marks_;
};

// Reader events of a whole layer file. Depth counts the open arrays and
// objects: 1 inside the top object, 2 inside its streamed `features`, 3 and
// more inside one of its elements.
class LayerEvents {
 public:
  LayerEvents(Layer& layer, FeatureWriter* writer, bool always_stream)
      : layer_(layer), writer_(writer), always_stream_(always_stream) {}

  bool Null() { return scalar(Value()); }
  bool Bool(bool b) { return scalar(Value(b)); }
  bool Int(int i) { return scalar(Value(i)); }
  bool Uint(unsigned u) { return scalar(Value(u)); }
  bool Int64(int64_t i) { return scalar(Value(i)); }
  bool Uint64(uint64_t u) { return scalar(Value(u)); }
  bool Double(double d) { return scalar(Value(d)); }
  bool RawNumber(const char*, rapidjson::SizeType, bool) { return true; }  // not asked for
  bool String(const char* s, rapidjson::SizeType n, bool) {
    if (in_element_) {
      if (building_) feature_.text(s, n);
    } else if (streaming_) {
      ++count_;
    } else if (top_object_ && depth_ >= 1) {
      if (depth_ == 1) {
        member_starts();
        if (key_is_type_) top_type_feature_ = std::string_view(s, n) == "Feature";
      }
      top_.text(s, n);
    }
    return true;
  }
  bool Key(const char* s, rapidjson::SizeType n, bool) {
    if (in_element_) {
      if (building_) feature_.text(s, n);
    } else if (top_object_ && depth_ == 1) {
      std::string_view key(s, n);
      key_.assign(s, n);
      key_is_type_ = key == "type" && !type_seen_;
      key_is_features_ = key == "features" && !features_seen_;
      type_seen_ = type_seen_ || key == "type";
      features_seen_ = features_seen_ || key == "features";
    } else if (top_object_ && depth_ > 1) {
      top_.text(s, n);
    }
    return true;
  }
  bool StartObject() { return open(true); }
  bool StartArray() { return open(false); }
  bool EndObject(rapidjson::SizeType) { return close(true); }
  bool EndArray(rapidjson::SizeType) { return close(false); }

  bool top_object() const { return top_object_; }
  const Value* top() const { return top_.result(); }
  bool streamed() const { return streamed_; }
  std::size_t feature_total() const { return count_; }

 private:
  bool scalar(Value&& v) {
    if (in_element_) {
      if (building_) feature_.scalar(std::move(v));
    } else if (streaming_) {
      ++count_;  // an element that is no object is counted, never kept
    } else if (top_object_ && depth_ >= 1) {
      if (depth_ == 1) member_starts();
      top_.scalar(std::move(v));
    }
    return true;
  }

  // A member value of the top object begins: its name goes to the tree.
  void member_starts() { top_.text(key_.data(), static_cast<rapidjson::SizeType>(key_.size())); }

  bool open(bool object) {
    if (in_element_) {
      if (building_) feature_.open();
    } else if (streaming_) {
      // An element of `features`: built only while it may still be kept.
      ++count_;
      in_element_ = true;
      building_ = object && count_ <= kMaxFeatures;
      if (building_) feature_.open();
    } else if (depth_ == 0) {
      top_object_ = object;
      if (object) top_.open();
    } else if (top_object_ && depth_ == 1 && !object && key_is_features_ && (always_stream_ || !top_type_feature_)) {
      streaming_ = streamed_ = true;
    } else if (top_object_) {
      if (depth_ == 1) member_starts();
      top_.open();
    }
    ++depth_;
    return true;
  }

  bool close(bool object) {
    --depth_;
    if (in_element_) {
      if (building_) object ? feature_.close_object() : feature_.close_array();
      if (depth_ == 2) {
        if (building_) {
          if (const Value* f = feature_.result()) detail::keep_feature(layer_, *f, writer_);
          feature_.clear();
        }
        in_element_ = building_ = false;
      }
    } else if (streaming_) {
      streaming_ = false;  // the end of `features`
    } else if (top_object_) {
      object ? top_.close_object() : top_.close_array();
    }
    return true;
  }

  Layer& layer_;
  FeatureWriter* writer_;
  bool always_stream_;
  int depth_ = 0;
  bool top_object_ = false;
  std::string key_;
  bool key_is_type_ = false, key_is_features_ = false;
  bool type_seen_ = false, features_seen_ = false;
  bool top_type_feature_ = false;  // the first `type` of the top object is "Feature"
  bool streaming_ = false, streamed_ = false;
  bool in_element_ = false, building_ = false;
  std::size_t count_ = 0;
  TreeBuilder top_, feature_;
};

struct Pass {
  bool parsed = false;
  std::string error;  // parse error text
};

Pass read_events(std::string_view bytes, LayerEvents& events) {
  rapidjson::MemoryStream memory(bytes.data(), bytes.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> in(memory);
  rapidjson::Reader reader;
  rapidjson::ParseResult result = reader.Parse<detail::kReadFlags>(in, events);
  if (result.IsError()) return {false, detail::parse_error_text(result.Code(), result.Offset())};
  return {true, {}};
}

bool is_text(const Value* v, std::string_view text) {
  return v && v->IsString() && std::string_view(v->GetString(), v->GetStringLength()) == text;
}

const Value* member(const Value* object, const char* name) {
  if (!object || !object->IsObject()) return nullptr;
  auto it = object->FindMember(name);
  return it == object->MemberEnd() ? nullptr : &it->value;
}

// The stored value: {"name": the file's name, "features": [kept features]}.
void open_stored_text(FeatureWriter& writer, const std::string& name) {
  writer.StartObject();
  writer.Key("name");
  writer.String(name.data(), static_cast<rapidjson::SizeType>(name.size()));
  writer.Key("features");
  writer.StartArray();
}

// Closes the stored text and hands the layer over; a layer that kept no
// feature is refused.
LayerRead finish_layer(Layer& layer, FeatureWriter& writer, std::string& out) {
  LayerRead r;
  writer.EndArray();
  writer.EndObject();
  detail::finish_labels(layer);
  if (layer.feature_count == 0) {
    r.error = kNoValidFeature;
    return r;
  }
  r.stored_text = std::move(out);
  r.layer = std::move(layer);
  return r;
}

// The rare file whose top object is a single Feature with a `features` array
// before its `type`: read whole as a document, as the array belongs to it.
LayerRead import_single_feature_document(std::string_view file_name, std::string_view bytes) {
  rapidjson::Document doc;
  doc.Parse<detail::kReadFlags>(bytes.data(), bytes.size());
  Layer layer;
  layer.name = std::string(file_name);
  layer.level = layer_level(file_name);
  std::string out;
  detail::StringOut stream{&out};
  FeatureWriter writer(stream);
  open_stored_text(writer, layer.name);
  detail::keep_feature(layer, doc, &writer);
  return finish_layer(layer, writer, out);
}

}  // namespace

LayerRead import_layer(std::string_view file_name, std::uint64_t file_size, std::string_view bytes) {
  LayerRead r;
  if (file_size > kMaxLayerBytes || bytes.size() > kMaxLayerBytes) {
    r.error = kLayerTooLarge;
    return r;
  }
  Layer layer;
  layer.name = std::string(file_name);
  layer.level = layer_level(file_name);
  std::string out;
  out.reserve(bytes.size() + layer.name.size() + 32);
  detail::StringOut stream{&out};
  FeatureWriter writer(stream);
  open_stored_text(writer, layer.name);
  LayerEvents events(layer, &writer, false);
  Pass pass = read_events(bytes, events);
  if (!pass.parsed) {
    r.error = std::move(pass.error);
    return r;
  }
  if (!events.top_object()) {
    r.error = kInvalidGeoJson;
    return r;
  }
  const Value* top = events.top();
  const Value* type = member(top, "type");
  if (is_text(type, "Feature")) {
    if (events.streamed()) return import_single_feature_document(file_name, bytes);
    detail::keep_feature(layer, *top, &writer);
  } else if (!is_text(type, "FeatureCollection") || !events.streamed() || events.feature_total() > kMaxFeatures) {
    r.error = kNotFeatureCollection;
    return r;
  }
  return finish_layer(layer, writer, out);
}

LayerRead read_stored_layer(std::string_view key, std::string_view text_value) {
  LayerRead r;
  Layer layer;
  layer.key = std::string(key);
  LayerEvents events(layer, nullptr, true);
  if (!read_events(text_value, events).parsed || !events.top_object()) return r;
  const Value* name = member(events.top(), "name");
  layer.name = name && name->IsString() ? std::string(name->GetString(), name->GetStringLength()) : std::string(key);
  layer.level = layer_level(layer.name);
  detail::finish_labels(layer);
  r.layer = std::move(layer);
  return r;
}

}  // namespace jardinor::gis
