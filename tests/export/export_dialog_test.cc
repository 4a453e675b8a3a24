// "Export Settings" in a real window over a loopback server, with a printer
// that records what it is asked: the chips, what Generate fetches and hands
// on, progress, failures that leave the dialog open, Cancel during a run.
#include "app/ui/export_dialog.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glibmm/main.h>
#include <gtest/gtest.h>
#include <gtkmm/adjustment.h>

#include <string>
#include <vector>

#include "runtime/toolkit/overlay_layer.h"
#include "tests/api/test_server.h"
#include "tests/home/ui_test_support.h"
#include "tests/test_records.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo::test {
namespace {

using runtime::test::pump;
using test::runUntil;

// A logo the datasheet takes: a PNG of one pixel.
std::string onePixelPng() {
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, 1, 1);
  // A new pixbuf's memory is not initialised, so the pixel is given a definite colour.
  gdk_pixbuf_fill(pixbuf, 0x336699ff);
  g_autofree gchar* png = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &png, &size, "png", nullptr, nullptr);
  // Copied with its size, because PNG data contains zero bytes that would cut a plain C string
  // short. The buffer itself is freed on return.
  return std::string(png, size);
}

// Does no work and reports nothing by itself: the tests emit its page and finish signals by hand
// and so decide when a print moves on, succeeds or fails.
class RecordingJob : public runtime::DatasheetPrintJob {
 public:
  void cancel() override { cancelled = true; }
  bool cancelled = false;
};

// Carries out each request at once and keeps what it was given. Entries with the same index in
// sheets, rows and fontServices belong to the same print() call, while jobs also takes those of
// save(), in the order of the calls.
class RecordingPrinter : public runtime::DatasheetPrinter {
 public:
  std::shared_ptr<runtime::DatasheetPrintJob> print(runtime::Datasheet datasheet,
                                                    std::string fontService) override {
    // The rows are drawn now, exactly as many as announced, before the datasheet is moved away.
    // Its generator has then been used up, so tests read the rows from here and not from the kept
    // sheet.
    rows.emplace_back();
    for (std::size_t i = 0; i < datasheet.rowCount; ++i)
      rows.back().push_back(datasheet.nextRow());
    sheets.push_back(std::move(datasheet));
    fontServices.push_back(std::move(fontService));
    jobs.push_back(std::make_shared<RecordingJob>());
    return jobs.back();
  }
  std::shared_ptr<runtime::DatasheetPrintJob> save(std::string fileName,
                                                   std::function<std::string()> contents) override {
    savedNames.push_back(std::move(fileName));
    // Runs the writer at once, so the whole file can be read while the job still counts as
    // unfinished.
    savedFiles.push_back(contents());
    jobs.push_back(std::make_shared<RecordingJob>());
    return jobs.back();
  }
  void openWithDefault(const std::string& path) override { opened.push_back(path); }

  std::vector<std::string> savedNames;
  std::vector<std::string> savedFiles;
  std::vector<runtime::Datasheet> sheets;
  // Indexed by sheet, then row, then cell.
  std::vector<std::vector<std::vector<runtime::DatasheetCell>>> rows;
  std::vector<std::string> fontServices;
  std::vector<std::shared_ptr<RecordingJob>> jobs;
  std::vector<std::string> opened;
};

