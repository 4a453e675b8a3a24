/*
 * Runs each print or save request on a worker thread and brings its progress and outcome back as
 * signals on the main loop of the thread that asked. runJob packs the request with a shared
 * JobState and a weak reference to the job, runWork carries it out, and onMainLoop queues what it
 * reports. The caller owns the job, and dropping it cancels the work, while the worker goes on
 * with JobState until it notices. Workers keeps track of the running requests, so that the
 * printer's destructor can cancel them and wait.
 */
#include "plugins/printing/pdf_datasheet_printer.h"

#include <gdk/gdk.h>
#include <gio/gio.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <utility>

#include "plugins/printing/datasheet_pdf.h"
#include "plugins/printing/document_fonts.h"
#include "plugins/printing/private_folder.h"

namespace kivo::printing {
namespace {

using runtime::Datasheet;
using runtime::DatasheetOutcome;

// What the worker and the job share; the job may be gone before the worker ends.
struct JobState {
  // Must be made on the calling thread, so that `context` is that thread's loop; made on the
  // worker, it would send the signals to the wrong one.
  JobState() : cancellable(g_cancellable_new()), context(g_main_context_ref_thread_default()) {}
  ~JobState() {
    g_object_unref(cancellable);
    g_main_context_unref(context);
  }
  JobState(const JobState&) = delete;
  JobState& operator=(const JobState&) = delete;

  // Set and read on the main loop only: once set, nothing is emitted.
  bool cancelled = false;
  std::atomic<int> pages{0};
  // A progress report is on its way to the main loop; later pages ride on it.
  std::atomic<bool> progressQueued{false};
  GCancellable* cancellable;
  GMainContext* context;
};

// The caller's end of a job. Letting go of the last reference cancels the work, since the worker
// holds only a weak one.
class ThreadedPrintJob : public runtime::DatasheetPrintJob {
 public:
  ThreadedPrintJob() : state_(std::make_shared<JobState>()) {}
  ~ThreadedPrintJob() override { cancel(); }
  ThreadedPrintJob(const ThreadedPrintJob&) = delete;
  ThreadedPrintJob& operator=(const ThreadedPrintJob&) = delete;

  void cancel() override {
    // The flag silences calls already queued on the main loop; the cancellable is what the worker
    // thread sees.
    state_->cancelled = true;
    g_cancellable_cancel(state_->cancellable);
  }
  [[nodiscard]] const std::shared_ptr<JobState>& state() const { return state_; }

