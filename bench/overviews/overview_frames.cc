// The overview pages at scale under a display: N businesses (or job listing
// entries) handed to the page as a completed request, then
//   - hand-over to the first painted frame,
//   - the 99th percentile of the frame work while scrolling top to bottom,
//   - the main-loop time of one search keystroke (search, rebind, frame),
//   - the resident memory that the data and the panel add.
//   overview_frames [--jobs] [--count N] [--narrow]
#include <gtk/gtk.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/main.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/main_app.h"
#include "app/pages/businesses_overview.h"
#include "app/pages/jobs_overview.h"
#include "app/ui/app_style.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// The machine is shared with other builds: besides wall time, the main
// thread's own CPU time tells what the work costs when it gets a core.
double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double residentMb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Frame work: from the frame clock's before-paint to the end of after-paint.
struct FrameTimer {
  explicit FrameTimer(Gtk::Widget& widget) : clock(gtk_widget_get_frame_clock(widget.gobj())) {
    g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](FrameTimer* t) {
                               t->begin = Clock::now();
                               t->cpuBegin = cpuMs();
                             }),
                             this);
    g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](FrameTimer* t) {
                               t->last = Clock::now() - t->begin;
                               t->lastCpu = cpuMs() - t->cpuBegin;
                               ++t->frames;
                             }),
                             this);
  }
  // Runs the loop until a frame has been painted after this call.
  Clock::duration nextFrame(Gtk::Widget& widget) {
    const int before = frames;
    widget.queue_draw();
    while (frames == before)
      g_main_context_iteration(nullptr, TRUE);
    return last;
  }
  struct Cost {
    double wall;
    double cpu;
    double actionCpu;  // the action alone, without its frame
  };
  // Runs `action` and the frame it brings.
  template <typename Action>
  Cost measure(Gtk::Widget& widget, Action action) {
    const auto t0 = Clock::now();
    const double c0 = cpuMs();
    action();
    const auto call = Clock::now() - t0;
    const double actionCpu = cpuMs() - c0;
    const Clock::duration frame = nextFrame(widget);
    return {ms(call + frame), actionCpu + lastCpu, actionCpu};
  }
  GdkFrameClock* clock;
  Clock::time_point begin;
  Clock::duration last{};
  double cpuBegin = 0;
  double lastCpu = 0;
  int frames = 0;
};

const char* kWords[] = {"Oak",    "River", "Main",  "Bakery", "Works",  "Garden", "Cinema",
                        "Metal",  "Cedar", "North", "Pine",   "Harbor", "Studio", "Market",
                        "Supply", "Hall",  "Kayak", "Diner",  "Forge",  "Print"};

std::string words(std::mt19937& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i)
      text += ' ';
    text += kWords[random() % std::size(kWords)];
  }
  return text;
}

kivo::Business makeBusiness(std::mt19937& random, std::int64_t id) {
  kivo::Business business{.id = id,
                          .name = words(random, 2) + " " + std::to_string(id),
                          .description = words(random, 30),
                          .website = "https://www.example.com/" + std::to_string(id),
                          .contactName = words(random, 2),
                          .contactEmail = "contact" + std::to_string(id) + "@example.com",
                          .contactPhone = "(555) 555-0101",
                          .locationName = words(random, 2),
                          .locationAddress = std::to_string(id) + " Main St"};
  return business;
}

template <typename Type>
std::vector<std::pair<Type, std::vector<kivo::Business>>> makeGroups(bool jobs, int count) {
  std::mt19937 random(42);
  std::vector<std::pair<Type, std::vector<kivo::Business>>> groups;
  constexpr int kTypes = std::is_same_v<Type, kivo::JobType> ? 7 : 6;
  for (int t = kTypes - 1; t >= 0; --t)
    groups.emplace_back(static_cast<Type>(t), std::vector<kivo::Business>{});
  for (int i = 0; i < count; ++i) {
    kivo::Business entry = makeBusiness(random, i + 1);
    auto& group = groups[random() % groups.size()];
    if (jobs) {
      entry.listings = std::vector<kivo::JobListing>{
          kivo::JobListing{.name = words(random, 2),
                           .description = words(random, 25),
                           .type = static_cast<kivo::JobType>(static_cast<int>(group.first)),
                           .offerType = static_cast<kivo::OfferType>(random() % 3),
                           .link = "https://www.example.com/apply"}};
    } else {
      entry.type = static_cast<kivo::BusinessType>(static_cast<int>(group.first));
    }
    group.second.push_back(std::move(entry));
  }
  return groups;
}

