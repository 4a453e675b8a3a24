/*
 * Answers the directory's HTTP requests: JSON reads, logos, administrators' writes and sign-in.
 * handle() copies a request and gives it to the store runner, where respond() sends GET and HEAD
 * below /businessdata/ through a reply cache keyed by the data's version, and the rest to route().
 * Writes pass authorize() before their body is read. Sign-in has a fixed order, startSignIn, the
 * password match, then finishSignIn, run either in one go or with the match between two store
 * runs. A store exception that reaches respond() becomes a 503 or 500 reply. The cache and the
 * signer are shared between requests, each behind its own lock.
 */
#include "server/directory_api.h"

#include <glib.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <vector>

#include "server/json_form.h"
#include "server/password_hash.h"
#include "server/reply_compression.h"
#include "server/website_host.h"
#include "server/wire_names.h"
#include "server/write_bodies.h"

namespace kivo::server {
namespace {

using nlohmann::ordered_json;

// ordered_json writes members in the order they were added, so the builders below also fix the
// member order of the reply.
ApiReply jsonReply(const ordered_json& value) {
  return {200, std::string(kJsonType), value.dump()};
}

// Digits alone are taken: "", "-5" and "+5" give nothing, while "007" gives 7.
std::optional<std::int64_t> parseId(std::string_view text) {
  std::int64_t id = 0;
  // 18 digits reach at most 999999999999999999, which fits in 64 signed bits, so from_chars cannot
  // overflow and its result needs no check.
  if (text.empty() || text.size() > 18 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return g_ascii_isdigit(c); })) {
    return std::nullopt;
  }
  std::from_chars(text.data(), text.data() + text.size(), id);
  return id;
}

// Empty items are dropped: "a,,b" gives "a" from 0 to 1, nothing at 2, then "b" from 3 to 4.
std::vector<std::string> splitList(std::string_view text) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= text.size()) {
    // At the last item find() returns npos; the min turns that into the text's end, so start
    // becomes size + 1 and the loop stops.
    auto comma = std::min(text.find(',', start), text.size());
    if (comma > start) {
      items.emplace_back(text.substr(start, comma - start));
    }
    start = comma + 1;
  }
  return items;
}

// The decoded value of one query parameter ("" when it is not there).
std::optional<std::string> queryValue(const std::string& query, const char* name) {
  if (query.empty()) {
    return std::string();
  }
  GHashTable* params = g_uri_parse_params(query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr);
  // Null means that the query could not be parsed, which callers answer with 400; a parameter that
  // is merely absent gives "" instead.
  if (params == nullptr) {
    return std::nullopt;
  }
  auto* value = static_cast<const char*>(g_hash_table_lookup(params, name));
  // Copied before the unref, since the table owns the value and frees it.
  std::string result = value != nullptr ? value : "";
  g_hash_table_unref(params);
  return result;
}

// The query parameters a read takes. A filter's order and repeats do not
// change its reply; the asked businesses come in their order.
struct ReadParameter {
  const char* name;
  bool anyOrder;
};

// A parameter that a read starts to use must be listed here too, or readKey() refuses the query
// and cachedRead() answers 400. Paths without an entry, such as a single business, take no
// parameters at all.
std::vector<ReadParameter> readParameters(std::string_view path) {
  if (path == "/businessdata/overview/types") {
    return {{"filters", true}};
  }
  if (path == "/businessdata/overview/jobs") {
    return {{"typeFilters", true}, {"offerFilters", true}};
  }
  if (path == "/businessdata/businesses") {
    return {{"businesses", false}};
  }
  return {};
}

