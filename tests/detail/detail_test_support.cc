/*
 * Gives the detail tests one loopback server for the whole process, and each test its own session,
 * token and URL recorder. A test sets the reply, opens a screen, then counts the requests that
 * arrived.
 */
#include "tests/detail/detail_test_support.h"

#include <glib.h>

#include "runtime/services/service_registry.h"
#include "tests/test_session.h"

namespace kivo::test {
namespace {}  // namespace

TestServer& detailServer() {
  static TestServer server;
  return server;
}

int requestsTo(const std::string& prefix) {
  int count = 0;
  for (const RecordedRequest& request : detailServer().requests())
    if (request.target.rfind("/kivo-api" + prefix, 0) == 0)
      ++count;
  return count;
}

void waitUntilPlaced(Gtk::Widget& widget) {
  EXPECT_TRUE(
      test::runUntil([&] { return widget.get_mapped() && widget.get_allocated_width() > 1; }));
  runtime::test::pump();
}

void clickPlaced(Gtk::Widget& widget) {
  waitUntilPlaced(widget);
  runtime::test::click(widget);
}

void FinalizeCounter::watch(Gtk::Widget& widget) {
  // A weak reference does not keep the widget alive. The counter must outlive the widgets it
  // watches, because the callback writes to it.
  g_object_weak_ref(
      G_OBJECT(widget.gobj()),
      [](gpointer counter, GObject*) { ++static_cast<FinalizeCounter*>(counter)->count_; }, this);
}

void DetailWindowTest::SetUp() {
  WindowTest::SetUp();
  session_ = testSession(detailServer().apiAddress());
  session_->jwt.set("test-token");
  launcher_ = std::make_shared<RecordingUrlLauncher>();
  runtime::ServiceRegistry::instance().provide<runtime::UrlLauncher>(launcher_);
  detailServer().setReply({});
}

void DetailWindowTest::TearDown() {
  // The window goes first, so the registered services are still there while it closes.
  WindowTest::TearDown();
  runtime::ServiceRegistry::instance().clear();
}

void DetailWindowTest::serve(const Json& reply, std::chrono::milliseconds delay) {
  detailServer().setReply({.status = 200, .body = reply.dump(), .delay = delay});
}

}  // namespace kivo::test
