// Feeds arbitrary bytes to the readers of what the server sends. Only JsonShapeError
// may come out of them; anything else (a crash, another exception, a sanitizer
// report, a result that breaks the readers' promises) is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/core/jwt_payload.h"
#include "app/core/records.h"
#include "app/core/reply_readers.h"

namespace {

void check(bool promise) {
  if (!promise)
    std::abort();
}

void readBusiness(std::string_view text) {
  kivo::Business business = kivo::Business::fromJson(kivo::parseBoundedJson(text));
  kivo::Business copied = kivo::Business::copy(business);
  check(!copied.type && copied.listings == business.listings);
}

void readTypes(std::string_view text) {
  for (const auto& [type, businesses] : kivo::readBusinessesOverview(text)) {
    for (const kivo::Business& business : businesses)
      check(business.type == type);
  }
}

void readJobs(std::string_view text) {
  for (const auto& [type, entries] : kivo::readJobsOverview(text)) {
    for (const kivo::Business& entry : entries)
      check(!entry.type && entry.listings && entry.listings->size() == 1 &&
            entry.listings->front().type == type);
  }
}

}  // namespace

// The first byte picks the reader by its value modulo 5 (the seeds start with A, B, C,
// D or E, in the order of the cases), the rest is the reply text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 5) {
      case 0:
        readBusiness(text);
        break;
      case 1:
        readTypes(text);
        break;
      case 2:
        readJobs(text);
        break;
      case 3:
        kivo::readBusinessNames(text);
        break;
      default:
        kivo::usernameFromJwt(text);
        break;
    }
  } catch (const kivo::JsonShapeError&) {
  }
  return 0;
}