// The directory on 127.0.0.1: the businesses asked for, in the asked order,
// and a logo for even ids (a 404 for odd ones). Its names ("Fetched {id}") are
// none of the names the dialog is given, so rows show which the export used.
class Directory {
 public:
  Directory() {
    // The answer to whatever no handler below covers, so a request to an unexpected path fails
    // instead of passing unnoticed.
    server_.setReply({.status = 404});
    server_.answer("/kivo-api/businessdata/businesses", [this](const RecordedRequest& request) {
      const auto ids = request.query.find("businesses");
      // Splitting an empty string gives no parts, so a request without ids is counted as 0 and
      // answered with an empty list.
      g_auto(GStrv) parts =
          g_strsplit(ids != request.query.end() ? ids->second.c_str() : "", ",", -1);
      idsAsked.push_back(static_cast<int>(g_strv_length(parts)));
      // Builds one record for each id, in the asked order: \"4,3\" gives Fetched 4 and then
      // Fetched 3. The records carry no notes and no listings, so an export of the notes column
      // shows empty cells.
      std::string body = "[";
      for (int i = 0; parts[i] != nullptr; ++i)
        body += std::string(i ? "," : "") + R"({"id":)" + parts[i] + R"(,"name":"Fetched )" +
                parts[i] +
                R"(","description":"d","type":"food","locationName":"here","listings":[]})";
      // The status is read anew for each request, so a test can make one fetch fail and let the
      // next succeed.
      return ScriptedReply{.status = businessesStatus, .body = body + "]"};
    });
    server_.answer("/kivo-api/logos/", [](const RecordedRequest& request) {
      // The handler serves the paths below this prefix; what follows it is the id, so
      // /kivo-api/logos/4 gives 4.
      const int id = std::stoi(request.path.substr(std::string("/kivo-api/logos/").size()));
      // An odd id gets the picture as its body too, so the status alone must decide that there is
      // no logo.
      return ScriptedReply{.status = id % 2 == 0 ? 200u : 404u, .body = onePixelPng()};
    });
  }

  [[nodiscard]] std::string address() const { return server_.apiAddress(); }
  // The paths asked for, in order.
  [[nodiscard]] std::vector<std::string> paths() const {
    std::vector<std::string> asked;
    for (const auto& request : server_.requests())
      asked.push_back(request.path);
    return asked;
  }

  // The number of ids in each businesses request.
  std::vector<int> idsAsked;
  unsigned businessesStatus = 200;

 private:
  // Declared last and therefore destroyed first, while the members its handlers reach through this
  // still exist.
  TestServer server_;
};

std::vector<Business> entries(std::initializer_list<std::int64_t> ids) {
  std::vector<Business> list;
  // Names each record \"Entry n\" and its one listing \"Listing n\", so a row built from the given
  // data differs from one fetched from the server.
  for (auto id : ids)
    list.push_back({.id = id,
                    .name = "Entry " + std::to_string(id),
                    .listings = std::vector<JobListing>{
                        {.name = "Listing " + std::to_string(id), .description = "x"}}});
  return list;
}

std::vector<std::string> chipLabels(const ExportSettings& settings) {
  std::vector<std::string> labels;
  for (const runtime::Chip* chip : settings.chips())
    labels.push_back(chip->get_label());
  return labels;
}

class ExportDialogTest : public runtime::test::WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    // The label must sit inside the layer before a test opens the dialog, because the dialog is
    // opened from the label and appears on this layer.
    layer_.add(screen_);
    show(layer_);
    // A minute outlasts the tests, so a message stays current until it is read, and a second one
    // has to wait in the queue where it can be counted.
    layer_.set_message_duration(std::chrono::milliseconds(60000));
  }

  runtime::Dialog* open(ExportKind documentType, PdfEntries entries) {
    return generatePDF(screen_, documentType, std::move(entries),
                       {.api = &api_,
                        .printer = printer_,
                        .fontService = "http://fonts.test/fonts",
                        .logoSvg = "<svg/>"});
  }
  static ExportSettings& settingsOf(runtime::Dialog& dialog) {
    // at(0) throws when the dialog holds no settings, which ends the test with an error instead of
    // reading past an empty list.
    return *dynamic_cast<ExportSettings*>(
        findAll(dialog, [](Gtk::Widget& w) { return dynamic_cast<ExportSettings*>(&w); }).at(0));
  }
  bool dialogOpen() { return layer_.top_dialog() != nullptr; }

  runtime::OverlayLayer layer_;
  Gtk::Label screen_{"screen"};
  Directory directory_;
  // Reads the server's address while the members are being built, so directory_ has to stay
  // declared above it.
  ApiClient api_{{.apiAddress = directory_.address(), .jwt = [] { return std::nullopt; }}};
  std::shared_ptr<RecordingPrinter> printer_ = std::make_shared<RecordingPrinter>();
};

