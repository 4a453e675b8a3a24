#pragma once

namespace kivo {

// Makes the bundled Material Icons font available to Pango under its family
// name, whatever fonts the system has. Returns false when it could not be added.
bool registerIconFont();

}  // namespace kivo
