#include "server/store/sqlite_store.h"

#include <glib.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace kivo::server {
namespace {

class SqliteStoreFile : public testing::Test {
 protected:
  void SetUp() override {
    // GLib replaces the XXXXXX with a unique suffix and returns a string the caller owns, hence
    // the copy and the g_free.
    gchar* dir = g_dir_make_tmp("kivo-sqlite-store-test-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/db.sqlite3";
  }
  void TearDown() override {
    // SQLite may leave -wal and -shm files beside the database, and g_rmdir removes only an empty
    // directory. Removing a file that does not exist merely returns an error, which is ignored.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      g_remove((path_ + suffix).c_str());
    }
    g_rmdir(dir_.c_str());
  }
  // Works on a connection of its own and creates the file if there is none, so a test can lay down
  // a schema before the first SqliteStore is built.
  void execRaw(const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }

  std::string dir_;
  std::string path_;
};

TEST_F(SqliteStoreFile, SchemaIsCreatedOnceAndKeptAcrossOpenings) {
  std::int64_t id = 0;
  {
    // The inner scope closes this store before the file is opened a second time.
    SqliteStore db(path_);
    Business business;
    business.type = "food";
    business.locationName = "x";
    id = db.createBusiness(business);
  }
  SqliteStore again(path_);
  EXPECT_TRUE(again.business(id).has_value());
  EXPECT_EQ(again.integrityCheck(), "ok");
}

TEST_F(SqliteStoreFile, AnAdministratorOfTheFirstSchemaKeepsTheirPasswordAndTokens) {
  execRaw(
      "CREATE TABLE businesses(id INTEGER PRIMARY KEY);"
      "CREATE TABLE listings(id INTEGER PRIMARY KEY);"
      "CREATE TABLE users(username TEXT PRIMARY KEY, password_hash TEXT NOT NULL);"
      "INSERT INTO users VALUES('admin', 'stored-hash');"
      "PRAGMA user_version = 1");
  SqliteStore db(path_);
  EXPECT_EQ(db.passwordHash("admin"), "stored-hash");
  EXPECT_EQ(db.tokensValidFrom("admin"), 0) << "tokens issued before the upgrade stay valid";
  // An unknown user gives nullopt, which is distinct from the 0 of a user whose tokens have no
  // lower bound.
  EXPECT_EQ(db.tokensValidFrom("nobody"), std::nullopt);

  // Each change counts tokens from a later second than the one before, even
  // within one second.
  db.setUser("admin", "new-hash", 1'700'000'000);
  EXPECT_EQ(db.passwordHash("admin"), "new-hash");
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'001);
  db.setUser("admin", "newer-hash", 1'700'000'000);
  // The same clock value as before still moves the bound on by one, from ...001 to ...002; the
  // next change, at ...100, gives ...101.
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'002);
  db.setUser("admin", "later-hash", 1'700'000'100);
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'101);
}

TEST_F(SqliteStoreFile, IdsOfDeletedRecordsAreNotGivenAgainAcrossAnUpgrade) {
  // A directory of the second schema, whose newest business and listing
  // were deleted before the upgrade: their ids cannot be known any more,
  // but ids after the upgrade start past what is stored.
  execRaw(
      "CREATE TABLE businesses(id INTEGER PRIMARY KEY, name TEXT, description TEXT,"
      " type TEXT NOT NULL, website TEXT, website_host TEXT, contact_name TEXT,"
      " contact_email TEXT, contact_phone TEXT, notes TEXT, location_name TEXT NOT NULL,"
      " location_address TEXT);"
      "CREATE TABLE listings(id INTEGER PRIMARY KEY, business_id INTEGER NOT NULL"
      " REFERENCES businesses(id) ON DELETE CASCADE, name TEXT NOT NULL, description TEXT NOT"
      " NULL, type TEXT NOT NULL, offer_type TEXT NOT NULL, wage TEXT, link TEXT);"
      "CREATE TABLE logos(business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE"
      " CASCADE, content_type TEXT NOT NULL, bytes BLOB NOT NULL);"
      "CREATE TABLE users(username TEXT PRIMARY KEY, password_hash TEXT NOT NULL,"
      " tokens_valid_from INTEGER NOT NULL DEFAULT 0);"
      "INSERT INTO businesses(id, type, location_name) VALUES(4, 'food', 'x');"
      "INSERT INTO listings VALUES(9, 4, 'n', 'd', 'retail', 'job', NULL, NULL);"
      "PRAGMA user_version = 2");
  SqliteStore db(path_);
  Business business;
  business.type = "shop";
  business.locationName = "y";
  auto first = db.createBusiness(business);
  // The highest stored business id is 4 and the highest listing id is 9, so the next ones are 5
  // and 10.
  EXPECT_EQ(first, 5);
  Listing listing;
  listing.businessId = first;
  listing.name = "n";
  listing.description = "d";
  listing.type = "retail";
  listing.offerType = "job";
  ASSERT_EQ(db.createListing(listing), Store::ListingWrite::kDone);
  EXPECT_EQ(listing.id, 10);

  // The newest of each deleted, then a new one of each: fresh ids.
  ASSERT_TRUE(db.deleteListing(listing.id));
  ASSERT_TRUE(db.deleteBusiness(first));
  // A plain INTEGER PRIMARY KEY would hand out 5 again here, one past the highest id still stored.
  EXPECT_EQ(db.createBusiness(business), 6);
  // Business 5 is gone, so the listing goes to the one carried over from the old schema.
  listing.businessId = 4;
  ASSERT_EQ(db.createListing(listing), Store::ListingWrite::kDone);
  EXPECT_EQ(listing.id, 11);
}

TEST_F(SqliteStoreFile, ADatabaseOfANewerServerIsRefusedUntouched) {
  { SqliteStore db(path_); }
  execRaw("PRAGMA user_version = 99");
  EXPECT_THROW(SqliteStore db(path_), StoreError);
  // Read through a raw connection, because SqliteStore refuses to open this file.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), 99);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(SqliteStoreFile, AFailedWriteLeavesNothingBehind) {
  SqliteStore db(path_);
  Business business;
  business.type = "food";
  business.locationName = "x";
  auto id = db.createBusiness(business);
  // A constraint failure in the middle of a bulk load rolls all of it back.
  EXPECT_THROW(db.inTransaction([&] {
    // This insert succeeds inside the transaction and is undone only because the logo after it
    // fails.
    db.createBusiness(business);
    db.setLogo(12345, {"image/png", "x"});  // no such business
  }),
               StoreError);
  EXPECT_EQ(db.businessNames().size(), 0u);  // nameless businesses are not listed
  EXPECT_TRUE(db.business(id).has_value());
  // The business created in the transaction would have had the next id; it has to be looked up by
  // id, as a nameless one is missing from businessNames either way.
  EXPECT_FALSE(db.business(id + 1).has_value());
}

}  // namespace
}  // namespace kivo::server
