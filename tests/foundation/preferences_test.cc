/*
 * Exercises the JSON-backed preferences store against real files: what it reads, what it writes,
 * and how it behaves when the file, the disk or the lock gets in the way. Loads and writes report
 * through callbacks, so the tests start an operation and then use runUntil to wait for a flag or
 * counter the callback sets. Most tests end by loading the file into a second store, which shows
 * what reached the disk and not just what the first store holds in memory.
 */
#include "app/core/preferences.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>

#include "tests/foundation/test_support.h"

namespace fs = std::filesystem;
using kivo::Preferences;
using kivo::test::readText;
using kivo::test::runUntil;
using kivo::test::writeText;

namespace {

// Turns the callback-based load into a blocking call. If the callback does not come in time, the
// expectation fails and the result is null.
Preferences::Ptr loadFrom(const fs::path& path) {
  Preferences::Ptr loaded;
  Preferences::load(path.string(), [&](const Preferences::Ptr& p) { loaded = p; });
  EXPECT_TRUE(runUntil([&] { return loaded != nullptr; }));
  return loaded;
}

// The caller's lambda gets the completion callback and must pass it to the change it makes,
// otherwise the wait times out. A failed ASSERT here leaves only this helper, so the calling test
// goes on.
void waitForWrite(const std::function<void(Preferences::Done)>& change) {
  bool written = false;
  change([&] { written = true; });
  ASSERT_TRUE(runUntil([&] { return written; }));
}

class PreferencesTest : public ::testing::Test {
 protected:
  // Must stay declared before file_, whose initializer takes its path from it.
  kivo::test::TempDir dir_;
  // The velmora directory does not exist at first. Tests that prepare a file create it themselves;
  // the others rely on the store to do so.
  fs::path file_ = dir_.path() / "velmora" / "preferences.json";
};

TEST_F(PreferencesTest, ValuesSurviveAReloadInAPrivateFile) {
  auto preferences = loadFrom(file_);
  EXPECT_FALSE(preferences->getBool("isDark"));
  // No callback is passed here: the wait on the next change has to cover this value too, as the
  // reload checks.
  preferences->setString("username", "admin");
  waitForWrite([&](auto done) { preferences->setBool("isDark", true, done); });

  auto reloaded = loadFrom(file_);
  EXPECT_EQ(reloaded->getBool("isDark"), true);
  EXPECT_EQ(reloaded->getString("username"), "admin");

  struct stat info {};
  ASSERT_EQ(stat(file_.c_str(), &info), 0);
  // The mask drops the file type bits, leaving the permissions: owner only, for the file and for
  // its directory below.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(file_.parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(PreferencesTest, BadFilesReadAsEmpty) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"corrupt JSON", [](const fs::path& p) { writeText(p, "{\"isDark\": tru"); }},
      {"not an object", [](const fs::path& p) { writeText(p, "[true]"); }},
      {"binary", [](const fs::path& p) { writeText(p, std::string("\0\xff\xfe{", 4)); }},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
      {"too big",
       [](const fs::path& p) {
         // This is valid JSON with a real isDark value, so only its size, a little over 2 << 20 =
         // 2,097,152 bytes, can make it read as empty.
         writeText(p, "{\"isDark\": true, \"pad\": \"" + std::string(2 << 20, 'x') + "\"}");
       }},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh directory. Without this the directory made at file_ by one
    // case would block the file written by the next.
    fs::remove_all(file_.parent_path());
    fs::create_directories(file_.parent_path());
    c.make(file_);
    auto preferences = loadFrom(file_);
    ASSERT_TRUE(preferences) << c.name;
    // Asking for the key itself tells an ignored file from one that was read, since several of the
    // cases mention isDark.
    EXPECT_FALSE(preferences->containsKey("isDark")) << c.name;
  }
}

TEST_F(PreferencesTest, AValueOfAnotherTypeReadsAsMissing) {
  fs::create_directories(file_.parent_path());
  // Each value is close to the wanted type but not of it: a string and a number where a bool is
  // read, a bool where a string is read. None may be converted.
  writeText(file_, R"({"isDark": "true", "rememberMe": 1, "username": false})");
  auto preferences = loadFrom(file_);
  EXPECT_FALSE(preferences->getBool("isDark"));
  EXPECT_FALSE(preferences->getBool("rememberMe"));
  EXPECT_FALSE(preferences->getString("username"));
}

TEST_F(PreferencesTest, QuickChangesEndWithTheLastValues) {
  auto preferences = loadFrom(file_);
  int written = 0;
  for (int i = 0; i < 20; ++i)
    preferences->setBool("isDark", i % 2 == 0, [&] { ++written; });
  preferences->setString("username", "last", [&] { ++written; });
  // Every change must report back, even one overtaken by a later one: 20 toggles and one string
  // make 21. The last toggle has i = 19, which is odd, so isDark ends as false.
  ASSERT_TRUE(runUntil([&] { return written == 21; }));
  auto reloaded = loadFrom(file_);
  EXPECT_EQ(reloaded->getBool("isDark"), false);
  EXPECT_EQ(reloaded->getString("username"), "last");
}

