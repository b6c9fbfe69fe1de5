/*
 * Turns headers and typed rows into one semicolon-separated text and passes it to a save function
 * supplied by the caller. Headers and cells both go through append_field, so quoting and the
 * formula guard are the same for both. The save answer becomes a French message for success or
 * failure.
 */
#include "core/reports/csv_export.h"

#include "core/reports/utf8_util.h"

namespace jardinor::reports {
namespace {

// White space as a spreadsheet may skip it before reading a formula: the
// Unicode spaces (no-break ones included), the byte-order mark, and every
// control character below U+0020.
bool skipped_before_formula(char32_t c) {
  if (c <= 0x20) return true;
  switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000:
    case 0xFEFF:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// next_code_point moves `i` itself, hence the loop without an increment. The first character not
// skipped decides: " =1+1" is a formula, "a=1" is not, and empty or blank text is not.
bool starts_like_formula(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8::next_code_point(text, i);
    if (skipped_before_formula(c)) continue;
    return c == '=' || c == '+' || c == '-' || c == '@';
  }
  return false;
}

// Inner quotes are doubled: a"b is written as "a""b".
void append_quoted(std::string& out, std::string_view text) {
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

void append_field(std::string& out, const Cell& cell) {
  // A text "-5" becomes "'-5", while a cell of another kind keeps its minus sign without an
  // apostrophe.
  if (cell.kind == Cell::Kind::Text && starts_like_formula(cell.text)) {
    append_quoted(out, "'" + cell.text);
  } else if (cell.kind == Cell::Kind::Text) {
    append_quoted(out, cell.text);
  } else {
    append_quoted(out, cell_text(cell));
  }
}

}  // namespace

std::string csv_field(const Cell& cell) {
  std::string out;
  append_field(out, cell);
  return out;
}

std::string csv_text(const std::vector<std::string>& headers, const std::vector<Row>& rows) {
  std::string out = "\xEF\xBB\xBF";
  for (size_t i = 0; i < headers.size(); ++i) {
    if (i) out += ';';
    append_field(out, Cell(headers[i]));
  }
  for (const Row& row : rows) {
    // Written before each row, so without rows the header stands alone.
    out += "\r\n";
    for (size_t i = 0; i < row.size(); ++i) {
      if (i) out += ';';
      append_field(out, row[i]);
    }
  }
  return out;
}

std::string csv_saved_message(const std::string& path) { return "CSV enregistré : " + path; }
std::string csv_failed_message(const std::string& error) { return "Impossible d'enregistrer le CSV : " + error; }

ExportOutcome export_report_csv(const std::string& filename, const std::vector<std::string>& headers,
                                const std::vector<Row>& rows, const SaveCsvFn& save) {
  ExportOutcome out;
  // Calling an empty std::function would throw, so this case is answered with a message.
  if (!save) {
    out.message = csv_failed_message("enregistrement indisponible");
    return out;
  }
  CsvSaveAnswer answer = save(filename, csv_text(headers, rows));
  if (!answer.ok) {
    out.message = csv_failed_message(answer.error);
    return out;
  }
  out.ok = true;
  out.path = answer.path;
  out.message = csv_saved_message(answer.path);
  return out;
}

}  // namespace jardinor::reports
