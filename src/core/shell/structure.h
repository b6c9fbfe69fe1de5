#pragma once
// The record of the organisation using the system, stored under `structure`.
#include <string>
#include <vector>

#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::shell {

Record default_structure();
const std::vector<std::string>& structure_types();
// An absent key, a text that is not JSON or JSON that is not an object gives
// the default record; nothing is written.
Record read_structure(store::Collections& data);
bool write_structure(store::Collections& data, const Record& structure);

std::string greeting(const Record& structure);           // "Bonjour, {responsable}" or "Bonjour, Administrateur"
std::string ready_line(const Record& structure);         // "{nom} · votre espace ZEKORA Jardinor est prêt."
std::string active_structure_name(const Record& structure);  // nom, or "À configurer"

inline constexpr const char* kProductName = "ZEKORA Jardinor";
inline constexpr const char* kVersion = JARDINOR_VERSION;

}  // namespace jardinor::shell
