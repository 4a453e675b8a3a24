// The pure pieces of the two forms: the phone formatter, the website and link
// encodings, the field checks, each form's rules, the pickers' widths and
// character counting.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/core/form_checks.h"
#include "app/core/phone_formatter.h"
#include "app/core/web_address.h"
#include "runtime/text/graphemes.h"

namespace kivo {
namespace {

using text::TextEditingValue;

struct PhoneCase {
  // Becomes part of the test's name, for which GoogleTest wants letters and digits only, unique
  // within the table. The same holds for the other tables here.
  const char* name;
  TextEditingValue edited;
  TextEditingValue shown;
};

// A cursor is a selection whose two ends are at the same offset.
TextEditingValue cursorAt(std::string text, int offset) {
  return {std::move(text), offset, offset};
}

TextEditingValue cursorAtEnd(std::string text) {
  // The length is read before the text is moved from. It counts bytes, which equals characters for
  // the ASCII texts the formatter shows.
  const int end = static_cast<int>(text.size());
  return cursorAt(std::move(text), end);
}

class PhoneFormatterTable : public testing::TestWithParam<PhoneCase> {};

TEST_P(PhoneFormatterTable, ShowsTheFormattedValue) {
  const PhoneCase& c = GetParam();
  // The same earlier value serves all rows, even where it does not lead naturally to the edit, so
  // the expected result has to follow from the edited value alone.
  const TextEditingValue before{"(123) 4", 7, 7};
  EXPECT_EQ(PhoneFormatter().formatEditUpdate(before, c.edited), c.shown);
}

// The expected values come from one rule: keep the ASCII digits, cut them to ten, group them
// afresh and put the cursor at the end. The pasted number has the digits 155501020007, of which
// 1555010200 remain, shown as (155) 501-0200. The closing parenthesis appears only with a fourth
// digit, so deleting that digit removes it too. A cursor at offset 0 bypasses the rule. The
// non-ASCII literal is split in two because a hex escape would otherwise swallow the digit after
// it.
INSTANTIATE_TEST_SUITE_P(
    Edits, PhoneFormatterTable,
    testing::Values(
        // The digits 1, 2, 3... typed one by one, each after the previous text.
        PhoneCase{"Digit1", cursorAtEnd("1"), cursorAtEnd("(1")},
        PhoneCase{"Digit2", cursorAtEnd("(12"), cursorAtEnd("(12")},
        PhoneCase{"Digit3", cursorAtEnd("(123"), cursorAtEnd("(123")},
        PhoneCase{"Digit4", cursorAtEnd("(1234"), cursorAtEnd("(123) 4")},
        PhoneCase{"Digit5", cursorAtEnd("(123) 45"), cursorAtEnd("(123) 45")},
        PhoneCase{"Digit6", cursorAtEnd("(123) 456"), cursorAtEnd("(123) 456")},
        PhoneCase{"Digit7", cursorAtEnd("(123) 4567"), cursorAtEnd("(123) 456-7")},
        PhoneCase{"Digit8", cursorAtEnd("(123) 456-78"), cursorAtEnd("(123) 456-78")},
        PhoneCase{"Digit9", cursorAtEnd("(123) 456-789"), cursorAtEnd("(123) 456-789")},
        PhoneCase{"Digit10", cursorAtEnd("(123) 456-7890"), cursorAtEnd("(123) 456-7890")},
        PhoneCase{"EleventhDigitDropped", cursorAtEnd("(123) 456-78901"),
                  cursorAtEnd("(123) 456-7890")},
        PhoneCase{"PastedLongNumber", cursorAtEnd("+1 (555) 010-2000 ext. 7"),
                  cursorAtEnd("(155) 501-0200")},
        PhoneCase{"LettersAndSignsAmongDigits", cursorAtEnd("a1-b2 c3.4"), cursorAtEnd("(123) 4")},
        PhoneCase{"NonAsciiDigitsAreNotDigits",
                  cursorAtEnd("1\xD9\xA2"
                              "2"),
                  cursorAtEnd("(12")},
        PhoneCase{"PasteWithoutDigitsEmpties", cursorAtEnd("call me"), cursorAt("", 0)},
        PhoneCase{"BackspaceOnClosingParenthesis", cursorAt("(123 4", 4), cursorAtEnd("(123) 4")},
        PhoneCase{"BackspaceOnFourthDigit", cursorAt("(123) ", 6), cursorAtEnd("(123")},
        PhoneCase{"DigitInsertedInTheMiddle", cursorAt("(1293) 456", 3),
                  cursorAtEnd("(129) 345-6")},
        PhoneCase{"SelectionReplacedByDigit", TextEditingValue{"(19", 3, 3}, cursorAtEnd("(19")},
        // The cursor at the start: shown as it is, not formatted.
        PhoneCase{"OpeningParenthesisDeleted", cursorAt("123) 456-7890", 0),
                  cursorAt("123) 456-7890", 0)},
        PhoneCase{"FieldEmptied", cursorAt("", 0), cursorAt("", 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhoneFormat, CompleteNumberIsFourteenCharacters) {
  // Ten digits plus two parentheses, a space and a dash make 14; the constant must match what the
  // formatter really produces.
  EXPECT_EQ(phoneFormat("5550102000").size(), form_checks::kFormattedPhoneLength);
  EXPECT_EQ(phoneFormat(""), "");
}

// Website and link fields: what is stored for what is typed, and what the field
// shows of a stored address.
struct AddressCase {
  const char* name;
  std::string typed;
  // None means that nothing is stored. The two fields have separate expectations because they part
  // ways on white space alone: the website counts as absent, while the link is encoded and kept.
  std::optional<std::string> website;
  std::optional<std::string> link;
};

class AddressTable : public testing::TestWithParam<AddressCase> {};

// Feeds the same typed text to both encoders, so a rule changed in only one of them fails here.
TEST_P(AddressTable, StoresTheEncodedAddress) {
  const AddressCase& c = GetParam();
  EXPECT_EQ(websiteFromField(c.typed), c.website);
  EXPECT_EQ(linkFromField(c.typed), c.link);
}

INSTANTIATE_TEST_SUITE_P(
    Typed, AddressTable,
    testing::Values(
        AddressCase{"BareHost", "example.com", "https://example.com", "https://example.com"},
        AddressCase{"HttpKept", "http://example.com/a", "http://example.com/a",
                    "http://example.com/a"},
        AddressCase{"SchemeInAnyCaseKept", "HTTPS://Example.com", "HTTPS://Example.com",
                    "HTTPS://Example.com"},
        AddressCase{"LeadingSpaceEncodedAfterScheme", " example.com", "https://%20example.com",
                    "https://%20example.com"},
        AddressCase{"AddressInTheQueryIsNoScheme", "shop.example/?from=https://a.example",
                    "https://shop.example/?from=https://a.example",
                    "https://shop.example/?from=https://a.example"},
        AddressCase{"ReservedKeptOthersEncoded", "a.example/p q?x=1&y=%#top",
                    "https://a.example/p%20q?x=1&y=%25#top",
                    "https://a.example/p%20q?x=1&y=%25#top"},
        // A stored address edited and saved again keeps its escapes.
        AddressCase{"ValidEscapesKept", "https://a.example/caf%C3%a9?q=%2F&r=%25",
                    "https://a.example/caf%C3%a9?q=%2F&r=%25",
                    "https://a.example/caf%C3%a9?q=%2F&r=%25"},
        AddressCase{"PercentWithoutTwoHexDigitsEncoded", "a.example/50%off%4%",
                    "https://a.example/50%25off%254%25", "https://a.example/50%25off%254%25"},
        AddressCase{"NonAsciiAsUtf8Bytes", "caf\xC3\xA9.example", "https://caf%C3%A9.example",
                    "https://caf%C3%A9.example"},
        AddressCase{"Empty", "", std::nullopt, std::nullopt},
        AddressCase{"OnlySpaces", "   ", std::nullopt, "https://%20%20%20"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WebsiteLogoAddress, EncodesTheWebsiteAsOneSegment) {
  // Slashes and colons are escaped so that the website stays one path segment. Its own percent
  // sign is escaped too, turning %20 into %2520, so decoding once gives back the stored address
  // with its %20 intact.
  EXPECT_EQ(websiteLogoAddress("https://h/kivo-api", "https://a.example/x%20y"),
            "https://h/kivo-api/clearbit/https%3A%2F%2Fa.example%2Fx%2520y");
  // Without a website the address still ends in its slash, with an empty segment after it.
  EXPECT_EQ(websiteLogoAddress("https://h/kivo-api", std::nullopt), "https://h/kivo-api/clearbit/");
  // Stricter than the field encoding above: the question mark and ampersand, which that one keeps,
  // are escaped here.
  EXPECT_EQ(encodeUriComponent("-_.!~*'() ?&"), "-_.!~*'()%20%3F%26");
}

// One row per check and input: the message under the field, or none.
struct CheckCase {
  const char* name;
  // A plain function pointer, so each check that takes further arguments needs a small wrapper
  // below that fixes them.
  std::optional<std::string> (*check)(std::string_view);
  std::string text;
  std::optional<std::string> message;
};

std::optional<std::string> websiteCheck(std::string_view t) {
  return form_checks::website(t);
}
// The flag tells the check whether the other contact method is given. With false, an empty phone
// is an error; with true, it is allowed.
std::optional<std::string> phoneAlone(std::string_view t) {
  return form_checks::contactPhone(t, false);
}
std::optional<std::string> phoneWithEmail(std::string_view t) {
  return form_checks::contactPhone(t, true);
}
// The mirror image of the phone wrappers: the flag here stands for a phone being given.
std::optional<std::string> emailAlone(std::string_view t) {
  return form_checks::contactEmail(t, false);
}
std::optional<std::string> emailWithPhone(std::string_view t) {
  return form_checks::contactEmail(t, true);
}
// White space alone counts as missing, the rule the business form's texts follow.
std::optional<std::string> requiredTrimmed(std::string_view t) {
  return form_checks::required(t, "Name is required", form_checks::Blank::fails);
}
// White space alone is accepted, the rule of the listing form; only a truly empty text fails.
std::optional<std::string> requiredAsTyped(std::string_view t) {
  return form_checks::required(t, "Name is required", form_checks::Blank::passes);
}

// Repeats whole strings rather than single chars, since a letter with a combining accent takes
// several bytes.
std::string repeated(const std::string& part, int times) {
  std::string text;
  for (int i = 0; i < times; ++i)
    text += part;
  return text;
}

// Taken from the checks' own constants, so the tables test which message is chosen and a change of
// wording needs no edit here. Messages for required fields are spelled out instead.
const std::string kContact = form_checks::kContactMethodRequired;
const std::string kBadPhone = form_checks::kInvalidPhone;
const std::string kBadEmail = form_checks::kInvalidEmail;
const std::string kLongEmail = form_checks::kEmailTooLong;
const std::string kBadWebsite = form_checks::kInvalidWebsite;

class CheckTable : public testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, GivesTheFieldsMessage) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(c.check(c.text), c.message);
}

// The length limit is tested at its edge: @example.com has 12 characters, so 38 letters make 50
// and pass, and 39 make 51 and fail. The accented text also makes 50, although it has 88 code
// points, so the limit must count visible characters. The website pattern may match anywhere in
// the text. An email of spaces is trimmed to nothing and gets the contact message, whereas a
// malformed one gets the format message even without a phone.
INSTANTIATE_TEST_SUITE_P(
    Fields, CheckTable,
    testing::Values(
        CheckCase{"WebsiteEmpty", websiteCheck, "", std::nullopt},
        CheckCase{"WebsiteHost", websiteCheck, "example.com", std::nullopt},
        CheckCase{"WebsiteMatchInPart", websiteCheck, "see example.com/a/b here", std::nullopt},
        CheckCase{"WebsiteNoDot", websiteCheck, "example", kBadWebsite},
        CheckCase{"WebsiteOneLetterDomain", websiteCheck, "a.b", kBadWebsite},
        CheckCase{"WebsiteOnlySpaces", websiteCheck, "   ", kBadWebsite},
        CheckCase{"PhoneNeitherMethod", phoneAlone, "", kContact},
        CheckCase{"PhoneEmptyWithEmail", phoneWithEmail, "", std::nullopt},
        CheckCase{"PhoneEightDigits", phoneAlone, "(123) 456-78", kBadPhone},
        CheckCase{"PhoneTenDigits", phoneAlone, "(123) 456-7890", std::nullopt},
        CheckCase{"PhoneLeftUnformatted", phoneWithEmail, "123) 456-7890", kBadPhone},
        CheckCase{"EmailNeitherMethod", emailAlone, "  ", kContact},
        CheckCase{"EmailEmptyWithPhone", emailWithPhone, "", std::nullopt},
        CheckCase{"EmailDomainWithoutDot", emailWithPhone, "ann@example", kBadEmail},
        CheckCase{"EmailCheckedBeforeContactMethod", emailAlone, "ann", kBadEmail},
        CheckCase{"EmailTrimmed", emailAlone, "  ann@example.com \n", std::nullopt},
        CheckCase{"EmailQuotedLocalPart", emailAlone, "\"Ann B\"@example.org", std::nullopt},
        CheckCase{"EmailAddressLiteral", emailAlone, "ann@[10.0.0.1]", std::nullopt},
        CheckCase{"EmailUnicodeSpaceIsSpace", emailAlone, "an\xC2\xA0n@example.com", kBadEmail},
        CheckCase{"Email50", emailAlone, repeated("a", 38) + "@example.com", std::nullopt},
        CheckCase{"Email51", emailAlone, repeated("a", 39) + "@example.com", kLongEmail},
        // 38 letters each with a combining accent: 76 code points, 38 characters.
        CheckCase{"Email50Accented", emailAlone, repeated("e\xCC\x81", 38) + "@example.com",
                  std::nullopt},
        CheckCase{"RequiredBlankFails", requiredTrimmed, " \t ", "Name is required"},
        CheckCase{"RequiredBlankPasses", requiredAsTyped, " ", std::nullopt},
        CheckCase{"RequiredEmpty", requiredAsTyped, "", "Name is required"},
        CheckCase{"RequiredFilled", requiredTrimmed, " x ", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// A business form that passes every check; each row spoils what it names.
form_checks::BusinessForm completeBusiness() {
  // The website and email are empty and still pass: the website is optional, and the phone is
  // contact method enough. The has flags are set apart from the texts, so a row that clears a text
  // must clear its flag as well.
  return {.name = "Bakery",
          .description = "Bread",
          .website = "",
          .contactName = "Ann",
          .contactPhone = "(123) 456-7890",
          .contactEmail = "",
          .locationName = "Main St",
          .locationAddress = "1 Main St",
          .hasType = true,
          .hasPhone = true,
          .hasEmail = false};
}

struct BusinessFormCase {
  const char* name;
  // Changes one fresh form in place. A lambda that captures nothing converts to this pointer.
  void (*spoil)(form_checks::BusinessForm&);
  // Messages not named in a row stay empty, and the whole struct is compared, so a row also proves
  // that the other controls show no message.
  form_checks::BusinessFormMessages messages;
};

class BusinessFormTable : public testing::TestWithParam<BusinessFormCase> {};

TEST_P(BusinessFormTable, GivesEachControlsMessage) {
  // Built anew for each row, so what one row spoils cannot reach the next.
  form_checks::BusinessForm form = completeBusiness();
  GetParam().spoil(form);
  EXPECT_EQ(form_checks::checkBusinessForm(form), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, BusinessFormTable,
    testing::Values(BusinessFormCase{"Complete", [](form_checks::BusinessForm&) {}, {}},
                    BusinessFormCase{"NoType",
                                     [](form_checks::BusinessForm& f) { f.hasType = false; },
                                     {.type = "Business type is required"}},
                    BusinessFormCase{"BlankTexts",
                                     [](form_checks::BusinessForm& f) {
                                       // The five texts use different kinds of blank, namely
                                       // space, tab, nothing, two spaces and a line break, and
                                       // each must count as missing.
                                       f.name = " ";
                                       f.description = "\t";
                                       f.contactName = "";
                                       f.locationName = "  ";
                                       f.locationAddress = "\n";
                                     },
                                     {.name = "Name is required",
                                      .description = "Description is required",
                                      .contactName = "Contact name is required",
                                      .locationName = "Location name is required",
                                      .locationAddress = "Location Address is required"}},
                    BusinessFormCase{"NoContactMethod",
                                     [](form_checks::BusinessForm& f) {
                                       // Text and flag are cleared together. With no email either,
                                       // both contact fields must show the message, since filling
                                       // either one would satisfy the rule.
                                       f.contactPhone = "";
                                       f.hasPhone = false;
                                     },
                                     {.contactPhone = kContact, .contactEmail = kContact}},
                    BusinessFormCase{"EmailInsteadOfPhone",
                                     [](form_checks::BusinessForm& f) {
                                       // With the email in place, the empty phone is no longer an
                                       // error, so no message is expected at all.
                                       f.contactPhone = "";
                                       f.hasPhone = false;
                                       f.contactEmail = "ann@example.com";
                                       f.hasEmail = true;
                                     },
                                     {}},
                    BusinessFormCase{"BadWebsiteAndPhone",
                                     [](form_checks::BusinessForm& f) {
                                       f.website = "bakery";
                                       // hasPhone stays true, so the phone is judged by its
                                       // format: four digits are incomplete, and the message is
                                       // the one for a bad number rather than for a missing
                                       // method.
                                       f.contactPhone = "(123) 4";
                                     },
                                     {.website = kBadWebsite, .contactPhone = kBadPhone}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ListingFormCase {
  const char* name;
  // Given in full per row rather than spoiled from a complete form. A has flag that a row leaves
  // out counts as not chosen.
  form_checks::ListingForm form;
  form_checks::ListingFormMessages messages;
};

class ListingFormTable : public testing::TestWithParam<ListingFormCase> {};

TEST_P(ListingFormTable, GivesEachControlsMessage) {
  EXPECT_EQ(form_checks::checkListingForm(GetParam().form), GetParam().messages);
}

// With nothing chosen, the offer type gets no message of its own; it is reported once the business
// and job type are both set, as the third row shows. The link is judged by the website rule, so
// jobs fails for want of a dot and an empty link passes.
INSTANTIATE_TEST_SUITE_P(
    Controls, ListingFormTable,
    testing::Values(ListingFormCase{"Complete",
                                    {.name = "Baker",
                                     .description = "Bake",
                                     .link = "",
                                     .hasBusiness = true,
                                     .hasJobType = true,
                                     .hasOfferType = true},
                                    {}},
                    // The offer type waits for the other two choices.
                    ListingFormCase{"NothingChosen",
                                    {.name = "", .description = "", .link = "jobs"},
                                    {.business = "Business is required",
                                     .jobType = "Job type is required",
                                     .name = "Name is required",
                                     .description = "Description is required",
                                     .link = kBadWebsite}},
                    ListingFormCase{"OnlyOfferTypeMissing",
                                    {.name = "Baker",
                                     .description = "Bake",
                                     .link = "example.com/jobs",
                                     .hasBusiness = true,
                                     .hasJobType = true},
                                    {.offerType = "Offer type is required"}},
                    // Unlike the business form, white space fills the listing's texts.
                    ListingFormCase{"BlankTextsTakenAsTyped",
                                    {.name = " ",
                                     .description = " ",
                                     .link = "",
                                     .hasBusiness = true,
                                     .hasJobType = true,
                                     .hasOfferType = true},
                                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PickerWidths, FollowTheWindow) {
  // The expected widths fit a margin of 24 and a gap of 16 between two pickers: a window of 600
  // gives (600 - 40) / 2 = 280. From 800 on the width stays at 380.
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(400), 376);  // each on a line of its own
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(600), 280);
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(800), 380);
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(1280), 380);
  // The switch of layout lies between these two windows. At 440 two pickers get exactly 200 each;
  // at 439 they would fall below that, so each takes a whole line of 439 - 24 = 415.
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(440), 200);
  EXPECT_DOUBLE_EQ(calculateDropdownWidth(439), 415);
  // The field spans both pickers and their gap, 2 * 380 + 16 = 776; the narrower window leaves 599
  // - 24 = 575.
  EXPECT_EQ(formFieldWidth(1280), 776);
  EXPECT_EQ(formFieldWidth(599), 575);
}

struct GraphemeCase {
  const char* name;
  std::string text;
  // The number of visible characters, which can be far below the number of bytes: the joined
  // family takes 18 bytes and counts as 1.
  std::size_t count;
};

class GraphemeTable : public testing::TestWithParam<GraphemeCase> {};

TEST_P(GraphemeTable, CountsWhatAReaderSees) {
  EXPECT_EQ(text::countGraphemes(GetParam().text), GetParam().count);
}

// Several code points may form one character: a letter and its accent, an emoji and its skin tone,
// emoji linked by zero-width joiners, or the two letters of a flag. A carriage return with its
// line feed is also one, so a, the break and b make 3. Bytes that are not valid UTF-8 count one
// each, so malformed text still gets a finite, predictable length.
INSTANTIATE_TEST_SUITE_P(
    Texts, GraphemeTable,
    testing::Values(GraphemeCase{"Empty", "", 0}, GraphemeCase{"Ascii", "abc", 3},
                    GraphemeCase{"CombiningAccent", "e\xCC\x81", 1},
                    GraphemeCase{"SkinTone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", 1},
                    GraphemeCase{"JoinedFamily",
                                 "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                                 "\xF0\x9F\x91\xA7",
                                 1},
                    GraphemeCase{"Flag", "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7", 1},
                    GraphemeCase{"LineBreakPair", "a\r\nb", 3},
                    GraphemeCase{"InvalidBytes", "a\xFF\xFE", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FittingInsertion, CutsAPasteAtTheLimitOnACharacterBoundary) {
  // The arguments are the text before the cursor, the insertion, the text after it and the limit.
  // Three characters are there already, so two of the four pasted ones fit.
  EXPECT_EQ(text::fittingInsertion("abc", "defg", "", 5), "de");
  // The text after the cursor uses up room too: 2 + 2 leaves space for one character.
  EXPECT_EQ(text::fittingInsertion("ab", "cd", "ef", 5), "c");
  EXPECT_EQ(text::fittingInsertion("abc", "d", "", 5), "d");
  // An accent joins the letter before it: nothing is added to the count.
  EXPECT_EQ(text::fittingInsertion("abcde", "\xCC\x81", "", 5), "\xCC\x81");
  // An emoji with its modifier is one character, and is never split.
  const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";
  // Room for two characters is filled by the accented letter and the emoji, 3 and 8 bytes long,
  // and only the x is cut off.
  EXPECT_EQ(text::fittingInsertion("abc", "e\xCC\x81" + thumb + "x", "", 5), "e\xCC\x81" + thumb);
  // One place is left, so the first emoji goes in whole and the second is dropped whole.
  EXPECT_EQ(text::fittingInsertion("abcd", thumb + thumb, "", 5), thumb);
  // At the limit, a character that adds to the count gives an empty insertion, unlike the accent
  // above.
  EXPECT_EQ(text::fittingInsertion("abcde", "f", "", 5), "");
}

}  // namespace
}  // namespace kivo
