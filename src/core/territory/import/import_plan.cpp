// Planning an import: every row of the file through the form's checks, its
// links resolved against what is stored and what earlier rows create, likely
// duplicates set aside. Works on a snapshot of the store, so it may run off
// the interface thread.
#include <algorithm>
#include <deque>
#include <unordered_map>

#include "core/model/catalogues.h"
#include "core/model/text.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "core/territory/farms.h"
#include "core/territory/growers.h"
#include "core/territory/import/import_fields.h"
#include "core/territory/import/import_internal.h"
#include "core/territory/import/importer.h"
#include "core/territory/plots.h"

namespace jardinor::territory::import {

using detail::in_quotes;
using detail::nth_code;

namespace {


// Names that lead to a record: its code, and its name(s), folded.
using NameIndex = std::unordered_map<std::string, std::vector<const Record*>>;

void index_name(NameIndex& index, const std::string& key, const Record* r) {
  if (key.empty()) return;
  auto& v = index[key];
  if (std::find(v.begin(), v.end(), r) == v.end()) v.push_back(r);
}

NameIndex index_growers(const Collection& growers) {
  NameIndex index;
  for (const Record& g : growers) {
    if (!g.is_object() || !has_text(g, "id")) continue;
    index_name(index, fold_key(text_of(g, "code")), &g);
    index_name(index, fold_key(text_of(g, "prenom") + " " + text_of(g, "nom")), &g);
    index_name(index, fold_key(text_of(g, "nom") + " " + text_of(g, "prenom")), &g);
  }
  return index;
}

NameIndex index_farms(const Collection& farms) {
  NameIndex index;
  for (const Record& f : farms) {
    if (!f.is_object() || !has_text(f, "id")) continue;
    index_name(index, fold_key(text_of(f, "code")), &f);
    index_name(index, fold_key(text_of(f, "nom")), &f);
  }
  return index;
}

struct Link {
  std::string id;     // the record named, when exactly one
  bool ambiguous = false;
};
Link resolve(const NameIndex& index, std::string_view text) {
  auto it = index.find(fold_key(text));
  if (it == index.end()) return {};
  // A code names one record even when it also reads as somebody's name.
  if (it->second.size() == 1) return {text_of(*it->second.front(), "id"), false};
  return {{}, true};
}

// Digits of a telephone number, when there are enough to compare; the last
// eight only, so "+227 90 11 22 33" and "90112233" are the same number.
std::string phone_key(std::string_view phone) {
  std::string d;
  for (char c : phone)
    if (c >= '0' && c <= '9') d += c;
  if (d.size() > 8) d.erase(0, d.size() - 8);
  return d.size() >= 6 ? d : std::string();
}

std::string grower_name_key(const Record& g) {
  return fold_key(text_of(g, "prenom")) + "|" + fold_key(text_of(g, "nom")) + "|" + fold_key(text_of(g, "village"));
}

// Likely duplicates: what is stored, then the rows of the file already taken.
struct DuplicateIndex {
  std::unordered_map<std::string, std::string> by_key;  // key → "MAR-0003" or "la ligne 12"
  void add(const std::string& key, const std::string& who) {
    if (!key.empty() && key.find_first_not_of('|') != std::string::npos) by_key.emplace(key, who);
  }
  const std::string* find(const std::string& key) const {
    if (key.empty()) return nullptr;
    auto it = by_key.find(key);
    return it == by_key.end() ? nullptr : &it->second;
  }
};

std::vector<std::string> option_names(const std::vector<model::PlotType>& types) {
  std::vector<std::string> out;
  for (const auto& t : types) out.push_back(t.name);
  return out;
}

const std::vector<std::string>& options_of(Target t, std::string_view key) {
  static const std::vector<std::string> none, plot_type_names = option_names(model::plot_types());
  if (key == "statut") return register_statuses();
  if (t == Target::Maraichers) {
    if (key == "sexe") return grower_sexes();
    if (key == "categorieAge") return age_categories();
    if (key == "especePrincipale") return main_crops();
  } else if (t == Target::Exploitations) {
    if (key == "type") return farm_types();
    if (key == "systeme") return farm_systems();
    if (key == "sourceEau") return water_sources();
    if (key == "orientation") return farm_orientations();
  } else {
    if (key == "type") return plot_type_names;
    if (key == "irrigation") return model::irrigation_methods();
  }
  return none;
}

bool is_number_field(Target t, std::string_view key) {
  if (t == Target::Exploitations) return key == "superficie";
  if (t == Target::Parcelles) return key == "surface" || key == "nbPlanches" || key == "reposMinJours";
  return false;
}

std::string trim_cell(const std::string& s) { return model::trim(s); }

// One row of the file as the form would hand it over, with the reasons to
// refuse it that come from reading the cells (a choice that names no
// option, an unreadable area). Links are left as typed.
struct RowForm {
  Record form;
  std::vector<std::string> cell_errors;
  std::optional<std::string> number_error;
  std::string link_text;    // grower (farm file) or farm (plot file) named by the row
  std::string grower_text;  // grower named by the row's grower column
  Record grower = Record::object();  // the grower's own cells: prenom, nom, sexe, telephone, village
  std::vector<std::string> grower_errors;
  // The grower as the row names it: its column, else its first and last name.
  std::string grower_named() const {
    if (!grower_text.empty()) return grower_text;
    return model::trim(text_of(grower, "prenom") + " " + text_of(grower, "nom"));
  }
};

// Columns of the grower carried by farm and plot files, and the grower field each fills.
const char* grower_column(std::string_view key) {
  if (key == "maraicherPrenom") return "prenom";
  if (key == "maraicherNom") return "nom";
  if (key == "maraicherSexe") return "sexe";
  if (key == "maraicherTelephone") return "telephone";
  if (key == "maraicherVillage") return "village";
  return nullptr;
}

RowForm row_form(Target t, const Record& structure, const CsvRecord& row, const ColumnMapping& mapping) {
  RowForm out;
  out.form = t == Target::Maraichers      ? new_grower_form(structure)
             : t == Target::Exploitations ? new_farm_form(Collection{}, structure)
                                          : new_plot_form();
  if (t == Target::Exploitations) out.form["maraicherId"] = "";
  for (std::size_t c = 0; c < mapping.size() && c < row.cells.size(); ++c) {
    const std::string& key = mapping[c];
    if (key.empty()) continue;
    std::string cell = trim_cell(row.cells[c]);
    if (key == "maraicher") out.grower_text = cell;
    if ((key == "maraicher" && t == Target::Exploitations) || key == "exploitation") out.link_text = cell;
    if (key == "maraicher" || key == "exploitation") continue;
    if (const char* field = grower_column(key)) {
      if (cell.empty()) continue;
      if (key == "maraicherSexe") {
        if (auto v = choice_value(cell, grower_sexes())) out.grower[field] = *v;
        else out.grower_errors.push_back("Valeur inconnue pour " + in_quotes(field_label(t, key)) + " : " + in_quotes(cell) + ".");
      } else {
        out.grower[field] = cell;
      }
      continue;
    }
    if (cell.empty()) continue;  // the new form's default stays
    const auto& options = options_of(t, key);
    if (!options.empty()) {
      if (auto v = choice_value(cell, options)) out.form[key] = *v;
      else out.cell_errors.push_back("Valeur inconnue pour " + in_quotes(field_label(t, key)) + " : " + in_quotes(cell) + ".");
    } else if (is_number_field(t, key)) {
      // Read as the spreadsheet wrote it; an unreadable text goes to the
      // form's checks as typed, where they refuse it with their own message.
      auto n = read_number_text(cell);
      out.form[key] = n ? *n : cell;
      if (!n && t == Target::Exploitations) out.number_error = "Surface totale du site illisible : " + in_quotes(cell) + ".";
    } else if (key == "latitude" || key == "longitude") {
      // French settings write coordinates with a decimal comma.
      auto n = read_number_text(cell);
      out.form[key] = n ? *n : cell;
    } else {
      out.form[key] = cell;
    }
  }
  return out;
}

std::string row_label(Target t, const Record& form) {
  if (t == Target::Maraichers) return model::trim(text_of(form, "prenom") + " " + text_of(form, "nom"));
  return text_of(form, "nom");
}

const Collection& list_of(const store::SharedCollection& list) {
  static const Collection none;
  return list ? *list : none;
}

struct GrowerPick {
  std::string id;
  std::optional<std::string> refusal;
  std::optional<NewParent> create;
  std::string alias;  // the grower column's text, a name or a code of the file
};

struct FarmPick {
  std::string id;
  bool unknown = false, ambiguous = false;  // the plot form's own refusal follows
  std::optional<std::string> refusal;
  std::optional<NewParent> create;
  GrowerPick grower;
};

// The growers and farms rows link to: the stored ones, then those created
// for earlier rows of the file, found by code or name whatever the case or
// accents.
class Links {
 public:
  Links(const ImportSnapshot& s, const ColumnMapping& mapping, const ImportOptions& options, ImportPlan& plan)
      : s_(s), plan_(plan) {
    const Target t = s.target;
    create_growers_ = options.create_missing && mapping_can_create_growers(t, mapping);
    create_farms_ = options.create_missing && mapping_can_create_farms(t, mapping);
    if (t != Target::Maraichers) {
      growers_ = index_growers(list_of(s.growers));
      first_grower_code_ = next_grower_code(list_of(s.growers));
    }
    if (t == Target::Parcelles) {
      farms_ = index_farms(list_of(s.farms));
      first_farm_code_ = next_farm_code(list_of(s.farms));
    }
  }

