#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/core/utils.h"

namespace kivo {

// Reads a large reply one record at a time. The containers around the records
// are walked in the text and every record is parsed on its own, so a reply of
// 20,000 records never exists as one parse tree (which takes three times the
// text's size). Throws JsonShapeError for every text that parseBoundedJson
// refuses, with its bounds counted over the whole text, and when the text is
// not of the container shape asked for. The text must outlive the reader.
class JsonRecordReader {
 public:
  explicit JsonRecordReader(std::string_view text, JsonBounds bounds = {});

  // The records of the array that is the whole text, not yet parsed.
  std::vector<std::string_view> arrayRecords();
  // The members of the object that is the whole text, whose values must be
  // arrays: each key with the records of its array, in the order of the text.
  // A key given twice keeps its first place and its last array, as a parse
  // tree keeps it.
  std::vector<std::pair<std::string, std::vector<std::string_view>>> objectOfArrays();

  // Parses a record that one of the above gave.
  Json parse(std::string_view record);

 private:
  void skipSpace();
  bool take(char wanted);
  void expect(char wanted);
  void requireOuter(char bracket, const char* refusal);
  void open(char bracket, int depth);
  std::string key();
  std::vector<std::string_view> records(int depth);
  void end();

  std::string_view text_;
  std::size_t position_ = 0;
  JsonBounds bounds_;
  std::size_t values_ = 0;
  int recordDepth_ = 1;
};

}  // namespace kivo
