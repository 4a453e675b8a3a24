/*
 * Turns contact details into URIs and passes them to the URL launcher service. The e-mail, map and
 * website actions launch at once, while a phone number first opens a dialog offering a text or a
 * call. Both ways end in launch(), which does nothing when there is no URI or no launcher is
 * registered.
 */
#include "app/ui/contact_actions.h"

#include <gtkmm/label.h>

#include <memory>

#include "runtime/services/service_registry.h"
#include "runtime/services/url_launcher.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {
namespace {

void launch(const std::optional<std::string>& uri) {
  if (!uri)
    return;
  if (auto launcher = runtime::ServiceRegistry::instance().get<runtime::UrlLauncher>())
    launcher->launch(*uri);
}

}  // namespace

void showCallOrTextDialog(Gtk::Widget& anchor, const std::optional<std::string>& contactName,
                          const std::string& contactPhone) {
  runtime::OverlayLayer* layer = runtime::OverlayLayer::of(anchor);
  if (!layer)
    return;
  auto dialog = std::make_unique<runtime::Dialog>(contactDialogTitle(contactName, contactPhone));
  auto* text = Gtk::make_managed<Gtk::Label>(contactDialogText(contactName, contactPhone));
  text->set_xalign(0);
  text->set_line_wrap(true);
  text->set_max_width_chars(40);
  text->show();
  dialog->set_content(*text);
  // Both actions capture their own copy of the number, since the caller's string may be gone when
  // a button is pressed.
  dialog->add_button("Text", [contactPhone] { launch(smsUri(contactPhone)); });
  dialog->add_button("Call", [contactPhone] { launch(telUri(contactPhone)); });
  layer->present(std::move(dialog));
}

void openEmail(std::string_view address) {
  launch(mailtoUri(address));
}

void openMapSearch(std::string_view text) {
  launch(mapSearchUri(text));
}

void openWebsite(std::string_view address) {
  launch(websiteUri(address));
}

}  // namespace kivo
