/*
 * Finds the file this code was loaded from with dladdr, opens the named module in that folder or
 * else by bare name, and returns the symbol's address from the handle.
 */
#include "runtime/loader/bundled_module.h"

#include <dlfcn.h>
#include <glib.h>

namespace kivo::runtime {

void* bundledModuleSymbol(const char* file, const char* symbol, const char* what) {
  void* handle = nullptr;
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&bundledModuleSymbol), &self) != 0 &&
      self.dli_fname != nullptr) {
    g_autofree gchar* folder = g_path_get_dirname(self.dli_fname);
    g_autofree gchar* path = g_build_filename(folder, file, nullptr);
    handle = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  }
  if (handle == nullptr)
    handle = dlopen(file, RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() describes the latest failure, so the text is about the second attempt.
    g_warning("Cannot load %s: %s", what, dlerror());
    return nullptr;
  }
  void* found = dlsym(handle, symbol);
  if (found == nullptr)
    g_warning("%s has no entry %s", what, symbol);
  return found;
}

}  // namespace kivo::runtime
