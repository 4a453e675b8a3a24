// Themes under a real display: the named colours every screen uses, the
// desktop's colour scheme over a fake portal on a private bus, and the root
// screen's theme mode and toggle.
#include "runtime/toolkit/theme.h"

#include <giomm/resource.h>
#include <gtest/gtest.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "app/core/preferences.h"
#include "app/core/resource_paths.h"
#include "app/main_app.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/desktop_color_scheme.h"
#include "tests/foundation/test_support.h"
#include "tests/std_regex.h"
#include "tests/test_session.h"

namespace fs = std::filesystem;
using kivo::MainApp;
using kivo::Preferences;
using kivo::ThemeMode;
using kivo::runtime::Color;
using kivo::runtime::DesktopColorScheme;
using kivo::runtime::Theme;
using kivo::runtime::ThemeApplier;
using kivo::test::runFor;
using kivo::test::runUntil;

namespace {

// Set once by main before the tests run. While it is false the display tests skip themselves, but
// the contrast test, which needs no screen, still runs.
bool haveDisplay = false;

// WCAG's relative luminance and contrast ratio.
double luminance(const Color& colour) {
  // Undoes the sRGB curve, because the weights below hold for linear light. The part near black is
  // a straight line: 0.04 gives 0.04 / 12.92, about 0.003, while 0.5 takes the power branch and
  // gives about 0.214.
  const auto linear = [](double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
  };
  // The weights add up to 1, so white has luminance 1 and black 0. Alpha is not looked at: a
  // translucent colour has to go through over() first.
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

// The lighter colour always goes on top of the fraction, so the order of the arguments does not
// matter. Black on white gives 1.05 / 0.05 = 21, and two equal colours give 1.
double contrast(const Color& a, const Color& b) {
  const double first = luminance(a);
  const double second = luminance(b);
  return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// `top`, with its alpha, laid over an opaque `below`.
Color over(const Color& top, const Color& below) {
  // A plain weighted mean per channel: 1 over 0 with alpha 0.5 gives 0.5. The result is marked
  // opaque, which is true only because `below` is.
  const auto mix = [&top](double a, double b) { return a * top.alpha + b * (1 - top.alpha); };
  return {mix(top.red, below.red), mix(top.green, below.green), mix(top.blue, below.blue), 1};
}

// Text of normal size: WCAG's minimum at level AA.
constexpr double kText = 4.5;
// Text of 18 pt, or 14 pt bold, and icons.
constexpr double kLargeTextOrIcon = 3;

// Every text and icon colour of the style sheets against what lies under it,
// in both themes.
TEST(ThemeContrast, TextAndIconsStandOutFromTheirBackgrounds) {
  // The table is built anew for each theme, so a new pair is checked in both without further work.
  for (const Theme& theme : {kivo::lightTheme(), kivo::darkTheme()}) {
    const char* name = theme.brightness == kivo::runtime::Brightness::light ? "light" : "dark";
    // Text fields sit on cards and dialogs: their fill is seen over the surface.
    const Color field = over(theme.text_field_fill, theme.surface);
    // Half-transparent primary is mixed with the surface before it is measured, since contrast()
    // would otherwise take it as full primary.
    const Color indicator =
        over(Color{theme.primary.red, theme.primary.green, theme.primary.blue, 0.5}, theme.surface);
    struct Pair {
      const char* where;
      Color text;
      Color background;
      double minimum;
    };
    const Pair pairs[] = {
        {"window text", theme.on_background, theme.background, kText},
        {"page text", theme.on_background, theme.page_background, kText},
        {"screen text", theme.on_surface, theme.page_background, kText},
        {"cards, top bars, dialogs", theme.on_surface, theme.surface, kText},
        {"search field, bottom bar", theme.on_surface, theme.surface_container, kText},
        {"section headers, filled and floating buttons", theme.on_primary, theme.primary, kText},
        {"chosen chips", theme.on_secondary, theme.secondary, kText},
        {"dialog text buttons", theme.primary_text, theme.surface, kText},
        {"highlighted filter icon", theme.primary_text, theme.surface_container, kLargeTextOrIcon},
        {"refresh spinner", theme.primary_text, theme.surface_container, kLargeTextOrIcon},
        {"focus ring on a page", theme.primary_text, theme.page_background, kLargeTextOrIcon},
        {"focus ring on a card", theme.primary_text, theme.surface, kLargeTextOrIcon},
        {"focus ring on a filled button", theme.on_primary, theme.primary, kLargeTextOrIcon},
        {"message bar", theme.surface, theme.on_surface, kText},
        {"error under a field", theme.error, theme.surface, kText},
        {"error on a page", theme.error, theme.page_background, kText},
        {"text on the error colour", theme.on_error, theme.error, kText},
        {"typed text", theme.on_background, field, kText},
        {"field label", theme.text_field_label, field, kText},
        {"floating label of the focused field", theme.text_field_focused_label, field, kText},
        {"field counter", theme.text_field_label, theme.surface, kText},
        {"links on cards", theme.link, theme.surface, kText},
        {"icons on cards", theme.icon, theme.surface, kLargeTextOrIcon},
        {"icons on pages", theme.icon, theme.page_background, kLargeTextOrIcon},
        {"selected destination's icon", theme.on_surface, indicator, kLargeTextOrIcon},
    };
    // A failed pair does not stop the loop, so one run lists every pair that falls short, with its
    // theme and place.
    for (const Pair& pair : pairs)
      EXPECT_GE(contrast(pair.text, pair.background), pair.minimum)
          << name << " theme: " << pair.where;
  }
}

// Base of the tests that need GTK. A skip in SetUp keeps the test body from running, so the bodies
// may use the default screen and settings without checking for them.
class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!haveDisplay)
      GTEST_SKIP() << "needs a display (run under Xvfb)";
  }
};