TEST_F(ExportDialogTest, ChipsInDeclarationOrderEveryOpeningEmpty) {
  runtime::Dialog* dialog = open(ExportKind::businesses, {.selectedBusinesses = entries({1})});
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->title(), "Export Settings");
  ExportSettings& settings = settingsOf(*dialog);
  EXPECT_EQ(chipLabels(settings),
            (std::vector<std::string>{"Logo", "Name", "Description", "Type", "Website",
                                      "Contact Name", "Contact Email", "Contact Phone", "Notes"}));
  findChip(*dialog, "Notes")->clicked();
  findChip(*dialog, "Logo")->clicked();
  // Pressed twice, Website is chosen and dropped again, so only Notes and Logo remain in the
  // choice.
  findChip(*dialog, "Website")->clicked();
  findChip(*dialog, "Website")->clicked();
  EXPECT_EQ(settings.businessChoice(),
            (ColumnChoice<DataTypeBusiness>{DataTypeBusiness::notes, DataTypeBusiness::logo}));
  findButton(*dialog, "Cancel")->clicked();
  pump();
  EXPECT_FALSE(dialogOpen());

  // Opened after a choice was made and cancelled, which shows that nothing chosen is carried over
  // to the next dialog.
  runtime::Dialog* again = open(ExportKind::businesses, {.selectedBusinesses = entries({1})});
  for (const runtime::Chip* chip : settingsOf(*again).chips())
    EXPECT_FALSE(chip->selected()) << chip->get_label();
  EXPECT_TRUE(settingsOf(*again).businessChoice().empty());
  findButton(*again, "Cancel")->clicked();
  pump();

  runtime::Dialog* jobs = open(ExportKind::jobs, {.selectedJobs = entries({1})});
  EXPECT_EQ(
      chipLabels(settingsOf(*jobs)),
      (std::vector<std::string>{"Business Name", "Job Listing Name", "Description", "Job Type",
                                "Offer Type", "Wage Information", "Additional Info Link"}));
}

TEST_F(ExportDialogTest, AllChipsShowWhenThereIsRoomAndScrollWhenTheWindowIsLow) {
  runtime::Dialog* dialog = open(ExportKind::businesses, {.selectedBusinesses = entries({1})});
  ExportSettings& settings = settingsOf(*dialog);
  pump();
  auto scrollable = [&] {
    auto adjustment = settings.get_vadjustment();
    // The distance left to scroll: the height of the content less the part in view. Zero or less
    // means that all chips fit.
    return adjustment->get_upper() - adjustment->get_page_size();
  };
  EXPECT_EQ(settings.get_allocated_width(), ExportSettings::kWidth);
  EXPECT_LE(scrollable(), 0) << "height " << settings.get_allocated_height();
  // A window this low cannot show all the chips. The dialog must then shrink to the window and let
  // its settings scroll, instead of growing past the edge.
  resize(800, 300);
  EXPECT_GT(scrollable(), 0) << "height " << settings.get_allocated_height();
  EXPECT_LE(dialog->get_allocated_height(), 300);
}

