#include "app/main_app.h"

namespace kivo {

MainApp::MainApp() {
  page_.get_style_context()->add_class("kivo-page");
  pack_start(page_, Gtk::PACK_EXPAND_WIDGET);
  page_.show();
}

}  // namespace kivo
