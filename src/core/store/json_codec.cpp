/*
 * Converts between JSON text and Record values. Reading sends RapidJSON events through Building
 * into a RecordBuilder, with number texts interpreted by json_number; is_json runs the same
 * grammar through Validator and builds nothing. When RapidJSON reports a number as too big,
 * parse_json, parse_json_items and is_json try again on a copy prepared by zero_mantissas_blanked.
 * Writing has two styles: write_value drives a RapidJSON writer for compact stored text, while
 * dump_value, behind Record::dump, builds its text by hand, can indent, and keeps the fraction on
 * whole doubles.
 */
#include "core/store/json_codec.h"

#include "core/model/record_builder.h"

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
#include <ostream>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace jardinor::store {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer, rapidjson::UTF8<>, rapidjson::UTF8<>,
                                 rapidjson::CrtAllocator, rapidjson::kWriteNanAndInfFlag>;

// Templated on the writer so that the buffer-backed and string-backed writers share one set of
// rules. It recurses once per nesting level, so call stack use follows the depth of the record.
template <typename W>
void write_value(W& w, const Record& v) {
  switch (v.type()) {
    case Record::value_t::null: w.Null(); break;
    case Record::value_t::boolean: w.Bool(v.get<bool>()); break;
    case Record::value_t::number_integer: w.Int64(v.get<std::int64_t>()); break;
    case Record::value_t::number_unsigned: w.Uint64(v.get<std::uint64_t>()); break;
    case Record::value_t::number_float: {
      double d = v.get<double>();
      // Without this test the writer, which has kWriteNanAndInfFlag set, would print NaN or
      // Infinity, and parse_json refuses both.
      if (!std::isfinite(d)) {
        w.Null();  // JSON has no infinities; a standard writer stores null
      } else if (d == std::floor(d) && std::fabs(d) < 9007199254740992.0) {
        // Below 2^53 a whole double converts to an integer exactly, so 1000.0 is written as 1000.
        // Negative zero also compares equal to 0 and loses its sign.
        if (d == 0) w.Int64(0); else w.Int64(static_cast<std::int64_t>(d));
      } else {
        w.Double(d);
      }
      break;
    }
    case Record::value_t::string: {
      const std::string_view s = v.text();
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

std::optional<Record> json_number(std::string_view text) {
  const char* first = text.data();
  const char* last = first + text.size();
  // A point or an exponent makes the value a double even when it is whole: "3" becomes an integer,
  // "3.0" and "3e0" become doubles.
  const bool whole = text.find_first_of(".eE") == std::string_view::npos;
  if (whole) {
    // "-0" comes out as integer 0. A value below the signed 64-bit minimum fails here and falls
    // through to the double conversion.
    if (!text.empty() && text[0] == '-') {
      std::int64_t i = 0;
      auto r = std::from_chars(first, last, i);
      if (r.ec == std::errc() && r.ptr == last) return Record(i);
    } else {
      std::uint64_t u = 0;
      auto r = std::from_chars(first, last, u);
      if (r.ec == std::errc() && r.ptr == last) {
        // Whole numbers are kept signed as long as they fit, so 5 and -5 have the same record
        // type; 9223372036854775808 is the first to stay unsigned.
        if (u <= static_cast<std::uint64_t>(INT64_MAX)) return Record(static_cast<std::int64_t>(u));
        return Record(u);
      }
    }
  }
  // Whole numbers too large for 64 bits also arrive here: 18446744073709551616 is read as the
  // double 2^64.
  double d = 0;
  auto r = std::from_chars(first, last, d);
  if (r.ec == std::errc() && r.ptr == last) return Record(d);
  // An empty text, or a valid number followed by other characters, ends here as not a number.
  if (r.ec != std::errc::result_out_of_range) return std::nullopt;
  // Out of range: an underflow reads as the nearest tiny value or zero, an
  // overflow is refused. strtod in the C locale tells them apart.
  static locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  // strtod_l needs a terminating zero, which a string_view does not promise.
  std::string copy(text);
  errno = 0;
  d = strtod_l(copy.c_str(), nullptr, c_locale);
  // "1e400" becomes infinity and is refused, while "1e-400" becomes 0 and is kept.
  if (std::isinf(d)) return std::nullopt;
  return Record(d);
}

// Walks the text token by token without checking the grammar, which is left to the parse that
// follows. The copy is made only when the first match is found, so a text without one costs a scan
// and no allocation.
std::optional<std::string> zero_mantissas_blanked(std::string_view text) {
  std::optional<std::string> out;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (c == '"') {  // skip the string, escapes included
      // Skipping the character after a backslash keeps an escaped quote from ending the string
      // early. An unterminated string moves i past the end, which also ends the outer loop.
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
      // Only mantissa digits are tested: "0.00e5" counts as zero, "0.01e5" does not.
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
      // Spaces are allowed after a JSON number, so "0e999" becomes "0" and four spaces and later
      // offsets stay the same. A leading minus is overwritten, so "-0e999" also reads as plain 0.
      for (size_t k = start + 1; k < end; ++k) (*out)[k] = ' ';
    }
    i = end > start ? end : start + 1;
  }
  return out;
}

namespace {
// Reader events straight into records. Numbers arrive as their text
// (RapidJSON's full-precision conversion goes wrong on zero mantissas with
// large exponents) and are read by json_number.
struct Building {
  // Borrowed from the caller, which must keep the builder alive during the parse and collect the
  // record with finish() afterwards. A callback that returns false makes the reader stop with an
  // error.
  RecordBuilder& out;
  bool Null() { return out.value(Record()); }
  bool Bool(bool b) { return out.value(Record(b)); }
  bool Int(int i) { return out.value(Record(i)); }
  bool Uint(unsigned u) { return out.value(Record(u)); }
  bool Int64(std::int64_t i) { return out.value(Record(i)); }
  bool Uint64(std::uint64_t u) { return out.value(Record(u)); }
  bool Double(double d) { return out.value(Record(d)); }
  // kReadFlags makes the reader deliver numbers through this event. A refusal by json_number ends
  // the parse with a termination error, not kParseErrorNumberTooBig, so it does not trigger the
  // second attempt in parse_json.
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) {
    auto v = json_number(std::string_view(s, n));
    return v && out.value(std::move(*v));
  }
  bool String(const char* s, rapidjson::SizeType n, bool) { return out.string(s, n); }
  // The flag passed to start and end tells the builder the container kind: true for an object,
  // false for an array.
  bool StartObject() { return out.start(true); }
  bool Key(const char* s, rapidjson::SizeType n, bool) { return out.key(s, n); }
  bool EndObject(rapidjson::SizeType) { return out.end(true); }
  bool StartArray() { return out.start(false); }
  bool EndArray(rapidjson::SizeType) { return out.end(false); }
};

constexpr int kMaxNesting = static_cast<int>(RecordBuilder::kMaxDepth);
// Building and validating must use the same flags, otherwise is_json could accept a text that
// parse_json refuses.
constexpr unsigned kReadFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag;

// Validation only: the same grammar, numbers and depth limit as parse_json.
struct Validator : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Validator> {
  // Counts the containers open at this moment, not the total: "[[],[]]" reaches 2, because each
  // end event takes one off.
  int depth = 0;
  // The base handler sends the events not redefined here, such as null, booleans and strings, to
  // this method, which accepts them.
  bool Default() { return true; }
  bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return json_number(std::string_view(s, n)).has_value(); }
  bool StartObject() { return ++depth <= kMaxNesting; }
  bool EndObject(rapidjson::SizeType) { --depth; return true; }
  bool StartArray() { return ++depth <= kMaxNesting; }
  bool EndArray(rapidjson::SizeType) { --depth; return true; }
};
}  // namespace

