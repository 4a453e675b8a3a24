/*
 * Gives the forms their common frame and their save cycle. A derived form adds its widgets to the
 * card, then calls _showForm, or _showInstead while something else has to take the body. A press
 * on either save button or Ctrl+S leads to the form's own _save, which checks the input and passes
 * a request to _send. From then until _onSaveCompleted, saving_ holds back further saves and
 * leaving. Whether the form is on screen is read from scroller_ having a parent.
 */
#include "app/pages/form_screen.h"

#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <utility>

#include "app/pages/screen_routes.h"
#include "app/ui/app_icons.h"
#include "app/ui/widescreen.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

namespace {

constexpr int kRingDiameter = 24;
constexpr double kRingLineWidth = 3;
constexpr int kFieldSpacing = 12;
constexpr int kHeaderSpacing = 16;

}  // namespace

FormServices FormServices::of(const Session& session) {
  return {session.api(), session.apiAddress, &kivo::openFreshHome};
}

FormHeaderCard::FormHeaderCard()
    : Gtk::Box(Gtk::ORIENTATION_HORIZONTAL),
      logo_(kLogoSize, kLogoRadius),
      fallback_(0, kLogoSize) {
  get_style_context()->add_class("card");
  get_style_context()->add_class("form-header");
  set_spacing(kHeaderSpacing);
  logo_.set_fallback(fallback_);
  logo_.set_valign(Gtk::ALIGN_CENTER);
  title_.get_style_context()->add_class("form-header-title");
  title_.set_xalign(0);
  title_.set_line_wrap(true);
  // Breaks inside a word when it must, so a long name without spaces does not force the header
  // wider.
  title_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  texts_.set_valign(Gtk::ALIGN_CENTER);
  texts_.pack_start(title_, Gtk::PACK_SHRINK);
  pack_start(logo_, Gtk::PACK_SHRINK);
  pack_start(texts_, Gtk::PACK_EXPAND_WIDGET);
  show_all_children();
}

// The icon is set on every call, because it can change while the address does not, as when a
// listing of the same business gets another job type.
void FormHeaderCard::setLogo(const std::string& address, char32_t fallbackIcon) {
  fallback_.set_codepoint(fallbackIcon);
  // Rebinding to the same address would start nothing new; skip it.
  if (address != logo_.address() || address.empty())
    logo_.set_address(address);
}

void FormHeaderCard::setTitle(const Glib::ustring& title) {
  title_.set_text(title);
}

// Lines stand below the title in the order of the calls. The label belongs to the card, so the
// reference holds as long as the card does.
Gtk::Label& FormHeaderCard::addLine(const char* styleClass) {
  auto* line = Gtk::make_managed<Gtk::Label>();
  line->get_style_context()->add_class(styleClass);
  line->set_xalign(0);
  line->set_line_wrap(true);
  line->set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
  texts_.pack_start(*line, Gtk::PACK_SHRINK);
  line->show();
  return *line;
}

