#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/services/datasheet_printer.h"

namespace kivo::printing {

// The files being written, each by a worker (a GTask in GLib's pool) that
// watches its cancellable.
class Workers {
 public:
  void started(GCancellable* cancellable);
  // Called by the worker as its last step.
  void ended(GCancellable* cancellable);
  // Cancels every worker and returns once all have ended.
  void cancelAndWait();

 private:
  std::mutex mutex_;
  std::condition_variable allEnded_;
  std::vector<GCancellable*> running_;
};

// The datasheet service: fonts, layout and the file on a worker per file;
// the signals come back through the main context of the thread that called
// print() or save(). The service goes at the program's end: then every file
// still being written is cancelled, and waited for, so that no worker runs on
// through the process's exit.
class PdfDatasheetPrinter : public runtime::DatasheetPrinter {
 public:
  // Files go into `folder` (see PrivateFolder), by default
  // PrivateFolder::defaultPath().
  explicit PdfDatasheetPrinter(std::string folder = {});
  ~PdfDatasheetPrinter() override;
  PdfDatasheetPrinter(const PdfDatasheetPrinter&) = delete;
  PdfDatasheetPrinter& operator=(const PdfDatasheetPrinter&) = delete;

  [[nodiscard]] std::shared_ptr<runtime::DatasheetPrintJob> print(runtime::Datasheet datasheet,
                                                                  std::string fontService) override;
  [[nodiscard]] std::shared_ptr<runtime::DatasheetPrintJob> save(
      std::string fileName, std::function<std::string()> contents) override;
  void openWithDefault(const std::string& path) override;

 private:
  std::string folder_;
  std::shared_ptr<Workers> workers_;
};

}  // namespace kivo::printing
