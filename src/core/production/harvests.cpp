/*
 * Records crop harvests: it validates the form, writes the harvest to the store, and prepares the
 * cards, rows and search results that a harvest screen shows. Saving and deleting both read a
 * fresh HarvestBook, check it, and commit a changed copy of the production list. A harvest typed
 * "Dernière récolte" also closes its crop cycle, and deleting it can reopen that cycle. A posting
 * that names a harvest blocks both its modification and its deletion. For display, HarvestLookups
 * indexes the related lists once, so that rows and searches need no linear scan per harvest; those
 * indexes point into the lists they were built from, which must outlive them.
 */
#include "core/production/harvests.h"

#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "core/model/field_view.h"
#include "core/model/catalogues.h"
#include "core/model/dates.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/production/dar_end_date.h"
#include "core/store/collections.h"
#include "core/store/held.h"
#include "core/store/keys.h"

namespace jardinor::production {
namespace {

constexpr const char* kInvalid = "Récolte invalide : contrôlez les quantités et le rattachement maraîcher/exploitation";
constexpr const char* kStorageFull = "Enregistrement impossible : espace local indisponible";

// The shape test alone would accept a day that does not exist, so the text is also sent through
// date arithmetic with zero days added and must come back identical.
bool real_date(std::string_view d) { return model::is_date_text(d) && model::add_days(d, 0) == d; }

// Blank input and unreadable input are kept apart: blank gives the caller's own default, while
// other text gives whatever the parser returns. run_checks passes no default for the quantity,
// which makes it mandatory, and 0 for the price, which makes it optional.
std::optional<double> typed_number(std::string_view text, std::optional<double> empty_value) {
  if (model::trim(text).empty()) return empty_value;
  return model::parse_number_text(text);
}

// A field that is a non-empty text, else the fallback.
std::string text_or(const Record& r, std::string_view field, std::string_view fallback) {
  std::string v = text_of(r, field);
  return v.empty() ? std::string(fallback) : v;
}


// A missing grower and a grower with neither name give the same text, so a table cell is never
// blank. The space is added only between two non-empty parts.
std::string person_name(const Record* grower) {
  if (!grower) return "Non rattaché";
  std::string name = text_of(*grower, "prenom");
  std::string nom = text_of(*grower, "nom");
  if (!nom.empty()) name += (name.empty() ? "" : " ") + nom;
  return name.empty() ? "Non rattaché" : name;
}

// Closing or reopening a cycle in the held list. Returns the new list when
// it was written; nullopt when the cycle is missing, the stored list cannot
// be read (it is then never written over) or the write failed.
template <typename Change>
std::optional<Collection> change_stored_cycle(store::Collections& data, std::string_view cycle_id, Change change) {
  // This test comes before the list is read, because the commit below replaces the whole list.
  if (data.state(keys::cultures) == store::StoredState::Unreadable) return std::nullopt;
  Collection cultures = store::identified(*data.get(keys::cultures));
  long i = commerce::index_of_id(cultures, cycle_id);
  if (i < 0) return std::nullopt;
  Record cycle = cultures[static_cast<size_t>(i)];
  // The change works on a copy and may decline by returning false. Nothing is written then, and
  // the caller gets the same nullopt as for a failure.
  if (!change(cycle)) return std::nullopt;
  cultures.replace(static_cast<size_t>(i), std::move(cycle));
  if (!data.commit({store::change(keys::cultures, cultures)})) return std::nullopt;
  return cultures;
}

}  // namespace

// These texts are stored in the records and compared literally in this code: "Dernière récolte"
// closes a cycle and "Hors culture" detaches the harvest from one. Rewording an entry means
// changing those comparisons and would leave stored harvests with the old text.
const std::vector<std::string>& harvest_types() {
  static const std::vector<std::string> v{"Récolte", "Dernière récolte", "Hors culture"};
  return v;
}
// "Écart de tri" is also matched literally, for the reject totals, the row icon and the entry
// state, and "1er choix" is the default for records without a quality.
const std::vector<std::string>& harvest_qualities() {
  static const std::vector<std::string> v{"1er choix", "2e choix", "Écart de tri"};
  return v;
}
const std::vector<std::string>& harvest_units() {
  static const std::vector<std::string> v{"kg", "tonnes", "caisses", "sacs", "bottes", "unités"};
  return v;
}

std::string harvest_cycle_id(const Record& h) { return text_of(h, "cultureId"); }

// A record with no type gets one from its link: with a cycle it counts as "Récolte", without one
// as "Hors culture". harvest_row repeats this rule on its own field views, so the two must change
// together.
std::string harvest_type(const Record& h) {
  if (has_text(h, "typeRecolte") && !text_of(h, "typeRecolte").empty()) return text_of(h, "typeRecolte");
  return harvest_cycle_id(h).empty() ? "Hors culture" : "Récolte";
}

std::string harvest_quality(const Record& h) { return text_or(h, "qualite", "1er choix"); }

// Fills the three fields that a record may lack, using the same defaults as the readers above. A
// value that is not an object is returned untouched, since fields cannot be set on it.
Record with_harvest_defaults(const Record& h) {
  if (!h.is_object()) return h;
  Record r = h;
  r["cultureId"] = harvest_cycle_id(h);
  r["typeRecolte"] = harvest_type(h);
  r["qualite"] = harvest_quality(h);
  return r;
}

// A harvest without an id has no posting; the guard keeps an empty id from being searched for
// among the entries.
const Record* posting_for(const Collection& entrees, std::string_view harvest_id) {
  if (harvest_id.empty()) return nullptr;
  return find_by(entrees, "productionId", harvest_id);
}

bool is_in_stock(const Record& h, const Collection& entrees) { return posting_for(entrees, text_of(h, "id")) != nullptr; }

// Returns an empty text for a harvest without a cycle, which callers read as "no waiting period".
std::string harvest_dar_end(const Record& h, const Collection& protection) {
  std::string cycle_id = harvest_cycle_id(h);
  if (cycle_id.empty()) return {};
  // The interval is counted over the protection records naming the cycle,
  // even when the cycle record itself is gone.
  Record cycle{{"id", cycle_id}};
  return dar_end_date(cycle, protection, text_of(h, "dateProduction"));
}

// A record without a quantity weighs 0, so sums over a list can include it without a test.
double harvest_kg(const Record& h) {
  const Record* q = field_of(h, "quantite");
  return q ? model::to_kg(*q, text_of(h, "unite")) : 0.0;
}

// Production and entries are taken as held, while the other four lists go through
// store::identified first. Callers that build lookups or keep record pointers from a book must
// keep that book alive.
HarvestBook read_harvest_book(store::Collections& data) {
  HarvestBook b;
  b.production = *data.get(keys::production);
  b.entrees = *data.get(keys::productionEntrees);
  b.maraichers = store::identified(*data.get(keys::maraichers));
  b.exploitations = store::identified(*data.get(keys::exploitations));
  b.cultures = store::identified(*data.get(keys::cultures));
  b.protection = store::identified(*data.get(keys::protection));
  return b;
}

// --- Form ---------------------------------------------------------------

HarvestForm new_harvest_form(const Collection& maraichers, const Collection& exploitations, std::string_view today) {
  HarvestForm f;
  if (!maraichers.empty()) f.maraicherId = text_of(maraichers.front(), "id");
  // The first farm of the chosen grower is preferred, and the first farm of the whole list is used
  // when that grower has none. This is only a prefill: run_checks still requires the farm to
  // belong to the grower.
  f.exploitationId = first_farm_id(exploitations, f.maraicherId);
  if (f.exploitationId.empty() && !exploitations.empty()) f.exploitationId = text_of(exploitations.front(), "id");
  f.dateProduction = std::string(today);
  return f;
}

// Type and quality pass through the defaulting readers, so an older record without them opens with
// the values the rest of the code assumes. Numbers become text again because the form holds what
// is typed and parses it on save.
HarvestForm harvest_form_from(const Record& h) {
  HarvestForm f;
  f.maraicherId = text_of(h, "maraicherId");
  f.exploitationId = text_of(h, "exploitationId");
  f.typeRecolte = harvest_type(h);
  f.cultureId = harvest_cycle_id(h);
  f.produit = text_of(h, "produit");
  f.qualite = harvest_quality(h);
  f.dateProduction = text_of(h, "dateProduction");
  f.quantite = model::js_number(number_of(h, "quantite"));
  f.unite = text_or(h, "unite", "kg");
  f.prixUnitaire = model::js_number(number_of(h, "prixUnitaire"));
  f.observations = text_of(h, "observations");
  return f;
}

// Gives the refusal for opening the form. run_checks makes the same test again on save, since the
// harvest may have entered stock while the form was open.
std::optional<std::string> check_harvest_edit_open(const Record& h, const Collection& entrees) {
  if (is_in_stock(h, entrees)) return std::string("Récolte entrée en stock : modification bloquée pour préserver la traçabilité");
  return std::nullopt;
}

// An empty grower id means no filter and returns every farm, unlike first_farm_id, which returns
// nothing for it. The pointers refer to the list passed in.
std::vector<const Record*> farms_of(const Collection& exploitations, std::string_view maraicher_id) {
  std::vector<const Record*> out;
  for (const Record& f : exploitations)
    if (maraicher_id.empty() || text_of(f, "maraicherId") == maraicher_id) out.push_back(&f);
  return out;
}

std::string first_farm_id(const Collection& exploitations, std::string_view maraicher_id) {
  if (maraicher_id.empty()) return {};
  for (const Record& f : exploitations)
    if (text_of(f, "maraicherId") == maraicher_id) return text_of(f, "id");
  return {};
}

// Offers running cycles of the given farm, or of all farms when the farm id is empty. The cycle
// already chosen is kept whatever its status or farm; without that, editing a harvest whose cycle
// has since closed would show a list lacking its own cycle.
std::vector<const Record*> cycle_choices(const Collection& cultures, std::string_view exploitation_id,
                                         std::string_view chosen_id) {
  std::vector<const Record*> out;
  for (const Record& c : cultures) {
    std::string id = text_of(c, "id");
    bool chosen = !chosen_id.empty() && id == chosen_id;
    if (!chosen && text_of(c, "statut") != "En cours") continue;
    if (!chosen && !exploitation_id.empty() && text_of(c, "exploitationId") != exploitation_id) continue;
    out.push_back(&c);
  }
  return out;
}

std::string cycle_choice_label(const Record& cycle) {
  return model::crop_label(&cycle) + " · " + model::format_number(number_of(cycle, "surface"), 0) + " m²";
}

std::string grower_choice_label(const Record& g) {
  return text_of(g, "code") + " · " + text_of(g, "prenom") + " " + text_of(g, "nom");
}

std::string farm_choice_label(const Record& f) { return text_of(f, "code") + " · " + text_of(f, "nom"); }

std::vector<std::string> product_suggestions(std::string_view current_text) {
  std::vector<std::string> out = model::crop_list();
  std::string base(current_text);
  // Cuts an already qualified name back to its base, so "Tomate (frais)" gives "Tomate" and then
  // "Tomate (séché)". Without the cut the qualifiers would pile up one after another.
  if (auto p = base.find(" ("); p != std::string::npos) base.resize(p);
  for (const char* state : {"Frais", "Séché", "Transformé", "Plants", "Autre"})
    out.push_back(base + " (" + model::french_lower(state) + ")");
  return out;
}

std::string end_of_cycle_text(std::string_view culture_id, const Collection& cultures) {
  const Record* cycle = culture_id.empty() ? nullptr : find_by_id(cultures, culture_id);
  if (!cycle) return "—";
  return text_of(*cycle, "code") + " sera terminée et la parcelle libérée";
}

std::string cycle_hint(std::string_view cycle_code, double plants_vivants, double kg_recoltes, double nb_recoltes,
                       double kg_attendus) {
  return "Culture " + std::string(cycle_code) + " : " + model::format_number(plants_vivants, 3) + " plants vivants, " +
         model::format_number(kg_recoltes, 0) + " kg déjà récoltés en " + model::format_number(nb_recoltes, 0) +
         " passage(s), environ " + model::format_number(kg_attendus, 0) +
         " kg attendus au total. Seuls kg et tonnes comptent dans le rendement.";
}

std::string dar_warning(std::string_view dar_end) {
  return "Délai avant récolte en cours jusqu’au " + model::format_date(dar_end) +
         " (traitement récent) : ces légumes devront être écartés de la vente.";
}

// Lets the form show the waiting period before anything is saved, by building a temporary record
// with the two fields that harvest_dar_end reads.
std::string form_dar_end(const HarvestForm& form, const Collection& protection) {
  if (form.typeRecolte == "Hors culture" || form.cultureId.empty()) return {};
  Record probe{{"cultureId", form.cultureId}, {"dateProduction", form.dateProduction}};
  return harvest_dar_end(probe, protection);
}

// --- Save ---------------------------------------------------------------

namespace {

// The type and cycle that will really be written, which can differ from those in the form.
// run_checks fills it and save_harvest uses it once the checks have passed.
struct Settled {
  std::string type;
  std::string cycle_id;
};

// Steps 4 and 5 need the stored harvest when editing; steps 1 to 3 come first.
std::optional<std::string> run_checks(const HarvestForm& form, const HarvestBook& book, const Record* editing,
                                      bool is_edit, std::string_view today, Settled& settled) {
  auto quantity = typed_number(form.quantite, std::nullopt);
  auto price = typed_number(form.prixUnitaire, 0.0);
  // Every basic fault shares one message, so the tests are chained. The order matters: each number
  // is tested for presence before it is dereferenced, and the farm is looked up only when the rest
  // holds.
  bool ok = quantity && *quantity > 0 && price && *price >= 0 && real_date(form.dateProduction) &&
            !form.exploitationId.empty() && !form.maraicherId.empty() && !model::trim(form.produit).empty();
  if (ok) {
    const Record* farm = find_by_id(book.exploitations, form.exploitationId);
    // The farm must exist and belong to the chosen grower; two valid ids that do not go together
    // are refused.
    ok = farm && text_of(*farm, "maraicherId") == form.maraicherId;
  }
  if (!ok) return std::string(kInvalid);
  // Dates in year-month-day form sort as plain text, so a string comparison is enough. real_date
  // has already vouched for the format at this point. A harvest dated today is accepted.
  if (form.dateProduction > today) return std::string("La date de récolte ne peut pas être dans le futur");
  if (is_edit) {
    if (!editing) return std::string("Récolte introuvable");
    if (is_in_stock(*editing, book.entrees)) return std::string("Modification refusée : récolte déjà entrée en stock");
    // On an edit, the type and cycle come from the stored harvest and the form's values are
    // ignored. An edit therefore cannot move a harvest to another cycle or turn it into a last
    // harvest, which would call for closing or reopening cycles.
    settled.type = harvest_type(*editing);
    settled.cycle_id = harvest_cycle_id(*editing);
  } else {
    settled.type = form.typeRecolte;
    settled.cycle_id = form.cultureId;
  }
  if (settled.type == "Hors culture") {
    // A cycle id left over from an earlier choice in the form must not be stored with a harvest
    // outside any cycle. The cycle checks below do not apply to it either.
    settled.cycle_id.clear();
    return std::nullopt;
  }
  const Record* cycle = settled.cycle_id.empty() ? nullptr : find_by_id(book.cultures, settled.cycle_id);
  if (!cycle) return std::string("Choisissez la culture récoltée");
  // A cycle that carries no farm text is accepted for any farm; the test refuses a mismatch, not a
  // missing link.
  if (has_text(*cycle, "exploitationId") && text_of(*cycle, "exploitationId") != form.exploitationId)
    return std::string("Culture rattachée à une autre exploitation");
  // Required for new harvests only. A last harvest closes its own cycle, so applying this to edits
  // would make that harvest impossible to correct.
  if (!is_edit && text_of(*cycle, "statut") != "En cours") return std::string("Cette culture est déjà terminée");
  // Harvesting on the planting day itself is allowed. A cycle with an empty planting date passes,
  // since an empty text sorts before any date.
  if (form.dateProduction < text_of(*cycle, "dateMiseEnPlace"))
    return std::string("Récolte antérieure à la mise en place de la culture");
  return std::nullopt;
}

// Sets the index to -1 and returns null when the id is not found. The pointer refers to the list
// passed in, and the index can be used on an unmodified copy of it.
const Record* harvest_by_id(const Collection& production, std::string_view id, long* index) {
  long i = commerce::index_of_id(production, id);
  if (index) *index = i;
  return i < 0 ? nullptr : &production[static_cast<size_t>(i)];
}

}  // namespace

// Runs the same checks as save_harvest without writing, so the form can show a refusal early. The
// settled values are dropped here.
std::optional<std::string> check_harvest(const HarvestForm& form, const HarvestBook& book, std::string_view editing_id,
                                         std::string_view today) {
  Settled settled;
  const Record* editing = editing_id.empty() ? nullptr : harvest_by_id(book.production, editing_id, nullptr);
  return run_checks(form, book, editing, !editing_id.empty(), today, settled);
}

ActionResult save_harvest(store::Collections& data, const HarvestForm& form, std::string_view editing_id,
                          std::string_view today) {
  // The lists are read again and all checks rerun here, whatever check_harvest said earlier,
  // because the data may have changed in between.
  const HarvestBook book = read_harvest_book(data);
  ActionResult r;
  const bool is_edit = !editing_id.empty();
  long index = -1;
  const Record* editing = is_edit ? harvest_by_id(book.production, editing_id, &index) : nullptr;
  Settled settled;
  if (auto refusal = run_checks(form, book, editing, is_edit, today, settled)) {
    r.message = *refusal;
    return r;
  }

  // Shared by creation and edit, and called only after run_checks has succeeded: that is what
  // guarantees that both parsed numbers hold a value when dereferenced. It leaves id, code and
  // createdAt alone, so an edit keeps them.
  auto fill = [&](Record& h) {
    h["maraicherId"] = form.maraicherId;
    h["exploitationId"] = form.exploitationId;
    h["produit"] = model::trim(form.produit);
    h["cultureId"] = settled.cycle_id;
    h["typeRecolte"] = settled.type;
    h["qualite"] = form.qualite;
    h["dateProduction"] = form.dateProduction;
    h["quantite"] = *typed_number(form.quantite, std::nullopt);
    h["unite"] = form.unite;
    h["prixUnitaire"] = *typed_number(form.prixUnitaire, 0.0);
    h["observations"] = form.observations;
  };

  if (is_edit) {
    Collection next = book.production;
    // The index is valid here, since run_checks refuses an edit whose harvest was not found. The
    // edit path ends without touching any cycle.
    Record h = next[static_cast<size_t>(index)];
    fill(h);
    next.replace(static_cast<size_t>(index), std::move(h));
    r.close_form = true;  // an edit closes its form even when the write fails
    if (!data.commit({store::change(keys::production, std::move(next))})) {
      r.message = kStorageFull;
      return r;
    }
    r.ok = true;
    r.message = "Récolte modifiée";
    return r;
  }

  Record h = Record::object();
  h["id"] = store::new_record_id();
  // The code is worked out from the list as it stands before the new record is added.
  h["code"] = store::next_code(book.production, "REC");
  fill(h);
  h["createdAt"] = store::now_timestamp();
  Collection next;
  next.reserve(book.production.size() + 1);
  // The new harvest goes first, so the stored order runs from newest to oldest entry.
  next.push_back(h);
  next.insert(next.end(), book.production.begin(), book.production.end());
  if (!data.commit({store::change(keys::production, std::move(next))})) {
    r.message = kStorageFull;  // the form stays open
    return r;
  }
  // From here on the harvest is stored. Nothing that follows can undo it, so a later failure
  // changes the message but not the success.
  r.ok = r.close_form = true;

  const bool last = settled.type == "Dernière récolte" && !settled.cycle_id.empty();
  // Starts as true so that a harvest which closes no cycle does not report a closing failure.
  bool closed = true;
  std::string cycle_code;
  if (last) {
    // Closing the cycle is a second, separate write made after the harvest's own. If it fails, the
    // harvest stays and the cycle keeps running.
    closed = change_stored_cycle(data, settled.cycle_id, [&](Record& cycle) {
      cycle["statut"] = "Terminée";
      // The end date is the harvest date, not today. delete_harvest relies on this equality to
      // recognise a cycle closed by the harvest being removed.
      cycle["dateFin"] = form.dateProduction;
      cycle["updatedAt"] = store::now_timestamp();
      cycle_code = text_of(cycle, "code");
      return true;
    }).has_value();
  }
  std::string dar_end = harvest_dar_end(h, book.protection);
  // One message is shown, by priority: a cycle that could not be closed, then a running waiting
  // period, then the closing of the cycle, then plain success. A last harvest taken during a
  // waiting period therefore reports the period and not the closing.
  if (!closed) r.message = "Récolte enregistrée, mais la culture n’a pas pu être terminée";
  else if (!dar_end.empty())
    r.message = "Récolte enregistrée · délai avant récolte jusqu'au " + model::format_date(dar_end) +
                " : légumes à écarter de la vente";
  else if (last) r.message = "Récolte enregistrée · culture " + cycle_code + " terminée, parcelle en repos";
  else r.message = "Récolte enregistrée";
  return r;
}

std::string harvest_deletion_text(const Record& h) {
  return "La production " + text_of(h, "code") + " · " + text_of(h, "produit") + " sera supprimée de cet ordinateur.";
}

// Removes the harvest first, then tries to reopen the cycle it had closed. A missing harvest and
// one already in stock are refused and close the form; a failed write returns its message without
// asking for that.
ActionResult delete_harvest(store::Collections& data, std::string_view harvest_id) {
  const HarvestBook book = read_harvest_book(data);
  ActionResult r;
  long index = -1;
  const Record* found = harvest_by_id(book.production, harvest_id, &index);
  if (!found) {
    r.close_form = true;
    r.message = "Récolte introuvable";
    return r;
  }
  if (is_in_stock(*found, book.entrees)) {
    r.close_form = true;
    r.message = "Suppression refusée : récolte liée à une entrée en stock";
    return r;
  }
  const Record harvest = *found;
  Collection next = book.production;
  next.erase(next.begin() + index);
  if (!data.commit({store::change(keys::production, std::move(next))})) {
    r.message = kStorageFull;
    return r;
  }
  const std::string cycle_id = harvest_cycle_id(harvest);
  if (harvest_type(harvest) == "Dernière récolte" && !cycle_id.empty()) {
    const std::string date = text_of(harvest, "dateProduction");
    // Reopened only when the cycle is still closed on this harvest's date; a
    // failure to write is left alone, the deletion stands.
    change_stored_cycle(data, cycle_id, [&](Record& cycle) {
      // Returning false leaves the cycle unwritten. This spares a cycle that is already running
      // again, or one whose end date is not this harvest's date.
      if (text_of(cycle, "statut") != "Terminée" || text_of(cycle, "dateFin") != date) return false;
      cycle["statut"] = "En cours";
      cycle["dateFin"] = "";
      cycle["updatedAt"] = store::now_timestamp();
      return true;
    });
  }
  r.ok = r.close_form = true;
  r.message = "Récolte supprimée";
  return r;
}

// --- Screen values ------------------------------------------------------

std::vector<Card> harvest_cards(const Collection& production) {
  size_t last = 0;
  double kg_all = 0, kg_rejects = 0, value = 0;
  // A small list rather than a map, so units appear in the order first met. Harvests of 10 kg, 5
  // caisses and 2 kg add up to 12 for kg and 5 for caisses, with kg shown first.
  std::vector<std::pair<std::string, double>> per_unit;
  std::unordered_set<std::string> products;
  for (const Record& h : production) {
    if (harvest_type(h) == "Dernière récolte") ++last;
    double kg = harvest_kg(h);
    kg_all += kg;
    if (harvest_quality(h) == "Écart de tri") kg_rejects += kg;
    double q = number_of(h, "quantite");
    // The price applies to the harvest's own unit, so the raw quantity is multiplied here and not
    // the weight in kg.
    value += q * number_of(h, "prixUnitaire");
    std::string unite = text_of(h, "unite");
    auto it = std::find_if(per_unit.begin(), per_unit.end(), [&](const auto& p) { return p.first == unite; });
    if (it == per_unit.end()) per_unit.emplace_back(unite, q);
    else it->second += q;
    std::string produit = text_of(h, "produit");
    if (!produit.empty()) products.insert(std::move(produit));
  }
  std::string units;
  for (const auto& [unite, sum] : per_unit) {
    if (!units.empty()) units += " · ";
    units += model::format_number(sum, 3) + " " + unite;
  }
  if (units.empty()) units = "0";
  // The share is by weight: 30 kg of rejects out of 200 kg gives 15 %. The test avoids dividing by
  // zero when no harvest has a weight.
  std::string share = kg_all > 0 ? model::format_number(kg_rejects / kg_all * 100, 1) + " %" : "0 %";
  return {
      Card{"Récoltes", std::to_string(production.size()),
           std::to_string(last) + " culture(s) terminée(s) par récolte"},
      Card{"Légumes récoltés", model::format_number(kg_all, 0) + " kg",
           model::format_number(kg_all - kg_rejects, 0) + " kg commercialisables"},
      Card{"Écarts de tri", share, model::format_number(kg_rejects, 0) + " kg non commercialisables"},
      Card{"Valeur estimée", model::format_number(value, 3) + " FCFA",
           std::to_string(products.size()) + " légume(s) · " + units},
  };
}

// Builds the maps that replace repeated searches in the lists. Keys and record pointers refer to
// the collections passed in, so the result must not be used after they are changed or destroyed.
HarvestLookups harvest_lookups(const Collection& maraichers, const Collection& exploitations, const Collection& cultures,
                               const Collection& entrees, const Collection& protection) {
  HarvestLookups l;
  auto index = [](const Collection& list, std::string_view field, auto& into) {
    into.reserve(list.size());
    for (const Record& r : list) {
      // Records with an empty key are left out, so a harvest lacking a link cannot be matched with
      // a record lacking an id.
      std::string_view key = text_view(r, field);
      if (!key.empty()) into.emplace(key, &r);  // the first one wins, as a linear search would
    }
  };
  index(maraichers, "id", l.growers);
  index(exploitations, "id", l.farms);
  index(cultures, "id", l.cycles);
  index(entrees, "productionId", l.postings);
  // A harvest falls in the waiting period exactly when the latest interval
  // end of its cycle is on or after its date.
  for (const Record& p : protection) {
    std::string end = treatment_dar_end(p);
    if (end.empty()) continue;
    // A new slot starts empty and sorts before any date, so the first end always replaces it. With
    // ends on the 10th and the 18th of a month, the 18th is kept, and a harvest on the 15th counts
    // as inside the period.
    std::string& slot = l.dar_by_cycle[text_view(p, "cultureId")];
    if (end > slot) slot = std::move(end);
  }
  return l;
}

namespace {
// The order is a contract with the function below, which reads the lists by position. Moving a key
// here without moving its index there would feed one list into another's map.
constexpr std::array<const char*, 5> kHarvestLookups{keys::maraichers, keys::exploitations, keys::cultures,
                                                     keys::productionEntrees, keys::protection};
}  // namespace

// Asks the store for the lookups derived from its held lists, so the pointers inside refer to
// those lists and not to a HarvestBook.
std::shared_ptr<const HarvestLookups> harvest_lookups(store::Collections& data) {
  return data.derived<HarvestLookups>(kHarvestLookups, {}, [](const auto& lists) {
    return harvest_lookups(*lists[0], *lists[1], *lists[2], *lists[3], *lists[4]);
  });
}

// The result points into the book, so a temporary book must not be passed.
HarvestLookups harvest_lookups(const HarvestBook& book) {
  return harvest_lookups(book.maraichers, book.exploitations, book.cultures, book.entrees, book.protection);
}

namespace {
// An empty key finds nothing, which makes a harvest without a link read as unattached.
const Record* find_in(const std::unordered_map<std::string_view, const Record*>& idx, std::string_view key) {
  if (key.empty()) return nullptr;
  auto it = idx.find(key);
  return it == idx.end() ? nullptr : it->second;
}
void add_view(std::string& out, std::string_view value) {
  if (value.empty()) return;
  if (!out.empty()) out += ' ';
  out += value;
}
}  // namespace

// Joins the searchable values into one text and looks for the query in it. Because a single space
// separates the values, a query can run across two of them, such as "nom" followed by "prenom". An
// empty query matches every harvest.
bool harvest_matches(const HarvestLookups& l, const Record& h, std::string_view query) {
  const std::string q = commerce::search_query(query);
  if (q.empty()) return true;
  std::string hay;
  for (const char* f : {"code", "produit", "dateProduction", "unite"}) add_view(hay, text_view(h, f));
  if (const Record* grower = find_in(l.growers, text_view(h, "maraicherId"))) {
    add_view(hay, text_view(*grower, "nom"));
    add_view(hay, text_view(*grower, "prenom"));
  }
  if (const Record* farm = find_in(l.farms, text_view(h, "exploitationId"))) add_view(hay, text_view(*farm, "nom"));
  if (const Record* cycle = find_in(l.cycles, text_view(h, "cultureId"))) add_view(hay, text_view(*cycle, "nom"));
  return model::contains_folded(hay, q);
}

HarvestRow harvest_row(const HarvestLookups& l, const Record& h) {
  // Each name is the position of a field in kNames, so both lists must keep the same order and
  // length; a field added to one alone would shift every value after it.
  enum { kId, kCode, kType, kQualite, kCulture, kDate, kUnite, kProduit, kObs, kGrower, kFarm, kQuantite, kPrix };
  static constexpr std::array<std::string_view, 13> kNames{
      "id",          "code",       "typeRecolte",    "qualite",       "cultureId", "dateProduction", "unite",
      "produit",     "observations", "maraicherId", "exploitationId", "quantite",  "prixUnitaire"};
  const auto f = pick_fields(h, kNames);
  HarvestRow row;
  row.code = text_in(f[kCode]);
  const std::string_view raw_type = text_in(f[kType]);
  const std::string_view raw_quality = text_in(f[kQualite]);
  const std::string_view cycle_id = text_in(f[kCulture]);
  const std::string_view date = text_in(f[kDate]);
  const std::string_view unite = text_in(f[kUnite]);
  // Type and quality are defaulted as in harvest_type and harvest_quality, but the raw values are
  // kept for the detail line, which shows what was recorded and not what was assumed.
  const std::string_view type = !raw_type.empty() ? raw_type : cycle_id.empty() ? "Hors culture" : "Récolte";
  const std::string_view quality = !raw_quality.empty() ? raw_quality : "1er choix";
  row.icon = quality == "Écart de tri" ? "🗑️" : type == "Dernière récolte" ? "🏁" : "🧺";
  row.produit = text_in(f[kProduit]);
  // The detail is the recorded type and quality. With neither, it falls back to the observations,
  // then to a fixed text.
  if (raw_type != "Hors culture") row.detail = raw_type;
  if (!raw_quality.empty()) {
    if (!row.detail.empty()) row.detail += " · ";
    row.detail += raw_quality;
  }
  if (row.detail.empty()) row.detail = text_in(f[kObs]);
  if (row.detail.empty()) row.detail = "Sans observation";
  row.maraicher = person_name(find_in(l.growers, text_in(f[kGrower])));
  const Record* farm = find_in(l.farms, text_in(f[kFarm]));
  row.exploitation = farm ? text_of(*farm, "nom") : std::string("Non rattaché");
  const Record* cycle = find_in(l.cycles, cycle_id);
  if (cycle) row.culture = text_of(*cycle, "code") + " · " + text_of(*cycle, "nom");
  row.date = model::format_date(date);
  const Record* quantity = f[kQuantite];
  const double q = quantity ? model::to_number(*quantity) : 0;
  row.quantite = model::format_number(q, 3);
  row.quantite += ' ';
  row.quantite += unite;
  const double kg = quantity ? model::to_kg(*quantity, unite) : 0;
  const double surface = cycle ? number_of(*cycle, "surface") : 0;
  // The yield needs both a known surface and a weight: 120 kg from 40 m² gives 3 kg/m². Otherwise
  // the field is left unset, which also avoids dividing by zero.
  if (surface > 0 && kg > 0) row.rendement = model::format_number(kg / surface, 2) + " kg/m²";
  const double price = f[kPrix] ? model::to_number(*f[kPrix]) : 0;
  row.prix = price == 0 ? "—" : model::format_number(price, 3) + " FCFA";

  if (!cycle_id.empty()) {
    auto it = l.dar_by_cycle.find(cycle_id);
    // The end day itself still counts as inside the period, hence the inclusive comparison.
    if (it != l.dar_by_cycle.end() && it->second >= date) row.dar_end = it->second;
  }
  // The order of these tests decides the state. A posted harvest shows its stock code and is
  // locked, even if it falls in a waiting period; the period then takes precedence over a reject
  // quality; what remains can be entered in stock.
  if (const Record* posting = find_in(l.postings, text_in(f[kId]))) {
    row.entry = EntryState::InStock;
    row.entry_text = "✓ " + text_of(*posting, "stockCode");
    row.editable = false;
  } else if (!row.dar_end.empty()) {
    row.entry = EntryState::Discard;
    row.entry_text = "À écarter";
    row.entry_tooltip = "Délai avant récolte jusqu'au " + model::format_date(row.dar_end);
  } else if (quality == "Écart de tri") {
    row.entry = EntryState::NotMarketable;
    row.entry_text = "Non commercialisable";
  } else {
    row.entry = EntryState::CanEnter;
    row.entry_text = "+ Entrer en stock";
    row.entry_tooltip = "Créer un article de stock traçable";
  }
  return row;
}

// Returns positions in book.production and not copies. The query is tested for emptiness once, so
// an unfiltered table skips building a search text per harvest.
std::vector<size_t> harvest_filter(const HarvestBook& book, const HarvestLookups& l, std::string_view query) {
  std::vector<size_t> out;
  out.reserve(book.production.size());
  const bool all = commerce::search_query(query).empty();
  for (size_t i = 0; i < book.production.size(); ++i)
    if (all || harvest_matches(l, book.production[i], query)) out.push_back(i);
  return out;
}

std::vector<HarvestRow> harvest_rows(const HarvestBook& book, std::string_view query) {
  const HarvestLookups l = harvest_lookups(book);
  std::vector<HarvestRow> rows;
  rows.reserve(book.production.size());
  for (size_t i : harvest_filter(book, l, query)) {
    rows.push_back(harvest_row(l, book.production[i]));
    // The index is the position in the full production list, not the row number, so a filtered row
    // still leads to the right harvest.
    rows.back().index = i;
  }
  return rows;
}

// Expects the number of stored harvests, not of rows shown: zero means nothing has been recorded
// yet, and any other count means the search found nothing.
EmptyState harvest_empty_state(size_t harvest_count) {
  if (harvest_count == 0)
    return {"Aucune récolte enregistrée",
            "Ajoutez votre première récolte (passage de cueillette, arrachage, dernière récolte…).", true};
  return {"Aucun résultat", "Modifiez votre recherche.", false};
}

std::string stock_entry_question(const Record& h) {
  return "Entrer " + model::format_number(number_of(h, "quantite"), 3) + " " + text_of(h, "unite") + " de " +
         text_of(h, "code") + " dans un nouvel article de stock ? Cette opération est irréversible.";
}

}  // namespace jardinor::production