// The key a read's reply is kept under: its path and what it was asked in
// one form, each list's items once (sorted where their order does not
// matter), so that the same question in other words is not built again.
// Nothing for a query with a parameter the read does not take.
std::optional<std::string> readKey(const ApiRequest& request) {
  std::string key = request.path;
  GHashTable* params =
      g_uri_parse_params(request.query.c_str(), -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (params == nullptr) {
    return std::nullopt;
  }
  auto parameters = readParameters(request.path);
  bool known = true;
  GHashTableIter iter;
  gpointer name = nullptr;
  g_hash_table_iter_init(&iter, params);
  // One unknown name is enough to refuse the query, so the walk ends there and the key loop below
  // is skipped.
  while (known && g_hash_table_iter_next(&iter, &name, nullptr)) {
    known = std::any_of(parameters.begin(), parameters.end(), [&](const ReadParameter& taken) {
      return g_strcmp0(taken.name, static_cast<const char*>(name)) == 0;
    });
  }
  // Goes by the read's own parameter list, not by the query, so the order of parameters does not
  // matter and an absent one equals an empty one. For the jobs overview, "offerFilters=b,a,b"
  // gives "/businessdata/overview/jobs?typeFilters=&offerFilters=a,b".
  for (std::size_t i = 0; known && i < parameters.size(); ++i) {
    auto* value = static_cast<const char*>(g_hash_table_lookup(params, parameters[i].name));
    std::vector<std::string> items;
    for (auto& item : splitList(value != nullptr ? value : "")) {
      if (std::find(items.begin(), items.end(), item) == items.end()) {
        items.push_back(std::move(item));
      }
    }
    if (parameters[i].anyOrder) {
      // Sorting is right only where the reply does not depend on the order; for "businesses" the
      // ids 3,1 and 1,3 give different replies and need different keys.
      std::sort(items.begin(), items.end());
    }
    key += (i == 0 ? "?" : "&") + std::string(parameters[i].name) + "=";
    for (std::size_t j = 0; j < items.size(); ++j) {
      // Escaped, so that no item reads as a separator.
      gchar* escaped = g_uri_escape_string(items[j].c_str(), nullptr, FALSE);
      key += (j == 0 ? "" : ",") + std::string(escaped);
      g_free(escaped);
    }
  }
  // Freed ahead of both returns; the key holds its own copies by now.
  g_hash_table_unref(params);
  if (!known) {
    return std::nullopt;
  }
  return key;
}

// A filter list of wire names, each kept once, in the order given. Nothing
// on an unknown name.
template <std::size_t N>
std::optional<std::vector<std::string>> wireList(const std::string& query, const char* name,
                                                 const std::array<std::string_view, N>& names) {
  auto value = queryValue(query, name);
  // A malformed query ends as an unknown name does, so callers have a single 400 for both. An
  // absent parameter gives an empty list, not a refusal.
  if (!value) {
    return std::nullopt;
  }
  std::vector<std::string> list;
  for (auto& item : splitList(*value)) {
    if (!isWireName(names, item)) {
      return std::nullopt;
    }
    if (std::find(list.begin(), list.end(), item) == list.end()) {
      list.push_back(std::move(item));
    }
  }
  return list;
}

// Both logo lookups end here, so a malformed id, an unknown id and an unknown host get the same
// 404.
ApiReply logoReply(const std::optional<Logo>& logo) {
  if (!logo) {
    return textReply(404, "No logo");
  }
  return {200, logo->contentType, logo->bytes};
}

// Each path without its slash is the operation name that write() compares. A new entry needs its
// own branch there, because the last branch of write() treats every remaining name as a listing
// deletion.
constexpr std::array<std::string_view, 6> kWrites = {"/createbusiness", "/editbusiness",
                                                     "/deletebusiness", "/createlisting",
                                                     "/editlisting",    "/deletelisting"};

bool isWrite(std::string_view path) {
  return std::find(kWrites.begin(), kWrites.end(), path) != kWrites.end();
}

// Edits and deletions answer with this form too, giving back the id they were asked for.
ApiReply createdReply(std::int64_t id) {
  ordered_json body;
  body["id"] = id;
  return jsonReply(body);
}

}  // namespace

// Works from the check's own fields without a store, which is what lets a caller run it between
// startSignIn() and finishSignIn().
bool DirectoryApi::PasswordCheck::matches() const {
  return passwordMatches(storedHash, password);
}

ApiReply textReply(unsigned status, std::string text) {
  return {status, std::string(kTextType), std::move(text)};
}

DirectoryApi::DirectoryApi(StoreRunner& runner, TokenSigner signer, Clock now)
    : runner_(runner), signer_(std::move(signer)), now_(std::move(now)) {}

namespace {

// A store that is away is worth another try, so it gets 503 with a retry time of 1; other failures
// get 500. The error's own text goes to the log and not into the reply.
ApiReply storeFailureReply(const StoreError& error) {
  if (dynamic_cast<const StoreUnavailable*>(&error) != nullptr) {
    g_message("storage away: %s", error.what());
    auto reply = textReply(503, kStoreUnavailable);
    reply.retryAfter = 1;
    return reply;
  }
  g_warning("storage failure: %s", error.what());
  return textReply(500, "Internal server error");
}

// A request that outlives the caller's: the body is its own.
struct HeldRequest {
  explicit HeldRequest(const ApiRequest& from) : request(from), body(from.body) {
    // Set in the constructor's body because request is declared before body and so is built first.
    // Until here request.body still refers to the caller's data.
    request.body = body;
  }
  // Not copyable, since a copy's request.body would go on referring to the body of the object it
  // came from.
  HeldRequest(const HeldRequest&) = delete;
  HeldRequest& operator=(const HeldRequest&) = delete;

