// Opens and leaves a detail screen many times in a row under a display and
// prints the resident memory along the way, so growth that stays after the
// first rounds shows. The business screen loads its business from a loopback
// server (one with four listings, logos that fail); every other round leaves
// it before the reply arrives.
//   detail_rounds [--rounds N] [--listing]
#include <gtkmm/main.h>
#include <gtkmm/window.h>
#include <libsoup/soup.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/main_app.h"
#include "app/pages/business_detail.h"
#include "app/pages/listing_detail.h"
#include "app/ui/app_style.h"
#include "bench/process_memory.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"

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
  return {{"id", 7},
          {"name", "Cafe Luna"},
          {"description", "Coffee and cake"},
          {"type", "food"},
          {"website", "https://www.cafeluna.example"},
          {"contactName", "Ada Park"},
          {"contactEmail", "ada@cafeluna.example"},
          {"contactPhone", "(555) 555-0101"},
          {"notes", "Closed on Mondays"},
          {"locationName", "Cafe Luna"},
          {"locationAddress", "1 Main St"},
          {"listings", listings}};
}

// Sends the business (after `delay` when set) and 404 for everything else;
// it keeps nothing of the requests, so the memory it uses does not grow.
class BusinessServer {
 public:
  explicit BusinessServer(std::string body) : body_(std::move(body)) {
    soup_server_add_handler(server_, nullptr, &BusinessServer::handle, this, nullptr);
    soup_server_listen_local(server_, 0, SOUP_SERVER_LISTEN_IPV4_ONLY, nullptr);
    GSList* uris = soup_server_get_uris(server_);
    char* text = g_uri_to_string(static_cast<GUri*>(uris->data));
    address_ = std::string(text) + "kivo-api";
    g_free(text);
    g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  }
  ~BusinessServer() { g_object_unref(server_); }
  [[nodiscard]] const std::string& address() const { return address_; }
  void setDelay(guint milliseconds) { delay_ = milliseconds; }

 private:
  static void handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                     gpointer data) {
    auto* self = static_cast<BusinessServer*>(data);
    if (std::string(path).find("/businessdata/business/") == std::string::npos) {
      soup_server_message_set_status(message, 404, nullptr);
      return;
    }
    soup_server_message_set_status(message, 200, nullptr);
    soup_server_message_set_response(message, "application/json", SOUP_MEMORY_COPY,
                                     self->body_.data(), self->body_.size());
    if (self->delay_ == 0)
      return;
    soup_server_message_pause(message);
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, self->delay_,
        [](gpointer late) -> gboolean {
          soup_server_message_unpause(SOUP_SERVER_MESSAGE(late));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(message), g_object_unref);
  }

  SoupServer* server_ = soup_server_new(nullptr, nullptr);
  std::string body_;
  std::string address_;
  guint delay_ = 0;
};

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
  BusinessServer server(reply.dump());
  setenv("KIVO_API_ADDRESS", server.address().c_str(), 1);
  Gtk::Main kit(argc, argv);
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
    server.setDelay(waits ? 0 : 5);
    if (listing) {
      navigator.push(std::make_unique<kivo::JobListingDetail>(record.listings->front(), record));
    } else {
      auto& detail = static_cast<kivo::BusinessDetail&>(
          navigator.push(std::make_unique<kivo::BusinessDetail>(7, "Cafe")));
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