  bool creates_growers() const { return create_growers_; }

  GrowerPick pick_grower(const RowForm& rf, std::size_t line) const {
    GrowerPick p;
    p.alias = rf.grower_text;
    const std::string by_columns = model::trim(text_of(rf.grower, "prenom") + " " + text_of(rf.grower, "nom"));
    for (const std::string& text : {rf.grower_text, by_columns}) {
      if (text.empty()) continue;
      Link link = resolve(growers_, text);
      if (link.ambiguous) {
        p.refusal = "Plusieurs maraîchers répondent à " + in_quotes(text) + " : indiquez le code du maraîcher (MAR-…).";
        return p;
      }
      if (!link.id.empty()) {
        p.id = link.id;
        return p;
      }
    }
    if (!create_growers_ || by_columns.empty()) {
      p.refusal = "Maraîcher introuvable : " + in_quotes(rf.grower_named()) + ".";
      return p;
    }
    // A grower the file introduces: the grower form's checks, then its cells.
    Record form = new_grower_form(s_.structure);
    for (const auto& [key, value] : rf.grower.items()) form[key] = value;
    if (auto refusal = check_grower(form)) {
      p.refusal = "Nouveau maraîcher " + in_quotes(by_columns) + " refusé : " + *refusal;
      return p;
    }
    if (!rf.grower_errors.empty()) {
      p.refusal = rf.grower_errors.front();
      return p;
    }
    p.id = store::new_record_id();
    p.create = NewParent{line, p.id, {}, by_columns, std::move(form)};
    return p;
  }

