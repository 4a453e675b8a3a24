#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/services/datasheet_printer.h"

namespace kivo::printing {

// The datasheet service: fonts, layout and the file on a thread of its own
// per datasheet; the signals come back through the main context of the
// thread that called print().
class PdfDatasheetPrinter : public runtime::DatasheetPrinter {
 public:
  // Files go into `folder` (see PrivateFolder), by default the user's own
  // folder under the temporary directory.
  explicit PdfDatasheetPrinter(std::string folder = {});

  [[nodiscard]] std::shared_ptr<runtime::DatasheetPrintJob> print(runtime::Datasheet datasheet,
                                                                  std::string fontService) override;
  [[nodiscard]] std::shared_ptr<runtime::DatasheetPrintJob> save(
      std::string fileName, std::function<std::string()> contents) override;
  void openWithDefault(const std::string& path) override;

 private:
  std::string folder_;
};

}  // namespace kivo::printing
