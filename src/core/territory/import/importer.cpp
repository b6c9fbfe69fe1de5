/*
 * Turns a mapped CSV table into new grower, farm or plot records and words the result in French.
 * prepare_import works from an ImportSnapshot alone and builds complete replacement collections;
 * finish_import then checks that the store still matches the snapshot, makes a backup and commits
 * those collections in one call. run_import chains the two, and import_command adds reading the
 * file, guessing the columns and choosing an exit code. The ImportPlan passes through each stage,
 * so the final texts come from the same rows and counters that decided what to write.
 */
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
#include "core/territory/import/import_internal.h"
#include "core/territory/plots.h"

namespace jardinor::territory::import {

// The match is exact and case-sensitive; an unknown name gives nullopt, not a default target.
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

using detail::store_key;

// The changes returned hold whole collections, not additions, so they are only valid while the
// store still equals the snapshot. A plan in error, or one with no row to create, comes back
// without changes.
PreparedImport prepare_import(const ImportSnapshot& s, const CsvTable& table, const ColumnMapping& mapping,
                              const ImportOptions& options, const Progress& progress) {
  PreparedImport out;
  out.plan = plan_import(s, table, mapping, options, progress);
  ImportPlan& plan = out.plan;
  if (!plan.ok() || plan.to_create == 0) return out;
  const Target t = s.target;
  // list_of returns a reference, so the empty collection standing in for a null list has to
  // outlive the call; hence static.
  static const Collection none;
  const auto list_of = [](const store::SharedCollection& list) -> const Collection& { return list ? *list : none; };
  const Collection& stored = list_of(t == Target::Maraichers ? s.growers : t == Target::Exploitations ? s.farms : s.plots);
  // Computed once from the stored records; the rows are then numbered from it without searching
  // the growing list again.
  std::string first_code = t == Target::Maraichers      ? next_grower_code(stored)
                           : t == Target::Exploitations ? next_farm_code(stored)
                                                        : next_plot_code(stored);
  Collection created;
  created.reserve(plan.to_create);
  std::size_t k = 0;
  for (RowResult& r : plan.rows) {
    // Duplicates the user keeps pass this test too. k advances only for rows that create, so
    // refused and skipped rows use up no code.
    if (!r.creates()) continue;
    r.code = detail::nth_code(first_code, k++);
    if (t == Target::Parcelles) {
      // The empty collection spares a search of the stored plots for each row. The code
      // build_new_plot derives from it is only a placeholder, replaced on the next line by the one
      // reserved for this row.
      Record p = build_new_plot(r.form, Collection{}, store::new_record_id(), s.now);
      p["code"] = r.code;
      created.push_back(std::move(p));
    } else {
      const Record form = t == Target::Exploitations ? normalize_farm_form(r.form) : r.form;
      created.push_back(create_from_form(form, r.code, store::new_record_id(), s.now));
    }
  }
  // Newest first, as if the rows had been typed one after the other; the
  // stored entries stay as they are.
  const auto newest_first = [](Collection created, const Collection& stored) {
    Collection next;
    next.reserve(created.size() + stored.size());
    // Rows A, B, C over a stored X give C, B, A, X. The created records are moved, but the stored
    // ones are copied because the snapshot still holds them.
    next.insert(next.end(), std::make_move_iterator(created.rbegin()), std::make_move_iterator(created.rend()));
    next.insert(next.end(), stored.begin(), stored.end());
    return next;
  };
  // Parents take the id and code already fixed in the plan, unlike the rows above, whose ids are
  // generated here. Their collections join the same change list, so they are committed together
  // with the rows that needed them.
  if (!plan.new_growers.empty()) {
    Collection growers;
    for (const NewParent& g : plan.new_growers) growers.push_back(create_from_form(g.form, g.code, g.id, s.now));
    out.changes.push_back(store::change(keys::maraichers, newest_first(std::move(growers), list_of(s.growers))));
  }
  if (!plan.new_farms.empty()) {
    Collection farms;
    for (const NewParent& f : plan.new_farms)
      farms.push_back(create_from_form(normalize_farm_form(f.form), f.code, f.id, s.now));
    out.changes.push_back(store::change(keys::exploitations, newest_first(std::move(farms), list_of(s.farms))));
  }
  out.changes.push_back(store::change(store_key(t), newest_first(std::move(created), stored)));
  return out;
}

// The guards run from cheapest to most lasting: plan error, nothing to create, outdated snapshot,
// failed backup, failed commit. Each returns with written still false and the reason in message.
ImportOutcome finish_import(store::Collections& data, const ImportSnapshot& s, PreparedImport prepared,
                            const store::SaveBackupFn& save) {
  ImportOutcome out;
  out.plan = std::move(prepared.plan);
  ImportPlan& plan = out.plan;
  // Codes were handed out before the write. When nothing gets stored they are wiped, so that a
  // report does not show codes of records that do not exist.
  const auto forget_codes = [&plan] {
    for (RowResult& r : plan.rows) r.code.clear();
    for (NewParent& g : plan.new_growers) g.code.clear();
    for (NewParent& f : plan.new_farms) f.code.clear();
  };
  if (!plan.ok()) {
    out.message = plan.error;
    return out;
  }
  // Leaves before the backup, so a file with nothing to create produces none and backup_path stays
  // empty.
  if (plan.to_create == 0) {
    out.message = plan_summary(plan, false) + " Rien n’a été importé.";
    return out;
  }
  // Committing collections built from an older state would erase whatever was saved in between.
  if (!snapshot_current(data, s)) {
    forget_codes();
    out.message = kStoreChangedDuringImport;
    return out;
  }
  // A manual backup first, so the state before the import can be restored.
  store::BackupResult backup = store::make_backup(data.kv(), store::BackupKind::Manuelle, save);
  if (!backup.ok) {
    forget_codes();
    out.message = store::backup_failed_message(backup.error) + ". Rien n’a été importé.";
    return out;
  }
  // Set before the commit, so the caller can still name the backup when the write fails.
  out.backup_path = backup.chemin;
  if (!data.commit(prepared.changes)) {
    forget_codes();
    out.message = std::string(kSaveFailed) + " Rien n’a été importé (sauvegarde faite : " + backup.chemin + ").";
    return out;
  }
  out.written = true;
  out.message = plan_summary(plan, true);
  return out;
}

ImportOutcome run_import(store::Collections& data, Target t, const CsvTable& table, const ColumnMapping& mapping,
                         const ImportOptions& options, const store::SaveBackupFn& save, const Progress& progress) {
  const ImportSnapshot s = take_snapshot(data, t);
  return finish_import(data, s, prepare_import(s, table, mapping, options, progress), save);
}

namespace {
std::string count_text(std::size_t n) { return model::format_number(static_cast<double>(n), 0); }

// Refused is tested first, so a row that does not create can only be a duplicate that was not
// kept.
const char* status_word(const RowResult& r, bool written) {
  if (r.status == RowStatus::Refused) return "Refusée";
  if (!r.creates()) return "Doublon ignoré";
  return written ? "Créée" : "À créer";
}
}  // namespace

std::string creation_counts(const ImportPlan& plan, bool written) {
  std::vector<std::string> parts;
  // The target's own rows are added to the parents of the same kind. A farm file with 5 rows to
  // create and 2 new growers reads "2 maraîcher(s) et 5 exploitation(s)".
  if (!plan.new_growers.empty() || plan.target == Target::Maraichers)
    parts.push_back(count_text(plan.new_growers.size() + (plan.target == Target::Maraichers ? plan.to_create : 0)) +
                    " maraîcher(s)");
  if (!plan.new_farms.empty() || plan.target == Target::Exploitations)
    parts.push_back(count_text(plan.new_farms.size() + (plan.target == Target::Exploitations ? plan.to_create : 0)) +
                    " exploitation(s)");
  if (plan.target == Target::Parcelles) parts.push_back(count_text(plan.to_create) + " parcelle(s)");
  std::string out;
  // Two parts are joined by " et ", three by ", " then " et "; the first part gets no separator,
  // even when it is also the last.
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i == 0 ? "" : i + 1 == parts.size() ? " et " : ", ") + parts[i];
  return out + (written ? " ont été créés." : " seront créés.");
}

