#pragma once
// The national office's commands: --national-server CONNINFO with --init,
// --import-package FILE… or --rekey STRUCTURE_ID. No window.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "national/pg.h"

namespace jardinor::ui {

struct NationalCommand {
  std::string conninfo;
  bool init = false;
  std::vector<std::string> packages;
  std::string rekey;
};
int run_national_command(const NationalCommand& command);

// Connects, asking for the password on the terminal when the server wants
// one that libpq's password file does not give (kept in memory only).
national::ConnectOutcome connect_national_from_terminal(const std::string& conninfo);

}  // namespace jardinor::ui
