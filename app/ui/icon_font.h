#pragma once

#include <fontconfig/fontconfig.h>

namespace kivo {

// Makes the Material Icons family available to Pango, whatever fonts the
// system has: the system's own font when it has one, else the bundled font,
// added to `config` (the process's current configuration when null). Returns
// false when the family is missing and the bundled font could not be added.
bool registerIconFont(FcConfig* config = nullptr);

}  // namespace kivo
