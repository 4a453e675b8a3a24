// The export's pure logic: columns, their order and widths, the rows, and
// the texts made from the moment of export.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <numeric>

#include "app/core/datasheet_generation.h"
#include "app/core/datasheet_logo.h"
#include "app/core/datasheet_rows.h"
#include "app/core/export_columns.h"
#include "app/core/export_moment.h"
#include "app/core/type_icons.h"

namespace kivo {
namespace {

using B = DataTypeBusiness;
using J = DataTypeJob;

// Checks the data behind an exported datasheet without drawing one. A choice of columns is sorted,
// then turned into headings, widths and rows, and the rows are pulled one after another; further
// tests cover file names, logos, the font service address and grouped numbers. Column order ties
// these together: cells and widths stand in the order of the columns passed in, so the row tests
// sort a choice first and then find cells by position. The helpers build encoded pictures as input
// or reduce results to plain values that compare easily.
std::vector<std::string> businessNames(const ColumnChoice<B>& columns) {
  std::vector<std::string> names;
  for (B column : columns)
    names.emplace_back(dataTypeFriendlyBusiness(column));
  return names;
}

TEST(ExportColumns, SortingFollowsTheFixedOrderWhateverTheOrderOfChoosing) {
  const ColumnChoice<B> chosen{B::notes, B::logo, B::contactPhone, B::name};
  EXPECT_EQ(businessNames(sortDataTypesBusiness(chosen)),
            (std::vector<std::string>{"Logo", "Name", "Contact Phone", "Notes"}));
  EXPECT_EQ(chosen.front(), B::notes) << "the choice itself is left as it was";

  // The whole table reversed is the input furthest from the fixed order. The expected names are
  // spelled out, so moving a column in the table itself also fails here.
  ColumnChoice<B> all(kDataTypesBusiness.rbegin(), kDataTypesBusiness.rend());
  EXPECT_EQ(businessNames(sortDataTypesBusiness(all)),
            (std::vector<std::string>{"Logo", "Name", "Description", "Type", "Website",
                                      "Contact Name", "Contact Email", "Contact Phone", "Notes"}));
  // Jobs are compared with their own table, so this checks the sorting but would not notice a
  // changed table order.
  ColumnChoice<J> jobs(kDataTypesJob.rbegin(), kDataTypesJob.rend());
  EXPECT_EQ(sortDataTypesJob(jobs), ColumnChoice<J>(kDataTypesJob.begin(), kDataTypesJob.end()));
  EXPECT_EQ(dataTypeFriendlyJob(J::wage), "Wage Information");
  EXPECT_EQ(dataTypeFriendlyJob(J::link), "Additional Info Link");
}

TEST(ExportColumns, ChoosingAndUnchoosingAColumnLeavesTheChoiceAsItWas) {
  ColumnChoice<B> choice{B::name, B::notes};
  setColumnChosen(choice, B::logo, true);
  // The repeated call finds the logo already chosen and must not add it twice. A new column goes
  // to the end of the choice, not to its sorted place, which is why sorting is a separate step.
  setColumnChosen(choice, B::logo, true);
  EXPECT_EQ(choice, (ColumnChoice<B>{B::name, B::notes, B::logo})) << "each column once";
  setColumnChosen(choice, B::logo, false);
  EXPECT_EQ(choice, (ColumnChoice<B>{B::name, B::notes}));
  setColumnChosen(choice, B::website, false);
  EXPECT_EQ(choice, (ColumnChoice<B>{B::name, B::notes})) << "removing an absent column";
}

TEST(ExportColumns, BusinessColumnWidths) {
  // Four columns have fixed widths: 32 + 68 + 72 + 76 = 248. That leaves 744 - 248 = 496 for the
  // others, shared in 7 parts because the description takes three and name, website, email and
  // notes take one each.
  const double unit = 496.0 / 7;
  struct Case {
    ColumnChoice<B> choice;
    std::vector<double> widths;
  };
  // The parts are shared among the flexible columns present: name and description split 744 into 1
  // + 3 parts, 186 and 558, while a lone website gets all that two fixed columns leave, 744 - 68 -
  // 76 = 600.
  const std::vector<Case> cases{
      {{kDataTypesBusiness.begin(), kDataTypesBusiness.end()},
       {32, unit, 3 * unit, 68, unit, 72, unit, 76, unit}},
      {{B::name, B::description}, {186, 558}},
      {{B::description}, {744}},
      {{B::type, B::website, B::contactPhone}, {68, 600, 76}},
      {{B::logo, B::type}, {32, 68}},
  };
  for (const auto& c : cases) {
    const auto widths = businessColumnSizes(c.choice);
    ASSERT_EQ(widths.size(), c.widths.size());
    for (std::size_t i = 0; i < widths.size(); ++i)
      EXPECT_NEAR(widths[i], c.widths[i], 1e-9) << businessNames(c.choice)[i];
  }
  // Fixed columns alone do not fill the width: the table scales them, ratio kept.
  const auto scaled = scaledToWidth(businessColumnSizes({B::logo, B::type}), kDatasheetTableWidth);
  // The two fixed widths add up to 100, so the factor is 7.44 and the columns become 238.08 and
  // 505.92.
  EXPECT_NEAR(scaled[0] + scaled[1], 744, 1e-9);
  EXPECT_NEAR(scaled[0] / scaled[1], 32.0 / 68.0, 1e-12);
}

TEST(ExportColumns, JobColumnWidthsAreSharesTheTableScales) {
  const auto all = jobColumnSizes({kDataTypesJob.begin(), kDataTypesJob.end()});
  // The shares need not add up to 1. Scaling divides by their sum, so the description's 0.3
  // becomes 744 * 0.3 / 1.25 = 178.56 and the wage's 0.15 becomes 89.28.
  EXPECT_NEAR(std::accumulate(all.begin(), all.end(), 0.0), 1.25, 1e-12);
  const auto scaled = scaledToWidth(all, kDatasheetTableWidth);
  EXPECT_NEAR(scaled[2], 744 * 0.3 / 1.25, 1e-9) << "description";
  EXPECT_NEAR(scaled[5], 744 * 0.15 / 1.25, 1e-9) << "wage";
  // With no columns there is no sum to divide by; the result is an empty list.
  EXPECT_EQ(scaledToWidth({}, 744), std::vector<double>{});
}

TEST(ExportMoment, TimeTextAndFileName) {
  struct Case {
    int hour;
    int minute;
    const char* time;
  };
  // The edges of the twelve-hour clock: hour 0 is written as 12 AM, hour 12 as 12 PM, and 13
  // starts again at 1. Minutes are padded to two digits, hours are not.
  for (const auto& c :
       {Case{12, 0, "12:00PM"}, Case{13, 0, "1:00PM"}, Case{9, 5, "9:05AM"}, Case{0, 30, "12:30AM"},
        Case{0, 7, "12:07AM"}, Case{11, 59, "11:59AM"}, Case{23, 10, "11:10PM"}}) {
    EXPECT_EQ(
        exportTimeText({.year = 2024, .month = 3, .day = 14, .hour = c.hour, .minute = c.minute}),
        c.time);
  }
  const ExportMoment moment{.year = 2024, .month = 3, .day = 14, .hour = 15, .minute = 5};
  // The date has dashes here and slashes in the stamp below, because a slash in a file name would
  // be read as a directory separator.
  EXPECT_EQ(exportFileName(ExportKind::businesses, moment), "Business Data - 3-14-2024 3:05PM.pdf");
  EXPECT_EQ(exportFileName(ExportKind::jobs, moment), "Job Listing Data - 3-14-2024 3:05PM.pdf");
  // A value that is none of the named kinds is treated as job listings.
  EXPECT_EQ(exportFileName(static_cast<ExportKind>(7),
                           {.year = 2025, .month = 12, .day = 1, .hour = 0, .minute = 0}),
            "Job Listing Data - 12-1-2025 12:00AM.pdf");
  EXPECT_EQ(exportTitle(ExportKind::businesses), "Business Datasheet");
  EXPECT_EQ(exportTitle(ExportKind::jobs), "Job Listing Datasheet");
  EXPECT_EQ(exportStamp(moment), "Generated on 3/14/2024 at 3:05PM");
}

// Pulls exactly `count` rows, since the count and not next() tells where the rows end. The source
// is taken by value, so pulling uses up this copy.
std::vector<DatasheetRow> drained(DatasheetRows rows) {
  std::vector<DatasheetRow> all;
  for (std::size_t i = 0; i < rows.count; ++i)
    all.push_back(rows.next());
  return all;
}

TEST(ExportRows, BusinessRowsWithAbsentValuesAndLogos) {
  const std::vector<Business> businesses{
      {.id = 1,
       .name = "Bakery",
       .description = "Bread",
       .type = BusinessType::food,
       .contactPhone = "(555) 010-2000"},
      {.id = 2, .name = "Odd One"},
  };
  // Sorted, the columns are logo, name, type, notes; the cell indexes 0 to 3 below rely on that
  // order.
  const auto columns = sortDataTypesBusiness({B::notes, B::type, B::name, B::logo});
  EXPECT_EQ(businessHeadings(columns), (std::vector<std::string>{"Logo", "Name", "Type", "Notes"}));
  const runtime::DatasheetImage picture{1, 1, {0xFF102030}};
  // Logos are matched to businesses by position: the bakery has none and the second business has
  // the picture.
  const std::vector<std::optional<runtime::DatasheetImage>> logos{std::nullopt, picture};
  const auto rows = drained(businessRows(businesses, columns, logos));
  ASSERT_EQ(rows.size(), 2u);
  // A refused logo gives the type's glyph.
  EXPECT_EQ(std::get<runtime::DatasheetGlyph>(rows[0][0]).codePoint, 0xE56Cu);
  EXPECT_EQ(std::get<std::string>(rows[0][1]), "Bakery");
  EXPECT_EQ(std::get<std::string>(rows[0][2]), "Food Related");
  EXPECT_EQ(std::get<std::string>(rows[0][3]), "") << "absent notes, empty cell";
  // A picture without a type has no glyph to fall back on.
  const auto& image = std::get<runtime::DatasheetImage>(rows[1][0]);
  EXPECT_EQ(image.pixels, picture.pixels);
  EXPECT_EQ(std::get<std::string>(rows[1][2]), "") << "no type, empty cell";
  // The datasheet's own glyph of each type: a shop front with an awning
  // (storefront) for a shop, where the screens show "store".
  struct GlyphCase {
    BusinessType type;
    char32_t codePoint;
  };
  for (const auto& [type, codePoint] :
       {GlyphCase{BusinessType::food, 0xE56C}, GlyphCase{BusinessType::shop, 0xEA12},
        GlyphCase{BusinessType::outdoors, 0xEA99}, GlyphCase{BusinessType::manufacturing, 0xEBBC},
        GlyphCase{BusinessType::entertainment, 0xE639}, GlyphCase{BusinessType::other, 0xE0AF}}) {
    auto typed = businesses;
    // The first business has no logo, so its first cell shows the glyph of whatever type is set
    // here.
    typed[0].type = type;
    EXPECT_EQ(std::get<runtime::DatasheetGlyph>(drained(businessRows(typed, columns, logos))[0][0])
                  .codePoint,
              codePoint)
        << wireName(type);
  }
}

// A picture of `width` by `height` in `format` (any gdk-pixbuf writes).
std::vector<std::uint8_t> encoded(const char* format, int width, int height) {
  // The pixbuf has no alpha channel, so the last byte of the fill colour has no effect.
  g_autoptr(GdkPixbuf) pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, width, height);
  gdk_pixbuf_fill(pixbuf, 0x3366ccff);
  g_autofree gchar* data = nullptr;
  gsize size = 0;
  // The last null ends the list of save options. If saving fails, the expectation is recorded and
  // the function returns an empty vector.
  EXPECT_TRUE(gdk_pixbuf_save_to_buffer(pixbuf, &data, &size, format, nullptr, nullptr));
  return {data, data + size};
}

// The bitwise CRC-32 that PNG chunks carry, lowest bit first, starting from all ones and inverted
// at the end.
std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    // When the low bit is 1, 0 - 1 wraps to all ones and the polynomial is mixed in; when it is 0,
    // the mask is 0 and this is a plain shift.
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}

