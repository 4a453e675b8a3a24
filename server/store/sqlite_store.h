#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "server/store/store.h"

namespace kivo::server {

// The directory in one SQLite file in WAL mode with foreign keys on, for
// one school: the default, and the demo's. Used on the server's main loop
// (InPlaceRunner): a local file answers in far less time than a request
// takes to arrive.
class SqliteStore : public Store {
 public:
  // Opens or creates the file and brings its schema up to date.
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  static constexpr int kSchemaVersion = 3;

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

  bool holdsData() override;
  // data_version moves with other connections' commits, the second with ours.
  Version version() override;
  void inTransaction(const std::function<void()>& work) override;
  DirectoryContents contents() override;
  void load(const DirectoryContents& contents) override;
  DirectoryCounts counts() override;

  // "ok" when the file is sound, else SQLite's report.
  std::string integrityCheck();
  // A copy of the whole file, consistent as of one moment, made while other
  // connections go on using it (SQLite's online backup). The target file
  // must hold no directory yet.
  void backupTo(const std::string& path);

 private:
  class Statement;
  class Query;
  class Transaction {
   public:
    explicit Transaction(SqliteStore& db);
    ~Transaction();
    void commit();

   private:
    SqliteStore& db_;
    bool open_ = true;
  };

  Query prepare(const std::string& sql);
  void exec(const char* sql);
  void migrate();
  void loadListings(Business& business);
  // A record's columns after its id, in the order the INSERT and UPDATE
  // statements name them.
  static Query& bindColumns(Query& query, const Business& business);
  static Query& bindColumns(Query& query, const Listing& listing);
  // The one INSERT of each record: for a new one and for a copy's.
  void insertBusiness(std::int64_t id, const Business& business);
  void insertListing(std::int64_t id, const Listing& listing);
  // The id for a new row of `table`, in the transaction open.
  std::int64_t nextId(const char* table);

  sqlite3* db_ = nullptr;
  int transactionDepth_ = 0;
  std::int64_t commits_ = 0;
  std::map<std::string, std::unique_ptr<Statement>> statements_;
};

}  // namespace kivo::server