TEST_F(ExportDialogTest, GenerateFetchesAnewLogosOneByOneThenWritesOpensAndCloses) {
  // The ids are deliberately not in ascending order, so the requests and the rows show whether the
  // order of the entries is kept.
  runtime::Dialog* dialog =
      open(ExportKind::businesses, {.selectedBusinesses = entries({4, 3, 2})});
  ExportSettings& settings = settingsOf(*dialog);
  findChip(*dialog, "Notes")->clicked();
  findChip(*dialog, "Logo")->clicked();
  Gtk::Button* generate = findButton(*dialog, "Generate");
  generate->clicked();
  EXPECT_FALSE(generate->get_sensitive());
  generate->clicked();  // a second press while one runs starts nothing
  // Every text the progress line shows, however briefly.
  std::vector<std::string> progress;
  const Gtk::Label& progressLine = settings.progress();
  // Reading the label afterwards would give only its last text, so each change is noted as it
  // happens.
  auto watch = Glib::PropertyProxy_ReadOnly<Glib::ustring>(progressLine.property_label())
                   .signal_changed()
                   .connect([&] { progress.push_back(progressLine.get_text()); });
  ASSERT_TRUE(runUntil([&] { return !printer_->sheets.empty(); }));
  watch.disconnect();
  // A single businesses request, although Generate was pressed twice. The logos then follow in the
  // order of the entries, and the 404 for id 3 does not stop the one for id 2.
  EXPECT_EQ(directory_.paths(),
            (std::vector<std::string>{"/kivo-api/businessdata/businesses", "/kivo-api/logos/4",
                                      "/kivo-api/logos/3", "/kivo-api/logos/2"}));
  EXPECT_NE(std::ranges::find(progress, "Fetching logos 2 of 3"), progress.end())
      << testing::PrintToString(progress);
  ASSERT_EQ(printer_->sheets.size(), 1u);
  const runtime::Datasheet& sheet = printer_->sheets[0];
  EXPECT_EQ(sheet.headings, (std::vector<std::string>{"Logo", "Notes"}));
  EXPECT_EQ(sheet.columnWidths, (std::vector<double>{32, 712}));
  EXPECT_EQ(sheet.title, "Business Datasheet");
  EXPECT_TRUE(sheet.fileName.starts_with("Business Data - ")) << sheet.fileName;
  EXPECT_EQ(printer_->fontServices[0], "http://fonts.test/fonts");
  const auto& rows = printer_->rows[0];
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<runtime::DatasheetImage>(rows[0][0])) << "id 4";
  // A refused logo costs only its picture: the row keeps its place and shows a glyph instead.
  EXPECT_TRUE(std::holds_alternative<runtime::DatasheetGlyph>(rows[1][0])) << "id 3 refused";
  EXPECT_EQ(std::get<std::string>(rows[2][1]), "") << "no notes";

  // The signal carries the pages already written, and the line names the one being worked on: 39
  // done shows page 40.
  printer_->jobs[0]->signal_pages_written().emit(39);
  EXPECT_EQ(settings.progress().get_text(), "Writing page 40");
  EXPECT_TRUE(dialogOpen());
  // The dialog has stayed open until now; a finish with a path and no failure is what opens the
  // file and closes the dialog.
  printer_->jobs[0]->signal_finished().emit({.path = "/tmp/x/Business Data.pdf", .failure = {}});
  pump();
  EXPECT_EQ(printer_->opened, std::vector<std::string>{"/tmp/x/Business Data.pdf"});
  EXPECT_FALSE(dialogOpen());
}

TEST_F(ExportDialogTest, ManyBusinessesAreFetchedInBatchesTheServerTakesInOrder) {
  runtime::Dialog* dialog =
      open(ExportKind::businesses, {.selectedBusinesses = numberedBusinesses(2500)});
  // With the name as the only column no logo is needed, which spares the run 2500 further
  // requests.
  findChip(*dialog, "Name")->clicked();
  findButton(*dialog, "Generate")->clicked();
  // Three batches of businesses are fetched and read one after the other, and the
  // rows of all 2500 made: longer than a single reply takes.
  ASSERT_TRUE(runUntil([&] { return !printer_->sheets.empty(); }, std::chrono::seconds(20)));
  // 2500 ids are sent as two full batches of 1000 and a rest of 500.
  EXPECT_EQ(directory_.idsAsked, (std::vector<int>{1000, 1000, 500}));
  const auto& rows = printer_->rows[0];
  ASSERT_EQ(rows.size(), 2500u);
  // Row 999 ends the first batch and row 1000 begins the second, so the two names show that the
  // batches join without a gap or a repeat. \"Fetched\" proves that the rows come from the server.
  EXPECT_EQ(std::get<std::string>(rows[999][0]), "Fetched 1000");
  EXPECT_EQ(std::get<std::string>(rows[1000][0]), "Fetched 1001");
  EXPECT_EQ(std::get<std::string>(rows[2499][0]), "Fetched 2500");
}

