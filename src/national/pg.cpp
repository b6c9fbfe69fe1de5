/*
 * Opens a libpq connection, runs SQL over it and wraps each server reply in a Result that frees
 * itself. Connection::open is the one way to get a Connection, and it sets up the session before
 * handing it over. Failures come back as flags and messages, so callers check ok() before reading
 * cells.
 */
#include "national/pg.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace jardinor::national {
namespace {

std::string trimmed_message(const char* m) {
  std::string s = m ? m : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// A bare word is a service name; anything else libpq reads itself.
std::string expanded(const std::string& conninfo) {
  if (conninfo.find('=') == std::string::npos && conninfo.find("://") == std::string::npos)
    return "service=" + conninfo;
  return conninfo;
}

}  // namespace

// Takes ownership of r: copies of a Result share the rows and the last one calls PQclear. COPY_IN
// counts as success because it is the reply copy_in waits for before sending rows.
Result::Result(pg_result* r) : r_(r, PQclear) {
  const ExecStatusType st = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
  ok_ = st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK || st == PGRES_COPY_IN;
  if (!ok_) error_ = r ? trimmed_message(PQresultErrorMessage(r)) : "aucune réponse du serveur";
}
int Result::rows() const { return r_ ? PQntuples(r_.get()) : 0; }
int Result::columns() const { return r_ ? PQnfields(r_.get()) : 0; }
// Without a reply every cell reads as null, so text() gives an empty string, the numbers 0 and
// boolean() false.
bool Result::null(int row, int col) const { return !r_ || PQgetisnull(r_.get(), row, col); }
std::string Result::text(int row, int col) const {
  return null(row, col) ? std::string() : std::string(PQgetvalue(r_.get(), row, col), PQgetlength(r_.get(), row, col));
}
double Result::number(int row, int col) const { return null(row, col) ? 0 : std::strtod(PQgetvalue(r_.get(), row, col), nullptr); }
long long Result::integer(int row, int col) const {
  return null(row, col) ? 0 : std::strtoll(PQgetvalue(r_.get(), row, col), nullptr, 10);
}
bool Result::boolean(int row, int col) const { return !null(row, col) && PQgetvalue(r_.get(), row, col)[0] == 't'; }

ConnectOutcome Connection::open(const std::string& conninfo, const std::optional<std::string>& password) {
  ConnectOutcome out;
  const std::string dbname = expanded(conninfo);
  std::vector<const char*> keys = {"dbname", "application_name", "connect_timeout", "client_encoding"};
  std::vector<const char*> values = {dbname.c_str(), "jardinor", "10", "UTF8"};
  if (password) {
    keys.push_back("password");
    values.push_back(password->c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The 1 has libpq expand dbname as a whole connection string. Later entries win over the same
  // keywords inside it, so dbname stays first for the timeout, encoding and separate password to
  // prevail.
  pg_conn* c = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!c || PQstatus(c) != CONNECTION_OK) {
    // Both flags are read before PQfinish frees c, and they exclude each other: one needs no
    // password given, the other needs one that the server asked for.
    out.needs_password = c && PQconnectionNeedsPassword(c) && !password;
    out.password_refused = c && password && PQconnectionUsedPassword(c);
    out.error = "Connexion au serveur national impossible : " +
                (c ? trimmed_message(PQerrorMessage(c)) : std::string("mémoire insuffisante"));
    if (c) PQfinish(c);
    return out;
  }
  out.connection.reset(new Connection(c));
  // Messages in a stable form; numbers and dates as SQL writes them.
  // The national figures scan every structure's rows: partitions are read in parallel.
  // No JIT: compiling a query took longer than running it (up to 0,7 s for a
  // filter list read in 10 ms), each time, since no statement is kept.
  out.connection->exec(
      "SET client_min_messages = warning; SET datestyle = 'ISO'; SET TIME ZONE 'UTC'; "
      "SET max_parallel_workers_per_gather = 4; SET jit = off");
  return out;
}

Connection::~Connection() {
  if (c_) PQfinish(c_);
}

Result Connection::exec(std::string_view sql) { return Result(PQexec(c_, std::string(sql).c_str())); }

Result Connection::query(std::string_view sql, const Params& params) {
  std::vector<const char*> values;
  values.reserve(params.size());
  // A null pointer means SQL NULL; an empty string stays an empty string.
  for (const auto& p : params) values.push_back(p ? p->c_str() : nullptr);
  return Result(PQexecParams(c_, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                             nullptr, nullptr, 0));
}

bool Connection::copy_in(std::string_view copy_sql, const std::string& data, std::string* error) {
  Result start(PQexec(c_, std::string(copy_sql).c_str()));
  if (!start.ok()) {
    if (error) *error = start.error();
    return false;
  }
  constexpr std::size_t kChunk = 1 << 20;
  // A chunk may end mid-row, since COPY reads one continuous stream: 2,500,000 bytes go as
  // 1,048,576, 1,048,576 and 402,848. Empty data skips the loop.
  for (std::size_t at = 0; at < data.size(); at += kChunk) {
    const std::size_t n = std::min(kChunk, data.size() - at);
    if (PQputCopyData(c_, data.data() + at, static_cast<int>(n)) != 1) {
      if (error) *error = trimmed_message(PQerrorMessage(c_));
      PQputCopyEnd(c_, "abandon");
      while (pg_result* r = PQgetResult(c_)) PQclear(r);
      return false;
    }
  }
  if (PQputCopyEnd(c_, nullptr) != 1) {
    if (error) *error = trimmed_message(PQerrorMessage(c_));
    while (pg_result* r = PQgetResult(c_)) PQclear(r);
    return false;
  }
  bool ok = true;
  // Rows the server refuses are reported here, after the end of the data. Reading on until null,
  // even after an error, leaves the connection ready for its next statement.
  while (pg_result* r = PQgetResult(c_)) {
    Result res(r);
    if (!res.ok()) {
      ok = false;
      if (error) *error = res.error();
    }
  }
  return ok;
}

// Gives the last state libpq noticed, without asking the server.
bool Connection::alive() const { return c_ && PQstatus(c_) == CONNECTION_OK; }
int Connection::backend_pid() const { return c_ ? PQbackendPID(c_) : 0; }

void append_copy_field(std::string& out, std::string_view value) {
  for (char c : value) {
    switch (c) {
      // A value of \N becomes \\N, so it is not read back as null.
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
}

// A bare service name gives false: PQconninfoParse reads the string alone, not the service file.
// An empty password counts as none.
bool conninfo_has_password(const std::string& conninfo) {
  const std::string expanded_info = expanded(conninfo);
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(expanded_info.c_str(), &err);
  if (err) PQfreemem(err);
  if (!opts) return false;
  bool has = false;
  for (PQconninfoOption* o = opts; o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) has = true;
  PQconninfoFree(opts);
  return has;
}

}  // namespace jardinor::national
