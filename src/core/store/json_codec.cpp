/*
 * Turns stored texts into records and records back into compact JSON, with RapidJSON doing the
 * grammar and the output. Reading builds an arena document with an iterative parser, checks its
 * depth, then copies it recursively into records; number texts bypass RapidJSON's conversion and
 * go through json_number. Checking applies the same flags, number rule and depth limit with a
 * handler that builds nothing, so the two paths must change together. The dump functions all walk
 * records through write_value, so a value gets the same text from each.
 */
#include "core/store/json_codec.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jardinor::store {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Templated on the writer so that the StringBuffer and StringOut writers share one set of
// formatting rules. Containers recurse, and members go out in the record's own iteration order.
template <typename W>
void write_value(W& w, const Record& v) {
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
        // Whole values below 2^53 in magnitude go out as integers: 3.0 gives 3, and both 0.0 and
        // -0.0 give 0. The bound keeps the cast in range; 1e20 is whole too but takes the Double
        // branch.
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

// Depth is 0 at the root and only containers are descended into, so 513 nested arrays pass (the
// innermost is at 512) and 514 do not. It must run before convert, which recurses with no limit of
// its own.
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
      // Maps a name to its index in members. The views point into the RapidJSON document, which
      // outlives this loop, and not into `key`, which is moved away below.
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
            // Replaced in place, so the field keeps its first position: {"a":1,"b":2,"a":3}
            // becomes a=3, b=2.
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

// Integers are tried first, then double. 18446744073709551615 fits uint64 and stays exact;
// 18446744073709551616 does not and falls through to the nearest double. An empty text, or
// characters left over after the number, give nullopt.
std::optional<Record> json_number(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  const bool whole = text.find_first_of(".eE") == std::string_view::npos;
  if (whole) {
    if (!text.empty() && text[0] == '-') {
      std::int64_t i = 0;
      auto r = std::from_chars(first, last, i);
      if (r.ec == std::errc() && r.ptr == last) return Record(i);
    } else {
      std::uint64_t u = 0;
      auto r = std::from_chars(first, last, u);
      if (r.ec == std::errc() && r.ptr == last) {
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Record(static_cast<std::int64_t>(u));
        return Record(u);
      }
    }
  }
  double d = 0;
  auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc() && r.ptr == last) return Record(d);
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: an underflow reads as the nearest tiny value or zero, an
  // overflow is refused. strtod in the C locale tells them apart.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod needs a terminated string, which a view does not promise, and the C locale so that '.'
  // is the decimal point whatever the process locale. 1e-400 comes back as 0 and is kept; 1e400
  // comes back infinite and is refused.
  std::string copy(text);
  errno = 0;
  d = strtod_l(copy.c_str(), nullptr, c_locale);
  if (std::isinf(d)) return std::nullopt;
  return Record(d);
}

// Walks the text once, stepping over strings and measuring each number. In [0e999] the number
// spans five characters and becomes 0 followed by four spaces, which JSON allows after a number.
// 0.01e400 has a non-zero digit and is left alone.
std::optional<std::string> zero_mantissas_blanked(std::string_view text) {
  std::optional<std::string> out;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"') {  // skip the string, escapes included
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c != '-' && !digit(c)) {
      ++i;
      continue;
    }
    size_t start = i, end = i;
    if (text[end] == '-') ++end;
    bool zero = true;
    while (end < text.size() && (digit(text[end]) || text[end] == '.')) {
      if (text[end] >= '1' && text[end] <= '9') zero = false;
      ++end;
    }
    bool exponent = end < text.size() && (text[end] == 'e' || text[end] == 'E');
    if (exponent) {
      ++end;
      if (end < text.size() && (text[end] == '+' || text[end] == '-')) ++end;
      while (end < text.size() && digit(text[end])) ++end;
    }
    if (zero && exponent && end > start + 1) {
      if (!out) out = std::string(text);
      (*out)[start] = '0';
      for (size_t k = start + 1; k < end; ++k) (*out)[k] = ' ';
    }
    i = end > start ? end : start + 1;
  }
  return out;
}