  ApiRequest request;
  std::string body;
};

}  // namespace

// Runs with the store at hand. The reply is shared and const because a cached one may be going out
// to several requests at once.
SharedReply DirectoryApi::respond(Store& store, const ApiRequest& request) {
  try {
    bool get = request.method == "GET" || request.method == "HEAD";
    if (get && request.path.starts_with("/businessdata/")) {
      return cachedRead(store, request);
    }
    return std::make_shared<const ApiReply>(route(store, request));
  } catch (const StoreError& error) {
    return std::make_shared<const ApiReply>(storeFailureReply(error));
  }
}

// The first closure fills the shared reply and the second passes it to `then`. The work captures
// `this`, so this object must outlive every run it has started.
void DirectoryApi::handle(const ApiRequest& request, std::function<void(SharedReply)> then) {
  auto held = std::make_shared<HeldRequest>(request);
  auto reply = std::make_shared<SharedReply>();
  runner_.run([this, held, reply](Store& store) { *reply = respond(store, held->request); },
              [reply, then = std::move(then)] { then(std::move(*reply)); });
}

// Gives `then` either a finished reply, for a bad body or a store failure, or a check whose
// password is still to be matched. The caller then passes the outcome to finishSignIn().
void DirectoryApi::startSignIn(const ApiRequest& request,
                               std::function<void(std::variant<ApiReply, PasswordCheck>)> then) {
  auto held = std::make_shared<HeldRequest>(request);
  auto started = std::make_shared<std::variant<ApiReply, PasswordCheck>>();
  runner_.run([this, held, started](Store& store) { *started = startSignIn(store, held->request); },
              [started, then = std::move(then)] { then(std::move(*started)); });
}

void DirectoryApi::finishSignIn(const PasswordCheck& check, bool passwordMatched,
                                std::function<void(ApiReply)> then) {
  // What the finish compares, without the password.
  auto read = std::make_shared<PasswordCheck>(PasswordCheck{
      check.username, "", check.storedHash, check.tokensValidFrom, check.nameFailures});
  auto reply = std::make_shared<ApiReply>();
  runner_.run([this, read, passwordMatched,
               reply](Store& store) { *reply = finishSignIn(store, *read, passwordMatched); },
              [reply, then = std::move(then)] { then(std::move(*reply)); });
}

void DirectoryApi::setSigningKey(std::string key) {
  std::lock_guard lock(signerLock_);
  signer_ = TokenSigner(std::move(key));
}

// Returns a copy, so signing and verifying run outside the lock, and a key set meanwhile does not
// disturb a call already under way.
TokenSigner DirectoryApi::signer() const {
  std::lock_guard lock(signerLock_);
  return signer_;
}

void DirectoryApi::checkHealth(std::function<void(ApiReply)> then) {
  auto reply = std::make_shared<ApiReply>();
  runner_.run(
      [reply](Store& store) {
        try {
          // The value is not used; what counts is whether the store can answer without throwing.
          // Any store error gives 503 here, where storeFailureReply() would give 500 for some.
          store.version();
          *reply = textReply(200, "OK");
        } catch (const StoreError& error) {
          g_message("health check: %s", error.what());
          *reply = textReply(503, kStoreUnavailable);
          reply->retryAfter = 1;
        }
      },
      [reply, then = std::move(then)] { then(std::move(*reply)); });
}

// Names the same paths for which route() accepts a POST, so the two must change together.
bool DirectoryApi::takesBody(std::string_view method, std::string_view path) {
  return method == "POST" && (isWrite(path) || path == "/signin");
}

