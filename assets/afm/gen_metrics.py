#!/usr/bin/env python3
"""Turns the Helvetica and Helvetica-Bold AFM files beside this script into
the C++ table src/core/reports/helvetica_metrics.cpp (glyph widths and kerning
pairs, indexed by WinAnsi code).

Run from the repository root:  python3 assets/afm/gen_metrics.py
"""
import pathlib

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE.parent.parent / "src" / "core" / "reports" / "helvetica_metrics.cpp"

# WinAnsi codes the report writer can draw (cleaned text keeps only
# U+0020-U+007E and U+00A1-U+00FF) and the glyph each one shows.
WINANSI = {
    0x20: "space", 0x21: "exclam", 0x22: "quotedbl", 0x23: "numbersign", 0x24: "dollar",
    0x25: "percent", 0x26: "ampersand", 0x27: "quotesingle", 0x28: "parenleft",
    0x29: "parenright", 0x2A: "asterisk", 0x2B: "plus", 0x2C: "comma", 0x2D: "hyphen",
    0x2E: "period", 0x2F: "slash", 0x3A: "colon", 0x3B: "semicolon", 0x3C: "less",
    0x3D: "equal", 0x3E: "greater", 0x3F: "question", 0x40: "at", 0x5B: "bracketleft",
    0x5C: "backslash", 0x5D: "bracketright", 0x5E: "asciicircum", 0x5F: "underscore",
    0x60: "grave", 0x7B: "braceleft", 0x7C: "bar", 0x7D: "braceright", 0x7E: "asciitilde",
    0xA1: "exclamdown", 0xA2: "cent", 0xA3: "sterling", 0xA4: "currency", 0xA5: "yen",
    0xA6: "brokenbar", 0xA7: "section", 0xA8: "dieresis", 0xA9: "copyright",
    0xAA: "ordfeminine", 0xAB: "guillemotleft", 0xAC: "logicalnot", 0xAD: "hyphen",
    0xAE: "registered", 0xAF: "macron", 0xB0: "degree", 0xB1: "plusminus",
    0xB2: "twosuperior", 0xB3: "threesuperior", 0xB4: "acute", 0xB5: "mu",
    0xB6: "paragraph", 0xB7: "periodcentered", 0xB8: "cedilla", 0xB9: "onesuperior",
    0xBA: "ordmasculine", 0xBB: "guillemotright", 0xBC: "onequarter", 0xBD: "onehalf",
    0xBE: "threequarters", 0xBF: "questiondown", 0xD7: "multiply", 0xF7: "divide",
}
DIGITS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]
for i, n in enumerate(DIGITS):
    WINANSI[0x30 + i] = n
for i in range(26):
    WINANSI[0x41 + i] = chr(0x41 + i)
    WINANSI[0x61 + i] = chr(0x61 + i)
LATIN = ["Agrave", "Aacute", "Acircumflex", "Atilde", "Adieresis", "Aring", "AE", "Ccedilla",
         "Egrave", "Eacute", "Ecircumflex", "Edieresis", "Igrave", "Iacute", "Icircumflex",
         "Idieresis", "Eth", "Ntilde", "Ograve", "Oacute", "Ocircumflex", "Otilde", "Odieresis",
         None, "Oslash", "Ugrave", "Uacute", "Ucircumflex", "Udieresis", "Yacute", "Thorn",
         "germandbls"]
LOWER = ["agrave", "aacute", "acircumflex", "atilde", "adieresis", "aring", "ae", "ccedilla",
         "egrave", "eacute", "ecircumflex", "edieresis", "igrave", "iacute", "icircumflex",
         "idieresis", "eth", "ntilde", "ograve", "oacute", "ocircumflex", "otilde", "odieresis",
         None, "oslash", "ugrave", "uacute", "ucircumflex", "udieresis", "yacute", "thorn",
         "ydieresis"]
for i, n in enumerate(LATIN):
    if n:
        WINANSI[0xC0 + i] = n
for i, n in enumerate(LOWER):
    if n:
        WINANSI[0xE0 + i] = n


def read_afm(path):
    widths, kerns, copyright_lines = {}, [], []
    for line in path.read_text(encoding="latin-1").splitlines():
        if line.startswith("Comment Copyright") or line.startswith("Notice "):
            copyright_lines.append(line)
        elif line.startswith("C "):
            parts = [p.strip() for p in line.split(";")]
            name = wx = None
            for p in parts:
                if p.startswith("N "):
                    name = p[2:].strip()
                elif p.startswith("WX "):
                    wx = int(p[3:].strip())
            widths[name] = wx
        elif line.startswith("KPX "):
            _, a, b, v = line.split()
            kerns.append((a, b, int(v)))
    return widths, kerns, copyright_lines


def table(font, var):
    widths, kerns, notes = read_afm(HERE / f"{font}.afm")
    codes_of = {}
    for code, name in WINANSI.items():
        if name not in widths:
            raise SystemExit(f"{font}: no glyph {name}")
        codes_of.setdefault(name, []).append(code)
    w = [0] * 256
    for code, name in WINANSI.items():
        w[code] = widths[name]
    pairs = []
    for a, b, v in kerns:
        for ca in codes_of.get(a, []):
            for cb in codes_of.get(b, []):
                pairs.append((ca, cb, v))
    pairs.sort()
    out = [f"// {font}: " + n for n in notes]
    out.append(f"const std::int16_t {var}_widths[256] = {{")
    for i in range(0, 256, 16):
        out.append("  " + ", ".join(str(x) for x in w[i:i + 16]) + ",")
    out.append("};")
    out.append(f"const KernPair {var}_kerns[] = {{")
    for i in range(0, len(pairs), 6):
        out.append("  " + " ".join(f"{{{a}, {b}, {v}}}," for a, b, v in pairs[i:i + 6]))
    out.append("};")
    out.append(f"const std::size_t {var}_kern_count = sizeof {var}_kerns / sizeof {var}_kerns[0];")
    return "\n".join(out)


NOTICE = (HERE / "README.md").read_text(encoding="utf-8")
terms = NOTICE[NOTICE.index("This file and the 14"):].strip()

src = f"""// GENERATED by assets/afm/gen_metrics.py from assets/afm/Helvetica.afm and
// assets/afm/Helvetica-Bold.afm: do not edit by hand.
//
// Modified form of Adobe's Core 14 AFM files: only the glyph widths (WX) and
// kerning pairs (KPX) of the glyphs reachable through WinAnsi codes are kept,
// re-indexed by WinAnsi code. The copyright notices of the files:
//
{chr(10).join('// ' + l for l in terms.splitlines())}
#include "core/reports/helvetica_metrics.h"

namespace jardinor::reports::afm {{

{table("Helvetica", "helvetica")}

{table("Helvetica-Bold", "helvetica_bold")}

}}  // namespace jardinor::reports::afm
"""
OUT.write_text(src, encoding="utf-8")
print("wrote", OUT)
