#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "server/records.h"

namespace kivo::server {

// A failure of the storage itself (a broken file, a rejected statement).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The database cannot be reached just now (stopped, restarting, out of
// connections); the same request may succeed a moment later.
class StoreUnavailable : public StoreError {
 public:
  using StoreError::StoreError;
};

struct Logo {
  std::string contentType;
  std::string bytes;
};

// Everything a directory holds, for moving it from one store to another.
struct DirectoryContents {
  struct Administrator {
    std::string username;
    std::string passwordHash;
    std::int64_t tokensValidFrom = 0;
  };
  std::vector<Business> businesses;                  // by id, each with all its listings
  std::vector<std::pair<std::int64_t, Logo>> logos;  // by business id
  std::vector<Administrator> administrators;
  // The highest ids ever given, deleted records' included, so that the
  // target gives none of them again.
  std::int64_t lastBusinessId = 0;
  std::int64_t lastListingId = 0;
};

struct DirectoryCounts {
  std::int64_t businesses = 0;
  std::int64_t listings = 0;
  std::int64_t logos = 0;
  std::int64_t administrators = 0;
  bool operator==(const DirectoryCounts&) const = default;
};

// The directory's storage as the protocol sees it. One object is one
// session (one connection): it is used by one thread at a time. Every write
// method is one transaction, committed before it returns; failures throw
// StoreError (StoreUnavailable when the database is away).
class Store {
 public:
  virtual ~Store() = default;

  // Businesses of the given types (all when empty), ordered by name, without listings.
  virtual std::vector<Business> businessesOfTypes(const std::vector<std::string>& types) = 0;
  // Businesses that have a listing matching both filters (an empty filter
  // matches all), each carrying only its matching listings.
  virtual std::vector<Business> businessesWithListings(
      const std::vector<std::string>& jobTypes, const std::vector<std::string>& offerTypes) = 0;
  virtual std::optional<Business> business(std::int64_t id) = 0;
  virtual std::vector<BusinessName> businessNames() = 0;
  virtual std::optional<Logo> logo(std::int64_t businessId) = 0;
  // The logo of a business whose website has this host (see websiteHost).
  virtual std::optional<Logo> logoForHost(const std::string& host) = 0;

  virtual std::int64_t createBusiness(const Business& business) = 0;
  // False when no business has that id.
  virtual bool editBusiness(const Business& business) = 0;
  // Its listings and logo go with it. False when no business has that id.
  virtual bool deleteBusiness(std::int64_t id) = 0;

  enum class ListingWrite { kDone, kUnknownListing, kUnknownBusiness };
  // Sets listing.id on success.
  virtual ListingWrite createListing(Listing& listing) = 0;
  virtual ListingWrite editListing(const Listing& listing) = 0;
  virtual bool deleteListing(std::int64_t id) = 0;

  virtual void setLogo(std::int64_t businessId, const Logo& logo) = 0;

  // Adds the administrator or changes the password at `changedAt` (seconds
  // since the epoch). Tokens count only when issued at or after the time
  // tokensValidFrom gives: the second after the change, and always later
  // than after the change before, since a token signed within a second
  // carries that second and may predate a change in the same second.
  virtual void setUser(const std::string& username, const std::string& passwordHash,
                       std::int64_t changedAt) = 0;
  virtual std::optional<std::string> passwordHash(const std::string& username) = 0;
  // Nothing for an unknown administrator.
  virtual std::optional<std::int64_t> tokensValidFrom(const std::string& username) = 0;

  // Failed sign-ins of one user name that every server on the database
  // counts together: how many in a row, the last one `msAgo` milliseconds
  // ago. A store that only one server uses keeps none (that server counts).
  struct NameFailures {
    int count = 0;
    std::int64_t msAgo = 0;
  };
  virtual std::optional<NameFailures> sharedNameFailures(const std::string& /*username*/) {
    return std::nullopt;
  }
  // Counts one more failure of `username`; a run of failures ends when the
  // last one is older than `forgetAfterMs`.
  virtual void nameFailed(const std::string& /*username*/, std::int64_t /*forgetAfterMs*/) {}

  // True when any business or administrator is stored.
  virtual bool holdsData() = 0;
  // Changes whenever the stored data may have changed, by this session or
  // by another one on the same database.
  using Version = std::pair<std::int64_t, std::int64_t>;
  virtual Version version() = 0;

  // Runs `work`, whose writes through this session then share one
  // transaction (used for bulk loading).
  virtual void inTransaction(const std::function<void()>& work) = 0;

  // All of it, read in one snapshot.
  virtual DirectoryContents contents() = 0;
  // Into a store that holds nothing, in one transaction: the ids kept, the
  // next ones past the last given.
  virtual void load(const DirectoryContents& contents) = 0;
  virtual DirectoryCounts counts() = 0;
};

// Where the store's work runs: in place for a file on this machine, on
// workers for a database across a network, so that the main loop never
// waits on it.
class StoreRunner {
 public:
  using Work = std::function<void(Store&)>;
  using Done = std::function<void()>;
  virtual ~StoreRunner() = default;

  // Runs `work` with a session, then `done` on the main loop's thread. Work
  // deals with its own errors; `done` may run before run() returns.
  virtual void run(Work work, Done done) = 0;
};

// Runs the work at once on the caller's thread, with one session.
class InPlaceRunner : public StoreRunner {
 public:
  explicit InPlaceRunner(Store& store) : store_(store) {}
  void run(Work work, Done done) override {
    work(store_);
    done();
  }

 private:
  Store& store_;
};

}  // namespace kivo::server
