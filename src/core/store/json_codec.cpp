#include "core/store/json_codec.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <vector>

namespace jardinor::store {
namespace {

// Builds an ordered_json tree from SAX events.
struct TreeBuilder : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
  Record root;
  std::vector<Record*> stack;
  std::string pending_key;

  Record* put(Record&& v) {
    if (stack.empty()) {
      root = std::move(v);
      return &root;
    }
    Record* top = stack.back();
    if (top->is_array()) {
      top->push_back(std::move(v));
      return &top->back();
    }
    Record& slot = (*top)[pending_key];
    slot = std::move(v);
    return &slot;
  }
  bool Null() { put(Record(nullptr)); return true; }
  bool Bool(bool b) { put(Record(b)); return true; }
  bool Int(int i) { put(Record(static_cast<std::int64_t>(i))); return true; }
  bool Uint(unsigned u) { put(Record(static_cast<std::int64_t>(u))); return true; }
  bool Int64(int64_t i) { put(Record(i)); return true; }
  bool Uint64(uint64_t u) { put(Record(u)); return true; }
  bool Double(double d) { put(Record(d)); return true; }
  bool String(const char* s, rapidjson::SizeType n, bool) { put(Record(std::string(s, n))); return true; }
  bool StartObject() { stack.push_back(put(Record::object())); return true; }
  bool Key(const char* s, rapidjson::SizeType n, bool) { pending_key.assign(s, n); return true; }
  bool EndObject(rapidjson::SizeType) { stack.pop_back(); return true; }
  bool StartArray() { stack.push_back(put(Record::array())); return true; }
  bool EndArray(rapidjson::SizeType) { stack.pop_back(); return true; }
};

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

void write_value(Writer& w, const Record& v) {
  switch (v.type()) {
    case Record::value_t::null: w.Null(); break;
    case Record::value_t::boolean: w.Bool(v.get<bool>()); break;
    case Record::value_t::number_integer: w.Int64(v.get<std::int64_t>()); break;
    case Record::value_t::number_unsigned: w.Uint64(v.get<std::uint64_t>()); break;
    case Record::value_t::number_float: {
      double d = v.get<double>();
      if (!std::isfinite(d)) {
        w.Null();  // JSON has no infinities; a standard writer stores null
      } else if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
        if (d == 0) w.Int64(0); else w.Int64(static_cast<std::int64_t>(d));
      } else {
        w.Double(d);
      }
      break;
    }
    case Record::value_t::string: {
      const auto& s = v.get_ref<const std::string&>();
      w.String(s.data(), static_cast<rapidjson::SizeType>(s.size()));
      break;
    }
    case Record::value_t::array:
      w.StartArray();
      for (const auto& e : v) write_value(w, e);
      w.EndArray();
      break;
    case Record::value_t::object:
      w.StartObject();
      for (auto it = v.begin(); it != v.end(); ++it) {
        w.Key(it.key().data(), static_cast<rapidjson::SizeType>(it.key().size()));
        write_value(w, it.value());
      }
      w.EndObject();
      break;
    default: w.Null(); break;
  }
}

}  // namespace

std::optional<Record> parse_json(std::string_view text) {
  TreeBuilder builder;
  rapidjson::Reader reader;
  rapidjson::MemoryStream ms(text.data(), text.size());
  auto result = reader.Parse<rapidjson::kParseFullPrecisionFlag>(ms, builder);
  if (result.IsError()) return std::nullopt;
  return std::move(builder.root);
}

std::string dump_json(const Record& value) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetMaxDecimalPlaces(324);
  write_value(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace jardinor::store
