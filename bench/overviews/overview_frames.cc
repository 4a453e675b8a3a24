// The overview pages at scale under a display: N businesses (or job listing
// entries) handed to the page as a completed request, then
//   - hand-over to the first painted frame,
//   - the 99th percentile of the frame work while scrolling top to bottom,
//   - the main-loop time of one search keystroke (search, rebind, frame),
//   - the resident memory that the data and the panel add, and the whole
//     process's resident and peak memory,
//   - beside it, GTK 3's own GtkTreeView showing the same names in the same
//     window, scrolled the same way: the yardstick for the scrolling figures.
//   overview_frames [--jobs] [--count N] [--narrow] [--step PIXELS]
#include <gdkmm/display.h>
#include <gtk/gtk.h>
#include <gtkmm/cellrenderertext.h>
#include <gtkmm/cssprovider.h>
#include <gtkmm/liststore.h>
#include <gtkmm/main.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/stylecontext.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/session.h"
#include "app/main_app.h"
#include "app/pages/businesses_overview.h"
#include "app/pages/jobs_overview.h"
#include "app/ui/app_style.h"
#include "bench/process_memory.h"
#include "runtime/toolkit/style_sheets.h"
#include "runtime/toolkit/theme.h"

namespace {

using kivo::bench::residentMb;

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

// The display server's CPU time in ms, when it is the Xvfb that serves our
// DISPLAY (-1 otherwise). On a display without a GPU the server rasterises
// what the program sends it, so a frame costs CPU there too.
double displayServerCpuMs() {
  static const std::string statPath = [] {
    const char* display = std::getenv("DISPLAY");
    if (!display)
      return std::string();
    const std::string wanted = std::string(display).substr(0, std::string(display).find('.'));
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream file(entry.path() / "cmdline");
      std::string command((std::istreambuf_iterator<char>(file)), {});
      std::vector<std::string> args;
      for (std::size_t begin = 0; begin < command.size();) {
        const std::size_t end = command.find('\0', begin);
        args.push_back(command.substr(begin, end - begin));
        begin = end == std::string::npos ? command.size() : end + 1;
      }
      if (args.size() > 1 && std::filesystem::path(args[0]).filename() == "Xvfb" &&
          std::find(args.begin(), args.end(), wanted) != args.end())
        return (entry.path() / "stat").string();
    }
    return std::string();
  }();
  if (statPath.empty())
    return -1;
  std::ifstream stat(statPath);
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  // Fields after the command's closing parenthesis: utime and stime are the
  // 12th and 13th of them.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i)
    if (i >= 12)
      ticks += std::atof(field.c_str());
  return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The process's peak resident memory so far.
double peakResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0)
      return std::atof(line.c_str() + 6) / 1024.0;
  return 0;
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

struct ScrollFigures {
  std::vector<double> wall;
  std::vector<double> cpu;
  double serverCpuPerFrame = -1;  // the display server's, on average
};

// How far a frame scrolls: by default 250 pixels, a fast fling of about one
// row of tiles per frame; a mouse wheel's notch is about 50.
double step = 250;

// Scrolls `scroller` from top to bottom, `step` pixels a frame.
ScrollFigures scrollThrough(FrameTimer& timer, Gtk::Widget& window,
                            const Glib::RefPtr<Gtk::Adjustment>& adjustment) {
  ScrollFigures figures;
  const double end = adjustment->get_upper() - adjustment->get_page_size();
  window.get_display()->sync();
  const double server0 = displayServerCpuMs();
  for (double offset = step; offset < end + step; offset += step) {
    const auto cost = timer.measure(window, [&] { adjustment->set_value(offset); });
    figures.wall.push_back(cost.wall);
    figures.cpu.push_back(cost.cpu);
  }
  window.get_display()->sync();
  if (server0 >= 0 && !figures.wall.empty())
    figures.serverCpuPerFrame =
        (displayServerCpuMs() - server0) / static_cast<double>(figures.wall.size());
  return figures;
}

