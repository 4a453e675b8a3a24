#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/records.h"

namespace kivo::server {

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Logo {
  std::string contentType;
  std::string bytes;
};

// The directory's storage: one SQLite file in WAL mode with foreign keys on.
// All calls come from the server's main loop thread. Every write method is
// one transaction; failures of SQLite itself throw DatabaseError.
class Database {
 public:
  // Opens or creates the file and brings its schema up to date.
  explicit Database(const std::string& path);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  static constexpr int kSchemaVersion = 2;

  // Businesses of the given types (all when empty), ordered by name, without listings.
  std::vector<Business> businessesOfTypes(const std::vector<std::string>& types);
  // Businesses that have a listing matching both filters (an empty filter
  // matches all), each carrying only its matching listings.
  std::vector<Business> businessesWithListings(const std::vector<std::string>& jobTypes,
                                               const std::vector<std::string>& offerTypes);
  std::optional<Business> business(std::int64_t id);
  std::vector<BusinessName> businessNames();
  std::optional<Logo> logo(std::int64_t businessId);
  // The logo of a business whose website has this host (see websiteHost).
  std::optional<Logo> logoForHost(const std::string& host);

  std::int64_t createBusiness(const Business& business);
  // False when no business has that id.
  bool editBusiness(const Business& business);
  // Its listings and logo go with it. False when no business has that id.
  bool deleteBusiness(std::int64_t id);

  enum class ListingWrite { kDone, kUnknownListing, kUnknownBusiness };
  // Sets listing.id on success.
  ListingWrite createListing(Listing& listing);
  ListingWrite editListing(const Listing& listing);
  bool deleteListing(std::int64_t id);

  void setLogo(std::int64_t businessId, const Logo& logo);

  // Adds the administrator or changes the password at `changedAt` (seconds
  // since the epoch). Tokens count only when issued at or after the time
  // tokensValidFrom gives: the second after the change, and always later
  // than after the change before, since a token signed within a second
  // carries that second and may predate a change in the same second.
  void setUser(const std::string& username, const std::string& passwordHash,
               std::int64_t changedAt);
  std::optional<std::string> passwordHash(const std::string& username);
  // Nothing for an unknown administrator.
  std::optional<std::int64_t> tokensValidFrom(const std::string& username);

  // True when any business or administrator is stored.
  bool holdsData();
  // Changes whenever the stored data may have changed, by this connection or
  // by another process on the same file.
  std::pair<std::int64_t, std::int64_t> version();
  // "ok" when the file is sound, else SQLite's report.
  std::string integrityCheck();

  // Runs `work` inside one transaction (used for bulk loading).
  template <typename Work>
  void inTransaction(Work&& work) {
    Transaction transaction(*this);
    work();
    transaction.commit();
  }

 private:
  class Statement;
  class Query;
  class Transaction {
   public:
    explicit Transaction(Database& db);
    ~Transaction();
    void commit();

   private:
    Database& db_;
    bool open_ = true;
  };

  Query prepare(const std::string& sql);
  void exec(const char* sql);
  void migrate();
  void loadListings(Business& business);

  sqlite3* db_ = nullptr;
  int transactionDepth_ = 0;
  std::int64_t commits_ = 0;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace kivo::server
