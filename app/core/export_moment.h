#pragma once

#include <string>

namespace kivo {

// The local date and time of a datasheet, to the minute.
struct ExportMoment {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
  int hour = 0;   // 0 to 23
  int minute = 0;

  static ExportMoment nowLocal();
};

// What an export holds: the businesses overview's entries or the job
// listings overview's.
enum class ExportKind { businesses = 0, jobs = 1 };

// "Business" for a business export, "Job Listing" for any other.
std::string exportKindWord(ExportKind documentType);
// The 12-hour clock with the marker right after the minutes: 0:07 gives
// "12:07AM", 12:30 "12:30PM", 13:05 "1:05PM".
std::string exportTimeText(const ExportMoment& moment);
// The kinds of file an export writes.
enum class ExportFormat { pdf, csv };

// "Business Data - 3-14-2024 3:05PM.pdf" (or ".csv"); two exports of one
// kind and format made within the same minute share the name.
std::string exportFileName(ExportKind documentType, const ExportMoment& moment,
                           ExportFormat format = ExportFormat::pdf);
// "Business Datasheet"
std::string exportTitle(ExportKind documentType);
// "Generated on 3/14/2024 at 3:05PM"
std::string exportStamp(const ExportMoment& moment);

}  // namespace kivo