TEST_F(ExportDialogTest, FailuresShowAMessageAndLeaveTheDialogOpen) {
  runtime::Dialog* dialog = open(ExportKind::businesses, {.selectedBusinesses = entries({1})});
  Gtk::Button* generate = findButton(*dialog, "Generate");
  // The handler reads this when the request arrives, so it has to be set before Generate is
  // pressed.
  directory_.businessesStatus = 500;
  generate->clicked();
  ASSERT_TRUE(runUntil([&] { return layer_.current_message() != nullptr; }));
  EXPECT_EQ(layer_.current_message()->text(), "Error 500! Please try again later!");
  EXPECT_TRUE(dialogOpen());
  // Generate must be usable again after a failure, because the second half of this test retries in
  // the same dialog.
  EXPECT_TRUE(generate->get_sensitive());
  EXPECT_TRUE(printer_->sheets.empty());

  // Now the printer fails (fonts missing, say): its words reach the user.
  directory_.businessesStatus = 200;
  generate->clicked();
  // The failed fetch never reached the printer, so the first job in the list belongs to this
  // second attempt.
  ASSERT_TRUE(runUntil([&] { return !printer_->jobs.empty(); }));
  printer_->jobs[0]->signal_finished().emit({.path = {}, .failure = "No fonts."});
  pump();
  // The message of the first failure is still on show, so the printer's message waits behind it,
  // and one is queued.
  ASSERT_TRUE(runUntil([&] { return layer_.queued_messages() == 1; }));
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(generate->get_sensitive());
  EXPECT_TRUE(printer_->opened.empty());
}

TEST_F(ExportDialogTest, CancelDuringAGenerationStopsItAndWritesNothing) {
  runtime::Dialog* dialog = open(ExportKind::jobs, {.selectedJobs = entries({5, 1, 3})});
  findButton(*dialog, "Generate")->clicked();
  // The rows come from the entries given to the dialog, so the sheet is at the printer before the
  // click returns and no waiting is needed.
  ASSERT_EQ(printer_->sheets.size(), 1u) << "a job datasheet needs nothing from the server";
  const auto& rows = printer_->rows[0];
  ASSERT_EQ(rows.size(), 3u);
  // Cell 1 is the job listing's name. The rows follow the given ids 5, 1, 3 and are not sorted.
  EXPECT_EQ(std::get<std::string>(rows[0][1]), "Listing 5");
  EXPECT_EQ(std::get<std::string>(rows[2][1]), "Listing 3");
  EXPECT_EQ(printer_->sheets[0].headings.size(), 7u) << "nothing chosen: every column";
  findButton(*dialog, "Cancel")->clicked();
  pump();
  EXPECT_FALSE(dialogOpen());
  // Closing the dialog is not enough: the print under way must be told to stop as well, and no
  // file may be opened afterwards.
  EXPECT_TRUE(printer_->jobs[0]->cancelled);
  EXPECT_TRUE(printer_->opened.empty());
}