// GTK 3's own list: the same names in a GtkTreeView of one text column, in a
// window of the same size.
void runTreeViewPeer(const std::vector<std::string>& names, int width) {
  Gtk::TreeModelColumnRecord columns;
  Gtk::TreeModelColumn<Glib::ustring> name;
  columns.add(name);
  auto store = Gtk::ListStore::create(columns);
  for (const std::string& text : names)
    (*store->append())[name] = text;
  Gtk::Window window;
  window.set_default_size(width, 800);
  Gtk::ScrolledWindow scroller;
  Gtk::TreeView view(store);
  view.append_column("Name", name);
  scroller.add(view);
  window.add(scroller);
  window.show_all();
  FrameTimer timer(window);
  timer.nextFrame(window);
  timer.nextFrame(window);
  const ScrollFigures figures = scrollThrough(timer, window, scroller.get_vadjustment());
  std::printf(
      "GtkTreeView peer, %zu names: scroll p99 %.2f / %.2f (median %.2f / %.2f, %zu frames; "
      "display server CPU %.2f a frame)\n",
      names.size(), percentile(figures.wall, 0.99), percentile(figures.cpu, 0.99),
      percentile(figures.wall, 0.5), percentile(figures.cpu, 0.5), figures.wall.size(),
      figures.serverCpuPerFrame);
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
  std::vector<std::string> names;
  for (const auto& group : *request->result().data())
    for (const kivo::Business& entry : group.second)
      names.push_back(*entry.name);
  // The hand-over: the home shell gives the page its completed request.
  const auto firstFrame = timer.measure(window, [&] { page.setOverviewRequest(request); });
  const double rssAfter = residentMb();
  auto& panel = page.panel();

  const ScrollFigures scroll = scrollThrough(timer, window, panel.get_vadjustment());
  const std::vector<double>& frames = scroll.wall;
  const std::vector<double>& frameCpu = scroll.cpu;

  panel.set_scroll_offset(0);
  timer.nextFrame(window);
  std::vector<double> keystrokes;
  std::vector<double> keystrokeCpu;
  std::vector<double> searchCpu;  // the search and the rebinding, without the frame
  const char* texts[] = {"o", "oa", "oak", "oa", "o", "", "r", "ri", "riv", ""};
  window.get_display()->sync();
  const double server0 = displayServerCpuMs();
  for (const char* text : texts) {
    const auto cost = timer.measure(window, [&] { page.setSearch(text); });
    keystrokes.push_back(cost.wall);
    keystrokeCpu.push_back(cost.cpu);
    searchCpu.push_back(cost.actionCpu);
  }
  window.get_display()->sync();
  const double keystrokeServerCpu =
      server0 >= 0 ? (displayServerCpuMs() - server0) / std::size(texts) : -1;
  std::printf(
      "%s N=%d %s (wall / main-thread CPU, ms): first frame %.1f / %.1f; scroll p99 %.2f / %.2f "
      "(median %.2f / %.2f, %zu frames; display server CPU %.2f a frame); keystroke median %.2f / "
      "%.2f, max %.2f / %.2f (search and rebinding alone: CPU median %.2f; display server CPU "
      "%.2f a keystroke); "
      "memory +%.1f MB (process %.1f MB, peak %.1f MB); item widgets made %d\n",
      jobs ? "listings" : "businesses", count, wide ? "wide" : "narrow", firstFrame.wall,
      firstFrame.cpu, percentile(frames, 0.99), percentile(frameCpu, 0.99), percentile(frames, 0.5),
      percentile(frameCpu, 0.5), frames.size(), scroll.serverCpuPerFrame,
      percentile(keystrokes, 0.5), percentile(keystrokeCpu, 0.5), percentile(keystrokes, 1.0),
      percentile(keystrokeCpu, 1.0), percentile(searchCpu, 0.5), keystrokeServerCpu,
      rssAfter - rssBefore, rssAfter, peakResidentMb(), panel.created_item_count());
  runTreeViewPeer(names, wide ? 1280 : 500);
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
    else if (!std::strcmp(argv[i], "--step") && i + 1 < argc)
      step = std::atof(argv[++i]);
  }
  Gtk::Main kit(argc, argv);
  // Logos fail at once: nothing listens there.
  const auto session = kivo::Session::create("http://127.0.0.1:9/kivo-api");
  kivo::runtime::ThemeColours theme(Gdk::Screen::get_default());
  theme.load(kivo::runtime::themeCss(kivo::lightTheme()));
  kivo::installAppStyle(Gdk::Screen::get_default());
  Gtk::Window window;
  window.set_default_size(wide ? 1280 : 500, 800);
  if (jobs) {
    kivo::JobsOverview page(
        *session, std::make_shared<kivo::ApiRequest<kivo::JobsByType>>(), [](auto, auto, auto) {},
        [] {}, [](bool) {});
    window.add(page);
    window.show_all();
    return run<kivo::JobType>(page, window, true, count, wide);
  }
  kivo::BusinessesOverview page(
      *session, std::make_shared<kivo::ApiRequest<kivo::BusinessesByType>>(), [](auto, auto) {},
      [] {}, [](bool) {});
  window.add(page);
  window.show_all();
  return run<kivo::BusinessType>(page, window, false, count, wide);
}
