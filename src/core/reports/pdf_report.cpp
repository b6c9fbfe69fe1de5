/*
 * Lays out a landscape table report with libharu and returns it as PDF bytes or hands them to a
 * save function. The build function wraps texts, then draws summary, column headers and rows
 * downwards, opening a page when the next block doesn't fit. Footers come in a second pass,
 * because the page total is known only then. Library errors don't interrupt drawing: the first is
 * kept in Doc and tested before the document is saved. Both public exports share export_pdf, which
 * turns every outcome into a message.
 */
#include "core/reports/pdf_report.h"

#include <hpdf.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/model/clock.h"
#include "core/reports/pdf_text.h"
#include "core/reports/utf8_util.h"

namespace jardinor::reports {
namespace {

// A4 landscape in points. In PDF coordinates y grows upwards from the bottom edge, so moving down
// the page means subtracting.
constexpr double kPageWidth = 841.89;
constexpr double kPageHeight = 595.28;
constexpr double kMargin = 34;
constexpr double kUsable = kPageWidth - 2 * kMargin;  // 773.89
constexpr double kGap = 3;
constexpr double kTopOfBody = 495.28;
constexpr double kSummaryFloor = 66;
// Rows stop here, which keeps them above the footer rule drawn at y = 38.
constexpr double kRowFloor = 52;
constexpr double kTallestRow = kPageHeight - 155;  // 440.28

struct Rgb {
  double r, g, b;
};
constexpr Rgb kAccent{0.03, 0.45, 0.26};
constexpr Rgb kDark{0.07, 0.15, 0.11};
constexpr Rgb kMuted{0.38, 0.46, 0.41};
constexpr Rgb kPale{0.93, 0.97, 0.94};
constexpr Rgb kRule{0.83, 0.89, 0.85};
constexpr Rgb kWhite{1, 1, 1};

// Holds the first library error; HPDF_OK in `code` means none so far.
struct HaruError {
  HPDF_STATUS code = HPDF_OK;
  HPDF_STATUS detail = 0;
};

// Returns normally, so drawing goes on after an error. Later errors are often consequences of the
// first, so they don't replace it.
void on_haru_error(HPDF_STATUS code, HPDF_STATUS detail, void* user) {
  auto* e = static_cast<HaruError*>(user);
  if (e->code == HPDF_OK) {
    e->code = code;
    e->detail = detail;
  }
}

// Owns the libharu document and frees it on every way out of the build. The library keeps the
// address of `error`, so the object must not be copied or moved.
struct Doc {
  HaruError error;
  HPDF_Doc pdf = nullptr;
  Doc() { pdf = HPDF_New(on_haru_error, &error); }
  ~Doc() {
    if (pdf) HPDF_Free(pdf);
  }
  Doc(const Doc&) = delete;
  Doc& operator=(const Doc&) = delete;
};

// One text line of a block: position and WinAnsi text.
struct Placed {
  // The text is borrowed: the string must stay alive and in place until Painter::texts has run.
  double x, y;
  const std::string* text;
};

// Draws on a current page, so add_page or use_page must come before any drawing call. Pages and
// fonts belong to the PDF document, so nothing is freed here and the painter must not outlive it.
class Painter {
 public:
  explicit Painter(HPDF_Doc pdf) : pdf_(pdf) {
    regular_ = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
    bold_ = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  }
  void add_page() {
    page_ = HPDF_AddPage(pdf_);
    HPDF_Page_SetWidth(page_, kPageWidth);
    HPDF_Page_SetHeight(page_, kPageHeight);
    pages_.push_back(page_);
  }
  // Goes back to an earlier page for the footer pass. The index counts from 0 and must be below
  // page_count().
  void use_page(size_t i) { page_ = pages_[i]; }
  size_t page_count() const { return pages_.size(); }

