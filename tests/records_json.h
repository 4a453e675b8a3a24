#pragma once

#include "app/core/records.h"

namespace kivo::test {

// Records as the server sends them, for the tests and benchmarks that serve
// them: every field filled; callers change or drop members.

// "Cafe Luna", number 7, with welderListing() and a barista's listing.
Json cafeLuna();
// "Welder", number 31, an apprenticeship at Cafe Luna.
Json welderListing();

}  // namespace kivo::test
