#pragma once

#include <memory>

namespace kivo::runtime {

// The address of the function `entry` in the module `file_name`, which lies
// beside the library that holds `anchor` (the address of anything in that
// library). The module stays loaded for the rest of the process. nullptr, with
// a warning, when the module cannot be loaded or has no such entry.
//
// A plug-in keeps its heavy part (and the libraries that part needs) in such
// a module, so that a process loads it only once the service is used.
void* moduleEntry(const void* anchor, const char* file_name, const char* entry);

// The service that the entry of such a module makes (a new object, owned by
// the caller), or nullptr when the module or its entry cannot be loaded.
template <class Service>
std::shared_ptr<Service> serviceFromModule(const void* anchor, const char* file_name,
                                           const char* entry) {
  auto make = reinterpret_cast<Service* (*)()>(moduleEntry(anchor, file_name, entry));
  return std::shared_ptr<Service>(make != nullptr ? make() : nullptr);
}

}  // namespace kivo::runtime
