#pragma once
// Text as the PDF reports draw it: cleaned down to what the standard
// Helvetica fonts can show (WinAnsi), measured with Adobe's metrics and
// kerning, and broken into lines that fit a width. The report writer uses
// these; a screen only needs them to predict how a cell will wrap.
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::reports {

enum class PdfFont { Helvetica, HelveticaBold };

// UTF-8 in, WinAnsi bytes out (one byte per character, U+0020–U+007E and
// U+00A1–U+00FF). No-break spaces become spaces, typographic quotes and
// dashes their ASCII forms, … three dots, € "EUR", œ/Œ "oe"/"OE"; anything
// else the fonts cannot show becomes "?" per UTF-16 unit (an emoji "??").
// Line feeds and carriage returns are kept for line breaking.
std::string clean_pdf_text(std::string_view utf8);

// WinAnsi bytes back to UTF-8 (tests, messages).
std::string winansi_to_utf8(std::string_view winansi);

// Width in points of WinAnsi text: glyph widths plus pair kerning, × size / 1000.
double text_width(std::string_view winansi, PdfFont font, double size);

// Cleans the text, then breaks it: one paragraph per line feed, words added
// while they fit, a word longer than the width split between characters.
// Never empty: an empty text gives one empty line. Lines are WinAnsi bytes.
std::vector<std::string> break_lines(std::string_view utf8, PdfFont font, double size, double max_width);

}  // namespace jardinor::reports