// A small PNG whose header declares `side` by `side` pixels: a picture that
// would be built in full before it could be shrunk.
std::vector<std::uint8_t> declaringPng(std::uint32_t side) {
  std::vector<std::uint8_t> png = encoded("png", 16, 16);
  // The header chunk follows the 8-byte signature: length, "IHDR", width, height.
  for (int i = 0; i < 4; ++i) {
    // Most significant byte first, as PNG stores numbers: 30000 is 0x7530 and is written as 00 00
    // 75 30.
    png[16 + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(side >> (24 - 8 * i));
  }
  // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, and is stored
  // at 29. Without a new one the decoder could reject the header as damaged, and the declared size
  // would go untested.
  const std::uint32_t crc = crc32(&png[12], 17);
  for (int i = 0; i < 4; ++i)
    png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return png;
}

TEST(DatasheetLogo, OnlyPngOrJpegWithinBoundsFittedToTheCell) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::optional<std::pair<int, int>> size;  // none: refused
  };
  std::vector<std::uint8_t> overCap = encoded("png", 8, 8);
  // One byte more than 8 MiB, 8388609 in all. The file still begins with a complete small PNG, so
  // its length is the reason for refusing it.
  overCap.resize((std::size_t{8} << 20) + 1);
  const Case cases[] = {
      {"PngShrunkToTheCell", encoded("png", 400, 200), std::pair{96, 48}},
      {"JpegShrunkToTheCell", encoded("jpeg", 300, 300), std::pair{96, 96}},
      {"SmallKeptAsItIs", encoded("png", 20, 10), std::pair{20, 10}},
      {"OtherFormatsRefused", encoded("bmp", 20, 10), std::nullopt},
      {"DeclaredGiantRefusedBeforeDecoding", declaringPng(30000), std::nullopt},
      {"OverTheByteCapRefused", overCap, std::nullopt},
      {"NotAPicture", {'P', 'N', 'G'}, std::nullopt},
      {"Empty", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto logo = datasheetLogo(c.bytes);
    ASSERT_EQ(logo.has_value(), c.size.has_value());
    if (!logo)
      continue;
    EXPECT_EQ(std::pair(logo->width, logo->height), *c.size);
    // One value per pixel, asserted before the first pixel is read.
    ASSERT_EQ(logo->pixels.size(), static_cast<std::size_t>(logo->width * logo->height));
    EXPECT_EQ(logo->pixels[0] >> 24, 0xFFu) << "opaque";
  }
}

