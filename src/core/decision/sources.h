#pragma once
// What the decision views share: sources read with their health, the
// readers of stored quantities, French collation and the name matching of
// territorial names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::store {
class Collections;
}

namespace jardinor::decision {

// A collection read for a computed view: its object rows, in stored order,
// and whether its stored text could not be read as a list (`erreur`). An
// absent key gives no rows and no flag.
struct SourceRows {
  store::SharedCollection held;  // keeps the rows alive
  std::vector<const Record*> rows;
  bool erreur = false;
};
SourceRows read_source(store::Collections& data, std::string_view key);
// Only the objects whose `id` is a text (the strict reader's rule).
SourceRows read_source_with_ids(store::Collections& data, std::string_view key);

// A stored quantity: a finite number as it is; a text read after removing
// white space and turning its first comma into a point; anything else none.
std::optional<double> read_quantity(const Record* value);
inline std::optional<double> read_quantity(const Record& r, std::string_view field) {
  return read_quantity(field_of(r, field));
}

// French collation (accents after base letters, case ignored first).
bool french_less(std::string_view a, std::string_view b);
int french_compare(std::string_view a, std::string_view b);

// Normal form of a territorial name: trimmed, accents removed (NFD without
// U+0300–U+036F), apostrophes as spaces, white space collapsed, lower case.
std::string name_key(std::string_view name);

}  // namespace jardinor::decision
