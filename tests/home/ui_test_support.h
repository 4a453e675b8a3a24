#pragma once

#include <glibmm/ustring.h>
#include <gtkmm/button.h>
#include <gtkmm/widget.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/secret_store.h"
#include "runtime/services/url_launcher.h"
#include "runtime/toolkit/chip.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/theme.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {

// Every widget under `root` (itself included) for which `match` holds, in tree order.
std::vector<Gtk::Widget*> findAll(Gtk::Widget& root,
                                  const std::function<bool(Gtk::Widget&)>& match);
// The texts of the labels under `root` that are drawn (mapped), in tree order.
std::vector<std::string> shownTexts(Gtk::Widget& root);
// The button under `root` whose label, or accessible name, is `name`.
Gtk::Button* findButton(Gtk::Widget& root, const Glib::ustring& name);
// The chip under `root` whose label is `label`.
runtime::Chip* findChip(Gtk::Widget& root, const Glib::ustring& label);
// Whether `ancestor` holds `widget`.
bool holds(Gtk::Widget& ancestor, Gtk::Widget& widget);

// A window that holds screens as the program's does: the light theme's colours and
// the program's style, and an overlay layer over a navigator whose root is an
// empty screen, shown at the given size.
class ScreensWindowTest : public runtime::test::WindowTest {
 protected:
  explicit ScreensWindowTest(int width = 800, int height = 600) : width_(width), height_(height) {}
  void SetUp() override;
  void TearDown() override;

  std::unique_ptr<runtime::Navigator> navigator_;
  std::unique_ptr<runtime::OverlayLayer> layer_;

 private:
  int width_;
  int height_;
  std::unique_ptr<runtime::ThemeColours> theme_;
};

// An in-memory secret store. It answers at once, or, like the system's store,
// from the main loop after the call has returned.
class MemorySecretStore : public SecretStore {
 public:
  enum class Answers { atOnce, later };
  explicit MemorySecretStore(Answers answers = Answers::atOnce) : answers_(answers) {}

  void store(const std::string& password, std::function<void(bool)> done) override;
  void lookup(std::function<void(std::optional<std::string>)> done) override;
  void clear(std::function<void(bool)> done) override;

  std::optional<std::string> password;

 private:
  void answer(std::function<void()> reply) const;

  Answers answers_;
};

// Records the URIs it is asked to open instead of opening them.
class RecordingUrlLauncher : public runtime::UrlLauncher {
 public:
  void launch(const std::string& uri) override { uris.push_back(uri); }
  std::vector<std::string> uris;
};

// A token of the shape the server hands out, its payload holding `payloadJson`;
// the signature is not checked by the client.
std::string tokenWithPayload(const std::string& payloadJson);

}  // namespace kivo::test
