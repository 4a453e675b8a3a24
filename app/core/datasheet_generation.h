#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>
#include <sigc++/trackable.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/datasheet_rows.h"
#include "app/core/export_columns.h"
#include "app/core/export_moment.h"
#include "runtime/services/datasheet_printer.h"

namespace kivo {

// What a datasheet is made with.
struct DatasheetServices {
  const ApiClient* api = nullptr;
  std::shared_ptr<runtime::DatasheetPrinter> printer;
  // Base address of the web-font service.
  std::string fontService;
  // The header's logo, as SVG text.
  std::string logoSvg;
};

// The web-font service: the environment's KIVO_FONT_SERVICE when it is set
// and not empty, else the "fonts" service beside the server's API
// ("https://host/kivo-api" gives "https://host/fonts"); no trailing slash.
// Empty (the installed fonts are used) when the address is one the program
// would not send the API's requests to (plain http to another computer).
std::string resolveFontService(const char* environmentValue, const std::string& apiAddress);

// The entries of one export, the columns chosen for it and the kind of file;
// a business export fetches its entries anew by id, a job listing export has
// one row per listing of each entry.
struct DatasheetOrder {
  ExportKind documentType = ExportKind::businesses;
  std::shared_ptr<const std::vector<Business>> entries;
  ColumnChoice<DataTypeBusiness> businessColumns;
  ColumnChoice<DataTypeJob> jobColumns;
  ExportFormat format = ExportFormat::pdf;
};

// One press of "Generate": fetches what the rows need (the businesses, then
// for a PDF their logos one after another), builds the rows and has the
// printer write the file: a PDF datasheet, or a spreadsheet of the same
// columns and rows whose logo column holds the logos' addresses. Main loop
// only. Destroying it stops it: nothing is emitted after and no file is
// written.
class DatasheetGeneration : public sigc::trackable {
 public:
  DatasheetGeneration(DatasheetServices services, DatasheetOrder order);
  ~DatasheetGeneration();
  DatasheetGeneration(const DatasheetGeneration&) = delete;
  DatasheetGeneration& operator=(const DatasheetGeneration&) = delete;

  // Emits nothing from inside the call.
  void start();

  // "Fetching logos 120 of 1,000", "Writing page 40", "Writing the spreadsheet".
  sigc::signal<void(const std::string&)>& signal_progress() { return progress_; }
  // Once, with the written file's path.
  sigc::signal<void(const std::string&)>& signal_written() { return written_; }
  // Once, with what failed, worded for the user.
  sigc::signal<void(const std::string&)>& signal_failed() { return failed_; }

  // "Business" or "Job Listing" with the sorted columns, the moment and the
  // file name, ready for the printer.
  static runtime::Datasheet datasheetFor(ExportKind documentType, std::vector<std::string> headings,
                                         std::vector<double> columnWidths, DatasheetRows rows,
                                         std::string logoSvg);

 private:
  // The most ids the server takes in one request.
  static constexpr std::size_t kIdsPerRequest = 1000;

  void fetchNextBusinesses();
  void onBusinesses();
  void onAllBusinesses();
  void fetchNextLogo();
  void onLogo();
  void onLogoFitted(std::optional<runtime::DatasheetImage> logo);
  void print(std::vector<std::string> headings, std::vector<double> widths, DatasheetRows rows);
  void saveSpreadsheet(std::vector<std::string> headings, DatasheetRows rows);
  void follow(std::shared_ptr<runtime::DatasheetPrintJob> job);
  void fail(const std::string& text);

  DatasheetServices services_;
  DatasheetOrder order_;
  ColumnChoice<DataTypeBusiness> businessColumns_;
  std::vector<std::int64_t> ids_;
  std::size_t idsFetched_ = 0;
  Request<std::vector<Business>> businesses_;
  std::vector<Business> records_;
  Request<std::vector<std::uint8_t>> logo_;
  std::vector<std::optional<runtime::DatasheetImage>> logos_;
  std::shared_ptr<runtime::DatasheetPrintJob> job_;
  sigc::connection pending_;
  sigc::connection pagesWritten_;
  sigc::connection finished_;
  sigc::signal<void(const std::string&)> progress_;
  sigc::signal<void(const std::string&)> written_;
  sigc::signal<void(const std::string&)> failed_;
  // Work on a worker thread holds it weakly: the generation may be gone when it ends.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kivo
