#pragma once

#include <string>

namespace kivo::test {

// A real PostgreSQL server of our own for one test program, started in a
// fresh temporary folder by postgres_cluster.sh (initdb, a Unix socket in
// that folder, no TCP) and stopped and removed with the object. Starting
// takes about half a second: make one per program or fixture, and a
// database per case where cases must not see each other.
class PostgresCluster {
 public:
  // Throws std::runtime_error with the server's log when it cannot start.
  // `durable`: fsync on, as a real server runs (for benchmarks); tests go
  // without, since nothing here survives a crash of the machine anyway.
  explicit PostgresCluster(bool durable = false);
  ~PostgresCluster();
  PostgresCluster(const PostgresCluster&) = delete;
  PostgresCluster& operator=(const PostgresCluster&) = delete;

  // The URI of the database made at the start ("velmora").
  const std::string& uri() const { return uri_; }
  // A new empty database; its URI.
  std::string createDatabase(const std::string& name) const;
  // SQL through psql as the superuser; its output (unaligned, tuples only).
  std::string sql(const std::string& database, const std::string& statement) const;

  // Stops the server (ending every session) and starts it again on the
  // same folder, for fault tests.
  void stop() const;
  void start() const;
  // Stops every process of the server where it stands (SIGSTOP), as a
  // machine that no longer answers, and lets them go on (SIGCONT).
  void freeze() const;
  void thaw() const;

 private:
  std::string run(const std::string& command, const std::string& argument = "") const;

  std::string dir_;
  bool durable_;
  std::string uri_;
};

}  // namespace kivo::test
