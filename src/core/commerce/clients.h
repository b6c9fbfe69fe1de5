#pragma once
// The client register: named clients whose names are offered while a sale is
// typed. Sales refer to clients by name only; clients are never edited or
// deleted.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/commerce/actions.h"
#include "core/model/record.h"
#include "core/store/held.h"

namespace jardinor::commerce {

struct ClientForm {
  std::string nom;           // at most 160 characters
  std::string telephone;     // at most 60
  std::string adresse;       // at most 200
  std::string observations;  // at most 500
};

// New clients only (a non-empty `id` is refused). Messages: "Nom du client
// obligatoire", "Ce nom de client existe déjà", "Client {code} enregistré",
// "Impossible d'enregistrer le client".
ActionResult save_client(store::Collections& data, const ClientForm& form, std::string_view id = {});

// Names offered while typing a sale's client, in register order.
std::vector<std::string> client_names(const Collection& clients);

// Positions of the clients the query shows: the query lower-cased (not
// trimmed) within code, name, telephone and address.
std::vector<size_t> client_filter(const Collection& clients, std::string_view query);

struct ClientRow {
  std::string code, nom, telephone, adresse, ventes, observations;  // empty fields: "—"
};
// Sales counted by client name, lower-cased (French rules).
struct ClientSalesIndex {
  std::unordered_map<std::string, size_t> count;
};
ClientSalesIndex sales_by_client(const Collection& ventes);
ClientRow client_row(const ClientSalesIndex& index, const Record& client);
std::string clients_title(size_t count);  // "Registre des clients ({n})"
std::string clients_empty_text();

}  // namespace jardinor::commerce
