/*
 * Turns the directory server's operations into HTTP requests and their outcomes into typed
 * results. Reads and writes are built by read() and write(), while logos and sign-in build their
 * own requests. All four meet in exchange(), which returns a pending request at once. When a reply
 * arrives, it is decoded on a worker thread, and the pending request then completes back on the
 * main loop. An outcome without a reply skips the worker and is worded by failureResult(), while a
 * write without a usable token fails through failLater() and sends nothing.
 */
#include "app/core/api_logic.h"

#include <glib-object.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "app/core/async_calls.h"
#include "app/core/http_exchange.h"
#include "app/core/reply_text.h"
#include "app/core/text_trim.h"
#include "runtime/loop/call_later.h"

namespace kivo {

namespace {

// How an operation words the foreseen failures: reads and writes with their
// messages, sign-in and logos as errors.
enum class Family { read, write, plain };

// Expects an outcome that holds no HttpReply; exchange() has tested that already. The family only
// decides the wording of time-outs and socket failures. An HttpFailure is an Error for every
// family, because there is no prepared message for it.
template <typename T>
ApiResult<T> failureResult(Family family, const HttpOutcome& outcome) {
  if (std::holds_alternative<HttpTimedOut>(outcome)) {
    if (family == Family::read)
      return Message{std::string(kReadTimeoutMessage)};
    if (family == Family::write)
      return Message{std::string(kWriteTimeoutMessage)};
    return Error{"the server did not answer in time"};
  }
  if (const auto* socket = std::get_if<HttpSocketFailure>(&outcome)) {
    if (family == Family::read)
      return Message{std::string(kReadSocketMessage)};
    if (family == Family::write)
      return Message{std::string(kWriteSocketMessage)};
    return Error{socket->detail};
  }
  if (const auto* failure = std::get_if<HttpFailure>(&outcome))
    return Error{failure->detail};
  // Only a request given a cancellable is cancelled, and the client gives none.
  return Error{"the exchange was cancelled"};
}

// Sends `request`; a reply is handed to `interpret` on a worker thread (it may throw
// for a reply it cannot read, which makes the result an error), every other outcome
// is worded by `family`.
// Messages and errors may quote the server: they reach the user cut short.
template <typename T>
ApiResult<T> shownToTheUser(ApiResult<T> result) {
  // Data passes through whole. That matters for signIn(), whose token travels as data and would be
  // useless if it were cut short.
  if (const Message* message = result.message())
    return Message{shownServerText(message->text)};
  if (const Error* error = result.error())
    return Error{shownServerText(error->text)};
  return result;
}

// The pending request is held by the closures until it completes, so the exchange runs on even if
// the caller drops its own pointer. `interpret` runs off the main loop and must not touch anything
// the main loop may be using.
template <typename T>
Request<T> exchange(const HttpRequest& request, Family family,
                    std::function<ApiResult<T>(HttpReply&)> interpret) {
  auto pending = std::make_shared<ApiRequest<T>>();
  sendHttpRequest(request,
                  [pending, family, interpret = std::move(interpret)](HttpOutcome outcome) {
                    auto* reply = std::get_if<HttpReply>(&outcome);
                    // There is nothing to decode without a reply, so the request completes right
                    // here.
                    if (reply == nullptr) {
                      pending->complete(failureResult<T>(family, outcome));
                      return;
                    }
                    // The slot carries the result from the worker to the main loop. It is an
                    // optional because ApiResult has no empty state to start from. It needs no
                    // lock: runOnWorker() starts the second function only after the first has
                    // filled it.
                    auto slot = std::make_shared<std::optional<ApiResult<T>>>();
                    runOnWorker(
                        [slot, interpret, reply = std::move(*reply)]() mutable {
                          // The slot must be filled on both paths, since the completion step
                          // dereferences it unchecked. An exception that got out of here would
                          // also unwind into GLib's C code.
                          try {
                            slot->emplace(shownToTheUser(interpret(reply)));
                          } catch (const std::exception& error) {
                            slot->emplace(Error{shownServerText(error.what())});
                          }
                        },
                        [pending, slot] { pending->complete(std::move(**slot)); });
                  });
  return pending;
}

// Gives a failure known before sending the same shape as a real request. Completing it at once
// would emit the signal before the caller had the request in hand to connect to it.
template <typename T>
Request<T> failLater(std::string text) {
  auto pending = std::make_shared<ApiRequest<T>>();
  runtime::callLater([pending, text = std::move(text)] { pending->complete(Error{text}); });
  return pending;
}

// Takes the body out of the reply: the text is all that is kept of it.
std::string replyText(HttpReply& reply) {
  return decodeReplyText(reply.takeBody(), reply.charset);
}

// Absent values go out as JSON null.
template <typename Value>
Json orNull(const std::optional<Value>& value) {
  return value ? Json(*value) : Json(nullptr);
}

template <typename Enum>
Json wireNameOrNull(const std::optional<Enum>& value) {
  return value ? Json(std::string(wireName(*value))) : Json(nullptr);
}

// Texts that are not valid UTF-8 are sent with U+FFFD in place of the bad bytes rather
// than failing the encoder.
std::string encode(const Json& body) {
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Shared by create and edit. Each key is present whatever the record holds: an absent value is
// sent as null, not left out, so an edit carries the full record and not just the changed fields.
std::string businessBody(const Business& business) {
  Json body = Json::object();
  body["id"] = business.id;
  body["name"] = orNull(business.name);
  body["description"] = orNull(business.description);
  body["website"] = orNull(business.website);
  body["type"] = wireNameOrNull(business.type);
  body["contactName"] = orNull(business.contactName);
  body["contactEmail"] = orNull(business.contactEmail);
  body["contactPhone"] = orNull(business.contactPhone);
  body["notes"] = orNull(business.notes);
  body["locationName"] = business.locationName;
  body["locationAddress"] = orNull(business.locationAddress);
  return encode(body);
}

// Here the id is optional too, so a listing that has none yet goes out with "id": null.
std::string listingBody(const JobListing& listing) {
  Json body = Json::object();
  body["id"] = orNull(listing.id);
  body["businessId"] = orNull(listing.businessId);
  body["name"] = listing.name;
  body["description"] = listing.description;
  body["type"] = wireNameOrNull(listing.type);
  body["offerType"] = wireNameOrNull(listing.offerType);
  body["wage"] = orNull(listing.wage);
  body["link"] = orNull(listing.link);
  return encode(body);
}

std::string deleteBody(std::int64_t id) {
  Json body = Json::object();
  body["id"] = id;
  return encode(body);
}

// Wire names and ids need no escaping; the server reads them split at ",". A value
// given twice is sent once, at its first place.
template <typename Item, typename Name>
std::string joined(const std::vector<Item>& items, Name name) {
  // `seen` is searched linearly, so the items need nothing but ==, at a cost that grows with the
  // square of the list. The ids 7, 3, 7 give "7,3": the third is found in `seen` and skipped. An
  // empty list gives an empty text.
  std::vector<Item> seen;
  std::string text;
  for (const Item& item : items) {
    if (std::find(seen.begin(), seen.end(), item) != seen.end())
      continue;
    seen.push_back(item);
    if (!text.empty())
      text += ',';
    text += name(item);
  }
  return text;
}

template <typename Enum>
std::string joinedWireNames(const std::vector<Enum>& items) {
  return joined(items, [](Enum item) { return std::string(wireName(item)); });
}

// An absent list and an empty one both mean no filter, and the parameter is then left out of the
// address.
template <typename Enum>
bool hasItems(const std::optional<std::vector<Enum>>& items) {
  return items && !items->empty();
}

// signIn() writes this mark and isSignInRefusal() looks for it, so both must keep using the one
// constant.
constexpr std::string_view kSignInRefusalMark = "Error:";

// A line break would end the header early and start another one.
bool fitsInHeader(std::string_view value) {
  // The length of 3 is spelled out because a view built from the bare literal would stop at its
  // NUL and no longer look for that character.
  return value.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

}  // namespace

// Searches the whole text, not just its start. signIn() puts the mark in front for a non-200
// status, but passes on a 200 reply as it came, with the mark wherever the server wrote it.
bool isSignInRefusal(std::string_view text) {
  return text.find(kSignInRefusalMark) != std::string_view::npos;
}

// Trimming serves the blank test alone; the header test sees the text as it is. A token with a
// trailing line break is therefore unusable, just as write() would refuse to send it.
bool isUsableToken(std::string_view text) {
  return !trimWhiteSpace(text).empty() && fitsInHeader(text);
}

std::string logoAddress(std::string_view apiAddress, std::int64_t id) {
  return std::string(apiAddress) + "/logos/" + std::to_string(id);
}

std::string statusMessage(unsigned status) {
  return "Error " + std::to_string(status) + "! Please try again later!";
}

ApiClient::ApiClient(ApiContext context) : context_(std::move(context)) {}

// `reader` gets the decoded text on the worker thread. It reports a text it cannot read by
// throwing, which exchange() turns into an Error.
template <typename T>
Request<T> ApiClient::read(const std::string& path,
                           std::function<T(std::string_view)> reader) const {
  HttpRequest request;
  request.uri = context_.apiAddress + path;
  request.timeLimit = context_.timeLimit;
  return exchange<T>(request, Family::read,
                     [reader = std::move(reader)](HttpReply& reply) -> ApiResult<T> {
                       // The body of any other status is ignored: a 404 becomes "Error 404! Please
                       // try again later!".
                       if (reply.status != 200)
                         return Message{statusMessage(reply.status)};
                       return reader(replyText(reply));
                     });
}

// Both token checks come before the request is built, and both fail through failLater(). The
// caller thus gets a pending request in each case and handles a missing token like any other
// failure.
Request<Nothing> ApiClient::write(const char* path, std::string body) const {
  // An empty std::function throws when called, so a context without a token source counts as
  // having no token.
  std::optional<std::string> token = context_.jwt ? context_.jwt() : std::nullopt;
  if (!token)
    return failLater<Nothing>("no sign-in token has been set");
  if (!fitsInHeader(*token))
    return failLater<Nothing>("the sign-in token cannot be sent in a header");
  HttpRequest request;
  request.method = HttpRequest::Method::post;
  request.uri = context_.apiAddress + path;
  request.authorization = std::move(token);
  request.body = std::move(body);
  request.timeLimit = context_.timeLimit;
  return exchange<Nothing>(request, Family::write, [](HttpReply& reply) -> ApiResult<Nothing> {
    if (reply.status != 200) {
      // Unlike read(), a refused write shows the server's own text, which usually says more than
      // the status number.
      std::string text = replyText(reply);
      // An empty bar would leave the user guessing whether anything happened.
      if (trimWhiteSpace(text).empty())
        return Message{std::string(kSaveFailedMessage)};
      return Message{std::move(text)};
    }
    // Success is judged by the status alone; the body of a 200 reply is not looked at.
    return Nothing{};
  });
}

Request<BusinessesByType> ApiClient::fetchBusinessDataOverviewTypes(
    const std::optional<std::vector<BusinessType>>& typeFilters) const {
  std::string path = "/businessdata/overview/types";
  if (hasItems(typeFilters))
    path += "?filters=" + joinedWireNames(*typeFilters);
  return read<BusinessesByType>(path, readBusinessesOverview);
}

Request<JobsByType> ApiClient::fetchBusinessDataOverviewJobs(
    const std::optional<std::vector<JobType>>& typeFilters,
    const std::optional<std::vector<OfferType>>& offerFilters) const {
  std::string path = "/businessdata/overview/jobs";
  // The first parameter present takes "?" and a second one "&", so the offer filter needs both
  // forms: "&offerFilters=" after a type filter, "?offerFilters=" when it stands alone.
  if (hasItems(typeFilters)) {
    path += "?typeFilters=" + joinedWireNames(*typeFilters);
    if (hasItems(offerFilters))
      path += "&offerFilters=" + joinedWireNames(*offerFilters);
  } else if (hasItems(offerFilters)) {
    path += "?offerFilters=" + joinedWireNames(*offerFilters);
  }
  return read<JobsByType>(path, readJobsOverview);
}

Request<std::vector<Business>> ApiClient::fetchBusinesses(
    const std::vector<std::int64_t>& ids) const {
  // An empty list still sends a request, with nothing after the "=".
  std::string path = "/businessdata/businesses?businesses=";
  path += joined(ids, [](std::int64_t id) { return std::to_string(id); });
  return read<std::vector<Business>>(path, readBusinessList);
}

Request<Business> ApiClient::fetchBusiness(std::int64_t id) const {
  return read<Business>("/businessdata/business/" + std::to_string(id), readBusinessReply);
}

Request<std::vector<BusinessName>> ApiClient::fetchBusinessNames() const {
  return read<std::vector<BusinessName>>("/businessdata/businessnames", readBusinessNames);
}

Request<std::vector<std::uint8_t>> ApiClient::getLogo(std::int64_t id) const {
  // The session is made once and kept for later logos, which is why the member is mutable in a
  // const method. If none could be made, the pointer stays empty and the next logo tries again;
  // the test also keeps g_object_unref from ever being given a null pointer.
  if (!logoSession_) {
    if (SoupSession* session = net::newSession())
      logoSession_.reset(session, g_object_unref);
  }
  HttpRequest request;
  request.uri = logoAddress(context_.apiAddress, id);
  request.timeLimit = context_.timeLimit;
  request.maxBodyBytes = kMaxLogoBytes;
  request.session = logoSession_.get();
  return exchange<std::vector<std::uint8_t>>(
      request, Family::plain, [](HttpReply& reply) -> ApiResult<std::vector<std::uint8_t>> {
        // This is a Message where a time-out is an Error, and the datasheet export depends on the
        // difference: it puts a glyph in place of a refused logo but stops at an error.
        if (reply.status != 200)
          return Message{"Error " + std::to_string(reply.status)};
        // The chunks are joined byte for byte in the order they came. replyText() would decode
        // them as text and spoil a picture.
        std::vector<std::uint8_t> bytes;
        for (const std::string& chunk : reply.chunks)
          bytes.insert(bytes.end(), chunk.begin(), chunk.end());
        return bytes;
      });
}

Request<std::string> ApiClient::signIn(const std::string& username,
                                       const std::string& password) const {
  Json body = Json::object();
  body["username"] = username;
  body["password"] = password;
  HttpRequest request;
  request.method = HttpRequest::Method::post;
  request.uri = context_.apiAddress + "/signin";
  request.body = encode(body);
  request.timeLimit = context_.timeLimit;
  return exchange<std::string>(request, Family::plain,
                               [](HttpReply& reply) -> ApiResult<std::string> {
                                 std::string text = replyText(reply);
                                 // A refusal is returned as data, not as a Message, so callers
                                 // must ask isSignInRefusal() before using the text as a token. A
                                 // 401 with the body "Wrong password" gives "Error: Wrong
                                 // password".
                                 if (reply.status != 200)
                                   return std::string(kSignInRefusalMark) + " " + text;
                                 return text;
                               });
}

Request<Nothing> ApiClient::createBusiness(const Business& business) const {
  return write("/createbusiness", businessBody(business));
}

Request<Nothing> ApiClient::editBusiness(const Business& business) const {
  return write("/editbusiness", businessBody(business));
}

Request<Nothing> ApiClient::deleteBusiness(std::int64_t id) const {
  return write("/deletebusiness", deleteBody(id));
}

Request<Nothing> ApiClient::createListing(const JobListing& listing) const {
  return write("/createlisting", listingBody(listing));
}

Request<Nothing> ApiClient::editListing(const JobListing& listing) const {
  return write("/editlisting", listingBody(listing));
}

// Both deletes send the same body, an id alone; only the path tells the server which kind of
// record is meant.
Request<Nothing> ApiClient::deleteListing(std::int64_t id) const {
  return write("/deletelisting", deleteBody(id));
}

}  // namespace kivo
