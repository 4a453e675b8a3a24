#include "app/ui/app_style.h"

#include <gio/gio.h>

#include "app/core/resource_paths.h"
#include "runtime/toolkit/style_sheets.h"

// The assets' resource registers itself when its object is linked in; naming
// it here links it into every program that styles screens, tests included.
extern "C" GResource* kivo_assets_get_resource(void);

namespace kivo {

void installAppStyle(const Glib::RefPtr<Gdk::Screen>& screen) {
  kivo_assets_get_resource();
  runtime::add_style_sheets(screen, {runtime::kToolkitStyleSheet, resources::kAppStyleSheet});
}

}  // namespace kivo
