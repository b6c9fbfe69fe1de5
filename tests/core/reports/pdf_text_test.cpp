/*
 * Pins the text helpers behind the PDF reports: cleaning, measuring, line breaking and number
 * formatting. Cleaned text has one WinAnsi byte per character, and measuring expects that form, so
 * accented text goes through clean_pdf_text before text_width. Line breaking builds on the same
 * widths, which is why its cases derive their limits from measured text.
 */
#include "core/reports/pdf_text.h"

#include <gtest/gtest.h>

#include "core/reports/report_table.h"

namespace jardinor::reports {
namespace {

// CR and LF pass through because line breaking needs them, but a tab becomes a question mark. An
// invalid UTF-8 byte costs one question mark and the text after it is kept.
TEST(PdfText, CleaningKeepsWhatTheStandardFontsCanShow) {
  struct Case {
    const char* in;
    const char* out;  // UTF-8 of the cleaned text
  };
  for (Case c : {
           Case{"Récolte à Niamey", "Récolte à Niamey"},
           Case{"1\u202F234,5\u00A0€", "1 234,5 EUR"},
           Case{"l’arrosage ‘x’ “y”", "l'arrosage 'x' \"y\""},
           Case{"a – b — c…", "a - b - c..."},
           Case{"Œuf et œillet", "OEuf et oeillet"},
           Case{"pH ≥ 6", "pH ? 6"},
           Case{"🌱 semis", "?? semis"},
           Case{"col\tonne", "col?onne"},
           Case{"a\r\nb", "a\r\nb"},
           Case{"¡¿ÿ", "¡¿ÿ"},
           Case{"\x7f", "?"},
           Case{"bad \xff byte", "bad ? byte"},
       })
    EXPECT_EQ(winansi_to_utf8(clean_pdf_text(c.in)), c.out) << c.in;
  EXPECT_EQ(clean_pdf_text("é"), "\xE9");  // one WinAnsi byte
}

TEST(PdfText, WidthsUseAdobeMetricsAndKerning) {
  // Metrics are in thousandths of the font size, so a width of 667 at 10 points gives 6.67.
  EXPECT_DOUBLE_EQ(text_width("A", PdfFont::Helvetica, 10), 6.67);
  EXPECT_DOUBLE_EQ(text_width("A", PdfFont::HelveticaBold, 10), 7.22);
  // A then V: 667 + 667 − 70 (pair kerning) in Helvetica.
  EXPECT_DOUBLE_EQ(text_width("AV", PdfFont::Helvetica, 1000), 1264);
  EXPECT_DOUBLE_EQ(text_width("", PdfFont::Helvetica, 9), 0);
  EXPECT_DOUBLE_EQ(text_width(clean_pdf_text("é"), PdfFont::Helvetica, 1000), 556);
  EXPECT_DOUBLE_EQ(text_width("'", PdfFont::Helvetica, 1000), 191);  // quotesingle, not quoteright
}

TEST(PdfText, LineBreaking) {
  // Measured limits put the cases exactly on the edge: a line as wide as the limit fits, and 0.01
  // less breaks it.
  const double w_abc = text_width("abc", PdfFont::Helvetica, 10);
  const double w_abc_abc = text_width("abc abc", PdfFont::Helvetica, 10);
  struct Case {
    const char* text;
    double width;
    std::vector<std::string> lines;
  };
  // Runs of spaces collapse and outer ones vanish, while an empty line between line feeds is kept.
  // In "abcabcab ab" at the width of "abc", the word is cut into abc, abc and ab, and the next ab
  // does not fit behind the last piece. Width 0 still places one character per line, so breaking
  // always moves forward.
  for (const Case& c : std::vector<Case>{
           {"", 100, {""}},
           {"abc abc", w_abc_abc, {"abc abc"}},
           {"abc abc", w_abc_abc - 0.01, {"abc", "abc"}},
           {"  abc   abc  ", w_abc_abc, {"abc abc"}},
           {"abc\n\nabc", 100, {"abc", "", "abc"}},
           {"abc\r\nabc", 100, {"abc", "abc"}},
           {"abcabc", w_abc, {"abc", "abc"}},
           {"abcabcab ab", w_abc, {"abc", "abc", "ab", "ab"}},
           {"x abcabc", w_abc, {"x", "abc", "abc"}},
           {"abcdefg a", text_width("abcdefg a", PdfFont::Helvetica, 10) / 2 + 3, {"abcd", "efg a"}},
           {"abc", 0, {"a", "b", "c"}},
       }) {
    EXPECT_EQ(break_lines(c.text, PdfFont::Helvetica, 10, c.width), c.lines) << c.text << " @" << c.width;
  }
}

TEST(PdfText, NumbersPrintAsJsonWritesThem) {
  struct Case {
    double n;
    const char* text;
  };
  // The digits are the shortest that read back as the same double. Exponents start at 1e21 and
  // below 0.000001, as in JavaScript, and negative zero loses its sign.
  for (Case c :
       {Case{0, "0"}, Case{-0.0, "0"}, Case{-5, "-5"}, Case{1234.5, "1234.5"}, Case{0.1 + 0.2, "0.30000000000000004"},
        Case{1e21, "1e+21"}, Case{123456789012345680000.0, "123456789012345680000"}, Case{1e-7, "1e-7"},
        Case{0.000001, "0.000001"}, Case{-1.5e-9, "-1.5e-9"}, Case{2.5e300, "2.5e+300"}})
    EXPECT_EQ(json_number_text(c.n), c.text);
  // A missing cell and a JSON null both print as nothing, neither as "null" nor as 0.
  EXPECT_EQ(cell_text(Cell()), "");
  EXPECT_EQ(cell_text(Cell(12)), "12");
  EXPECT_EQ(cell_text(cell_from(Record(nullptr))), "");
  EXPECT_EQ(cell_text(cell_from(Record(3.25))), "3.25");
  EXPECT_EQ(cell_text(cell_from(Record("x"))), "x");
}

}  // namespace
}  // namespace jardinor::reports
