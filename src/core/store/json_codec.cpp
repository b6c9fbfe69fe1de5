#include "core/store/json_codec.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jardinor::store {
namespace {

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

namespace {
// Converts RapidJSON's arena-built document into records, sizing every object
// and array once: far fewer allocations than growing them member by member.
constexpr int kMaxDepth = 512;  // deeper texts are refused rather than overflowing the stack

bool too_deep(const rapidjson::Value& v, int depth) {
  if (depth > kMaxDepth) return true;
  if (v.IsArray()) {
    for (const auto& e : v.GetArray())
      if ((e.IsArray() || e.IsObject()) && too_deep(e, depth + 1)) return true;
  } else if (v.IsObject()) {
    for (const auto& m : v.GetObject())
      if ((m.value.IsArray() || m.value.IsObject()) && too_deep(m.value, depth + 1)) return true;
  }
  return false;
}

Record convert(const rapidjson::Value& v) {
  switch (v.GetType()) {
    case rapidjson::kNullType: return Record(nullptr);
    case rapidjson::kFalseType: return Record(false);
    case rapidjson::kTrueType: return Record(true);
    case rapidjson::kStringType: return Record(std::string(v.GetString(), v.GetStringLength()));
    case rapidjson::kNumberType:
      if (v.IsInt64()) return Record(v.GetInt64());
      if (v.IsUint64()) return Record(v.GetUint64());
      return Record(v.GetDouble());
    case rapidjson::kArrayType: {
      Record arr = Record::array();
      auto* items = arr.get_ptr<Record::array_t*>();
      items->reserve(v.Size());
      for (const auto& e : v.GetArray()) items->push_back(convert(e));
      return arr;
    }
    case rapidjson::kObjectType: {
      Record obj = Record::object();
      auto* members = obj.get_ptr<Record::object_t*>();
      members->reserve(v.MemberCount());
      // A repeated key keeps its last value, as JSON readers usually do.
      // Records have a few dozen fields; larger objects use a set.
      const bool large = v.MemberCount() > 32;
      std::unordered_map<std::string_view, size_t> seen;
      for (const auto& m : v.GetObject()) {
        std::string key(m.name.GetString(), m.name.GetStringLength());
        std::string_view view(m.name.GetString(), m.name.GetStringLength());
        if (large) {
          auto [it, fresh] = seen.emplace(view, members->size());
          if (!fresh) {
            (members->begin() + static_cast<std::ptrdiff_t>(it->second))->second = convert(m.value);
            continue;
          }
        } else {
          auto it = std::find_if(members->begin(), members->end(), [&](const auto& p) { return p.first == key; });
          if (it != members->end()) {
            it->second = convert(m.value);
            continue;
          }
        }
        members->emplace_back(std::move(key), convert(m.value));
      }
      return obj;
    }
  }
  return Record(nullptr);
}
}  // namespace

std::optional<Record> parse_json(std::string_view text) {
  rapidjson::Document doc;
  rapidjson::MemoryStream ms(text.data(), text.size());
  // The iterative parser keeps nesting off the call stack.
  doc.ParseStream<rapidjson::kParseFullPrecisionFlag | rapidjson::kParseIterativeFlag>(ms);
  if (doc.HasParseError() || too_deep(doc, 0)) return std::nullopt;
  return convert(doc);
}

std::string dump_json_list(const Collection& list) {
  rapidjson::StringBuffer buffer;
  buffer.Reserve(list.size() * 256);
  Writer writer(buffer);
  writer.SetMaxDecimalPlaces(324);
  writer.StartArray();
  for (const Record& r : list) write_value(writer, r);
  writer.EndArray();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string dump_json(const Record& value) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetMaxDecimalPlaces(324);
  write_value(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace jardinor::store
