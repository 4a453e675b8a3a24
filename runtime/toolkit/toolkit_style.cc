/*
 * Holds the style sheet for the toolkit's widgets and installs it for a screen. Theme colours are
 * written as names such as @primary, which themeCss() defines in a sheet of its own, so a theme
 * change recolours the widgets without this sheet being loaded again. Shadows and the dialog
 * barrier use fixed black with an alpha instead. Code that builds widgets picks its rules by
 * adding the style classes named here.
 */
#include "runtime/toolkit/toolkit_style.h"

#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>

namespace kivo::runtime {

// The order of the rules matters, because among selectors of equal weight the later one wins. The
// shared button reset stands first so that chips can put their border back and floating buttons
// their shadow. A pressed button is usually hovered too, so :active follows :hover; likewise a
// checked chip stays filled and a selected destination keeps its stronger tint under the pointer.
// The error line colour follows the focused rule, so a focused field with an error keeps the 2px
// line but in @error.
const char* toolkit_css() {
  // Several sizes depend on each other. A text field is 55 + 1 = 56px high at rest and 54 + 2 =
  // 56px when focused, so the thicker line does not move what lies below. The entry's 24px top
  // padding leaves room for the floating label, which starts at 7px with 12px type. Text and
  // filled buttons are 10 + 20 + 10 = 40px high, so a 20px radius rounds their ends fully; a
  // floating button of 56px with a 28px radius is a circle.
  return R"css(
.screen { background-color: @page_background; color: @on_surface; }
.sectioned-list { background-color: @page_background; }

/* Buttons: the toolkit draws its own shapes, so the desktop theme's gradients,
   borders and shadows are removed first. */
button.icon-button, button.text-button, button.filled-button, button.chip, button.fab,
button.navigation-destination, .top-bar button {
  background-image: none; border: none; box-shadow: none; text-shadow: none;
  -gtk-icon-shadow: none; outline-offset: -2px;
}
button.icon-button { background-color: transparent; color: inherit; border-radius: 9999px;
  padding: 8px; min-width: 24px; min-height: 24px; }
button.icon-button:hover { background-color: alpha(@on_surface, 0.08); }
button.icon-button:active { background-color: alpha(@on_surface, 0.16); }
button.text-button { background-color: transparent; color: @primary; border-radius: 20px;
  padding: 10px 12px; min-height: 20px; font-weight: 500; }
button.text-button:hover { background-color: alpha(@primary, 0.08); }
button.text-button:active { background-color: alpha(@primary, 0.16); }
button.filled-button { background-color: @primary; color: @on_primary; border-radius: 20px;
  padding: 10px 24px; min-height: 20px; font-weight: 500; }
button.filled-button:hover { background-color: shade(@primary, 1.08); }
button.filled-button:active { background-color: shade(@primary, 0.92); }

/* Modal dialogs and message bars of the overlay layer. */
.dialog-barrier { background-color: rgba(0, 0, 0, 0.54); }
.dialog-card { background-color: @surface; color: @on_surface; border-radius: 28px;
  padding: 24px; margin: 24px 40px; box-shadow: 0 6px 20px rgba(0, 0, 0, 0.35); }
.dialog-title { font-size: 24px; margin-bottom: 16px; }
.dialog-content { margin-bottom: 24px; }
.message-bar { background-color: @on_surface; color: @surface; padding: 14px 16px;
  box-shadow: 0 3px 8px rgba(0, 0, 0, 0.3); font-size: 14px; }

/* Screen scaffold. */
.top-bar { background-color: @surface; color: @on_surface; min-height: 64px; padding: 0 4px; }
.top-bar-title { font-size: 22px; margin: 0 12px; }

/* Message panel. */
.message-panel { padding: 16px; }
.message-panel-text { font-size: 16px; }

/* Chips. */
button.chip { background-color: transparent; color: @on_surface; border: 1px solid @secondary;
  border-radius: 20px; padding: 6px 16px; min-height: 20px; }
button.chip:hover { background-color: alpha(@secondary, 0.12); }
button.chip:checked { background-color: @secondary; color: @on_secondary; }

/* Floating buttons. */
button.fab { background-color: @primary; color: @on_primary; border-radius: 28px;
  min-width: 56px; min-height: 56px; padding: 0;
  box-shadow: 0 3px 6px rgba(0, 0, 0, 0.3); }
button.fab.extended { border-radius: 16px; padding: 0 16px; min-width: 24px; }
button.fab:hover { background-color: shade(@primary, 1.08); }
button.fab:active { background-color: shade(@primary, 0.92); }
.fab-label { font-size: 14px; font-weight: 500; }

/* Navigation strip and bottom bar. */
.navigation-rail { background-color: @surface; color: @on_surface; min-width: 80px;
  padding: 8px 0; }
.navigation-bar { background-color: @surface_container; color: @on_surface; min-height: 80px; }
button.navigation-destination { background-color: transparent; color: @on_surface;
  padding: 4px 0; border-radius: 16px; }
.navigation-indicator { border-radius: 16px; min-height: 32px; }
.navigation-rail .navigation-indicator { min-width: 56px; }
.navigation-bar .navigation-indicator { min-width: 64px; }
button.navigation-destination:hover .navigation-indicator { background-color: alpha(@on_surface, 0.08); }
button.navigation-destination.selected .navigation-indicator { background-color: alpha(@primary, 0.5); }
.navigation-label { font-size: 12px; font-weight: 500; }

/* Collapsing top bar and pull-down refresh. */
.collapsing-top-bar { background-color: @surface; color: @on_surface; }
.refresh-spinner { color: @primary; background-color: @surface_container; }

/* Cards and error texts. */
.card { background-color: @surface; color: @on_surface; border-radius: 12px; margin: 4px;
  box-shadow: 0 1px 3px rgba(0, 0, 0, 0.3); }
.error-text { color: @error; }

/* Filled text fields: the fill and its bottom line hold the icons, the entry and
   its label; the entry itself draws nothing but text. */
.text-field-box { background-color: @text_field_fill; border-radius: 4px 4px 0 0;
  border-bottom: 1px solid @text_field_label; min-height: 55px; }
.text-field-box.focused { border-bottom: 2px solid @primary; min-height: 54px; }
.text-field-box.error { border-bottom-color: @error; }
.text-field-entry, .text-field-entry:focus { background: none; border: none; box-shadow: none;
  outline: none; color: @on_background; caret-color: @primary; font-size: 16px;
  padding: 24px 12px 6px 12px; min-height: 0; }
.text-field-label { font-size: 16px; margin: 0 12px; color: @text_field_label; }
.text-field-label.floating { font-size: 12px; margin-top: 7px; }
.text-field-label.focused { color: @text_field_focused_label; }
.text-field-box.error .text-field-label { color: @error; }
.text-field-icon { color: alpha(@on_background, 0.6); margin-left: 12px; }
.text-field-box .icon-button { color: alpha(@on_background, 0.6); margin-right: 4px; }
.text-field-error { color: @error; font-size: 12px; margin: 4px 12px 0 12px; }
)css";
}

// Needs a screen, so it has to run once a display is open. Calls after the first return without
// adding the sheet a second time.
void install_toolkit_style(const Glib::RefPtr<Gdk::Screen>& screen) {
  // Static, so it outlives the call and doubles as the mark that the sheet is installed.
  static Glib::RefPtr<Gtk::CssProvider> provider;
  if (provider)
    return;
  provider = Gtk::CssProvider::create();
  provider->load_from_data(toolkit_css());
  // Application priority ranks above the desktop theme's, so these rules win even against more
  // specific theme selectors; the button reset relies on that. The user's own style sheet still
  // ranks higher.
  Gtk::StyleContext::add_provider_for_screen(screen, provider,
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

}  // namespace kivo::runtime
