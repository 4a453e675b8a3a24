#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/home_page.h"
#include "app/core/session.h"
#include "runtime/toolkit/dropdown.h"
#include "runtime/toolkit/floating_button.h"
#include "runtime/toolkit/icon.h"
#include "runtime/toolkit/max_width_bin.h"
#include "runtime/toolkit/network_image.h"
#include "runtime/toolkit/progress_ring.h"
#include "runtime/toolkit/scaffold.h"
#include "runtime/toolkit/text_field.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo {

// What the forms need of the outside world: the server, the address their logo
// previews come from, and where a successful save leads (a fresh home screen
// on the given page in place of the one holding the form). of() gives a
// session's; tests hand in a loopback server and record the landing.
struct FormServices {
  ApiClient api;
  std::string apiAddress;
  std::function<void(Gtk::Widget& form, HomePage initialPage)> openFreshHome;

  static FormServices of(const Session& session);
};

// Offers the labels of `values` in `picker`, with `chosen` selected when there is one.
template <typename Enum, std::size_t N>
void fillEnumPicker(runtime::Dropdown& picker, const std::array<Enum, N>& values,
                    std::string_view (*label)(Enum), std::optional<Enum> chosen) {
  std::vector<Glib::ustring> labels;
  labels.reserve(values.size());
  for (Enum value : values)
    labels.emplace_back(std::string(label(value)));
  picker.set_entries(labels);
  if (chosen)
    picker.set_selected(static_cast<std::size_t>(std::find(values.begin(), values.end(), *chosen) -
                                                 values.begin()));
  else
    picker.set_selected(std::nullopt);
}

// Shows `message` under `control` (or clears it); `passed` stays true only while
// every control passes.
template <typename Control>
void showCheck(Control& control, const std::optional<std::string>& message, bool& passed) {
  control.set_error_text(message ? std::optional<Glib::ustring>(*message) : std::nullopt);
  passed = passed && !message;
}

// The card at the top of a form: a 48 by 48 logo with rounded corners (or the
// record's type icon while there is no logo to show), and beside it the title
// (24, bold) over the form's own lines of text.
class FormHeaderCard : public Gtk::Box {
 public:
  static constexpr int kLogoSize = 48;
  static constexpr double kLogoRadius = 6;

  FormHeaderCard();

  // An empty address shows the icon at once; otherwise it stands in when the
  // image cannot be loaded.
  void setLogo(const std::string& address, char32_t fallbackIcon);
  void setTitle(const Glib::ustring& title);
  // A line under the title, styled by `styleClass`; the form sets its text.
  Gtk::Label& addLine(const char* styleClass);

  [[nodiscard]] runtime::NetworkImage& logo() { return logo_; }
  [[nodiscard]] runtime::Icon& fallbackIcon() { return fallback_; }
  [[nodiscard]] Glib::ustring title() const { return title_.get_text(); }

 private:
  runtime::NetworkImage logo_;
  runtime::Icon fallback_;
  Gtk::Box texts_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Label title_;
};

// The frame both forms share: the top bar with its title, a scrolling column
// at most 800 wide with the header card, the form card and, in wide windows, the
// Save button under it (in narrow ones a floating Save button and 75 of space
// instead); the save procedure with its message bars, the leave guard while a
// save runs, and the fresh home screen after a successful save.
//
// Keyboard: Tab walks the fields in order, Enter in a one-line field moves to the
// next control, Ctrl+S saves; a click beside the fields takes the focus from them.
class FormScreen : public runtime::Scaffold {
 public:
  static constexpr int kMaxColumnWidth = 800;
  static constexpr int kNarrowSaveSpace = 75;
  static constexpr int kWaitBarWidth = 400;
  static constexpr int kResultBarWidth = 400;
  // Its corners rounded to a radius of 10 (MessageShape::rounded).
  static constexpr int kCheckBarWidth = 200;
  static constexpr const char* kWaitMessage = "Please wait for it to save.";
  static constexpr const char* kCheckMessage = "Check field inputs!";

  ~FormScreen() override;

  // The Save control: refused with a message while a save runs, else the form's save.
  void _onSavePressed();
  // Going back (back control, Escape, Alt+Left) is refused while a save runs.
  bool on_back_requested() override;

  [[nodiscard]] bool saving() const { return saving_; }
  [[nodiscard]] bool widescreen() const { return widescreen_; }
  [[nodiscard]] FormHeaderCard& header() { return header_; }
  [[nodiscard]] Gtk::Button& saveButton() { return saveButton_; }
  [[nodiscard]] runtime::ProgressRing& saveRing() { return saveRing_; }
  [[nodiscard]] runtime::ExtendedFloatingButton& floatingSaveButton() { return floatingSave_; }
  [[nodiscard]] Gtk::Widget& narrowSaveSpace() { return narrowSpace_; }
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return scroller_; }

 protected:
  // `freshHomePage`: the home page a successful save lands on.
  FormScreen(const Glib::ustring& title, FormServices services, HomePage freshHomePage);

  // After the refusal while saving: check, and send with _send() or stop.
  virtual void _save() = 0;
  // Called when the window's width changes, before the children are placed.
  virtual void _onWidthChanged(int /*width*/) {}

  // Puts a field at the end of the form card; Enter in a one-line field moves on.
  void _addField(runtime::TextField& field);
  void _addToCard(Gtk::Widget& widget);
  // The form as the body, or something else in its place (a load under way).
  void _showForm();
  void _showInstead(Gtk::Widget& widget);
  // Sets the saving flag and waits for `request`; the form learns the outcome
  // only while it exists.
  void _send(Request<Nothing> request);
  // The bar "Check field inputs!".
  void _showCheckFailed();
  void _showMessage(const Glib::ustring& text, int width);

  [[nodiscard]] const FormServices& services() const { return services_; }

  void on_size_allocate(Gtk::Allocation& allocation) override;

 private:
  void _onSaveCompleted();
  void _showSaving();
  void _layout();
  bool _onKey(GdkEventKey* event);
  bool _onBackgroundPressed(GdkEventButton* event);

  FormServices services_;
  HomePage freshHomePage_;
  bool saving_ = false;
  bool widescreen_ = true;
  int width_ = -1;
  Request<Nothing> saveRequest_;
  sigc::connection saveCompleted_;

  Gtk::ScrolledWindow scroller_;
  Gtk::EventBox background_;
  runtime::MaxWidthBin bounded_{kMaxColumnWidth};
  Gtk::Box column_{Gtk::ORIENTATION_VERTICAL};
  FormHeaderCard header_;
  Gtk::Box card_{Gtk::ORIENTATION_VERTICAL};
  Gtk::Button saveButton_;
  Gtk::Box saveContent_{Gtk::ORIENTATION_HORIZONTAL};
  runtime::Icon saveIcon_;
  runtime::ProgressRing saveRing_;
  Gtk::Label saveLabel_{"Save"};
  Gtk::Box narrowSpace_{Gtk::ORIENTATION_VERTICAL};
  runtime::ExtendedFloatingButton floatingSave_;
  runtime::WindowKeyHook keys_;
};

}  // namespace kivo
