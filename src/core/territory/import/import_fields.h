#pragma once
// Reading one cell of a choice field: the form's option it names.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jardinor::territory::import {

// The option `cell` names, case and accents ignored ("femme", "F" and
// "Féminin" name "Femme"; "Sous abri" names "Sous abri (serre, tunnel)");
// nullopt when it names none.
std::optional<std::string> choice_value(std::string_view cell, const std::vector<std::string>& options);

}  // namespace jardinor::territory::import
