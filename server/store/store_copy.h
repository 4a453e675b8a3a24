#pragma once

#include <string>

#include "server/store/store.h"

namespace kivo::server {

// Copies a whole directory from one store to another, each named as on the
// command line: "sqlite:DIR" (a data directory) or a PostgreSQL URI. The ids
// are kept and the next ones start past the last given, logos,
// administrators and the validity of their tokens go along, and the target
// must hold nothing yet. From SQLite to SQLite it is SQLite's online backup,
// made while a server goes on using the source, and the signing key goes
// along too. Throws std::runtime_error when it cannot, or when the target's
// counts differ from the source's afterwards; the counts copied else.
DirectoryCounts copyDirectory(const std::string& from, const std::string& to);

}  // namespace kivo::server