  // `y` is the bottom edge of the rectangle, which is why callers pass the top minus the height.
  void fill_rect(double x, double y, double w, double h, Rgb c) {
    HPDF_Page_SetRGBFill(page_, c.r, c.g, c.b);
    HPDF_Page_Rectangle(page_, x, y, w, h);
    HPDF_Page_Fill(page_);
  }
  void line(double x1, double y1, double x2, double y2, double thickness, Rgb c) {
    HPDF_Page_SetRGBStroke(page_, c.r, c.g, c.b);
    HPDF_Page_SetLineWidth(page_, thickness);
    HPDF_Page_MoveTo(page_, x1, y1);
    HPDF_Page_LineTo(page_, x2, y2);
    HPDF_Page_Stroke(page_);
  }
  void text(double x, double y, const std::string& winansi, PdfFont font, double size, Rgb c) {
    Placed p{x, y, &winansi};
    texts(&p, 1, font, size, c);
  }
  // Writes a whole batch in one text object, setting font and colour once. The object is opened at
  // the first non-empty string, so a batch of empty strings adds nothing to the page.
  void texts(const Placed* items, size_t count, PdfFont font, double size, Rgb c) {
    bool begun = false;
    for (size_t i = 0; i < count; ++i) {
      if (items[i].text->empty()) continue;
      if (!begun) {
        HPDF_Page_BeginText(page_);
        HPDF_Page_SetFontAndSize(page_, font == PdfFont::HelveticaBold ? bold_ : regular_, size);
        // Text uses the page's fill colour, which the preceding rectangle has usually changed, so
        // it is set again here.
        HPDF_Page_SetRGBFill(page_, c.r, c.g, c.b);
        begun = true;
      }
      HPDF_Page_TextOut(page_, items[i].x, items[i].y, items[i].text->c_str());
    }
    if (begun) HPDF_Page_EndText(page_);
  }

