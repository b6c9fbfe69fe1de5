/*
 * Adds clients to the register and prepares what its screen shows. A new client passes through
 * trimming, cutting and a check for duplicates before the whole list is committed with it at the
 * head. The display side only reads: filtering yields positions in the list, and sales are counted
 * once into an index that each row then looks up. Sales and clients meet only through the
 * lower-cased name, so both sides must fold it alike.
 */
#include "core/commerce/clients.h"

#include "core/model/field_view.h"
#include "core/model/text.h"
#include "core/store/collections.h"

namespace jardinor::commerce {
namespace {

std::string or_dash(std::string_view s) { return s.empty() ? std::string("—") : std::string(s); }

// At most `limit` characters (not bytes) of a UTF-8 text.
std::string at_most(const std::string& text, size_t limit) {
  // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut never splits
  // one. "été" with a limit of 2 stops at byte 3 and gives "ét".
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      if (chars == limit) return text.substr(0, i);
      ++chars;
    }
  }
  return text;
}

}  // namespace

ActionResult save_client(store::Collections& data, const ClientForm& form, std::string_view id) {
  if (!id.empty()) return refused("Une fiche client ne se modifie pas");
  const std::string nom = at_most(model::trim(form.nom), 160);
  if (nom.empty()) return refused("Nom du client obligatoire");
  auto clients = data.get(keys::clients);
  // Compared after trimming and cutting, so two long names that differ only past the 160th
  // character count as the same.
  const std::string folded = model::french_lower(nom);
  for (const Record& c : *clients)
    if (model::french_lower(text_of(c, "nom")) == folded) return refused("Ce nom de client existe déjà");
  Record client = Record::object();
  client["id"] = store::new_record_id();
  client["code"] = store::next_code(*clients, "CLI");
  client["nom"] = nom;
  client["telephone"] = at_most(model::trim(form.telephone), 60);
  client["adresse"] = at_most(model::trim(form.adresse), 200);
  client["observations"] = at_most(model::trim(form.observations), 500);
  client["createdAt"] = store::now_timestamp();
  // Copied now because `client` is moved into the new list before the message is built.
  const std::string code = text_of(client, "code");
  // A fresh list is built and the held one is left untouched, so a failed commit has nothing to
  // undo here.
  Collection next;
  next.reserve(clients->size() + 1);
  next.push_back(std::move(client));
  next.insert(next.end(), clients->begin(), clients->end());
  if (!data.commit({store::change(keys::clients, std::move(next))})) return refused("Impossible d'enregistrer le client");
  return done("Client " + code + " enregistré");
}

std::vector<std::string> client_names(const Collection& clients) {
  std::vector<std::string> out;
  out.reserve(clients.size());
  for (const Record& c : clients) {
    std::string n = text_of(c, "nom");
    if (!n.empty()) out.push_back(std::move(n));
  }
  return out;
}

std::vector<size_t> client_filter(const Collection& clients, std::string_view query) {
  std::vector<size_t> out;
  out.reserve(clients.size());
  for (size_t i = 0; i < clients.size(); ++i) {
    const Record& c = clients[i];
    // An empty query shows every client. Observations are not searched.
    if (query.empty() ||
        model::contains_folded(model::join_fields({text_of(c, "code"), text_of(c, "nom"), text_of(c, "telephone"),
                                                   text_of(c, "adresse")}),
                               query))
      out.push_back(i);
  }
  return out;
}

ClientSalesIndex sales_by_client(const Collection& ventes) {
  ClientSalesIndex index;
  for (const Record& s : ventes) ++index.count[model::french_lower(text_view(s, "client"))];
  return index;
}

ClientRow client_row(const ClientSalesIndex& index, const Record& client) {
  ClientRow row;
  row.code = or_dash(text_view(client, "code"));
  row.nom = or_dash(text_view(client, "nom"));
  row.telephone = or_dash(text_view(client, "telephone"));
  row.adresse = or_dash(text_view(client, "adresse"));
  row.observations = or_dash(text_view(client, "observations"));
  // Must fold the name as sales_by_client does, or the lookup would miss. A client without sales
  // shows 0, not a dash.
  auto it = index.count.find(model::french_lower(text_view(client, "nom")));
  row.ventes = std::to_string(it == index.count.end() ? 0 : it->second);
  return row;
}

std::string clients_title(size_t count) { return "Registre des clients (" + std::to_string(count) + ")"; }

std::string clients_empty_text() {
  return "Aucune fiche client. Les clients des ventes restent visibles dans l'historique des ventes.";
}

}  // namespace jardinor::commerce
