#include "core/territory/import/importer.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "core/model/catalogues.h"
#include "core/model/numbers.h"
#include "core/model/text.h"
#include "core/reports/csv_export.h"
#include "core/store/collections.h"
#include "core/store/keys.h"
#include "core/territory/farms.h"
#include "core/territory/growers.h"
#include "core/territory/import/import_fields.h"
#include "core/territory/plots.h"

namespace jardinor::territory::import {

std::optional<Target> target_from_name(std::string_view name) {
  if (name == "maraichers") return Target::Maraichers;
  if (name == "exploitations") return Target::Exploitations;
  if (name == "parcelles") return Target::Parcelles;
  return std::nullopt;
}

std::string target_name(Target t) {
  return t == Target::Maraichers ? "maraichers" : t == Target::Exploitations ? "exploitations" : "parcelles";
}

std::string target_title(Target t) {
  return t == Target::Maraichers ? "Maraîchers" : t == Target::Exploitations ? "Exploitations" : "Parcelles & planches";
}

namespace {

const char* store_key(Target t) {
  return t == Target::Maraichers ? keys::maraichers : t == Target::Exploitations ? keys::exploitations : keys::parcelles;
}

std::string in_quotes(std::string_view s) { return "« " + std::string(s) + " »"; }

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
  std::string link_text;  // grower or farm named by the row
};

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
    if (key == "maraicher" || key == "exploitation") {
      out.link_text = cell;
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

// Room for a code: one more than the first, in the same shape.
std::string nth_code(const std::string& first, std::size_t k) {
  std::size_t end = first.size(), start = end;
  while (start > 0 && first[start - 1] >= '0' && first[start - 1] <= '9') --start;
  unsigned long long n = start < end ? std::stoull(first.substr(start)) : 0;
  char digits[32];
  std::snprintf(digits, sizeof digits, "%04llu", n + k);
  return first.substr(0, start) + digits;
}

}  // namespace

ImportPlan preview_import(store::Collections& data, Target t, const CsvTable& table, const ColumnMapping& mapping,
                          const ImportOptions& options, const Progress& progress) {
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
  const Record structure = store::read_object(data.kv(), keys::structure).value_or(Record::object());
  const store::SharedCollection growers = data.get(keys::maraichers);
  const store::SharedCollection farms = data.get(keys::exploitations);
  const store::SharedCollection stored = data.get(store_key(t));
  if (t == Target::Exploitations && valid_records(*growers).empty()) {
    plan.error = kNoGrowerWarning;
    return plan;
  }
  Collection cycles, valid_farms;
  NameIndex links;
  if (t == Target::Exploitations) links = index_growers(*growers);
  if (t == Target::Parcelles) {
    links = index_farms(*farms);
    valid_farms = valid_records(*farms);
    cycles = *data.get(keys::cultures);
  }
  DuplicateIndex dups;
  for (const Record& r : *stored) {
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
    RowForm rf = row_form(t, structure, row, mapping);
    RowResult r;
    r.line = row.line;
    r.label = row_label(t, rf.form);
    std::optional<std::string> refusal;
    if (t == Target::Maraichers) {
      refusal = check_grower(rf.form);
    } else if (t == Target::Exploitations) {
      // The form's checks first, the link as the name typed in the file.
      Record probe = rf.form;
      probe["maraicherId"] = rf.link_text;
      refusal = check_farm(probe);
      if (!refusal) refusal = rf.number_error;
      if (!refusal) {
        Link link = resolve(links, rf.link_text);
        if (link.ambiguous)
          refusal = "Plusieurs maraîchers répondent à " + in_quotes(rf.link_text) + " : indiquez le code du maraîcher (MAR-…).";
        else if (link.id.empty())
          refusal = "Maraîcher introuvable : " + in_quotes(rf.link_text) + ".";
        else
          rf.form["maraicherId"] = link.id;
      }
    } else {
      Link link;
      if (!rf.link_text.empty()) {
        link = resolve(links, rf.link_text);
        // An unknown farm takes the form's own refusal in its turn.
        rf.form["exploitationId"] = link.id.empty() ? "\x01" + rf.link_text : link.id;
      }
      refusal = check_plot_save(rf.form, no_plots, valid_farms, cycles, {});
      if (refusal && link.ambiguous && *refusal == "Exploitation inconnue.")
        refusal = "Plusieurs exploitations répondent à " + in_quotes(rf.link_text) +
                  " : indiquez le code de l’exploitation (EXP-…).";
    }
    if (!refusal && !rf.cell_errors.empty()) refusal = rf.cell_errors.front();
    if (refusal) {
      r.status = RowStatus::Refused;
      r.message = *refusal;
      ++plan.refused;
      plan.rows.push_back(std::move(r));
      continue;
    }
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

ImportOutcome run_import(store::Collections& data, Target t, const CsvTable& table, const ColumnMapping& mapping,
                         const ImportOptions& options, const store::SaveBackupFn& save, const Progress& progress) {
  ImportOutcome out;
  out.plan = preview_import(data, t, table, mapping, options, progress);
  ImportPlan& plan = out.plan;
  if (!plan.ok()) {
    out.message = plan.error;
    return out;
  }
  if (plan.to_create == 0) {
    out.message = plan_summary(plan, false) + " Rien n’a été importé.";
    return out;
  }
  // A manual backup first, so the state before the import can be restored.
  store::BackupResult backup = store::make_backup(data.kv(), store::BackupKind::Manuelle, save);
  if (!backup.ok) {
    out.message = store::backup_failed_message(backup.error) + ". Rien n’a été importé.";
    return out;
  }
  out.backup_path = backup.chemin;

  const store::SharedCollection stored = data.get(store_key(t));
  const std::string now = store::now_timestamp();
  std::string first_code = t == Target::Maraichers      ? next_grower_code(*stored)
                           : t == Target::Exploitations ? next_farm_code(*stored)
                                                        : next_plot_code(*stored);
  Collection created;
  created.reserve(plan.to_create);
  std::size_t k = 0;
  for (RowResult& r : plan.rows) {
    if (!r.creates()) continue;
    r.code = nth_code(first_code, k++);
    if (t == Target::Parcelles) {
      Record p = build_new_plot(r.form, Collection{}, store::new_record_id(), now);
      p["code"] = r.code;
      created.push_back(std::move(p));
    } else {
      const Record form = t == Target::Exploitations ? normalize_farm_form(r.form) : r.form;
      created.push_back(create_from_form(form, r.code, store::new_record_id(), now));
    }
  }
  // Newest first, as if the rows had been typed one after the other; the
  // stored entries stay as they are.
  Collection next;
  next.reserve(created.size() + stored->size());
  next.insert(next.end(), std::make_move_iterator(created.rbegin()), std::make_move_iterator(created.rend()));
  next.insert(next.end(), stored->begin(), stored->end());
  if (!data.commit({store::change(store_key(t), std::move(next))})) {
    for (RowResult& r : plan.rows) r.code.clear();
    out.message = std::string(kSaveFailed) + " Rien n’a été importé (sauvegarde faite : " + backup.chemin + ").";
    return out;
  }
  out.written = true;
  out.message = plan_summary(plan, true);
  return out;
}

namespace {
std::string count_text(std::size_t n) { return model::format_number(static_cast<double>(n), 0); }

const char* status_word(const RowResult& r, bool written) {
  if (r.status == RowStatus::Refused) return "Refusée";
  if (!r.creates()) return "Doublon ignoré";
  return written ? "Créée" : "À créer";
}
}  // namespace

std::string plan_summary(const ImportPlan& plan, bool written) {
  if (!plan.ok()) return plan.error;
  return target_title(plan.target) + " : " + count_text(plan.to_create) + (written ? " créé(s), " : " à créer, ") +
         count_text(plan.duplicates_skipped) + " doublon(s) ignoré(s), " + count_text(plan.refused) +
         " refusé(s) sur " + count_text(plan.rows.size()) + " ligne(s).";
}

std::string report_text(const ImportPlan& plan, bool written) {
  std::string out = plan_summary(plan, written) + "\n";
  for (const RowResult& r : plan.rows) {
    if (r.creates() && r.status == RowStatus::Accepted) continue;
    out += "Ligne " + std::to_string(r.line) + " : " + status_word(r, written);
    if (r.status == RowStatus::Duplicate && r.kept) out += " (doublon gardé)";
    out += " — " + r.message + "\n";
  }
  return out;
}

std::string report_csv(const ImportPlan& plan, bool written) {
  std::vector<reports::Row> rows;
  rows.reserve(plan.rows.size());
  for (const RowResult& r : plan.rows)
    rows.push_back({reports::Cell(static_cast<double>(r.line)), reports::Cell(status_word(r, written)),
                    reports::Cell(r.code), reports::Cell(r.label), reports::Cell(r.message)});
  return reports::csv_text({"Ligne", "Résultat", "Code", "Enregistrement", "Motif"}, rows);
}

CommandOutcome import_command(store::Collections& data, const std::string& path, Target t, bool dry_run,
                              const store::SaveBackupFn& save) {
  CommandOutcome out;
  CsvTable table = read_csv_file(path);
  if (!table.ok()) return {1, table.error + "\n"};
  ColumnMapping mapping = guess_mapping(t, table.header.cells);
  if (dry_run) {
    ImportPlan plan = preview_import(data, t, table, mapping);
    if (!plan.ok()) return {1, plan.error + "\n"};
    return {0, "Aperçu, rien n’est écrit.\n" + report_text(plan, false)};
  }
  ImportOutcome r = run_import(data, t, table, mapping, {}, save);
  if (!r.plan.ok()) return {1, r.message + "\n"};
  std::string text;
  if (!r.backup_path.empty()) text += "Sauvegarde faite avant l’import : " + r.backup_path + "\n";
  if (!r.written && r.plan.to_create > 0) return {1, text + r.message + "\n" + report_text(r.plan, false)};
  return {0, text + report_text(r.plan, r.written)};
}

}  // namespace jardinor::territory::import
