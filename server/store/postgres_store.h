#pragma once

#include <glib.h>
#include <libpq-fe.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/store/store.h"

namespace kivo::server {

struct PostgresSettings {
  std::string uri;  // a libpq connection URI: postgresql://…
  // Connections the server holds, one per worker.
  std::size_t poolSize = 4;
  // The database's own limit on one statement (0: none).
  int statementTimeoutMs = 1500;
  // How long connecting may take before the database counts as away.
  int connectTimeoutMs = 1500;
  // How long one request's work may take from the moment it was queued,
  // waiting for a connection included (0: no limit). Past it the request is
  // answered as if the database were away, so no client waits longer.
  int workLimitMs = 1800;
};

// The URI with any password left out (in its user part or its query), for
// messages and logs.
std::string uriWithoutPassword(const std::string& uri);

// The directory in a PostgreSQL database, for a district: one session on
// one connection, which it opens when first needed and again after the
// database was away. Names sort as in the SQLite store: ASCII letters
// without regard to case, everything else by code point (the "C" collation
// on names folded by lower(), which folds ASCII only under "C").
class PostgresStore : public Store {
 public:
  static constexpr int kSchemaVersion = 3;

  // `commits` counts the commits of all sessions of one server, so that its
  // reply cache sees a write at once even when the shared count of the
  // database cannot be moved.
  explicit PostgresStore(PostgresSettings settings,
                         std::shared_ptr<std::atomic<std::int64_t>> commits =
                             std::make_shared<std::atomic<std::int64_t>>(0));
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  // Connects now and brings the schema up to date, under an advisory lock so
  // that of two servers starting together only one migrates. Throws
  // StoreError with a message that names the URI without its password.
  void open();

  // Work after this moment (monotonic microseconds; 0: none) fails as
  // unavailable instead of starting or going on waiting.
  void setDeadline(gint64 deadline) { deadline_ = deadline; }

  std::vector<Business> businessesOfTypes(const std::vector<std::string>& types) override;
  std::vector<Business> businessesWithListings(const std::vector<std::string>& jobTypes,
                                               const std::vector<std::string>& offerTypes) override;
  std::optional<Business> business(std::int64_t id) override;
  std::vector<BusinessName> businessNames() override;
  std::optional<Logo> logo(std::int64_t businessId) override;
  std::optional<Logo> logoForHost(const std::string& host) override;

  std::int64_t createBusiness(const Business& business) override;
  bool editBusiness(const Business& business) override;
  bool deleteBusiness(std::int64_t id) override;
  ListingWrite createListing(Listing& listing) override;
  ListingWrite editListing(const Listing& listing) override;
  bool deleteListing(std::int64_t id) override;
  void setLogo(std::int64_t businessId, const Logo& logo) override;

  void setUser(const std::string& username, const std::string& passwordHash,
               std::int64_t changedAt) override;
  std::optional<std::string> passwordHash(const std::string& username) override;
  std::optional<std::int64_t> tokensValidFrom(const std::string& username) override;

  std::optional<NameFailures> sharedNameFailures(const std::string& username) override;
  void nameFailed(const std::string& username, std::int64_t forgetAfterMs) override;

  bool holdsData() override;
  // The database's count of committed writes, and this server's own.
  Version version() override;
  void inTransaction(const std::function<void()>& work) override;
  DirectoryContents contents() override;
  void load(const DirectoryContents& contents) override;
  DirectoryCounts counts() override;

  // The key that signs sign-in tokens, shared by every server on the
  // database; open() makes it once.
  std::string signingKey();
  // Replaces it and ends every token issued so far, on every server.
  void rotateSigningKey(std::int64_t now);
  // Takes `key` (moved in from elsewhere) as the signing key.
  void adoptSigningKey(const std::string& key);

  // For the change listener, on a session of its own: waits up to
  // `timeoutMs` for notices of other sessions' writes and key changes.
  // After connecting (again), `reconnected` says that notices may have been
  // missed. Throws StoreUnavailable when the database is away.
  struct Notices {
    bool reconnected = false;
    bool dataChanged = false;
    bool keyReplaced = false;
  };
  Notices waitForNotices(int timeoutMs);

