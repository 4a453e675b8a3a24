#pragma once

#include <gio/gio.h>
#include <sigc++/signal.h>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace kivo::runtime {

// Whether the desktop prefers dark: the XDG desktop portal's
// org.freedesktop.appearance color-scheme, followed live. When no portal
// answers (none on the bus, or no answer within the time limit) the GTK theme
// the user configured decides: a dark variant or a theme name with "dark".
// UI thread only.
class DesktopColorScheme : public std::enable_shared_from_this<DesktopColorScheme> {
 public:
  // The process's one instance, reading the portal from its first use on.
  static std::shared_ptr<DesktopColorScheme> instance();
  // An instance of its own (tests point it at a fake portal on a private bus).
  static std::shared_ptr<DesktopColorScheme> create(
      std::chrono::milliseconds time_limit = std::chrono::seconds(2));
  ~DesktopColorScheme();
  DesktopColorScheme(const DesktopColorScheme&) = delete;
  DesktopColorScheme& operator=(const DesktopColorScheme&) = delete;

  [[nodiscard]] bool prefersDark() const { return prefers_dark_; }
  // True once the portal answered or was given up on.
  [[nodiscard]] bool ready() const { return ready_; }
  // Runs `callback` once ready (at once when it is).
  void whenReady(std::function<void()> callback);
  // Emitted when prefersDark() changes.
  sigc::signal<void()>& signal_changed() { return changed_; }

 private:
  explicit DesktopColorScheme(std::chrono::milliseconds time_limit);
  void start();
  void finishStart();
  void setFromPortal(GVariant* value);
  void setPrefersDark(bool dark);
  static void onBus(GObject*, GAsyncResult* result, gpointer data);
  static void onRead(GObject*, GAsyncResult* result, gpointer data);
  static void onSettingChanged(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                               const gchar*, GVariant* parameters, gpointer data);

  std::chrono::milliseconds time_limit_;
  bool prefers_dark_ = false;
  bool ready_ = false;
  std::vector<std::function<void()>> waiting_;
  sigc::signal<void()> changed_;
  // Cancels the bus lookup and the read when the instance goes away; their
  // callbacks hold only a weak reference.
  GCancellable* cancellable_ = g_cancellable_new();
  GDBusConnection* bus_ = nullptr;
  guint subscription_ = 0;
  guint timer_ = 0;
};

}  // namespace kivo::runtime
