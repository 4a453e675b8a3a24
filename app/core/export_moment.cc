/*
 * Takes the local time once and words it for a datasheet's title, stamp and file name. The texts
 * depend only on the moment passed in, so a stamp and a name made from one moment agree.
 */
#include "app/core/export_moment.h"

#include <glibmm/datetime.h>

namespace kivo {

ExportMoment ExportMoment::nowLocal() {
  // A single reading supplies all the fields, so they cannot straddle a change of minute or day.
  const Glib::DateTime now = Glib::DateTime::create_now_local();
  return {.year = now.get_year(),
          .month = now.get_month(),
          .day = now.get_day_of_month(),
          .hour = now.get_hour(),
          .minute = now.get_minute()};
}

std::string exportKindWord(ExportKind documentType) {
  return documentType == ExportKind::businesses ? "Business" : "Job Listing";
}

std::string exportTimeText(const ExportMoment& moment) {
  // Hours 0 and 12 both leave a remainder of 0, which a 12-hour clock shows as 12.
  const int hour12 = moment.hour % 12 == 0 ? 12 : moment.hour % 12;
  std::string minutes = std::to_string(moment.minute);
  if (moment.minute < 10)
    minutes.insert(0, "0");
  return std::to_string(hour12) + ":" + minutes + (moment.hour < 12 ? "AM" : "PM");
}

std::string exportFileName(ExportKind documentType, const ExportMoment& moment,
                           ExportFormat format) {
  // The date is joined with dashes because a slash would split the name into directories.
  return exportKindWord(documentType) + " Data - " + std::to_string(moment.month) + "-" +
         std::to_string(moment.day) + "-" + std::to_string(moment.year) + " " +
         exportTimeText(moment) + (format == ExportFormat::csv ? ".csv" : ".pdf");
}

std::string exportTitle(ExportKind documentType) {
  return exportKindWord(documentType) + " Datasheet";
}

std::string exportStamp(const ExportMoment& moment) {
  return "Generated on " + std::to_string(moment.month) + "/" + std::to_string(moment.day) + "/" +
         std::to_string(moment.year) + " at " + exportTimeText(moment);
}

}  // namespace kivo