// Serves org.freedesktop.portal.Settings with a colour scheme the test sets.
class FakePortal {
 public:
  // The object is registered before the name is claimed, so whoever sees the name owned can
  // already call Read. The constructor returns once the bus reports an owner or the wait ends.
  // `this` is handed to the Read handler, so the portal must stay at one address; the tests build
  // it in place with emplace.
  explicit FakePortal(guint32 scheme) : scheme_(scheme) {
    bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    static const char* const kXml =
        "<node><interface name='org.freedesktop.portal.Settings'>"
        "<method name='Read'><arg type='s' direction='in'/><arg type='s' direction='in'/>"
        "<arg type='v' direction='out'/></method>"
        "<signal name='SettingChanged'><arg type='s'/><arg type='s'/><arg type='v'/></signal>"
        "</interface></node>";
    info_ = g_dbus_node_info_new_for_xml(kXml, nullptr);
    static const GDBusInterfaceVTable vtable = {
        [](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant*,
           GDBusMethodInvocation* invocation, gpointer data) {
          // The requested namespace and key are ignored: every Read gets the scheme held at that
          // moment, so a call after change() sees the new value.
          auto* self = static_cast<FakePortal*>(data);
          // Wrapped twice, as portals before version 2 of the interface answer.
          g_dbus_method_invocation_return_value(
              invocation,
              g_variant_new("(v)", g_variant_new_variant(g_variant_new_uint32(self->scheme_))));
        },
        nullptr,
        nullptr,
        {}};
    registration_ =
        g_dbus_connection_register_object(bus_, "/org/freedesktop/portal/desktop",
                                          info_->interfaces[0], &vtable, this, nullptr, nullptr);
    owner_ = g_bus_own_name_on_connection(bus_, "org.freedesktop.portal.Desktop",
                                          G_BUS_NAME_OWNER_FLAGS_NONE, nullptr, nullptr, nullptr,
                                          nullptr);
    // Owning the name is asynchronous: wait until the bus knows the owner.
    runUntil([this] {
      g_autoptr(GVariant) reply = g_dbus_connection_call_sync(
          bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
          "NameHasOwner", g_variant_new("(s)", "org.freedesktop.portal.Desktop"), nullptr,
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      // g_variant_get writes a gboolean, which is wider than bool, so the variable must have that
      // type. A failed call leaves it FALSE and the wait asks again.
      gboolean owned = FALSE;
      if (reply != nullptr)
        g_variant_get(reply, "(b)", &owned);
      return owned == TRUE;
    });
  }
  // Takes things down in reverse: the name goes first, then the object whose handler points to
  // this portal, and the connection last, because both steps before need it.
  ~FakePortal() {
    g_bus_unown_name(owner_);
    g_dbus_connection_unregister_object(bus_, registration_);
    g_dbus_node_info_unref(info_);
    g_object_unref(bus_);
  }

  // The stored value changes before the signal goes out, so a client that answers the signal with
  // a Read gets the same scheme. Here the number sits in a single variant, the "v" of the format,
  // not in two as in Read's answer.
  void change(guint32 scheme) {
    scheme_ = scheme;
    g_dbus_connection_emit_signal(bus_, nullptr, "/org/freedesktop/portal/desktop",
                                  "org.freedesktop.portal.Settings", "SettingChanged",
                                  g_variant_new("(ssv)", "org.freedesktop.appearance",
                                                "color-scheme", g_variant_new_uint32(scheme)),
                                  nullptr);
  }

 private:
  // As the cases below use it: 0 is no preference, 1 prefers dark, 2 prefers light.
  guint32 scheme_;
  GDBusConnection* bus_ = nullptr;
  GDBusNodeInfo* info_ = nullptr;
  guint registration_ = 0;
  guint owner_ = 0;
};

std::shared_ptr<DesktopColorScheme> readyScheme() {
  auto scheme = DesktopColorScheme::create(std::chrono::milliseconds(1500));
  EXPECT_TRUE(runUntil([&] { return scheme->ready(); }, std::chrono::seconds(3)));
  return scheme;
}

// Also clears the dark preference, so that the theme's name alone says whether GTK is dark. The
// settings belong to the whole process and keep the value after the test.
void setGtkThemeName(const char* name) {
  g_object_set(gtk_settings_get_default(), "gtk-theme-name", name,
               "gtk-application-prefer-dark-theme", FALSE, nullptr);
}

// In the portal cases the GTK theme leans the other way from the expected answer, so a wrong use
// of the fallback shows. Even "no preference" counts as an answer: 0 with Adwaita-dark must give
// light.
TEST_F(DisplayTest, PortalAnswerOrGtkThemeFallback) {
  struct Case {
    const char* name;
    std::optional<guint32> portal;
    const char* gtk_theme;
    bool dark;
  };
  const Case cases[] = {
      {"portal prefers dark", 1, "Adwaita", true},
      {"portal prefers light", 2, "Adwaita-dark", false},
      {"portal has no preference", 0, "Adwaita-dark", false},
      {"no portal, light GTK theme", std::nullopt, "Adwaita", false},
      {"no portal, dark GTK theme", std::nullopt, "Adwaita-dark", true},
  };
  for (const auto& c : cases) {
    setGtkThemeName(c.gtk_theme);
    // Lives for one case only. The scheme is declared later and so goes first; then the portal
    // gives up its name, and the next case may start without one.
    std::optional<FakePortal> portal;
    if (c.portal)
      portal.emplace(*c.portal);
    auto scheme = readyScheme();
    EXPECT_EQ(scheme->prefersDark(), c.dark) << c.name;
  }
  // Later tests share these settings, so the light theme is put back.
  setGtkThemeName("Adwaita");
}

TEST_F(DisplayTest, FollowsLiveChanges) {
  FakePortal portal(2);
  auto scheme = readyScheme();
  ASSERT_FALSE(scheme->prefersDark());
  int changes = 0;
  // Connected once the scheme is ready, so the first answer is not counted. Each change is waited
  // for before the next is sent, which makes the expected count exactly 2.
  scheme->signal_changed().connect([&] { ++changes; });
  portal.change(1);
  ASSERT_TRUE(runUntil([&] { return scheme->prefersDark(); }));
  portal.change(2);
  ASSERT_TRUE(runUntil([&] { return !scheme->prefersDark(); }));
  EXPECT_EQ(changes, 2);
}

// The colour a widget of CSS class `role` gets from "color: @role".
Gdk::RGBA namedColor(Gtk::Window& window, const std::string& role) {
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(".probe-" + role + " { color: @" + role + "; }");
  auto* label = Gtk::make_managed<Gtk::Label>("x");
  // One step above the application's priority, so that no rule of the program's own sheets can win
  // over the probe's colour.
  label->get_style_context()->add_provider(provider, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
  label->get_style_context()->add_class("probe-" + role);
  // A window holds a single child, so the label is taken out again below to make room for the next
  // role. The colour is read before that, as the managed label does not outlive its removal.
  window.add(*label);
  Gdk::RGBA color = label->get_style_context()->get_color(Gtk::STATE_FLAG_NORMAL);
  window.remove();
  return color;
}

TEST_F(DisplayTest, EveryRoleIsANamedColour) {
  Gtk::Window window;
  ThemeApplier applier(window.get_screen(), window);
  const Theme dark = kivo::darkTheme();
  applier.apply(dark);
  const std::pair<const char*, Color> roles[] = {
      {"primary", dark.primary},
      {"on_primary", dark.on_primary},
      {"primary_text", dark.primary_text},
      {"secondary", dark.secondary},
      {"on_secondary", dark.on_secondary},
      {"tertiary", dark.tertiary},
      {"error", dark.error},
      {"on_error", dark.on_error},
      {"surface", dark.surface},
      {"on_surface", dark.on_surface},
      {"surface_container", dark.surface_container},
      {"background", dark.background},
      {"on_background", dark.on_background},
      {"page_background", dark.page_background},
      {"icon", dark.icon},
      {"text_field_fill", dark.text_field_fill},
      {"text_field_label", dark.text_field_label},
      {"text_field_focused_label", dark.text_field_focused_label},
  };
  for (const auto& [name, expected] : roles) {
    Gdk::RGBA color = namedColor(window, name);
    // The tolerance is smaller than one step of an 8-bit channel, 1/255 or about 0.0039, so a role
    // that is off by a single step fails.
    EXPECT_NEAR(color.get_red(), expected.red, 0.003) << name;
    EXPECT_NEAR(color.get_green(), expected.green, 0.003) << name;
    EXPECT_NEAR(color.get_blue(), expected.blue, 0.003) << name;
    EXPECT_NEAR(color.get_alpha(), expected.alpha, 0.003) << name;
  }
}

// GTK skips a rule it cannot read and draws a colour it does not know as
// nothing, both without a word; every sheet must parse and name only roles.
TEST_F(DisplayTest, StyleSheetsParseAndNameOnlyTheThemesColours) {
  // The program adds its sheets joined into one text: the joined text parses
  // as cleanly as each sheet (a parsing error is logged as critical).
  int criticals = 0;
  // The null domain is GLib's default one, for messages logged without a domain. The handler is
  // set only around the install, since it writes to a local counter.
  const guint handler = g_log_set_handler(
      nullptr, G_LOG_LEVEL_CRITICAL,
      [](const gchar*, GLogLevelFlags, const gchar*, gpointer count) {
        ++*static_cast<int*>(count);
      },
      &criticals);
  kivo::installAppStyle(Gdk::Screen::get_default());
  g_log_remove_handler(nullptr, handler);
  EXPECT_EQ(criticals, 0);
  const std::string colours = kivo::runtime::themeCss(kivo::lightTheme());
  // Takes any word after an @ for a colour. An at-rule in a sheet would be caught too: "@import"
  // would be looked up as a colour named "import" and fail.
  const std::regex named(R"(@([a-z_]+))");
  for (const char* path : {kivo::runtime::kToolkitStyleSheet, kivo::resources::kAppStyleSheet}) {
    SCOPED_TRACE(path);
    auto provider = Gtk::CssProvider::create();
    int errors = 0;
    // Connected before the load, because the parser reports its errors while it loads.
    provider->signal_parsing_error().connect(
        [&errors](const Glib::RefPtr<const Gtk::CssSection>&, const Glib::Error&) { ++errors; });
    provider->load_from_resource(path);
    EXPECT_EQ(errors, 0);

    gsize size = 0;
    const auto bytes = Gio::Resource::lookup_data_global(path);
    const auto* data = static_cast<const char*>(bytes->get_data(size));
    const std::string text(data, size);
    int names = 0;
    // The space after the name makes the search match whole names: "@define-color surface " is not
    // found in "@define-color surface_container ...".
    for (auto match = std::sregex_iterator(text.begin(), text.end(), named);
         match != std::sregex_iterator(); ++match, ++names)
      EXPECT_NE(colours.find("@define-color " + (*match)[1].str() + " "), std::string::npos)
          << (*match)[1].str();
    // Without this, an empty sheet or a pattern that matches nothing would pass the loop
    // unnoticed.
    EXPECT_GT(names, 0);
  }
}

// Any write of the stock theme's dark preference, even of the value it holds,
// makes GTK parse its whole stock theme again.
TEST_F(DisplayTest, TheStockThemesDarkPreferenceIsWrittenOnlyWhenItChanges) {
  GtkSettings* settings = gtk_settings_get_default();
  // Set before the handler is connected, so this write is not counted and the first light theme
  // finds the value it wants already there.
  g_object_set(settings, "gtk-application-prefer-dark-theme", FALSE, nullptr);
  int writes = 0;
  // The swapped form passes &writes as the first argument, so the handler needs only that one. The
  // plus sign turns the lambda into the function pointer that G_CALLBACK casts.
  const gulong handler =
      g_signal_connect_swapped(settings, "notify::gtk-application-prefer-dark-theme",
                               G_CALLBACK(+[](int* count) { ++*count; }), &writes);
  const auto prefersDark = [settings] {
    gboolean dark = FALSE;
    g_object_get(settings, "gtk-application-prefer-dark-theme", &dark, nullptr);
    return dark == TRUE;
  };
  {
    Gtk::Window window;
    ThemeApplier applier(window.get_screen(), window);
    applier.apply(kivo::lightTheme());
    EXPECT_EQ(writes, 0);
    applier.apply(kivo::darkTheme());
    EXPECT_EQ(writes, 1);
    EXPECT_TRUE(prefersDark());
    applier.apply(kivo::lightTheme());
    EXPECT_EQ(writes, 2);
    EXPECT_FALSE(prefersDark());
  }
  // The settings outlive this test, so the handler must go before the counter it points to does.
  g_signal_handler_disconnect(settings, handler);
}

TEST_F(DisplayTest, AChangeMovesLinearlyOverItsDuration) {
  Gtk::Window window;
  window.set_default_size(200, 200);
  ThemeApplier applier(window.get_screen(), window);
  applier.apply(kivo::lightTheme());
  window.show_all();
  ASSERT_TRUE(runUntil([&] { return window.get_mapped(); }));

  const auto start = std::chrono::steady_clock::now();
  applier.apply(kivo::darkTheme(), std::chrono::milliseconds(200));
  bool seen_between = false;
  ASSERT_TRUE(runUntil([&] {
    // A background red inside this band counts as a mixed colour. The bounds must leave out both
    // themes' own reds, or a jump straight from one to the other would pass as a transition.
    const double red = applier.shown().background.red;
    if (red < 0.99 && red > 0.08)
      seen_between = true;
    // Compares the whole theme, so the change must end on exactly the dark theme and not just near
    // it.
    return applier.shown() == kivo::darkTheme();
  }));
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(seen_between) << "jumped without passing through mixed colours";
  // Leaves 20 ms of slack below the 200 ms asked for, while the upper bound is wide so that a slow
  // machine does not fail the test.
  EXPECT_GE(took, std::chrono::milliseconds(180));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
}

// Runs the root screen against a fake portal and a preferences file in a temporary directory. A
// test calls start(), may toggle, and uses restart() and start() again to act out a second run of
// the program.
class MainAppThemeTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    // The skip in the base class returns only from the base's SetUp, so it has to be asked for
    // here.
    if (IsSkipped())
      return;
    Preferences::resetInstance((dir_.path() / "preferences.json").string());
  }

