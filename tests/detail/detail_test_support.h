#pragma once

#include <gtest/gtest.h>
#include <gtkmm/widget.h>

#include <memory>
#include <string>

#include "app/core/records.h"
#include "app/core/session.h"
#include "tests/api/test_server.h"
#include "tests/home/ui_test_support.h"
#include "tests/records_json.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {

// The loopback server every screen of the binary talks to: each test's session
// is on it.
TestServer& detailServer();

// The server's requests whose path and query begin with `prefix` (after the
// "/kivo-api" base).
int requestsTo(const std::string& prefix);

// Waits until `widget` is on screen with its place given: a dialog just
// presented may not be laid out yet.
void waitUntilPlaced(Gtk::Widget& widget);
// Clicks `widget` once it is placed.
void clickPlaced(Gtk::Widget& widget);

// Counts how many of the watched widgets have been finalized.
class FinalizeCounter {
 public:
  void watch(Gtk::Widget& widget);
  [[nodiscard]] int count() const { return count_; }

 private:
  int count_ = 0;
};

// A window for one test: a session of its own on the server, signed out with a
// token set, the server's reply reset, and URIs recorded instead of opened.
class DetailWindowTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Serves `reply` (a business, or anything else) with status 200.
  static void serve(const Json& reply, std::chrono::milliseconds delay = {});

  std::shared_ptr<Session> session_;
  std::shared_ptr<RecordingUrlLauncher> launcher_;
};

}  // namespace kivo::test
