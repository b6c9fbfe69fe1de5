/*
 * Turns the raw bytes of a spreadsheet export into a header and rows of UTF-8 cells, and converts
 * number and date cells to one normal spelling. read_csv runs the stages in order: size check,
 * decoding, separator detection, splitting, then removal of blank rows and a check for repeated
 * columns. The first stage to fail puts its message in the result's error and ends the run, so
 * callers must look at that field before using the rows. read_csv_file only adds disk access in
 * front of that path. The number and date readers work on single cells and answer nullopt when the
 * text does not fit.
 */
#include "core/territory/import/csv_reader.h"

#include <unicode/normalizer2.h>
#include <unicode/ucsdet.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <system_error>
#include <filesystem>

namespace jardinor::territory::import {
namespace {

constexpr const char* kEmpty = "Le fichier est vide : aucune ligne à importer.";
constexpr const char* kBinary =
    "Ce fichier n’est pas un tableau CSV lisible (contenu binaire). Enregistrez la feuille au format CSV "
    "depuis votre tableur, puis réessayez.";

bool valid_utf8(std::string_view s) {
  std::size_t i = 0, n = s.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    // The lead ranges leave out C0 and C1, which could only start overlong forms, and F5 upwards,
    // which lie beyond Unicode. Two-byte sequences therefore need no further range check below.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    if (i + len > n) return false;
    for (std::size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the last code point. E0 80 AF decodes to
    // 0x2F, a "/" written too long, and ED A0 80 decodes to the surrogate 0xD800.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += len;
  }
  return true;
}

// Text files hold no NUL and almost no other control characters.
bool looks_binary(std::string_view s) {
  std::size_t controls = 0;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 0) return true;
    // 0x1A is tolerated because old DOS programs end text files with it.
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A) || c == 0x7F) ++controls;
  }
  // More than one control character per 200 bytes means binary: in 1000 bytes, 5 pass and 6 do
  // not. Empty input is not binary.
  return controls * 200 > s.size();
}

std::string convert_to_utf8(std::string_view bytes, const char* charset) {
  icu::UnicodeString u(bytes.data(), static_cast<int32_t>(bytes.size()), charset);
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool only_blank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

DecodedText decode_text(std::string_view bytes) {
  DecodedText d;
  // The byte-order mark must be tested before looks_binary, since UTF-16 stores plain ASCII
  // letters with a NUL byte each and would be rejected.
  if (bytes.size() >= 2 && ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    // "Texte Unicode" of spreadsheet programs: UTF-16 with its byte-order mark.
    d.text = convert_to_utf8(bytes, bytes[0] == '\xFF' ? "UTF-16LE" : "UTF-16BE");
    // The mark survives the conversion as U+FEFF and would otherwise stick to the first column
    // name.
    if (!d.text.empty() && d.text.compare(0, 3, "\xEF\xBB\xBF") == 0) d.text.erase(0, 3);
    d.encoding = "UTF-16";
  } else if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    if (!valid_utf8(bytes.substr(3)) || looks_binary(bytes.substr(3))) {
      d.error = kBinary;
      return d;
    }
    d.text = std::string(bytes.substr(3));
    d.encoding = "UTF-8 (BOM)";
  } else {
    if (looks_binary(bytes)) {
      d.error = bytes.empty() ? kEmpty : kBinary;
      if (bytes.empty()) return d;
      return d;
    }
    if (valid_utf8(bytes)) {
      d.text = std::string(bytes);
      d.encoding = "UTF-8";
    } else {
      // Not UTF-8: ask ICU which single-byte page it is; spreadsheet programs
      // in French settings write Windows-1252, which also covers Latin-1.
      std::string charset = "windows-1252";
      UErrorCode status = U_ZERO_ERROR;
      UCharsetDetector* det = ucsdet_open(&status);
      if (U_SUCCESS(status)) {
        // The first mebibyte is enough of a sample for the guess; the conversion below still
        // covers all the bytes.
        ucsdet_setText(det, bytes.data(), static_cast<int32_t>(std::min<std::size_t>(bytes.size(), 1 << 20)), &status);
        const UCharsetMatch* match = U_SUCCESS(status) ? ucsdet_detect(det, &status) : nullptr;
        if (match && U_SUCCESS(status)) {
          // Copied into a string because the match and its name belong to the detector, which is
          // closed below.
          std::string name = ucsdet_getName(match, &status);
          // Latin pages (ISO-8859-1, -9, -15…) are read as Windows-1252, which
          // keeps the apostrophe, "œ" and "€" those files often carry.
          static const char* const kept[] = {"windows-1250", "windows-1251", "windows-1253", "windows-1254",
                                             "windows-1255", "windows-1256", "ISO-8859-2", "ISO-8859-5",
                                             "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8"};
          if (U_SUCCESS(status) && std::find(std::begin(kept), std::end(kept), name) != std::end(kept) &&
              ucsdet_getConfidence(match, &status) >= 50)
            charset = name;
        }
        ucsdet_close(det);
      }
      d.text = convert_to_utf8(bytes, charset.c_str());
      d.encoding = charset;
    }
  }
  // Empty input ends up here as well: it passes as valid UTF-8 and counts as blank.
  if (only_blank(d.text)) {
    d.text.clear();
    d.error = kEmpty;
  }
  return d;
}