TEST_F(PreferencesTest, AFailedWriteKeepsThePreviousFile) {
  auto preferences = loadFrom(file_);
  waitForWrite([&](auto done) { preferences->setBool("isDark", true, done); });
  const std::string before = readText(file_);

  // Writes past a few bytes fail (EFBIG), as on a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit original{};
  getrlimit(RLIMIT_FSIZE, &original);
  rlimit tiny = original;
  // Only the soft limit drops, so the process may raise it again without privileges. Eight bytes
  // is less than any file holding these values needs.
  tiny.rlim_cur = 8;
  setrlimit(RLIMIT_FSIZE, &tiny);
  // The callback has to run after a failed write as well, or this wait would time out.
  waitForWrite([&](auto done) { preferences->setString("username", std::string(100, 'u'), done); });
  // The limit applies to the whole process, so it is lifted before anything else writes a file.
  setrlimit(RLIMIT_FSIZE, &original);

  EXPECT_EQ(readText(file_), before);
  for (const auto& entry : fs::directory_iterator(file_.parent_path()))
    EXPECT_TRUE(entry.path() == file_ || entry.path().extension() == ".lock")
        << "temporary file left: " << entry.path();
  // The store goes on with the value in memory.
  EXPECT_EQ(preferences->getString("username"), std::string(100, 'u'));
}

TEST_F(PreferencesTest, AStuckLockHolderDelaysAWriteOnlyForAWhile) {
  auto preferences = loadFrom(file_);
  // This first write also makes the .lock file exist, which the open below needs because it does
  // not pass O_CREAT.
  waitForWrite([&](auto done) { preferences->setBool("isDark", true, done); });
  // Another program holding the lock and never letting go.
  const int holder = open((file_.string() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  // A flock lock belongs to the open file description, so this descriptor conflicts with the
  // store's own one even within the same process.
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const auto start = std::chrono::steady_clock::now();
  bool written = false;
  preferences->setString("username", "admin", [&] { written = true; });
  // The wait is longer than the 5 seconds allowed below, so a store that gives up late still
  // finishes here and fails on the time check.
  EXPECT_TRUE(runUntil([&] { return written; }, std::chrono::seconds(10)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(readText(file_).find("admin"), std::string::npos) << "written without the lock";
  EXPECT_EQ(preferences->getString("username"), "admin");
  // Closing the only descriptor of this open file releases the lock, so the next write can take
  // it.
  close(holder);
  // Given up, not lost: the change goes with the next write.
  waitForWrite([&](auto done) { preferences->setBool("isDark", false, done); });
  EXPECT_EQ(loadFrom(file_)->getString("username"), "admin");
}

TEST_F(PreferencesTest, TwoStoresOnOneFileKeepEachOthersChanges) {
  // Two windows of the program: each loaded the file before the other wrote.
  auto first = loadFrom(file_);
  auto second = loadFrom(file_);
  waitForWrite([&](auto done) { first->setBool("isDark", true, done); });
  waitForWrite([&](auto done) { second->setString("username", "admin", done); });
  // The key was never set, yet the removal still goes through a write, and that is how the first
  // store picks up the username the second one saved.
  waitForWrite([&](auto done) { first->remove("rememberMe", done); });

  auto reloaded = loadFrom(file_);
  EXPECT_EQ(reloaded->getBool("isDark"), true);
  EXPECT_EQ(reloaded->getString("username"), "admin");
  EXPECT_EQ(first->getString("username"), "admin") << "a write takes in the file's other values";

  // Changes made while a write is in flight are neither lost nor undone by it.
  int written = 0;
  // Three changes from two stores start without waiting in between. Each touches a different key,
  // so all three must be in the file whatever order the writes take.
  first->setString("username", "one", [&] { ++written; });
  second->setBool("isDark", false, [&] { ++written; });
  first->setBool("rememberMe", true, [&] { ++written; });
  ASSERT_TRUE(runUntil([&] { return written == 3; }));
  reloaded = loadFrom(file_);
  EXPECT_EQ(reloaded->getString("username"), "one");
  EXPECT_EQ(reloaded->getBool("isDark"), false);
  EXPECT_EQ(reloaded->getBool("rememberMe"), true);
  EXPECT_EQ(first->getBool("rememberMe"), true);
}

TEST_F(PreferencesTest, ASymlinkAtTheNameIsNeitherReadNorWrittenThrough) {
  fs::create_directories(file_.parent_path());
  const fs::path elsewhere = dir_.path() / "elsewhere.json";
  writeText(elsewhere, R"({"isDark": true})");
  fs::create_symlink(elsewhere, file_);

  auto preferences = loadFrom(file_);
  EXPECT_FALSE(preferences->containsKey("isDark"));
  // The value differs from the true in the link's target, so writing through the link would change
  // that file and show in the next check.
  waitForWrite([&](auto done) { preferences->setBool("isDark", false, done); });
  EXPECT_EQ(readText(elsewhere), R"({"isDark": true})");
  // The link itself must have been replaced by a file of the store's own.
  EXPECT_FALSE(fs::is_symlink(file_));
}

TEST_F(PreferencesTest, TheProcessInstanceIsLoadedOnce) {
  fs::create_directories(file_.parent_path());
  writeText(file_, R"({"isDark": true})");
  // The instance is shared by the whole process, so it is first pointed at this test's file.
  Preferences::resetInstance(file_.string());
  Preferences::Ptr first;
  Preferences::Ptr second;
  Preferences::getInstance([&](const Preferences::Ptr& p) { first = p; });
  // Requested before the test waits for the first one, so both callbacks must receive the same
  // object; the comparison below is of pointers.
  Preferences::getInstance([&](const Preferences::Ptr& p) { second = p; });
  ASSERT_TRUE(runUntil([&] { return first && second; }));
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->getBool("isDark"), true);
  Preferences::Ptr third;
  Preferences::getInstance([&](const Preferences::Ptr& p) { third = p; });
  // There is no runUntil before this check, so the callback has to run inside the getInstance
  // call.
  EXPECT_EQ(third, first) << "a loaded instance is handed out at once";
}

}  // namespace