 private:
  HPDF_Doc pdf_;
  HPDF_Font regular_ = nullptr;
  HPDF_Font bold_ = nullptr;
  HPDF_Page page_ = nullptr;
  std::vector<HPDF_Page> pages_;
};

std::vector<char16_t> utf16_units(std::string_view text) {
  std::vector<char16_t> out;
  for (size_t i = 0; i < text.size();) {
    char32_t cp = utf8::next_code_point(text, i);
    if (cp > 0xFFFF) {
      cp -= 0x10000;
      // Above U+FFFF a character takes two units. U+1F345 less 0x10000 is 0xF345; its upper bits
      // give 0xD83C and its lower ten bits 0xDF45.
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// Each unit gives exactly four digits, highest first, so 0x00E9 becomes "00E9". patch_title
// depends on this fixed width.
std::string hex_units(const std::vector<char16_t>& units) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (char16_t u : units)
    for (int shift = 12; shift >= 0; shift -= 4) out += digits[(u >> shift) & 0xF];
  return out;
}

// The library writes document-information texts through its UTF-8 encoder,
// which only knows the Basic Multilingual Plane. The title is stored
// unchanged, emoji included, so it goes in as a placeholder of as many
// private-use characters as it has UTF-16 units, and the placeholder's
// hexadecimal string is then overwritten in place with the real units: the
// byte length, hence every cross-reference offset, stays the same.
std::string title_placeholder(size_t units) {
  std::string s;
  for (size_t i = 0; i < units; ++i) s += "\xEE\x80\x80";  // U+E000
  return s;
}

// Must run on the finished bytes. An empty title needs no patch and succeeds; if the placeholder
// is not found as written, the result is false and the build fails rather than deliver a wrong
// title.
bool patch_title(std::string& bytes, const std::vector<char16_t>& units) {
  if (units.empty()) return true;
  std::string placeholder = "/Title <FEFF" + hex_units(std::vector<char16_t>(units.size(), 0xE000)) + ">";
  auto at = bytes.find(placeholder);
  if (at == std::string::npos) return false;
  std::string real = "/Title <FEFF" + hex_units(units) + ">";
  bytes.replace(at, real.size(), real);
  return true;
}

std::string haru_failure(const HaruError& e) {
  char buf[96];
  std::snprintf(buf, sizeof buf, "erreur de la bibliothèque PDF (code 0x%04X, %u)", static_cast<unsigned>(e.code),
                static_cast<unsigned>(e.detail));
  return buf;
}

// Columns share the width equally, whatever their content; `left` gives a column's left edge, with
// kGap between neighbours.
struct Layout {
  size_t n = 0;
  double col = kUsable;
  double font_size = 9;
  double step = 12;
  double left(size_t i) const { return kMargin + static_cast<double>(i) * (col + kGap); }
};

// Draws the whole report. The variable `y` is the top of the free space on the current page; the
// lambdas and loops below all read it and lower it.
PdfBytes build(const std::string& title, const std::string& subtitle, const std::vector<std::string>& headers,
               const std::vector<Row>& body_rows, const std::vector<std::string>& summary,
               const std::string& generated_at) {
  PdfBytes result;
  // The footer shows when the export began, not when the last page was laid out.
  const std::string stamp = generated_at.empty() ? model::clock::local_date_time(model::clock::now()) : generated_at;
  Layout lay;
  lay.n = headers.size();
  // Five columns have four gaps: (773.89 - 12) / 5 gives about 152.4 points each. Without headers
  // the full width is used, which avoids a division by zero.
  lay.col = lay.n ? (kUsable - kGap * static_cast<double>(lay.n - 1)) / static_cast<double>(lay.n) : kUsable;
  lay.font_size = lay.n >= 8 ? 8 : 9;
  lay.step = lay.font_size + 3;
  // Leaves 5 points of padding on each side; cell text is drawn at `left(i) + 5`.
  const double cell_width = lay.col - 10;

  Doc doc;
  if (!doc.pdf) {
    result.error = "Error: mémoire insuffisante";
    return result;
  }
  HPDF_Doc pdf = doc.pdf;
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  // The UTF-8 encoder has to be enabled before it can be selected on the next line. It serves the
  // document information; page text uses the WinAnsi fonts.
  HPDF_UseUTFEncodings(pdf);
  HPDF_SetCurrentEncoder(pdf, "UTF-8");
  const auto title_units = utf16_units(title);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, title_placeholder(title_units.size()).c_str());
  HPDF_SetInfoAttr(pdf, HPDF_INFO_AUTHOR, "ZEKORA Jardinor");
  HPDF_SetInfoAttr(pdf, HPDF_INFO_SUBJECT, "Rapport de maraîchage généré hors connexion");
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "ZEKORA Jardinor v" JARDINOR_VERSION);

  Painter paint(pdf);
  const std::string kZekora = "ZEKORA", kJardinor = "JARDINOR";
  // Wrapped once and reused on every page. Text starts at x = 171, so a width of 628.89 ends at
  // 799.89, 8 points inside the right margin.
  auto title_lines = break_lines(title, PdfFont::HelveticaBold, 16, 628.89);
  auto subtitle_lines = break_lines(subtitle, PdfFont::Helvetica, 9, 628.89);
  std::vector<std::vector<std::string>> header_lines;
  size_t header_depth = 1;
  for (const auto& h : headers) {
    header_lines.push_back(break_lines(h, PdfFont::HelveticaBold, lay.font_size, cell_width));
    header_depth = std::max(header_depth, header_lines.back().size());
  }
  // One header line at a step of 12 would give 24 and is raised to 27; two lines give 36.
  const double header_height = std::max(27.0, static_cast<double>(header_depth) * lay.step + 12);

  double y = 0;
  // Must follow add_page, since it draws on the current page and resets `y` to the top of the
  // body. At most two title lines and one subtitle line are drawn, while the document information
  // keeps the full title.
  auto page_header = [&] {
    paint.fill_rect(kMargin, 516.28, kUsable, 3, kAccent);
    paint.text(kMargin, 551.28, kZekora, PdfFont::HelveticaBold, 20, kAccent);
    paint.text(kMargin, 535.28, kJardinor, PdfFont::HelveticaBold, 8, kMuted);
    std::vector<Placed> t;
    for (size_t k = 0; k < title_lines.size() && k < 2; ++k) t.push_back({171, 557.28 - 18.0 * k, &title_lines[k]});
    paint.texts(t.data(), t.size(), PdfFont::HelveticaBold, 16, kDark);
    // front() needs at least one line from break_lines, even for an empty subtitle.
    paint.text(171, 526.28, subtitle_lines.front(), PdfFont::Helvetica, 9, kMuted);
    y = kTopOfBody;
  };
  // Reused for each block to save allocations. It holds pointers into the wrapped lines, so it is
  // refilled whenever those change.
  std::vector<Placed> placed;
  auto column_header_row = [&] {
    // The background goes first, because later drawing covers earlier drawing.
    paint.fill_rect(kMargin, y - header_height, kUsable, header_height, kAccent);
    placed.clear();
    for (size_t i = 0; i < header_lines.size(); ++i)
      for (size_t k = 0; k < header_lines[i].size(); ++k)
        placed.push_back({lay.left(i) + 5, y - 12 - static_cast<double>(k) * lay.step, &header_lines[i][k]});
    paint.texts(placed.data(), placed.size(), PdfFont::HelveticaBold, lay.font_size, kWhite);
    y -= header_height;
  };

  paint.add_page();
  page_header();
  for (const auto& s : summary) {
    // The width is kUsable less 18: text starts at x = 43, 9 points inside the band, with the same
    // space on the right.
    auto lines = break_lines(s, PdfFont::HelveticaBold, 9, 755.89);
    double h = static_cast<double>(lines.size()) * 12 + 8;
    // A summary block is moved whole to a new page, not split. One line takes 12 + 8 = 20 points,
    // plus 5 of spacing after it.
    if (y - h < kSummaryFloor) {
      paint.add_page();
      page_header();
    }
    paint.fill_rect(kMargin, y - h, kUsable, h, kPale);
    placed.clear();
    for (size_t k = 0; k < lines.size(); ++k) placed.push_back({43, y - 13 - 12.0 * k, &lines[k]});
    paint.texts(placed.data(), placed.size(), PdfFont::HelveticaBold, 9, kDark);
    y -= h + 5;
  }
  y -= 8;
  column_header_row();

  // Stands in for an empty table. It has a single cell; the loop below fills the other columns
  // with empty text.
  static const std::vector<Row> kNoData{Row{Cell("Aucune donnée enregistrée")}};
  const std::vector<Row>& rows = body_rows.empty() ? kNoData : body_rows;
  std::vector<std::vector<std::string>> cells(lay.n);
  for (size_t r = 0; r < rows.size(); ++r) {
    size_t depth = 1;
    // The headers set the number of columns: shorter rows are padded with empty cells and extra
    // cells are not drawn.
    for (size_t i = 0; i < lay.n; ++i) {
      const Row& row = rows[r];
      cells[i] = break_lines(i < row.size() ? cell_text(row[i]) : std::string(), PdfFont::Helvetica, lay.font_size,
                             cell_width);
      depth = std::max(depth, cells[i].size());
    }
    const double h = std::max(25.0, static_cast<double>(depth) * lay.step + 12);
    // A row is not split over pages, so a taller one fails the whole report. At a step of 12, 35
    // lines give 432 and pass, while 36 give 444 and are refused.
    if (h > kTallestRow) {
      result.error = kRowTooTallError;
      return result;
    }
    // The column headers are repeated on the new page, and `y` is reset before the row is drawn.
    if (y - h < kRowFloor) {
      paint.add_page();
      page_header();
      column_header_row();
    }
    // Shading follows the row's index in the data, so the alternation continues across page
    // breaks.
    paint.fill_rect(kMargin, y - h, kUsable, h, r % 2 == 0 ? kWhite : kPale);
    paint.line(kMargin, y - h, kMargin + kUsable, y - h, 0.5, kRule);
    placed.clear();
    for (size_t i = 0; i < lay.n; ++i)
      for (size_t k = 0; k < cells[i].size(); ++k)
        placed.push_back({lay.left(i) + 5, y - 12 - static_cast<double>(k) * lay.step, &cells[i][k]});
    paint.texts(placed.data(), placed.size(), PdfFont::Helvetica, lay.font_size, kDark);
    y -= h;
  }

  const std::string footer =
      clean_pdf_text("ZEKORA Jardinor v" JARDINOR_VERSION " - Rapport hors connexion - " + stamp);
  const size_t total = paint.page_count();
  for (size_t p = 0; p < total; ++p) {
    paint.use_page(p);
    paint.line(kMargin, 38, kPageWidth - kMargin, 38, 0.7, kRule);
    paint.text(kMargin, 23, footer, PdfFont::Helvetica, 8, kMuted);
    paint.text(777.89, 23, std::to_string(p + 1) + " / " + std::to_string(total), PdfFont::Helvetica, 8, kMuted);
  }

  // A recorded drawing error stops here before anything is saved to the stream.
  if (doc.error.code != HPDF_OK || HPDF_SaveToStream(pdf) != HPDF_OK) {
    result.error = haru_failure(doc.error);
    return result;
  }
  HPDF_UINT32 size = HPDF_GetStreamSize(pdf);
  result.bytes.resize(size);
  HPDF_UINT32 got = 0;
  while (got < size) {
    HPDF_UINT32 len = size - got;
    // `len` goes in as the room left and comes back as the bytes read. It is added before the
    // status is tested, so bytes delivered along with an end-of-stream status still count.
    // Stopping at 0 prevents an endless loop.
    HPDF_STATUS st = HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(result.bytes.data()) + got, &len);
    got += len;
    if (st != HPDF_OK || len == 0) break;
  }
  if (got != size || !patch_title(result.bytes, title_units)) {
    // Emptied so that no partial or unpatched document leaves with the error.
    result.bytes.clear();
    result.error = haru_failure(doc.error);
    return result;
  }
  result.ok = true;
  result.pages = static_cast<int>(total);
  return result;
}

}  // namespace