ApiReply DirectoryApi::route(Store& store, const ApiRequest& request) {
  std::string_view path = request.path;
  bool get = request.method == "GET" || request.method == "HEAD";
  // The part of the path after a prefix, as a view into request.path; it is valid as long as the
  // request is.
  auto below = [&](std::string_view prefix) -> std::optional<std::string_view> {
    if (path.starts_with(prefix)) {
      return path.substr(prefix.size());
    }
    return std::nullopt;
  };

  // Checked ahead of the general method test, because these are the paths that need POST. Any
  // other path with a method besides GET or HEAD gets 405, even if the path does not exist.
  if (isWrite(path) || path == "/signin") {
    if (request.method != "POST") {
      return textReply(405, "Method not allowed");
    }
    if (path == "/signin") {
      return signInNow(store, request);
    }
    return write(store, request, path.substr(1));
  }
  if (!get) {
    return textReply(405, "Method not allowed");
  }
  if (auto id = below("/logos/")) {
    return logo(store, *id);
  }
  if (auto site = below("/clearbit/")) {
    return clearbit(store, *site);
  }
  return textReply(404, "Not found");
}

// Finds a kept reply for this question and data version, or builds one, compresses it and keeps
// it.
SharedReply DirectoryApi::cachedRead(Store& store, const ApiRequest& request) {
  // The version is read before the data, so a reply kept under it is never
  // older than it.
  auto key = readKey(request);
  if (!key) {
    return std::make_shared<const ApiReply>(textReply(400, "Unknown query parameter"));
  }
  auto version = store.version();
  {
    // Held for the lookup alone, so a slow read does not keep other requests waiting. Two requests
    // that both miss will each build the reply.
    std::lock_guard lock(cacheLock_);
    if (auto kept = cache_.find(version, *key)) {
      return kept;
    }
  }
  // Compressed here, once for the data's version, as the cache keeps it.
  ApiReply made = read(store, request);
  // Must come before the reply becomes const and shared, as other requests may hold it from then
  // on.
  addCompressedForm(made);
  auto reply = std::make_shared<const ApiReply>(std::move(made));
  // Errors are not kept, so requests for ids that do not exist cannot fill the cache with 404
  // replies.
  if (reply->status == 200) {
    std::lock_guard lock(cacheLock_);
    cache_.store(version, std::move(*key), reply);
  }
  return reply;
}

// Called after readKey() has refused unknown parameters. The trailing slash in the last prefix
// keeps "/businessdata/businesses" apart from a single business.
ApiReply DirectoryApi::read(Store& store, const ApiRequest& request) {
  std::string_view path = request.path;
  if (path == "/businessdata/overview/types") {
    return overviewTypes(store, request.query);
  }
  if (path == "/businessdata/overview/jobs") {
    return overviewJobs(store, request.query);
  }
  if (path == "/businessdata/businesses") {
    return businesses(store, request.query);
  }
  if (path == "/businessdata/businessnames") {
    return businessNames(store);
  }
  if (path.starts_with("/businessdata/business/")) {
    return business(store, path.substr(std::string_view("/businessdata/business/").size()));
  }
  return textReply(404, "Not found");
}

ApiReply DirectoryApi::overviewTypes(Store& store, const std::string& query) {
  auto filters = wireList(query, "filters", kBusinessTypes);
  if (!filters) {
    return textReply(400, "Unknown business type in filters");
  }
  // Collects by type first, since the store's order need not match the reply's.
  std::map<std::string, ordered_json, std::less<>> groups;
  for (const auto& business : store.businessesOfTypes(*filters)) {
    auto& group = groups[business.type];
    if (group.is_null()) {
      group = ordered_json::array();
    }
    // The group key carries the type, so the objects leave it out.
    group.push_back(businessJson(business, TypeMember::kOmit, ListingsMember::kOmit));
  }
  // Starts as an object so that no match gives {} and not null. The groups follow the order of
  // kBusinessTypes, whatever the order of the filters, and a type without businesses has no
  // member.
  auto reply = ordered_json::object();
  for (auto type : kBusinessTypes) {
    if (auto it = groups.find(type); it != groups.end()) {
      reply[std::string(type)] = std::move(it->second);
    }
  }
  return jsonReply(reply);
}

ApiReply DirectoryApi::overviewJobs(Store& store, const std::string& query) {
  auto jobTypes = wireList(query, "typeFilters", kJobTypes);
  auto offerTypes = wireList(query, "offerFilters", kOfferTypes);
  if (!jobTypes || !offerTypes) {
    return textReply(400, "Unknown job or offer type in filters");
  }
  // An explicit array, so that no match gives [] and not null.
  auto reply = ordered_json::array();
  for (const auto& business : store.businessesWithListings(*jobTypes, *offerTypes)) {
    reply.push_back(businessJson(business, TypeMember::kInclude, ListingsMember::kInclude));
  }
  return jsonReply(reply);
}

