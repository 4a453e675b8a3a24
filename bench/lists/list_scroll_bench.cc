// How the sectioned list behaves with many items, under a real display (Xvfb):
// for N items in six sections, in the wide grid and in narrow measured rows,
//   - time from handing the sections over to the first painted frame,
//   - frame times (layout and paint) while scrolling from top to bottom, by the
//     clock and in this thread's CPU time (the display server and other
//     processes on a busy machine stretch the first, not the second),
//   - resident memory added by the data and the list.
//
//   list_scroll_bench [--step PIXELS] [N ...]      (default: 1000 10000)
#include <gtkmm/adjustment.h>
#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/main.h>
#include <gtkmm/window.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/toolkit/sectioned_list.h"

namespace {

using Clock = std::chrono::steady_clock;
using kivo::runtime::ItemPosition;
using kivo::runtime::SectionedList;

// CPU time of this thread: the frame's own work, without the time the
// display server or other processes kept it waiting.
double thread_cpu_ms() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double milliseconds(Clock::duration duration) {
  return std::chrono::duration<double, std::milli>(duration).count();
}

long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0)
      return std::strtol(line.c_str() + 6, nullptr, 10);
  return 0;
}

void drain() {
  while (g_main_context_pending(nullptr))
    g_main_context_iteration(nullptr, FALSE);
}

// A tile like a directory entry: a name in bold and a description.
class Entry : public Gtk::Box {
 public:
  explicit Entry(int description_lines) : Gtk::Box(Gtk::ORIENTATION_VERTICAL, 4) {
    name.set_xalign(0);
    name.set_ellipsize(Pango::ELLIPSIZE_END);
    description.set_xalign(0);
    description.set_line_wrap(true);
    description.set_lines(description_lines);
    description.set_ellipsize(Pango::ELLIPSIZE_END);
    set_margin_start(12);
    set_margin_end(12);
    set_margin_top(12);
    pack_start(name, Gtk::PACK_SHRINK);
    pack_start(description, Gtk::PACK_SHRINK);
    show_all_children();
  }
  Gtk::Label name;
  Gtk::Label description;
};

struct Data {
  std::vector<std::vector<std::string>> names;
  std::vector<std::vector<std::string>> descriptions;
};

Data make_data(int count) {
  Data data;
  data.names.resize(6);
  data.descriptions.resize(6);
  for (int i = 0; i < count; ++i) {
    const int section = i % 6;
    data.names[section].push_back("Business number " + std::to_string(i));
    std::string text = "A local business with jobs, internships and apprenticeships.";
    for (int line = 0; line < i % 3; ++line)
      text += " Open all week, near the park, with a friendly team.";
    data.descriptions[section].push_back(std::move(text));
  }
  return data;
}

// Runs the main loop until the window has painted one more frame.
void wait_for_paint(Gtk::Window& window, bool& painted) {
  painted = false;
  window.queue_draw();
  while (!painted)
    g_main_context_iteration(nullptr, TRUE);
}

struct Result {
  double first_frame_ms = 0;
  double first_frame_cpu_ms = 0;
  std::vector<double> frame_ms;
  std::vector<double> frame_cpu_ms;
  long data_kib = 0;
  long list_kib = 0;
  int widgets = 0;
};

