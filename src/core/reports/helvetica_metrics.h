#pragma once
// Adobe's metrics of the two standard fonts the PDF reports use, indexed by
// WinAnsi code (table generated from assets/afm by assets/afm/gen_metrics.py).
#include <cstddef>
#include <cstdint>

namespace jardinor::reports::afm {

struct KernPair {
  std::uint8_t left;
  std::uint8_t right;
  std::int16_t adjust;  // thousandths of the font size
};

extern const std::int16_t helvetica_widths[256];
extern const KernPair helvetica_kerns[];
extern const std::size_t helvetica_kern_count;

extern const std::int16_t helvetica_bold_widths[256];
extern const KernPair helvetica_bold_kerns[];
extern const std::size_t helvetica_bold_kern_count;

}  // namespace jardinor::reports::afm
