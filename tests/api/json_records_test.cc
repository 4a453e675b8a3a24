#include "app/core/json_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kivo {
namespace {

// The records of an array text as they are handed over, put back together.
Json recordsOf(std::string_view text, JsonBounds bounds) {
  Json array = Json::array();
  forEachRecord(
      text, [&array](Json record) { array.push_back(std::move(record)); }, bounds);
  return array;
}

// The groups of an object text as they are handed over, each key with its records.
std::vector<std::pair<std::string, Json>> groupsOf(std::string_view text) {
  std::vector<std::pair<std::string, Json>> groups;
  forEachGroupedRecord(
      text, [&groups](std::string key) { groups.emplace_back(std::move(key), Json::array()); },
      [&groups](Json record) { groups.back().second.push_back(std::move(record)); });
  return groups;
}

std::optional<Json> orNothing(const std::function<Json()>& read) {
  try {
    return read();
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
}

// Reading record by record must accept exactly what parsing the whole text
// accepts, within the same bounds, and give the same values.
TEST(JsonRecords, AnArrayReadsAsTheWholeTextParses) {
  const JsonBounds program{};
  const JsonBounds small{.depth = 3, .values = 6};
  struct Case {
    std::string text;
    JsonBounds bounds;
  };
  const Case cases[] = {
      {"[]", program},
      {" [ 1 , \"a,]}\" , {\"k\": [1, {}]} , null ] \n", program},
      {R"(["quote \" and ] inside", "back\\slash", "\u00e9"])", program},
      {"[-1.5e3,true,false,{}]", program},
      {"[[1, [2]], [], {\"a\": {}}]", program},
      {"\xEF\xBB\xBF[1]", program},
      {"[1,]", program},
      {"[,1]", program},
      {"[1 2]", program},
      {"[1] x", program},
      {"[1", program},
      {"[\"open", program},
      {"[{]}", program},
      {"[}", program},
      {"[01]", program},
      {"[\"\\x\"]", program},
      {"[[[0]]]", small},
      {"[[[[]]]]", small},
      {R"([{"a": 1, "b": 2}])", small},
      {R"([{"a": 1, "b": 2}, 3])", small},
      {"[0,0,0,0,0,0]", small},
  };
  for (const Case& c : cases) {
    const auto whole = orNothing([&] { return parseBoundedJson(c.text, c.bounds); });
    const auto recorded = orNothing([&] { return recordsOf(c.text, c.bounds); });
    EXPECT_EQ(recorded, whole) << c.text;
  }
}

// Not the container asked for: refused, but what the parser makes of the text
// (here: too deep) is said first, as when the text is parsed whole.
TEST(JsonRecords, TheOutermostValueMustBeTheContainerAskedFor) {
  const JsonBounds small{.depth = 3, .values = 6};
  struct Case {
    std::string text;
    const char* reason;
  };
  for (const Case& c : {Case{R"({"a": []})", "not a JSON array"}, Case{"1", "not a JSON array"},
                        Case{"{\"a\": [[[0]]]}", "nests deeper"}}) {
    try {
      recordsOf(c.text, small);
      ADD_FAILURE() << c.text;
    } catch (const JsonShapeError& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
          << c.text << ": " << error.what();
    }
  }
}

TEST(JsonRecords, AnObjectOfArraysIsHandedOverInTheOrderOfTheText) {
  const std::string text = R"( {"b": [1, {"x": "]"}, [2]], "a": [], "c": [3]} )";
  const Json tree = parseBoundedJson(text);
  std::vector<std::pair<std::string, Json>> parsed;
  for (auto member = tree.begin(); member != tree.end(); ++member)
    parsed.emplace_back(member.key(), member.value());
  EXPECT_EQ(groupsOf(text), parsed);

  // A key given twice comes twice: what to keep is the reader's to say.
  EXPECT_EQ(groupsOf(R"({"b": [1], "a": [], "b": [3]})"),
            (std::vector<std::pair<std::string, Json>>{
                {"b", Json::array({1})}, {"a", Json::array()}, {"b", Json::array({3})}}));

  for (const char* refused : {R"({"a": 1})", R"({"a": {}})", R"({"a": [1],})", R"({"a" [1]})",
                              R"({a: []})", R"({"a": []} [])", "[]", R"({"a": [})", ""}) {
    EXPECT_THROW(groupsOf(refused), JsonShapeError) << refused;
  }
}

}  // namespace
}  // namespace kivo
