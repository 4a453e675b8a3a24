// A window to look at the sectioned list: tiles or rows in sections under a
// top bar, in the app's light colours.
//   list_demo [--rows] [--offset PIXELS] [--width PIXELS] [--items N]
#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <cstring>
#include <string>

#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/sectioned_list.h"

namespace {

// Tile puts on the demo-card and demo-title classes itself. The named colours come first so that
// the rules below can refer to them with @.
constexpr const char* kCss = R"css(
@define-color primary #1976D2;
@define-color on_primary #FFFFFF;
@define-color surface #FFFFFF;
@define-color on_surface #1C1B1F;
@define-color page_background #F3F4F9;
.sectioned-list { background-color: @page_background; }
.list-header { background-color: @primary; color: @on_primary; }
.list-top { background-color: @surface; border-bottom: 1px solid alpha(@on_surface, 0.1); }
.demo-card { background-color: @surface; border-radius: 12px; color: @on_surface;
             box-shadow: 0 1px 3px alpha(black, 0.25); margin: 2px; padding: 12px; }
.demo-title { font-weight: bold; font-size: 18px; }
.list-item:focus { outline: 2px solid @primary; outline-offset: -2px; }
)css";

// The item binder in main picks a name with index % 5, so that number has to change together with
// this array.
const char* kNames[] = {"Riverside Bakery", "Oak Street Outfitters", "City Park Kayaks",
                        "Northside Metalworks", "Starlight Cinema"};

// One entry of the list, built with empty labels. They are public because the binder in main fills
// them for a given position.
class Tile : public Gtk::Box {
 public:
  explicit Tile(bool row) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    get_style_context()->add_class("demo-card");
    title.get_style_context()->add_class("demo-title");
    title.set_xalign(0);
    title.set_line_wrap(true);
    // GTK applies a line limit only to a label that both wraps and ellipsizes, so these settings
    // belong together.
    title.set_lines(2);
    title.set_ellipsize(Pango::ELLIPSIZE_END);
    text.set_xalign(0);
    text.set_line_wrap(true);
    // The only difference between the two forms: a row shows at most 2 lines of text, a tile up to
    // 5.
    text.set_lines(row ? 2 : 5);
    text.set_ellipsize(Pango::ELLIPSIZE_END);
    pack_start(title, Gtk::PACK_SHRINK);
    pack_start(text, Gtk::PACK_SHRINK);
    show_all_children();
  }
  Gtk::Label title;
  Gtk::Label text;
};

// Like Tile, built without its text; the header binder in main sets the label.
class Header : public Gtk::Box {
 public:
  Header() : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL, 0), icon(0xE56C) {
    set_margin_start(16);
    set_margin_end(16);
    icon.set_margin_start(4);
    icon.set_margin_end(12);
    pack_start(icon, Gtk::PACK_SHRINK);
    pack_start(label, Gtk::PACK_SHRINK);
    show_all_children();
  }
  kivo::runtime::Icon icon;
  Gtk::Label label;
};

}  // namespace

// Unknown options are skipped, and so is an option whose value is missing at the end. A value must
// begin with a number, since std::stod and std::stoi throw otherwise.
int main(int argc, char** argv) {
  bool rows = false;
  double offset = 0;
  int width = 1280;
  int items = 40;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rows"))
      rows = true;
    else if (!std::strcmp(argv[i], "--offset") && i + 1 < argc)
      offset = std::stod(argv[++i]);
    else if (!std::strcmp(argv[i], "--width") && i + 1 < argc)
      width = std::stoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--items") && i + 1 < argc)
      items = std::stoi(argv[++i]);
  }
  // GTK has to be initialised before the style provider and the widgets below are created.
  Gtk::Main kit;
  auto css = Gtk::CssProvider::create();
  css->load_from_data(kCss);
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);

  Gtk::Window window;
  window.set_title("list demo");
  window.set_default_size(width, 720);
  kivo::runtime::SectionedList list;
  Gtk::Label top("Top bar (190, pinned 140)");
  // -1 leaves the width to the layout; only the height is requested.
  top.set_size_request(-1, 190);
  list.set_top_widget(&top);
  list.set_pinned_height(0);
  // The first callback makes an empty entry and the second fills it. The cast to Tile in the
  // second holds because the first makes nothing else.
  list.set_item_builder([rows] { return Gtk::make_managed<Tile>(rows); },
                        [](Gtk::Widget& widget, kivo::runtime::ItemPosition position) {
                          auto& tile = static_cast<Tile&>(widget);
                          tile.title.set_text(std::string(kNames[position.index % 5]) + " #" +
                                              std::to_string(position.index));
                          // The text length varies with the index: item 4 gets one extra sentence
                          // (4 % 3 = 1), item 5 gets two, item 6 none.
                          std::string text = "A local business that offers jobs and internships.";
                          for (int i = 0; i < position.index % 3; ++i)
                            text += " Open on weekends, with friendly staff and long hours.";
                          tile.text.set_text(text);
                        });
  list.set_header_builder(
      [] { return Gtk::make_managed<Header>(); },
      [](Gtk::Widget& widget, int section) {
        static_cast<Header&>(widget).label.set_text("Section " + std::to_string(section));
      });
  if (rows)
    list.set_rows(0);
  // Integer division: the default 40 gives sections of 10, 40 and 20, while --items 3 gives 0, 3
  // and 1 and so shows an empty section.
  list.set_sections({items / 4, items, items / 2});
  window.add(list);
  window.show_all();
  // Runs once, 200 ms into the main loop, when the window has had time to be laid out. The
  // captured references stay valid because main does not return before kit.run does.
  Glib::signal_timeout().connect_once([&] { list.set_scroll_offset(offset); }, 200);
  kit.run(window);
}
