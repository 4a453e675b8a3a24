#include "app/core/json_records.h"

#include <algorithm>

namespace kivo {

namespace {

[[noreturn]] void notJson(const char* what) {
  throw JsonShapeError(std::string("the reply is not JSON: ") + what);
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The end of the string whose opening quote is at `start`: past its closing quote.
std::size_t stringEnd(std::string_view text, std::size_t start) {
  for (std::size_t i = start + 1; i < text.size(); ++i) {
    if (text[i] == '\\')
      ++i;
    else if (text[i] == '"')
      return i + 1;
  }
  notJson("a text is cut short");
}

[[noreturn]] void tooDeep(int depth) {
  throw JsonShapeError("the reply nests deeper than " + std::to_string(depth));
}

[[noreturn]] void tooMany(std::size_t values) {
  throw JsonShapeError("the reply holds more than " + std::to_string(values) + " values");
}

// The end of the value that starts at `start`: a container at its matching
// bracket, a string at its closing quote, anything else at the next delimiter.
// Only the extent is found here (and the nesting bounded: `depth` is where the
// value sits); the parser checks every byte of it.
std::size_t valueEnd(std::string_view text, std::size_t start, int depth, JsonBounds bounds) {
  if (start >= text.size())
    notJson("a value is missing");
  const char first = text[start];
  if (first == '"')
    return stringEnd(text, start);
  if (first == '[' || first == '{') {
    const int outer = depth;
    for (std::size_t i = start; i < text.size(); ++i) {
      const char c = text[i];
      if (c == '"') {
        i = stringEnd(text, i) - 1;
      } else if (c == '[' || c == '{') {
        if (depth >= bounds.depth)
          tooDeep(bounds.depth);
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == outer) {
        return i + 1;
      }
    }
    notJson("a container is cut short");
  }
  std::size_t i = start;
  while (i < text.size() && text[i] != ',' && text[i] != ']' && text[i] != '}' && !isSpace(text[i]))
    ++i;
  return i;
}

}  // namespace

JsonRecordReader::JsonRecordReader(std::string_view text, JsonBounds bounds)
    : text_(text), bounds_(bounds) {
  // The parser passes over a byte order mark at the start; so does the walk.
  if (text_.starts_with("\xEF\xBB\xBF"))
    position_ = 3;
}

void JsonRecordReader::skipSpace() {
  while (position_ < text_.size() && isSpace(text_[position_]))
    ++position_;
}

bool JsonRecordReader::take(char wanted) {
  skipSpace();
  if (position_ < text_.size() && text_[position_] == wanted) {
    ++position_;
    return true;
  }
  return false;
}

void JsonRecordReader::expect(char wanted) {
  if (!take(wanted))
    notJson(std::string(1, wanted).append(" expected").c_str());
}

// A container counts as a value at its depth, as the parser counts it.
void JsonRecordReader::open(char bracket, int depth) {
  expect(bracket);
  if (depth >= bounds_.depth)
    tooDeep(bounds_.depth);
  if (++values_ > bounds_.values)
    tooMany(bounds_.values);
}

std::string JsonRecordReader::key() {
  skipSpace();
  if (position_ >= text_.size() || text_[position_] != '"')
    notJson("a member name is missing");
  const std::size_t end = stringEnd(text_, position_);
  Json name = parseBoundedJsonPart(text_.substr(position_, end - position_), bounds_, 1, values_);
  position_ = end;
  return name.get<std::string>();
}

std::vector<std::string_view> JsonRecordReader::records(int depth) {
  open('[', depth);
  std::vector<std::string_view> found;
  if (take(']'))
    return found;
  do {
    skipSpace();
    const std::size_t end = valueEnd(text_, position_, depth + 1, bounds_);
    if (end == position_)
      notJson("a value is missing");
    found.push_back(text_.substr(position_, end - position_));
    position_ = end;
    // Every record holds a value at least: the list stays within the bound.
    if (values_ + found.size() > bounds_.values)
      tooMany(bounds_.values);
  } while (take(','));
  expect(']');
  return found;
}

void JsonRecordReader::end() {
  skipSpace();
  if (position_ != text_.size())
    notJson("text follows the value");
}

void JsonRecordReader::requireOuter(char bracket, const char* refusal) {
  skipSpace();
  if (position_ < text_.size() && text_[position_] == bracket)
    return;
  // Not the container asked for: what the parser makes of the text (not JSON,
  // too deep, too many values) is said first, as when it parses it whole.
  parseBoundedJson(text_, bounds_);
  throw JsonShapeError(refusal);
}

std::vector<std::string_view> JsonRecordReader::arrayRecords() {
  recordDepth_ = 1;
  requireOuter('[', "the reply is not a JSON array");
  auto found = records(0);
  end();
  return found;
}

std::vector<std::pair<std::string, std::vector<std::string_view>>>
JsonRecordReader::objectOfArrays() {
  recordDepth_ = 2;
  requireOuter('{', "the reply is not a JSON object");
  open('{', 0);
  std::vector<std::pair<std::string, std::vector<std::string_view>>> members;
  if (!take('}')) {
    do {
      std::string name = key();
      expect(':');
      skipSpace();
      if (position_ >= text_.size() || text_[position_] != '[')
        throw JsonShapeError("the member \"" + name + "\" is not a JSON array");
      auto found = records(1);
      auto same = std::find_if(members.begin(), members.end(),
                               [&name](const auto& member) { return member.first == name; });
      if (same != members.end())
        same->second = std::move(found);
      else
        members.emplace_back(std::move(name), std::move(found));
    } while (take(','));
    expect('}');
  }
  end();
  return members;
}

Json JsonRecordReader::parse(std::string_view record) {
  return parseBoundedJsonPart(record, bounds_, recordDepth_, values_);
}

}  // namespace kivo
