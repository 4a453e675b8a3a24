/*
 * Starts with the answer of the GTK settings, then asks the desktop portal over the session bus
 * without blocking. start() arms a timer and requests the bus, onBus() subscribes to changes and
 * sends the read, and onRead() applies the reply. Whichever comes first of the reply, a failure or
 * the timer makes the instance ready through finishStart(), which runs the waiting callbacks once.
 * A reply after the timer still counts: it goes through setPrefersDark(), as live changes do, and
 * that emits the signal when the value differs.
 */
#include "runtime/toolkit/desktop_color_scheme.h"

#include <gtk/gtk.h>

#include <cstring>

namespace kivo::runtime {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kNamespace = "org.freedesktop.appearance";
constexpr const char* kKey = "color-scheme";
// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light.
constexpr guint32 kPreferDark = 1;

// What the user configured for GTK itself, read before this program changes
// the dark-variant setting for its own theme.
bool gtkSettingsPreferDark() {
  GtkSettings* settings = gtk_settings_get_default();
  // GTK has no default settings object when there is no default screen.
  if (settings == nullptr)
    return false;
  gboolean prefer_dark = FALSE;
  g_autofree gchar* theme_name = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme_name, nullptr);
  if (prefer_dark)
    return true;
  // Lower case makes names such as "Adwaita-dark" and "Arc-Dark" both match.
  g_autofree gchar* folded = theme_name != nullptr ? g_ascii_strdown(theme_name, -1) : nullptr;
  return folded != nullptr && std::strstr(folded, "dark") != nullptr;
}

// Portals before version 2 of the interface wrap the value in one more variant.
GVariant* unwrap(GVariant* value) {
  // The extra reference lets the loop release each layer as it leaves it without touching the
  // caller's value. The caller must release the result. A uint32 1 inside two variants comes out
  // as the plain uint32 1.
  g_variant_ref(value);
  while (g_variant_is_of_type(value, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(value);
    g_variant_unref(value);
    value = inner;
  }
  return value;
}

}  // namespace

std::shared_ptr<DesktopColorScheme> DesktopColorScheme::instance() {
  static std::shared_ptr<DesktopColorScheme> scheme = create();
  return scheme;
}

std::shared_ptr<DesktopColorScheme> DesktopColorScheme::create(
    std::chrono::milliseconds time_limit) {
  std::shared_ptr<DesktopColorScheme> scheme(new DesktopColorScheme(time_limit));
  // start() needs weak_from_this(), which works only once a shared_ptr owns the object, so the
  // constructor cannot call it.
  scheme->start();
  return scheme;
}

DesktopColorScheme::DesktopColorScheme(std::chrono::milliseconds time_limit)
    : time_limit_(time_limit), prefers_dark_(gtkSettingsPreferDark()) {}

DesktopColorScheme::~DesktopColorScheme() {
  // Cancelled calls still run their callbacks later; those find the weak pointer expired and free
  // it. The timer and the subscription hold a plain pointer to this object, so they must be
  // removed here, the subscription while bus_ is still held.
  g_cancellable_cancel(cancellable_);
  if (timer_ != 0)
    g_source_remove(timer_);
  if (subscription_ != 0)
    g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_clear_object(&bus_);
  g_object_unref(cancellable_);
}

void DesktopColorScheme::whenReady(std::function<void()> callback) {
  if (ready_) {
    callback();
    return;
  }
  waiting_.push_back(std::move(callback));
}

void DesktopColorScheme::start() {
  timer_ = g_timeout_add(
      static_cast<guint>(time_limit_.count()),
      [](gpointer data) -> gboolean {
        auto* self = static_cast<DesktopColorScheme*>(data);
        // Cleared first, so that finishStart() does not remove the source that the return value is
        // about to remove.
        self->timer_ = 0;
        self->finishStart();
        return G_SOURCE_REMOVE;
      },
      this);
  g_bus_get(G_BUS_TYPE_SESSION, cancellable_, &DesktopColorScheme::onBus,
            new std::weak_ptr<DesktopColorScheme>(weak_from_this()));
}

