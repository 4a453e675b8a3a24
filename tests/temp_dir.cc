#include "tests/temp_dir.h"

#include <glib.h>

#include <stdexcept>
#include <string>
#include <system_error>

namespace kivo::test {

TempDir::TempDir() {
  GError* error = nullptr;
  gchar* made = g_dir_make_tmp("kivo-test-XXXXXX", &error);
  if (made == nullptr) {
    std::string text = error->message;
    g_error_free(error);
    throw std::runtime_error("cannot make a temporary directory: " + text);
  }
  path_ = made;
  g_free(made);
}

TempDir::~TempDir() {
  // A test that already failed may have left it half gone; nothing to report then.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace kivo::test
