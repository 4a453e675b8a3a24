// The datasheet as it comes out of the printing plug-in, read back with
// poppler: pages, headings, header, column order, fonts, long rows; and the
// private folder the file goes into.
#include "plugins/printing/datasheet_pdf.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <gtest/gtest.h>
#include <poppler.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <thread>

#include "plugins/printing/document_fonts.h"
#include "plugins/printing/pdf_datasheet_printer.h"
#include "plugins/printing/private_folder.h"
#include "tests/api/test_server.h"
#include "tests/main_loop.h"
#include "tests/std_regex.h"
#include "tests/temp_dir.h"

namespace kivo::printing {
namespace {

namespace fs = std::filesystem;
using kivo::test::runUntil;
using kivo::test::TempDir;
using runtime::Datasheet;
using runtime::DatasheetCell;

struct Unref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
using PagePtr = std::unique_ptr<PopplerPage, Unref>;

// Has the signature of a cairo write function. `closure` must point to a std::string, to which
// each block is appended; it reports success in every case, so the writer never sees an output
// error.
cairo_status_t appendTo(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// Reads a finished PDF from memory. `document` is null when poppler cannot parse the bytes, and
// the methods do not check for it, so tests look at it right after construction.
struct Pdf {
  explicit Pdf(std::string bytes) : bytes_(std::move(bytes)) {
    // g_bytes_new copies the bytes, and the document keeps its own reference to them, so `data`
    // can be released at the end of the constructor.
    g_autoptr(GBytes) data = g_bytes_new(bytes_.data(), bytes_.size());
    document = poppler_document_new_from_bytes(data, nullptr, nullptr);
  }
  ~Pdf() { g_clear_object(&document); }
  Pdf(const Pdf&) = delete;
  Pdf& operator=(const Pdf&) = delete;

  [[nodiscard]] int pages() const { return poppler_document_get_n_pages(document); }
  // Pages count from 0. poppler hands the text over to the caller, and the result is copied into
  // the string before g_autofree frees it.
  [[nodiscard]] std::string text(int page) const {
    PagePtr p(poppler_document_get_page(document, page));
    g_autofree char* text = poppler_page_get_text(p.get());
    return text != nullptr ? text : "";
  }
  // Where `needle` stands on `page`, in points from the top left; none when absent.
  [[nodiscard]] std::vector<PopplerRectangle> find(int page, const char* needle) const {
    PagePtr p(poppler_document_get_page(document, page));
    double width = 0;
    double height = 0;
    poppler_page_get_size(p.get(), &width, &height);
    std::vector<PopplerRectangle> found;
    GList* matches =
        poppler_page_find_text_with_options(p.get(), needle, POPPLER_FIND_CASE_SENSITIVE);
    for (GList* m = matches; m != nullptr; m = m->next) {
      // The list and its rectangles belong to the caller: each rectangle is copied, turned over
      // and freed, then the list itself. On a page 612 high, a match from y 500 to 512 becomes 100
      // to 112, so a smaller y1 stands higher.
      auto rect = *static_cast<PopplerRectangle*>(m->data);
      // poppler counts y from the bottom.
      found.push_back({rect.x1, height - rect.y2, rect.x2, height - rect.y1});
      poppler_rectangle_free(static_cast<PopplerRectangle*>(m->data));
    }
    g_list_free(matches);
    return found;
  }
  [[nodiscard]] int images(int page) const {
    PagePtr p(poppler_document_get_page(document, page));
    GList* mapping = poppler_page_get_image_mapping(p.get());
    const int count = static_cast<int>(g_list_length(mapping));
    poppler_page_free_image_mapping(mapping);
    return count;
  }

  PopplerDocument* document = nullptr;

 private:
  std::string bytes_;
};

// The numbers after each `prefix` in `text`, in order.
std::vector<int> numbered(const std::string& text, const std::string& prefix) {
  std::vector<int> found;
  // `prefix` goes into the pattern unescaped, so it must hold no regex characters. With "gamma"
  // the text "gamma3 x gamma12" gives 3 and 12.
  const std::regex pattern(prefix + "([0-9]+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    found.push_back(std::stoi((*it)[1]));
  return found;
}

std::vector<int> numbers(int count) {
  std::vector<int> all(static_cast<std::size_t>(count));
  std::iota(all.begin(), all.end(), 0);
  return all;
}

using Rows = std::vector<std::vector<DatasheetCell>>;

Datasheet withRows(Datasheet sheet, Rows rows) {
  // Set before the rows move into the closure. The closure carries its own position, so a copied
  // sheet reads on from where the original stood; at() throws if more than rowCount rows are asked
  // for.
  sheet.rowCount = rows.size();
  sheet.nextRow = [rows = std::move(rows), at = std::size_t{0}]() mutable { return rows.at(at++); };
  return sheet;
}

class DatasheetPdf : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string failure;
    // A fatal failure here skips the test body but not TearDown, where g_clear_object accepts the
    // null map.
    auto files = installedDocumentFonts(failure);
    ASSERT_TRUE(files) << failure;
    fonts_ = newDocumentFontMap(*files, failure);
    ASSERT_NE(fonts_, nullptr) << failure;
  }
  void TearDown() override { g_clear_object(&fonts_); }

  std::unique_ptr<Pdf> write(Datasheet sheet, int* pagesReported = nullptr) {
    std::string bytes;
    // The result holds a message on failure and is empty on success. The callback overwrites the
    // count at each report, so `pagesReported` ends with the last one, which the first test
    // compares with the real page count.
    const auto failure = writeDatasheetPdf(sheet, fonts_, appendTo, &bytes, [&](int pages) {
      if (pagesReported != nullptr)
        *pagesReported = pages;
      return true;
    });
    EXPECT_FALSE(failure) << *failure;
    // Setting DATASHEET_TEST_KEEP to an existing folder keeps each PDF there, named after its
    // test; a second write in the same test replaces the first. This must come before the bytes
    // are moved out.
    if (const char* keep = g_getenv("DATASHEET_TEST_KEEP"))
      std::ofstream(std::string(keep) + "/" +
                        ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdf",
                    std::ios::binary)
          << bytes;
    auto pdf = std::make_unique<Pdf>(std::move(bytes));
    EXPECT_NE(pdf->document, nullptr);
    return pdf;
  }

  // Row 0 holds "row0", an empty cell and "gamma0", and so on, so both order and column can be
  // checked from the text. Tests with rows of their own start from sheet(0) and replace them
  // through withRows().
  static Datasheet sheet(std::size_t rows) {
    Datasheet sheet{.fileName = "x.pdf",
                    .title = "Business Datasheet",
                    .stamp = "Generated on 3/14/2024 at 3:05PM",
                    .logoSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="80" height="40">
                                  <rect width="80" height="40" fill="#123"/></svg>)",
                    .columnWidths = {1, 1, 2},
                    .headings = {"Alpha", "Beta", "Gamma"}};
    Rows body;
    for (std::size_t i = 0; i < rows; ++i)
      body.push_back({std::string("row") + std::to_string(i), std::string(),
                      std::string("gamma") + std::to_string(i)});
    return withRows(std::move(sheet), std::move(body));
  }