  // A root screen as `main` makes it: a new session, its mode from the stored
  // choice. Its home screen loads at once: it is on loopback, where nothing
  // answers.
  std::unique_ptr<MainApp> start(guint32 desktop_scheme) {
    // The order matters: the portal is up before the scheme asks it, and the scheme is ready
    // before the screen is built, so the screen's first theme already fits the desktop. With no
    // stored "isDark" the mode becomes system.
    session_ = kivo::test::testSession("http://127.0.0.1:9/kivo-api");
    portal_.emplace(desktop_scheme);
    desktop_ = readyScheme();
    Preferences::Ptr preferences;
    Preferences::getInstance([&](const Preferences::Ptr& p) { preferences = p; });
    EXPECT_TRUE(runUntil([&] { return preferences != nullptr; }));
    session_->themeMode.set(kivo::themeModeFromIsDark(preferences->getBool("isDark")));
    return std::make_unique<MainApp>(session_, std::nullopt, desktop_,
                                     std::chrono::milliseconds(0));
  }

  // Stops the process's store, as at the end of a run.
  void restart() {
    // The portal goes so that start() can claim the name anew. The preferences are reset to the
    // same path and the file is left alone, so a stored choice carries over. A caller holding a
    // screen lets go of it first.
    portal_.reset();
    Preferences::resetInstance((dir_.path() / "preferences.json").string());
  }