TEST_F(ExportDialogTest, FormatChoiceStartsAtThePdfAndTheSpreadsheetSkipsTheLogos) {
  runtime::Dialog* dialog = open(ExportKind::businesses, {.selectedBusinesses = entries({4, 3})});
  ExportSettings& settings = settingsOf(*dialog);
  EXPECT_EQ(settings.pdfFormat().get_label(), "PDF datasheet");
  EXPECT_EQ(settings.csvFormat().get_label(), "Spreadsheet (CSV)");
  EXPECT_TRUE(settings.pdfFormat().get_active());
  EXPECT_FALSE(settings.csvFormat().get_active());
  EXPECT_EQ(settings.format(), ExportFormat::pdf);
  EXPECT_TRUE(settings.pdfFormat().get_can_focus());
  EXPECT_TRUE(settings.pdfFormat().get_mapped()) << "shown below the chips";

  // Pressed in a different order from the columns, so the file below shows that the fixed order
  // wins.
  findChip(*dialog, "Notes")->clicked();
  findChip(*dialog, "Logo")->clicked();
  findChip(*dialog, "Name")->clicked();
  settings.csvFormat().clicked();
  EXPECT_EQ(settings.format(), ExportFormat::csv);
  EXPECT_FALSE(settings.pdfFormat().get_active()) << "one format at a time";
  findButton(*dialog, "Generate")->clicked();
  ASSERT_TRUE(runUntil([&] { return !printer_->savedFiles.empty(); }));
  EXPECT_TRUE(printer_->sheets.empty()) << "no PDF";
  // The logo column is chosen, yet no logo is requested. A PDF of the same choice would ask for
  // one picture for each business.
  EXPECT_EQ(directory_.paths(), std::vector<std::string>{"/kivo-api/businessdata/businesses"})
      << "the spreadsheet holds the logos' addresses, not the pictures";
  EXPECT_EQ(settings.progress().get_text(), "Writing the spreadsheet");
  const std::string& name = printer_->savedNames[0];
  EXPECT_TRUE(name.starts_with("Business Data - ") && name.ends_with(".csv")) << name;
  // The logo cell is an address even for id 3, whose picture the server refuses, since it is never
  // fetched. Each row ends with a comma because the notes are empty. In the literal, \\xBF ends
  // only because L is not a hex digit; a first heading starting with A to F would be read as part
  // of the escape.
  EXPECT_EQ(printer_->savedFiles[0], "\xEF\xBB\xBFLogo,Name,Notes\r\n" + directory_.address() +
                                         "/logos/4,Fetched 4,\r\n" + directory_.address() +
                                         "/logos/3,Fetched 3,\r\n");
  // The contents have been produced, but the job has not reported its end, so the dialog must
  // still wait.
  EXPECT_TRUE(dialogOpen());
  printer_->jobs[0]->signal_finished().emit({.path = "/tmp/x/" + name, .failure = {}});
  pump();
  EXPECT_EQ(printer_->opened, std::vector<std::string>{"/tmp/x/" + name});
  EXPECT_FALSE(dialogOpen());

  // The next opening starts from the PDF again.
  EXPECT_EQ(
      settingsOf(*open(ExportKind::businesses, {.selectedBusinesses = entries({1})})).format(),
      ExportFormat::pdf);
}

TEST_F(ExportDialogTest, ASpreadsheetThatCannotBeSavedShowsAMessageAndKeepsTheDialog) {
  runtime::Dialog* dialog = open(ExportKind::jobs, {.selectedJobs = entries({2})});
  ExportSettings& settings = settingsOf(*dialog);
  settings.csvFormat().clicked();
  Gtk::Button* generate = findButton(*dialog, "Generate");
  generate->clicked();
  // A job export needs nothing from the server, so the file is asked for within the click itself.
  ASSERT_EQ(printer_->savedFiles.size(), 1u);
  // An empty path with a failure text is how a job reports that it could not finish; the text must
  // reach the user word for word.
  printer_->jobs[0]->signal_finished().emit(
      {.path = {}, .failure = "The file could not be saved. No space left on device"});
  ASSERT_TRUE(runUntil([&] { return layer_.current_message() != nullptr; }));
  EXPECT_EQ(layer_.current_message()->text(),
            "The file could not be saved. No space left on device");
  EXPECT_TRUE(dialogOpen());
  EXPECT_TRUE(generate->get_sensitive());
  EXPECT_TRUE(printer_->opened.empty());
}

}  // namespace
}  // namespace kivo::test