std::optional<Record> parse_json(std::string_view text) { return parse_json(text, RecordBuilder::kMaxDepth); }

// Makes at most two attempts. The lambda stores the reader's error in code, and only
// kParseErrorNumberTooBig leads to the second one.
std::optional<Record> parse_json(std::string_view text, std::size_t max_depth) {
  rapidjson::ParseErrorCode code = rapidjson::kParseErrorNone;
  auto attempt = [&](std::string_view source) -> std::optional<Record> {
    // Each attempt gets its own builder, so a failed parse leaves nothing half-built for the next.
    RecordBuilder builder(max_depth);
    Building events{builder};
    rapidjson::Reader reader;
    rapidjson::MemoryStream ms(source.data(), source.size());
    // The iterative parser keeps nesting off the call stack.
    auto r = reader.Parse<kReadFlags>(ms, events);
    code = r.Code();
    if (r.IsError()) return std::nullopt;
    return builder.finish();
  };
  // "[0e999]" fails the first time and succeeds once blanked. "[1e999]" has no zero mantissa, so
  // there is no copy to try and the result stays empty.
  auto v = attempt(text);
  if (!v && code == rapidjson::kParseErrorNumberTooBig)
    if (auto blanked = zero_mantissas_blanked(text)) v = attempt(*blanked);
  return v;
}

