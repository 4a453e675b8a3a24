/*
 * Feeds JSON texts to the body readers and checks what they return and what they fill in. A reader
 * returns nothing when it accepts a body and an error text when it does not; the values go out
 * through its second argument. The tables of refusals change one member of a body that is
 * otherwise accepted, so the expected message can only come from that change.
 */
#include "server/write_bodies.h"

#include <gtest/gtest.h>

#include <string>

namespace kivo::server {
namespace {

// In a raw string \n and \" stay JSON escapes, so it is the reader that has to turn them into a
// line break and a quote.
const std::string kBusiness =
    R"({"id":0,"name":"Café & Co","description":"Line one\nline \"two\"","website":null,)"
    R"("type":"food","contactName":"Ann","contactEmail":null,"contactPhone":"(555) 123-4567",)"
    R"("notes":null,"locationName":"Downtown","locationAddress":"1 Main St"})";

TEST(WriteBodies, BusinessBodyReadsEveryMemberAndNullAsAbsent) {
  Business business;
  ASSERT_EQ(readBusinessBody(kBusiness, business), std::nullopt);
  EXPECT_EQ(business.name, "Café & Co");
  EXPECT_EQ(business.description, "Line one\nline \"two\"");
  EXPECT_EQ(business.website, std::nullopt);
  EXPECT_EQ(business.type, "food");
  EXPECT_EQ(business.contactPhone, "(555) 123-4567");
  EXPECT_EQ(business.locationName, "Downtown");
  EXPECT_EQ(business.locationAddress, "1 Main St");
}

// Each case changes one member of a valid business body.
TEST(WriteBodies, BusinessBodyRefusals) {
  struct Case {
    std::string from, to, error;
  };
  // An id of 3.0 is refused although its value is whole, so the way the number is written counts.
  // The name of 121 characters is one over the limit.
  const Case cases[] = {
      {R"("type":"food")", R"("type":"Food")", "type is not a known value"},
      {R"("type":"food",)", "", "type is required"},
      {R"("type":"food")", R"("type":null)", "type is required"},
      {R"("locationName":"Downtown")", R"("locationName":null)", "locationName is required"},
      {R"("name":"Café & Co")", R"("name":42)", "name must be a text"},
      {R"("id":0)", R"("id":3.0)", "id must be a whole number"},
      {R"("id":0)", R"("id":"7")", "id must be a whole number"},
      {R"("name":"Café & Co")", R"("name":")" + std::string(121, 'x') + "\"", "name is too long"},
      {R"("notes":null)", R"("notes":"a\u0000b")", "notes contains a NUL character"},
  };
  for (const auto& c : cases) {
    auto body = kBusiness;
    // Each `from` must occur in the body exactly as written: find would otherwise give npos and
    // replace would throw. To drop a member, `from` includes its comma, so the rest stays valid
    // JSON.
    body.replace(body.find(c.from), c.from.size(), c.to);
    Business business;
    EXPECT_EQ(readBusinessBody(body, business), c.error) << body;
  }
}

TEST(WriteBodies, LimitsCountCharactersNotBytes) {
  // 120 two-byte characters fit the name limit although they are 240 bytes.
  std::string name;
  for (int i = 0; i < 120; ++i) {
    name += "é";
  }
  auto body = kBusiness;
  // The 10 is the length of "Café & Co" in bytes: nine characters, of which é takes two.
  body.replace(body.find("Café & Co"), 10, name);
  Business business;
  EXPECT_EQ(readBusinessBody(body, business), std::nullopt);
  EXPECT_EQ(business.name, name);
}

TEST(WriteBodies, MalformedBodies) {
  Business business;
  EXPECT_EQ(readBusinessBody("", business), "Body is not valid JSON");
  EXPECT_EQ(readBusinessBody("[1]", business), "Body must be a JSON object");
  // The byte 0xff cannot occur in UTF-8, so the whole body is refused rather than the name alone.
  EXPECT_EQ(readBusinessBody("{\"name\":\"\xff\"}", business), "Body is not valid JSON");
  // Spaces alone are not valid JSON either, so this message shows that the size is checked before
  // the parsing.
  EXPECT_EQ(readBusinessBody(std::string(kMaxBodyBytes + 1, ' '), business), "Body too large");
}

TEST(WriteBodies, ListingBody) {
  const std::string body =
      R"({"id":null,"businessId":4,"name":" ","description":"Serve","type":"foodService",)"
      R"("offerType":"internship","wage":"","link":null})";
  Listing listing;
  ASSERT_EQ(readListingBody(body, listing), std::nullopt);
  // A null id reads as 0, while a null link reads as absent. The blank name and the empty wage are
  // kept as they came.
  EXPECT_EQ(listing.id, 0);
  EXPECT_EQ(listing.businessId, 4);
  EXPECT_EQ(listing.name, " ");
  EXPECT_EQ(listing.wage, "");
  EXPECT_EQ(listing.link, std::nullopt);

  struct Case {
    std::string from, to, error;
  };
  // "food" is a known type for a business but not for a listing, so the two have separate sets of
  // values.
  const Case cases[] = {
      {R"("businessId":4)", R"("businessId":null)", "businessId is required"},
      {R"("offerType":"internship")", R"("offerType":"Internship")",
       "offerType is not a known value"},
      {R"("type":"foodService")", R"("type":"food")", "type is not a known value"},
      {R"("description":"Serve")", R"("description":null)", "description is required"},
  };
  for (const auto& c : cases) {
    auto changed = body;
    changed.replace(changed.find(c.from), c.from.size(), c.to);
    EXPECT_EQ(readListingBody(changed, listing), c.error) << changed;
  }
}

TEST(WriteBodies, DeleteAndSignInBodies) {
  std::int64_t id = 0;
  EXPECT_EQ(readDeleteBody(R"({"id":12})", id), std::nullopt);
  EXPECT_EQ(id, 12);
  EXPECT_EQ(readDeleteBody(R"({})", id), "id is required");
  SignInBody signIn;
  EXPECT_EQ(readSignInBody(R"({"username":"admin","password":"pw"})", signIn), std::nullopt);
  EXPECT_EQ(signIn.password, "pw");
  // signIn still holds "pw" from the call before, so the refusal must go by the body and not by
  // what the struct contains.
  EXPECT_EQ(readSignInBody(R"({"username":"admin"})", signIn), "password is required");
}

}  // namespace
}  // namespace kivo::server