  PangoFontMap* fonts_ = nullptr;
};

TEST_F(DatasheetPdf, HeadingsOnEveryPageHeaderOnTheFirstOnly) {
  int reported = 0;
  auto pdf = write(sheet(120), &reported);
  ASSERT_GE(pdf->pages(), 3);
  EXPECT_EQ(reported, pdf->pages());
  for (int page = 0; page < pdf->pages(); ++page) {
    SCOPED_TRACE(page);
    // Exactly one match is possible although the cells hold "gamma0" and so on, because the search
    // minds the case.
    for (const char* heading : {"Alpha", "Beta", "Gamma"})
      EXPECT_EQ(pdf->find(page, heading).size(), 1u) << heading;
    const bool first = page == 0;
    EXPECT_EQ(!pdf->find(page, "Business Datasheet").empty(), first);
    EXPECT_EQ(!pdf->find(page, "Generated on 3/14/2024 at 3:05PM").empty(), first);
  }
  PagePtr page(poppler_document_get_page(pdf->document, 0));
  double width = 0;
  double height = 0;
  poppler_page_get_size(page.get(), &width, &height);
  // US Letter lying on its side: 11 by 8.5 inches at 72 points an inch.
  EXPECT_EQ(width, 792);
  EXPECT_EQ(height, 612);
  // Every row once, in order: the last row is on the last page.
  EXPECT_NE(pdf->text(pdf->pages() - 1).find("gamma119"), std::string::npos);
  std::string all;
  for (int p = 0; p < pdf->pages(); ++p)
    all += pdf->text(p);
  EXPECT_EQ(numbered(all, "gamma"), numbers(120));
}

TEST_F(DatasheetPdf, ColumnsInOrderWithinTheMarginsAndEmptyCellsKeepTheirPlace) {
  auto pdf = write(sheet(2));
  // The table is 792 - 2 * 24 = 744 points wide, and one share of the four is 186. With 4 points
  // between a column's edge and its text, Beta is expected at 214 and Gamma at 400.
  const auto alpha = pdf->find(0, "Alpha").at(0);
  const auto beta = pdf->find(0, "Beta").at(0);
  const auto gamma = pdf->find(0, "Gamma").at(0);
  // Widths 1 : 1 : 2 of 744 points from the margin at 24.
  EXPECT_NEAR(alpha.x1, 24 + 4, 1.5);
  EXPECT_NEAR(beta.x1, 24 + 186 + 4, 1.5);
  EXPECT_NEAR(gamma.x1, 24 + 372 + 4, 1.5);
  // The middle cell of each row is empty; the third stays in the third column.
  const auto cell = pdf->find(0, "gamma1").at(0);
  EXPECT_NEAR(cell.x1, gamma.x1, 0.5);
  EXPECT_GT(cell.y1, pdf->find(0, "gamma0").at(0).y1) << "rows top to bottom";
  // The header stands above the table.
  EXPECT_LT(pdf->find(0, "Business Datasheet").at(0).y2, alpha.y1);
}

TEST_F(DatasheetPdf, FontsEmbeddedAsSubsets) {
  // One row for each kind of middle cell: empty text, a glyph from the icon font, and a picture
  // with one pixel where 2 by 2 needs four. The glyph is what brings the second font into the
  // file.
  Rows rows{{std::string("a"), std::string(), std::string("c")},
            {std::string("a"), runtime::DatasheetGlyph{0xE56C}, std::string("c")},
            // Pixels that do not fill the picture's size draw nothing.
            {std::string("a"), runtime::DatasheetImage{2, 2, {0xFF000000}}, std::string("c")}};
  auto pdf = write(withRows(sheet(0), std::move(rows)));
  PopplerFontInfo* info = poppler_font_info_new(pdf->document);
  PopplerFontsIter* iter = nullptr;
  std::set<std::string> names;
  // Besides filling `iter`, the scan must find a font, since the do loop reads the first one
  // without a check.
  ASSERT_TRUE(poppler_font_info_scan(info, pdf->pages(), &iter));
  do {
    const std::string name = poppler_fonts_iter_get_name(iter);
    EXPECT_TRUE(poppler_fonts_iter_is_embedded(iter)) << name;
    EXPECT_TRUE(poppler_fonts_iter_is_subset(iter)) << name;
    // A subset's name has a tag in front, as in "ABCDEF+NotoSansDisplay-Medium". Without a plus
    // sign, npos + 1 wraps to 0 and the whole name is kept.
    names.insert(name.substr(name.find('+') + 1));
  } while (poppler_fonts_iter_next(iter));
  poppler_fonts_iter_free(iter);
  g_object_unref(info);
  EXPECT_TRUE(names.contains("NotoSansDisplay-Medium")) << testing::PrintToString(names);
  EXPECT_TRUE(names.contains("MaterialIcons-Regular")) << testing::PrintToString(names);
  EXPECT_EQ(pdf->images(0), 0);
}

// The counterpart of the short picture above: 96 * 48 = 4608 pixels fill the stated size exactly,
// so the page has one image.
TEST_F(DatasheetPdf, PicturesAreDrawn) {
  // A fitted 2 by 1 picture, opaque red.
  Rows rows{{std::string("a"),
             runtime::DatasheetImage{96, 48, std::vector<std::uint32_t>(96 * 48, 0xFFFF0000)}}};
  auto pdf = write(withRows(sheet(0), std::move(rows)));
  EXPECT_EQ(pdf->images(0), 1);
}

TEST_F(DatasheetPdf, ARowTallerThanAPageRunsOnOverTheNextPages) {
  std::string words;
  // Numbered words make the long cell checkable: a piece lost or repeated at a break shows up in
  // the sequence 0 to 2999.
  for (int i = 0; i < 3000; ++i)
    words += "word" + std::to_string(i) + " ";
  Rows rows{{words, std::string(), std::string("gamma0")},
            {std::string("after"), std::string(), std::string("end")}};
  auto pdf = write(withRows(sheet(0), std::move(rows)));
  ASSERT_GE(pdf->pages(), 3);
  std::string all;
  for (int page = 0; page < pdf->pages(); ++page) {
    EXPECT_EQ(pdf->find(page, "Alpha").size(), 1u) << page;
    all += pdf->text(page);
  }
  // Nothing of the text is lost at a page break, nothing is doubled.
  EXPECT_EQ(numbered(all, "word"), numbers(3000));
  EXPECT_LT(all.find("word2999"), all.find("after"));
  // The short cells of the tall row stand in its first part only.
  EXPECT_FALSE(pdf->find(0, "gamma0").empty());
}

TEST(FontFileAddress, PicksATrueTypeSourceOverHttp) {
  struct Case {
    const char* stylesheet;
    const char* address;  // nullptr: none
  };
  const char* base = "http://fonts.test/css2?family=X";
  // Covers how an address is resolved and which ones are refused. "/s/a.ttf" goes to the root of
  // the stylesheet's origin, and the relative "b.otf" to the stylesheet's own folder, with its
  // query dropped. Where several sources are listed, the woff2 one is passed over for the TrueType
  // one. A file: address or woff2 alone gives none.
  for (const auto& c : {
           Case{"src: url(http://fonts.test/a.ttf) format('truetype');", "http://fonts.test/a.ttf"},
           Case{"src: url(https://f.test/a.woff2) format('woff2'), url('/s/a.ttf') "
                "format(\"truetype\");",
                "http://fonts.test/s/a.ttf"},
           Case{"src: url(b.otf);", "http://fonts.test/b.otf"},
           Case{"src: url(file:///etc/passwd) format('truetype');", nullptr},
           Case{"src: url(http://f.test/a.woff2) format('woff2');", nullptr},
           Case{"nothing here", nullptr},
       }) {
    const auto address = fontFileAddress(c.stylesheet, base);
    if (c.address == nullptr)
      EXPECT_FALSE(address) << c.stylesheet << " gave " << *address;
    else
      EXPECT_EQ(address.value_or("(none)"), c.address) << c.stylesheet;
  }
}

TEST(PrivateFolderTest, CreatedPrivateAndRefusedWhenALinkOrAFile) {
  TempDir temp;
  std::string failure;
  const std::string path = temp.in("velmora-test");
  {
    // The folder object is closed at the end of the block, so the checks that follow see what
    // open() left on disk.
    auto folder = PrivateFolder::open(path, failure);
    ASSERT_TRUE(folder) << failure;
  }
  struct stat status {};
  // lstat looks at the path itself and does not follow a link; the mask 0777 below leaves only the
  // permission bits.
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u);