  // Loads the file anew instead of asking the running instance, so it tells what was really
  // written. An empty result means that no choice is stored, which is why a separate flag marks
  // the end of loading.
  std::optional<bool> storedIsDark() {
    std::optional<bool> value;
    bool loaded = false;
    Preferences::load((dir_.path() / "preferences.json").string(), [&](const Preferences::Ptr& p) {
      value = p->getBool("isDark");
      loaded = true;
    });
    EXPECT_TRUE(runUntil([&] { return loaded; }));
    return value;
  }

  // Waits for the mode to differ from the one before, which also covers the step from system to a
  // fixed mode. A failed assertion leaves only this helper; the calling test goes on.
  void toggle(MainApp& app) {
    const ThemeMode before = session_->themeMode.value();
    app._switchTheme();
    ASSERT_TRUE(runUntil([&] { return session_->themeMode.value() != before; }));
    // The write is started, not waited for; give it its moment.
    runFor(std::chrono::milliseconds(200));
  }

  // Members are destroyed from the last to the first: the scheme before the portal it listens to,
  // and the directory after everything else.
  kivo::test::TempDir dir_;
  std::shared_ptr<kivo::Session> session_;
  std::optional<FakePortal> portal_;
  std::shared_ptr<DesktopColorScheme> desktop_;
};

