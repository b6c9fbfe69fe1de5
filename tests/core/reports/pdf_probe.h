/*
 * Stores a PDF in a temporary directory and answers questions about it by running one command per
 * query and parsing what it prints. The constructor must have written the file before any query,
 * and every method then works from the same path. Nothing is cached, so each call starts a new
 * process. Word boxes are measured from the top of the page, pixel positions from the bottom.
 */
#pragma once
// Reads produced PDFs back with poppler's tools: text, document information,
// word boxes and rendered pixels.
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "../temp_store.h"

namespace jardinor::testing {

// Returns standard output only. The exit status is dropped and a pipe that cannot be opened gives
// an empty string, so callers recognise a failed tool by what is missing from the text.
inline std::string run_command(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

struct Word {
  double x_min, y_min, x_max, y_max;  // points, origin at the top left
  std::string text;
  double height() const { return y_max - y_min; }
};

class PdfProbe {
 public:
  explicit PdfProbe(const std::string& bytes) {
    path_ = (dir_.path / "report.pdf").string();
    // The stream is a temporary that closes at the end of this statement, so the bytes are on disk
    // before a tool opens the file.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  const std::string& path() const { return path_; }

  std::string info() const { return run_command("pdfinfo '" + path_ + "' 2>&1"); }
  std::string info_field(const std::string& name) const {
    std::smatch m;
    std::string all = info();
    // The name goes into the pattern as it is, so regex characters in it would act as such. The
    // capture runs to the end of the line.
    std::regex re(name + ":\\s*([^\\n]*)");
    return std::regex_search(all, m, re) ? m[1].str() : std::string("<absent>");
  }
  // std::stoi throws on "<absent>", so a file without a readable page count ends the test instead
  // of yielding a number.
  int pages() const { return std::stoi(info_field("Pages")); }
  // Plain text of one page (1-based) or of all pages (0), in layout order.
  std::string text(int page = 0) const {
    std::string range = page ? " -f " + std::to_string(page) + " -l " + std::to_string(page) : "";
    return run_command("pdftotext -raw" + range + " '" + path_ + "' - 2>&1");
  }
  std::vector<Word> words(int page) const {
    std::string html = run_command("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                                   path_ + "' - 2>/dev/null");
    std::vector<Word> out;
    // The text group stops at the next tag and entities are not decoded, so an ampersand in a word
    // would have to be looked up in its escaped form.
    std::regex re(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), re); it != std::sregex_iterator(); ++it) {
      const auto& m = *it;
      out.push_back({std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4]), m[5].str()});
    }
    return out;
  }
  std::vector<Word> words_of(int page, const std::string& text) const {
    std::vector<Word> out;
    for (auto& w : words(page))
      if (w.text == text) out.push_back(w);
    return out;
  }
  // RGB of the pixel under the point (x, y) in PDF coordinates (origin at the
  // bottom left), rendered at 72 dpi.
  std::array<int, 3> pixel(int page, double x, double y) const {
    std::string base = (dir_.path / ("page" + std::to_string(page))).string();
    run_command("pdftoppm -r 72 -f " + std::to_string(page) + " -l " + std::to_string(page) + " -singlefile '" + path_ +
                "' '" + base + "'");
    std::ifstream in(base + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // A binary PPM header ends with a single whitespace byte, which >> leaves in the stream.
    // Without this read every colour would be shifted by one channel.
    in.get();
    std::vector<unsigned char> data(static_cast<size_t>(w) * h * 3);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // At 72 dpi one pixel is one point, and 595.28 is the page height. The y axis is flipped: y =
    // 400 gives 195.28, so pixel row 195.
    int px = static_cast<int>(x), py = static_cast<int>(595.28 - y);
    size_t at = (static_cast<size_t>(py) * w + px) * 3;
    // A failed rendering leaves the magic empty and the size 0. The result is then -1 in each
    // channel, which no real pixel can have.
    if (magic != "P6" || at + 2 >= data.size()) return {-1, -1, -1};
    return {data[at], data[at + 1], data[at + 2]};
  }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace jardinor::testing
