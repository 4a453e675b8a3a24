// The gtkmm yardstick for the start-up figure: the least a gtkmm-3 program does to
// show the 1280x720 "Velmora" window on the light page background with one text
// field and one label, the two kinds of widget our first frame cannot do without.
// Both sit at the top, so the first-frame probe's middle pixel is page background.
#include <gtkmm.h>

namespace {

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
    add(_column);
    show_all();
  }

 private:
  Gtk::Box _column{Gtk::ORIENTATION_VERTICAL, 8};
  Gtk::Entry _search;
  Gtk::Label _label;
};

}  // namespace

int main(int argc, char** argv) {
  auto application = Gtk::Application::create(argc, argv, "org.velmora.minimal_gtkmm_window",
                                              Gio::APPLICATION_NON_UNIQUE);
  auto css = Gtk::CssProvider::create();
  css->load_from_data("window { background-color: #E0E0E0; }");
  Gtk::StyleContext::add_provider_for_screen(Gdk::Screen::get_default(), css,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  YardstickWindow window;
  return application->run(window);
}
