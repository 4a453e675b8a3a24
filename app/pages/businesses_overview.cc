#include "app/pages/businesses_overview.h"

#include <glibmm/markup.h>
#include <gtkmm/label.h>

#include <string>
#include <utility>

#include "app/pages/overview_parts.h"
#include "app/shared/app_icons.h"
#include "runtime/toolkit/message_panel.h"

namespace kivo {

namespace {

// The loaded groups, counted, with the name of every business under its type.
std::unique_ptr<Gtk::Widget> loadedView(const BusinessesByType& groups) {
  auto view = std::make_unique<Gtk::Box>(Gtk::ORIENTATION_VERTICAL, 4);
  view->set_margin_start(16);
  view->set_margin_end(16);
  view->set_margin_top(8);
  view->set_margin_bottom(16);
  std::size_t count = 0;
  for (const auto& [type, businesses] : groups)
    count += businesses.size();
  auto* heading = Gtk::make_managed<Gtk::Label>(std::to_string(count) + " businesses loaded");
  heading->set_xalign(0);
  view->pack_start(*heading, Gtk::PACK_SHRINK);
  for (const auto& [type, businesses] : groups) {
    auto* header = Gtk::make_managed<Gtk::Label>();
    header->set_markup("<b>" + Glib::Markup::escape_text(std::string(businessTypeLabel(type))) +
                       "</b>");
    header->set_xalign(0);
    header->set_margin_top(8);
    view->pack_start(*header, Gtk::PACK_SHRINK);
    for (const Business& business : businesses) {
      auto* name = Gtk::make_managed<Gtk::Label>(business.name.value_or(""));
      name->set_xalign(0);
      view->pack_start(*name, Gtk::PACK_SHRINK);
    }
  }
  view->show_all();
  return view;
}

}  // namespace

BusinessesOverview::BusinessesOverview(Request<BusinessesByType> overviewRequest,
                                       UpdateBusinessesCallback updateBusinessesCallback,
                                       std::function<void()> themeCallback,
                                       sigc::slot<void(bool)> updateLoggedIn)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL),
      updateBusinessesCallback_(std::move(updateBusinessesCallback)),
      filterButton_(icons::kFilterList, "Filter"),
      appBar_(view_.bar(), filterButton_,
              {.searchCallback = [this](const Glib::ustring& text) { setSearch(text); },
               .themeCallback = std::move(themeCallback),
               .exportCallback = {},
               .updateLoggedIn = std::move(updateLoggedIn),
               .searchHintText = "Search Businesses"}) {
  get_style_context()->add_class("kivo-page");
  pack_start(view_, Gtk::PACK_EXPAND_WIDGET);
  view_.show();
  setOverviewRequest(std::move(overviewRequest));
}

BusinessesOverview::~BusinessesOverview() {
  requestCompleted_.disconnect();
}

void BusinessesOverview::setOverviewRequest(Request<BusinessesByType> overviewRequest) {
  requestCompleted_.disconnect();
  overviewRequest_ = std::move(overviewRequest);
  if (overviewRequest_->state() == RequestState::pending)
    requestCompleted_ = overviewRequest_->signal_completed().connect(
        sigc::mem_fun(*this, &BusinessesOverview::_showRequestState));
  _showRequestState();
}

void BusinessesOverview::setWidescreen(bool widescreen) {
  appBar_.setWidescreen(widescreen);
}

void BusinessesOverview::setSearch(const Glib::ustring& text) {
  searchQuery_ = text;
}

void BusinessesOverview::_showRequestState() {
  std::unique_ptr<Gtk::Widget> next;
  switch (overviewRequest_->state()) {
    case RequestState::data:
      overviewBusinesses_ = *overviewRequest_->result().data();
      hasLoadedData_ = true;
      next = loadedView(*overviewBusinesses_);
      break;
    case RequestState::message: {
      hasLoadedData_ = false;
      auto panel =
          std::make_unique<runtime::MessagePanel>(overviewRequest_->result().message()->text);
      panel->signal_retry().connect(sigc::mem_fun(*this, &BusinessesOverview::_retry));
      panel->show();
      next = std::move(panel);
      break;
    }
    case RequestState::error:
      next = overviewCentredText("Error when loading data! Error: " +
                                 overviewRequest_->result().error()->text);
      break;
    case RequestState::pending:
      // A list already on screen stays there while a new result is on its way.
      next = hasLoadedData_ ? loadedView(*overviewBusinesses_) : overviewLoadingView();
      break;
  }
  // The view lets go of the old content before it is destroyed.
  view_.set_content(*next);
  content_ = std::move(next);
}

void BusinessesOverview::_retry() {
  // A second press while the retry runs starts no second request.
  if (isRetrying_)
    return;
  isRetrying_ = true;
  updateBusinessesCallback_(selectedBusinessTypes_, [this] { isRetrying_ = false; });
}

}  // namespace kivo