TEST_F(MainAppThemeTest, FirstStartFollowsTheDesktopAndTheFirstToggleFlipsIt) {
  struct Case {
    const char* name;
    guint32 desktop;
    bool dark_before;
    bool stored_after;
  };
  // With the desktop at 1 the screen starts dark in system mode; the toggle makes it light and
  // stores false. With 2 it is the reverse.
  const Case cases[] = {
      {"desktop dark", 1, true, false},
      {"desktop light", 2, false, true},
  };
  for (const auto& c : cases) {
    // The file goes before the preferences are reset, so that each case starts with no choice
    // stored by the one before.
    fs::remove(dir_.path() / "preferences.json");
    restart();
    auto app = start(c.desktop);
    EXPECT_EQ(session_->themeMode.value(), ThemeMode::system) << c.name;
    EXPECT_EQ(app->theme() == kivo::darkTheme(), c.dark_before) << c.name;
    toggle(*app);
    EXPECT_EQ(app->theme() == kivo::darkTheme(), !c.dark_before) << c.name;
    EXPECT_EQ(storedIsDark(), c.stored_after) << c.name;
  }
}

TEST_F(MainAppThemeTest, AfterARestartTheStoredChoiceWinsOverTheDesktop) {
  auto app = start(2);
  toggle(*app);  // light desktop: to dark
  app.reset();
  restart();
  // The desktop is light again, so a dark screen can come only from the stored choice.
  app = start(2);
  EXPECT_EQ(session_->themeMode.value(), ThemeMode::dark);
  EXPECT_EQ(app->theme(), kivo::darkTheme());
  // The desktop going dark and light again changes nothing now.
  portal_->change(1);
  portal_->change(2);
  ASSERT_TRUE(runUntil([&] { return !desktop_->prefersDark(); }));
  EXPECT_EQ(app->theme(), kivo::darkTheme());
  toggle(*app);
  EXPECT_EQ(app->theme(), kivo::lightTheme());
  EXPECT_EQ(storedIsDark(), false);
}

