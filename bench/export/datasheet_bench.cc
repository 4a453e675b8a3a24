// The PDF datasheet end to end, as "Generate" makes it: the businesses fetched
// from a loopback directory (and their logos, one after another), the rows
// built, the fonts fetched, the pages laid out and written. Reports the time
// to the written file, its pages, the process's peak memory over what it held
// before, and the longest main-loop pause (wall and main-thread CPU time)
// while the datasheet was made. With --csv, the spreadsheet of every column
// instead (the logo column holds addresses: no logo is fetched).
//   datasheet_bench --businesses N [--logos [--logo-file PATH]] | --jobs N   [--csv] [--keep]
// --logo-file serves that file as every logo (the default is a 128-pixel PNG).
// One case per run: peak memory is the process's own.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>
#include <poppler.h>
#include <sys/resource.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/core/datasheet_generation.h"
#include "plugins/printing/document_fonts.h"
#include "plugins/printing/pdf_datasheet_printer.h"
#include "tests/api/test_server.h"

namespace {

using Clock = std::chrono::steady_clock;

double cpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// User and system CPU time of the whole process, every thread.
double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with(field))
      return std::stol(line.substr(std::strlen(field)));
  return 0;
}

// Texts of a full listing: the longest description the forms allow (500
// characters) and a short note, so that 1,000 rows fill about 270 pages.
std::string filler(std::size_t length, int seed) {
  static const char* words[] = {"fresh",   "bread",    "every",   "morning", "family", "business",
                                "corner",  "since",    "1987",    "ask",     "for",    "the",
                                "manager", "students", "welcome", "weekend", "shifts", "training"};
  std::string text;
  for (int i = seed; text.size() < length; ++i)
    text += std::string(words[static_cast<unsigned>(i * 7 + seed) % 18]) + " ";
  text.resize(length);
  return text;
}

std::string businessJson(std::int64_t id) {
  const std::string n = std::to_string(id);
  return R"({"id":)" + n + R"(,"name":"Caf\u00e9 Number )" + n + R"(","description":")" +
         filler(500, static_cast<int>(id)) + R"(","type":"food","website":"https://business)" + n +
         R"(.example","contactName":"Zo\u00eb Martin","contactEmail":"contact@business)" + n +
         R"(.example","contactPhone":"(555) 010-1234","notes":")" +
         filler(100, static_cast<int>(id) + 3) +
         R"(","locationName":"Main Street","locationAddress":"12 Main Street","listings":[]})";
}

