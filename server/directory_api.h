#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/api_reply.h"
#include "server/reply_cache.h"
#include "server/store/store.h"
#include "server/token_signer.h"

namespace kivo::server {

// A request as the directory protocol sees it: the path below the
// "/kivo-api" prefix, percent-decoded, and the raw query string.
struct ApiRequest {
  std::string method;
  std::string path;
  std::string query;
  std::optional<std::string> authorization;
  std::string_view body;
};

ApiReply textReply(unsigned status, std::string text);

// The refusal of a write that carries no credentials.
inline constexpr const char* kNotSignedIn = "Not signed in";

// The reply while the database is away.
inline constexpr const char* kStoreUnavailable =
    "The directory is not available just now. Please try again in a moment.";

// The directory protocol on top of the storage: every path the client uses.
// respond() answers sign-in too, checking the password in place; the HTTP
// server instead splits it so that the slow check runs off the main loop:
// startSignIn reads the body and fetches the stored hash, the caller runs
// PasswordCheck::matches on a worker, finishSignIn answers.
//
// The calls that take a Store run where the store's runner puts them, on
// any thread and several at once; the others hand the work to the runner
// and answer on the main loop.
class DirectoryApi {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  static constexpr std::int64_t kTokenLifetime = std::int64_t{12} * 60 * 60;

  DirectoryApi(StoreRunner& runner, TokenSigner signer, Clock now);

  // How long a run of failed sign-ins of one name counts.
  static constexpr std::int64_t kNameFailuresCountMs = std::int64_t{15} * 60'000;

  // Signs and checks tokens with `key` from now on (the key shared by the
  // servers of one database was replaced). Any thread.
  void setSigningKey(std::string key);

  // The most business ids one /businessdata/businesses request may name
  // (a repeated id counts once).
  static constexpr std::size_t kMaxBusinessIds = 1000;

  // The reply, shared with the reply cache when it comes from there.
  SharedReply respond(Store& store, const ApiRequest& request);

  struct PasswordCheck {
    std::string username;
    std::string password;
    // What was stored when the check started, read in this order; none for
    // an unknown user. The password may change while the check runs.
    std::optional<std::string> storedHash;
    std::optional<std::int64_t> tokensValidFrom;
    // The name's failures as all servers on the database count them; none
    // when this server alone counts.
    std::optional<Store::NameFailures> nameFailures;

    // Slow by design; touches no shared state, so it may run on any thread.
    bool matches() const;
  };
  std::variant<ApiReply, PasswordCheck> startSignIn(Store& store, const ApiRequest& request);
  // A match counts only while the stored hash is still the one checked
  // against; the token is dated from what was read at the start.
  ApiReply finishSignIn(Store& store, const PasswordCheck& check, bool passwordMatched);

  // The same through the runner; `then` runs on the main loop. The request's
  // body is copied, so the caller's may go.
  void handle(const ApiRequest& request, std::function<void(SharedReply)> then);
  void startSignIn(const ApiRequest& request,
                   std::function<void(std::variant<ApiReply, PasswordCheck>)> then);
  void finishSignIn(const PasswordCheck& check, bool passwordMatched,
                    std::function<void(ApiReply)> then);
  // Whether the store answers: 200 "OK", or 503 with Retry-After. Tells
  // nothing of the directory, so that anyone may ask.
  void checkHealth(std::function<void(ApiReply)> then);

  // Whether a request of this method to this path (below "/kivo-api")
  // carries a body; any other request takes none.
  static bool takesBody(std::string_view method, std::string_view path);
  // Whether such a request needs a signed-in administrator.
  static bool needsSignIn(std::string_view method, std::string_view path) {
    return takesBody(method, path) && path != "/signin";
  }
  static bool isSignIn(const ApiRequest& request) {
    return request.method == "POST" && request.path == "/signin";
  }

 private:
  ApiReply route(Store& store, const ApiRequest& request);
  SharedReply cachedRead(Store& store, const ApiRequest& request);
  ApiReply read(Store& store, const ApiRequest& request);
  ApiReply overviewTypes(Store& store, const std::string& query);
  ApiReply overviewJobs(Store& store, const std::string& query);
  ApiReply businesses(Store& store, const std::string& query);
  ApiReply business(Store& store, std::string_view id);
  ApiReply businessNames(Store& store);
  ApiReply logo(Store& store, std::string_view id);
  ApiReply clearbit(Store& store, std::string_view site);
  ApiReply write(Store& store, const ApiRequest& request, std::string_view operation);
  ApiReply signInNow(Store& store, const ApiRequest& request);

  // The signed-in administrator, or the 401 reply.
  std::variant<std::string, ApiReply> authorize(Store& store, const ApiRequest& request);

  StoreRunner& runner_;
  TokenSigner signer() const;

  mutable std::mutex signerLock_;
  TokenSigner signer_;
  Clock now_;
  // Replies of the directory reads: the overviews are costly to build and
  // asked for far more often than the directory changes.
  std::mutex cacheLock_;
  ReplyCache cache_{ReplyCache::Limits{}};
};

}  // namespace kivo::server