Result run(int count, bool wide, double step) {
  Result result;
  Gtk::Window window;
  window.set_default_size(wide ? 1280 : 599, 720);
  SectionedList list;
  Gtk::Label top("top bar");
  top.set_size_request(-1, wide ? 70 : 190);
  list.set_top_widget(&top);
  list.set_pinned_height(wide ? 70 : 140);
  window.add(list);
  window.show_all();

  GdkFrameClock* clock = gtk_widget_get_frame_clock(GTK_WIDGET(window.gobj()));
  // A frame's work: from the start of its layout to the end of its paint.
  struct FrameTimes {
    bool painted = false;
    Clock::time_point start;
    double start_cpu = 0;
    Result* record = nullptr;
  } frame;
  g_signal_connect_swapped(clock, "before-paint", G_CALLBACK(+[](FrameTimes* times) {
                             times->start = Clock::now();
                             times->start_cpu = thread_cpu_ms();
                           }),
                           &frame);
  g_signal_connect_swapped(
      clock, "after-paint", G_CALLBACK(+[](FrameTimes* times) {
        times->painted = true;
        if (!times->record)
          return;
        times->record->frame_ms.push_back(milliseconds(Clock::now() - times->start));
        times->record->frame_cpu_ms.push_back(thread_cpu_ms() - times->start_cpu);
      }),
      &frame);
  bool& painted = frame.painted;
  wait_for_paint(window, painted);
  drain();

  const long before_data = resident_kib();
  const Data data = make_data(count);
  const long before_list = resident_kib();
  result.data_kib = before_list - before_data;

  list.set_item_builder([wide] { return Gtk::make_managed<Entry>(wide ? 5 : 2); },
                        [&data](Gtk::Widget& widget, ItemPosition at) {
                          auto& entry = static_cast<Entry&>(widget);
                          entry.name.set_text(data.names[at.section][at.index]);
                          entry.description.set_text(data.descriptions[at.section][at.index]);
                        });
  list.set_header_builder(
      [] { return Gtk::make_managed<Gtk::Label>(); },
      [](Gtk::Widget& widget, int section) {
        static_cast<Gtk::Label&>(widget).set_text("Section " + std::to_string(section));
      });
  if (wide)
    list.set_grid({});
  else
    list.set_rows(0);

  std::vector<int> counts;
  for (const auto& names : data.names)
    counts.push_back(static_cast<int>(names.size()));
  const Clock::time_point handed_over = Clock::now();
  const double handed_over_cpu = thread_cpu_ms();
  list.set_sections(counts);
  wait_for_paint(window, painted);
  result.first_frame_ms = milliseconds(Clock::now() - handed_over);
  result.first_frame_cpu_ms = thread_cpu_ms() - handed_over_cpu;

  // Scroll from the top to the bottom, one step per frame.
  frame.record = &result;
  auto adjustment = list.get_vadjustment();
  while (adjustment->get_value() < adjustment->get_upper() - adjustment->get_page_size() - 0.5) {
    list.set_scroll_offset(adjustment->get_value() + step);
    wait_for_paint(window, painted);
  }
  frame.record = nullptr;
  drain();
  result.list_kib = resident_kib() - before_list;
  result.widgets = list.created_item_count();
  g_signal_handlers_disconnect_by_data(clock, &frame);
  return result;
}

double percentile(std::vector<double> values, double fraction) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(fraction * (values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

}  // namespace

int main(int argc, char** argv) {
  Gtk::Main kit(argc, argv);
  double step = 300;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--step") && i + 1 < argc)
      step = std::strtod(argv[++i], nullptr);
    else
      counts.push_back(std::atoi(argv[i]));
  }
  if (counts.empty())
    counts = {1000, 10000};
  // Fonts, themes and the first windows are set up once per process; a small
  // run first keeps that out of the figures.
  run(60, true, step * 4);

  std::printf("%-6s %-5s %12s %10s %10s %10s %10s %10s %7s %9s %9s %8s\n", "N", "mode",
              "first_frame", "first_cpu", "p50_frame", "p99_frame", "max_frame", "p99_cpu",
              "frames", "data_KiB", "list_KiB", "widgets");
  for (int count : counts) {
    for (bool wide : {true, false}) {
      const Result result = run(count, wide, step);
      std::printf(
          "%-6d %-5s %9.1f ms %7.1f ms %7.2f ms %7.2f ms %7.2f ms %7.2f ms %7zu %9ld %9ld %8d\n",
          count, wide ? "grid" : "rows", result.first_frame_ms, result.first_frame_cpu_ms,
          percentile(result.frame_ms, 0.5), percentile(result.frame_ms, 0.99),
          percentile(result.frame_ms, 1.0), percentile(result.frame_cpu_ms, 0.99),
          result.frame_ms.size(), result.data_kib, result.list_kib, result.widgets);
      std::fflush(stdout);
    }
  }
  return 0;
}
