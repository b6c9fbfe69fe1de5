/*
 * Turns UTF-8 text into one-byte-per-character WinAnsi strings, then measures and wraps them with
 * the Helvetica width and kerning tables. break_lines passes its input through clean_pdf_text
 * first, sums widths as whole font units and scales them to points only when comparing with the
 * allowed width. text_width does no cleaning: each byte indexes the tables directly, so its
 * argument must already be WinAnsi, or an accented letter would count as two glyphs. Both read the
 * tables that metrics() keeps for each font.
 */
#include "core/reports/pdf_text.h"

#include <array>
#include <cstdint>
#include <memory>

#include "core/reports/helvetica_metrics.h"
#include "core/reports/utf8_util.h"

namespace jardinor::reports {
namespace {

using utf8::next_code_point;

struct Metrics {
  std::array<std::int16_t, 256> width{};
  // The trailing () zero-fills the table, so a pair without a kerning entry adds 0.
  std::unique_ptr<std::int16_t[]> kern{new std::int16_t[256 * 256]()};
  Metrics(const std::int16_t* w, const afm::KernPair* pairs, std::size_t count) {
    for (int i = 0; i < 256; ++i) width[i] = w[i];
    // Flat index, left byte first: 'A' (65) before 'V' (86) lands at 65 * 256 + 86 = 16726.
    for (std::size_t i = 0; i < count; ++i) kern[pairs[i].left * 256 + pairs[i].right] = pairs[i].adjust;
  }
};

// Each table is built once, on the first call, and is only read afterwards, so worker threads can
// share it.
const Metrics& metrics(PdfFont font) {
  static const Metrics regular(afm::helvetica_widths, afm::helvetica_kerns, afm::helvetica_kern_count);
  static const Metrics bold(afm::helvetica_bold_widths, afm::helvetica_bold_kerns, afm::helvetica_bold_kern_count);
  return font == PdfFont::HelveticaBold ? bold : regular;
}

// Width in font units (thousandths of the size), so sums stay exact.
long units(const Metrics& m, std::string_view s) {
  long total = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    total += m.width[c];
    if (i + 1 < s.size()) total += m.kern[c * 256 + static_cast<unsigned char>(s[i + 1])];
  }
  return total;
}

// No tab here: clean_pdf_text has already turned it into "?". A carriage return inside a paragraph
// separates words like a space.
bool is_space(char c) { return c == ' ' || c == '\r'; }

}  // namespace

std::string clean_pdf_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    // The call moves i forward; the loop header has no step of its own.
    char32_t cp = next_code_point(utf8, i);
    switch (cp) {
      case 0x00A0:
      case 0x202F:
        out += ' ';
        continue;
      case 0x2018:
      case 0x2019:
        out += '\'';
        continue;
      case 0x201C:
      case 0x201D:
        out += '"';
        continue;
      case 0x2013:
      case 0x2014:
        out += '-';
        continue;
      case 0x2026:
        out += "...";
        continue;
      case 0x20AC:
        out += "EUR";
        continue;
      case 0x0153:
        out += "oe";
        continue;
      case 0x0152:
        out += "OE";
        continue;
      case '\n':
      case '\r':
        out += static_cast<char>(cp);
        continue;
      default:
        break;
    }
    if ((cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA1 && cp <= 0xFF)) {
      out += static_cast<char>(cp);
    } else {
      out += cp > 0xFFFF ? "??" : "?";  // one mark per UTF-16 unit
    }
  }
  return out;
}

std::string winansi_to_utf8(std::string_view winansi) {
  std::string out;
  for (char ch : winansi) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += ch;
    } else {
      // Treats the byte as its own code point: é, 0xE9, becomes 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

double text_width(std::string_view winansi, PdfFont font, double size) {
  return units(metrics(font), winansi) * size / 1000.0;
}

std::vector<std::string> break_lines(std::string_view utf8, PdfFont font, double size, double max_width) {
  const Metrics& m = metrics(font);
  const std::string text = clean_pdf_text(utf8);
  auto fits = [&](long u) { return u * size / 1000.0 <= max_width; };
  std::vector<std::string> lines;

  size_t start = 0;
  while (true) {
    size_t lf = text.find('\n', start);
    std::string_view para(text.data() + start, (lf == std::string::npos ? text.size() : lf) - start);
    if (!para.empty() && para.back() == '\r' && lf != std::string::npos) para.remove_suffix(1);

    std::string line;
    long line_units = 0;
    size_t i = 0;
    while (i < para.size()) {
      while (i < para.size() && is_space(para[i])) ++i;
      if (i >= para.size()) break;
      size_t j = i;
      while (j < para.size() && !is_space(para[j])) ++j;
      std::string_view word = para.substr(i, j - i);
      i = j;

      // Measured as a whole so that kerning around the joining space counts. A run of spaces
      // shrinks to one.
      std::string candidate = line.empty() ? std::string(word) : line + ' ' + std::string(word);
      long cand_units = units(m, candidate);
      if (fits(cand_units)) {
        line = std::move(candidate);
        line_units = cand_units;
        continue;
      }
      if (!line.empty()) {
        lines.push_back(std::move(line));
        line.clear();
        line_units = 0;
      }
      // Also places an ordinary word that merely missed the previous line. What remains of a split
      // word stays in line, and the next word may join it.
      for (char ch : word) {
        auto c = static_cast<unsigned char>(ch);
        // A first character is accepted even if wider than max_width, otherwise no progress would
        // be made.
        if (!line.empty()) {
          long grown = line_units + m.kern[static_cast<unsigned char>(line.back()) * 256 + c] + m.width[c];
          if (!fits(grown)) {
            lines.push_back(std::move(line));
            line.clear();
            line_units = 0;
          }
        }
        line_units +=
            line.empty() ? m.width[c] : m.kern[static_cast<unsigned char>(line.back()) * 256 + c] + m.width[c];
        line += ch;
      }
    }
    // Pushed even when empty, which keeps blank paragraphs: "a\n\nb" gives three lines.
    lines.push_back(std::move(line));
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return lines;
}

}  // namespace jardinor::reports