// The text is overwritten during decoding, even when the parse fails, so a caller that wants to
// fall back on parse_json must still hold the original elsewhere.
std::optional<Record> parse_json_in_place(std::string& text, std::size_t max_depth) {
  // The in-place reader stops at a NUL byte: such a text is left to parse_json.
  if (text.find('\0') != std::string::npos) return std::nullopt;
  RecordBuilder builder(max_depth);
  Building events{builder};
  rapidjson::Reader reader;
  // This stream has no length and relies on the string's terminating zero to find the end.
  rapidjson::InsituStringStream ss(text.data());
  if (reader.Parse<kReadFlags | rapidjson::kParseInsituFlag>(ss, events).IsError()) return std::nullopt;
  return builder.finish();
}

// Reads one value per pass and moves at past it. For "1, 2" the first value ends at offset 1, the
// comma moves at to 2, the blank to 3, and the second value is read from there. An empty or blank
// text gives an empty collection.
std::optional<Collection> parse_json_items(std::string_view items) {
  auto blank = [&](std::size_t& at) {
    while (at < items.size() && (items[at] == ' ' || items[at] == '\n' || items[at] == '\r' || items[at] == '\t')) ++at;
  };
  Collection out;
  RecordBuilder builder;
  Building events{builder};
  rapidjson::Reader reader;
  std::size_t at = 0;
  blank(at);
  while (at < items.size()) {
    rapidjson::MemoryStream ms(items.data() + at, items.size() - at);
    // kParseStopWhenDoneFlag ends the parse after one value; without it the comma that follows
    // would be an error.
    auto r = reader.Parse<kReadFlags | rapidjson::kParseStopWhenDoneFlag>(ms, events);
    if (r.IsError()) {
      // Starts the entire list again on the blanked copy and drops the items read so far. The
      // recursion ends because that copy has no zero-mantissa exponents left to blank.
      if (r.Code() == rapidjson::kParseErrorNumberTooBig)
        if (auto blanked = zero_mantissas_blanked(items)) return parse_json_items(*blanked);
      return std::nullopt;
    }
    auto v = builder.finish();
    if (!v) return std::nullopt;
    out.push_back(std::move(*v));
    at += ms.Tell();
    blank(at);
    if (at == items.size()) break;
    if (items[at] != ',') return std::nullopt;
    ++at;
    blank(at);
    if (at == items.size()) return std::nullopt;  // a comma with nothing after it
  }
  return out;
}

