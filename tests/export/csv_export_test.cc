// The spreadsheet export read back with a strict RFC 4180 reader: tricky
// cells, the byte-order mark and line ends, absent fields, the logo's
// address, and the columns of an export (their fixed order, all of them when
// none is chosen).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/api_logic.h"
#include "app/core/csv_table.h"
#include "app/core/datasheet_generation.h"
#include "app/core/datasheet_rows.h"
#include "app/core/export_moment.h"

namespace kivo {
namespace {

using B = DataTypeBusiness;
using J = DataTypeJob;
using Records = std::vector<std::vector<std::string>>;

// The character U+FEFF in UTF-8, three bytes long; it tells a spreadsheet program that the text is
// UTF-8.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Reads what a spreadsheet program reads: records ended by CRLF, fields
// separated by commas, a quoted field with "" for a quote. Anything else (a
// bare CR or LF between fields, a quote inside an unquoted field, text after
// a closing quote, a last record without its CRLF) is a test failure.
Records readCsv(std::string_view text) {
  // Each pass of the main loop reads one field and the separator after it, so a record is complete
  // only when its CRLF has been seen.
  Records records;
  std::vector<std::string> record;
  std::string field;
  std::size_t at = 0;
  // Reports the failure and hands back the records read so far, which lets each check end the
  // reader with a single return. It captures by reference, so the message names the current byte.
  auto fail = [&](const char* what) {
    ADD_FAILURE() << what << " at byte " << at << " of " << testing::PrintToString(text);
    return records;
  };
  while (at < text.size()) {
    if (text[at] == '"') {
      // Starts on the opening quote and steps over it. Inside, commas and line breaks are plain
      // text, and a doubled quote gives one: \"a\"\"b\" reads as a\"b. The loop leaves the
      // position just past the closing quote.
      for (++at;; ++at) {
        if (at >= text.size())
          return fail("unterminated quote");
        if (text[at] != '"') {
          field += text[at];
        } else if (at + 1 < text.size() && text[at + 1] == '"') {
          field += '"';
          ++at;
        } else {
          ++at;
          break;
        }
      }
    } else {
      // An empty field takes no step here: for \",x\" the position stays on the comma, an empty
      // string is pushed, and x follows as the second field.
      while (at < text.size() && text[at] != ',' && text[at] != '\r' && text[at] != '\n') {
        if (text[at] == '"')
          return fail("quote inside an unquoted field");
        field += text[at++];
      }
    }
    record.push_back(std::move(field));
    // A moved-from string holds an unspecified value, so it is cleared before the next field is
    // appended to it.
    field.clear();
    // At the end of the text substr gives an empty view rather than throwing, so a field with
    // nothing after it matches neither separator and ends in the failure below.
    if (text.substr(at, 1) == ",") {
      ++at;
    } else if (text.substr(at, 2) == "\r\n") {
      at += 2;
      records.push_back(std::move(record));
      record.clear();
    } else {
      return fail("neither a comma nor CRLF after a field");
    }
  }
  // Reached when the text stops right after a comma: \"a,\" leaves the record holding a, with no
  // further field and no CRLF.
  if (!record.empty())
    return fail("last record without CRLF");
  return records;
}

DatasheetRows textRows(std::vector<std::vector<std::string>> cells) {
  // Taken before the cells are moved into the lambda, which leaves the vector without its rows.
  const std::size_t count = cells.size();
  // The lambda owns the cells and its own position, so each call gives the next row. It checks no
  // bounds: it may be called at most as many times as the count given beside it.
  return {count, [cells = std::move(cells), at = std::size_t{0}]() mutable {
            DatasheetRow row(cells[at].begin(), cells[at].end());
            ++at;
            return row;
          }};
}

// Drops the byte-order mark, which must lead the file.
std::string_view body(std::string_view file) {
  EXPECT_TRUE(file.starts_with(kBom)) << testing::PrintToString(file.substr(0, 8));
  // The expectation above does not stop the test, and removing more than the view holds is
  // undefined, so a file shorter than three bytes is cut to nothing instead. The result still
  // points into the caller's string.
  file.remove_prefix(std::min(file.size(), kBom.size()));
  return file;
}

TEST(CsvTable, TrickyCellsReadBackAsWritten) {
  struct Case {
    std::string cell;
    std::string readBack;  // what a spreadsheet program shows
    std::string written;   // the field's bytes in the file
  };
  // Two separate rules meet in these cells. A leading =, +, -, @, tab or CR gets an apostrophe, so
  // that it is not taken for a formula; a comma, quote, CR or LF anywhere puts the field in
  // quotes. The HYPERLINK cell needs both. \"a=b, c-d\" and \" =1\" get no apostrophe, since the
  // sign does not come first.
  const std::vector<Case> cases{
      {"plain", "plain", "plain"},
      {"", "", ""},
      {"Smith, Jones & Co", "Smith, Jones & Co", "\"Smith, Jones & Co\""},
      {"say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\""},
      {"\"", "\"", "\"\"\"\""},
      {"first line\nsecond", "first line\nsecond", "\"first line\nsecond\""},
      {"first line\r\nsecond", "first line\r\nsecond", "\"first line\r\nsecond\""},
      {"ends with a break\n", "ends with a break\n", "\"ends with a break\n\""},
      {"Caf\u00e9 Zo\u00eb, \u00dcber \u2013 \u65e5\u672c",
       "Caf\u00e9 Zo\u00eb, \u00dcber \u2013 \u65e5\u672c",
       "\"Caf\u00e9 Zo\u00eb, \u00dcber \u2013 \u65e5\u672c\""},
      {"=SUM(A1:A9)", "'=SUM(A1:A9)", "'=SUM(A1:A9)"},
      {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")",
       "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
      {"+1 555 0100", "'+1 555 0100", "'+1 555 0100"},
      {"-2+3", "'-2+3", "'-2+3"},
      {"@SUM(1)", "'@SUM(1)", "'@SUM(1)"},
      {"\t=1", "'\t=1", "'\t=1"},
      {"\r=1", "'\r=1", "\"'\r=1\""},
      {"a=b, c-d", "a=b, c-d", "\"a=b, c-d\""},
      {" =1", " =1", " =1"},
  };
  for (const Case& c : cases) {
    std::string field;
    appendCsvField(field, c.cell);
    EXPECT_EQ(field, c.written) << testing::PrintToString(c.cell);
  }

  // Each cell is written twice, once before a comma and once before the CRLF, as both ends of a
  // field must survive. The first column numbers the rows from #0, so a shifted record shows at
  // once.
  std::vector<std::vector<std::string>> rows;
  for (const Case& c : cases)
    rows.push_back({"#" + std::to_string(rows.size()), c.cell, c.cell});
  const std::string file = csvDocument({"Row", "A", "B"}, textRows(rows));
  const Records records = readCsv(body(file));
  // One more than the cases, for the headings. The assertion also keeps the indexing below within
  // the records.
  ASSERT_EQ(records.size(), cases.size() + 1);
  EXPECT_EQ(records[0], (std::vector<std::string>{"Row", "A", "B"}));
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(records[i + 1], (std::vector<std::string>{"#" + std::to_string(i), cases[i].readBack,
                                                        cases[i].readBack}))
        << testing::PrintToString(cases[i].cell);
}

TEST(CsvTable, NoRowsGivesTheHeadingsAloneAndPicturesGiveEmptyCells) {
  // Even without rows the heading line ends with CRLF, as each record must.
  EXPECT_EQ(csvDocument({"Name", "Notes"}, textRows({})), std::string(kBom) + "Name,Notes\r\n");
  // A glyph has no text, so its field is empty but its comma stays, which keeps the name under its
  // own heading. One row is announced, so the generator needs no position.
  DatasheetRows mixed{1, [] {
                        return DatasheetRow{runtime::DatasheetGlyph{0xE56C}, std::string("x")};
                      }};
  EXPECT_EQ(csvDocument({"Logo", "Name"}, std::move(mixed)),
            std::string(kBom) + "Logo,Name\r\n,x\r\n");
}

TEST(CsvRows, BusinessesWithAbsentFieldsAndTheLogoAddress) {
  // The second business has nothing but an id, which shows how absent fields come out. A phone of
  // \"-\" and notes of \"=1+1\" bring the apostrophe rule to real columns.
  const std::vector<Business> businesses{
      {.id = 7,
       .name = "Caf\u00e9 \"Le Coin\"",
       .description = "Bread,\ncakes",
       .type = BusinessType::food,
       .website = "https://cafe.example",
       .contactName = "Zo\u00eb",
       .contactEmail = "zoe@cafe.example",
       .contactPhone = "-",
       .notes = "=1+1"},
      {.id = 12},
  };
  // Headings and rows must be given the same column list in the same order; otherwise values would
  // stand under the wrong heading.
  const auto columns =
      sortDataTypesBusiness({kDataTypesBusiness.begin(), kDataTypesBusiness.end()});
  const std::string file =
      csvDocument(businessHeadings(columns),
                  businessTextRows(businesses, columns, "https://d.example/kivo-api"));
  // The file is kept in a named string because body() returns a view into it, which a temporary
  // could not back beyond this statement.
  const Records records = readCsv(body(file));
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0],
            (std::vector<std::string>{"Logo", "Name", "Description", "Type", "Website",
                                      "Contact Name", "Contact Email", "Contact Phone", "Notes"}));
  // The logo cell is the API address, then /logos/ and the id, here 7. The type appears as its
  // label, and the line break in the description survives inside quotes.
  EXPECT_EQ(records[1],
            (std::vector<std::string>{"https://d.example/kivo-api/logos/7", "Caf\u00e9 \"Le Coin\"",
                                      "Bread,\ncakes", "Food Related", "https://cafe.example",
                                      "Zo\u00eb", "zoe@cafe.example", "'-", "'=1+1"}));
  // The logo address needs only the id, so it is filled even for a business with no other data.
  EXPECT_EQ(records[2], (std::vector<std::string>{"https://d.example/kivo-api/logos/12", "", "", "",
                                                  "", "", "", "", ""}))
      << "absent fields are empty cells";
}

TEST(CsvExport, FileNameLikeTheDatasheetsWithItsOwnExtension) {
  // Chosen to show the padding: hour 15 becomes 3 with PM, minute 5 becomes 05, while month 3
  // stays a single digit.
  const ExportMoment moment{.year = 2024, .month = 3, .day = 14, .hour = 15, .minute = 5};
  EXPECT_EQ(exportFileName(ExportKind::businesses, moment, ExportFormat::csv),
            "Business Data - 3-14-2024 3:05PM.csv");
  EXPECT_EQ(exportFileName(ExportKind::jobs, moment, ExportFormat::csv),
            "Job Listing Data - 3-14-2024 3:05PM.csv");
  // Without a format the name is that of the PDF, so callers that name no format get the
  // datasheet.
  EXPECT_EQ(exportFileName(ExportKind::jobs, moment), "Job Listing Data - 3-14-2024 3:05PM.pdf");
}

// Records what it is asked to save; writes nothing.
class SavingPrinter : public runtime::DatasheetPrinter {
 public:
  std::shared_ptr<runtime::DatasheetPrintJob> print(runtime::Datasheet, std::string) override {
    // Counted only to prove that a spreadsheet export never takes the PDF path.
    ++printed;
    return std::make_shared<Job>();
  }
  std::shared_ptr<runtime::DatasheetPrintJob> save(std::string fileName,
                                                   std::function<std::string()> contents) override {
    names.push_back(std::move(fileName));
    // The contents are produced at once, inside save(), so a test can read the file as soon as the
    // call that led here returns.
    files.push_back(contents());
    return std::make_shared<Job>();
  }
  void openWithDefault(const std::string&) override {}

