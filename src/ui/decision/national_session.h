#pragma once
// The national office's connection for this run: the connection string (or
// service name) given with --national-server or set in Paramètres, and, when
// the server asks for one, the password typed for this session (kept in
// memory only, never stored). Opened on first use.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "national/pg.h"
#include "national/server_view.h"

class QComboBox;
class QString;

namespace jardinor::ui {

// The source and structure choices of a national screen, for the structures
// the server knows: the source names their number, the structure keeps the
// one `chosen` when it is still there. Returns the chosen structure's text
// ("toutes les structures" when none) for the screen's scope line.
QString show_structure_choices(QComboBox* source, QComboBox* structure,
                               const std::vector<national::StructureSummary>& structures, const QString& chosen);

class NationalSession {
 public:
  // The application runs in national mode when a session exists.
  static NationalSession* current();
  static void start(const std::string& conninfo);
  static void stop();

  const std::string& conninfo() const { return conninfo_; }
  // The open connection, reconnecting once if it was lost; nullptr with a
  // French message when the server cannot be reached.
  national::Connection* connection(std::string* error);
  // A second connection for work done off the interface thread (imports,
  // the national figures). The opener holds what it needs by value: the
  // session may be replaced meanwhile (a new server set in Paramètres).
  std::function<national::ConnectOutcome()> opener() const;

  // Where the connection string is kept between runs (never a password).
  static std::string saved_conninfo();
  // False (with the reason) when the text names a password.
  static bool save_conninfo(const std::string& conninfo, std::string* why);

 private:
  explicit NationalSession(std::string conninfo) : conninfo_(std::move(conninfo)) {}
  std::string conninfo_;
  std::optional<std::string> password_;
  std::unique_ptr<national::Connection> connection_;
};

}  // namespace jardinor::ui