// Refusals by the validator, for depth or for a number beyond a double, also show up as an error
// code, so comparing with kParseErrorNone covers grammar and limits together.
bool is_json(std::string_view text) {
  auto attempt = [](std::string_view t) {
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

void append_json_string(std::string& out, std::string_view s) {
  static const char* hex = "0123456789abcdef";
  out += '"';
  // Start of the plain characters not yet copied. They are appended in one go when an escape is
  // needed or the text ends: for a"b the output receives a, then the escaped quote, then b.
  size_t run = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    // The unsigned type matters: as a negative char, a UTF-8 byte above 0x7F would pass for a
    // control character and be escaped.
    auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

std::string dump_json_list(const Collection& list) {
  rapidjson::StringBuffer buffer;
  // A starting capacity of 256 bytes per record, not a limit; the buffer grows when records are
  // longer.
  buffer.Reserve(list.size() * 256);
  Writer writer(buffer);
  // The smallest double is about 4.9e-324, so 324 places keep tiny values from being cut to zero.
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
  // Ch, Put and Flush are what RapidJSON asks of an output stream. Flush is empty because each
  // character is already in the string.
  typedef char Ch;
  std::string& s;
  void Put(char c) { s.push_back(c); }
  void Flush() {}
};
using ListWriter = rapidjson::Writer<StringOut, rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator,
                                     rapidjson::kWriteNanAndInfFlag>;

}  // namespace

// Needs first <= last <= list.size(): the subtraction is unsigned and would wrap to a huge
// reservation otherwise. An empty range gives an empty text, which parse_json_items reads back as
// an empty collection.
std::string dump_json_records(const Collection& list, std::size_t first, std::size_t last) {
  std::string out;
  out.reserve((last - first) * 256);
  StringOut os{out};
  ListWriter writer(os);
  writer.SetMaxDecimalPlaces(324);
  for (std::size_t i = first; i < last; ++i) {
    if (i > first) out.push_back(',');
    // A RapidJSON writer accepts one root value per text, so it is reset before each record; the
    // commas therefore have to be added by hand.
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

// ---- Record's own reader and writer ----------------------------------------

namespace jardinor {

// The second argument is ignored. With exceptions off, a bad text gives the discarded record,
// which the caller must test for.
Record Record::parse(std::string_view text, std::nullptr_t, bool allow_exceptions) {
  if (auto v = store::parse_json(text)) return std::move(*v);
  if (allow_exceptions) throw std::invalid_argument("parse error: not a JSON text");
  return discarded();
}

namespace {

// Numbers as a general JSON library shows them: the shortest digits that
// read back the same, a fraction kept on whole floating values ("3.0").
void dump_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  if (d == 0) {
    // Keeps the sign of zero, unlike write_value.
    out += std::signbit(d) ? "-0.0" : "0.0";
    return;
  }
  char buf[64];
  // Without a precision, to_chars gives the shortest digits that read back to the same double:
  // 1234.5 becomes "1.2345e+03", so digits is "12345", k is 5 and n is 4.
  auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(r.ptr - buf));
  std::string sign;
  if (sci.front() == '-') {
    sign = "-";
    sci.remove_prefix(1);
  }
  const size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  const int exponent = std::atoi(std::string(sci.substr(e + 1)).c_str());
  const int k = static_cast<int>(digits.size());
  const int n = exponent + 1;  // where the decimal point falls in the digits
  out += sign;
  // A whole value: 1200 has digits "12" and n = 4, so two zeros are added to give "1200.0".
  if (k <= n && n <= 15) {
    out += digits;
    out.append(static_cast<size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= 15) {
    // The point falls inside the digits: "12345" with n = 4 gives "1234.5".
    out += digits.substr(0, static_cast<size_t>(n));
    out += '.';
    out += digits.substr(static_cast<size_t>(n));
  } else if (-4 < n && n <= 0) {
    // Small fractions: 0.00012 has digits "12" and n = -3, so three zeros follow the point.
    out += "0.";
    out.append(static_cast<size_t>(-n), '0');
    out += digits;
  } else {
    // Very large or very small values keep an exponent of at least two digits: "1e+20", "1.5e-07".
    out += digits.substr(0, 1);
    if (k > 1) {
      out += '.';
      out += digits.substr(1);
    }
    const int shown = n - 1;
    out += shown < 0 ? "e-" : "e+";
    const int a = shown < 0 ? -shown : shown;
    if (a < 10) out += '0';
    out += std::to_string(a);
  }
}


// A negative indent gives one line without spaces; zero or more puts each element on its own line,
// indented by indent times its level.
void dump_value(std::string& out, const Record& v, int indent, int depth) {
  auto line = [&](int level) {
    if (indent < 0) return;
    out += '\n';
    out.append(static_cast<size_t>(indent * level), ' ');
  };
  switch (v.type()) {
    case Record::value_t::null: out += "null"; break;
    case Record::value_t::boolean: out += v.get<bool>() ? "true" : "false"; break;
    case Record::value_t::number_integer: out += std::to_string(v.get<std::int64_t>()); break;
    case Record::value_t::number_unsigned: out += std::to_string(v.get<std::uint64_t>()); break;
    case Record::value_t::number_float: dump_double(out, v.get<double>()); break;
    case Record::value_t::string: store::append_json_string(out, v.text()); break;
    case Record::value_t::array:
    case Record::value_t::object: {
      const bool object = v.is_object();
      out += object ? '{' : '[';
      // Empty containers return early, so they print as {} or [] even when indenting.
      if (v.empty()) {
        out += object ? '}' : ']';
        break;
      }
      bool first = true;
      for (auto it = v.begin(); it != v.end(); ++it) {
        if (!first) out += ',';
        first = false;
        line(depth + 1);
        if (object) {
          store::append_json_string(out, it.key());
          out += indent < 0 ? ":" : ": ";
        }
        dump_value(out, *it, indent, depth + 1);
      }
      line(depth);
      out += object ? '}' : ']';
      break;
    }
    // This text is not valid JSON, so a discarded record that gets printed cannot be read back as
    // a value.
    default: out += "<discarded>"; break;
  }
}

}  // namespace

std::string Record::dump(int indent) const {
  std::string out;
  dump_value(out, *this, indent, 0);
  return out;
}

std::ostream& operator<<(std::ostream& out, const Record& r) { return out << r.dump(); }

}  // namespace jardinor
