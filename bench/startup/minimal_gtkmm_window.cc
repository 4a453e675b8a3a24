// The gtkmm yardstick for the start-up figure: the least a gtkmm-3 program does to
// show the 1280x720 "Velmora" window on the light page background with one text
// field and one label, the two kinds of widget our first frame cannot do without.
// Both sit at the top, so the first-frame probe's middle pixel is page background.
//
// Built with KIVO_FIRST_SCREEN_FONTS it also shows, as plain labels, the three
// text styles our first screen adds to the desktop's default font: the
// navigation labels' 12-pixel medium and the icon font at 24 and 30 pixels.
// Pango sets up every new font (a fallback list, its metrics from a sample
// sentence, the glyphs), so that window tells what those fonts cost on their own.
#include <gtkmm.h>

namespace {

constexpr const char* kStyle =
    "window { background-color: #E0E0E0; }"
#ifdef KIVO_FIRST_SCREEN_FONTS
    ".navigation-label { font-size: 12px; font-weight: 500; }"
    ".icon-24 { font-family: \"Material Icons\"; font-size: 24px; }"
    ".icon-30 { font-family: \"Material Icons\"; font-size: 30px; }"
#endif
    ;

class YardstickWindow : public Gtk::ApplicationWindow {
 public:
  YardstickWindow() {
    set_title("Velmora");
    set_default_size(1280, 720);
    _search.set_placeholder_text("Search Businesses");
    _label.set_text("Velmora");
    _column.set_valign(Gtk::ALIGN_START);
    _column.set_margin_top(16);
    _column.set_margin_start(16);
    _column.set_margin_end(16);
    _column.pack_start(_search, Gtk::PACK_SHRINK);
    _column.pack_start(_label, Gtk::PACK_SHRINK);
#ifdef KIVO_FIRST_SCREEN_FONTS
    add_styled_label(_navigation, "Businesses", "navigation-label");
    // U+E8B6 is the magnifier the search field shows.
    add_styled_label(_icon24, "\xee\xa2\xb6", "icon-24");
    add_styled_label(_icon30, "\xee\xa2\xb6", "icon-30");
#endif
    add(_column);
    show_all();
  }

 private:
#ifdef KIVO_FIRST_SCREEN_FONTS
  void add_styled_label(Gtk::Label& label, const char* text, const char* style_class) {
    label.set_text(text);
    label.get_style_context()->add_class(style_class);
    _column.pack_start(label, Gtk::PACK_SHRINK);
  }
#endif
  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry _search;
  Gtk::Label _label;
#ifdef KIVO_FIRST_SCREEN_FONTS
  Gtk::Label _navigation;
  Gtk::Label _icon24;
  Gtk::Label _icon30;
#endif
};

}  // namespace

int main(int argc, char** argv) {
  auto application = Gtk::Application::create(argc, argv, "org.velmora.minimal_gtkmm_window",
                                              Gio::APPLICATION_NON_UNIQUE);
  auto css = Gtk::CssProvider::create();
  css->load_from_data(kStyle);
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  YardstickWindow window;
  return application->run(window);
}
