#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "server/database.h"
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

struct ApiReply {
  unsigned status = 200;
  std::string contentType;
  std::string body;
};

inline constexpr std::string_view kJsonType = "application/json; charset=utf-8";
inline constexpr std::string_view kTextType = "text/plain; charset=utf-8";

ApiReply textReply(unsigned status, std::string text);

// The directory protocol on top of the storage: every path the client uses.
// handle() answers sign-in too, checking the password in place; the HTTP
// server instead splits it so that the slow check runs off the main loop:
// startSignIn reads the body and fetches the stored hash, the caller runs
// PasswordCheck::matches on a worker, finishSignIn answers.
class DirectoryApi {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch
  static constexpr std::int64_t kTokenLifetime = std::int64_t{12} * 60 * 60;

  DirectoryApi(Database& database, TokenSigner signer, Clock now);

  ApiReply handle(const ApiRequest& request);

  struct PasswordCheck {
    std::string username;
    std::string password;
    std::optional<std::string> storedHash;  // none for an unknown user

    // Slow by design; touches no shared state, so it may run on any thread.
    bool matches() const;
  };
  std::variant<ApiReply, PasswordCheck> startSignIn(const ApiRequest& request);
  ApiReply finishSignIn(const std::string& username, bool passwordMatched);

  static bool isSignIn(const ApiRequest& request) {
    return request.method == "POST" && request.path == "/signin";
  }

 private:
  ApiReply route(const ApiRequest& request);
  ApiReply cachedRead(const ApiRequest& request);
  ApiReply read(const ApiRequest& request);
  ApiReply overviewTypes(const std::string& query);
  ApiReply overviewJobs(const std::string& query);
  ApiReply businesses(const std::string& query);
  ApiReply business(std::string_view id);
  ApiReply businessNames();
  ApiReply logo(std::string_view id);
  ApiReply clearbit(std::string_view site);
  ApiReply write(const ApiRequest& request, std::string_view operation);
  ApiReply signInNow(const ApiRequest& request);

  // The signed-in administrator, or the 401 reply.
  std::variant<std::string, ApiReply> authorize(const ApiRequest& request);

  Database& database_;
  TokenSigner signer_;
  Clock now_;
  // Replies of the directory reads, valid while the data's version stays the
  // same: the overviews are costly to build and asked for far more often
  // than the directory changes. Bounded, since queries are the client's.
  static constexpr std::size_t kMaxCachedReplies = 64;
  std::map<std::string, ApiReply, std::less<>> cache_;
  std::pair<std::int64_t, std::int64_t> cacheVersion_{-1, -1};
};

}  // namespace kivo::server
