#include "server/store/sqlite_store.h"

#include <array>
#include <utility>

#include "server/store/record_rows.h"

namespace kivo::server {

// A prepared statement kept for the life of the connection; every use starts
// with a reset, so a statement left half-stepped by an exception is harmless.
class SqliteStore::Statement {
 public:
  // A throw here means the destructor will not run; nothing leaks, because SQLite leaves the
  // statement pointer null when preparing fails.
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT,
                           &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("prepare: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // A reset keeps the old bindings, so they are cleared separately; otherwise a parameter left
  // unbound would silently reuse the last caller's value. The result of the reset is ignored
  // because it repeats the error of the previous step, which has been thrown already. Parameters
  // count from 1 in SQLite, columns from 0.
  Statement& start() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    next_ = 1;
    return *this;
  }
  Statement& bind(std::int64_t value) {
    check(sqlite3_bind_int64(stmt_, next_++, value));
    return *this;
  }
  // SQLITE_TRANSIENT makes SQLite take its own copy, so callers may bind temporaries that are gone
  // before the first step.
  Statement& bind(const std::string& value) {
    check(sqlite3_bind_text(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // An absent value becomes SQL NULL, while a present but empty string stays an empty text;
  // optionalText() keeps the two apart on the way back.
  Statement& bind(const std::optional<std::string>& value) {
    if (value) {
      return bind(*value);
    }
    check(sqlite3_bind_null(stmt_, next_++));
    return *this;
  }
  // Needs its own name because text and bytes are both std::string here. An empty string is bound
  // as a blob of length zero, not as NULL, so a NOT NULL column accepts it.
  Statement& bindBlob(const std::string& value) {
    check(sqlite3_bind_blob(stmt_, next_++, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // True while a row is there.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
      return true;
    }
    // Anything but a row or the end is a failure, including a lock that outlasted the busy timeout
    // and a broken constraint. After false, a further step would run the statement again from the
    // beginning.
    if (rc != SQLITE_DONE) {
      throw StoreError(std::string("step: ") + sqlite3_errmsg(db_));
    }
    return false;
  }
  void run() {
    while (step()) {
    }
  }
  std::int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
  // The text is fetched before its length is asked for, since fetching may convert the value and
  // change its size. Taking the length from SQLite keeps zero bytes inside the text. NULL comes
  // back as an empty string; use optionalText() where the difference matters.
  std::string text(int column) const {
    auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return data == nullptr ? std::string() : std::string(data, sqlite3_column_bytes(stmt_, column));
  }
  std::optional<std::string> optionalText(int column) const {
    if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) {
      return std::nullopt;
    }
    return text(column);
  }
  // SQLite returns a null pointer for a blob of length zero as well as for NULL, so both come back
  // as an empty string.
  std::string blob(int column) const {
    auto* data = static_cast<const char*>(sqlite3_column_blob(stmt_, column));
    return data == nullptr ? std::string() : std::string(data, sqlite3_column_bytes(stmt_, column));
  }

 private:
  // The message belongs to the connection and is replaced by later calls on it, so it is read at
  // once.
  void check(int rc) {
    if (rc != SQLITE_OK) {
      throw StoreError(std::string("bind: ") + sqlite3_errmsg(db_));
    }
  }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  int next_ = 1;
};

// One use of a statement; leaving it resets the statement, so no read stays
// open between requests.
class SqliteStore::Query {
 public:
  explicit Query(Statement& statement) : statement_(&statement.start()) {}
  ~Query() {
    if (statement_ != nullptr) {
      statement_->start();
    }
  }
  // The source gives up its statement, so that its destructor does not reset the one the new
  // object is using.
  Query(Query&& other) noexcept : statement_(std::exchange(other.statement_, nullptr)) {}
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;
  Query& operator=(Query&&) = delete;

  // Returns a reference to allow chains on a temporary, as in prepare(...).bind(id).run(). The
  // temporary lives to the end of the full expression, and the statement is reset there.
  template <typename Value>
  Query& bind(const Value& value) {
    statement_->bind(value);
    return *this;
  }
  Query& bindBlob(const std::string& value) {
    statement_->bindBlob(value);
    return *this;
  }
  bool step() { return statement_->step(); }
  void run() { statement_->run(); }
  std::int64_t integer(int column) const { return statement_->integer(column); }
  std::string text(int column) const { return statement_->text(column); }
  std::optional<std::string> optionalText(int column) const {
    return statement_->optionalText(column);
  }
  std::string blob(int column) const { return statement_->blob(column); }

 private:
  Statement* statement_;
};

namespace {

// Schema steps; the database's user_version counts how many have run.
constexpr std::array<const char*, SqliteStore::kSchemaVersion> kMigrations = {
    R"sql(
CREATE TABLE businesses(
  id INTEGER PRIMARY KEY,
  name TEXT,
  description TEXT,
  type TEXT NOT NULL,
  website TEXT,
  website_host TEXT,
  contact_name TEXT,
  contact_email TEXT,
  contact_phone TEXT,
  notes TEXT,
  location_name TEXT NOT NULL,
  location_address TEXT
);
CREATE INDEX businesses_by_type ON businesses(type);
CREATE INDEX businesses_by_host ON businesses(website_host);
CREATE TABLE listings(
  id INTEGER PRIMARY KEY,
  business_id INTEGER NOT NULL REFERENCES businesses(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  type TEXT NOT NULL,
  offer_type TEXT NOT NULL,
  wage TEXT,
  link TEXT
);
CREATE INDEX listings_by_business ON listings(business_id);
CREATE TABLE logos(
  business_id INTEGER PRIMARY KEY REFERENCES businesses(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL
);
CREATE TABLE users(
  username TEXT PRIMARY KEY,
  password_hash TEXT NOT NULL
);
)sql",
    // Tokens issued before an administrator's password changed stop counting.
    R"sql(
ALTER TABLE users ADD COLUMN tokens_valid_from INTEGER NOT NULL DEFAULT 0;
)sql",
    // Ids are never given twice: SQLite alone would give the id of the
    // newest record again once it is deleted, and a client still holding
    // the old one would then edit, or add listings to, a different record.
    R"sql(
CREATE TABLE id_sequences(name TEXT PRIMARY KEY, last_id INTEGER NOT NULL);
INSERT INTO id_sequences SELECT 'businesses', coalesce(max(id), 0) FROM businesses;
INSERT INTO id_sequences SELECT 'listings', coalesce(max(id), 0) FROM listings;
)sql",
};

// Names first (case-insensitively), nameless ones last, ties by age.
constexpr const char* kBusinessOrder = " ORDER BY b.name IS NULL, b.name COLLATE NOCASE, b.id";

// Gives "?,?,?" for 3 and an empty string for 0. Just the number of values enters the SQL text;
// the values themselves are bound.
std::string placeholders(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) {
    text += i == 0 ? "?" : ",?";
  }
  return text;
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    // SQLite usually hands out a connection even when opening fails, and it carries the message;
    // the pointer is null when there was no memory for one. Closing is needed in the first case
    // and does nothing in the second.
    std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    throw StoreError("cannot open " + path + ": " + message);
  }
  try {
    // Set first, because the journal mode change and the migration below may already have to wait
    // up to 5000 ms for another connection's lock.
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // FULL: a write acknowledged to a client has reached the disk.
    exec("PRAGMA synchronous=FULL");
    // This setting belongs to the connection, not to the file, and SQLite ignores it inside a
    // transaction, so it comes before migrate(). Without it, deleting a business would leave its
    // listings and logo behind.
    exec("PRAGMA foreign_keys=ON");
    migrate();
  } catch (...) {
    // Statements still prepared would keep the connection open.
    statements_.clear();
    // The destructor does not run for an object whose constructor threw, so the connection has to
    // be closed here.
    sqlite3_close(db_);
    throw;
  }
}

SqliteStore::~SqliteStore() {
  // Members are destroyed after this body has run, which would be too late: sqlite3_close refuses
  // to close a connection that still has statements.
  statements_.clear();
  sqlite3_close(db_);
}

// Runs one or more statements whose rows are of no interest. The error message is allocated by
// SQLite, so it is copied and then freed before the throw.
void SqliteStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "unknown error";
    sqlite3_free(message);
    throw StoreError(text);
  }
}

