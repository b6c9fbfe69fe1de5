/*
 * Converts stored values to cells and cells to display text. cell_from picks the cell kind,
 * cell_text reverses it, and numbers pass through json_number_text, which rearranges the shortest
 * round-trip digits.
 */
#include "core/reports/report_table.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace jardinor::reports {

Cell cell_from(const Record& value) {
  if (value.is_null()) return Cell();
  // Every number becomes a double, so integers beyond 2^53 may be rounded.
  if (value.is_number()) return Cell(value.get<double>());
  if (value.is_string()) return Cell(value.get<std::string>());
  // Booleans become text because Cell's numeric constructor excludes bool.
  if (value.is_boolean()) return Cell(value.get<bool>() ? "true" : "false");
  return Cell(value.dump());
}

std::string json_number_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "Infinity" : "-Infinity";
  if (value == 0) return "0";  // also -0
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string sci(buf, res.ptr);  // -d.ddde±XX, shortest round trip
  std::string out;
  if (sci[0] == '-') {
    out = "-";
    sci.erase(0, 1);
  }
  auto e = sci.find('e');
  // For 1234.5, sci is "1.2345e+03": digits "12345", k = 5, n = 4, giving "1234" + "." + "5".
  int exp10 = std::atoi(sci.c_str() + e + 1);
  std::string digits;
  for (size_t i = 0; i < e; ++i)
    if (sci[i] != '.') digits += sci[i];
  int k = static_cast<int>(digits.size());
  int n = exp10 + 1;  // value = 0.digits × 10^n
  // Pads whole numbers with zeros: 1e20 has n = 21 and is written out, 1e21 has n = 22 and takes
  // the exponent form.
  if (k <= n && n <= 21) {
    out += digits + std::string(n - k, '0');
  } else if (0 < n && n <= 21) {
    // The lower limit works likewise: 1e-6 has n = -5 and prints 0.000001, while 1e-7 has n = -6
    // and prints 1e-7.
    out += digits.substr(0, n) + "." + digits.substr(n);
  } else if (-6 < n && n <= 0) {
    out += "0." + std::string(-n, '0') + digits;
  } else {
    out += digits.substr(0, 1);
    if (k > 1) out += "." + digits.substr(1);
    out += "e";
    out += (n - 1 >= 0) ? "+" : "-";
    out += std::to_string(std::abs(n - 1));
  }
  return out;
}

std::string cell_text(const Cell& cell) {
  switch (cell.kind) {
    case Cell::Kind::Absent:
      return {};
    case Cell::Kind::Number:
      return json_number_text(cell.number);
    case Cell::Kind::Text:
      return cell.text;
  }
  return {};
}

}  // namespace jardinor::reports