  // An existing folder with wider permissions is accepted, but tightened from 0755 back to 0700.
  chmod(path.c_str(), 0755);
  ASSERT_TRUE(PrivateFolder::open(path, failure));
  ASSERT_EQ(lstat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0700u) << "our own folder is closed to others";

  const std::string link = temp.in("link");
  // The link leads to a folder that open() has just accepted, so the refusal is for the link
  // alone.
  ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
  EXPECT_FALSE(PrivateFolder::open(link, failure));
  EXPECT_NE(failure.find("link"), std::string::npos) << failure;

  const std::string file = temp.in("file");
  std::ofstream(file) << "x";
  EXPECT_FALSE(PrivateFolder::open(file, failure));
}

// Restores an environment variable when the test ends.
class EnvironmentValue {
 public:
  // Keeps the pointer, not a copy of the name, so the name must outlive the object; a string
  // literal does.
  explicit EnvironmentValue(const char* name) : name_(name) {
    // An unset variable leaves saved_ empty, which the destructor tells apart from one set to an
    // empty string.
    if (const char* value = g_getenv(name))
      saved_ = value;
  }
  ~EnvironmentValue() {
    if (saved_)
      g_setenv(name_, saved_->c_str(), TRUE);
    else
      g_unsetenv(name_);
  }
  EnvironmentValue(const EnvironmentValue&) = delete;
  EnvironmentValue& operator=(const EnvironmentValue&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

TEST(PrivateFolderTest, TheDefaultIsTheRuntimeFolderOrAFreshOneNeverAGuessableName) {
  EnvironmentValue restore("XDG_RUNTIME_DIR");
  TempDir runtime;
  g_setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), TRUE);
  EXPECT_EQ(PrivateFolder::defaultPath(), runtime.in("velmora"));

