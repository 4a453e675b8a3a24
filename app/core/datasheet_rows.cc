/*
 * Builds the headings and rows of a datasheet from businesses and their listings. Each row
 * function returns a count and a closure that owns or shares its records and remembers its place,
 * so cells are made only when the next row is asked for. Businesses go through one shared row
 * maker that differs only in how the logo column is filled, while listings are walked with a
 * position of two parts. Headings and rows must be given the same sorted choice, since cells are
 * matched to headings by position alone.
 */
#include "app/core/datasheet_rows.h"

#include <utility>

#include "app/core/api_logic.h"
#include "app/core/type_icons.h"

namespace kivo {
namespace {

std::string textOf(const std::optional<std::string>& value) {
  return value.value_or(std::string());
}

// Takes the picture out of `logo`: each row is made once.
runtime::DatasheetCell logoCell(const Business& business,
                                std::optional<runtime::DatasheetImage>& logo) {
  // The optional still counts as filled after the move, so asking again for the same row would
  // give a moved-from picture and not the glyph.
  if (logo)
    return std::move(*logo);
  // A business without a type has no glyph to stand in: the cell stays empty.
  if (business.type)
    return runtime::DatasheetGlyph{getPwIconFromBusinessType(*business.type)};
  return std::string();
}

// Missing values become empty text rather than a skipped cell, which keeps the later cells under
// their headings.
runtime::DatasheetCell businessCell(const Business& business, DataTypeBusiness column) {
  switch (column) {
    case DataTypeBusiness::logo:
      break;  // filled in from the logo request
    case DataTypeBusiness::name:
      return textOf(business.name);
    case DataTypeBusiness::description:
      return textOf(business.description);
    case DataTypeBusiness::type:
      return business.type ? std::string(businessTypeLabel(*business.type)) : std::string();
    case DataTypeBusiness::website:
      return textOf(business.website);
    case DataTypeBusiness::contactName:
      return textOf(business.contactName);
    case DataTypeBusiness::contactEmail:
      return textOf(business.contactEmail);
    case DataTypeBusiness::contactPhone:
      return textOf(business.contactPhone);
    case DataTypeBusiness::notes:
      return textOf(business.notes);
  }
  return std::string();
}

// Only the business name comes from the entry; the other columns are read from the listing.
runtime::DatasheetCell jobCell(const Business& business, const JobListing& listing,
                               DataTypeJob column) {
  switch (column) {
    case DataTypeJob::businessName:
      return textOf(business.name);
    case DataTypeJob::name:
      return listing.name;
    case DataTypeJob::description:
      return listing.description;
    case DataTypeJob::type:
      return listing.type ? std::string(jobTypeLabel(*listing.type)) : std::string();
    case DataTypeJob::offerType:
      return listing.offerType ? std::string(offerTypeLabel(*listing.offerType)) : std::string();
    case DataTypeJob::wage:
      return textOf(listing.wage);
    case DataTypeJob::link:
      return textOf(listing.link);
  }
  return std::string();
}

}  // namespace

std::vector<std::string> businessHeadings(const ColumnChoice<DataTypeBusiness>& sortedChoice) {
  std::vector<std::string> headings;
  for (DataTypeBusiness column : sortedChoice)
    headings.emplace_back(dataTypeFriendlyBusiness(column));
  return headings;
}

std::vector<std::string> jobHeadings(const ColumnChoice<DataTypeJob>& sortedChoice) {
  std::vector<std::string> headings;
  for (DataTypeJob column : sortedChoice)
    headings.emplace_back(dataTypeFriendlyJob(column));
  return headings;
}

namespace {

// One row per business; `logoColumn(business, row)` fills the logo column.
template <typename LogoColumn>
DatasheetRows rowsOfBusinesses(std::vector<Business> businesses,
                               ColumnChoice<DataTypeBusiness> sortedChoice, LogoColumn logoColumn) {
  // Read before the vector moves into the closure, which would leave nothing to count.
  const std::size_t count = businesses.size();
  // The position lives in the closure, hence mutable. A copy of the closure copies the records too
  // and goes on from its own position.
  return {count, [businesses = std::move(businesses), columns = std::move(sortedChoice),
                  logoColumn = std::move(logoColumn), at = std::size_t{0}]() mutable {
            // Calling more than `count` times makes at() throw std::out_of_range instead of
            // reading past the end.
            const Business& business = businesses.at(at);
            DatasheetRow row;
            row.reserve(columns.size());
            for (DataTypeBusiness column : columns)
              row.push_back(column == DataTypeBusiness::logo ? logoColumn(business, at)
                                                             : businessCell(business, column));
            ++at;
            return row;
          }};
}

}  // namespace

DatasheetRows businessRows(std::vector<Business> businesses,
                           ColumnChoice<DataTypeBusiness> sortedChoice,
                           std::vector<std::optional<runtime::DatasheetImage>> logos) {
  return rowsOfBusinesses(
      std::move(businesses), std::move(sortedChoice),
      [logos = std::move(logos)](const Business& business,
                                 std::size_t row) mutable -> runtime::DatasheetCell {
        // A row beyond the end of `logos` gets an empty cell, whereas an empty entry within it
        // gets the type's glyph. So `logos` must have an entry for each business, even where no
        // picture came.
        if (row < logos.size())
          return logoCell(business, logos[row]);
        return std::string();
      });
}

DatasheetRows businessTextRows(std::vector<Business> businesses,
                               ColumnChoice<DataTypeBusiness> sortedChoice,
                               std::string apiAddress) {
  return rowsOfBusinesses(
      std::move(businesses), std::move(sortedChoice),
      [apiAddress = std::move(apiAddress)](const Business& business, std::size_t) {
        // Made from the id alone, so a business has an address here whether or not it has a logo.
        return runtime::DatasheetCell(logoAddress(apiAddress, business.id));
      });
}

// `entries` must not be null, as it is read at once for the count. Sharing the vector keeps it
// alive for as long as the closure exists.
DatasheetRows jobRows(std::shared_ptr<const std::vector<Business>> entries,
                      ColumnChoice<DataTypeJob> sortedChoice) {
  std::size_t count = 0;
  // Counts as the closure walks, so that both agree: entries with 2 listings, no list, an empty
  // list and 3 listings give 2 + 0 + 0 + 3 = 5 rows.
  for (const Business& entry : *entries)
    count += entry.listings ? entry.listings->size() : 0;
  // The entry and the listing of the next row; entries without listings are passed over.
  return {count, [entries = std::move(entries), columns = std::move(sortedChoice),
                  entry = std::size_t{0}, listing = std::size_t{0}]() mutable {
            // A loop, as several entries in a row may have nothing to show. With 2 listings, no
            // list, an empty list and 3 listings, the third call finds listing 2 past the first
            // entry, passes over the next two and stops at listing 0 of the fourth. A call after
            // the last row runs off the entries and at() throws.
            while (!entries->at(entry).listings || listing >= (*entries)[entry].listings->size()) {
              ++entry;
              listing = 0;
            }
            const Business& business = (*entries)[entry];
            DatasheetRow row;
            row.reserve(columns.size());
            for (DataTypeJob column : columns)
              row.push_back(jobCell(business, (*business.listings)[listing], column));
            // Only the listing moves on here; the next call's loop changes the entry when its
            // listings are used up.
            ++listing;
            return row;
          }};
}

std::string groupedNumber(std::size_t number) {
  const std::string digits = std::to_string(number);
  std::string grouped;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits left are a multiple of three: for 1234567 before the 2 (6
    // left) and the 5 (3 left), giving "1,234,567". The test of i keeps "123" from starting with
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0)
      grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

}  // namespace kivo
