#pragma once
// Reading spreadsheet files as the common spreadsheet programs save them:
// ";", "," or tab between fields (detected), quoted fields with doubled
// quotes and line breaks inside, UTF-8 with or without BOM, UTF-16 with a
// BOM, Windows-1252 and its neighbours (recognised by ICU's detector).
// Nothing here throws: a file that cannot be read gives its French message.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::territory::import {

// Files beyond this size are refused before being read.
inline constexpr std::uint64_t kMaxImportBytes = 20'000'000;

struct CsvRecord {
  std::size_t line = 0;  // line of the file where the record starts (1 = first line)
  std::vector<std::string> cells;
};

struct CsvTable {
  std::string error;     // empty when read; else the French reason
  std::string encoding;  // "UTF-8", "UTF-8 (BOM)", "UTF-16", "windows-1252"…
  char separator = ';';
  CsvRecord header;
  std::vector<CsvRecord> rows;  // the records after the header, wholly empty ones left out
  bool ok() const { return error.empty(); }
};

// The text of `bytes` as UTF-8 with the name of the encoding found, or the
// reason it is not text (empty, binary).
struct DecodedText {
  std::string text;
  std::string encoding;
  std::string error;
};
DecodedText decode_text(std::string_view bytes);

// The separator used by the first record of `text`: the most frequent of
// ";", tab and "," outside quotes (";" when there is none).
char detect_separator(std::string_view text);

// Splits UTF-8 text into records (RFC 4180, with the usual leniencies of
// spreadsheet programs: CR, LF or CRLF line ends, text after a closing quote
// kept). `error` tells an unclosed quote.
std::vector<CsvRecord> split_records(std::string_view text, char separator, std::string* error);

// The whole reading: decoding, separator, records, header checks (no
// duplicate column names, at least one row after the header).
CsvTable read_csv(std::string_view bytes);
// The same from a file, refused before reading when too big.
CsvTable read_csv_file(const std::string& path);

// Comparison key of headers and names: lower case, accents removed, every
// run of characters other than letters and digits turned into one space,
// trimmed. "Tél." and "tel" give "tel"; "Village / site" gives "village site".
std::string fold_key(std::string_view text);

// A number as typed in French or English settings: grouping spaces (also
// non-breaking), a decimal comma or point, "1.250,5" and "1,250.5". The
// result is written with a point ("1250.5"); nullopt when unreadable.
std::optional<std::string> read_number_text(std::string_view text);

// A date written jj/mm/aaaa (also with "-" or "."), or aaaa-mm-jj, as
// YYYY-MM-DD; nullopt when it is not a real calendar date.
std::optional<std::string> read_date_text(std::string_view text);

}  // namespace jardinor::territory::import
