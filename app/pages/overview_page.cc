#include "app/pages/overview_page.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/main.h>
#include <gtkmm/stylecontext.h>

#include "app/core/reply_text.h"
#include "app/pages/business_display_panel.h"
#include "app/pages/job_display_panel.h"
#include "app/ui/app_icons.h"
#include "runtime/toolkit/focus_order.h"
#include "runtime/toolkit/overlay_layer.h"

namespace kivo {

namespace {

constexpr int kAddButtonMargin = 16;

}  // namespace

// The retry callback only stores `this`: _repeatRequest() is pure virtual here and may run only
// once the derived page is complete. The initializers read look_, not the `look` argument, which
// has been moved from by then.
template <typename Type, typename Panel>
OverviewPage<Type, Panel>::OverviewPage(Session& session, Request<Groups> overviewRequest,
                                        OverviewPageLook look, std::function<void()> themeCallback,
                                        sigc::slot<void(bool)> updateLoggedIn)
    : session_(session),
      look_(std::move(look)),
      requestState_({.errorWording = loadErrorText},
                    [this] { _repeatRequest([this] { requestState_.retryHandedOver(); }); }),
      appBar_(session_, filterButton_,
              {.searchCallback = [this](const Glib::ustring& text) { setSearch(text); },
               .themeCallback = std::move(themeCallback),
               .exportCallback = [this] { generatePDF(); },
               .updateLoggedIn = std::move(updateLoggedIn),
               .searchHintText = look_.searchHintText}),
      panel_(session_.apiAddress),
      addButton_(icons::kAdd, look_.addLabel),
      keys_(*this, runtime::WindowKeyHook::Phase::unhandled,
            [this](GdkEventKey* event) { return _onKey(event); }) {
  get_style_context()->add_class("kivo-page");
  requestState_.loading().set_vexpand(true);
  filterButton_.signal_clicked().connect(sigc::mem_fun(*this, &OverviewPage::_openFilterDialog));

  appBar_.show();
  panel_.set_top_widget(&appBar_);
  panel_.set_pinned_height(appBar_.pinnedHeight());
  panel_.signal_scroll_offset_changed().connect(sigc::mem_fun(*this, &OverviewPage::_onScroll));
  add(panel_);
  panel_.show();

  addButton_.set_margin_end(kAddButtonMargin);
  addButton_.set_margin_bottom(kAddButtonMargin);
  // A show_all() on a parent would otherwise reveal the button that _showAddButton() has hidden.
  addButton_.set_no_show_all(true);
  addButton_.signal_clicked().connect([this] { add_.emit(); });
  add_overlay(addButton_);
  loggedInChanged_ = session_.loggedIn.signal_changed().connect(
      sigc::mem_fun(*this, &OverviewPage::_showAddButton));
  _showAddButton();
  // Comes last because a request that already holds a result fills the panel at once, which needs
  // the bar, the panel and the signals in place.
  setOverviewRequest(std::move(overviewRequest));
}

template <typename Type, typename Panel>
OverviewPage<Type, Panel>::~OverviewPage() {
  // The timeout's lambda holds a bare `this`, which sigc++ cannot track, so a pause still running
  // would call into a destroyed page.
  requestCompleted_.disconnect();
  loggedInChanged_.disconnect();
  searchPause_.disconnect();
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::setOverviewRequest(Request<Groups> overviewRequest) {
  // Lets go of the request before this one, so that its late completion cannot trigger a redraw.
  requestCompleted_.disconnect();
  overviewRequest_ = std::move(overviewRequest);
  // Only a pending request will still signal; one that is already complete is shown by the direct
  // call below.
  if (overviewRequest_->state() == RequestState::pending)
    requestCompleted_ = overviewRequest_->signal_completed().connect(
        sigc::mem_fun(*this, &OverviewPage::_showRequestState));
  _showRequestState();
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_showRequestState() {
  const RequestState state = overviewRequest_->state();
  if (state == RequestState::data) {
    // The panel points into the groups it shows: the old ones go only once
    // it shows the new ones.
    const Request<Groups> previous = std::exchange(loaded_, overviewRequest_);
    // Built over loaded_ rather than overviewRequest_, which the next pending request replaces
    // while these groups are still on screen.
    searchIndex_.emplace(*loaded_->result().data(), look_.searchName);
    hasLoadedData_ = true;
    _showGroups();
    return;
  }
  // A list already on screen stays there while a new result is on its way.
  if (state == RequestState::pending && hasLoadedData_) {
    _showGroups();
    return;
  }
  // After a message the next pending request shows the loading indicator. After an error the flag
  // keeps its value, so a retry brings back the groups loaded before, if there were some.
  if (state == RequestState::message)
    hasLoadedData_ = false;
  _showInstead(*requestState_.standIn(*overviewRequest_));
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_showGroups() {
  // Cleared first, since setSearch() and setWidescreen() take a null pointer to mean that the
  // groups are on show.
  shownInstead_ = nullptr;
  _contentChanged();
  panel_.set_empty_widget(&panel_.noResults());
  panel_.setGroups(searchIndex_->filterBySearch(searchQuery_.raw()), widescreen_);
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_showInstead(Gtk::Widget& widget) {
  _contentChanged();
  // An empty list makes the panel show its empty widget, and leaves it without pointers into the
  // old groups.
  panel_.setGroups({}, widescreen_);
  if (shownInstead_ == &widget)
    return;
  shownInstead_ = &widget;
  panel_.set_empty_widget(&widget);
}

template <typename Type, typename Panel>
Gtk::Widget* OverviewPage<Type, Panel>::content() {
  if (shownInstead_)
    return shownInstead_;
  return &panel_;
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::setWidescreen(bool widescreen) {
  // The bar switches first because pinnedHeight() below depends on its width mode.
  appBar_.setWidescreen(widescreen);
  if (widescreen == widescreen_)
    return;
  widescreen_ = widescreen;
  panel_.set_pinned_height(appBar_.pinnedHeight());
  if (shownInstead_)
    panel_.setGroups({}, widescreen);
  else
    _showGroups();
  _showAddButton();
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::setSearch(const Glib::ustring& text) {
  searchQuery_ = text;
  if (!shownInstead_)
    _showGroups();
  // Said once the typing pauses, not after every letter while the user types.
  searchPause_.disconnect();
  // Each change restarts the wait: letters typed at 0, 400 and 800 ms lead to one announcement, at
  // about 1800 ms. Returning false ends the timeout after that single run.
  searchPause_ = Glib::signal_timeout().connect(
      [this] {
        _announceSearchCount();
        return false;
      },
      kSearchCountPauseMs);
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_announceSearchCount() {
  // While a message or the loading indicator stands in, there is nothing to count.
  auto* layer = runtime::OverlayLayer::of(*this);
  if (shownInstead_ || !searchIndex_ || layer == nullptr)
    return;
  layer->announce(
      searchCountText(entryCount(searchIndex_->filterBySearch(searchQuery_.raw())), look_.entries));
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::generatePDF() {
  // The index is first filled when a request completes with data, and later requests replace it
  // without emptying it.
  if (!searchIndex_)
    return;
  export_.emit(entriesInOrder(searchIndex_->filterBySearch(searchQuery_.raw())));
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_openFilterDialog() {
  // Tracked on this page by the dialog: a page that is gone is not called.
  showFilterDialog(
      *this, _filterChips(),
      [this](const std::vector<FilterChips>& chips) { _applyFilterChips(chips); },
      [this] {
        // Clearing keeps every chip group and empties only its choices, then takes the same path
        // as Apply.
        std::vector<FilterChips> none = _filterChips();
        for (FilterChips& group : none)
          group.chosen.clear();
        _applyFilterChips(none);
      });
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_contentChanged() {
  // The list takes its new content in the next frame's layout, which moves the
  // offset or leaves it; the user's moves count again after that frame.
  addLabel_.contentChanged();
  // Until this callback runs, addLabel_ is told that offset changes may come from the new content
  // rather than from the user.
  contentSettles_.schedule(panel_, [this] { addLabel_.contentSettled(); });
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_onScroll(double offset) {
  if (addLabel_.scrolledTo(offset))
    addButton_.set_label_shown(addLabel_.showAddLabel());
}

template <typename Type, typename Panel>
void OverviewPage<Type, Panel>::_showAddButton() {
  // Wide windows carry the add button in the navigation strip.
  addButton_.set_visible(!widescreen_ && session_.loggedIn.value());
}

template <typename Type, typename Panel>
bool OverviewPage<Type, Panel>::on_focus(Gtk::DirectionType direction) {
  // Arrow keys keep the overlay's own handling; only Tab and Shift+Tab follow the fixed order.
  if (direction != Gtk::DIR_TAB_FORWARD && direction != Gtk::DIR_TAB_BACKWARD)
    return Gtk::Overlay::on_focus(direction);
  return runtime::focus_in_order({&panel_, &addButton_}, direction);
}

template <typename Type, typename Panel>
bool OverviewPage<Type, Panel>::_onKey(GdkEventKey* event) {
  // The mask drops Caps Lock and Num Lock, so Ctrl+N works with either on, while Ctrl+Shift+N
  // fails the exact comparison. Lowering the key value below covers the capital N that Caps Lock
  // yields.
  const auto modifiers = event->state & gtk_accelerator_get_default_mod_mask();
  if (modifiers != GDK_CONTROL_MASK)
    return false;
  switch (gdk_keyval_to_lower(event->keyval)) {
    case GDK_KEY_n:
      // Returning false leaves the key unhandled when nobody is signed in.
      if (!session_.loggedIn.value())
        return false;
      add_.emit();
      return true;
    case GDK_KEY_e:
      generatePDF();
      return true;
    default:
      return false;
  }
}

// The member definitions live in this source file, so each pair of type and panel in use has to be
// instantiated here, or linking fails.
template class OverviewPage<BusinessType, BusinessDisplayPanel>;
template class OverviewPage<JobType, JobDisplayPanel>;

}  // namespace kivo