  // Without a runtime folder (or with a relative one), another user could
  // have made a folder of a predictable name in the shared temporary folder.
  for (const char* unusable : {static_cast<const char*>(nullptr), "relative/run"}) {
    if (unusable != nullptr)
      g_setenv("XDG_RUNTIME_DIR", unusable, TRUE);
    else
      g_unsetenv("XDG_RUNTIME_DIR");
    const std::string path = PrivateFolder::defaultPath();
    SCOPED_TRACE(path);
    EXPECT_EQ(fs::path(path).parent_path(), fs::path(g_get_tmp_dir()));
    EXPECT_NE(fs::path(path).filename(), "velmora-" + std::to_string(getuid()));
    struct stat status {};
    ASSERT_EQ(lstat(path.c_str(), &status), 0) << "made at once, so nobody can take the name";
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_EQ(status.st_uid, geteuid());
    EXPECT_EQ(PrivateFolder::defaultPath(), path) << "one folder for the whole run";
  }
  // The variable still holds "relative/run" here, so this names the fallback in the temporary
  // folder; remove() deletes a folder only if it is empty.
  fs::remove(PrivateFolder::defaultPath());
}

TEST(PrivateFolderTest, AFileAppearsWhole) {
  TempDir temp;
  std::string failure;
  auto folder = PrivateFolder::open(temp.in("out"), failure);
  ASSERT_TRUE(folder) << failure;
  // An old file of the same name must still be there after a dropped attempt, and be replaced by
  // commit().
  std::ofstream(folder->path() + "/Sheet.pdf") << "old";
  {
    // Goes out of scope without commit(), which must remove what was written so far.
    auto dropped = PendingFile::create(*folder, "Sheet.pdf", failure);
    ASSERT_TRUE(dropped) << failure;
    ASSERT_TRUE(dropped->write("half", failure));
  }
  auto entries = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder->path()))
      names.insert(entry.path().filename());
    return names;
  };
  EXPECT_EQ(entries(), std::set<std::string>{"Sheet.pdf"}) << "a dropped file leaves nothing";

  auto file = PendingFile::create(*folder, "Sheet.pdf", failure);
  ASSERT_TRUE(file->write("new", failure));
  const auto path = file->commit(failure);
  ASSERT_TRUE(path) << failure;
  EXPECT_EQ(*path, folder->path() + "/Sheet.pdf");
  std::ifstream in(*path);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "new");
  EXPECT_EQ(entries(), std::set<std::string>{"Sheet.pdf"});
  EXPECT_FALSE(PendingFile::create(*folder, "../escape.pdf", failure));
}