// The loopback directory and font service, on a thread and main context of
// their own so that their work never shows as a pause of the client's loop.
class Directory {
 public:
  Directory(std::size_t businesses, const std::string& logoFile) {
    for (std::size_t i = 1; i <= businesses; ++i)
      businesses_.push_back(businessJson(static_cast<std::int64_t>(i)));
    if (!logoFile.empty()) {
      logo_ = read(logoFile);
    } else {
      g_autoptr(GdkPixbuf) logo = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 128, 128);
      gdk_pixbuf_fill(logo, 0x2a7de1ff);
      gchar* png = nullptr;
      gsize size = 0;
      gdk_pixbuf_save_to_buffer(logo, &png, &size, "png", nullptr, nullptr);
      logo_.assign(png, size);
      g_free(png);
    }
    std::string failure;
    const auto files = kivo::printing::installedDocumentFonts(failure);
    if (files) {
      textFont_ = read(files->text);
      iconFont_ = read(files->icons);
    }
    thread_ = std::thread([this] { serve(); });
    while (!listening_.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~Directory() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  [[nodiscard]] const std::string& origin() const { return origin_; }

 private:
  static std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  void serve() {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    {
      kivo::test::TestServer server;
      server.setRecording(false);
      answer(server);
      origin_ = server.origin();
      listening_ = true;
      g_main_loop_run(loop_);
    }
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  void answer(kivo::test::TestServer& server) const {
    using kivo::test::RecordedRequest;
    using kivo::test::ScriptedReply;
    server.setReply({.status = 404, .contentType = std::nullopt});
    // The asked ids, in the asked order, as our server answers them.
    server.answer("/kivo-api/businessdata/businesses", [this](const RecordedRequest& request) {
      const auto ids = request.query.find("businesses");
      g_auto(GStrv) parts =
          g_strsplit(ids != request.query.end() ? ids->second.c_str() : "", ",", -1);
      std::string list = "[";
      for (int i = 0; parts[i] != nullptr; ++i) {
        const std::size_t id = std::strtoul(parts[i], nullptr, 10);
        if (id >= 1 && id <= businesses_.size())
          list += (list.size() > 1 ? "," : "") + businesses_[id - 1];
      }
      list += "]";
      return ScriptedReply{.body = std::move(list)};
    });
    // The files are copied as they are asked for, not kept a second time in the
    // server's script, so that the memory held before the run stays as it was.
    server.answer("/kivo-api/logos/",
                  [this](const RecordedRequest&) { return ScriptedReply{.body = logo_}; });
    server.answer("/fonts/css2", [](const RecordedRequest& request) {
      const auto family = request.query.find("family");
      const bool text = family != request.query.end() && family->second.starts_with("Noto");
      return ScriptedReply{.body = std::string("@font-face { src: url(/fonts/") +
                                   (text ? "t" : "i") + ".ttf) format('truetype'); }"};
    });
    server.answer("/fonts/t.ttf",
                  [this](const RecordedRequest&) { return ScriptedReply{.body = textFont_}; });
    server.answer("/fonts/i.ttf",
                  [this](const RecordedRequest&) { return ScriptedReply{.body = iconFont_}; });
  }

  std::vector<std::string> businesses_;
  std::string logo_;
  std::string textFont_;
  std::string iconFont_;
  std::string origin_;
  std::atomic<bool> listening_{false};
  GMainLoop* loop_ = nullptr;
  std::thread thread_;
};

// The longest stretch the main loop spent outside poll(): a pause of the UI.
struct PauseMeter {
  static inline Clock::time_point leftPoll = Clock::now();
  static inline double leftPollCpu = cpuMs();
  static inline double longestMs = 0;
  static inline double longestCpuMs = 0;

  static gint poll(GPollFD* fds, guint count, gint timeout) {
    const double pause = std::chrono::duration<double, std::milli>(Clock::now() - leftPoll).count();
    longestMs = std::max(longestMs, pause);
    longestCpuMs = std::max(longestCpuMs, cpuMs() - leftPollCpu);
    const gint ready = g_poll(fds, count, timeout);
    leftPoll = Clock::now();
    leftPollCpu = cpuMs();
    return ready;
  }
  // From now on; the loop is not running yet, so this counts as a pause.
  static void reset() {
    longestMs = 0;
    longestCpuMs = 0;
    leftPoll = Clock::now();
    leftPollCpu = cpuMs();
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::size_t businesses = 0;
  std::size_t jobs = 0;
  bool logos = false;
  bool csv = false;
  bool keep = false;  // leave the file for a look, and say where
  std::string logoFile;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--businesses") == 0 && i + 1 < argc)
      businesses = std::stoul(argv[++i]);
    else if (std::strcmp(argv[i], "--jobs") == 0 && i + 1 < argc)
      jobs = std::stoul(argv[++i]);
    else if (std::strcmp(argv[i], "--logos") == 0)
      logos = true;
    else if (std::strcmp(argv[i], "--csv") == 0)
      csv = true;
    else if (std::strcmp(argv[i], "--keep") == 0)
      keep = true;
    else if (std::strcmp(argv[i], "--logo-file") == 0 && i + 1 < argc)
      logoFile = argv[++i];
  }
  if ((businesses == 0) == (jobs == 0)) {
    std::fprintf(stderr,
                 "usage: datasheet_bench --businesses N [--logos] | --jobs N  [--csv] [--keep]\n");
    return 2;
  }

  Directory directory(businesses, logoFile);
  g_autofree char* folder = g_dir_make_tmp("datasheet-bench-XXXXXX", nullptr);
  kivo::ApiClient api(
      {.apiAddress = directory.origin() + "/kivo-api", .jwt = [] { return std::nullopt; }});
  auto printer = std::make_shared<kivo::printing::PdfDatasheetPrinter>(folder);

  kivo::DatasheetOrder order;
  order.documentType = jobs > 0 ? kivo::ExportKind::jobs : kivo::ExportKind::businesses;
  order.format = csv ? kivo::ExportFormat::csv : kivo::ExportFormat::pdf;
  auto entries = std::make_shared<std::vector<kivo::Business>>();
  order.entries = entries;
  if (businesses > 0) {
    for (std::size_t i = 1; i <= businesses; ++i)
      entries->push_back({.id = static_cast<std::int64_t>(i)});
    if (!logos && !csv)
      order.businessColumns = {
          kivo::DataTypeBusiness::name,         kivo::DataTypeBusiness::description,
          kivo::DataTypeBusiness::type,         kivo::DataTypeBusiness::website,
          kivo::DataTypeBusiness::contactName,  kivo::DataTypeBusiness::contactEmail,
          kivo::DataTypeBusiness::contactPhone, kivo::DataTypeBusiness::notes};
  }
  for (std::size_t i = 1; i <= jobs; ++i) {
    kivo::Business entry{.id = static_cast<std::int64_t>(i),
                         .name = "Caf\u00e9 Number " + std::to_string(i)};
    entry.listings =
        std::vector<kivo::JobListing>{{.name = "Shop Assistant " + std::to_string(i),
                                       .description = filler(500, static_cast<int>(i)),
                                       .type = kivo::JobType::retail,
                                       .offerType = kivo::OfferType::internship,
                                       .wage = "$15.50/h",
                                       .link = "https://apply.example/" + std::to_string(i)}};
    entries->push_back(std::move(entry));
  }

  const long baselineKb = statusKb("VmRSS:");
  g_main_context_set_poll_func(nullptr, &PauseMeter::poll);
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  std::string path;
  std::string failure;
  const auto start = Clock::now();
  const double startCpu = processCpuSeconds();
  kivo::DatasheetGeneration generation(
      {.api = &api,
       .printer = printer,
       .fontService = directory.origin() + "/fonts",
       .logoSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40"/>)"},
      std::move(order));
  generation.signal_written().connect([&](const std::string& written) {
    path = written;
    g_main_loop_quit(loop);
  });
  generation.signal_failed().connect([&](const std::string& text) {
    failure = text;
    g_main_loop_quit(loop);
  });
  PauseMeter::reset();
  generation.start();
  g_main_loop_run(loop);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double cpuSeconds = processCpuSeconds() - startCpu;
  g_main_loop_unref(loop);
  if (path.empty()) {
    std::fprintf(stderr, "failed: %s\n", failure.c_str());
    return 1;
  }
  const long peakKb = statusKb("VmHWM:");
  int pages = 0;  // a spreadsheet has none
  if (!csv) {
    g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    PopplerDocument* document = poppler_document_new_from_file(uri, nullptr, nullptr);
    pages = document != nullptr ? poppler_document_get_n_pages(document) : -1;
    g_clear_object(&document);
  }
  const auto bytes = std::filesystem::file_size(path);
  std::printf(
      "%-24s rows=%zu pages=%d seconds=%.2f cpu_seconds=%.2f peak_mb=%.0f over_baseline_mb=%.0f "
      "file_mb=%.1f longest_pause_ms=%.1f longest_pause_cpu_ms=%.1f\n",
      (std::string(jobs > 0 ? "jobs" : (logos ? "businesses+logos" : "businesses")) +
       (csv ? " csv" : ""))
          .c_str(),
      jobs > 0 ? jobs : businesses, pages, seconds, cpuSeconds, peakKb / 1024.0,
      (peakKb - baselineKb) / 1024.0, static_cast<double>(bytes) / (1024.0 * 1024.0),
      PauseMeter::longestMs, PauseMeter::longestCpuMs);
  if (keep)
    std::printf("kept %s\n", path.c_str());
  else
    std::filesystem::remove_all(folder);
  return 0;
}