FormScreen::FormScreen(const Glib::ustring& title, FormServices services, HomePage freshHomePage)
    : runtime::Scaffold(title),
      services_(std::move(services)),
      freshHomePage_(freshHomePage),
      saveIcon_(icons::kSave),
      saveRing_(kRingDiameter, kRingLineWidth),
      floatingSave_(icons::kSave, "Save"),
      keys_(*this, runtime::WindowKeyHook::Phase::unhandled,
            [this](GdkEventKey* event) { return _onKey(event); }) {
  get_style_context()->add_class("form-screen");
  set_opens_in_body(true);
  card_.get_style_context()->add_class("card");
  card_.get_style_context()->add_class("form-card");
  card_.set_spacing(kFieldSpacing);

  // Keeps the show_all below from revealing the ring; _showSaving alone decides when it is
  // visible.
  saveRing_.set_no_show_all(true);
  saveRing_.set_valign(Gtk::ALIGN_CENTER);
  saveContent_.set_spacing(8);
  saveContent_.pack_start(saveIcon_, Gtk::PACK_SHRINK);
  saveContent_.pack_start(saveRing_, Gtk::PACK_SHRINK);
  saveContent_.pack_start(saveLabel_, Gtk::PACK_SHRINK);
  saveButton_.add(saveContent_);
  saveButton_.get_style_context()->add_class("filled-button");
  saveButton_.get_style_context()->add_class("form-save");
  saveButton_.get_accessible()->set_name("Save");
  saveButton_.set_halign(Gtk::ALIGN_END);
  runtime::use_hand_cursor(saveButton_);
  // Both stay pressable while saving: a press then only asks to wait.
  saveButton_.signal_clicked().connect(sigc::mem_fun(*this, &FormScreen::_onSavePressed));
  floatingSave_.signal_clicked().connect(sigc::mem_fun(*this, &FormScreen::_onSavePressed));
  floatingSave_.set_no_show_all(true);
  narrowSpace_.set_size_request(-1, kNarrowSaveSpace);
  narrowSpace_.set_no_show_all(true);

  column_.get_style_context()->add_class("form-column");
  column_.pack_start(header_, Gtk::PACK_SHRINK);
  column_.pack_start(card_, Gtk::PACK_SHRINK);
  column_.pack_start(saveButton_, Gtk::PACK_SHRINK);
  column_.pack_start(narrowSpace_, Gtk::PACK_SHRINK);
  bounded_.add(column_);
  bounded_.set_valign(Gtk::ALIGN_START);
  // Clicks that no control takes arrive here: they end the editing of a field.
  background_.set_visible_window(false);
  background_.add_events(Gdk::BUTTON_PRESS_MASK);
  background_.signal_button_press_event().connect(
      sigc::mem_fun(*this, &FormScreen::_onBackgroundPressed));
  background_.add(bounded_);
  scroller_.set_policy(Gtk::POLICY_NEVER, Gtk::POLICY_AUTOMATIC);
  scroller_.add(background_);
  scroller_.show_all();
  set_floating_button(floatingSave_);
  // Has to follow show_all, which has just made saveButton_ visible whatever the width.
  _layout();
  _showSaving();
}

FormScreen::~FormScreen() {
  saveCompleted_.disconnect();
}

void FormScreen::_addField(runtime::TextField& field) {
  _addToCard(field);
  // Enter moves the focus on from a one-line field; in a field of several lines it is left to the
  // text. get_toplevel may return a container that is no window, hence the second test.
  if (field.lines() == runtime::TextField::Lines::one) {
    field.entry().signal_activate().connect([this] {
      if (auto* window = get_toplevel(); window != nullptr && window->get_is_toplevel())
        window->child_focus(Gtk::DIR_TAB_FORWARD);
    });
  }
}

void FormScreen::_addToCard(Gtk::Widget& widget) {
  card_.pack_start(widget, Gtk::PACK_SHRINK);
  // Needed because derived forms add their widgets after this constructor's show_all.
  widget.show();
}

void FormScreen::_showForm() {
  // Read before set_body, which gives scroller_ a parent. It is also true when the form is shown
  // for the first time.
  const bool afterStandIn = scroller_.get_parent() == nullptr;
  set_body(scroller_);
  _layout();
  // A form that comes after its load takes the focus it would have opened with,
  // unless the user moved on from the back control meanwhile (or "Retry", which
  // took its focus with it, had it).
  auto* window = dynamic_cast<Gtk::Window*>(get_toplevel());
  // A form covered by another screen must not pull the focus away from it.
  const bool onTop = navigator() != nullptr && navigator()->top() == this;
  if (afterStandIn && onTop && window != nullptr &&
      (window->get_focus() == nullptr || window->get_focus() == &back_button()))
    focus_body();
}

void FormScreen::_showInstead(Gtk::Widget& widget) {
  set_body(widget);
  // saveButton_ leaves with the scroller, but the floating button sits outside the body and has to
  // be hidden by itself.
  floatingSave_.hide();
}

// While a save runs, a press shows the waiting message and never reaches _save, so a second
// request cannot replace the one under way.
void FormScreen::_onSavePressed() {
  if (saving_) {
    _showMessage(kWaitMessage, kWaitBarWidth);
    return;
  }
  _save();
}