// Only the first line is counted, and only outside quotes: `"a;b",c,d` has two commas and no
// semicolon, so the comma wins. A doubled quote flips the state twice and changes nothing. A line
// without candidates gives the semicolon.
char detect_separator(std::string_view text) {
  std::map<char, std::size_t> counts{{';', 0}, {'\t', 0}, {',', 0}};
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r')) break;
    else if (!quoted && counts.count(c)) ++counts[c];
  }
  char best = ';';
  std::size_t most = 0;
  for (char c : {';', '\t', ','})  // ties go to the French spreadsheet's choice
    if (counts[c] > most) best = c, most = counts[c];
  return best;
}

// A character-by-character state machine in which separators and line breaks inside quotes are
// ordinary text: `a;"x;y""z"` gives the cells `a` and `x;y"z`. Each record remembers the physical
// line it starts on, which differs from its index once a quoted cell spans several lines.
std::vector<CsvRecord> split_records(std::string_view text, char sep, std::string* error) {
  std::vector<CsvRecord> out;
  CsvRecord rec;
  rec.line = 1;
  std::string field;
  std::size_t line = 1, quote_line = 0;
  bool quoted = false, was_quoted = false;
  auto end_field = [&] {
    rec.cells.push_back(std::move(field));
    field.clear();
    was_quoted = false;
  };
  auto end_record = [&] {
    end_field();
    out.push_back(std::move(rec));
    rec = CsvRecord{};
    rec.line = line;
  };
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < n && text[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        // CR LF counts as one line break, at the LF; a lone CR counts by itself.
        if (c == '\n' || (c == '\r' && !(i + 1 < n && text[i + 1] == '\n'))) ++line;
        field += c;
      }
      continue;
    }
    // A quote opens a quoted cell only at its very start, so `5" tube` keeps its quote as text.
    // was_quoted stops a second opening after an empty quoted part.
    if (c == '"' && field.empty() && !was_quoted) {
      quoted = was_quoted = true;
      quote_line = line;
    } else if (c == sep) {
      end_field();
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      // Advanced before end_record, which stamps the next record with the current line.
      ++line;
      end_record();
    } else {
      field += c;
    }
  }
  if (quoted) {
    if (error)
      *error = "Guillemet non refermé : le champ ouvert à la ligne " + std::to_string(quote_line) +
               " ne se termine jamais. Vérifiez le fichier dans votre tableur.";
    return {};
  }
  // Adds a last line that has no line break. After a final break all three tests are false, so no
  // phantom record appears; was_quoted keeps a file whose last cell is just `""`.
  if (!field.empty() || !rec.cells.empty() || was_quoted) end_record();
  return out;
}