TEST(ExportRows, JobRowsOnePerListingInTheEntriesOrder) {
  auto entry = [](std::int64_t id, std::string business, std::string listing,
                  std::optional<std::string> wage) {
    return Business{.id = id,
                    .name = std::move(business),
                    .listings = std::vector<JobListing>{{.name = std::move(listing),
                                                         .description = "Does things",
                                                         .type = JobType::retail,
                                                         .offerType = OfferType::internship,
                                                         .wage = std::move(wage)}}};
  };
  // Business 4 has no listings and gives no row. Business 9 appears twice and its entries are not
  // merged, so with the extra listing below the rows number 2 + 0 + 1 + 1 = 4.
  auto entries = std::make_shared<std::vector<Business>>(std::vector<Business>{
      entry(9, "Zed", "Cashier", "$15"), Business{.id = 4},
      entry(1, "Able", "Stocker", std::nullopt), entry(9, "Zed", "Greeter", "$12")});
  // An entry may carry several listings: a row each.
  (*entries)[0].listings->push_back(
      {.name = "Baker", .type = JobType::foodService, .offerType = OfferType::job});
  const auto columns = sortDataTypesJob({J::wage, J::businessName, J::name, J::offerType});
  const auto rows = drained(jobRows(entries, columns));
  ASSERT_EQ(rows.size(), 4u);
  const std::vector<std::vector<std::string>> expected{{"Zed", "Cashier", "Internship", "$15"},
                                                       {"Zed", "Baker", "Job", ""},
                                                       {"Able", "Stocker", "Internship", ""},
                                                       {"Zed", "Greeter", "Internship", "$12"}};
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < columns.size(); ++c)
      EXPECT_EQ(std::get<std::string>(rows[r][c]), expected[r][c]) << r << "," << c;
}

