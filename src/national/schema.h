#pragma once
// The national schema's versioned migrations (src/national/migrations,
// built into the program) and the one call that applies those not yet
// applied, each in its own transaction, under a lock: running it twice, or
// from two programs at once, leaves one schema.
#include <string>
#include <vector>

#include "national/pg.h"

namespace jardinor::national {

struct Migration {
  int version;
  std::string name;
  std::string sql;
};
const std::vector<Migration>& migrations();

struct InitOutcome {
  std::vector<int> applied;  // versions applied now
  int version = 0;           // the schema's version after
  std::string error;         // French text when a migration failed
  bool ok() const { return error.empty(); }
};
InitOutcome init_schema(Connection& c);
// The version a database holds (0: none); -1 when it cannot be read.
int schema_version(Connection& c);

}  // namespace jardinor::national
