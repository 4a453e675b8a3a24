/*
 * Copies an HttpRequest onto net::fetch and hands `done` straight through, which works without
 * conversion because the outcome types are aliases.
 */
#include "app/core/http_exchange.h"

#include <utility>

namespace kivo {

void sendHttpRequest(const HttpRequest& request, std::function<void(HttpOutcome)> done) {
  // A field added to HttpRequest has no effect until it is also copied here.
  net::fetch(
      {
          .method = request.method == HttpRequest::Method::post ? net::FetchRequest::Method::post
                                                                : net::FetchRequest::Method::get,
          .uri = request.uri,
          .authorization = request.authorization,
          .body = request.body,
          .bodyType = "text/plain; charset=utf-8",
          .maxBodyBytes = request.maxBodyBytes,
          .deadline = request.timeLimit,
          .session = request.session,
      },
      std::move(done));
}

}  // namespace kivo
