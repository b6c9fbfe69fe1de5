/*
 * Changes the case of UTF-8 text, cuts it and searches it. Lower-casing walks the bytes itself and
 * turns to ICU only for characters it does not handle, while upper-casing goes through ICU each
 * time. contains_folded lowers both sides with the same function, so a search and its text stay
 * comparable, and upper_first builds on first_letter and french_upper.
 */
#include "core/model/text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace jardinor::model {
namespace {
// Built once and shared by both ICU conversions, so they follow the same language rules.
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

namespace {
std::string icu_lower(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toLower(french());
  return to_utf8(u);
}
}  // namespace

// Search texts of thousands of rows are lowered at every opening: the letters
// registers hold (ASCII, Latin-1, Œ, Ÿ, punctuation) are lowered here, and
// anything else goes to ICU, which gives the same result.
std::string french_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c);
      ++i;
      continue;
    }
    // Two-byte sequences: Latin-1 supplement and Latin Extended-A.
    if ((c >> 5) == 6 && i + 1 < text.size()) {
      unsigned char c2 = static_cast<unsigned char>(text[i + 1]);
      // Joins the low five bits of the lead byte with the low six of the next: É is C3 89, so 0x03
      // << 6 | 0x09 = 0xC9. Adding 0x20 below gives 0xE9, written back as C3 A9, which is é.
      unsigned cp = ((c & 0x1Fu) << 6) | (c2 & 0x3Fu);
      if (cp >= 0x80 && cp < 0xC0) {  // no letters with case here (², ·, «, »…) except µ, which stays
        out.append(text.substr(i, 2));
      } else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
        cp += 0x20;
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
      } else if ((cp >= 0xDF && cp <= 0xFF) || cp == 0x153) {
        out.append(text.substr(i, 2));
      } else if (cp == 0x152) {
        out += "\xC5\x93";  // Œ → œ
      } else if (cp == 0x178) {
        out += "\xC3\xBF";  // Ÿ → ÿ
      } else {
        // ICU takes the whole text from the start, not just the rest, so what out holds so far is
        // dropped.
        return icu_lower(text);
      }
      i += 2;
      continue;
    }
    // General punctuation (’, –, …) has no case.
    if ((c >> 4) == 14 && i + 2 < text.size() && c == 0xE2 && static_cast<unsigned char>(text[i + 1]) == 0x80) {
      out.append(text.substr(i, 3));
      i += 3;
      continue;
    }
    return icu_lower(text);
  }
  return out;
}



std::string french_upper(std::string_view text) {
  auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  u.toUpper(french());
  return to_utf8(u);
}

bool contains_folded(std::string_view haystack, std::string_view needle) {
  // An empty search matches any text, so a blank search box hides nothing.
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
  // Only ASCII white space counts; a no-break space (C2 A0 in UTF-8) stays in place.
  auto space = [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!text.empty() && space(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && space(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return std::string(text);
}

std::string first_letter(std::string_view text) {
  if (text.empty()) return {};
  unsigned char c = static_cast<unsigned char>(text[0]);
  // The high bits of the lead byte give the character's length; a byte that cannot start a
  // character counts as one. The min below keeps a text cut in mid-character within bounds.
  size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
  return std::string(text.substr(0, std::min(n, text.size())));
}

std::string upper_first(std::string_view text) {
  // The rest is cut at the length of the original first character, as the upper-cased one may take
  // a different number of bytes.
  std::string first = first_letter(text);
  return french_upper(first) + std::string(text.substr(first.size()));
}

}  // namespace jardinor::model