// What the web-font service below offers instead of the installed files.
struct FontOffer {
  // What the stylesheets name, relative to the stylesheet or absolute
  // ("{origin}" stands for the server's own origin).
  std::string textAddress = "t.ttf";
  std::string iconAddress = "i.ttf";
  // Font files answer with a redirect to this address instead.
  std::optional<std::string> redirectTo{};
  // The files sent for the text and the icon font; empty: the installed ones.
  std::string textFile{};
  std::string iconFile{};
};

// A web-font service on 127.0.0.1 that offers the installed files, or what a
// test makes it offer instead.
class FontServer {
 public:
  // Both handlers capture `this`, so the object must stay where it was built.
  explicit FontServer(FontOffer offer = {}) : offer_(std::move(offer)) {
    std::string failure;
    const auto installed = installedDocumentFonts(failure);
    if (offer_.textFile.empty())
      offer_.textFile = installed->text;
    if (offer_.iconFile.empty())
      offer_.iconFile = installed->icons;
    server_.setReply({.status = 404});
    server_.answer("/fonts/css2", [this](const test::RecordedRequest& request) {
      // The family asked for decides the stylesheet: a name starting with "Noto" gets the text
      // font's address, anything else, a missing parameter included, the icon font's.
      const auto family = request.query.find("family");
      const bool text = family != request.query.end() && family->second.starts_with("Noto");
      std::string address = text ? offer_.textAddress : offer_.iconAddress;
      // 8 is the length of "{origin}". A test describes its offer before this server exists, so
      // the mark is replaced only when a request comes.
      if (const auto mark = address.find("{origin}"); mark != std::string::npos)
        address.replace(mark, 8, origin());
      // The stylesheet says truetype whatever file is offered, so a wrong file can be refused only
      // for its content.
      return test::ScriptedReply{
          .body = "@font-face { src: url(" + address + ") format('truetype'); }",
          .contentType = "application/octet-stream"};
    });
    server_.answer("/fonts/", [this](const test::RecordedRequest& request) {
      if (offer_.redirectTo)
        return test::ScriptedReply{.status = 302,
                                   .contentType = std::nullopt,
                                   .headers = {{"Location", *offer_.redirectTo}}};
      std::ifstream in(request.path == "/fonts/t.ttf" ? offer_.textFile : offer_.iconFile,
                       std::ios::binary);
      return test::ScriptedReply{.body = std::string(std::istreambuf_iterator<char>(in), {}),
                                 .contentType = "application/octet-stream"};
    });
  }

