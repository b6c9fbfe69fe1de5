#include "core/model/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace jardinor::model {
namespace {
const icu::Locale& french() {
  static const icu::Locale fr("fr");
  return fr;
}
std::string to_utf8(const icu::UnicodeString& u) {
  std::string out;
  u.toUTF8String(out);
  return out;
}
}  // namespace

std::string french_lower(std::string_view text) {
  bool ascii = true;
  for (unsigned char c : text)
    if (c >= 0x80) { ascii = false; break; }
  if (ascii) {  // fast path: most searches and most fields are plain ASCII
    std::string out(text);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(french());
  return to_utf8(u);
}

std::string french_upper(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(french());
  return to_utf8(u);
}

bool contains_folded(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  return french_lower(haystack).find(french_lower(needle)) != std::string::npos;
}

std::string join_fields(const std::vector<std::string>& fields) {
  std::string out;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ' ';
    out += fields[i];
  }
  return out;
}

std::string trim(std::string_view text) {
  auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string first_letter(std::string_view text) {
  if (text.empty()) return {};
  unsigned char c = static_cast<unsigned char>(text[0]);
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::string(text.substr(0, std::min(n, text.size())));
}

std::string upper_first(std::string_view text) {
  std::string first = first_letter(text);
  return french_upper(first) + std::string(text.substr(first.size()));
}

}  // namespace jardinor::model
