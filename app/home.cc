#include "app/home.h"

#include <gdkmm/pixbuf.h>
#include <gdkmm/pixbufloader.h>
#include <giomm/resource.h>

#include <utility>
#include <vector>

#include "app/core/resource_paths.h"
#include "app/pages/screen_routes.h"
#include "app/ui/app_icons.h"
#include "app/ui/widescreen.h"
#include "runtime/toolkit/image_cache.h"

namespace kivo {

namespace {

constexpr int kLogoSize = 56;

// The logo is a PNG of our own: a loader told so does not ask the desktop's
// MIME database (mapping its whole cache) what the bytes are.
Glib::RefPtr<Gdk::Pixbuf> pngFromResource(const char* path) {
  const auto bytes = Gio::Resource::lookup_data_global(path);
  gsize size = 0;
  const auto* data = static_cast<const guint8*>(bytes->get_data(size));
  auto loader = Gdk::PixbufLoader::create("png");
  loader->write(data, size);
  loader->close();
  return loader->get_pixbuf();
}

std::vector<runtime::NavigationDestination> destinations() {
  return {{icons::kBusinessOutlined, icons::kBusiness, "Businesses"},
          {icons::kWorkOutlined, icons::kWork, "Job Listings"}};
}

}  // namespace

ContentPane::ContentPane(BusinessesOverview& businesses) {
  set_transition_type(Gtk::STACK_TRANSITION_TYPE_NONE);
  // Each page keeps its own size: the hidden one must not stretch the shown one.
  set_homogeneous(false);
  add(businesses);
  businesses.show();
}

void ContentPane::addJobs(JobsOverview& jobs) {
  add(jobs);
  jobs.show();
}

void ContentPane::showPage(HomePage pageIndex) {
  const auto pages = get_children();
  set_visible_child(*pages.at(navigationIndex(pageIndex)));
}

Home::Home(Session& session, std::function<void()> themeCallback,
           std::optional<HomePage> initialPage, HomeOperations operations)
    : session_(session),
      themeCallback_(std::move(themeCallback)),
      state_(initialPage, std::move(operations)),
      businesses_(
          session_, state_.refreshBusinessDataOverviewBusinessFuture(),
          [this](auto typeFilters, auto done) {
            state_._updateOverviewBusinessesBusinessCallback(std::move(typeFilters),
                                                             std::move(done));
          },
          themeCallback_, sigc::mem_fun(*this, &Home::_updateLoggedIn)),
      rail_(destinations()),
      addButton_(icons::kAdd, "Add"),
      themeButton_(icons::themeModeIcon(session_.themeMode.value()), "Switch theme", 30),
      contentPane_(businesses_),
      bottomBar_(destinations()) {
  // A new home asks again for logos that failed before it.
  runtime::ImageCache::instance().forget_failures();
  try {
    logo_.set(pngFromResource(resources::kNavigationLogo));
  } catch (const Glib::Error&) {
    // Without the program's assets (a test of the shell alone) the strip has no logo.
  }
  logo_.set_size_request(kLogoSize, kLogoSize);
  logo_.get_accessible()->set_name("Velmora");
  rail_.leading().pack_start(logo_, Gtk::PACK_SHRINK);
  rail_.leading().pack_start(addButton_, Gtk::PACK_SHRINK);
  rail_.trailing().pack_start(themeButton_, Gtk::PACK_SHRINK);
  logo_.show();
  themeButton_.show();
  addButton_.set_no_show_all(true);

  column_.pack_start(contentPane_, Gtk::PACK_EXPAND_WIDGET);
  column_.pack_start(bottomBar_, Gtk::PACK_SHRINK);
  row_.pack_start(rail_, Gtk::PACK_SHRINK);
  row_.pack_start(column_, Gtk::PACK_EXPAND_WIDGET);
  refresh_.add(row_);
  pack_start(refresh_, Gtk::PACK_EXPAND_WIDGET);
  contentPane_.show();
  column_.show();
  row_.show();
  refresh_.show();
  rail_.show();
  bottomBar_.set_no_show_all(true);
  rail_.set_no_show_all(true);

  refresh_.watch(businesses_.scroller());
  refresh_.signal_refresh().connect(sigc::mem_fun(*this, &Home::_onRefresh));

  for (auto* destinations : {&rail_.destinations(), &bottomBar_.destinations()})
    destinations->signal_selected().connect(
        [this](int index) { state_.setPageIndex(homePageAt(index)); });
  // The strip's add button opens the form of the page shown; each page's own
  // add button (narrow windows) the form of its page.
  addButton_.signal_clicked().connect([this] {
    if (state_.pageIndex() == HomePage::jobs)
      openJobListingForm(*this, std::nullopt, std::nullopt);
    else
      openBusinessForm(*this, std::nullopt);
  });
  businesses_.signal_add().connect([this] { openBusinessForm(*this, std::nullopt); });
  themeButton_.signal_clicked().connect([this] {
    if (themeCallback_)
      themeCallback_();
  });

  // An entry opens its screen: a business by its id, a job listing with the
  // record of the business that offers it.
  businesses_.panel().signal_entry_activated().connect([this](const Business& business) {
    openBusinessDetail(*this, business.id, business.name.value_or(""));
  });

  state_.signal_page_changed().connect(sigc::mem_fun(*this, &Home::_showPage));
  state_.signal_businesses_changed().connect([this] {
    businesses_.setOverviewRequest(state_.refreshBusinessDataOverviewBusinessFuture());
  });
  state_.signal_jobs_changed().connect([this] {
    if (jobs_)
      jobs_->setOverviewRequest(state_.refreshBusinessDataOverviewJobFuture());
  });
  loggedInConnection_ =
      session_.loggedIn.signal_changed().connect(sigc::mem_fun(*this, &Home::_showSessionState));
  themeModeConnection_ =
      session_.themeMode.signal_changed().connect(sigc::mem_fun(*this, &Home::_showSessionState));

  _layout();
  _showPage();
  _showSessionState();
  _buildJobsAfterFirstFrame();
}

Home::~Home() {
  loggedInConnection_.disconnect();
  themeModeConnection_.disconnect();
  firstDrawConnection_.disconnect();
  buildJobsConnection_.disconnect();
}

JobsOverview& Home::jobsOverview() {
  _buildJobs();
  return *jobs_;
}

void Home::_buildJobs() {
  if (jobs_)
    return;
  buildJobsConnection_.disconnect();
  firstDrawConnection_.disconnect();
  // It takes the request in flight (or its result) and the session as they
  // are now; from here on it follows them like the businesses page.
  jobs_ = std::make_unique<JobsOverview>(
      session_, state_.refreshBusinessDataOverviewJobFuture(),
      [this](auto typeFilters, auto offerFilters, auto done) {
        state_._updateOverviewBusinessesJobsCallback(std::move(typeFilters),
                                                     std::move(offerFilters), std::move(done));
      },
      themeCallback_, sigc::mem_fun(*this, &Home::_updateLoggedIn));
  jobs_->setWidescreen(widescreen_);
  contentPane_.addJobs(*jobs_);
  refresh_.watch(jobs_->scroller());
  jobs_->signal_add().connect([this] { openJobListingForm(*this, std::nullopt, std::nullopt); });
  jobs_->panel().signal_entry_activated().connect([this](const Business& entry) {
    if (entry.listings && !entry.listings->empty())
      openJobListingDetail(*this, entry.listings->front(), entry);
  });
}

void Home::_buildJobsAfterFirstFrame() {
  // After the frame is drawn, when the loop has nothing more urgent: the page
  // is ready long before a person can ask for it.
  firstDrawConnection_ = signal_draw().connect(
      [this](const Cairo::RefPtr<Cairo::Context>&) {
        firstDrawConnection_.disconnect();
        buildJobsConnection_ = Glib::signal_idle().connect(
            [this] {
              _buildJobs();
              return false;
            },
            Glib::PRIORITY_LOW);
        return false;
      },
      false);
}

void Home::_updateLoggedIn(bool value) {
  session_.loggedIn.set(value);
}

void Home::on_size_allocate(Gtk::Allocation& allocation) {
  // The layout is chosen before the children get their places, so a window
  // resized across the line is laid out once, in the right layout.
  _setWidescreen(isWidescreen(allocation.get_width()));
  runtime::Screen::on_size_allocate(allocation);
}

void Home::_setWidescreen(bool widescreen) {
  if (widescreen == widescreen_)
    return;
  widescreen_ = widescreen;
  _layout();
}

void Home::_layout() {
  rail_.set_visible(widescreen_);
  bottomBar_.set_visible(!widescreen_);
  businesses_.setWidescreen(widescreen_);
  if (jobs_)
    jobs_->setWidescreen(widescreen_);
}

void Home::_showPage() {
  const HomePage page = state_.pageIndex();
  if (page == HomePage::jobs)
    _buildJobs();
  contentPane_.showPage(page);
  rail_.destinations().set_selected(navigationIndex(page));
  bottomBar_.destinations().set_selected(navigationIndex(page));
}

void Home::_showSessionState() {
  addButton_.set_visible(session_.loggedIn.value());
  themeButton_.icon().set_codepoint(icons::themeModeIcon(session_.themeMode.value()));
}

void Home::_onRefresh() {
  // Logos that failed are asked for again with the new overviews.
  runtime::ImageCache::instance().forget_failures();
  // Both overviews, with their current filters; nothing waits for them.
  state_._updateOverviewBusinessesJobsCallback(std::nullopt, std::nullopt);
  state_._updateOverviewBusinessesBusinessCallback(std::nullopt);
}

}  // namespace kivo
