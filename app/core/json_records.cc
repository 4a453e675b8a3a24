#include "app/core/json_records.h"

namespace kivo {

namespace {

using Event = Json::parse_event_t;

bool endsValue(Event event) {
  return event == Event::object_end || event == Event::array_end || event == Event::value;
}

bool beginsValue(Event event) {
  return event == Event::object_start || event == Event::array_start || event == Event::value;
}

// Parses the whole text once, handing over every value at `recordDepth` as it
// ends. A text whose outermost value is not the container asked for is still
// parsed to its end, so that what the parser makes of it (not JSON, too deep,
// too many values) is said first, as when the text is parsed whole.
void parseRecords(std::string_view text, JsonBounds bounds, Event outer, int recordDepth,
                  const std::function<void(std::string key)>& onGroup,
                  const RecordHandler& onRecord) {
  bool outerWrong = false;
  std::string key;
  parseBoundedJson(text, bounds, [&](int depth, Event event, Json& parsed) {
    if (depth == 0) {
      if (beginsValue(event))
        outerWrong = event != outer;
      return true;
    }
    if (outerWrong)
      return !(depth == 1 && endsValue(event));  // counted, then dropped
    if (depth < recordDepth) {                   // a member of the grouping object
      if (event == Event::key) {
        key = parsed.get<std::string>();
      } else if (beginsValue(event)) {
        if (event != Event::array_start)
          throw JsonShapeError("the member \"" + key + "\" is not a JSON array");
        onGroup(std::move(key));
      }
      return true;
    }
    if (depth == recordDepth && endsValue(event)) {
      onRecord(std::move(parsed));
      return false;
    }
    return true;
  });
  if (outerWrong)
    throw JsonShapeError(outer == Event::array_start ? "the reply is not a JSON array"
                                                     : "the reply is not a JSON object");
}

}  // namespace

void forEachRecord(std::string_view text, const RecordHandler& onRecord, JsonBounds bounds) {
  parseRecords(text, bounds, Event::array_start, 1, nullptr, onRecord);
}

void forEachGroupedRecord(std::string_view text,
                          const std::function<void(std::string key)>& onGroup,
                          const RecordHandler& onRecord, JsonBounds bounds) {
  parseRecords(text, bounds, Event::object_start, 2, onGroup, onRecord);
}

}  // namespace kivo