void DesktopColorScheme::finishStart() {
  if (ready_)
    return;
  ready_ = true;
  if (timer_ != 0) {
    g_source_remove(timer_);
    timer_ = 0;
  }
  // The list is moved out before it is run. As ready_ is already true, a callback that calls
  // whenReady() runs its own callback at once and leaves this list alone.
  auto waiting = std::move(waiting_);
  waiting_.clear();
  for (auto& callback : waiting)
    callback();
}

void DesktopColorScheme::onBus(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<DesktopColorScheme>> weak(
      static_cast<std::weak_ptr<DesktopColorScheme>*>(data));
  g_autoptr(GError) error = nullptr;
  GDBusConnection* bus = g_bus_get_finish(result, &error);
  auto self = weak->lock();
  if (!self) {
    // Nobody is left to keep the connection, so the reference from g_bus_get_finish() is dropped
    // here.
    g_clear_object(&bus);
    return;
  }
  if (bus == nullptr) {
    self->finishStart();
    return;
  }
  self->bus_ = bus;
  // Subscribed before reading, so a change between the two is not missed.
  self->subscription_ = g_dbus_connection_signal_subscribe(
      bus, kPortalName, kSettingsInterface, "SettingChanged", kPortalPath, kNamespace,
      G_DBUS_SIGNAL_FLAGS_NONE, &DesktopColorScheme::onSettingChanged, self.get(), nullptr);
  // The call has its own time limit, counted from here and not from start(), so its reply can come
  // after the timer fired.
  g_dbus_connection_call(bus, kPortalName, kPortalPath, kSettingsInterface, "Read",
                         g_variant_new("(ss)", kNamespace, kKey), G_VARIANT_TYPE("(v)"),
                         G_DBUS_CALL_FLAGS_NONE, static_cast<int>(self->time_limit_.count()),
                         self->cancellable_, &DesktopColorScheme::onRead,
                         new std::weak_ptr<DesktopColorScheme>(self));
}

void DesktopColorScheme::onRead(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::weak_ptr<DesktopColorScheme>> weak(
      static_cast<std::weak_ptr<DesktopColorScheme>*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply =
      g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
  auto self = weak->lock();
  if (!self)
    return;
  // A failed read leaves the value from the GTK settings in place.
  if (reply != nullptr) {
    g_autoptr(GVariant) value = g_variant_get_child_value(reply, 0);
    self->setFromPortal(value);
  }
  self->finishStart();
}

void DesktopColorScheme::onSettingChanged(GDBusConnection*, const gchar*, const gchar*,
                                          const gchar*, const gchar*, GVariant* parameters,
                                          gpointer data) {
  // g_variant_get() needs a value that matches its format string, so the type is checked first.
  if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ssv)")))
    return;
  const gchar* name_space = nullptr;
  const gchar* key = nullptr;
  g_autoptr(GVariant) value = nullptr;
  // The two strings are borrowed from the parameters; just the value is a new reference to
  // release.
  g_variant_get(parameters, "(&s&sv)", &name_space, &key, &value);
  if (g_strcmp0(name_space, kNamespace) != 0 || g_strcmp0(key, kKey) != 0)
    return;
  static_cast<DesktopColorScheme*>(data)->setFromPortal(value);
}

void DesktopColorScheme::setFromPortal(GVariant* value) {
  g_autoptr(GVariant) scheme = unwrap(value);
  if (!g_variant_is_of_type(scheme, G_VARIANT_TYPE_UINT32))
    return;
  // Both 0 and 2 give false, so a portal without a preference overrides a dark GTK theme.
  setPrefersDark(g_variant_get_uint32(scheme) == kPreferDark);
}

void DesktopColorScheme::setPrefersDark(bool dark) {
  if (dark == prefers_dark_)
    return;
  prefers_dark_ = dark;
  changed_.emit();
}

}  // namespace kivo::runtime