// The SQL text is the key, so a filter with two values and one with three get separate statements.
// Two live Query objects with the same text would share one Statement, and starting the second
// would reset the first in the middle of its read; nested reads therefore need different SQL.
SqliteStore::Query SqliteStore::prepare(const std::string& sql) {
  auto& slot = statements_[sql];
  // If compiling throws, the empty slot stays in the map and the next call with this text tries
  // again.
  if (!slot) {
    slot = std::make_unique<Statement>(db_, sql);
  }
  return Query(*slot);
}

SqliteStore::Transaction::Transaction(SqliteStore& db) : db_(db) {
  // The depth counts only transactions that really began: a BEGIN that
  // fails (the write lock held by another process past the busy timeout)
  // throws before it is counted, so the next write begins its own.
  if (db_.transactionDepth_ == 0) {
    // IMMEDIATE takes the write lock now rather than at the first write, so what a method checks
    // inside the transaction still holds when it writes.
    db_.exec("BEGIN IMMEDIATE");
  }
  ++db_.transactionDepth_;
}

SqliteStore::Transaction::~Transaction() {
  // open_ is still true when commit() was not reached or failed. A nested transaction left this
  // way just lowers the depth; its writes are undone when the outermost one rolls back. The result
  // of ROLLBACK is ignored: a destructor must not throw, and SQLite may have rolled back by itself
  // after a serious error.
  if (open_ && --db_.transactionDepth_ == 0) {
    sqlite3_exec(db_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

// With one transaction inside another the depth is 2: the inner commit merely lowers it to 1, and
// the outer one then finds 1 and sends COMMIT. Clearing open_ keeps the destructor from lowering
// the depth a second time.
void SqliteStore::Transaction::commit() {
  // A COMMIT that fails leaves the transaction open, for the destructor to
  // roll back.
  if (db_.transactionDepth_ == 1) {
    db_.exec("COMMIT");
    ++db_.commits_;
  }
  open_ = false;
  --db_.transactionDepth_;
}

void SqliteStore::migrate() {
  // The version is read under the write lock, so that of two servers
  // starting on one file only the first migrates and the second finds it done.
  Transaction transaction(*this);
  std::int64_t current = 0;
  {
    // The block resets this read, which is left standing on its row, before the schema statements
    // run. A new file reports version 0.
    auto version = prepare("PRAGMA user_version");
    version.step();
    current = version.integer(0);
  }
  if (current > kSchemaVersion) {
    throw StoreError("the database was written by a newer server (schema " +
                     std::to_string(current) + ", this server knows " +
                     std::to_string(kSchemaVersion) + ")");
  }
  // A file at version 1 runs the entries at index 1 and 2; a new one runs all three. Released
  // steps must keep their place and content, since files that have passed them do not run them
  // again.
  for (auto step = current; step < kSchemaVersion; ++step) {
    exec(kMigrations[static_cast<std::size_t>(step)]);
  }
  if (current < kSchemaVersion) {
    exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str());
  }
  transaction.commit();
}

std::vector<Business> SqliteStore::businessesOfTypes(const std::vector<std::string>& types) {
  std::string sql = std::string("SELECT ") + kBusinessColumns + " FROM businesses b";
  // An empty filter must leave the clause out, because IN () would match no row instead of all of
  // them.
  if (!types.empty()) {
    sql += " WHERE b.type IN (" + placeholders(types.size()) + ")";
  }
  auto query = prepare(sql + kBusinessOrder);
  for (const auto& type : types) {
    query.bind(type);
  }
  std::vector<Business> businesses;
  while (query.step()) {
    businesses.push_back(readBusiness(query));
  }
  return businesses;
}

std::vector<Business> SqliteStore::businessesWithListings(
    const std::vector<std::string>& jobTypes, const std::vector<std::string>& offerTypes) {
  // WHERE 1 is true for every row and lets either filter, both or neither be appended with AND.
  std::string sql = std::string("SELECT ") + kBusinessColumns + ", " + kListingColumns +
                    " FROM listings l JOIN businesses b ON b.id = l.business_id WHERE 1";
  if (!jobTypes.empty()) {
    sql += " AND l.type IN (" + placeholders(jobTypes.size()) + ")";
  }
  if (!offerTypes.empty()) {
    sql += " AND l.offer_type IN (" + placeholders(offerTypes.size()) + ")";
  }
  auto query = prepare(sql + kBusinessOrder + ", l.id");
  // The values are bound in the order their clauses were appended: with two job types and one
  // offer type, parameters 1 and 2 are the job types and 3 is the offer type.
  for (const auto& type : jobTypes) {
    query.bind(type);
  }
  for (const auto& type : offerTypes) {
    query.bind(type);
  }
  std::vector<Business> businesses;
  while (query.step()) {
    // The order ends in business id and then listing id, so the rows of one business are adjacent
    // even when two share a name, and comparing with the last one is enough. Rows for businesses
    // 7, 7, 3 give two entries, the first with two listings. This relies on the business id being
    // column 0.
    if (businesses.empty() || businesses.back().id != query.integer(0)) {
      businesses.push_back(readBusiness(query));
    }
    // The listing's columns follow those of the business in the same row, hence the offset.
    businesses.back().listings.push_back(readListing(query, kBusinessColumnCount));
  }
  return businesses;
}

// Appends to what is there, so the business must arrive with an empty list.
void SqliteStore::loadListings(Business& business) {
  auto query = prepare(std::string("SELECT ") + kListingColumns +
                       " FROM listings l WHERE l.business_id = ? ORDER BY l.id");
  query.bind(business.id);
  while (query.step()) {
    business.listings.push_back(readListing(query, 0));
  }
}

std::optional<Business> SqliteStore::business(std::int64_t id) {
  auto query =
      prepare(std::string("SELECT ") + kBusinessColumns + " FROM businesses b WHERE b.id = ?");
  query.bind(id);
  if (!query.step()) {
    return std::nullopt;
  }
  auto business = readBusiness(query);
  // The query above is still on its row, which keeps its read transaction open, so the listings
  // come from the same snapshot as the business.
  loadListings(business);
  return business;
}

std::vector<BusinessName> SqliteStore::businessNames() {
  auto query = prepare("SELECT b.id, b.name FROM businesses b WHERE b.name IS NOT NULL" +
                       std::string(kBusinessOrder));
  std::vector<BusinessName> names;
  while (query.step()) {
    names.push_back({query.integer(0), query.text(1)});
  }
  return names;
}

std::optional<Logo> SqliteStore::logo(std::int64_t businessId) {
  auto query = prepare("SELECT content_type, bytes FROM logos WHERE business_id = ?");
  query.bind(businessId);
  if (!query.step()) {
    return std::nullopt;
  }
  return Logo{query.text(0), query.blob(1)};
}

// When several businesses share a host, the one with the lowest id among those that have a logo
// supplies it; the join drops those without.
std::optional<Logo> SqliteStore::logoForHost(const std::string& host) {
  auto query = prepare(
      "SELECT g.content_type, g.bytes FROM logos g JOIN businesses b ON b.id = g.business_id "
      "WHERE b.website_host = ? ORDER BY b.id LIMIT 1");
  query.bind(host);
  if (!query.step()) {
    return std::nullopt;
  }
  return Logo{query.text(0), query.blob(1)};
}

// With last_id 9 and a highest stored id of 7 the result is 10; with a highest stored id of 12 it
// is 13; an empty table with last_id 0 gives 1. The table name cannot be a bound parameter and
// goes into the text, so pass literals, as both callers do.
std::int64_t SqliteStore::nextId(const char* table) {
  // Past both the last id given and any id stored some other way.
  auto query = prepare(std::string("UPDATE id_sequences SET last_id = max(last_id, "
                                   "(SELECT coalesce(max(id), 0) FROM ") +
                       table + ")) + 1 WHERE name = ? RETURNING last_id");
  // The explicit std::string is needed: a char pointer would fit the string and the optional
  // overload of bind equally well.
  query.bind(std::string(table));
  // One step suffices, because SQLite makes the whole update before it returns the first RETURNING
  // row.
  if (!query.step()) {
    throw StoreError(std::string("no id sequence for ") + table);
  }
  return query.integer(0);
}

// Binds eleven values from the next free parameter on. The INSERT has the id first, so they become
// parameters 2 to 12; the UPDATE has it last, so they are 1 to 11 and the id is 12. A new column
// must be added here and in both statements at the same place. The host is derived again on each
// write, so the column logoForHost() searches follows the website.
SqliteStore::Query& SqliteStore::bindColumns(Query& query, const Business& business) {
  return query.bind(business.name)
      .bind(business.description)
      .bind(business.type)
      .bind(business.website)
      .bind(storedHost(business.website))
      .bind(business.contactName)
      .bind(business.contactEmail)
      .bind(business.contactPhone)
      .bind(business.notes)
      .bind(business.locationName)
      .bind(business.locationAddress);
}

// The same scheme with seven values: parameters 2 to 8 in the INSERT, 1 to 7 in the UPDATE, where
// the id is 8.
SqliteStore::Query& SqliteStore::bindColumns(Query& query, const Listing& listing) {
  return query.bind(listing.businessId)
      .bind(listing.name)
      .bind(listing.description)
      .bind(listing.type)
      .bind(listing.offerType)
      .bind(listing.wage)
      .bind(listing.link);
}

// Stores under the id passed in, not business.id, and leaves business.listings alone; load()
// inserts those itself.
void SqliteStore::insertBusiness(std::int64_t id, const Business& business) {
  auto query = prepare(
      "INSERT INTO businesses(id, name, description, type, website, website_host, contact_name, "
      "contact_email, contact_phone, notes, location_name, location_address) "
      "VALUES(?,?,?,?,?,?,?,?,?,?,?,?)");
  bindColumns(query.bind(id), business).run();
}

// The foreign key makes this throw when listing.businessId names no stored business.
void SqliteStore::insertListing(std::int64_t id, const Listing& listing) {
  auto query = prepare(
      "INSERT INTO listings(id, business_id, name, description, type, offer_type, wage, link) "
      "VALUES(?,?,?,?,?,?,?,?)");
  bindColumns(query.bind(id), listing).run();
}

std::int64_t SqliteStore::createBusiness(const Business& business) {
  Transaction transaction(*this);
  // The id is taken in the same transaction as the insert, so a failed insert also gives back the
  // number.
  auto id = nextId("businesses");
  insertBusiness(id, business);
  transaction.commit();
  return id;
}

bool SqliteStore::editBusiness(const Business& business) {
  Transaction transaction(*this);
  {
    auto query = prepare(
        "UPDATE businesses SET name = ?, description = ?, type = ?, website = ?, website_host = ?, "
        "contact_name = ?, contact_email = ?, contact_phone = ?, notes = ?, location_name = ?, "
        "location_address = ? WHERE id = ?");
    bindColumns(query, business).bind(business.id).run();
  }
  // SQLite counts the rows the UPDATE matched, even if the new values equal the old ones, so
  // saving an unchanged business still returns true.
  bool found = sqlite3_changes(db_) > 0;
  transaction.commit();
  return found;
}

bool SqliteStore::deleteBusiness(std::int64_t id) {
  Transaction transaction(*this);
  // The schema's ON DELETE CASCADE removes the listings and the logo in the same statement.
  prepare("DELETE FROM businesses WHERE id = ?").bind(id).run();
  // Rows removed by the cascade are not counted: a business with three listings gives 1, an
  // unknown id gives 0.
  bool found = sqlite3_changes(db_) > 0;
  transaction.commit();
  return found;
}

SqliteStore::ListingWrite SqliteStore::createListing(Listing& listing) {
  Transaction transaction(*this);
  // Checked under the write lock, so the business cannot disappear before the insert. Without this
  // check an unknown business would surface as a StoreError from the foreign key instead of a
  // result the caller can handle.
  if (!prepare("SELECT 1 FROM businesses WHERE id = ?").bind(listing.businessId).step()) {
    return ListingWrite::kUnknownBusiness;
  }
  auto id = nextId("listings");
  insertListing(id, listing);
  listing.id = id;
  transaction.commit();
  return ListingWrite::kDone;
}

SqliteStore::ListingWrite SqliteStore::editListing(const Listing& listing) {
  Transaction transaction(*this);
  // The listing is looked up before the business, so when both are unknown the answer is
  // kUnknownListing. The business is checked too because an edit may move the listing to another
  // one.
  if (!prepare("SELECT 1 FROM listings WHERE id = ?").bind(listing.id).step()) {
    return ListingWrite::kUnknownListing;
  }
  if (!prepare("SELECT 1 FROM businesses WHERE id = ?").bind(listing.businessId).step()) {
    return ListingWrite::kUnknownBusiness;
  }
  {
    auto query = prepare(
        "UPDATE listings SET business_id = ?, name = ?, description = ?, type = ?, offer_type = ?, "
        "wage = ?, link = ? WHERE id = ?");
    bindColumns(query, listing).bind(listing.id).run();
  }
  transaction.commit();
  return ListingWrite::kDone;
}

bool SqliteStore::deleteListing(std::int64_t id) {
  Transaction transaction(*this);
  prepare("DELETE FROM listings WHERE id = ?").bind(id).run();
  bool found = sqlite3_changes(db_) > 0;
  transaction.commit();
  return found;
}

void SqliteStore::setLogo(std::int64_t businessId, const Logo& logo) {
  Transaction transaction(*this);
  // The business id is the primary key, so a second logo replaces the first. An unknown business
  // breaks the foreign key and throws.
  prepare("INSERT OR REPLACE INTO logos(business_id, content_type, bytes) VALUES(?,?,?)")
      .bind(businessId)
      .bind(logo.contentType)
      .bindBlob(logo.bytes)
      .run();
  transaction.commit();
}

void SqliteStore::setUser(const std::string& username, const std::string& passwordHash,
                          std::int64_t changedAt) {
  Transaction transaction(*this);
  // In the update, the bare tokens_valid_from is the stored value and excluded holds the new one.
  // A first password at second 100 stores 101; another change in the same second gives max(101,
  // 102) = 102. The value rises even if the clock has gone back.
  prepare(
      "INSERT INTO users(username, password_hash, tokens_valid_from) VALUES(?,?,?) "
      "ON CONFLICT(username) DO UPDATE SET password_hash = excluded.password_hash, "
      "tokens_valid_from = max(excluded.tokens_valid_from, tokens_valid_from + 1)")
      .bind(username)
      .bind(passwordHash)
      .bind(changedAt + 1)
      .run();
  transaction.commit();
}

std::optional<std::string> SqliteStore::passwordHash(const std::string& username) {
  auto query = prepare("SELECT password_hash FROM users WHERE username = ?");
  query.bind(username);
  if (!query.step()) {
    return std::nullopt;
  }
  return query.text(0);
}

std::optional<std::int64_t> SqliteStore::tokensValidFrom(const std::string& username) {
  auto query = prepare("SELECT tokens_valid_from FROM users WHERE username = ?");
  query.bind(username);
  if (!query.step()) {
    return std::nullopt;
  }
  return query.integer(0);
}

Store::Version SqliteStore::version() {
  // data_version moves only with other connections' commits; our own are counted.
  auto query = prepare("PRAGMA data_version");
  // The count of our commits also rises for a transaction that changed nothing, such as an edit of
  // an unknown id, so a new version means a possible change, not a certain one. Writes inside
  // inTransaction() show up once, at the outer commit.
  query.step();
  return {query.integer(0), commits_};
}

void SqliteStore::inTransaction(const std::function<void()>& work) {
  // The write methods called by the work find a depth above zero and join this transaction. An
  // exception that leaves the work skips the commit and undoes all of its writes.
  Transaction transaction(*this);
  work();
  transaction.commit();
}

bool SqliteStore::holdsData() {
  // Listings and logos need no check of their own, since the foreign keys allow none without a
  // business.
  return prepare("SELECT 1 FROM businesses UNION ALL SELECT 1 FROM users LIMIT 1").step();
}

// Must not be called inside inTransaction(): this BEGIN bypasses the depth counter, and SQLite
// refuses to begin a transaction within another.
DirectoryContents SqliteStore::contents() {
  DirectoryContents contents;
  // One read transaction: one snapshot of everything.
  exec("BEGIN");
  // BEGIN stays outside the try, because when it fails there is nothing of ours to roll back. The
  // queries live inside it, so they are reset before either COMMIT or ROLLBACK runs.
  try {
    auto businesses =
        prepare(std::string("SELECT ") + kBusinessColumns + " FROM businesses b ORDER BY b.id");
    while (businesses.step()) {
      contents.businesses.push_back(readBusiness(businesses));
    }
    // Made after the businesses are complete; the listings then arrive grouped by business id, the
    // order the businesses were read in.
    ListingsToBusinesses toBusinesses(contents.businesses);
    auto listings = prepare(std::string("SELECT ") + kListingColumns +
                            " FROM listings l ORDER BY l.business_id, l.id");
    while (listings.step()) {
      toBusinesses.add(readListing(listings, 0));
    }
    auto logos = prepare("SELECT business_id, content_type, bytes FROM logos ORDER BY business_id");
    while (logos.step()) {
      contents.logos.emplace_back(logos.integer(0), Logo{logos.text(1), logos.blob(2)});
    }
    auto users =
        prepare("SELECT username, password_hash, tokens_valid_from FROM users ORDER BY username");
    while (users.step()) {
      contents.administrators.push_back({users.text(0), users.text(1), users.integer(2)});
    }
    auto last = prepare("SELECT name, last_id FROM id_sequences");
    // The migration creates two rows here, so a name other than businesses is the one for
    // listings.
    while (last.step()) {
      (last.text(0) == "businesses" ? contents.lastBusinessId : contents.lastListingId) =
          last.integer(1);
    }
  } catch (...) {
    // Its result is ignored so that the caller gets the original error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  exec("COMMIT");
  countHeldIds(contents);
  return contents;
}

void SqliteStore::load(const DirectoryContents& contents) {
  Transaction transaction(*this);
  // Checked under the write lock, so no other connection can add data between the check and the
  // inserts.
  if (holdsData()) {
    throw StoreError("the target holds data already");
  }
  for (const auto& business : contents.businesses) {
    // Parents go in first: the foreign keys would reject a listing or logo whose business is not
    // there yet. Each listing is stored under its own businessId, not under the id of the business
    // that carries it.
    insertBusiness(business.id, business);
    for (const auto& listing : business.listings) {
      insertListing(listing.id, listing);
    }
  }
  for (const auto& [businessId, logo] : contents.logos) {
    // A plain INSERT, unlike setLogo(): two logos for one business in the contents fail the whole
    // load rather than one silently winning.
    prepare("INSERT INTO logos(business_id, content_type, bytes) VALUES(?,?,?)")
        .bind(businessId)
        .bind(logo.contentType)
        .bindBlob(logo.bytes)
        .run();
  }
  for (const auto& user : contents.administrators) {
    // The stored time is copied as it is, without the extra second setUser() adds, so the move by
    // itself invalidates no tokens.
    prepare("INSERT INTO users(username, password_hash, tokens_valid_from) VALUES(?,?,?)")
        .bind(user.username)
        .bind(user.passwordHash)
        .bind(user.tokensValidFrom)
        .run();
  }
  for (auto [table, last] : {std::pair{"businesses", contents.lastBusinessId},
                             std::pair{"listings", contents.lastListingId}}) {
    // If the source last gave id 40 and its highest remaining one is 37, the next id here is 41,
    // not 38.
    prepare("UPDATE id_sequences SET last_id = max(last_id, ?) WHERE name = ?")
        .bind(last)
        .bind(std::string(table))
        .run();
  }
  transaction.commit();
}

DirectoryCounts SqliteStore::counts() {
  // One statement reads from one snapshot, so the four counts belong together even while another
  // connection writes.
  auto query = prepare(
      "SELECT (SELECT count(*) FROM businesses), (SELECT count(*) FROM listings), "
      "(SELECT count(*) FROM logos), (SELECT count(*) FROM users)");
  query.step();
  return {query.integer(0), query.integer(1), query.integer(2), query.integer(3)};
}

void SqliteStore::backupTo(const std::string& path) {
  {
    // Opening the target as a store creates the file and its schema if needed, which lets
    // holdsData() query it. The block closes that connection before the copy opens its own; the
    // file exists by then, so the second open does not ask for it to be created.
    SqliteStore target(path);
    if (target.holdsData()) {
      throw StoreError("the target holds data already");
    }
  }
  sqlite3* target = nullptr;
  if (sqlite3_open_v2(path.c_str(), &target, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    std::string message = target != nullptr ? sqlite3_errmsg(target) : "out of memory";
    sqlite3_close(target);
    throw StoreError("cannot open " + path + ": " + message);
  }
  sqlite3_busy_timeout(target, 5000);
  sqlite3_backup* backup = sqlite3_backup_init(target, "main", db_, "main");
  // Stays an error if the backup could not be started, so that case reaches the throw at the end
  // too.
  int rc = SQLITE_ERROR;
  if (backup != nullptr) {
    // All pages in one step: the copy is of one moment, and a writer on
    // the file waits only as long as reading it takes.
    for (int tries = 0; tries < 100; ++tries) {
      rc = sqlite3_backup_step(backup, -1);
      // A busy or locked database is worth another try; the pauses add up to at most 100 times 50
      // ms, or 5 seconds, besides the busy timeout's own waits. Other results end the loop,
      // whether the copy is done or has failed.
      if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED) {
        break;
      }
      sqlite3_sleep(50);
    }
    sqlite3_backup_finish(backup);
  }
  // The backup reports its errors on the target connection, and the message is copied before
  // closing frees it.
  std::string message = sqlite3_errmsg(target);
  sqlite3_close(target);
  if (rc != SQLITE_DONE) {
    throw StoreError("backup to " + path + " failed: " + message);
  }
}

std::string SqliteStore::integrityCheck() {
  auto query = prepare("PRAGMA integrity_check");
  std::string report;
  while (query.step()) {
    // SQLite gives one row per problem, or the single row "ok"; from the second row on a line
    // break goes in front.
    report += (report.empty() ? "" : "\n") + query.text(0);
  }
  return report;
}

}  // namespace kivo::server
