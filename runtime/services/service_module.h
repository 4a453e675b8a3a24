#pragma once

namespace kivo::runtime {

// The address of the function `entry` in the module `file_name`, which lies
// beside the library that holds `anchor` (the address of anything in that
// library). The module stays loaded for the rest of the process. nullptr, with
// a warning, when the module cannot be loaded or has no such entry.
//
// A plug-in keeps its heavy part (and the libraries that part needs) in such
// a module, so that a process loads it only once the service is used.
void* moduleEntry(const void* anchor, const char* file_name, const char* entry);

}  // namespace kivo::runtime
