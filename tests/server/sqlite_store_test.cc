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
    gchar* dir = g_dir_make_tmp("kivo-sqlite-store-test-XXXXXX", nullptr);
    dir_ = dir;
    g_free(dir);
    path_ = dir_ + "/db.sqlite3";
  }
  void TearDown() override {
    for (const char* suffix : {"", "-wal", "-shm"}) {
      g_remove((path_ + suffix).c_str());
    }
    g_rmdir(dir_.c_str());
  }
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
      "CREATE TABLE users(username TEXT PRIMARY KEY, password_hash TEXT NOT NULL);"
      "INSERT INTO users VALUES('admin', 'stored-hash');"
      "PRAGMA user_version = 1");
  SqliteStore db(path_);
  EXPECT_EQ(db.passwordHash("admin"), "stored-hash");
  EXPECT_EQ(db.tokensValidFrom("admin"), 0) << "tokens issued before the upgrade stay valid";
  EXPECT_EQ(db.tokensValidFrom("nobody"), std::nullopt);

  // Each change counts tokens from a later second than the one before, even
  // within one second.
  db.setUser("admin", "new-hash", 1'700'000'000);
  EXPECT_EQ(db.passwordHash("admin"), "new-hash");
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'001);
  db.setUser("admin", "newer-hash", 1'700'000'000);
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'002);
  db.setUser("admin", "later-hash", 1'700'000'100);
  EXPECT_EQ(db.tokensValidFrom("admin"), 1'700'000'101);
}

TEST_F(SqliteStoreFile, ADatabaseOfANewerServerIsRefusedUntouched) {
  { SqliteStore db(path_); }
  execRaw("PRAGMA user_version = 99");
  EXPECT_THROW(SqliteStore db(path_), StoreError);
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
    db.createBusiness(business);
    db.setLogo(12345, {"image/png", "x"});  // no such business
  }),
               StoreError);
  EXPECT_EQ(db.businessNames().size(), 0u);  // nameless businesses are not listed
  EXPECT_TRUE(db.business(id).has_value());
  EXPECT_FALSE(db.business(id + 1).has_value());
}

}  // namespace
}  // namespace kivo::server
