#include "app/core/json_records.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kivo {
namespace {

// The records of an array text parsed one at a time, put back together.
Json recordsOf(std::string_view text, JsonBounds bounds) {
  JsonRecordReader reader(text, bounds);
  Json array = Json::array();
  for (std::string_view record : reader.arrayRecords())
    array.push_back(reader.parse(record));
  return array;
}

std::optional<Json> orNothing(const std::function<Json()>& read) {
  try {
    return read();
  } catch (const JsonShapeError&) {
    return std::nullopt;
  }
}

// Walking the containers must accept exactly what parsing the whole text
// accepts, within the same bounds, and give the same values.
TEST(JsonRecordReader, AnArrayReadsAsTheWholeTextParses) {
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
    const auto walked = orNothing([&] { return recordsOf(c.text, c.bounds); });
    EXPECT_EQ(walked, whole) << c.text;
  }
  EXPECT_THROW(recordsOf(R"({"a": []})", program), JsonShapeError);
}

TEST(JsonRecordReader, AnObjectOfArraysKeepsTheMemberOrderAsAParseTree) {
  const std::string text = R"( {"b": [1, {"x": "]"}], "a": [], "b": [3]} )";
  JsonRecordReader reader(text);
  auto members = reader.objectOfArrays();
  std::vector<std::pair<std::string, Json>> read;
  for (const auto& [key, records] : members) {
    Json array = Json::array();
    for (std::string_view record : records)
      array.push_back(reader.parse(record));
    read.emplace_back(key, array);
  }
  const Json tree = parseBoundedJson(text);
  std::vector<std::pair<std::string, Json>> parsed;
  for (auto member = tree.begin(); member != tree.end(); ++member)
    parsed.emplace_back(member.key(), member.value());
  EXPECT_EQ(read, parsed);

  for (const char* refused : {R"({"a": 1})", R"({"a": [1],})", R"({"a" [1]})", R"({a: []})",
                              R"({"a": []} [])", "[]", R"({"a": [})"}) {
    JsonRecordReader refusing(refused);
    EXPECT_THROW(refusing.objectOfArrays(), JsonShapeError) << refused;
  }
}

}  // namespace
}  // namespace kivo
