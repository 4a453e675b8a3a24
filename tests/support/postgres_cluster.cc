/*
 * Runs a PostgreSQL server in a temporary folder by calling a script once per operation and
 * waiting for it to end. A script that cannot be run or that fails becomes an exception in
 * runToEnd(), which callers see directly and the destructor turns into a warning. The object
 * itself keeps the folder, the durable flag and the URI printed by the first start.
 */
#include "tests/support/postgres_cluster.h"

#include <glib.h>

#include <stdexcept>
#include <vector>

namespace kivo::test {
namespace {

// Runs argv to its end; its standard output, or throws with its errors.
std::string runToEnd(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& arg : args) {
    // These pointers borrow from args, which must stay unchanged until the spawn has returned.
    argv.push_back(const_cast<char*>(arg.c_str()));
  }
  argv.push_back(nullptr);
  gchar* out = nullptr;
  gchar* err = nullptr;
  gint status = 0;
  GError* error = nullptr;
  bool ran = g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                          &out, &err, &status, &error);
  std::string output = out != nullptr ? out : "";
  std::string errors = err != nullptr ? err : "";
  g_free(out);
  g_free(err);
  if (!ran) {
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(args[0] + ": " + message);
  }
  if (!g_spawn_check_wait_status(status, nullptr)) {
    // args[1] is read here, so callers must pass at least one argument after the program.
    throw std::runtime_error(args[0] + " " + args[1] + " failed: " + errors);
  }
  // The script's output ends in a newline, which would otherwise become part of the URI.
  while (!output.empty() && output.back() == '\n') {
    output.pop_back();
  }
  return output;
}

}  // namespace

PostgresCluster::PostgresCluster(bool durable) : durable_(durable) {
  gchar* dir = g_dir_make_tmp("kivo-postgres-XXXXXX", nullptr);
  if (dir == nullptr) {
    throw std::runtime_error("cannot make a folder for PostgreSQL");
  }
  dir_ = dir;
  g_free(dir);
  try {
    uri_ = run("start");
  } catch (...) {
    // The destructor does not run when a constructor throws, so the folder has to be removed here.
    runToEnd({"rm", "-rf", dir_});
    throw;
  }
}

PostgresCluster::~PostgresCluster() {
  try {
    // A test that ended while the server was frozen must not leave it so.
    thaw();
    stop();
  } catch (const std::exception& failure) {
    g_warning("%s", failure.what());
  }
  // A separate try, so that the folder goes even when stopping failed. An exception leaving a
  // destructor would end the program.
  try {
    runToEnd({"rm", "-rf", dir_});
  } catch (const std::exception& failure) {
    g_warning("%s", failure.what());
  }
}

std::string PostgresCluster::run(const std::string& command, const std::string& argument) const {
  std::vector<std::string> args = {KIVO_POSTGRES_CLUSTER_SCRIPT, command, dir_};
  if (!argument.empty()) {
    args.push_back(argument);
  }
  // Applies to each start, so a server restarted through start() keeps the same setting.
  if (command == "start" && !durable_) {
    args.emplace_back("fsync=off");
  }
  return runToEnd(args);
}

std::string PostgresCluster::createDatabase(const std::string& name) const {
  return run("createdb", name);
}

std::string PostgresCluster::sql(const std::string& database, const std::string& statement) const {
  return runToEnd({KIVO_POSTGRES_CLUSTER_SCRIPT, "sql", dir_, database, statement});
}

void PostgresCluster::stop() const {
  run("stop");
}

void PostgresCluster::start() const {
  run("start");
}

void PostgresCluster::freeze() const {
  run("signal", "STOP");
}

void PostgresCluster::thaw() const {
  run("signal", "CONT");
}

}  // namespace kivo::test
