#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace kivo::server::testing {

// The least a business write takes (id 0 creates one), its members in the
// order the client sends them; the server tests and benchmarks that only need
// some business to write use it.
inline nlohmann::ordered_json minimalBusinessBody(const std::string& name, std::int64_t id = 0) {
  return {{"id", id},
          {"name", name},
          {"description", "d"},
          {"website", nullptr},
          {"type", "shop"},
          {"contactName", "c"},
          {"contactEmail", nullptr},
          {"contactPhone", nullptr},
          {"notes", "n"},
          {"locationName", "l"},
          {"locationAddress", nullptr}};
}

}  // namespace kivo::server::testing
