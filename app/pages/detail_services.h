#pragma once

#include "app/core/api_logic.h"

namespace kivo {

// What the detail screens need of the outside world: the server they load and
// delete through. session() gives the program's own; tests may hand in a
// loopback server of their own.
struct DetailServices {
  ApiClient api;

  static DetailServices session() { return {sessionApi()}; }
};

}  // namespace kivo
