// The overview panels on a real display: what tiles and rows show, the
// sticky headers, the logo fallback, the keyboard, and the URIs that the
// contact buttons hand to the desktop through the real URL launcher, whose
// default handler for every scheme is a recorder installed for the test.
#include <cairomm/context.h>
#include <cairomm/surface.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/core/reply_readers.h"
#include "app/main_app.h"
#include "app/pages/business_display_panel.h"
#include "app/pages/filter_dialog.h"
#include "app/pages/job_display_panel.h"
#include "app/ui/app_icons.h"
#include "app/ui/app_style.h"
#include "app/ui/contact_actions.h"
#include "plugins/url_launcher/url_launcher_plugin.h"
#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"
#include "tests/api/test_server.h"
#include "tests/home/ui_test_support.h"
#include "tests/main_loop.h"
#include "tests/toolkit/simulated_input.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo {
namespace {

namespace fs = std::filesystem;

// The server of the logos: it has none (404 for every address).
test::TestServer& logosServer() {
  static test::TestServer server;
  return server;
}

const std::string& logosAddress() {
  // The static initialiser sets the 404 reply before it returns the address, so no caller can ask
  // for a logo while the server still lacks its reply.
  static const std::string address = [] {
    logosServer().setReply({.status = 404, .contentType = std::nullopt});
    return logosServer().apiAddress();
  }();
  return address;
}
using test::findButton;
using test::findChip;

// Set by installRecorder() and deleted by the guard in main(). openedFile() is built from it, so
// it must be set before anything is launched or read.
fs::path gHome;

fs::path openedFile() {
  return gHome / "opened.txt";
}

// Reads the whole file again on each call. While no launch has created it, the stream yields
// nothing and the result is empty, so a wait can start before the first line exists.
std::string opened() {
  std::ifstream in(openedFile());
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The newline makes the match stop at a line's end: a search for "query=City%20Park" is not met by
// "query=City%20Park%2012%20Main%20St". Nothing clears the file between calls, so a line written
// earlier in the same process also counts.
bool waitForOpened(const std::string& line) {
  return test::runUntil([&] { return opened().find(line + "\n") != std::string::npos; });
}

// The desktop's default handler of every scheme the actions use, and of
// those they must refuse, writes what it is asked to open to opened.txt.
void installRecorder() {
  // A writable array, because mkdtemp replaces the X's in place.
  char pattern[] = "/tmp/overview-test-XXXXXX";
  gHome = mkdtemp(pattern);
  const fs::path applications = gHome / "data" / "applications";
  fs::create_directories(applications);
  fs::create_directories(gHome / "config");
  const fs::path script = gHome / "record.sh";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before it can run. Its printf takes the URI as an argument, not as the format, which keeps
  // sequences such as %20 as they are; >> keeps the earlier lines.
  std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << openedFile().string()
                        << "'\n";
  fs::permissions(script, fs::perms::owner_all);
  const char* types[] = {"x-scheme-handler/tel",    "x-scheme-handler/sms",
                         "x-scheme-handler/mailto", "x-scheme-handler/https",
                         "x-scheme-handler/http",   "x-scheme-handler/javascript",
                         "x-scheme-handler/ftp",    "text/plain"};
  std::ofstream desktop(applications / "recorder.desktop");
  desktop << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << script.string()
          << " %u\nMimeType=";
  std::ofstream mimeapps(gHome / "config" / "mimeapps.list");
  mimeapps << "[Default Applications]\n";
  // Each type goes into both files: the desktop entry says that the recorder can open it, and
  // mimeapps.list makes the recorder its default.
  for (const char* type : types) {
    desktop << type << ";";
    mimeapps << type << "=recorder.desktop\n";
  }
  desktop << "\n";
  desktop.close();
  // Closing writes out the buffered text; the copy below reads the file from disk and would
  // otherwise miss it.
  mimeapps.close();
  fs::copy_file(gHome / "config" / "mimeapps.list", applications / "mimeapps.list");
  // GLib looks up these folders once and remembers them, so main() calls this function before it
  // opens the display.
  setenv("XDG_DATA_HOME", (gHome / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (gHome / "config").c_str(), 1);
}

// Created on first use rather than at program start, because the default screen exists only after
// main() has opened the display.
runtime::ThemeColours& themeColours() {
  static runtime::ThemeColours theme(Gdk::Screen::get_default());
  return theme;
}

void installTheme() {
  themeColours().load(runtime::themeCss(lightTheme()));
  installAppStyle(Gdk::Screen::get_default());
}

// A record with every contact field filled, so all four buttons show. The spaces in the place,
// address and phone number make the URI tests check the escaping as well.
Business oakWorks() {
  return Business{.id = 7,
                  .name = "Oak Works",
                  .description = "Metal and wood.",
                  .type = BusinessType::manufacturing,
                  .website = "https://www.oak.example/jobs",
                  .contactName = "Jo Park",
                  .contactEmail = "jo@oak.example",
                  .contactPhone = "(555) 555-0101",
                  .locationName = "City Park",
                  .locationAddress = "12 Main St"};
}

// Only a place name is given, with no website, e-mail or phone, so the map button is the only one
// such a card shows.
Business bare(std::int64_t id, BusinessType type) {
  return Business{
      .id = id, .name = "Bare " + std::to_string(id), .type = type, .locationName = "Nowhere"};
}

class PanelFixture : public ::testing::Test {
 protected:
  // The panel sits inside the overlay layer, which is where the tests look for the dialogs opened
  // from it, through layer_.top_dialog().
  void SetUp() override {
    installTheme();
    window_.set_default_size(1280, 720);
    layer_.add(panel_);
    window_.add(layer_);
    window_.show_all();
  }

  // The groups are copied into the fixture before they are filtered, so a test may pass a
  // temporary. A failed ASSERT here leaves only this function; the calling test goes on with its
  // next line.
  void show(const BusinessesByType& groups, bool widescreen, int width = 1280) {
    groups_ = groups;
    window_.resize(width, 720);
    panel_.setGroups(filterBySearch(groups_, "", businessSearchName), widescreen);
    ASSERT_TRUE(runtime::test::pump());
  }

  // The position is a section and an index within it, counted in the order the panel shows: {1, 0}
  // is the first entry of the second section. The cast is unchecked and relies on the panel
  // building its items as OverviewCard.
  OverviewCard& card(runtime::ItemPosition position) {
    Gtk::Widget* widget = panel_.item_widget(position);
    EXPECT_NE(widget, nullptr);
    return *static_cast<OverviewCard*>(widget);
  }

  // Members are destroyed in reverse order, so the panel goes before the layer that holds it, and
  // the layer before the window.
  Gtk::Window window_;
  runtime::OverlayLayer layer_;
  BusinessDisplayPanel panel_{logosAddress()};
  BusinessesByType groups_;
};

TEST_F(PanelFixture, TilesShowTheButtonsTheRecordAllows) {
  Business emptySite = bare(9, BusinessType::food);
  emptySite.website = "";
  show({{BusinessType::other, {bare(3, BusinessType::other)}},
        {BusinessType::food, {oakWorks(), emptySite}}},
       true);
  // Food comes first whatever the server's order.
  OverviewCard& full = card({0, 0});
  EXPECT_EQ(full.title().get_text(), "Oak Works");
  EXPECT_EQ(full.layout(), OverviewCard::Layout::tile);
  EXPECT_EQ(full.get_allocated_height(), 250);
  for (auto* button :
       {&full.linkButton(), &full.mapButton(), &full.phoneButton(), &full.emailButton()})
    EXPECT_TRUE(button->get_visible()) << button->get_tooltip_text();
  EXPECT_EQ(full.linkButton().get_tooltip_text(), "Open website");
  EXPECT_EQ(full.mapButton().get_tooltip_text(), "Show on map");
  EXPECT_EQ(full.phoneButton().get_tooltip_text(), "Call or text");
  EXPECT_EQ(full.emailButton().get_tooltip_text(), "Send e-mail");

  OverviewCard& empty = card({0, 1});
  EXPECT_TRUE(empty.linkButton().get_visible());  // empty, not absent
  EXPECT_FALSE(empty.phoneButton().get_visible());

  OverviewCard& mapOnly = card({1, 0});
  EXPECT_FALSE(mapOnly.linkButton().get_visible());
  EXPECT_TRUE(mapOnly.mapButton().get_visible());
  EXPECT_FALSE(mapOnly.phoneButton().get_visible());
  EXPECT_FALSE(mapOnly.emailButton().get_visible());
}

TEST_F(PanelFixture, ACardsKeptFrameFollowsTheTheme) {
  // A card keeps its drawn background between frames: a theme switch must
  // not leave the old colour behind.
  show({{BusinessType::food, {bare(1, BusinessType::food)}}}, true);
  OverviewCard& tile = card({0, 0});
  // Below the title, above the buttons: only the card's background.
  auto backgroundAt = [&tile] {
    // The tile is drawn into an image of its own size, so the sample comes from the widget's own
    // drawing and not from whatever the window last showed.
    auto image = Cairo::ImageSurface::create(Cairo::FORMAT_ARGB32, tile.get_allocated_width(),
                                             tile.get_allocated_height());
    gtk_widget_draw(GTK_WIDGET(tile.gobj()), Cairo::Context::create(image)->cobj());
    image->flush();
    // Row 150, column 40, at four bytes a pixel. The stride is used instead of the width because
    // rows may be padded. Row 150 lies inside a tile, which is 250 high.
    const unsigned char* pixel = image->get_data() + image->get_stride() * 150 + 4 * 40;
    // Native-endian ARGB: blue first on this machine's byte order.
    return runtime::Color{pixel[2] / 255.0, pixel[1] / 255.0, pixel[0] / 255.0, pixel[3] / 255.0};
  };
  // Going back to the light theme checks the change in both directions. The tolerance below is one
  // step of an 8-bit channel, which covers rounding.
  for (const runtime::Theme& theme : {lightTheme(), darkTheme(), lightTheme()}) {
    themeColours().load(runtime::themeCss(theme));
    ASSERT_TRUE(runtime::test::pump());
    const runtime::Color shown = backgroundAt();
    EXPECT_NEAR(shown.red, theme.surface.red, 1 / 255.0);
    EXPECT_NEAR(shown.green, theme.surface.green, 1 / 255.0);
    EXPECT_NEAR(shown.blue, theme.surface.blue, 1 / 255.0);
  }
}

TEST_F(PanelFixture, AMissingLogoShowsTheTypeIcon) {
  show({{BusinessType::outdoors, {bare(5, BusinessType::outdoors)}}}, true);
  OverviewCard& tile = card({0, 0});
  // The 404 arrives through the main loop, so the failed state has to be waited for before the
  // fallback icon can be checked.
  ASSERT_TRUE(
      test::runUntil([&] { return tile.logo().state() == runtime::NetworkImage::State::failed; }));
  EXPECT_EQ(tile.fallbackIcon().codepoint(), businessTypeIcon(BusinessType::outdoors));
  EXPECT_TRUE(tile.fallbackIcon().get_mapped());
  EXPECT_EQ(tile.logo().address(), logosAddress() + "/logos/5");
}

TEST_F(PanelFixture, HeadersStickAndNeverCoverTheirFirstEntry) {
  // Forty entries in each section make the list tall enough to scroll until the second section's
  // top reaches the top of the view.
  std::vector<Business> many;
  for (int i = 0; i < 40; ++i)
    many.push_back(bare(100 + i, BusinessType::food));
  show({{BusinessType::food, many}, {BusinessType::shop, many}}, true);
  const auto& geometry = panel_.geometry();
  const double firstTile = geometry.item_rect({0, 0}).y;
  EXPECT_EQ(geometry.header_height(), 55);
  EXPECT_GE(firstTile, geometry.section_top(0) + 55);  // the first tile starts below its header

  struct Case {
    double offset;
    int section;
    double expectedY;  // in the list's viewport
  };
  // The next header pushes the sticky one out: they touch at its top.
  const double secondTop = geometry.section_top(1);
  // At 20 before the second section's top, its header stands at 20 in the view. The first header,
  // 55 high, must end there, so it starts at 20 - 55 = -35. At 600 the first section still fills
  // the top, and its header stays at 0.
  for (const Case& c : {Case{0, 0, 0}, Case{600, 0, 0}, Case{secondTop - 20, 0, 20 - 55},
                        Case{secondTop - 20, 1, 20}, Case{secondTop, 1, 0}}) {
    panel_.set_scroll_offset(c.offset);
    ASSERT_TRUE(runtime::test::pump());
    Gtk::Widget* header = panel_.header_widget(c.section);
    ASSERT_NE(header, nullptr) << c.offset;
    int x = 0;
    int y = 0;
    // Measured from the panel's corner, so the result is where the header stands in the view,
    // whatever the scroll offset. It comes in whole pixels while section tops are fractional,
    // hence the tolerance of 1.
    header->translate_coordinates(panel_, 0, 0, x, y);
    EXPECT_NEAR(y, c.expectedY, 1) << "offset " << c.offset << " section " << c.section;
  }
}

TEST_F(PanelFixture, NarrowWindowsShowRowsAndAnEmptySearchSaysSo) {
  show({{BusinessType::food, {oakWorks()}}}, false, 500);
  OverviewCard& row = card({0, 0});
  EXPECT_EQ(row.layout(), OverviewCard::Layout::row);
  EXPECT_EQ(row.description().get_text(), "Metal and wood.");
  EXPECT_EQ(row.logo().get_allocated_width(), 24);
  // Kept as a number, because the next show() puts another entry at the same position.
  const int oneLineHeight = row.get_allocated_height();

  // A long name wraps in full rather than being cut to one line.
  Business longName = oakWorks();
  longName.name = "Oak Works Custom Furniture, Cabinetry and Architectural Metal Fabrication";
  show({{BusinessType::food, {longName}}}, false, 300);
  OverviewCard& wrapped = card({0, 0});
  // More than one line and no ellipsis together mean that the whole name is shown; the height
  // check then shows that the row grew to make room for it.
  EXPECT_GT(wrapped.title().get_layout()->get_line_count(), 1);
  EXPECT_FALSE(wrapped.title().get_layout()->is_ellipsized());
  EXPECT_GT(wrapped.get_allocated_height(), oneLineHeight);

  panel_.setGroups({}, false);
  ASSERT_TRUE(runtime::test::pump());
  EXPECT_TRUE(panel_.noResults().get_mapped());
  EXPECT_EQ(panel_.noResults().get_text(), "No results found!\nPlease change your search filters.");
}

TEST_F(PanelFixture, EnterOpensTheFocusedEntry) {
  show({{BusinessType::food, {oakWorks(), bare(2, BusinessType::food)}}}, true);
  // Neither entry has the id 0 (they are 7 and 2), so a final 2 proves both that the handler ran
  // and that it got the second entry.
  std::int64_t openedId = 0;
  panel_.signal_entry_activated().connect([&](const Business& b) { openedId = b.id; });
  ASSERT_TRUE(panel_.focus_item({0, 1}));
  runtime::test::press_key(window_, GDK_KEY_Return);
  EXPECT_EQ(openedId, 2);
}

TEST_F(PanelFixture, TileButtonsHandTheirUrisToTheDesktop) {
  show({{BusinessType::food, {oakWorks()}}}, true);
  OverviewCard& tile = card({0, 0});
  // The click only starts a launch, and the recorder writes its line later from another process,
  // so each click is followed by a wait. The map query joins place name and address with a space:
  // "City Park" and "12 Main St" become City%20Park%2012%20Main%20St.
  tile.mapButton().clicked();
  EXPECT_TRUE(waitForOpened(
      "https://www.google.com/maps/search/?api=1&query=City%20Park%2012%20Main%20St"));
  tile.emailButton().clicked();
  EXPECT_TRUE(waitForOpened("mailto:jo@oak.example"));
  tile.linkButton().clicked();
  EXPECT_TRUE(waitForOpened("https://www.oak.example/jobs"));

  // The phone button launches nothing itself: it opens a dialog, and the choice made there
  // produces the URI and closes the dialog.
  tile.phoneButton().clicked();
  runtime::Dialog* dialog = layer_.top_dialog();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Contact Jo Park");
  Gtk::Button* text = findButton(*dialog, "Text");
  Gtk::Button* call = findButton(*dialog, "Call");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(runtime::test::pump());
  // "Text" comes before "Call".
  int textX = 0;
  int callX = 0;
  int y = 0;
  // Both buttons are measured from the dialog's corner, so the two x values can be compared even
  // if the buttons have different parents. The pump above lets the dialog be laid out first.
  text->translate_coordinates(*dialog, 0, 0, textX, y);
  call->translate_coordinates(*dialog, 0, 0, callX, y);
  EXPECT_LT(textX, callX);
  call->clicked();
  EXPECT_TRUE(waitForOpened("tel:(555)%20555-0101"));
  EXPECT_EQ(layer_.top_dialog(), nullptr);
}

// Apply hands over the working copies in the order chosen, Reset asks for
// no filters, Cancel drops the copies; every opening starts from what the
// caller applied.
TEST_F(PanelFixture, FilterDialogAppliesResetsAndCancels) {
  struct Case {
    const char* button;
    std::vector<const char*> toggles;
    std::vector<std::vector<JobType>> applied;  // none: Apply not called
    bool reset;
  };
  // The outer list of applied has one entry per call of the apply handler: {} means it was not
  // called, {{}} that it was called once with no types. Education is on at the start, so toggling
  // Other and then Retail gives education, other, retail, while toggling Education leaves nothing.
  const std::vector<Case> cases{
      {"Cancel", {"Retail", "Other"}, {}, false},
      {"Apply",
       {"Other", "Retail"},
       {{JobType::education, JobType::other, JobType::retail}},
       false},
      {"Apply", {"Education"}, {{}}, false},
      {"Reset", {"Retail"}, {}, true},
  };
  for (const Case& c : cases) {
    std::vector<std::vector<JobType>> applied;
    bool reset = false;
    // Every round passes the same starting choice. After the Cancel round, which switched Retail
    // on, the chip checks below show that nothing of it was kept.
    const std::vector<JobType> current{JobType::education};
    runtime::Dialog* dialog = showFilterDialog(
        panel_,
        {filterChips("Job Type Filters:", kJobTypes, jobTypeLabel, current),
         filterChips("Offer Type Filters:", kOfferTypes, offerTypeLabel, std::vector<OfferType>{})},
        [&](const std::vector<FilterChips>& chosen) {
          // The chip groups come back in the order they were passed in, so index 0 holds the job
          // types.
          applied.push_back(chosenValues(kJobTypes, chosen[0]));
        },
        [&] { reset = true; });
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->title(), "Filter Options");
    ASSERT_TRUE(runtime::test::pump());
    EXPECT_TRUE(findChip(*dialog, "Education")->get_active());
    EXPECT_FALSE(findChip(*dialog, "Retail")->get_active());
    EXPECT_NE(findChip(*dialog, "Apprenticeship"), nullptr);
    for (const char* label : c.toggles)
      findChip(*dialog, label)->clicked();
    findButton(*dialog, c.button)->clicked();
    // Checked without running the main loop first: the click must call its handler and close the
    // dialog before it returns.
    EXPECT_EQ(applied, c.applied) << c.button;
    EXPECT_EQ(reset, c.reset) << c.button;
    EXPECT_EQ(layer_.top_dialog(), nullptr);
  }
}

TEST(ContactActions, RefusedAddressesNeverReachTheDesktop) {
  // installRecorder() makes the recorder the handler of javascript: and ftp: too, and of plain
  // text for the file address, so that a launch of one of these would leave a line in opened.txt.
  openWebsite("javascript:alert(1)");
  openWebsite("file:///etc/passwd");
  openWebsite("ftp://oak.example/");
  // In a mailto URI a question mark starts the header fields. Escaped as %3F, it leaves the whole
  // text in the address part, so no cc field arises.
  openEmail("jo@oak.example?cc=all@x.example");
  openWebsite("https://www.oak.example/after");
  // Launches may finish in any order: each allowed one is waited for, and the
  // refused ones are given time to show up.
  EXPECT_TRUE(waitForOpened("mailto:jo@oak.example%3Fcc=all@x.example"));
  ASSERT_TRUE(waitForOpened("https://www.oak.example/after"));
  test::runFor(std::chrono::milliseconds(500));
  const std::string all = opened();
  EXPECT_EQ(all.find("javascript:"), std::string::npos);
  EXPECT_EQ(all.find("/etc/passwd"), std::string::npos);
  EXPECT_EQ(all.find("ftp:"), std::string::npos);
}

// The offer mark is painted on the logo's corner in the offer's colour.
TEST(JobPanel, ApprenticeshipsWearARedA) {
  // This test does not use PanelFixture, so it installs the theme and builds its own window.
  installTheme();
  Gtk::Window window;
  window.set_default_size(1280, 720);
  JobDisplayPanel panel(logosAddress());
  window.add(panel);
  window.show_all();
  Business welder{.id = 11, .name = "Oak Works", .locationName = "City Park"};
  welder.listings = std::vector<JobListing>{JobListing{.name = "Welder",
                                                       .type = JobType::manufacturing,
                                                       .offerType = OfferType::apprenticeship,
                                                       .link = ""}};
  const JobsByType groups{{JobType::manufacturing, {welder}}};
  panel.setGroups(filterBySearch(groups, "", listingSearchName), true);
  ASSERT_TRUE(runtime::test::pump());
  auto& tile = *static_cast<OverviewCard*>(panel.item_widget({0, 0}));
  EXPECT_EQ(tile.title().get_text(), "Welder (Apprenticeship)");
  EXPECT_FALSE(tile.linkButton().get_visible());
  // The focusable slot around the tile is what a screen reader announces.
  AtkObject* item = gtk_widget_get_accessible(GTK_WIDGET(tile.get_parent()->gobj()));
  EXPECT_EQ(atk_object_get_role(item), ATK_ROLE_LIST_ITEM);
  EXPECT_STREQ(atk_object_get_name(item), "Welder, Manufacturing, Apprenticeship at Oak Works");
  std::vector<std::string> renamed;
  // The unary plus turns the lambda into the plain function pointer that a C callback needs. The
  // list is passed by address as the handler's data.
  g_signal_connect(item, "notify::accessible-name",
                   G_CALLBACK(+[](AtkObject* object, GParamSpec*, std::vector<std::string>* log) {
                     log->push_back(atk_object_get_name(object));
                   }),
                   &renamed);
  // Only the listing's name changes. The handler is connected to the first item's accessible
  // object, so the new name is recorded only if the panel updates that object instead of replacing
  // it. Comparing the whole list also rules out a second notification.
  Business machinist = welder;
  machinist.listings->front().name = "Machinist";
  const JobsByType renamedGroups{{JobType::manufacturing, {machinist}}};
  panel.setGroups(filterBySearch(renamedGroups, "", listingSearchName), true);
  EXPECT_EQ(renamed,
            std::vector<std::string>{"Machinist, Manufacturing, Apprenticeship at Oak Works"});
  // Puts the first listing back after the comparison, because the handler is still connected and
  // would log this change too. The lines below go on using the tile fetched before both updates.
  panel.setGroups(filterBySearch(groups, "", listingSearchName), true);
  const Gdk::Rectangle mark = tile.offerMarkArea();
  EXPECT_EQ(mark.get_height(), 24);
  int x = 0;
  int y = 0;
  // The sample point is the mark's middle column, 3 pixels below its top, converted to window
  // coordinates because the pixel is read from the window.
  tile.translate_coordinates(window, mark.get_x() + mark.get_width() / 2, mark.get_y() + 3, x, y);
  GdkPixbuf* pixel = gdk_pixbuf_get_from_window(window.get_window()->gobj(), x, y, 1, 1);
  ASSERT_NE(pixel, nullptr);
  const guchar* rgb = gdk_pixbuf_get_pixels(pixel);
  EXPECT_NEAR(rgb[0], 0xF4, 8);
  EXPECT_NEAR(rgb[1], 0x43, 8);
  EXPECT_NEAR(rgb[2], 0x36, 8);
  // The pixbuf belongs to the caller, and rgb points into its memory, so it is released only after
  // the checks.
  g_object_unref(pixel);

  // This record has no address, so the query ends after the place name.
  tile.mapButton().clicked();
  EXPECT_TRUE(waitForOpened("https://www.google.com/maps/search/?api=1&query=City%20Park"));
}

}  // namespace
}  // namespace kivo

int main(int argc, char** argv) {
  kivo::installRecorder();
  // The recorder's folder goes with the program that made it: the test command
  // starts this program once for every test.
  struct RemoveRecorder {
    // As a local object's destructor this runs on both ways out of main(), the early return
    // included. The error_code form of remove_all reports a failure without throwing.
    ~RemoveRecorder() {
      std::error_code ignored;
      std::filesystem::remove_all(kivo::gHome, ignored);
    }
  } removeRecorder;
  if (!kivo::runtime::test::init_display(&argc, &argv))
    return 1;
  url_launcher_plugin_register_with_registrar(nullptr);
  ::testing::InitGoogleTest(&argc, argv);
  kivo::runtime::test::park_pointer_before_each_test();
  return RUN_ALL_TESTS();
}