TEST_F(MainAppThemeTest, SystemModeFollowsTheDesktopLive) {
  auto app = start(2);
  EXPECT_EQ(app->theme(), kivo::lightTheme());
  // Nothing was toggled or stored, so the mode is still system, and the portal's signal has to
  // reach the screen through the desktop scheme.
  portal_->change(1);
  ASSERT_TRUE(runUntil([&] { return app->theme() == kivo::darkTheme(); }));
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // A private session bus for the fake portal, up before GTK touches any bus;
  // stopped, and the object left to the end of the process, since GTK keeps its
  // connection to the end.
  const std::string display = g_getenv("DISPLAY") != nullptr ? g_getenv("DISPLAY") : "";
  GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
  g_test_dbus_up(bus);
  // The private bus unsets DISPLAY (against X11 bus autolaunch); GTK needs it.
  if (!display.empty())
    g_setenv("DISPLAY", display.c_str(), TRUE);
  // Keeps GTK's accessibility bridge from starting and looking for its service on the private bus.
  // It has to be set before GTK is initialised.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  // Registers gtkmm's wrapper types, which is otherwise done by creating a Gtk::Main; here GTK is
  // started through its C function.
  Gtk::Main::init_gtkmm_internals();
  // Unlike gtk_init, this returns false when no display can be opened instead of ending the
  // process, so the tests that need none still run.
  haveDisplay = gtk_init_check(&argc, &argv);
  // The result is kept so that the bus can be stopped before the process returns it.
  const int result = RUN_ALL_TESTS();
  g_test_dbus_stop(bus);
  return result;
}