ApiReply DirectoryApi::businesses(Store& store, const std::string& query) {
  auto value = queryValue(query, "businesses");
  if (!value) {
    return textReply(400, "Invalid query");
  }
  // Each id once, in the order first asked, so that a long list of one id
  // costs no more than the id itself.
  std::vector<std::int64_t> ids;
  std::unordered_set<std::int64_t> seen;
  for (const auto& item : splitList(*value)) {
    auto id = parseId(item);
    if (!id) {
      return textReply(400, "Invalid business id");
    }
    // Repeats are skipped before the limit is tested and so do not count towards it: "3,1,3" uses
    // two places and gives 3, 1.
    if (!seen.insert(*id).second) {
      continue;
    }
    // Tested before adding, so exactly kMaxBusinessIds different ids are accepted and the next new
    // one is refused.
    if (ids.size() == kMaxBusinessIds) {
      return textReply(400, "Too many business ids: at most " + std::to_string(kMaxBusinessIds));
    }
    ids.push_back(*id);
  }
  auto reply = ordered_json::array();
  for (auto id : ids) {
    // An id without a business is left out silently, so the reply can be shorter than the list
    // asked for. A malformed id, by contrast, has already refused the whole request.
    if (auto business = store.business(id)) {
      reply.push_back(businessJson(*business, TypeMember::kInclude, ListingsMember::kInclude));
    }
  }
  return jsonReply(reply);
}

ApiReply DirectoryApi::business(Store& store, std::string_view idText) {
  auto id = parseId(idText);
  // A malformed id skips the store and gets the same 404 as an unknown one.
  auto business = id ? store.business(*id) : std::nullopt;
  if (!business) {
    return textReply(404, "Business not found");
  }
  return jsonReply(businessJson(*business, TypeMember::kInclude, ListingsMember::kInclude));
}

ApiReply DirectoryApi::businessNames(Store& store) {
  auto reply = ordered_json::array();
  for (const auto& entry : store.businessNames()) {
    ordered_json object;
    object["id"] = entry.id;
    object["name"] = entry.name;
    reply.push_back(std::move(object));
  }
  return jsonReply(reply);
}

ApiReply DirectoryApi::logo(Store& store, std::string_view idText) {
  auto id = parseId(idText);
  return logoReply(id ? store.logo(*id) : std::nullopt);
}

ApiReply DirectoryApi::clearbit(Store& store, std::string_view site) {
  // The client sends the website as one percent-encoded component; it
  // arrives here decoded ("https://www.example.com"). Only our own stored
  // logos answer it: nothing is fetched from elsewhere.
  auto host = websiteHost(site);
  // A text from which no host can be read gives 404 without asking the store.
  return logoReply(host.empty() ? std::nullopt : store.logoForHost(host));
}

// Gives the administrator's name, or the 401 reply to send. Both a missing sign-in and an invalid
// one get 401, with different texts.
std::variant<std::string, ApiReply> DirectoryApi::authorize(Store& store,
                                                            const ApiRequest& request) {
  if (!request.authorization || request.authorization->empty()) {
    return textReply(401, kNotSignedIn);
  }
  std::string_view token = *request.authorization;
  // The prefix is optional: its 7 characters are removed when present, otherwise the whole header
  // value is taken as the token.
  if (token.starts_with("Bearer ")) {
    token.remove_prefix(7);
  }
  auto claims = signer().verify(token, now_());
  // A token outlives nothing: its administrator must still exist, with the
  // password it was issued for.
  auto validFrom = claims ? store.tokensValidFrom(claims->username) : std::nullopt;
  // validFrom is set only when claims is, so claims->issuedAt is not read on an empty value. A
  // token dated exactly at validFrom still counts: with validFrom 1000, 999 is refused and 1000
  // accepted.
  if (!validFrom || claims->issuedAt < *validFrom) {
    return textReply(401, "Your sign-in is not valid or has expired. Please sign in again.");
  }
  return claims->username;
}

