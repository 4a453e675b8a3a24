#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scrolledwindow.h>
#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <sigc++/slot.h>

#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/overview_search.h"
#include "app/core/overview_state.h"
#include "app/core/session.h"
#include "app/pages/filter_dialog.h"
#include "app/pages/overview_top_bar.h"
#include "app/ui/request_state_view.h"
#include "runtime/toolkit/after_next_frame.h"
#include "runtime/toolkit/collapsing_top_bar.h"
#include "runtime/toolkit/floating_button.h"
#include "runtime/toolkit/window_key_hook.h"

namespace kivo {

// What tells the two overview pages apart besides their filters.
struct OverviewPageLook {
  Glib::ustring searchHintText;
  Glib::ustring addLabel;
  // The text of an entry that the search compares.
  std::string_view (*searchName)(const Business&);
  // What the entries are called when a search's count is spoken.
  CountWording entries;
};

// One page of the home shell: the groups of one overview under the collapsing
// top bar, in one scroll view with it. The page shows the state of the request
// the home shell hands it (the groups, a message with "Retry", an error, or
// the loading indicator), keeps the groups it showed last while a new request
// is under way, narrows them by its search text, and carries the floating add
// button of narrow windows. `Type` is the enumeration the groups are keyed by;
// `Panel` draws them. The two pages add their own filters.
template <typename Type, typename Panel>
class OverviewPage : public Gtk::Overlay {
 public:
  using Groups = std::vector<std::pair<Type, std::vector<Business>>>;

  ~OverviewPage() override;

  void setOverviewRequest(Request<Groups> overviewRequest);
  void setWidescreen(bool widescreen);
  // Narrows the loaded groups by `text`; nothing goes to the server. Once the
  // typing pauses for kSearchCountPauseMs, screen readers say how many entries
  // are left ("12 businesses", "No businesses").
  void setSearch(const Glib::ustring& text);
  static constexpr unsigned kSearchCountPauseMs = 1000;
  // Hands the entries on show, group after group in the server's order, to
  // the export; nothing happens before any groups have arrived.
  void generatePDF();

  [[nodiscard]] const Glib::ustring& searchQuery() const { return searchQuery_; }
  [[nodiscard]] Panel& panel() { return panel_; }
  // The page's scroll view: the pull-down refresh of the home shell watches it.
  [[nodiscard]] Gtk::ScrolledWindow& scroller() { return panel_; }
  [[nodiscard]] MainSliverAppBar& appBar() { return appBar_; }
  [[nodiscard]] FilterIconButton& filterButton() { return filterButton_; }
  [[nodiscard]] runtime::ExtendedFloatingButton& addButton() { return addButton_; }
  // What the body shows now: the panel, or the widget standing in for it
  // (the loading indicator, the message panel, the error text).
  [[nodiscard]] Gtk::Widget* content();

  // The entries to export; the export connects here.
  sigc::signal<void(const std::vector<Business>&)>& signal_export() { return export_; }
  // The floating add button was pressed; the forms connect here.
  sigc::signal<void()>& signal_add() { return add_; }

 protected:
  // `session` outlives the page.
  OverviewPage(Session& session, Request<Groups> overviewRequest, OverviewPageLook look,
               std::function<void()> themeCallback, sigc::slot<void(bool)> updateLoggedIn);

  [[nodiscard]] Session& session() const { return session_; }

  // Repeats the request with the page's current filters; `done` runs once the
  // new result has been handed over.
  virtual void _repeatRequest(std::function<void()> done) = 0;
  // The filter dialog's chips from the applied filters, and what Apply does
  // with the chosen ones.
  [[nodiscard]] virtual std::vector<FilterChips> _filterChips() const = 0;
  virtual void _applyFilterChips(const std::vector<FilterChips>& chips) = 0;

  // Tab goes through the bar and the list before the floating add button,
  // which floats over the list's bottom.
  bool on_focus(Gtk::DirectionType direction) override;

 private:
  void _showRequestState();
  void _showGroups();
  void _showInstead(Gtk::Widget& widget);
  void _openFilterDialog();
  void _onScroll(double offset);
  void _showAddButton();
  void _announceSearchCount();
  // Ctrl+N (a signed-in administrator's new entry) and Ctrl+E (export) on
  // the page shown.
  bool _onKey(GdkEventKey* event);
  void _contentChanged();

  Session& session_;
  // Declared before the top bar and the add button, which are built from it.
  OverviewPageLook look_;
  // Declared before the panel, which lets go of its stand-ins when it goes.
  RequestStateView requestState_;
  // Declared before the top bar, which shows it in its search field.
  FilterIconButton filterButton_;
  MainSliverAppBar appBar_;
  Panel panel_;
  runtime::ExtendedFloatingButton addButton_;

  Request<Groups> overviewRequest_;
  // The last request that completed with groups: `overviewBusinesses`.
  Request<Groups> loaded_;
  // The search over `loaded_`'s groups.
  std::optional<SearchIndex<Type>> searchIndex_;
  sigc::connection requestCompleted_;
  sigc::connection loggedInChanged_;
  sigc::connection searchPause_;
  // The widget shown below the top bar instead of the groups, if any.
  Gtk::Widget* shownInstead_ = nullptr;
  bool hasLoadedData_ = false;
  // As the top bar starts: narrow.
  bool widescreen_ = false;
  Glib::ustring searchQuery_;
  AddLabelTracker addLabel_;
  runtime::AfterNextFrame contentSettles_;
  sigc::signal<void(const std::vector<Business>&)> export_;
  sigc::signal<void()> add_;
  runtime::WindowKeyHook keys_;
};

}  // namespace kivo