  [[nodiscard]] std::string origin() const { return server_.origin(); }
  [[nodiscard]] std::string base() const { return origin() + "/fonts"; }
  [[nodiscard]] int requests() const { return static_cast<int>(server_.requests().size()); }
  [[nodiscard]] int fontFileRequests() const { return requests() - server_.hits("/fonts/css2"); }

 private:
  FontOffer offer_;
  // Declared after offer_ and so destroyed before it: the handlers read offer_.
  test::TestServer server_;
};

struct Finished {
  std::optional<runtime::DatasheetOutcome> outcome;
  int pageReports = 0;
};

TEST(PdfDatasheetPrinterTest, FetchesTheFontsWritesTheFileAndReports) {
  TempDir temp;
  FontServer fonts;
  PdfDatasheetPrinter printer(temp.in("out"));
  Datasheet sheet = withRows({.fileName = "Business Data - 3-14-2024 3:05PM.pdf",
                              .title = "Business Datasheet",
                              .stamp = "Generated",
                              .logoSvg = "",
                              .columnWidths = {1},
                              .headings = {"Name"}},
                             Rows(200, {std::string("x")}));
  Finished finished;
  // `sheet` is passed as a copy because its file name is compared below. The handlers are
  // connected after the job has begun, so the test counts on signals coming only while runUntil()
  // runs the main loop.
  auto job = printer.print(sheet, fonts.base());
  job->signal_pages_written().connect([&](int) { ++finished.pageReports; });
  job->signal_finished().connect([&](const runtime::DatasheetOutcome& o) { finished.outcome = o; });
  runUntil([&] { return finished.outcome.has_value(); });
  ASSERT_TRUE(finished.outcome);
  ASSERT_TRUE(finished.outcome->path) << finished.outcome->failure;
  EXPECT_EQ(*finished.outcome->path, temp.in("out/") + sheet.fileName);
  EXPECT_GE(finished.pageReports, 1);
  EXPECT_EQ(fonts.requests(), 4) << "two stylesheets, two font files";
  std::ifstream in(*finished.outcome->path, std::ios::binary);
  Pdf pdf(std::string(std::istreambuf_iterator<char>(in), {}));
  ASSERT_NE(pdf.document, nullptr);
  EXPECT_GE(pdf.pages(), 2);
}

// fetchDocumentFonts blocks: it runs on a thread of its own while this one
// serves the fonts.
std::optional<DocumentFontFiles> fetchFontsFrom(const FontServer& server,
                                                const PrivateFolder& folder, std::string& failure) {
  std::optional<DocumentFontFiles> files;
  // `files` is written by the other thread and read here only after join(); `done` alone is
  // watched meanwhile, which is why it is atomic.
  std::atomic<bool> done = false;
  std::thread fetching([&] {
    files = fetchDocumentFonts(server.base(), folder, nullptr, failure);
    done = true;
  });
  // Runs the main loop so the server can answer. Joining at once would hang: the fetch would wait
  // for the server, and the server for this thread.
  runUntil([&] { return done.load(); });
  fetching.join();
  return files;
}

