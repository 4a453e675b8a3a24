// Shows the toolkit's pieces together, for looking at them (screenshots under
// Xvfb). Usage: toolkit_demo [narrow|wide] [light|dark] [top|scrolled]
//               [dialog|message|detail|pull]
#include <glibmm/main.h>
#include <gtkmm/application.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/entry.h>
#include <gtkmm/label.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <set>
#include <string>

#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/collapsing_top_bar.h"
#include "runtime/toolkit/floating_button.h"
#include "runtime/toolkit/icon_button.h"
#include "runtime/toolkit/message_panel.h"
#include "runtime/toolkit/navigation_bar.h"
#include "runtime/toolkit/navigation_rail.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/pull_to_refresh.h"
#include "runtime/toolkit/scaffold.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/wrap_box.h"
#include "tests/toolkit/collapsing_scroll_view.h"

using namespace kivo::runtime;
using kivo::runtime::test::CollapsingScrollView;

namespace {

// Both palettes define the same nine colour names, so CSS that refers to a colour by name works
// with either. A name added to one has to be added to the other.
constexpr const char* kLight = R"css(
@define-color primary #6750a4; @define-color on_primary #ffffff;
@define-color secondary #625b71; @define-color on_secondary #ffffff;
@define-color surface #fef7ff; @define-color on_surface #1d1b20;
@define-color surface_container #f3edf7; @define-color page_background #fef7ff;
@define-color error #b3261e;
)css";
constexpr const char* kDark = R"css(
@define-color primary #d0bcff; @define-color on_primary #381e72;
@define-color secondary #ccc2dc; @define-color on_secondary #332d41;
@define-color surface #141218; @define-color on_surface #e6e0e9;
@define-color surface_container #211f26; @define-color page_background #141218;
@define-color error #f2b8b5;
)css";

// Shared by the rail and the bar, so the wide and narrow layouts offer the same destinations in
// the same order, and index 0 means the same entry in both.
const std::vector<NavigationDestination> kDestinations = {{0xE0AF, 0xE0AF, "Businesses"},
                                                          {0xE8F9, 0xE8F9, "Job Listings"}};

// A sample home page that picks its layout once, in the constructor. Rail, bar and add button are
// built in both modes, but just the ones the mode uses are packed: wide gets the rail, narrow gets
// the bottom bar and the button floating over the page. Changing the window's width later does not
// switch between them.
class HomeDemo : public Screen {
 public:
  HomeDemo(bool wide, bool scrolled)
      : Screen(), rail_(kDestinations), bar_(kDestinations), add_(0xE145, "Add Business") {
    get_style_context()->add_class("screen");
    auto& top = view_.bar();
    top.set_widescreen(wide);
    // In the wide layout the theme switch goes to the foot of the rail instead, so it is added
    // here for narrow alone.
    if (!wide)
      top.title_row().pack_start(*Gtk::make_managed<IconButton>(0xE518, "Switch theme"),
                                 Gtk::PACK_SHRINK);
    auto* title = Gtk::make_managed<Gtk::Label>("Velmora");
    title->get_style_context()->add_class("top-bar-title");
    search_.set_placeholder_text("Search Businesses");
    // A width of -1 sets no minimum, so in the narrow layout the entry takes what the strip gives
    // it; wide asks for at least 450.
    search_.set_size_request(wide ? 450 : -1, 50);
    search_.set_valign(Gtk::ALIGN_CENTER);
    search_.set_margin_start(10);
    search_.set_margin_end(10);
    // The title row has one centre widget: the search field when wide, the title when narrow. In
    // the narrow case the search field goes into the strip further down.
    if (wide)
      top.title_row().set_center_widget(search_);
    else
      top.title_row().set_center_widget(*title);
    // pack_end fills from the far end inwards, so from left to right these read Sign in, About,
    // Export.
    for (auto [icon, name] : {std::pair<char32_t, const char*>{0xE2C4, "Export"},
                              {0xE887, "About"},
                              {0xEA77, "Sign in"}}) {
      top.title_row().pack_end(*Gtk::make_managed<IconButton>(icon, name), Gtk::PACK_SHRINK);
    }
    if (!wide) {
      search_.set_hexpand(true);
      top.strip().pack_start(search_);
    }
    // Sixty rows of at least 48 make the list 2880 high or more, well beyond the 720 high window,
    // so there is something to scroll.
    for (int i = 0; i < 60; ++i) {
      auto* row = Gtk::make_managed<Gtk::Label>(Glib::ustring::compose("Business number %1", i));
      row->set_xalign(0);
      row->set_margin_start(24);
      row->set_size_request(-1, 48);
      list_.pack_start(*row, Gtk::PACK_SHRINK);
    }
    // The nesting runs from the inside out: list, scrolling view, pull-to-refresh, page overlay.
    // The refresh wrapper is also given the view's scroller, since the scroller sits inside the
    // view and is not its direct child.
    view_.set_content(list_);
    refresh_.add(view_);
    refresh_.watch(view_.scroller());
    page_.add(refresh_);
    if (!wide) {
      page_.add_overlay(add_);
      add_.set_margin_end(16);
      add_.set_margin_bottom(16);
    }
    if (wide) {
      rail_.destinations().set_selected(0);
      rail_.leading().pack_start(*Gtk::make_managed<FloatingButton>(0xE145, "Add"));
      rail_.trailing().pack_start(*Gtk::make_managed<IconButton>(0xE518, "Switch theme", 30));
      row_.pack_start(rail_, Gtk::PACK_SHRINK);
    }
    // The page is packed with the default expanding option and the rail with PACK_SHRINK, so the
    // page takes the width the rail leaves.
    row_.pack_start(page_);
    pack_start(row_);
    if (!wide) {
      bar_.destinations().set_selected(0);
      pack_start(bar_, Gtk::PACK_SHRINK);
    }
    show_all_children();
    // The scroll waits 300 ms for the window to be laid out. A GTK adjustment clamps its value to
    // its range, so setting 200 before the list has been measured would leave the page at the top.
    // The button's label folds away at the same moment.
    if (scrolled) {
      Glib::signal_timeout().connect_once(
          [this] {
            view_.scroller().get_vadjustment()->set_value(200);
            add_.set_label_shown(false);
          },
          300);
    }
  }