  int printed = 0;
  std::vector<std::string> names;
  std::vector<std::string> files;

 private:
  struct Job : runtime::DatasheetPrintJob {
    void cancel() override {}
  };
};

TEST(CsvExport, JobColumnsInTheirFixedOrderAllWhenNoneIsChosen) {
  // Able has two listings and Zed one, so an export has three rows: one for each listing, with the
  // business name repeated. Zed's listing has only a name, which leaves its other cells empty.
  auto entries = std::make_shared<std::vector<Business>>(std::vector<Business>{
      {.id = 3,
       .name = "Able",
       .listings = std::vector<JobListing>{{.name = "Stocker",
                                            .description = "Shelves",
                                            .type = JobType::retail,
                                            .offerType = OfferType::internship},
                                           {.name = "Baker",
                                            .description = "Bread",
                                            .type = JobType::foodService,
                                            .offerType = OfferType::job,
                                            .wage = "$15",
                                            .link = "https://able.example/jobs"}}},
      {.id = 1, .name = "Zed", .listings = std::vector<JobListing>{{.name = "Greeter"}}}});
  // A generation is given a client, but the rows of a job export come from the entries, so no
  // server has to listen at this address.
  const ApiClient api(
      {.apiAddress = "http://127.0.0.1:9/kivo-api", .jwt = [] { return std::nullopt; }});
  auto printer = std::make_shared<SavingPrinter>();
  struct Case {
    ColumnChoice<J> choice;
    Records expected;
  };
  // An empty choice stands for all seven columns. The second case names link, wage and business
  // name in that order, yet expects them in the fixed order of the headings.
  const std::vector<Case> cases{
      {{},
       {{"Business Name", "Job Listing Name", "Description", "Job Type", "Offer Type",
         "Wage Information", "Additional Info Link"},
        {"Able", "Stocker", "Shelves", "Retail", "Internship", "", ""},
        {"Able", "Baker", "Bread", "Food Service", "Job", "$15", "https://able.example/jobs"},
        {"Zed", "Greeter", "", "", "", "", ""}}},
      {{J::link, J::wage, J::businessName},
       {{"Business Name", "Wage Information", "Additional Info Link"},
        {"Able", "", ""},
        {"Able", "$15", "https://able.example/jobs"},
        {"Zed", "", ""}}},
  };
  for (const Case& c : cases) {
    DatasheetGeneration generation(
        {.api = &api, .printer = printer, .fontService = {}, .logoSvg = {}},
        {.documentType = ExportKind::jobs,
         .entries = entries,
         .businessColumns = {},
         .jobColumns = c.choice,
         .format = ExportFormat::csv});
    // The file is saved before start() returns, since nothing has to be fetched; that is why the
    // checks follow without running the main loop.
    generation.start();
    ASSERT_FALSE(printer->files.empty());
    // The printer is shared by the cases and keeps the earlier files, so the last one belongs to
    // this case.
    EXPECT_EQ(readCsv(body(printer->files.back())), c.expected);
    EXPECT_TRUE(printer->names.back().starts_with("Job Listing Data - ")) << printer->names.back();
    EXPECT_TRUE(printer->names.back().ends_with(".csv")) << printer->names.back();
  }
  EXPECT_EQ(printer->printed, 0) << "no PDF made on the way";
}

}  // namespace
}  // namespace kivo
