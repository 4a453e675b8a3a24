#include "runtime/loader/module_loader.h"

#include <dlfcn.h>
#include <glib.h>

// Defined only in a program of the build that links this code itself (a test,
// a benchmark): the folder where the build puts the modules. Hidden, so a
// library holding this code never takes a program's definition.
extern "C" __attribute__((weak, visibility("hidden"))) const char kivo_program_module_folder[];

namespace kivo::runtime {
namespace {

// The folder the modules lie in, or null when it cannot be told.
gchar* moduleFolder() {
  if (kivo_program_module_folder != nullptr)
    return g_strdup(kivo_program_module_folder);
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&loadModuleHeader), &self) == 0 || self.dli_fname == nullptr)
    return nullptr;
  return g_path_get_dirname(self.dli_fname);
}

}  // namespace

const ModuleTableHeader* loadModuleHeader(const char* file, const char* entry, const char* what,
                                          ModuleTableHeader expected) {
  g_autofree gchar* folder = moduleFolder();
  if (folder == nullptr) {
    g_warning("Cannot load %s: cannot tell which library asks for %s", what, file);
    return nullptr;
  }
  g_autofree gchar* path = g_build_filename(folder, file, nullptr);
  // A path with a slash: dlopen takes the file as named, never from the search path.
  void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) {
    g_warning("Cannot load %s: %s", what, dlerror());
    return nullptr;
  }
  auto make = reinterpret_cast<ModuleEntry>(dlsym(module, entry));
  if (make == nullptr) {
    g_warning("Cannot load %s: %s has no entry %s", what, path, entry);
    return nullptr;
  }
  const ModuleTableHeader* header = make();
  if (header == nullptr || header->version != expected.version || header->size != expected.size) {
    g_warning(
        "Cannot load %s: %s is from another build (its table is version %u of %u bytes, this "
        "program needs version %u of %u bytes); install the program and its modules together",
        what, path, header != nullptr ? header->version : 0U, header != nullptr ? header->size : 0U,
        expected.version, expected.size);
    return nullptr;
  }
  // What the module makes (objects with its code, GTypes, C++ statics,
  // libsoup's and libsecret's connections) may live until the process ends:
  // the module is never closed.
  return header;
}

}  // namespace kivo::runtime
