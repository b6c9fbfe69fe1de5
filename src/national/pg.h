#pragma once
// A thin libpq client: one connection, parameterised statements only (no
// outside text is ever spliced into SQL), COPY for bulk rows, and French
// messages for the faults an operator meets (server unreachable, password
// needed, connection lost).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace jardinor::national {

// One query's answer.
class Result {
 public:
  Result() = default;
  explicit Result(pg_result* r);
  bool ok() const { return ok_; }
  const std::string& error() const { return error_; }
  int rows() const;
  int columns() const;
  bool null(int row, int col) const;
  std::string text(int row, int col) const;
  double number(int row, int col) const;  // 0 when null
  long long integer(int row, int col) const;
  bool boolean(int row, int col) const;

 private:
  std::shared_ptr<pg_result> r_;
  bool ok_ = false;
  std::string error_;
};

// Parameters: texts, or nullopt for SQL NULL.
using Params = std::vector<std::optional<std::string>>;

struct ConnectOutcome;

class Connection {
 public:
  // `conninfo`: a libpq connection string ("host=… dbname=…"), a URI, or a
  // service name of pg_service.conf. `password`, when given, goes to libpq
  // apart from the string (a prompt's answer, kept in memory only).
  static ConnectOutcome open(const std::string& conninfo, const std::optional<std::string>& password = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Result exec(std::string_view sql);  // a fixed statement, or several
  Result query(std::string_view sql, const Params& params);
  // COPY … FROM STDIN: the rows as COPY text, sent in chunks.
  bool copy_in(std::string_view copy_sql, const std::string& data, std::string* error);
  bool alive() const;
  int backend_pid() const;
  pg_conn* raw() { return c_; }

 private:
  explicit Connection(pg_conn* c) : c_(c) {}
  pg_conn* c_;
};

struct ConnectOutcome {
  std::unique_ptr<Connection> connection;
  std::string error;            // French, with the server's own reason
  bool needs_password = false;  // the server asked for a password libpq had not
  bool password_refused = false;  // the password given was the one refused
};

// A value for COPY text format: \N for null, tabs, line feeds, carriage
// returns and backslashes escaped.
void append_copy_field(std::string& out, std::string_view value);
inline void append_copy_null(std::string& out) { out += "\\N"; }

// True when the string names a password (password=…, or a URI with one):
// such a string is never kept.
bool conninfo_has_password(const std::string& conninfo);

}  // namespace jardinor::national