  // Lets main start a pull directly, without simulated pointer input.
  PullToRefresh& refresh() { return refresh_; }

 private:
  // These widgets belong to the screen as plain members, not to the containers they are packed in,
  // and so live exactly as long as the screen.
  Gtk::Box row_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Overlay page_;
  PullToRefresh refresh_;
  CollapsingScrollView view_;
  Gtk::Box list_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Entry search_;
  NavigationRail rail_;
  NavigationBar bar_;
  ExtendedFloatingButton add_;
};

// Fills a dialog with wrapping chips and three buttons, then hands ownership to the layer. The
// pointer is empty after present, so everything has to be set up before that call.
void show_filter_dialog(OverlayLayer& layer) {
  auto dialog = std::make_unique<Dialog>("Filter Options");
  auto* chips = Gtk::make_managed<WrapBox>();
  chips->set_line_width(400);
  chips->set_size_request(400, -1);
  // Counts chips so that i % 3 == 1 preselects some of them: indices 1 and 4, which are Shops and
  // Entertainment.
  int i = 0;
  for (const char* label :
       {"Food Related", "Shops", "Outdoors", "Manufacturing", "Entertainment", "Other"})
    chips->add(*Gtk::make_managed<Chip>(label, i++ % 3 == 1));
  dialog->set_content(*chips);
  dialog->add_button("Reset");
  dialog->add_button("Cancel");
  dialog->add_button("Apply");
  layer.present(std::move(dialog));
}

}  // namespace

// Command-line words go into a set, so their order and repetition do not matter. Dark and narrow
// are looked up, while light, wide and top just name the defaults and have no effect of their own.
int main(int argc, char** argv) {
  std::set<std::string> args(argv + 1, argv + argc);
  // NON_UNIQUE makes each run a separate instance, so a second demo opens its own window instead
  // of activating the first.
  auto app = Gtk::Application::create("org.velmora.toolkit_demo", Gio::APPLICATION_NON_UNIQUE);
  Gtk::Window* window_ptr = nullptr;
  // Startup is emitted once, before activate, so the colours and the toolkit's style are in place
  // when the first widget is created.
  app->signal_startup().connect([&] {
    auto colours = Gtk::CssProvider::create();
    colours->load_from_data(args.count("dark") ? kDark : kLight);
    Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), colours,
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    install_toolkit_style(Gdk::Screen::get_default());
  });
  app->signal_activate().connect([&] {
    const bool wide = !args.count("narrow");
    // The window is held by a raw pointer and deleted after run returns. The layer inside it is
    // managed, so it goes with the window.
    auto* window = new Gtk::Window();
    window_ptr = window;
    window->set_default_size(wide ? 1280 : 599, 720);
    auto* layer = Gtk::make_managed<OverlayLayer>();
    auto* navigator = Gtk::make_managed<Navigator>();
    // The navigator lies inside the layer, so dialogs and messages appear above whichever screen
    // is on top of the stack.
    layer->add(*navigator);
    // push returns a reference to the base type. The cast holds because the object passed in on
    // this very call is a HomeDemo.
    auto& home = static_cast<HomeDemo&>(
        navigator->push(std::make_unique<HomeDemo>(wide, args.count("scrolled"))));
    window->add(*layer);
    window->show_all();
    // The application runs for as long as it has a window, so without this run would return
    // straight after activation.
    app->add_window(*window);
    if (args.count("dialog"))
      show_filter_dialog(*layer);
    if (args.count("message")) {
      layer->show_message("Check field inputs!", 200, MessageShape::rounded);
    }
    if (args.count("pull"))
      home.refresh().pull(PullToRefresh::kPullDistance);
    // The options are tested independently, so detail can be combined with the others. It pushes a
    // second screen over the home page, with an error panel as its body, and shows a message of
    // its own.
    if (args.count("detail")) {
      auto detail = std::make_unique<Scaffold>("Business details");
      detail->add_action(*Gtk::make_managed<IconButton>(0xE3C9, "Edit"));
      detail->add_action(*Gtk::make_managed<IconButton>(0xE872, "Delete"));
      auto* panel = Gtk::make_managed<MessagePanel>(
          "Unable to connect to server (timeout).\nPlease try again later.");
      detail->set_body(*panel);
      detail->set_floating_button(*Gtk::make_managed<ExtendedFloatingButton>(0xE161, "Save"));
      navigator->push(std::move(detail));
      layer->show_message("Please wait for it to save.", 400);
    }
  });
  // Passes a count of 1 so that GTK sees just the program name. Words such as "dark" would
  // otherwise be taken for files to open, which this application does not accept.
  const int status = app->run(1, argv);
  // Still null if activate never ran, in which case delete does nothing.
  delete window_ptr;
  return status;
}
