#pragma once
// The national office's connection for this run: the connection string (or
// service name) given with --national-server or set in Paramètres, and, when
// the server asks for one, the password typed for this session (kept in
// memory only, never stored). The server is first reached off the interface
// thread; the password question alone is asked on it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>

#include "national/pg.h"
#include "national/server_view.h"

class QComboBox;
class QLabel;
class QString;
class QWidget;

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

  ~NationalSession();
  const std::string& conninfo() const { return conninfo_; }
  // Runs `done("")` on the interface thread once the server has been
  // reached, or `done(reason)` in French. The first time (and after a
  // failure) a connection is tried off the interface thread; when the server
  // asks for a password, or refuses the one typed, it is asked here and the
  // connection tried again. Calls made meanwhile wait for the same attempt;
  // a `receiver` gone by then is not called.
  void when_connected(QObject* receiver, std::function<void(const std::string& error)> done);
  bool reached() const { return reached_; }
  bool connecting() const { return attempting_; }
  // A second connection for work done off the interface thread (imports,
  // the national figures). The opener holds what it needs by value: the
  // session may be replaced meanwhile (a new server set in Paramètres).
  std::function<national::ConnectOutcome()> opener() const;

  // Where the connection string is kept between runs (never a password).
  static std::string saved_conninfo();
  // False (with the reason) when the text names a password.
  static bool save_conninfo(const std::string& conninfo, std::string* why);

 private:
  explicit NationalSession(std::string conninfo);
  struct Attempt;
  struct Waiting;
  void attempt();
  void attempted(const Attempt& tried);
  void finish(const std::string& error);
  std::string conninfo_;
  std::optional<std::string> password_;
  bool reached_ = false, attempting_ = false;
  std::vector<Waiting> waiting_;
  // The attempts' answers come back to it: none arrives once the session is gone.
  std::unique_ptr<QObject> anchor_;
};

class PendingWork;

// A screen's questions to the server, each asked once the session has
// reached it. Until then `notice` says it is connecting and `pending` counts
// the wait; a failure goes to `failed`. Asked again while waiting, only the
// newest question is asked.
class ServerQuestions : public QObject {
 public:
  ServerQuestions(QObject* screen, PendingWork* pending, QLabel* notice);
  void ask(std::function<void()> question, std::function<void(const std::string& error)> failed);

 private:
  PendingWork* pending_;
  QLabel* notice_;
  bool waiting_ = false;
  std::function<void()> question_;
  std::function<void(const std::string&)> failed_;
};

// The "connecting" line such a screen shows (hidden until then).
QLabel* make_connecting_notice(QWidget* parent);

}  // namespace jardinor::ui
