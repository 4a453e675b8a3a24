#pragma once

#include <cstddef>

#include "server/store/store.h"

namespace kivo::server {

// The hand-made demo directory: 60 fictional businesses over all business
// types with about 150 listings over all job and offer types; some fields
// absent, some names with accents and "&", logos for most businesses.
void loadDemoDirectory(Store& database);

// `count` generated businesses with about two listings each, for scale and
// performance runs; the same count always gives the same data.
void loadSyntheticDirectory(Store& database, std::size_t count);

}  // namespace kivo::server
