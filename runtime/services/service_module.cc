/*
 * Finds the folder of the library that holds the anchor, opens the named module there and looks up
 * one symbol; each failure logs a warning and returns nullptr.
 */
#include "runtime/services/service_module.h"

#include <dlfcn.h>
#include <gmodule.h>

namespace kivo::runtime {

void* moduleEntry(const void* anchor, const char* file_name, const char* entry) {
  Dl_info library{};
  if (dladdr(anchor, &library) == 0 || library.dli_fname == nullptr) {
    g_warning("Cannot tell which library would load %s", file_name);
    return nullptr;
  }
  g_autofree gchar* folder = g_path_get_dirname(library.dli_fname);
  // An anchor in /opt/app/libfoo.so with file name bar.so gives /opt/app/bar.so.
  g_autofree gchar* path = g_build_filename(folder, file_name, nullptr);
  GModule* module =
      g_module_open(path, static_cast<GModuleFlags>(G_MODULE_BIND_LAZY | G_MODULE_BIND_LOCAL));
  if (module == nullptr) {
    g_warning("Cannot load %s: %s", path, g_module_error());
    return nullptr;
  }
  gpointer symbol = nullptr;
  // A lookup can succeed and still yield a null address, which a caller could not use as an entry.
  if (!g_module_symbol(module, entry, &symbol) || symbol == nullptr) {
    g_warning("%s has no entry %s: %s", path, entry, g_module_error());
    g_module_close(module);
    return nullptr;
  }
  // What the module makes (objects with its code, GTypes, C++ statics) may
  // live until the process ends.
  g_module_make_resident(module);
  return symbol;
}

}  // namespace kivo::runtime