// The name from authorize() is not used further, so each administrator may carry out every
// operation on any business or listing.
ApiReply DirectoryApi::write(Store& store, const ApiRequest& request, std::string_view operation) {
  auto who = authorize(store, request);
  if (auto* refusal = std::get_if<ApiReply>(&who)) {
    return *refusal;
  }
  // Turns the store's answer into a reply for both listing writes; kDone leaves the switch and
  // answers with the id.
  auto listingOutcome = [](Store::ListingWrite outcome, std::int64_t id) {
    switch (outcome) {
      case Store::ListingWrite::kUnknownBusiness:
        return textReply(404, "Business not found");
      case Store::ListingWrite::kUnknownListing:
        return textReply(404, "Job listing not found");
      case Store::ListingWrite::kDone:
        break;
    }
    return createdReply(id);
  };

  if (operation == "createbusiness" || operation == "editbusiness") {
    Business business;
    if (auto error = readBusinessBody(request.body, business)) {
      return textReply(400, *error);
    }
    if (operation == "createbusiness") {
      return createdReply(store.createBusiness(business));
    }
    if (!store.editBusiness(business)) {
      return textReply(404, "Business not found");
    }
    return createdReply(business.id);
  }
  if (operation == "createlisting" || operation == "editlisting") {
    Listing listing;
    if (auto error = readListingBody(request.body, listing)) {
      return textReply(400, *error);
    }
    if (operation == "createlisting") {
      // A statement of its own, so that listing.id is read after the create has run. As two
      // arguments of one call their order would be unspecified, and the id could be read too
      // early.
      auto outcome = store.createListing(listing);
      return listingOutcome(outcome, listing.id);
    }
    // 0 stands for a body without an id. That is acceptable when creating a listing, but an edit
    // has to say which one it means.
    if (listing.id == 0) {
      return textReply(400, "id is required");
    }
    return listingOutcome(store.editListing(listing), listing.id);
  }
  std::int64_t id = 0;
  if (auto error = readDeleteBody(request.body, id)) {
    return textReply(400, *error);
  }
  // The two deletions share a body form, so they part only here.
  if (operation == "deletebusiness") {
    if (!store.deleteBusiness(id)) {
      return textReply(404, "Business not found");
    }
  } else if (!store.deleteListing(id)) {
    return textReply(404, "Job listing not found");
  }
  return createdReply(id);
}

std::variant<ApiReply, DirectoryApi::PasswordCheck> DirectoryApi::startSignIn(
    Store& store, const ApiRequest& request) {
  SignInBody body;
  if (auto error = readSignInBody(request.body, body)) {
    return textReply(400, *error);
  }
  try {
    // These reads come before the return, which moves the username out of the body. The hash goes
    // into the check so that finishSignIn() can tell whether it has changed since.
    auto hash = store.passwordHash(body.username);
    auto validFrom = store.tokensValidFrom(body.username);
    auto failures = store.sharedNameFailures(body.username);
    return PasswordCheck{std::move(body.username), std::move(body.password), std::move(hash),
                         validFrom, failures};
  } catch (const StoreError& error) {
    return storeFailureReply(error);
  }
}

// The path for a /signin that arrives through respond(): all three steps run within one store run,
// the password match included.
ApiReply DirectoryApi::signInNow(Store& store, const ApiRequest& request) {
  auto started = startSignIn(store, request);
  if (auto* reply = std::get_if<ApiReply>(&started)) {
    return *reply;
  }
  auto& check = std::get<PasswordCheck>(started);
  return finishSignIn(store, check, check.matches());
}

// Records a failed match, or issues a token for a good one once the stored hash is confirmed
// unchanged.
ApiReply DirectoryApi::finishSignIn(Store& store, const PasswordCheck& check,
                                    bool passwordMatched) {
  if (!passwordMatched) {
    try {
      store.nameFailed(check.username, kNameFailuresCountMs);
    } catch (const StoreError& error) {
      // The answer stands; only the other servers do not count this one.
      g_message("failed sign-in not counted: %s", error.what());
    }
    return textReply(401, "Invalid username or password");
  }
  // Read before the hash below, so a password change that comes after that read is no earlier than
  // this time.
  auto now = now_();
  try {
    // Changed while it was checked: the password matched one that no longer
    // counts. A change after this read still ends the token, which is dated
    // from before it.
    if (store.passwordHash(check.username) != check.storedHash) {
      return textReply(401, "Invalid username or password");
    }
    // A password changed within this second counts tokens from a later one;
    // a sign-in with the new password is dated no earlier.
    auto issuedAt = std::max(now, check.tokensValidFrom.value_or(now));
    return {200, std::string(kTextType),
            signer().sign(check.username, issuedAt, now + kTokenLifetime)};
  } catch (const StoreError& error) {
    return storeFailureReply(error);
  }
}

}  // namespace kivo::server