namespace {
// Numbers arrive as their text (RapidJSON's full-precision conversion goes
// wrong on zero mantissas with large exponents) and are read by json_number.
template <typename Target>
struct NumberReader {
  Target& out;
  bool Null() { return out.Null(); }
  bool Bool(bool b) { return out.Bool(b); }
  bool Int(int i) { return out.Int(i); }
  bool Uint(unsigned u) { return out.Uint(u); }
  bool Int64(std::int64_t i) { return out.Int64(i); }
  bool Uint64(std::uint64_t u) { return out.Uint64(u); }
  bool Double(double d) { return out.Double(d); }
  // With numbers read as strings, RapidJSON calls this in place of the typed callbacks above.
  // Returning false stops the parse with a termination error, not kParseErrorNumberTooBig, so it
  // triggers no retry.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    auto v = json_number(std::string_view(s, n));
    if (!v) return false;
    if (v->is_number_integer() && !v->is_number_unsigned()) return out.Int64(v->template get<std::int64_t>());
    if (v->is_number_unsigned()) return out.Uint64(v->template get<std::uint64_t>());
    return out.Double(v->template get<double>());
  }
  bool String(const char* s, rapidjson::SizeType n, bool copy) { return out.String(s, n, copy); }
  bool StartObject() { return out.StartObject(); }
  bool Key(const char* s, rapidjson::SizeType n, bool copy) { return out.Key(s, n, copy); }
  bool EndObject(rapidjson::SizeType n) { return out.EndObject(n); }
  bool StartArray() { return out.StartArray(); }
  bool EndArray(rapidjson::SizeType n) { return out.EndArray(n); }
};

// Shared by parse_json and is_json so that they accept the same texts. Dropping the number flag
// would bypass RawNumber, and with it json_number.
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// Validation only: the same grammar, numbers and depth limit as parse_json.
struct Validator : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Validator> {
  // Open containers, the root counting as 1 where too_deep counts it as 0; hence the + 1 in the
  // limit. Both accept 513 levels and refuse 514.
  int depth = 0;
  bool Default() { return true; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return json_number(std::string_view(s, n)).has_value(); }
  bool StartObject() { return ++depth <= kMaxDepth + 1; }
  bool EndObject(rapidjson::SizeType) { --depth; return true; }
  bool StartArray() { return ++depth <= kMaxDepth + 1; }
  bool EndArray(rapidjson::SizeType) { --depth; return true; }
};
}  // namespace

std::optional<Record> parse_json(std::string_view text) {
  rapidjson::Document doc;
  bool ok = false;
  std::string_view source = text;
  rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
  // Populate runs this as its generator and takes over the built tree only when it returns true.
  // `source` is captured by reference, so a second run reads the blanked text.
  auto fill = [&](rapidjson::Document& target) {
    NumberReader<rapidjson::Document> numbers{target};
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(source.data(), source.size());
    // The iterative parser keeps nesting off the call stack.
    auto r = reader.Parse<kReadFlags>(ms, numbers);
    code = r.Code();
    ok = !r.IsError();
    return ok;
  };
  doc.Populate(fill);
  // Only an exponent error is retried: [0e999] fails first, then passes once blanked, while
  // [1e400] has nothing to blank and stays refused. `blanked` need only live through the second
  // Populate, since the document keeps its own copies of the strings.
  if (!ok && code == rapidjson::kParseErrorNumberTooBig) {
    if (auto blanked = zero_mantissas_blanked(text)) {
      source = *blanked;
      doc.Populate(fill);
    }
  }
  if (!ok || too_deep(doc, 0)) return std::nullopt;
  return convert(doc);
}

bool is_json(std::string_view text) {
  auto attempt = [](std::string_view t) {
    // A fresh Validator for each attempt: a parse that stops midway can leave the depth count
    // above zero.
    Validator v;
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(t.data(), t.size());
    return reader.Parse<kReadFlags>(ms, v).Code();
  };
  auto code = attempt(text);
  if (code == rapidjson::kParseErrorNumberTooBig)
    if (auto blanked = zero_mantissas_blanked(text)) code = attempt(*blanked);
  return code == rapidjson::kParseErrorNone;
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

namespace {

// Writes straight into the string that is kept: a large text is never copied
// out of a second buffer.
struct StringOut {
  typedef char Ch;
  std::string& s;
  void Put(char c) { s.push_back(c); }
  void Flush() {}
};
using ListWriter = rapidjson::Writer<StringOut, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                                     rapidjson::kWriteNanAndInfFlag>;

}  // namespace

// Expects first <= last <= list.size(), as the subtraction is unsigned; an equal pair gives an
// empty text. KvStore::write_parted stores each result as one part, and read_parts adds the
// brackets and the commas between parts.
std::string dump_json_records(const Collection& list, std::size_t first, std::size_t last) {
  std::string out;
  out.reserve((last - first) * 256);
  StringOut os{out};
  ListWriter writer(os);
  writer.SetMaxDecimalPlaces(324);
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out.push_back(',');
    // A RapidJSON writer takes one root value per document, so it is reset before each record. The
    // comma goes straight to `out` because the writer places none between roots.
    writer.Reset(os);
    write_value(writer, list[i]);
  }
  return out;
}

std::string dump_json(const Record& value) {
  rapidjson::StringBuffer buffer;
  Writer writer(buffer);
  writer.SetMaxDecimalPlaces(324);
  write_value(writer, value);
  return std::string(buffer.GetString(), buffer.GetSize());
}

}  // namespace jardinor::store