 private:
  std::shared_ptr<JobState> state_;
};

// Runs `call` on the main loop of `state`, unless the job is gone or cancelled
// by then. Always from that loop: a worker that took the context itself to run
// `call` there would emit the job's signals on its own thread.
void onMainLoop(const std::shared_ptr<JobState>& state, std::weak_ptr<ThreadedPrintJob> job,
                std::function<void(ThreadedPrintJob&)> call) {
  struct Call {
    std::shared_ptr<JobState> state;
    std::weak_ptr<ThreadedPrintJob> job;
    std::function<void(ThreadedPrintJob&)> call;
  };
  GSource* source = g_idle_source_new();
  // Idle sources default to a lower priority. The calls all share this one, so they run in the
  // order queued and the outcome comes after the last page count.
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(
      source,
      [](gpointer data) -> gboolean {
        auto* pending = static_cast<Call*>(data);
        // The lock keeps the job alive for the whole call, even if a handler drops the last
        // outside reference.
        if (auto job = pending->job.lock(); job && !pending->state->cancelled)
          pending->call(*job);
        return G_SOURCE_REMOVE;
      },
      new Call{state, std::move(job), std::move(call)},
      [](gpointer data) { delete static_cast<Call*>(data); });
  g_source_attach(source, state->context);
  g_source_unref(source);
}

// What cairo's write callback needs. The callback can return just a status, so the text of the
// first write error is kept here for the final message.
struct FileSink {
  PendingFile* file;
  std::string failure;
};

cairo_status_t writeToFile(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<FileSink*>(closure);
  if (!sink->failure.empty())
    return CAIRO_STATUS_WRITE_ERROR;
  return sink->file->write(std::string_view(reinterpret_cast<const char*>(data), length),
                           sink->failure)
             ? CAIRO_STATUS_SUCCESS
             : CAIRO_STATUS_WRITE_ERROR;
}

// The whole datasheet, on the worker thread.
DatasheetOutcome makeDatasheet(Datasheet& sheet, const std::string& fontService,
                               const std::string& folderPath,
                               const std::function<bool(int)>& pageWritten,
                               GCancellable* cancellable) {
  std::string failure;
  auto folder = PrivateFolder::open(folderPath, failure);
  if (!folder)
    return {.path = {}, .failure = "The datasheet could not be saved. " + failure};

  // Kept apart from `failure`, since the fallback lookup writes its own reason and the message
  // then gives both.
  std::string fetchFailure;
  auto fonts = fetchDocumentFonts(fontService, *folder, cancellable, fetchFailure);
  // Checked before the fallback: a cancelled fetch also gives no fonts, and would otherwise go on
  // to the installed ones.
  if (g_cancellable_is_cancelled(cancellable))
    return {.path = {}, .failure = "Stopped"};
  if (!fonts)
    fonts = installedDocumentFonts(failure);
  if (!fonts)
    return {.path = {},
            .failure = "The fonts could not be fetched (" + fetchFailure + "). " + failure + "."};
  std::unique_ptr<PangoFontMap, void (*)(gpointer)> fontMap(newDocumentFontMap(*fonts, failure),
                                                            g_object_unref);
  if (!fontMap)
    return {.path = {}, .failure = "The fonts could not be used. " + failure};

  auto file = PendingFile::create(*folder, sheet.fileName, failure);
  if (!file)
    return {.path = {}, .failure = "The datasheet could not be saved. " + failure};
  FileSink sink{&*file, {}};
  // A failed write reaches cairo only as a general status, so the sink's own reason wins when
  // there is one; otherwise the reason writeDatasheetPdf gives is used.
  if (auto broken = writeDatasheetPdf(sheet, fontMap.get(), writeToFile, &sink, pageWritten))
    return {.path = {},
            .failure = "The datasheet could not be saved. " +
                       (sink.failure.empty() ? *broken : sink.failure)};
  auto path = file->commit(failure);
  if (!path)
    return {.path = {}, .failure = "The datasheet could not be saved. " + failure};
  return {.path = std::move(path), .failure = {}};
}

// A file whose bytes `contents` makes, on the worker thread. Cancelled before
// the rename, it leaves nothing behind.
DatasheetOutcome saveFile(const std::string& fileName, const std::function<std::string()>& contents,
                          const std::string& folderPath, GCancellable* cancellable) {
  std::string failure;
  auto folder = PrivateFolder::open(folderPath, failure);
  if (!folder)
    return {.path = {}, .failure = "The file could not be saved. " + failure};
  auto file = PendingFile::create(*folder, fileName, failure);
  // `contents` runs here on the worker, and only once the file could be created.
  if (!file || !file->write(contents(), failure))
    return {.path = {}, .failure = "The file could not be saved. " + failure};
  if (g_cancellable_is_cancelled(cancellable))
    return {.path = {}, .failure = "Stopped"};
  auto path = file->commit(failure);
  if (!path)
    return {.path = {}, .failure = "The file could not be saved. " + failure};
  return {.path = std::move(path), .failure = {}};
}

using JobWork = std::function<DatasheetOutcome(const std::function<bool(int)>& pageWritten,
                                               GCancellable* cancellable)>;

// What a worker needs; the job may be gone before the worker ends.
struct Work {
  std::shared_ptr<JobState> state;
  std::weak_ptr<ThreadedPrintJob> job;
  JobWork work;
  std::shared_ptr<Workers> workers;
};

void runWork(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* work = static_cast<Work*>(data);
  const std::shared_ptr<JobState> state = work->state;
  {
    // The work (the rows and what they hold) goes with this scope, before the
    // worker is counted as ended.
    const JobWork run = std::move(work->work);
    auto pageWritten = [&](int pages) {
      // Stored before the flag is tested, so a report already queued picks up the newest count. If
      // pages 3, 4 and 5 finish while one waits, a single signal goes out with 5.
      state->pages = pages;
      if (!state->progressQueued.exchange(true))
        onMainLoop(state, work->job, [state](ThreadedPrintJob& job) {
          // Cleared before `pages` is read: a page finishing in between queues a report of its
          // own. In the other order its count could go unreported.
          state->progressQueued = false;
          job.signal_pages_written().emit(state->pages);
        });
      return !g_cancellable_is_cancelled(state->cancellable);
    };
    DatasheetOutcome outcome = run(pageWritten, state->cancellable);
    onMainLoop(state, work->job, [outcome = std::move(outcome)](ThreadedPrintJob& job) {
      job.signal_finished().emit(outcome);
    });
  }
  g_task_return_boolean(task, TRUE);
  // Comes last, because cancelAndWait may return as soon as this has run; the rows are gone and
  // the outcome is queued by then.
  work->workers->ended(state->cancellable);
}

// Runs `work` on a worker; its page count and its outcome come back through
// the main loop of the calling thread.
std::shared_ptr<runtime::DatasheetPrintJob> runJob(JobWork work,
                                                   const std::shared_ptr<Workers>& workers) {
  auto job = std::make_shared<ThreadedPrintJob>();
  GCancellable* cancellable = job->state()->cancellable;
  // Counted before the thread starts, so that `ended` cannot come first and cancelAndWait sees the
  // job even if its thread has yet to run.
  workers->started(cancellable);
  // The task has no callback, as results travel through onMainLoop. Return-on-cancel stays off, so
  // runWork also runs for a job cancelled while queued and takes it off the list.
  GTask* task = g_task_new(nullptr, cancellable, nullptr, nullptr);
  g_task_set_task_data(task, new Work{job->state(), job, std::move(work), workers},
                       [](gpointer data) { delete static_cast<Work*>(data); });
  g_task_run_in_thread(task, runWork);
  g_object_unref(task);
  return job;
}

}  // namespace

void Workers::started(GCancellable* cancellable) {
  std::lock_guard lock(mutex_);
  running_.push_back(G_CANCELLABLE(g_object_ref(cancellable)));
}

void Workers::ended(GCancellable* cancellable) {
  std::lock_guard lock(mutex_);
  std::erase(running_, cancellable);
  g_object_unref(cancellable);
  allEnded_.notify_all();
}

void Workers::cancelAndWait() {
  std::unique_lock lock(mutex_);
  for (GCancellable* cancellable : running_)
    g_cancellable_cancel(cancellable);
  // The wait releases the mutex, which `ended` needs to take its entry out. runWork queues its
  // calls to the main loop without waiting for them, so blocking that loop here does not hold the
  // worker up.
  allEnded_.wait(lock, [this] { return running_.empty(); });
}

PdfDatasheetPrinter::PdfDatasheetPrinter(std::string folder)
    : folder_(folder.empty() ? PrivateFolder::defaultPath() : std::move(folder)),
      workers_(std::make_shared<Workers>()) {}

PdfDatasheetPrinter::~PdfDatasheetPrinter() {
  workers_->cancelAndWait();
}

std::shared_ptr<runtime::DatasheetPrintJob> PdfDatasheetPrinter::print(Datasheet datasheet,
                                                                       std::string fontService) {
  // `folder_` is copied in, so the worker does not touch the printer. The lambda is mutable
  // because the rows are taken out of `sheet`.
  return runJob(
      [sheet = std::move(datasheet), fontService = std::move(fontService), folder = folder_](
          const std::function<bool(int)>& pageWritten, GCancellable* cancellable) mutable {
        return makeDatasheet(sheet, fontService, folder, pageWritten, cancellable);
      },
      workers_);
}

std::shared_ptr<runtime::DatasheetPrintJob> PdfDatasheetPrinter::save(
    std::string fileName, std::function<std::string()> contents) {
  // The page callback goes unused, so a save job emits just its outcome.
  return runJob(
      [fileName = std::move(fileName), contents = std::move(contents), folder = folder_](
          const std::function<bool(int)>&, GCancellable* cancellable) {
        return saveFile(fileName, contents, folder, cancellable);
      },
      workers_);
}

void PdfDatasheetPrinter::openWithDefault(const std::string& path) {
  g_autofree char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // GLib makes a URI only from an absolute path; for a relative one nothing is opened.
  if (uri == nullptr)
    return;
  GdkDisplay* display = gdk_display_get_default();
  GAppLaunchContext* context =
      display != nullptr ? G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display))
                         : nullptr;
  g_app_info_launch_default_for_uri_async(
      uri, context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        // Nobody waits for the viewer; the error only needs freeing.
        g_autoptr(GError) error = nullptr;
        g_app_info_launch_default_for_uri_finish(result, &error);
      },
      nullptr);
  g_clear_object(&context);
}

}  // namespace kivo::printing