TEST(DocumentFonts, OnlyFilesOfTheFamilyFromTheServicesOwnOrigin) {
  std::string failure;
  const auto installed = installedDocumentFonts(failure);
  ASSERT_TRUE(installed) << failure;
  FontServer elsewhere;
  struct Case {
    const char* name;
    FontOffer offer;
    bool taken;
  };
  const std::string woff =
      "/usr/share/fonts/woff/material-design-icons-iconfont/"
      "MaterialIcons-Regular.woff";
  // `taken` tells whether the fonts are accepted. For the other host name, substr(17) cuts the
  // scheme, the numeric host and the colon from the origin and keeps the port, so the address
  // reaches the same foreign server under the name localhost. The last three offer a right address
  // with a wrong file: the icon font as the text font, a woff file, and an empty one.
  const Case cases[] = {
      {"RelativeAddressOfTheService", {}, true},
      {"AbsoluteAddressOfTheService", {.textAddress = "{origin}/fonts/t.ttf"}, true},
      {"AnotherOrigin", {.textAddress = elsewhere.origin() + "/fonts/t.ttf"}, false},
      {"AnotherHostNameForTheSameMachine",
       {.textAddress = "http://localhost:" + elsewhere.origin().substr(17) + "/fonts/t.ttf"},
       false},
      {"RedirectedOffTheService", {.redirectTo = elsewhere.base() + "/t.ttf"}, false},
      {"AnotherFamily", {.textFile = installed->icons}, false},
      {"AWebFormat", {.iconFile = woff}, false},
      {"NoFontAtAll", {.textFile = "/dev/null"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so no file fetched earlier can be found again.
    TempDir temp;
    auto folder = PrivateFolder::open(temp.in("fonts"), failure);
    ASSERT_TRUE(folder) << failure;
    FontServer server(c.offer);
    failure.clear();
    const auto files = fetchFontsFrom(server, *folder, failure);
    EXPECT_EQ(files.has_value(), c.taken) << failure;
  }
  // A refused address or redirect must not even be requested, so the foreign server has seen no
  // font file request after all the cases.
  EXPECT_EQ(elsewhere.fontFileRequests(), 0) << "nothing is fetched off the service";
}

TEST(PdfDatasheetPrinterTest, TheServicesEndStopsTheWorkerAndWaitsForIt) {
  TempDir temp;
  auto printer = std::make_unique<PdfDatasheetPrinter>(temp.in("out"));
  // With 20000 rows the worker is still writing after its first page report.
  Datasheet sheet = withRows({.fileName = "Big.pdf",
                              .title = "T",
                              .stamp = "S",
                              .logoSvg = "",
                              .columnWidths = {1},
                              .headings = {"Name"}},
                             Rows(20000, {std::string("x")}));
  // Held by the rows, which only the worker holds once printing starts.
  auto token = std::make_shared<int>(0);
  const std::weak_ptr<int> held = token;
  // The wrapper takes over both the old row function and the token, so the token lives exactly as
  // long as the sheet's rows do. The old function is moved into the closure before nextRow is
  // assigned.
  sheet.nextRow = [rows = std::move(sheet.nextRow), token = std::move(token)] { return rows(); };
  // Moved in, so this function keeps no copy of the rows that would hold the token.
  auto job = printer->print(std::move(sheet), "http://127.0.0.1:9/fonts");
  bool reported = false;
  job->signal_pages_written().connect([&](int) { reported = true; });
  runUntil([&] { return reported; });
  ASSERT_TRUE(reported);
  ASSERT_FALSE(held.expired());
  // The destructor has to wait for the worker: the next line looks at the token at once, with no
  // main loop in between.
  printer.reset();
  EXPECT_TRUE(held.expired()) << "the worker runs on after the service has gone";
  EXPECT_TRUE(fs::is_empty(temp.in("out")));
}

TEST(PdfDatasheetPrinterTest, CancelledWritesNothingAndSaysNothing) {
  TempDir temp;
  PdfDatasheetPrinter printer(temp.in("out"));
  Datasheet sheet = withRows({.fileName = "Big.pdf",
                              .title = "T",
                              .stamp = "S",
                              .logoSvg = "",
                              .columnWidths = {1},
                              .headings = {"Name"}},
                             Rows(20000, {std::string("x")}));
  bool emitted = false;
  // No font service here: the installed fonts stand in.
  auto job = printer.print(sheet, "http://127.0.0.1:9/fonts");
  job->signal_finished().connect([&](const runtime::DatasheetOutcome&) { emitted = true; });
  bool reported = false;
  job->signal_pages_written().connect([&](int) { reported = true; });
  // Cancelling only after the first report means that the worker has already begun on the pages.
  runUntil([&] { return reported; });
  ASSERT_TRUE(reported);
  job->cancel();
  // The worker notices at the next page; give it time to clean up.
  runUntil([&] { return fs::is_empty(temp.in("out")); });
  EXPECT_TRUE(fs::is_empty(temp.in("out")));
  EXPECT_FALSE(emitted);
}

TEST(PdfDatasheetPrinterTest, AFolderThatIsALinkIsRefusedWithAMessage) {
  TempDir temp;
  const std::string elsewhere = temp.in("elsewhere");
  // The link leads to a real, empty folder, so the link itself is the reason for the refusal, and
  // a file written through it would show up there.
  fs::create_directory(elsewhere);
  const std::string link = temp.in("out");
  ASSERT_EQ(symlink(elsewhere.c_str(), link.c_str()), 0);
  PdfDatasheetPrinter printer(link);
  Datasheet sheet{.fileName = "A.pdf",
                  .title = "T",
                  .stamp = "S",
                  .logoSvg = "",
                  .columnWidths = {1},
                  .headings = {"Name"}};
  std::optional<runtime::DatasheetOutcome> outcome;
  auto job = printer.print(sheet, "");
  job->signal_finished().connect([&](const runtime::DatasheetOutcome& o) { outcome = o; });
  runUntil([&] { return outcome.has_value(); });
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->path);
  EXPECT_NE(outcome->failure.find("link"), std::string::npos) << outcome->failure;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(PdfDatasheetPrinterTest, SavesAFileBesideTheDatasheetsReplacingOneOfTheSameName) {
  TempDir temp;
  PdfDatasheetPrinter printer(temp.in("out"));
  // Runs one save to its end; the job is held until then, and an empty result means that no
  // outcome came in time.
  auto save = [&](std::string bytes) {
    std::optional<runtime::DatasheetOutcome> outcome;
    auto job = printer.save("Job Listing Data - 3-14-2024 3:05PM.csv",
                            [bytes = std::move(bytes)] { return bytes; });
    job->signal_finished().connect([&](const runtime::DatasheetOutcome& o) { outcome = o; });
    runUntil([&] { return outcome.has_value(); });
    return outcome;
  };
  ASSERT_TRUE(save("first"));
  // The length counts bytes: 3 for the mark, 4 for Name, 2 for CRLF, 3 for Caf, 2 for the accented
  // letter and 2 for CRLF make 16.
  const auto outcome = save(std::string("\xEF\xBB\xBFName\r\nCaf\xC3\xA9\r\n", 16));
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->path) << outcome->failure;
  EXPECT_EQ(*outcome->path, temp.in("out/Job Listing Data - 3-14-2024 3:05PM.csv"));
  std::ifstream in(*outcome->path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}),
            std::string("\xEF\xBB\xBFName\r\nCaf\xC3\xA9\r\n", 16));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(temp.in("out")))
    names.push_back(entry.path().filename());
  EXPECT_EQ(names, std::vector<std::string>{"Job Listing Data - 3-14-2024 3:05PM.csv"})
      << "no temporary file left beside it";
  // Read and write for the owner alone, 0600; the mask leaves out the set-id and sticky bits.
  EXPECT_EQ(fs::status(*outcome->path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(PdfDatasheetPrinterTest, ASaveCancelledWhileItsTextIsMadeLeavesNothing) {
  TempDir temp;
  PdfDatasheetPrinter printer(temp.in("out"));
  // Atomic because the text is made on the worker's thread: the waiting loop below would block the
  // main loop for good if it ran here.
  std::atomic<bool> making{false};
  std::atomic<bool> cancelled{false};
  auto job = printer.save("A.csv", [&] {
    making = true;
    while (!cancelled)
      g_usleep(1000);
    return std::string("x");
  });
  bool emitted = false;
  job->signal_finished().connect([&](const runtime::DatasheetOutcome&) { emitted = true; });
  runUntil([&] { return making.load(); });
  job->cancel();
  // Set after cancel(), so the text can be returned only once the job is cancelled; the other way
  // round, the save might finish first.
  cancelled = true;
  // The text is made into a temporary file, which the worker drops as it ends.
  runUntil([&] { return fs::is_empty(temp.in("out")); });
  EXPECT_TRUE(fs::is_empty(temp.in("out")));
  EXPECT_FALSE(emitted);
}

}  // namespace
}  // namespace kivo::printing