PdfBytes build_report_pdf(const PdfReport& report) {
  return build(report.title, report.subtitle, report.headers, report.rows, report.summary, report.generated_at);
}

// The match is exact, so changing a report's title without its entry here silently gives the
// general file name. The transparent comparison lets the string_view be looked up without building
// a string.
std::string pdf_file_name_for_title(std::string_view title) {
  static const std::map<std::string, std::string, std::less<>> names = {
      {"Rapport général ZEKORA Jardinor", "rapport-general-jardinor.pdf"},
      {"Rapport des maraîchers", "maraichers-jardinor.pdf"},
      {"Rapport des exploitations maraîchères", "exploitations-jardinor.pdf"},
      {"Rapport des parcelles", "parcelles-jardinor.pdf"},
      {"Rapport des cultures", "cultures-jardinor.pdf"},
      {"Rapport de protection des cultures", "protection-jardinor.pdf"},
      {"Rapport des semences", "semences-jardinor.pdf"},
      {"Rapport de pépinière", "pepiniere-jardinor.pdf"},
      {"Rapport du suivi des cultures", "suivi-jardinor.pdf"},
      {"Rapport d'irrigation", "irrigation-jardinor.pdf"},
      {"Rapport des récoltes", "recoltes-jardinor.pdf"},
      {"Rapport des stocks", "stocks-jardinor.pdf"},
      {"Rapport financier", "finances-jardinor.pdf"},
      {"Rapport des ventes", "ventes-jardinor.pdf"},
      {"Rapport des achats", "achats-jardinor.pdf"},
  };
  auto it = names.find(title);
  return it == names.end() ? "rapport-general-jardinor.pdf" : it->second;
}