std::string plan_summary(const ImportPlan& plan, bool written) {
  if (!plan.ok()) return plan.error;
  std::string out = target_title(plan.target) + " : " + count_text(plan.to_create) +
                    (written ? " créé(s), " : " à créer, ") + count_text(plan.duplicates_skipped) +
                    " doublon(s) ignoré(s), " + count_text(plan.refused) + " refusé(s) sur " +
                    count_text(plan.rows.size()) + " ligne(s).";
  // The first sentence counts only rows of the target, so parents created along the way need this
  // second one.
  if (!plan.new_growers.empty() || !plan.new_farms.empty()) out += " " + creation_counts(plan, written);
  return out;
}

std::string report_text(const ImportPlan& plan, bool written) {
  std::string out = plan_summary(plan, written) + "\n";
  for (const RowResult& r : plan.rows) {
    // Kept duplicates are created but still listed, marked "(doublon gardé)", so the user can see
    // which ones went through.
    if (r.creates() && r.status == RowStatus::Accepted) continue;
    out += "Ligne " + std::to_string(r.line) + " : " + status_word(r, written);
    if (r.status == RowStatus::Duplicate && r.kept) out += " (doublon gardé)";
    out += " — " + r.message + "\n";
  }
  return out;
}

std::string report_csv(const ImportPlan& plan, bool written) {
  std::vector<reports::Row> rows;
  rows.reserve(plan.rows.size() + plan.new_growers.size() + plan.new_farms.size());
  // Parents come before the file's rows, carry the first line naming them, and leave the reason
  // cell empty to fill the five columns.
  const auto parent_rows = [&](const std::vector<NewParent>& list, const char* done, const char* planned) {
    for (const NewParent& p : list)
      rows.push_back({reports::Cell(static_cast<double>(p.line)), reports::Cell(written ? done : planned),
                      reports::Cell(p.code), reports::Cell(p.label), reports::Cell("")});
  };
  parent_rows(plan.new_growers, "Maraîcher créé", "Maraîcher à créer");
  parent_rows(plan.new_farms, "Exploitation créée", "Exploitation à créer");
  for (const RowResult& r : plan.rows)
    rows.push_back({reports::Cell(static_cast<double>(r.line)), reports::Cell(status_word(r, written)),
                    reports::Cell(r.code), reports::Cell(r.label), reports::Cell(r.message)});
  return reports::csv_text({"Ligne", "Résultat", "Code", "Enregistrement", "Motif"}, rows);
}