  FarmPick pick_farm(const RowForm& rf, std::size_t line) const {
    FarmPick p;
    const std::string& text = rf.link_text;
    if (text.empty()) return p;
    Link link = resolve(farms_, text);
    p.ambiguous = link.ambiguous;
    p.id = link.id;
    if (link.ambiguous || !link.id.empty()) return p;
    // A farm is created only for a row that says whose it is.
    if (!create_farms_ || rf.grower_named().empty()) {
      p.unknown = true;
      return p;
    }
    p.grower = pick_grower(rf, line);
    if (p.grower.refusal) {
      p.refusal = p.grower.refusal;
      return p;
    }
    Record form = new_farm_form(Collection{}, s_.structure);
    form["nom"] = text;
    form["maraicherId"] = p.grower.id;
    if (auto refusal = check_farm(form)) {
      p.refusal = "Nouvelle exploitation " + in_quotes(text) + " refusée : " + *refusal;
      return p;
    }
    p.id = store::new_record_id();
    p.create = NewParent{line, p.id, {}, text, std::move(form)};
    return p;
  }

  // The row was accepted: what it creates becomes a link for later rows.
  void adopt(GrowerPick& g) {
    if (!g.create) return;
    NewParent& n = *g.create;
    n.code = nth_code(first_grower_code_, plan_.new_growers.size());
    const Record* r = remember(n.id);
    index_name(growers_, fold_key(n.code), r);
    index_name(growers_, fold_key(text_of(n.form, "prenom") + " " + text_of(n.form, "nom")), r);
    index_name(growers_, fold_key(text_of(n.form, "nom") + " " + text_of(n.form, "prenom")), r);
    index_name(growers_, fold_key(g.alias), r);
    plan_.new_growers.push_back(std::move(n));
    g.create.reset();
  }
  void adopt(FarmPick& f) {
    if (!f.create) return;
    adopt(f.grower);
    NewParent& n = *f.create;
    n.code = nth_code(first_farm_code_, plan_.new_farms.size());
    const Record* r = remember(n.id);
    index_name(farms_, fold_key(n.code), r);
    index_name(farms_, fold_key(n.label), r);
    plan_.new_farms.push_back(std::move(n));
    f.create.reset();
  }

