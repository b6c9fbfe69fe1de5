/*
 * Brings the national schema up to date by running, in list order, the migrations above the
 * recorded version. init_schema holds one advisory lock throughout, so a second caller waits, then
 * finds the work done. Each migration commits together with its own row in schema_migrations.
 */
#include "national/schema.h"

#include "national/migrations.h"  // generated from migrations/*.sql

namespace jardinor::national {

namespace {
// Any fixed number: the lock all schema changes take.
constexpr const char* kLock = "SELECT pg_advisory_lock(739015301)";
// The lock belongs to the session, not to a transaction: COMMIT and ROLLBACK leave it held, so
// each exit after taking it must unlock.
constexpr const char* kUnlock = "SELECT pg_advisory_unlock(739015301)";
}  // namespace

const std::vector<Migration>& migrations() {
  static const std::vector<Migration> list = built_in_migrations();
  return list;
}

int schema_version(Connection& c) {
  Result r = c.exec("SELECT coalesce(max(version), 0) FROM national.schema_migrations");
  if (!r.ok()) {
    // Tells a new database (0) from a failed read (-1); to_regclass gives null for a missing table
    // instead of an error.
    Result exists = c.exec("SELECT to_regclass('national.schema_migrations') IS NOT NULL");
    return exists.ok() && !exists.boolean(0, 0) ? 0 : -1;
  }
  return static_cast<int>(r.integer(0, 0));
}

InitOutcome init_schema(Connection& c) {
  InitOutcome out;
  Result lock = c.exec(kLock);
  if (!lock.ok()) {
    out.error = "Initialisation du schéma impossible : " + lock.error();
    return out;
  }
  Result base = c.exec(
      "CREATE SCHEMA IF NOT EXISTS national;"
      "CREATE TABLE IF NOT EXISTS national.schema_migrations ("
      "  version integer PRIMARY KEY, name text NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())");
  if (!base.ok()) {
    out.error = "Initialisation du schéma impossible : " + base.error();
    c.exec(kUnlock);
    return out;
  }
  out.version = schema_version(c);
  for (const Migration& m : migrations()) {
    // The list must be in ascending order. With 2 recorded, 1 and 2 are skipped and 3 runs; if 4
    // then fails, version stays 3.
    if (m.version <= out.version) continue;
    c.exec("BEGIN");
    Result step = c.exec(m.sql);
    Result noted = step.ok() ? c.query("INSERT INTO national.schema_migrations (version, name) VALUES ($1, $2)",
                                       {std::to_string(m.version), m.name})
                             : step;
    if (!step.ok() || !noted.ok()) {
      // Must precede the unlock, which the server would refuse inside a failed transaction.
      c.exec("ROLLBACK");
      out.error = "Migration " + std::to_string(m.version) + " (" + m.name + ") refusée par le serveur : " +
                  (step.ok() ? noted.error() : step.error());
      break;
    }
    Result done = c.exec("COMMIT");
    if (!done.ok()) {
      out.error = "Migration " + std::to_string(m.version) + " non enregistrée : " + done.error();
      break;
    }
    out.applied.push_back(m.version);
    out.version = m.version;
  }
  c.exec(kUnlock);
  return out;
}

}  // namespace jardinor::national
