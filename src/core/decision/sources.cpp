/*
 * Turns stored collections into row pointers with a health flag, and supplies the text and number
 * tools the decision views share. Both readers go through rows_of and differ only in the id
 * condition. Collation decides the order in which names are shown, while name_key decides whether
 * two names are the same.
 */
#include "core/decision/sources.h"

#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <memory>

#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/store/held.h"

namespace jardinor::decision {

namespace {

// An unreadable collection returns flagged and without rows. The pointers in rows lead into the
// held collection, so they must not be used after it is released.
SourceRows rows_of(store::Collections& data, std::string_view key, bool need_id) {
  SourceRows out;
  out.erreur = data.state(key) == store::StoredState::Unreadable;
  out.held = data.get(key);
  if (out.erreur || !out.held) return out;
  out.rows.reserve(out.held->size());
  for (const Record& r : *out.held) {
    if (!r.is_object()) continue;
    if (need_id && !has_text(r, "id")) continue;
    out.rows.push_back(&r);
  }
  return out;
}

// May return null when ICU cannot create the collator. The attempt is made once per thread and its
// result kept, so callers have to test the pointer.
icu::Collator* french_collator() {
  // One collator per thread: ICU collators are not safe to share while comparing.
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale("fr"), status));
    if (U_FAILURE(status)) c.reset();
    return c;
  }();
  return collator.get();
}

}  // namespace

SourceRows read_source(store::Collections& data, std::string_view key) { return rows_of(data, key, false); }
SourceRows read_source_with_ids(store::Collections& data, std::string_view key) { return rows_of(data, key, true); }

std::optional<double> read_quantity(const Record* value) {
  if (!value) return std::nullopt;
  return model::parse_number_text(*value);
}

// Without a usable collator, or if the comparison fails, the order falls back to bytes. It stays
// consistent but puts "É" after "Z".
int french_compare(std::string_view a, std::string_view b) {
  if (icu::Collator* c = french_collator()) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = c->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                        icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
    if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
  }
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}
bool french_less(std::string_view a, std::string_view b) { return french_compare(a, b) < 0; }

// For example, " N’Guigmi " becomes "n guigmi" and "Tillabéri" becomes "tillaberi".
std::string name_key(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  icu::UnicodeString decomposed = U_SUCCESS(status) ? nfd->normalize(u, status) : u;
  if (U_FAILURE(status)) decomposed = u;
  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length(); ++i) {
    char16_t ch = decomposed.charAt(i);
    // Works only on decomposed text, where "é" is "e" followed by U+0301. If normalisation failed,
    // precomposed accents remain.
    if (ch >= 0x0300 && ch <= 0x036F) continue;
    if (ch == 0x2019 || ch == u'\'') ch = u' ';
    kept.append(ch);
  }
  std::string utf8;
  kept.toUTF8String(utf8);
  // Collapse every run of white space (ASCII or Unicode) to one space, trimmed.
  std::string collapsed;
  // A pending space is written only before the next visible character, which drops leading and
  // trailing runs.
  bool space = false;
  for (size_t i = 0; i < utf8.size(); ++i) {
    // The unsigned cast is needed for the byte tests below, since plain char may be negative above
    // 0x7F.
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    bool is_space = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
    size_t len = 1;
    // Recognises the UTF-8 bytes of U+00A0 here, then those of U+2000 to U+200A and U+202F.
    if (!is_space && c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0xA0) {
      is_space = true;
      len = 2;
    } else if (!is_space && c == 0xE2 && i + 2 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) == 0x80 &&
               (static_cast<unsigned char>(utf8[i + 2]) == 0xAF ||
                (static_cast<unsigned char>(utf8[i + 2]) >= 0x80 && static_cast<unsigned char>(utf8[i + 2]) <= 0x8A))) {
      is_space = true;
      len = 3;
    }
    if (is_space) {
      space = true;
      // The loop adds the last step itself, so a three-byte space advances by 2 here.
      i += len - 1;
      continue;
    }
    if (space && !collapsed.empty()) collapsed += ' ';
    space = false;
    collapsed += static_cast<char>(c);
  }
  return model::french_lower(collapsed);
}

}  // namespace jardinor::decision