 private:
  const Record* remember(const std::string& id) {
    created_.push_back(Record{{"id", id}});
    return &created_.back();
  }

  const ImportSnapshot& s_;
  ImportPlan& plan_;
  bool create_growers_ = false, create_farms_ = false;
  NameIndex growers_, farms_;
  std::deque<Record> created_;  // what the indexes point at for the new records
  std::string first_grower_code_, first_farm_code_;
};

}  // namespace

ImportSnapshot take_snapshot(store::Collections& data, Target t) {
  ImportSnapshot s;
  s.target = t;
  s.structure = store::read_object(data.kv(), keys::structure).value_or(Record::object());
  s.growers = data.get(keys::maraichers);
  if (t != Target::Maraichers) s.farms = data.get(keys::exploitations);
  if (t == Target::Parcelles) {
    s.plots = data.get(keys::parcelles);
    s.cycles = data.get(keys::cultures);
  }
  s.now = store::now_timestamp();
  return s;
}

bool snapshot_current(store::Collections& data, const ImportSnapshot& s) {
  const std::pair<const char*, const store::SharedCollection*> held[] = {
      {keys::maraichers, &s.growers}, {keys::exploitations, &s.farms}, {keys::parcelles, &s.plots},
      {keys::cultures, &s.cycles}};
  for (const auto& [key, list] : held)
    if (*list && data.get(key) != *list) return false;
  return true;
}

ImportPlan preview_import(store::Collections& data, Target t, const CsvTable& table, const ColumnMapping& mapping,
                          const ImportOptions& options, const Progress& progress) {
  return plan_import(take_snapshot(data, t), table, mapping, options, progress);
}

ImportPlan plan_import(const ImportSnapshot& s, const CsvTable& table, const ColumnMapping& mapping,
                       const ImportOptions& options, const Progress& progress) {
  const Target t = s.target;
  ImportPlan plan;
  plan.target = t;
  if (!table.ok()) {
    plan.error = table.error;
    return plan;
  }
  if (auto refusal = mapping_refusal(t, mapping)) {
    plan.error = *refusal;
    return plan;
  }
  Links links(s, mapping, options, plan);
  if (t == Target::Exploitations && valid_records(list_of(s.growers)).empty() && !links.creates_growers()) {
    plan.error = kNoGrowerWarning;
    return plan;
  }
  const Collection& stored = list_of(t == Target::Maraichers ? s.growers : t == Target::Exploitations ? s.farms : s.plots);
  const Collection& cycles = list_of(s.cycles);
  DuplicateIndex dups;
  for (const Record& r : stored) {
    if (!r.is_object()) continue;
    const std::string who = text_of(r, "code");
    if (t == Target::Maraichers) {
      dups.add(grower_name_key(r), who + " (même nom et même village)");
      dups.add(phone_key(text_of(r, "telephone")), who + " (même téléphone)");
    } else {
      dups.add(fold_key(text_of(r, "nom")) + "|" + text_of(r, t == Target::Exploitations ? "maraicherId" : "exploitationId"),
               who + " (même nom, même rattachement)");
    }
  }
  const Collection no_plots;  // a new plot is never checked against the stored ones
  plan.rows.reserve(table.rows.size());
  for (std::size_t i = 0; i < table.rows.size(); ++i) {
    if (progress && i % 500 == 0) progress(i, table.rows.size());
    const CsvRecord& row = table.rows[i];
    RowForm rf = row_form(t, s.structure, row, mapping);
    RowResult r;
    r.line = row.line;
    r.label = row_label(t, rf.form);
    std::optional<std::string> refusal;
    GrowerPick grower;
    FarmPick farm;
    if (t == Target::Maraichers) {
      refusal = check_grower(rf.form);
    } else if (t == Target::Exploitations) {
      // The form's checks first, the link as the name typed in the file.
      Record probe = rf.form;
      probe["maraicherId"] = rf.grower_named();
      refusal = check_farm(probe);
      if (!refusal) refusal = rf.number_error;
      if (!refusal) {
        grower = links.pick_grower(rf, row.line);
        if (grower.refusal) refusal = grower.refusal;
        else rf.form["maraicherId"] = grower.id;
      }
    } else {
      // The farm named was found through the index of every valid farm (and
      // those of earlier rows): the form's check needs only that one.
      Collection farm_named;
      if (!rf.link_text.empty()) {
        farm = links.pick_farm(rf, row.line);
        const bool known = !farm.id.empty() && !farm.create;
        // Not (yet) a farm: the form's own refusal comes in its turn.
        rf.form["exploitationId"] = known ? farm.id : "\x01" + rf.link_text;
        if (known) farm_named.push_back(Record{{"id", farm.id}});
      }
      refusal = check_plot_save(rf.form, no_plots, farm_named, cycles, {});
      if (refusal && *refusal == "Exploitation inconnue.") {
        if (farm.ambiguous) {
          refusal = "Plusieurs exploitations répondent à " + in_quotes(rf.link_text) +
                    " : indiquez le code de l’exploitation (EXP-…).";
        } else if (farm.refusal) {
          refusal = farm.refusal;
        } else if (farm.create) {
          // The farm is to be created: the checks after the farm's.
          rf.form["exploitationId"] = "";
          refusal = check_plot_save(rf.form, no_plots, farm_named, cycles, {});
          rf.form["exploitationId"] = farm.id;
        }
      }
    }
    if (!refusal && !rf.cell_errors.empty()) refusal = rf.cell_errors.front();
    if (refusal) {
      r.status = RowStatus::Refused;
      r.message = *refusal;
      ++plan.refused;
      plan.rows.push_back(std::move(r));
      continue;
    }
    links.adopt(grower);
    links.adopt(farm);
    // Likely duplicates of what is stored or of an earlier row.
    std::vector<std::pair<std::string, std::string>> keys_here;  // key, reason for later rows
    const std::string line_ref = "la ligne " + std::to_string(row.line);
    if (t == Target::Maraichers) {
      keys_here = {{grower_name_key(rf.form), line_ref + " (même nom et même village)"},
                   {phone_key(text_of(rf.form, "telephone")), line_ref + " (même téléphone)"}};
    } else {
      keys_here = {{fold_key(text_of(rf.form, "nom")) + "|" +
                        text_of(rf.form, t == Target::Exploitations ? "maraicherId" : "exploitationId"),
                    line_ref + " (même nom, même rattachement)"}};
    }
    for (const auto& [key, _] : keys_here)
      if (const std::string* who = dups.find(key)) {
        r.status = RowStatus::Duplicate;
        r.message = "Doublon probable de " + *who + ".";
        break;
      }
    if (r.status == RowStatus::Duplicate) {
      r.kept = options.keep_all_duplicates || options.kept_lines.count(row.line);
      if (!r.kept) ++plan.duplicates_skipped;
    }
    if (r.creates()) {
      ++plan.to_create;
      for (const auto& [key, reason] : keys_here) dups.add(key, reason);
    }
    r.form = std::move(rf.form);
    plan.rows.push_back(std::move(r));
  }
  if (progress) progress(table.rows.size(), table.rows.size());
  return plan;
}

}  // namespace jardinor::territory::import