bool FormScreen::on_back_requested() {
  if (!saving_)
    return true;
  _showMessage(kWaitMessage, kWaitBarWidth);
  return false;
}

void FormScreen::_send(Request<Nothing> request) {
  saving_ = true;
  _showSaving();
  saveRequest_ = std::move(request);
  // Bound to this screen: a form closed with its window never hears the answer.
  saveCompleted_ =
      saveRequest_->signal_completed().connect(sigc::mem_fun(*this, &FormScreen::_onSaveCompleted));
}

void FormScreen::_onSaveCompleted() {
  saveCompleted_.disconnect();
  // The local handle keeps the request alive, so `result` stays valid even if opening the home
  // screen frees this form. Nothing after that call touches the form.
  const Request<Nothing> request = std::exchange(saveRequest_, nullptr);
  saving_ = false;
  // Taken off its stack (its window closing), the form only waits to be freed:
  // the answer may come before that, and is no longer this form's to act on.
  if (navigator() == nullptr)
    return;
  _showSaving();
  const ApiResult<Nothing>& result = request->result();
  if (result.data() != nullptr) {
    if (services_.openFreshHome)
      services_.openFreshHome(*this, freshHomePage_);
  } else if (const Message* message = result.message()) {
    _showMessage(message->text, kResultBarWidth);
  } else {
    // Not foreseen by the server operations; the form stays ready for another try.
    _showMessage("Error when saving! Error: " + result.error()->text, kResultBarWidth);
  }
}

void FormScreen::_showCheckFailed() {
  if (auto* layer = runtime::OverlayLayer::of(*this))
    layer->show_message(kCheckMessage, kCheckBarWidth, runtime::MessageShape::rounded);
}

void FormScreen::_showMessage(const Glib::ustring& text, int width) {
  if (auto* layer = runtime::OverlayLayer::of(*this))
    layer->show_message(text, width);
}

// Updates both buttons, including the hidden one, so a resize across the line during a save still
// shows the right state.
void FormScreen::_showSaving() {
  saveRing_.set_visible(saving_);
  saveIcon_.set_visible(!saving_);
  floatingSave_.set_busy(saving_);
}

void FormScreen::on_size_allocate(Gtk::Allocation& allocation) {
  // Chosen before the children get their places, so a window resized across
  // the line is laid out once, in the right layout.
  const int width = allocation.get_width();
  // A change of height alone skips this, and _layout runs only when the widescreen answer flips.
  // Both steps may change sizes or visibility, which asks for another layout pass, so they must
  // not repeat on each one.
  if (width != width_) {
    width_ = width;
    const bool widescreen = isWidescreen(width);
    if (widescreen != widescreen_) {
      widescreen_ = widescreen;
      _layout();
    }
    _onWidthChanged(width);
  }
  runtime::Scaffold::on_size_allocate(allocation);
}

// The wide layout saves from the column, the narrow one from the floating button, with
// narrowSpace_ as room at the end of the column. In a narrow window that is still loading,
// formShown is false and the floating button stays hidden.
void FormScreen::_layout() {
  const bool formShown = scroller_.get_parent() != nullptr;
  saveButton_.set_visible(widescreen_);
  narrowSpace_.set_visible(!widescreen_);
  floatingSave_.set_visible(!widescreen_ && formShown);
}

bool FormScreen::_onKey(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock from the state. With Caps Lock on, the key arrives as a
  // capital S and still saves, while Ctrl+Shift+S does not match because Shift remains in the
  // modifiers.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers == GDK_CONTROL_MASK && (event->keyval == GDK_KEY_s || event->keyval == GDK_KEY_S) &&
      scroller_.get_parent() != nullptr) {
    _onSavePressed();
    return true;
  }
  return false;
}

bool FormScreen::_onBackgroundPressed(GdkEventButton* /*event*/) {
  if (auto* window = dynamic_cast<Gtk::Window*>(get_toplevel()))
    window->unset_focus();
  // Not claimed as handled, so the press can travel on to other handlers.
  return false;
}

}  // namespace kivo
