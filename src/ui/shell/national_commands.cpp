/*
 * Carries out the national office's work in the terminal: connect, set up the schema if asked,
 * require that a schema exists, rekey a structure, then import the packages in the order given. A
 * failed connection or schema step ends the run at once with status 1, while a failed rekey or
 * package is reported, lets the run go on and turns the final status to 1.
 */
#include "ui/shell/national_commands.h"

#include <cstdio>
#include <iostream>

#if defined(__unix__) || defined(__APPLE__)
#include <termios.h>
#include <unistd.h>
#endif

#include "national/schema.h"
#include "national/server_import.h"

namespace jardinor::ui {
namespace {

std::optional<std::string> ask_password() {
#if defined(__unix__) || defined(__APPLE__)
  // With stdin redirected there is nobody to answer, so no prompt appears and the caller keeps the
  // error of its first attempt.
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::cerr << "Mot de passe du serveur national : " << std::flush;
  termios old{};
  tcgetattr(STDIN_FILENO, &old);
  // Only the copy loses ECHO; `old` stays untouched so that the terminal can be put back once the
  // line is read.
  termios quiet = old;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  std::string password;
  std::getline(std::cin, password);
  tcsetattr(STDIN_FILENO, TCSANOW, &old);
  // The user's Enter was not echoed either, so the line break is written here.
  std::cerr << "\n";
  return password;
#else
  return std::nullopt;
#endif
}

}  // namespace

national::ConnectOutcome connect_national_from_terminal(const std::string& conninfo) {
  auto out = national::Connection::open(conninfo);
  if (!out.connection && out.needs_password)
    if (auto password = ask_password()) out = national::Connection::open(conninfo, password);
  return out;
}

int run_national_command(const NationalCommand& command) {
  auto connected = connect_national_from_terminal(command.conninfo);
  if (!connected.connection) {
    std::cerr << connected.error << "\n";
    return 1;
  }
  national::Connection& c = *connected.connection;
  if (command.init) {
    auto out = national::init_schema(c);
    if (!out.ok()) {
      std::cerr << out.error << "\n";
      return 1;
    }
    if (out.applied.empty())
      std::cout << "Schéma national déjà à jour (version " << out.version << ").\n";
    else
      std::cout << "Schéma national à la version " << out.version << " (" << out.applied.size()
                << " migration(s) appliquée(s)).\n";
    // With packages or a rekey also requested, the run goes on over the same connection.
    if (command.packages.empty() && command.rekey.empty()) return 0;
  }
  if (national::schema_version(c) <= 0) {
    std::cerr << "Le schéma national n'existe pas sur ce serveur : lancez d'abord jardinor --national-server … --init.\n";
    return 1;
  }
  int status = 0;
  if (!command.rekey.empty()) {
    auto out = national::rekey_structure(c, command.rekey);
    (out.ok ? std::cout : std::cerr) << out.message << "\n";
    if (!out.ok) status = 1;
  }
  int imported = 0, refused = 0;
  for (const std::string& file : command.packages) {
    auto out = national::import_package(c, file);
    (out.ok() ? std::cout : std::cerr) << out.message << "\n";
    if (out.ok()) ++imported;
    else ++refused;
    if (!c.alive()) {
      std::cerr << "Connexion au serveur national perdue : les paquets suivants n'ont pas été importés.\n";
      // The remaining files count as refused. With 5 packages, 2 imported and the third failing as
      // the connection drops, refused is 1 and gains 5 - 2 - 1 = 2, so the totals read 2 and 3.
      refused += static_cast<int>(command.packages.size()) - imported - refused;
      break;
    }
  }
  if (!command.packages.empty()) {
    std::cout << imported << " paquet(s) importé(s) ou déjà présent(s), " << refused << " refusé(s) ou en échec.\n";
    if (refused) status = 1;
  }
  return status;
}

}  // namespace jardinor::ui