// Gives column names a common key: "Prénom (usuel)" and "PRENOM USUEL" both become "prenom usuel".
// A run of spaces or punctuation becomes one space, written only when another letter or digit
// follows, so none is left at the ends. Text with no letter or digit gives an empty key.
std::string fold_key(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool pending_space = false;
  auto put = [&](UChar32 c) {
    if (pending_space && !out.empty()) out += ' ';
    pending_space = false;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      icu::UnicodeString one(c);
      one.toUTF8String(out);
    }
  };
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (ascii) {
    for (char ch : text) {
      unsigned char c = static_cast<unsigned char>(ch);
      if (std::isalnum(c)) put(std::tolower(c));
      else pending_space = true;
    }
    return out;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // Decomposition splits "é" into "e" and a combining accent; the loop drops the accent without
  // starting a new word.
  if (nfd && U_SUCCESS(status)) u = nfd->normalize(u, status);
  for (int32_t i = 0; i < u.length();) {
    UChar32 c = u.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) == U_NON_SPACING_MARK) continue;
    if (c == 0x0153 || c == 0x0152) {  // œ
      put('o');
      put('e');
    } else if (c == 0x00E6 || c == 0x00C6) {  // æ
      put('a');
      put('e');
    } else if (u_isalnum(c)) {
      put(u_foldCase(c, U_FOLD_CASE_DEFAULT));
    } else {
      pending_space = true;
    }
  }
  return out;
}

// Returns text, not a double, so the digits are kept as typed. "1 250,50" becomes "1250.50",
// "1.250,5" becomes "1250.5" and "1,250,000" becomes "1250000". A single comma or point is read as
// the decimal mark, so "1,250" becomes "1.250".
std::optional<std::string> read_number_text(std::string_view text) {
  std::string s;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == ' ' || c == '\t') continue;
    if (text.compare(i, 2, "\xC2\xA0") == 0) {  // non-breaking space
      ++i;
      continue;
    }
    if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {  // narrow non-breaking space
      i += 2;
      continue;
    }
    s += c;
  }
  if (s.empty()) return std::nullopt;
  std::string sign;
  if (s[0] == '-' || s[0] == '+') {
    if (s[0] == '-') sign = "-";
    s.erase(0, 1);
  }
  auto commas = std::count(s.begin(), s.end(), ','), points = std::count(s.begin(), s.end(), '.');
  char decimal = 0, grouping = 0;
  if (commas && points) {
    // When both marks occur, the last one is the decimal mark and the other one groups digits.
    decimal = s.find_last_of(",.") == s.rfind(',') ? ',' : '.';
    grouping = decimal == ',' ? '.' : ',';
  } else if (commas) {
    if (commas == 1) decimal = ',';
    else grouping = ',';
  } else if (points) {
    if (points == 1) decimal = '.';
    else grouping = '.';
  }
  std::string digits;
  bool seen_decimal = false;
  for (char c : s) {
    if (grouping && c == grouping) {
      // A grouping mark after the decimal mark makes the text ambiguous, as in "1,234.56,7", and
      // it is refused.
      if (seen_decimal) return std::nullopt;
      continue;
    }
    if (decimal && c == decimal) {
      if (seen_decimal) return std::nullopt;
      seen_decimal = true;
      digits += '.';
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digits += c;
  }
  if (digits.empty() || digits == ".") return std::nullopt;
  // Completes a bare side: ",5" becomes "0.5", and "5," becomes "5" on the next line.
  if (digits.front() == '.') digits.insert(digits.begin(), '0');
  if (digits.back() == '.') digits.pop_back();
  return sign + digits;
}