// libsodium also writes a final NUL, so the buffer needs room for it before it is cut off: 3 bytes
// give 4 characters and a `len` of 5.
std::string base64_encode(std::string_view bytes) {
  const size_t len = sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string out(len, '\0');
  sodium_bin2base64(out.data(), len, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(len - 1);  // the encoded length counts the final NUL
  return out;
}

std::string pdf_saved_message(const std::string& path, bool opened) {
  return (opened ? "PDF enregistré et ouvert : " : "PDF enregistré : ") + path;
}

std::string pdf_failed_message(const std::string& error) { return "Impossible d'exporter le PDF : " + error; }

namespace {

// Builds before looking at `save`, so a layout error is reported even when saving is unavailable.
// The save function receives the raw bytes and their base64 form.
ExportOutcome export_pdf(const std::string& title, const std::string& subtitle, const std::vector<std::string>& headers,
                         const std::vector<Row>& rows, const std::vector<std::string>& summary,
                         const std::string& generated_at, const SavePdfFn& save) {
  ExportOutcome out;
  PdfBytes pdf = build(title, subtitle, headers, rows, summary, generated_at);
  if (!pdf.ok) {
    out.message = pdf_failed_message(pdf.error);
    return out;
  }
  // An empty std::function would throw when called.
  if (!save) {
    out.message = pdf_failed_message("enregistrement indisponible");
    return out;
  }
  PdfSaveAnswer answer = save(pdf_file_name_for_title(title), pdf.bytes, base64_encode(pdf.bytes));
  if (!answer.ok) {
    out.message = pdf_failed_message(answer.error);
    return out;
  }
  out.ok = true;
  out.path = answer.path;
  out.message = pdf_saved_message(answer.path, answer.opened);
  return out;
}

}  // namespace

ExportOutcome export_report_pdf(const PdfReport& report, const SavePdfFn& save) {
  return export_pdf(report.title, report.subtitle, report.headers, report.rows, report.summary, report.generated_at,
                    save);
}

// Passes an empty generation time, so the footer shows the clock time read when the build starts.
ExportOutcome export_report_pdf(const std::string& title, const std::string& subtitle,
                                const std::vector<std::string>& headers, const std::vector<Row>& rows,
                                const std::vector<std::string>& summary, const SavePdfFn& save) {
  return export_pdf(title, subtitle, headers, rows, summary, {}, save);
}

}  // namespace jardinor::reports