double percentile(std::vector<double> values, double p) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

template <typename Type, typename Page>
int run(Page& page, Gtk::Window& window, bool jobs, int count, bool wide) {
  using Groups = std::vector<std::pair<Type, std::vector<kivo::Business>>>;
  page.setWidescreen(wide);
  FrameTimer timer(window);
  timer.nextFrame(window);
  const double rssBefore = residentMb();

  // The page shows its loading indicator; the request completes elsewhere.
  auto request = std::make_shared<kivo::ApiRequest<Groups>>();
  request->complete(makeGroups<Type>(jobs, count));
  // The hand-over: the home shell gives the page its completed request.
  const auto firstFrame = timer.measure(window, [&] { page.setOverviewRequest(request); });
  const double rssAfter = residentMb();
  auto& panel = page.panel();

  std::vector<double> frames;
  std::vector<double> frameCpu;
  const double step = 250;  // a fast fling: about one row of tiles per frame
  const double end = panel.geometry().total_height();
  for (double offset = step; offset < end; offset += step) {
    const auto cost = timer.measure(window, [&] { panel.set_scroll_offset(offset); });
    frames.push_back(cost.wall);
    frameCpu.push_back(cost.cpu);
  }

  panel.set_scroll_offset(0);
  timer.nextFrame(window);
  std::vector<double> keystrokes;
  std::vector<double> keystrokeCpu;
  std::vector<double> searchCpu;  // the search and the rebinding, without the frame
  const char* texts[] = {"o", "oa", "oak", "oa", "o", "", "r", "ri", "riv", ""};
  for (const char* text : texts) {
    const auto cost = timer.measure(window, [&] { page.setSearch(text); });
    keystrokes.push_back(cost.wall);
    keystrokeCpu.push_back(cost.cpu);
    searchCpu.push_back(cost.actionCpu);
  }
  std::printf(
      "%s N=%d %s (wall / main-thread CPU, ms): first frame %.1f / %.1f; scroll p99 %.2f / %.2f "
      "(median %.2f / %.2f, %zu frames); keystroke median %.2f / %.2f, max %.2f / %.2f (search "
      "and rebinding alone: CPU median %.2f); "
      "memory +%.1f MB; item widgets made %d\n",
      jobs ? "listings" : "businesses", count, wide ? "wide" : "narrow", firstFrame.wall,
      firstFrame.cpu, percentile(frames, 0.99), percentile(frameCpu, 0.99), percentile(frames, 0.5),
      percentile(frameCpu, 0.5), frames.size(), percentile(keystrokes, 0.5),
      percentile(keystrokeCpu, 0.5), percentile(keystrokes, 1.0), percentile(keystrokeCpu, 1.0),
      percentile(searchCpu, 0.5), rssAfter - rssBefore, panel.created_item_count());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool jobs = false;
  bool wide = true;
  int count = 10000;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--jobs"))
      jobs = true;
    else if (!std::strcmp(argv[i], "--narrow"))
      wide = false;
    else if (!std::strcmp(argv[i], "--count") && i + 1 < argc)
      count = std::atoi(argv[++i]);
  }
  // Logos fail at once: nothing listens there.
  setenv("KIVO_API_ADDRESS", "http://127.0.0.1:9/kivo-api", 1);
  Gtk::Main kit(argc, argv);
  kivo::runtime::ThemeColours theme(Gdk::Screen::get_default());
  theme.load(kivo::runtime::themeCss(kivo::lightTheme()));
  kivo::installAppStyle(Gdk::Screen::get_default());
  Gtk::Window window;
  window.set_default_size(wide ? 1280 : 500, 800);
  if (jobs) {
    kivo::JobsOverview page(
        std::make_shared<kivo::ApiRequest<kivo::JobsByType>>(), [](auto, auto, auto) {}, [] {},
        [](bool) {});
    window.add(page);
    window.show_all();
    return run<kivo::JobType>(page, window, true, count, wide);
  }
  kivo::BusinessesOverview page(
      std::make_shared<kivo::ApiRequest<kivo::BusinessesByType>>(), [](auto, auto) {}, [] {},
      [](bool) {});
  window.add(page);
  window.show_all();
  return run<kivo::BusinessType>(page, window, false, count, wide);
}
