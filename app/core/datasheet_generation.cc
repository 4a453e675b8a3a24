/*
 * Carries out one export order, from the chosen entries to a finished file, as a chain of
 * callbacks. Job listings go straight to print() or saveSpreadsheet(). Businesses are first
 * fetched in batches, and for a printed sheet with a logo column their logos follow one by one.
 * Both routes end in follow(), which reports the job's outcome through the written or failed
 * signal. A single request is in flight at a time, so one connection, pending_, is enough for both
 * kinds of fetch.
 */
#include "app/core/datasheet_generation.h"

#include <glibmm/main.h>

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/core/async_calls.h"
#include "app/core/csv_table.h"
#include "app/core/datasheet_logo.h"
#include "app/core/global_vars.h"
#include "app/core/reply_text.h"

namespace kivo {

// A non-empty environment value wins; otherwise the last path segment of the API address is
// replaced, so an address ending in "/directory/api/" gives one ending in "/directory/fonts". The
// result is empty when apiAddressRefusal() objects to the address.
std::string resolveFontService(const char* environmentValue, const std::string& apiAddress) {
  std::string address;
  if (environmentValue != nullptr && *environmentValue != '\0') {
    address = environmentValue;
  } else {
    address = apiAddress;
    // Trailing slashes go first, or the search below would find the last of them and leave the
    // "api" segment in place.
    while (!address.empty() && address.back() == '/')
      address.pop_back();
    // For an address that is only a scheme and a host, this finds the second slash of "//". The
    // test below then leaves the host alone, and "/fonts" is simply appended.
    const auto slash = address.rfind('/');
    // Only a path segment is replaced, never the "//" after the scheme.
    if (slash != std::string::npos && slash > 0 && address[slash - 1] != '/')
      address.erase(slash);
    address += "/fonts";
  }
  // This trims the environment value, which has not been through the loop above.
  while (!address.empty() && address.back() == '/')
    address.pop_back();
  // The fonts would travel as the API's requests do: in the clear only to this
  // computer.
  if (apiAddressRefusal(address))
    return {};
  return address;
}

DatasheetGeneration::DatasheetGeneration(DatasheetServices services, DatasheetOrder order)
    : services_(std::move(services)), order_(std::move(order)) {}

// The handlers hold a bare `this`, so they are disconnected before the job is cancelled; whatever
// cancel() sets off can then no longer reach this object through them.
DatasheetGeneration::~DatasheetGeneration() {
  pending_.disconnect();
  pagesWritten_.disconnect();
  finished_.disconnect();
  if (job_)
    job_->cancel();
}

runtime::Datasheet DatasheetGeneration::datasheetFor(ExportKind documentType,
                                                     std::vector<std::string> headings,
                                                     std::vector<double> columnWidths,
                                                     DatasheetRows rows, std::string logoSvg) {
  // The moment is taken once the rows are complete, as the stamp says.
  const ExportMoment moment = ExportMoment::nowLocal();
  // The file name and the stamp are made from the same moment, so they cannot disagree.
  return {.fileName = exportFileName(documentType, moment),
          .title = exportTitle(documentType),
          .stamp = exportStamp(moment),
          .logoSvg = std::move(logoSvg),
          .columnWidths = std::move(columnWidths),
          .headings = std::move(headings),
          .rowCount = rows.count,
          .nextRow = std::move(rows.next)};
}

void DatasheetGeneration::start() {
  if (!services_.printer || services_.api == nullptr) {
    // Reported from the main loop, so that the failed signal is not emitted while the caller is
    // still inside start().
    Glib::signal_idle().connect_once(sigc::bind(sigc::mem_fun(*this, &DatasheetGeneration::fail),
                                                "Export is not available here."));
    return;
  }
  // Listings are printed from the entries already in the order, with no request to the server. An
  // empty column choice stands for all columns.
  if (order_.documentType != ExportKind::businesses) {
    ColumnChoice<DataTypeJob> columns = order_.jobColumns;
    if (columns.empty())
      columns.assign(kDataTypesJob.begin(), kDataTypesJob.end());
    columns = sortDataTypesJob(columns);
    if (order_.format == ExportFormat::csv)
      saveSpreadsheet(jobHeadings(columns), jobRows(order_.entries, columns));
    else
      print(jobHeadings(columns), jobColumnSizes(columns), jobRows(order_.entries, columns));
    return;
  }
  businessColumns_ = order_.businessColumns;
  if (businessColumns_.empty())
    businessColumns_.assign(kDataTypesBusiness.begin(), kDataTypesBusiness.end());
  // onAllBusinesses() relies on this order when it looks for the logo column at the front.
  businessColumns_ = sortDataTypesBusiness(businessColumns_);
  // Only the ids are taken from the entries; the records that get exported are fetched anew.
  ids_.reserve(order_.entries->size());
  for (const Business& business : *order_.entries)
    ids_.push_back(business.id);
  fetchNextBusinesses();
}

// The server answers at most kIdsPerRequest ids at a time: the records come
// in batches, one after another, in the entries' order.
void DatasheetGeneration::fetchNextBusinesses() {
  // This also covers an order without entries, which goes on to an export with no rows and sends
  // no request.
  if (idsFetched_ == ids_.size())
    return onAllBusinesses();
  // The last batch takes what is left: with a limit of 100, 250 ids would go out as 100, 100 and
  // 50.
  const std::size_t count = std::min(kIdsPerRequest, ids_.size() - idsFetched_);
  progress_.emit("Fetching businesses " + groupedNumber(idsFetched_ + count) + " of " +
                 groupedNumber(ids_.size()));
  const auto first = ids_.begin() + static_cast<std::ptrdiff_t>(idsFetched_);
  businesses_ = services_.api->fetchBusinesses(
      std::vector<std::int64_t>(first, first + static_cast<std::ptrdiff_t>(count)));
  // Counts the ids asked for, not the records received, so a reply with fewer records cannot make
  // the same batch be asked for again.
  idsFetched_ += count;
  pending_ = businesses_->signal_completed().connect(
      sigc::mem_fun(*this, &DatasheetGeneration::onBusinesses));
}

void DatasheetGeneration::onBusinesses() {
  pending_.disconnect();
  auto& result = businesses_->result();
  if (const auto* message = result.message())
    return fail(message->text);
  if (const auto* error = result.error())
    return fail(loadErrorText(*error));
  // `result` refers into the request, so the records are moved out before the pointer is reset.
  // The closure that is completing the request still holds it until the signal has been emitted.
  std::ranges::move(*result.data(), std::back_inserter(records_));
  businesses_.reset();
  fetchNextBusinesses();
}

void DatasheetGeneration::onAllBusinesses() {
  // A spreadsheet cell cannot hold a picture, so this route fetches no logos.
  if (order_.format == ExportFormat::csv) {
    saveSpreadsheet(
        businessHeadings(businessColumns_),
        businessTextRows(std::move(records_), businessColumns_, services_.api->apiAddress()));
    return;
  }
  // Looking at the front is enough only because the columns were sorted in start(). If the logo
  // were sorted elsewhere, the sheet would be printed without fetching any.
  if (businessColumns_.front() != DataTypeBusiness::logo) {
    print(businessHeadings(businessColumns_), businessColumnSizes(businessColumns_),
          businessRows(std::move(records_), businessColumns_, {}));
    return;
  }
  logos_.reserve(records_.size());
  fetchNextLogo();
}

// One logo at a time, in row order, so that a long list does not flood the server.
void DatasheetGeneration::fetchNextLogo() {
  // The size of logos_ doubles as the position: it is the index of the record whose logo comes
  // next. With 2 of 10 done, the progress reads "Fetching logos 3 of 10".
  if (logos_.size() == records_.size()) {
    print(businessHeadings(businessColumns_), businessColumnSizes(businessColumns_),
          businessRows(std::move(records_), businessColumns_, std::move(logos_)));
    return;
  }
  progress_.emit("Fetching logos " + groupedNumber(logos_.size() + 1) + " of " +
                 groupedNumber(records_.size()));
  logo_ = services_.api->getLogo(records_[logos_.size()].id);
  pending_ = logo_->signal_completed().connect(sigc::mem_fun(*this, &DatasheetGeneration::onLogo));
}

void DatasheetGeneration::onLogo() {
  pending_.disconnect();
  auto& result = logo_->result();
  // A refused logo (an error status) gets the type's glyph; a request that
  // got no answer at all stops the datasheet.
  if (const auto* error = result.error()) {
    const Business& business = records_[logos_.size()];
    return fail("The logo of " + business.name.value_or("business " + std::to_string(business.id)) +
                " could not be fetched. Error: " + error->text);
  }
  std::vector<std::uint8_t>* bytes = result.data();
  // Errors have returned above, so no data means a Message, that is, a status other than 200.
  if (bytes == nullptr) {
    logo_.reset();
    return onLogoFitted(std::nullopt);
  }
  // Shrunk as it arrives, on a worker: only the small picture is kept until
  // the pages are laid out.
  auto fitted = std::make_shared<std::optional<runtime::DatasheetImage>>();
  // The bytes are moved into the closure, so the request can be dropped below while the worker is
  // still busy. Unlike the requests, this callback has no connection to cut; the weak pointer to
  // alive_ tells it whether the object still exists before `this` is used.
  runOnWorker([fitted, bytes = std::move(*bytes)] { *fitted = datasheetLogo(bytes); },
              [alive = std::weak_ptr<int>(alive_), this, fitted] {
                if (alive.lock())
                  onLogoFitted(std::move(*fitted));
              });
  logo_.reset();
}

void DatasheetGeneration::onLogoFitted(std::optional<runtime::DatasheetImage> logo) {
  // Exactly one entry is added per record, even an empty one. Skipping it would ask for the same
  // logo again, and the logos would no longer line up with their rows.
  logos_.push_back(std::move(logo));
  fetchNextLogo();
}

void DatasheetGeneration::print(std::vector<std::string> headings, std::vector<double> widths,
                                DatasheetRows rows) {
  progress_.emit("Writing page 1");
  follow(
      services_.printer->print(datasheetFor(order_.documentType, std::move(headings),
                                            std::move(widths), std::move(rows), services_.logoSvg),
                               services_.fontService));
  // Connected after follow(), which is what sets job_. The signal gives the pages already written,
  // so 3 is shown as "Writing page 4".
  pagesWritten_ = job_->signal_pages_written().connect([this](int pages) {
    progress_.emit("Writing page " + groupedNumber(static_cast<std::size_t>(pages) + 1));
  });
}

void DatasheetGeneration::saveSpreadsheet(std::vector<std::string> headings, DatasheetRows rows) {
  progress_.emit("Writing the spreadsheet");
  // The name is fixed here, on the main loop; the closure below owns the headings and the rows and
  // does not capture this object, because it runs on another thread.
  const std::string fileName =
      exportFileName(order_.documentType, ExportMoment::nowLocal(), ExportFormat::csv);
  // The text is made on the printer's thread: for thousands of rows it is
  // megabytes, too long a pause for the main loop.
  follow(
      services_.printer->save(fileName, [headings = std::move(headings), rows = std::move(rows)] {
        return csvDocument(headings, rows);
      }));
}

void DatasheetGeneration::follow(std::shared_ptr<runtime::DatasheetPrintJob> job) {
  job_ = std::move(job);
  finished_ = job_->signal_finished().connect([this](const runtime::DatasheetOutcome& outcome) {
    // Dropped before the outcome is passed on, so that the destructor does not cancel a job that
    // has already finished.
    job_.reset();
    if (outcome.path)
      written_.emit(*outcome.path);
    else
      failed_.emit(outcome.failure);
  });
}

// This only reports. The run ends because each caller returns straight afterwards and starts no
// further request.
void DatasheetGeneration::fail(const std::string& text) {
  failed_.emit(text);
}

}  // namespace kivo