// Accepts year-month-day with hyphens, or day, month, year with one repeated "/", "-" or ".", and
// returns the ISO form: "3/4/2024" gives "2024-04-03". Two-digit years, mixed separators and days
// the month does not have give nullopt.
std::optional<std::string> read_date_text(std::string_view raw) {
  std::string t;
  for (char c : raw)
    if (c != ' ') t += c;
  int y = 0, m = 0, d = 0;
  auto all_digits = [](std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  std::vector<std::string> parts;
  std::string cur;
  char sep = 0;
  for (char c : t) {
    if (c == '/' || c == '-' || c == '.') {
      if (sep && c != sep) return std::nullopt;
      sep = c;
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  parts.push_back(cur);
  if (parts.size() != 3) return std::nullopt;
  // Digits only and four at most, so the std::stoi calls below can neither throw nor overflow.
  for (const auto& p : parts)
    if (!all_digits(p) || p.size() > 4) return std::nullopt;
  if (parts[0].size() == 4 && sep == '-' && parts[1].size() <= 2 && parts[2].size() <= 2) {
    y = std::stoi(parts[0]), m = std::stoi(parts[1]), d = std::stoi(parts[2]);
  } else if (parts[2].size() == 4 && parts[0].size() <= 2 && parts[1].size() <= 2) {
    d = std::stoi(parts[0]), m = std::stoi(parts[1]), y = std::stoi(parts[2]);
  } else {
    return std::nullopt;
  }
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be checked before it indexes the days table.
  if (y < 1000 || m < 1 || m > 12 || d < 1) return std::nullopt;
  // 29/02/2024 is accepted; 29/02/1900 is not, since 1900 divides by 100 but not by 400.
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  if (d > days[m - 1] + (m == 2 && leap ? 1 : 0)) return std::nullopt;
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

CsvTable read_csv(std::string_view bytes) {
  CsvTable t;
  if (bytes.size() > kMaxImportBytes) {
    t.error = "Fichier trop volumineux : un import accepte au plus 20 Mo.";
    return t;
  }
  DecodedText d = decode_text(bytes);
  if (!d.error.empty()) {
    t.error = d.error;
    return t;
  }
  t.encoding = d.encoding;
  t.separator = detect_separator(d.text);
  std::vector<CsvRecord> records = split_records(d.text, t.separator, &t.error);
  if (!t.error.empty()) return t;
  // A row of separators alone, such as ";;;", is blank too.
  auto blank = [](const CsvRecord& r) {
    return std::all_of(r.cells.begin(), r.cells.end(), [](const std::string& c) { return only_blank(c); });
  };
  std::size_t i = 0;
  while (i < records.size() && blank(records[i])) ++i;
  if (i == records.size()) {
    t.error = kEmpty;
    return t;
  }
  t.header = std::move(records[i++]);
  // Maps each folded name to its first column, so "Prénom" and "PRENOM" collide. Columns whose
  // folded name is empty may repeat. The message adds 1 because users count columns from one.
  std::map<std::string, std::size_t> seen;
  for (std::size_t c = 0; c < t.header.cells.size(); ++c) {
    std::string key = fold_key(t.header.cells[c]);
    if (key.empty()) continue;
    auto [it, fresh] = seen.emplace(key, c);
    if (!fresh) {
      t.error = "Deux colonnes portent le même nom « " + t.header.cells[c] + " » (colonnes " +
                std::to_string(it->second + 1) + " et " + std::to_string(c + 1) +
                "). Renommez l’une d’elles, puis réessayez.";
      return t;
    }
  }
  // Rows keep their own number of cells, which may differ from the header's, so check the length
  // before indexing by column.
  for (; i < records.size(); ++i)
    if (!blank(records[i])) t.rows.push_back(std::move(records[i]));
  if (t.rows.empty()) t.error = "Le fichier ne contient que la ligne d’en-tête : aucune ligne à importer.";
  return t;
}

CsvTable read_csv_file(const std::string& path) {
  CsvTable t;
  std::error_code ec;
  // The error_code overload reports a missing file without throwing, and u8path reads the path as
  // UTF-8 so that accented names work on Windows.
  auto size = std::filesystem::file_size(std::filesystem::u8path(path), ec);
  if (ec) {
    t.error = "Fichier introuvable ou illisible : " + path;
    return t;
  }
  // Checked here as well as in read_csv, so that an oversized file is refused before memory is
  // reserved for it.
  if (size > kMaxImportBytes) {
    t.error = "Fichier trop volumineux : un import accepte au plus 20 Mo.";
    return t;
  }
  std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
  std::string bytes;
  bytes.resize(size);
  // An empty file skips the read and gets its message from read_csv. A file that shrank after its
  // size was taken fails the read.
  if (!in || (size && !in.read(bytes.data(), static_cast<std::streamsize>(size)))) {
    t.error = "Fichier introuvable ou illisible : " + path;
    return t;
  }
  return read_csv(bytes);
}

}  // namespace jardinor::territory::import
