#pragma once
// The table every report is made of: column headers and rows of cells.
// A screen builds the rows from its records (cell_from(record["field"]) or
// plain texts and numbers) and hands them to the PDF or the CSV writer.
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/model/record.h"

namespace jardinor::reports {

struct Cell {
  enum class Kind { Absent, Text, Number };
  Kind kind = Kind::Absent;
  std::string text;
  double number = 0;

  Cell() = default;
  Cell(const char* t) : kind(Kind::Text), text(t ? t : "") {}
  Cell(std::string t) : kind(Kind::Text), text(std::move(t)) {}
  Cell(std::string_view t) : kind(Kind::Text), text(t) {}
  template <class T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, int> = 0>
  Cell(T n) : kind(Kind::Number), number(static_cast<double>(n)) {}
};
using Row = std::vector<Cell>;

// A stored value as a cell: null → absent, number → number, text → text,
// anything else → its text form.
Cell cell_from(const Record& value);

// A number in its shortest round-trip decimal form with a point, as a JSON
// writer prints it: 1234.5, 0.1, 1e+21, 1e-7; NaN and infinities as a script
// prints them.
std::string json_number_text(double value);

// What a cell shows: absent → "", number → json_number_text, text as it is.
std::string cell_text(const Cell& cell);

}  // namespace jardinor::reports