TEST(ExportSettings, FontServiceAddress) {
  struct Case {
    const char* environment;
    const char* api;
    const char* service;
  };
  // A non-empty environment value wins and loses its trailing slash. A null or empty one falls
  // back to the API address, with its path replaced by /fonts.
  for (const auto& c : {
           Case{nullptr, "https://directory.example/kivo-api", "https://directory.example/fonts"},
           Case{"", "http://127.0.0.1:8484/kivo-api/", "http://127.0.0.1:8484/fonts"},
           Case{nullptr, "https://directory.example", "https://directory.example/fonts"},
           Case{"https://fonts.example/css/", "https://x/kivo-api", "https://fonts.example/css"},
           Case{"http://localhost:9000/fonts", "https://x/kivo-api", "http://localhost:9000/fonts"},
           // The API address's rule: plain http only to this computer; else the
           // installed fonts are used.
           Case{"http://fonts.example/css/", "https://x/kivo-api", ""},
           Case{nullptr, "http://school.example/kivo-api", ""},
           Case{"ftp://fonts.example/", "https://x/kivo-api", ""},
       })
    EXPECT_EQ(resolveFontService(c.environment, c.api), c.service) << c.api;
  EXPECT_EQ(groupedNumber(1000), "1,000");
  EXPECT_EQ(groupedNumber(999), "999");
  EXPECT_EQ(groupedNumber(1234567), "1,234,567");
}

}  // namespace
}  // namespace kivo