  struct Param {
    // Not explicit, so that a statement's parameters read as a plain list.
    Param(std::int64_t value) : value(std::to_string(value)) {}
    Param(std::string text) : value(std::move(text)) {}
    Param(const char* text) : value(std::string(text)) {}
    Param(std::optional<std::string> text) : value(std::move(text)) {}
    static Param bytes(std::string data) {
      Param param(std::move(data));
      param.binary = true;
      return param;
    }
    std::optional<std::string> value;
    bool binary = false;
  };
  class Result;
  // One statement with $1… parameters (none: the simple protocol, which
  // takes several statements); `binary` asks for the columns as bytes.
  Result query(const std::string& sql, const std::vector<Param>& params = {}, bool binary = false);

 private:
  class Transaction;

  void connect();
  void drop();
  void waitFor(bool reading, gint64 until, const char* what);
  [[noreturn]] void fail(const std::string& what, PGresult* result);
  void migrate();
  void committed();

  PostgresSettings settings_;
  std::string shownUri_;
  std::shared_ptr<std::atomic<std::int64_t>> commits_;
  PGconn* conn_ = nullptr;
  // Counts the connections made, so that the listener can tell whether the
  // one it listens on is still the one it has.
  std::uint64_t connectionsMade_ = 0;
  std::uint64_t listeningOn_ = 0;
  int transactionDepth_ = 0;
  gint64 deadline_ = 0;
  gint64 retryAt_ = 0;  // no new connection is tried before this
  std::string lastFailure_;
};

// The result of one query; the rows stay while it lives.
class PostgresStore::Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(Result&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  Result& operator=(Result&&) = delete;

  explicit operator bool() const { return result_ != nullptr; }
  void reset(PGresult* result) {
    PQclear(result_);
    result_ = result;
  }
  PGresult* release() { return std::exchange(result_, nullptr); }

  int rows() const { return PQntuples(result_); }
  std::int64_t changed() const;
  bool null(int row, int column) const { return PQgetisnull(result_, row, column) != 0; }
  std::string text(int row, int column) const {
    return {PQgetvalue(result_, row, column),
            static_cast<std::size_t>(PQgetlength(result_, row, column))};
  }
  std::optional<std::string> optionalText(int row, int column) const {
    if (null(row, column)) {
      return std::nullopt;
    }
    return text(row, column);
  }
  std::int64_t integer(int row, int column) const;

  // One row, read by column as the record readers read a row.
  class Row {
   public:
    Row(const Result& result, int row) : result_(result), row_(row) {}
    std::int64_t integer(int column) const { return result_.integer(row_, column); }
    std::string text(int column) const { return result_.text(row_, column); }
    std::optional<std::string> optionalText(int column) const {
      return result_.optionalText(row_, column);
    }

   private:
    const Result& result_;
    int row_;
  };
  Row at(int row) const { return {*this, row}; }

 private:
  PGresult* result_;
};

// A session for work that nothing but this process waits on (starting,
// adding an administrator, copying a directory): no limit on a statement or
// on the work, and a long one on connecting. Opened (see open()).
std::unique_ptr<PostgresStore> openUnhurried(PostgresSettings settings);

// The pool: a bounded number of workers, each with a session of its own,
// which run the work queued by the main loop and hand each result back to
// it. Connections are opened when first needed and again after a failure.
class PostgresPool : public StoreRunner {
 public:
  // `context`: where `done` runs (the main loop's).
  explicit PostgresPool(const PostgresSettings& settings, GMainContext* context = nullptr);
  // Lets the workers finish the work they hold; what is still queued is
  // dropped with its `done`.
  ~PostgresPool() override;
  PostgresPool(const PostgresPool&) = delete;
  PostgresPool& operator=(const PostgresPool&) = delete;

  void run(Work work, Done done) override;

  // Listens, on a session and thread of its own, for the writes of other
  // servers on the database, which then count as changes for this one's
  // reply caches, and for a replaced signing key, which `onKey` gets (on
  // that thread). After the listening session reconnects, notices may have
  // been missed: the data then counts as changed and `onKey` gets the key
  // again.
  void listen(std::function<void(std::string)> onKey);
  // Ends the listening (the destructor does too); `onKey` is not called after.
  void stopListening();

 private:
  struct Job {
    Work work;
    Done done;
    gint64 queuedAt = 0;
  };
  void serve(PostgresStore& session);

  PostgresSettings settings_;
  GMainContext* context_;
  std::shared_ptr<std::atomic<std::int64_t>> commits_ =
      std::make_shared<std::atomic<std::int64_t>>(0);
  std::mutex lock_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<PostgresStore>> sessions_;
  std::vector<std::thread> workers_;
  std::atomic<bool> stopListening_ = false;
  std::thread listener_;
};

}  // namespace kivo::server
