// Opens and leaves a detail screen many times in a row under a display and
// prints the resident memory along the way, so growth that stays after the
// first rounds shows. The business screen loads its business from a loopback
// server (one with four listings, logos that fail); every other round leaves
// it before the reply arrives.
//   detail_rounds [--rounds N] [--listing]
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/core/session.h"
#include "app/main_app.h"
#include "app/pages/business_detail.h"
#include "app/pages/listing_detail.h"
#include "app/ui/app_style.h"
#include "bench/process_memory.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"
#include "tests/api/test_server.h"
#include "tests/records_json.h"

namespace {

using kivo::bench::residentMb;

using Clock = std::chrono::steady_clock;

void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

kivo::Json business() {
  kivo::Json listings = kivo::Json::array();
  for (int i = 0; i < 4; ++i)
    listings.push_back({{"id", 100 + i},
                        {"businessId", 7},
                        {"name", "Listing " + std::to_string(i)},
                        {"description", "What the job is about, in a sentence or two."},
                        {"type", "retail"},
                        {"offerType", "internship"},
                        {"wage", "$15 an hour"},
                        {"link", "https://www.example.com/jobs"}});
  kivo::Json business = kivo::test::cafeLuna();
  business["listings"] = listings;
  return business;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 200;
  bool listing = false;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--listing"))
      listing = true;
    else if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc)
      rounds = std::atoi(argv[++i]);
  }
  const kivo::Json reply = business();
  // The business (after `delay`) and 404 for everything else. It keeps no record of
  // the requests, so the memory it uses does not grow with the rounds.
  std::chrono::milliseconds delay{0};
  kivo::test::TestServer server;
  server.setRecording(false);
  server.setReply({.status = 404, .contentType = std::nullopt});
  server.answer("/kivo-api/businessdata/business/",
                [&delay, body = reply.dump()](const kivo::test::RecordedRequest&) {
                  return kivo::test::ScriptedReply{
                      .body = body, .contentType = "application/json", .delay = delay};
                });
  Gtk::Main kit(argc, argv);
  const auto session = kivo::Session::create(server.apiAddress());
  kivo::runtime::ThemeColours theme(Gdk::Screen::get_default());
  theme.load(kivo::runtime::themeCss(kivo::lightTheme()));
  kivo::installAppStyle(Gdk::Screen::get_default());
  Gtk::Window window;
  window.set_default_size(1280, 720);
  kivo::runtime::OverlayLayer layer;
  kivo::runtime::Navigator navigator;
  layer.add(navigator);
  window.add(layer);
  navigator.push(std::make_unique<kivo::runtime::Screen>());
  window.show_all();
  drain();

  const kivo::Business record = kivo::Business::fromJson(reply);
  const auto start = Clock::now();
  for (int round = 1; round <= rounds; ++round) {
    const bool waits = round % 2 == 1;
    delay = std::chrono::milliseconds(waits ? 0 : 5);
    if (listing) {
      navigator.push(std::make_unique<kivo::JobListingDetail>(record.listings->front(), record,
                                                              kivo::DetailServices::of(*session)));
    } else {
      auto& detail = static_cast<kivo::BusinessDetail&>(navigator.push(
          std::make_unique<kivo::BusinessDetail>(7, "Cafe", kivo::DetailServices::of(*session))));
      while (waits && detail.loadBusiness()->state() == kivo::RequestState::pending)
        g_main_context_iteration(nullptr, TRUE);
    }
    drain();
    navigator.pop();
    drain();
    if (round == 1 || round == 10 || round % 50 == 0)
      std::printf("round %d: resident %.1f MB\n", round, residentMb());
  }
  const double perRound =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count() / rounds;
  // Let the replies of the screens left early arrive; nothing listens to them.
  const auto settle = Clock::now() + std::chrono::milliseconds(200);
  while (Clock::now() < settle)
    g_main_context_iteration(nullptr, FALSE);
  drain();
  std::printf("%s screen, %d rounds: resident %.1f MB at the end, %.1f ms per round\n",
              listing ? "job listing" : "business", rounds, residentMb(), perRound);
  return 0;
}
