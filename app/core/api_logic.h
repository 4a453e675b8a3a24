#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/api_result.h"
#include "app/core/records.h"
#include "app/core/reply_readers.h"

typedef struct _SoupSession SoupSession;

namespace kivo {

// The two sets of failure messages: reads (overviews, businesses, names) and writes
// (create, edit, delete) word them differently.
inline constexpr std::string_view kReadTimeoutMessage =
    "Unable to connect to server (timeout).\nPlease try again later.";
inline constexpr std::string_view kReadSocketMessage =
    "Unable to connect to server (socket exception).\nPlease check your internet connection.\n";
inline constexpr std::string_view kWriteTimeoutMessage =
    "Unable to connect to server (timeout). Please try again later";
inline constexpr std::string_view kWriteSocketMessage =
    "Unable to connect to server (socket exception). Please check your internet connection.";
// A refused write whose reply has no text of its own.
inline constexpr std::string_view kSaveFailedMessage = "Error when saving!";
// "Error {status}! Please try again later!"
std::string statusMessage(unsigned status);

inline constexpr std::chrono::milliseconds kRequestTimeLimit{20000};

// Whether a text signIn() gave is a refusal: the server's refusals carry "Error:",
// and so does whatever the client makes of a non-200 status; a token never does.
bool isSignInRefusal(std::string_view text);

// Whether a text signIn() gave can serve as the session's token: it is not blank and
// can go out as the writes' "Authorization" header. Anything else would show the
// administrator's controls while every save fails.
bool isUsableToken(std::string_view text);

// The largest logo read, as the overviews read them.
inline constexpr std::size_t kMaxLogoBytes = std::size_t{8} << 20;

// Where the server serves the logo of business `id`.
std::string logoAddress(std::string_view apiAddress, std::int64_t id);

// What every operation needs from the session: the server's base address (no
// trailing slash), the token (read when a write is built; nothing while it was never
// set) and the limit on the whole exchange of every operation.
struct ApiContext {
  std::string apiAddress;
  std::function<std::optional<std::string>()> jwt;
  std::chrono::milliseconds timeLimit = kRequestTimeLimit;
};

template <typename T>
using Request = std::shared_ptr<ApiRequest<T>>;

// The program's only way to the directory server. Each call sends one request on a
// connection of its own and returns at once; the request completes on the main loop.
// Replies are decoded on a worker thread, so a large overview does not hold up drawing.
class ApiClient {
 public:
  explicit ApiClient(ApiContext context);

  // The filter lists are sent in their order; a repeated value is sent once.
  [[nodiscard]] Request<BusinessesByType> fetchBusinessDataOverviewTypes(
      const std::optional<std::vector<BusinessType>>& typeFilters) const;
  [[nodiscard]] Request<JobsByType> fetchBusinessDataOverviewJobs(
      const std::optional<std::vector<JobType>>& typeFilters,
      const std::optional<std::vector<OfferType>>& offerFilters) const;
  [[nodiscard]] Request<std::vector<Business>> fetchBusinesses(
      const std::vector<std::int64_t>& ids) const;
  [[nodiscard]] Request<Business> fetchBusiness(std::int64_t id) const;
  [[nodiscard]] Request<std::vector<BusinessName>> fetchBusinessNames() const;
  // A failure to connect or a time-out is an error, and so is a body over
  // kMaxLogoBytes. Logos share connections, one after another.
  [[nodiscard]] Request<std::vector<std::uint8_t>> getLogo(std::int64_t id) const;
  // A text: the token, or "Error: " and the server's reply. A failure to connect or a
  // time-out is an error.
  [[nodiscard]] Request<std::string> signIn(const std::string& username,
                                            const std::string& password) const;
  [[nodiscard]] Request<Nothing> createBusiness(const Business& business) const;
  [[nodiscard]] Request<Nothing> editBusiness(const Business& business) const;
  [[nodiscard]] Request<Nothing> deleteBusiness(std::int64_t id) const;
  [[nodiscard]] Request<Nothing> createListing(const JobListing& listing) const;
  [[nodiscard]] Request<Nothing> editListing(const JobListing& listing) const;
  [[nodiscard]] Request<Nothing> deleteListing(std::int64_t id) const;

  [[nodiscard]] const std::string& apiAddress() const { return context_.apiAddress; }

 private:
  template <typename T>
  Request<T> read(const std::string& path, std::function<T(std::string_view)> reader) const;
  Request<Nothing> write(const char* path, std::string body) const;

  ApiContext context_;
  // Made at the first logo, on the thread of the client's main loop.
  mutable std::shared_ptr<SoupSession> logoSession_;
};

}  // namespace kivo
