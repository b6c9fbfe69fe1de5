#pragma once
// A throwaway PostgreSQL cluster for the tests: initdb and pg_ctl in a
// temporary folder, listening only on a socket there, removed at the end.
// PostgreSQL refuses to run as root: under root (CI) the cluster runs as
// `nobody` through runuser. Never a system service.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

namespace jardinor::testing {

class PgCluster {
 public:
  PgCluster() {
    namespace fs = std::filesystem;
    bin_ = find_bin();
    if (bin_.empty()) {
      why_ = "binaires PostgreSQL introuvables (paquet postgresql, /usr/lib/postgresql/*/bin)";
      return;
    }
    std::random_device rd;
    dir_ = fs::path("/tmp") / ("jardinor-pg-" + std::to_string(rd() % 1000000));
    fs::create_directories(dir_);
    as_ = "";
    if (geteuid() == 0) {
      if (std::system("command -v runuser >/dev/null 2>&1") != 0) {
        why_ = "exécution en root sans runuser : impossible de lancer PostgreSQL sous un autre utilisateur";
        return;
      }
      as_ = "runuser -u nobody -- ";
      std::system(("chown nobody " + dir_.string()).c_str());
    }
    const std::string data = (dir_ / "data").string();
    if (run(as_ + bin_ + "/initdb -D " + data + " -U jardinor --auth=trust -E UTF8 --locale=C.UTF-8 >" +
            (dir_ / "initdb.log").string() + " 2>&1") != 0) {
      why_ = "initdb a échoué (voir " + (dir_ / "initdb.log").string() + ")";
      return;
    }
    if (run(as_ + bin_ + "/pg_ctl -D " + data + " -w -l " + (dir_ / "server.log").string() +
            " -o \"-k " + dir_.string() + " -c listen_addresses='' -F -c max_connections=40\" start >/dev/null 2>&1") != 0) {
      why_ = "le serveur PostgreSQL de test n'a pas démarré (voir " + (dir_ / "server.log").string() + ")";
      return;
    }
    started_ = true;
    run("PGHOST=" + dir_.string() + " " + bin_ + "/createdb -U jardinor national >/dev/null 2>&1");
  }
  ~PgCluster() {
    if (started_)
      run(as_ + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " -m immediate stop >/dev/null 2>&1");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  bool ready() const { return started_; }
  const std::string& why() const { return why_; }
  std::string conninfo(const std::string& db = "national") const {
    return "host=" + dir_.string() + " user=jardinor dbname=" + db;
  }
  // A fresh, empty database for one test.
  std::string fresh_database(const std::string& name) const {
    run("PGHOST=" + dir_.string() + " " + bin_ + "/dropdb -U jardinor --if-exists " + name + " >/dev/null 2>&1");
    run("PGHOST=" + dir_.string() + " " + bin_ + "/createdb -U jardinor " + name + " >/dev/null 2>&1");
    return conninfo(name);
  }
  const std::filesystem::path& dir() const { return dir_; }

  // A login role that must give its password (SCRAM) to reach `db`, reading
  // the national schema; every other role keeps trust. Its connection string.
  std::string role_with_password(const std::string& role, const std::string& password,
                                 const std::string& db = "national") const {
    const std::string psql = "PGHOST=" + dir_.string() + " " + bin_ + "/psql -X -q -U jardinor -d " + db + " -c ";
    run(psql + "\"CREATE ROLE " + role + " LOGIN PASSWORD '" + password + "'; GRANT USAGE ON SCHEMA national TO " +
        role + "; GRANT SELECT ON ALL TABLES IN SCHEMA national TO " + role + "\" >/dev/null 2>&1");
    const auto hba = dir_ / "data" / "pg_hba.conf";
    std::ofstream(hba, std::ios::trunc) << "local all " << role << " scram-sha-256\nlocal all all trust\n";
    run(as_ + bin_ + "/pg_ctl -D " + (dir_ / "data").string() + " reload >/dev/null 2>&1");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the server reads the file on its signal
    return "host=" + dir_.string() + " user=" + role + " dbname=" + db;
  }
  // The server's main process, to hold it still (SIGSTOP) and let it go.
  pid_t server_pid() const {
    std::ifstream in(dir_ / "data" / "postmaster.pid");
    long pid = 0;
    in >> pid;
    return static_cast<pid_t>(pid);
  }

 private:
  static int run(const std::string& command) { return std::system(command.c_str()); }
  static std::string find_bin() {
    if (const char* b = std::getenv("JARDINOR_PG_BIN")) return b;
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string best;
    for (fs::directory_iterator it("/usr/lib/postgresql", ec), end; !ec && it != end; it.increment(ec))
      if (fs::exists(it->path() / "bin" / "initdb")) best = std::max(best, (it->path() / "bin").string());
    return best;
  }
  std::string bin_, as_, why_;
  std::filesystem::path dir_;
  bool started_ = false;
};

}  // namespace jardinor::testing
