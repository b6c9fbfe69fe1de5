/*
 * Checks PDF reports by building them and reading the result back, then checks how an export is
 * named, encoded and announced. Layout tests fill a small report, turn it into bytes with
 * build_report_pdf and ask PdfProbe for text, word boxes or pixels. Export tests give
 * export_report_pdf a lambda as the host and compare what it received and the message that comes
 * back. Pages are 841.89 × 595.28 points, and the row and page counts in the tests follow from the
 * heights in their comments, so a layout change moves several of them together.
 */
#include "core/reports/pdf_report.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "core/reports/pdf_text.h"
#include "pdf_probe.h"

namespace jardinor::reports {
namespace {

using testing::PdfProbe;

// Rows and summary stay empty for the tests to fill. Header names contain no space, so each is a
// single word box that words_of can find.
PdfReport small_report(size_t columns) {
  PdfReport r;
  r.title = "Rapport des cultures";
  r.subtitle = "Coopérative maraîchère de Niamey";
  for (size_t i = 0; i < columns; ++i) r.headers.push_back("Col" + std::to_string(i));
  r.generated_at = "16/12/2026 09:05:07";
  return r;
}

// Uses EXPECT because gtest's fatal assertions need a function returning void. After a failed
// build the caller still goes on with whatever bytes there are.
std::string built(const PdfReport& r) {
  PdfBytes pdf = build_report_pdf(r);
  EXPECT_TRUE(pdf.ok) << pdf.error;
  return pdf.bytes;
}

TEST(PdfReport, TitleBlockInformationAndFooterOfAOnePageReport) {
  PdfReport r = small_report(3);
  r.rows = {{"CUL-0001", "Tomate", 12.5}};
  PdfProbe pdf(built(r));
  EXPECT_EQ(pdf.pages(), 1);
  EXPECT_EQ(pdf.info_field("Title"), "Rapport des cultures");
  EXPECT_EQ(pdf.info_field("Author"), "ZEKORA Jardinor");
  EXPECT_EQ(pdf.info_field("Subject"), "Rapport de maraîchage généré hors connexion");
  EXPECT_NE(pdf.info_field("Page size").find("841.89 x 595.28"), std::string::npos);
  std::string text = pdf.text();
  for (const char* expected :
       {"ZEKORA", "JARDINOR", "Rapport des cultures", "Coopérative maraîchère de Niamey", "CUL-0001", "Tomate", "12.5",
        "ZEKORA Jardinor v1.0.4 - Rapport hors connexion - 16/12/2026 09:05:07", "1 / 1"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected;
  // Title and page number where the layout puts them.
  auto at = [&](const std::string& word, double x) {
    // Text alone is not enough to identify a word: "1 / 1" in the footer holds "1" twice. The left
    // edge has to fit as well.
    for (auto& w : pdf.words(1))
      if (w.text == word && std::abs(w.x_min - x) < 0.01) return true;
    return false;
  };
  EXPECT_TRUE(at("Rapport", 171));
  EXPECT_TRUE(at("1", 777.89));
}

TEST(PdfReport, TitleIsStoredUnchangedButDrawnCleaned) {
  PdfReport r = small_report(2);
  // The emoji lies outside the 16-bit range and is drawn as two question marks, one per UTF-16
  // unit, while ≥ gives one. The document information keeps the original characters.
  r.title = "Récoltes “bio” – saison 🌱 ≥ 2026";
  PdfProbe pdf(built(r));
  EXPECT_EQ(pdf.info_field("Title"), "Récoltes “bio” – saison 🌱 ≥ 2026");
  EXPECT_NE(pdf.text(1).find("Récoltes \"bio\" - saison ?? ? 2026"), std::string::npos) << pdf.text(1);
}

TEST(PdfReport, OnlyTwoTitleLinesAndOneSubtitleLineAreDrawn) {
  PdfReport r = small_report(2);
  std::string title, subtitle;
  // Numbered words make each line recognisable by its words, so a single word tells whether its
  // line was drawn.
  for (int i = 0; i < 40; ++i) title += "titre" + std::to_string(i) + " ";
  for (int i = 0; i < 40; ++i) subtitle += "sous" + std::to_string(i) + " ";
  r.title = title;
  r.subtitle = subtitle;
  // Font, size and width must equal those the report uses for its title and subtitle. Otherwise
  // the lines computed here would break at other words than the drawn ones.
  auto title_lines = break_lines(title, PdfFont::HelveticaBold, 16, 628.89);
  auto subtitle_lines = break_lines(subtitle, PdfFont::Helvetica, 9, 628.89);
  // Makes sure there is something to leave out: a third title line and a second subtitle line.
  ASSERT_GT(title_lines.size(), 2u);
  ASSERT_GT(subtitle_lines.size(), 1u);
  PdfProbe pdf(built(r));
  std::set<std::string> drawn;
  for (auto& w : pdf.words(1)) drawn.insert(w.text);
  // In a line without a space rfind returns npos, and adding 1 wraps to 0, so the whole line is
  // taken as its last word.
  auto last_word = [](const std::string& line) { return line.substr(line.rfind(' ') + 1); };
  auto first_word = [](const std::string& line) { return line.substr(0, line.find(' ')); };
  EXPECT_TRUE(drawn.count(last_word(title_lines[1])));
  EXPECT_FALSE(drawn.count(first_word(title_lines[2])));
  EXPECT_TRUE(drawn.count(last_word(subtitle_lines[0])));
  EXPECT_FALSE(drawn.count(first_word(subtitle_lines[1])));
}

TEST(PdfReport, EmptyTablePrintsTheNoDataRowUnderHeadersAndSummaries) {
  PdfReport r = small_report(4);
  // The second summary shares its first word with the no-data row, so the search for "Aucune"
  // below finds two boxes and the later one is the row's.
  r.summary = {"Total : 0 kg", "Aucune vente"};
  PdfProbe pdf(built(r));
  std::string text = pdf.text();
  EXPECT_NE(text.find("Aucune donnée enregistrée"), std::string::npos);
  EXPECT_NE(text.find("Total : 0 kg"), std::string::npos);
  EXPECT_NE(text.find("Aucune vente"), std::string::npos);
  auto header = pdf.words_of(1, "Col0");
  auto row = pdf.words_of(1, "Aucune");
  ASSERT_EQ(header.size(), 1u);
  ASSERT_EQ(row.size(), 2u);  // the summary's and the row's
  EXPECT_GT(row[1].y_min, header[0].y_min);
}

// Font size from a word box: poppler's box is 0.925 × the size for Helvetica.
double font_size_of(const testing::Word& w) { return w.height() / 0.925; }

TEST(PdfReport, TablesOfEightColumnsOrMoreUseEightPointText) {
  struct Case {
    size_t columns;
    double size;
  };
  for (Case c : {Case{7, 9}, Case{8, 8}, Case{9, 8}}) {
    PdfReport r = small_report(c.columns);
    // One cell is enough for any column count, since rows may be shorter than the header. The line
    // feed forces two lines whose distance can be measured.
    r.rows = {{"haut\nbas"}};
    PdfProbe pdf(built(r));
    auto top = pdf.words_of(1, "haut"), bottom = pdf.words_of(1, "bas"), header = pdf.words_of(1, "Col0");
    ASSERT_EQ(top.size(), 1u);
    ASSERT_EQ(bottom.size(), 1u);
    ASSERT_EQ(header.size(), 1u);
    EXPECT_NEAR(font_size_of(top[0]), c.size, 0.01) << c.columns;
    EXPECT_NEAR(font_size_of(header[0]), c.size, 0.01) << c.columns;
    EXPECT_NEAR(bottom[0].y_min - top[0].y_min, c.size + 3, 0.01) << c.columns;  // line step
  }
}

TEST(PdfReport, ColumnWidthsFollowTheColumnCount) {
  {
    PdfReport r = small_report(9);
    PdfProbe pdf(built(r));
    // 773.89 is the page width less 34 on each side. Nine columns have eight gaps of 3 points
    // between them, which leaves 749.89 / 9.
    const double width = (773.89 - 3 * 8) / 9.0;
    EXPECT_NEAR(width, 83.32, 0.01);
    for (int i = 0; i < 9; ++i) {
      auto w = pdf.words_of(1, "Col" + std::to_string(i));
      ASSERT_EQ(w.size(), 1u);
      // Text starts 5 points inside its column: for the last one 34 + 8 × 86.32 + 5 = 729.57.
      EXPECT_NEAR(w[0].x_min, 34 + i * (width + 3) + 5, 0.01) << i;
    }
  }
  {
    PdfReport r = small_report(2);
    PdfProbe pdf(built(r));
    auto w = pdf.words_of(1, "Col1");
    ASSERT_EQ(w.size(), 1u);
    // Two columns share 773.89 less a single gap, so each is 385.445 wide and the second header
    // starts at 427.445.
    EXPECT_NEAR(w[0].x_min, 34 + 385.445 + 3 + 5, 0.01);
  }
}

TEST(PdfReport, LongWordIsSplitBetweenCharactersAndNextWordsFollowItsLastPiece) {
  PdfReport r = small_report(9);
  const std::string word = "Anticonstitutionnellementmaraichage";
  r.rows = {{word + " ok"}};
  PdfProbe pdf(built(r));
  // Collects the first column's words below the header and above the footer. Text there starts at
  // x = 39, so the bound of 40 excludes the other columns.
  std::vector<testing::Word> pieces;
  for (auto& w : pdf.words(1))
    if (w.x_min < 40 && w.y_min > 130 && w.y_min < 500) pieces.push_back(w);
  ASSERT_EQ(pieces.size(), 2u) << pdf.text(1);
  EXPECT_EQ(pieces[0].text + pieces[1].text, word);
  EXPECT_GT(pieces[1].y_min, pieces[0].y_min);
  // Column width less 5 points of padding on both sides, 73.32 in all.
  const double limit = (773.89 - 24) / 9.0 - 10;
  EXPECT_LE(text_width(pieces[0].text, PdfFont::Helvetica, 8), limit);
  // The first piece is as long as it can be: one more character would go over the limit.
  EXPECT_GT(text_width(pieces[0].text + pieces[1].text.substr(0, 1), PdfFont::Helvetica, 8), limit);
  auto ok = pdf.words_of(1, "ok");
  ASSERT_EQ(ok.size(), 1u);
  // The last piece of a split word does not end its line. "ok" still fits behind it and sits at
  // the same height.
  EXPECT_NEAR(ok[0].y_min, pieces[1].y_min, 0.01);
}

TEST(PdfReport, CellsAreCleanedBeforeDrawing) {
  PdfReport r = small_report(3);
  r.rows = {{"1\u202F234,5 €", "Semis 🌱 ≥ 3", "Œillets et œufs…"}};
  PdfProbe pdf(built(r));
  std::string text = pdf.text(1);
  EXPECT_NE(text.find("1 234,5 EUR"), std::string::npos) << text;
  EXPECT_NE(text.find("Semis ?? ? 3"), std::string::npos) << text;
  EXPECT_NE(text.find("OEillets et oeufs..."), std::string::npos) << text;
}

TEST(PdfReport, AThousandRowsContinueOverPagesWithHeadersAndPageNumbers) {
  PdfReport r = small_report(9);
  // Three cells per row suffice for nine columns. The index appears both in the label and as a
  // number, which matters for the searches at the end of the test.
  for (int i = 0; i < 1000; ++i) r.rows.push_back({"L" + std::to_string(i), i, "texte"});
  PdfBytes built_pdf = build_report_pdf(r);
  ASSERT_TRUE(built_pdf.ok);
  // First page: 495.28 − 8 − 27 = 460.28 above the floor of 52 holds 16 rows
  // of 25; continuation pages: 495.28 − 27 = 468.28 holds 16 as well.
  const int expected = (1000 + 15) / 16;
  EXPECT_EQ(built_pdf.pages, expected);
  PdfProbe pdf(built_pdf.bytes);
  EXPECT_EQ(pdf.pages(), expected);
  EXPECT_NE(pdf.text(1).find("1 / 63"), std::string::npos);
  std::string last = pdf.text(expected);
  EXPECT_NE(last.find("63 / 63"), std::string::npos);
  EXPECT_NE(last.find("Col8"), std::string::npos);  // header row repeated
  EXPECT_NE(last.find("L999"), std::string::npos);
  // The trailing space keeps "L16 " from matching L160 to L169. Page 1 holds rows 0 to 15, so row
  // 16 must open page 2.
  EXPECT_NE(pdf.text(2).find("L16 "), std::string::npos);
  EXPECT_EQ(pdf.text(1).find("L16 "), std::string::npos);
}

TEST(PdfReport, StripingCountsRowsAcrossPages) {
  PdfReport r = small_report(2);
  r.summary = {"Résumé"};
  for (int i = 0; i < 20; ++i) r.rows.push_back({"L" + std::to_string(i), "x"});
  // One summary box of 20 leaves 435.28 for the rows: 15 on the first page,
  // so the second page opens with row 15, an odd row.
  PdfProbe pdf(built(r));
  ASSERT_EQ(pdf.pages(), 2);
  EXPECT_NE(pdf.text(2).find("L15"), std::string::npos);
  EXPECT_EQ(pdf.text(1).find("L15"), std::string::npos);
  const std::array<int, 3> white{255, 255, 255};
  // A difference of up to 2 per channel is accepted, which leaves room for rounding when colours
  // are rendered.
  auto near = [](std::array<int, 3> got, std::array<int, 3> want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 2) return false;
    return true;
  };
  // The sample points follow from rows 25 high. On page 1, 20 and 45 below the start fall into
  // rows 0 and 1; on page 2, 12 and 37 fall into rows 15 and 16. At x = 300 they are in the first
  // column, well to the right of its short text.
  const std::array<int, 3> pale{237, 247, 240};
  // Page 1: first row (index 0) white, second pale. Page 2: first row pale.
  EXPECT_TRUE(near(pdf.pixel(1, 300, 435.28 - 20), white));
  EXPECT_TRUE(near(pdf.pixel(1, 300, 435.28 - 45), pale));
  EXPECT_TRUE(near(pdf.pixel(2, 300, 468.28 - 12), pale));
  EXPECT_TRUE(near(pdf.pixel(2, 300, 468.28 - 37), white));
}

TEST(PdfReport, SummaryBoxesThatFillAPageMoveOnWithOnlyThePageHeader) {
  PdfReport r = small_report(2);
  for (int i = 0; i < 30; ++i) r.summary.push_back("Résumé " + std::to_string(i));
  for (int i = 0; i < 5; ++i) r.rows.push_back({"L" + std::to_string(i)});
  // Boxes take 25 each: 17 fit on page 1 above 66; the other 13 end page 2 at
  // 170.28, the header row ends at 135.28, three rows fit above 52.
  PdfProbe pdf(built(r));
  // Page 1 goes from 495.28 to 70.28 with 17 boxes, and an eighteenth would end at 45.28, below
  // 66. Without three pages the texts read next would be meaningless, so this stops the test.
  ASSERT_EQ(pdf.pages(), 3);
  std::string p1 = pdf.text(1), p2 = pdf.text(2), p3 = pdf.text(3);
  EXPECT_NE(p1.find("Résumé 16"), std::string::npos);
  EXPECT_EQ(p1.find("Résumé 17"), std::string::npos);
  // The column headers wait until the last box is placed, so a page made of boxes alone does not
  // show them.
  EXPECT_EQ(p1.find("Col0"), std::string::npos);
  EXPECT_NE(p2.find("Résumé 29"), std::string::npos);
  EXPECT_NE(p2.find("L2"), std::string::npos);
  EXPECT_EQ(p2.find("L3"), std::string::npos);
  EXPECT_NE(p3.find("Col0"), std::string::npos);
  EXPECT_NE(p3.find("L3"), std::string::npos);
  EXPECT_NE(p3.find("3 / 3"), std::string::npos);
}

TEST(PdfReport, ARowTallerThanAPageStopsTheExportAndSavesNothing) {
  PdfReport r = small_report(3);
  std::string tall = "début";
  for (int i = 0; i < 40; ++i) tall += "\nligne";  // 41 lines × 12 + 12 = 504 > 440.28
  r.rows = {{"ok"}, {"a", tall}};
  bool saved = false;
  // This host would report success if it were called. The flag staying false therefore shows that
  // the build failed before anything was handed over, although the first row was fine.
  auto out = export_report_pdf(r, [&](const std::string&, const std::string&, const std::string&) {
    saved = true;
    return PdfSaveAnswer{true, "/x", true, ""};
  });
  EXPECT_FALSE(out.ok);
  EXPECT_FALSE(saved);
  // A build failure carries "Error: " inside the message; a refusal by the host is quoted without
  // it.
  EXPECT_EQ(out.message,
            "Impossible d'exporter le PDF : Error: Une ligne du rapport est trop longue pour une page PDF.");
  // 36 lines (444) is still too tall, 35 (432) fits.
  std::string fits = "a";
  // Gives 35 lines, 35 × 12 + 12 = 432. The "\nc" added further down makes 36 lines, 444, and tips
  // the row over the limit.
  for (int i = 0; i < 34; ++i) fits += "\nb";
  r.rows = {{fits}};
  EXPECT_TRUE(build_report_pdf(r).ok);
  r.rows = {{fits + "\nc"}};
  EXPECT_FALSE(build_report_pdf(r).ok);
}

// Titles are matched with their case: "Rapport des Ventes" falls back to the general name, as does
// an empty title. Three titles end in "des cultures" and must still give three different files, so
// looking for that ending would not be enough.
TEST(PdfReport, FileNameComesFromTheTitle) {
  struct Case {
    const char* title;
    const char* file;
  };
  for (Case c :
       {Case{"Rapport général ZEKORA Jardinor", "rapport-general-jardinor.pdf"},
        Case{"Rapport des maraîchers", "maraichers-jardinor.pdf"},
        Case{"Rapport des exploitations maraîchères", "exploitations-jardinor.pdf"},
        Case{"Rapport des parcelles", "parcelles-jardinor.pdf"}, Case{"Rapport des cultures", "cultures-jardinor.pdf"},
        Case{"Rapport de protection des cultures", "protection-jardinor.pdf"},
        Case{"Rapport des semences", "semences-jardinor.pdf"}, Case{"Rapport de pépinière", "pepiniere-jardinor.pdf"},
        Case{"Rapport du suivi des cultures", "suivi-jardinor.pdf"},
        Case{"Rapport d'irrigation", "irrigation-jardinor.pdf"}, Case{"Rapport des récoltes", "recoltes-jardinor.pdf"},
        Case{"Rapport des stocks", "stocks-jardinor.pdf"}, Case{"Rapport financier", "finances-jardinor.pdf"},
        Case{"Rapport des ventes", "ventes-jardinor.pdf"}, Case{"Rapport des achats", "achats-jardinor.pdf"},
        Case{"Rapport des Ventes", "rapport-general-jardinor.pdf"}, Case{"", "rapport-general-jardinor.pdf"}})
    EXPECT_EQ(pdf_file_name_for_title(c.title), c.file) << c.title;
}

TEST(PdfReport, ExportHandsTheHostBase64AndWordsEachOutcome) {
  PdfReport r = small_report(2);
  r.title = "Rapport des ventes";
  std::string got_name, got_bytes, got_b64;
  // Builds a host that records what it receives and gives a fixed answer. The answer is captured
  // by copy because the parameter is gone once save_as returns, while the got_ variables are
  // captured by reference so the test can read them.
  auto save_as = [&](PdfSaveAnswer answer) {
    return [&, answer](const std::string& name, const std::string& bytes, const std::string& b64) {
      got_name = name;
      got_bytes = bytes;
      got_b64 = b64;
      return answer;
    };
  };
  auto out = export_report_pdf(r, save_as({true, "C:\\Users\\a\\Downloads\\ventes-jardinor-1.pdf", true, ""}));
  EXPECT_TRUE(out.ok);
  EXPECT_EQ(out.message, "PDF enregistré et ouvert : C:\\Users\\a\\Downloads\\ventes-jardinor-1.pdf");
  EXPECT_EQ(got_name, "ventes-jardinor.pdf");
  EXPECT_EQ(got_bytes.substr(0, 5), "%PDF-");
  // Decoding shrinks the data, so a buffer as long as the encoded text is large enough. It is cut
  // to the real length afterwards.
  std::string decoded(got_b64.size(), '\0');
  size_t len = 0;
  // With no end pointer given, libsodium reports an error if part of the input is left undecoded,
  // so a 0 covers the whole text.
  ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), got_b64.c_str(),
                              got_b64.size(), nullptr, &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
  decoded.resize(len);
  EXPECT_EQ(decoded, got_bytes);
  EXPECT_EQ(got_b64.size() % 4, 0u);

  // Saved but not opened still counts as an export; only "et ouvert" disappears from the message.
  out = export_report_pdf(r, save_as({true, "/tmp/v.pdf", false, ""}));
  EXPECT_EQ(out.message, "PDF enregistré : /tmp/v.pdf");
  out = export_report_pdf(r, save_as({false, "", false, "Dossier Téléchargements introuvable"}));
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.message, "Impossible d'exporter le PDF : Dossier Téléchargements introuvable");
}

// One, two and three input bytes give two, one and no padding signs. The last case uses bytes
// above 0x7F and yields + and /, the two characters in which the standard alphabet differs from
// the URL one.
TEST(PdfReport, Base64IsStandardWithPadding) {
  EXPECT_EQ(base64_encode(""), "");
  EXPECT_EQ(base64_encode("f"), "Zg==");
  EXPECT_EQ(base64_encode("fo"), "Zm8=");
  EXPECT_EQ(base64_encode("foo"), "Zm9v");
  EXPECT_EQ(base64_encode("\xfb\xff"), "+/8=");
}

}  // namespace
}  // namespace jardinor::reports
