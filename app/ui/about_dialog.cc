/*
 * Builds the about dialog afresh at each call and hands it to the overlay layer of the anchor's
 * window. The content is one column: a wrapped welcome text, then two clickable blocks, one for
 * the repository and one for the contact address. Each block keeps its own copy of its address and
 * the contact action to run, so the dialog needs nothing from the caller once it is presented.
 */
#include "app/ui/about_dialog.h"

#include <gdkmm/cursor.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>

#include <memory>
#include <string>
#include <utility>

#include "app/ui/contact_actions.h"
#include "runtime/toolkit/dialog.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {
namespace {

constexpr int kContentWidth = 500;
constexpr const char* kWelcomeText =
    "Welcome to Velmora, a comprehensive directory of the local businesses and community "
    "partners that work with our school's career department, and of the jobs, internships "
    "and apprenticeships that they offer.\n";

// A block of the dialog: a caption above an address in the link colour; a
// click, or Enter while it has the focus, runs `open`.
Gtk::Button& linkBlock(const Glib::ustring& caption, const Glib::ustring& address,
                       void (*open)(std::string_view)) {
  auto* button = Gtk::make_managed<Gtk::Button>();
  button->get_style_context()->add_class("link-block");
  button->set_relief(Gtk::RELIEF_NONE);
  auto* column = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  auto* top = Gtk::make_managed<Gtk::Label>(caption);
  auto* link = Gtk::make_managed<Gtk::Label>(address);
  top->set_xalign(0);
  link->set_xalign(0);
  link->get_style_context()->add_class("link-text");
  column->pack_start(*top, Gtk::PACK_SHRINK);
  column->pack_start(*link, Gtk::PACK_SHRINK);
  button->add(*column);
  button->get_accessible()->set_name(caption + " " + address);
  // The address is copied into the handler because clicks come after this function has returned;
  // `open` gets a view of that copy, valid for the length of the call.
  button->signal_clicked().connect([open, address = address.raw()] { open(address); });
  // The hand pointer over the whole block: the button's input window takes it.
  button->signal_realize().connect(
      [button] {
        // The event window exists only once the button is realized, hence the `true` below: it
        // runs this handler after the default one that creates the window.
        button->get_event_window()->set_cursor(
            Gdk::Cursor::create(button->get_display(), Gdk::HAND2));
      },
      true);
  return *button;
}

}  // namespace

void showAboutDialog(Gtk::Widget& anchor) {
  auto* layer = runtime::OverlayLayer::of(anchor);
  if (layer == nullptr)
    return;
  auto dialog = std::make_unique<runtime::Dialog>("About");
  auto* content = Gtk::make_managed<Gtk::Box>(Gtk::ORIENTATION_VERTICAL);
  content->set_size_request(kContentWidth, -1);
  auto* welcome = Gtk::make_managed<Gtk::Label>(kWelcomeText);
  welcome->set_line_wrap(true);
  // A natural width of one character keeps the long text from widening the dialog; the box's
  // request of kContentWidth sets the width and the label wraps within it.
  welcome->set_max_width_chars(1);
  welcome->set_xalign(0);
  content->pack_start(*welcome, Gtk::PACK_SHRINK);
  content->pack_start(linkBlock("Git Repo:", kRepositoryAddress, &openWebsite), Gtk::PACK_SHRINK);
  // An empty line between the two links.
  content->pack_start(*Gtk::make_managed<Gtk::Label>(""), Gtk::PACK_SHRINK);
  content->pack_start(linkBlock("Please direct any questions to", kContactEmail, &openEmail),
                      Gtk::PACK_SHRINK);
  content->show_all();
  dialog->set_content(*content);
  dialog->add_button("OK");
  layer->present(std::move(dialog));
}

}  // namespace kivo
