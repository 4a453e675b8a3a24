/*
 * Moves a whole directory between two stores by one of two routes. When both places are SQLite,
 * the database goes over by online backup and the copy is then checked for integrity. Otherwise
 * the contents are read into memory, loaded into the target, and the target's counts are compared
 * with what was read. On both routes the data is written first and the signing key handed over
 * after it.
 */
#include "server/store/store_copy.h"

#include <glib.h>

#include <memory>
#include <stdexcept>

#include "server/data_directory.h"
#include "server/store/postgres_store.h"
#include "server/store/sqlite_store.h"

namespace kivo::server {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";

bool isSqlite(const std::string& place) {
  return place.starts_with(kSqlitePrefix);
}

// Meant for a place that isSqlite accepts: it drops the first seven characters without looking, so
// "sqlite:data" gives "data".
std::string folderOf(const std::string& place) {
  return place.substr(kSqlitePrefix.size());
}

std::string shown(const std::string& place) {
  return isSqlite(place) ? place : uriWithoutPassword(place);
}

void checkPlace(const std::string& place) {
  // The conditional picks one test per kind: "sqlite:" with nothing after it fails, and anything
  // else must begin with one of the two URI schemes.
  if (isSqlite(place) ? folderOf(place).empty()
                      : !place.starts_with("postgresql://") && !place.starts_with("postgres://")) {
    throw std::runtime_error("copy takes sqlite:DIR or a postgresql:// URI, not " + shown(place));
  }
}

// A source data directory must be there already, with its database.
std::string existingDatabase(const std::string& place) {
  DataDirectory data(folderOf(place));
  auto path = data.databasePath();
  if (!g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR)) {
    throw std::runtime_error("no directory database in " + folderOf(place));
  }
  return path;
}

// `source` matters only for SQLite: a source must already have its database file, while a target's
// path is passed on without that test.
std::unique_ptr<Store> openPlace(const std::string& place, bool source) {
  if (isSqlite(place)) {
    return std::make_unique<SqliteStore>(source ? existingDatabase(place)
                                                : DataDirectory(folderOf(place)).databasePath());
  }
  PostgresSettings settings;
  settings.uri = place;
  return openUnhurried(settings);
}

DirectoryCounts countsOf(const DirectoryContents& contents) {
  DirectoryCounts counts;
  counts.businesses = static_cast<std::int64_t>(contents.businesses.size());
  // Listings are nested in their business, so their number is a sum: businesses with 3 and 4
  // listings add 7.
  for (const auto& business : contents.businesses) {
    counts.listings += static_cast<std::int64_t>(business.listings.size());
  }
  counts.logos = static_cast<std::int64_t>(contents.logos.size());
  counts.administrators = static_cast<std::int64_t>(contents.administrators.size());
  return counts;
}

DirectoryCounts backup(const std::string& from, const std::string& to) {
  DataDirectory source(folderOf(from));
  DataDirectory target(folderOf(to));
  {
    SqliteStore database(existingDatabase(from));
    database.backupTo(target.databasePath());
  }
  target.adoptSigningKey(source.signingKey());
  // Opens the target anew, so that the check and the returned counts come from what was written,
  // not from the source.
  SqliteStore copy(target.databasePath());
  auto report = copy.integrityCheck();
  if (report != "ok") {
    throw std::runtime_error("the copy in " + folderOf(to) + " is not sound: " + report);
  }
  return copy.counts();
}

}  // namespace

DirectoryCounts copyDirectory(const std::string& from, const std::string& to) {
  checkPlace(from);
  checkPlace(to);
  if (from == to) {
    throw std::runtime_error("copy needs two different places");
  }
  if (isSqlite(from) && isSqlite(to)) {
    return backup(from, to);
  }
  auto source = openPlace(from, true);
  auto contents = source->contents();
  // The tokens signed before the move go on counting after it: the key
  // moves along, from the data directory or from the database.
  std::string signingKey = isSqlite(from) ? DataDirectory(folderOf(from)).signingKey()
                                          : dynamic_cast<PostgresStore&>(*source).signingKey();
  // The source is closed before the target is opened; `contents` and `signingKey` hold what the
  // rest needs from it.
  source.reset();
  auto target = openPlace(to, false);
  try {
    // The key follows the load, so when the load throws, the key is not handed over.
    target->load(contents);
    if (isSqlite(to)) {
      DataDirectory(folderOf(to)).adoptSigningKey(signingKey);
    } else {
      dynamic_cast<PostgresStore&>(*target).adoptSigningKey(signingKey);
    }
  } catch (const StoreError& error) {
    throw std::runtime_error(shown(to) + ": " + error.what());
  }
  auto expected = countsOf(contents);
  auto found = target->counts();
  if (!(found == expected)) {
    throw std::runtime_error(
        "the copy in " + shown(to) + " holds " + std::to_string(found.businesses) +
        " businesses, " + std::to_string(found.listings) + " listings, " +
        std::to_string(found.logos) + " logos and " + std::to_string(found.administrators) +
        " administrators, not what was read");
  }
  return found;
}

}  // namespace kivo::server