// Exit code 1 means an unreadable file, an unusable plan or a failed write. A dry run with a
// usable plan, or a file with nothing to create, exits with 0.
CommandOutcome import_command(store::Collections& data, const std::string& path, Target t, bool dry_run,
                              const store::SaveBackupFn& save) {
  CommandOutcome out;
  CsvTable table = read_csv_file(path);
  if (!table.ok()) return {1, table.error + "\n"};
  ColumnMapping mapping = guess_mapping(t, table.header.cells);
  if (dry_run) {
    // The preview uses the default options, as the real run does with {}, so both apply the same
    // duplicate and parent rules.
    ImportPlan plan = preview_import(data, t, table, mapping);
    if (!plan.ok()) return {1, plan.error + "\n"};
    return {0, "Aperçu, rien n’est écrit.\n" + report_text(plan, false)};
  }
  ImportOutcome r = run_import(data, t, table, mapping, {}, save);
  if (!r.plan.ok()) return {1, r.message + "\n"};
  std::string text;
  if (!r.backup_path.empty()) text += "Sauvegarde faite avant l’import : " + r.backup_path + "\n";
  // With no row to create, an unwritten import is a normal result; with some, it is a failure,
  // reported in the "À créer" wording since nothing was stored.
  if (!r.written && r.plan.to_create > 0) return {1, text + r.message + "\n" + report_text(r.plan, false)};
  return {0, text + report_text(r.plan, r.written)};
}

}  // namespace jardinor::territory::import
