// The business form and the job listing form in a real window (Xvfb), on a
// navigator over a root screen, saving to the loopback server of tests/api.
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/create_edit_business.h"
#include "app/pages/create_edit_listing.h"
#include "runtime/toolkit/navigator.h"
#include "runtime/toolkit/overlay_layer.h"
#include "runtime/toolkit/style_sheets.h"
#include "tests/api/test_server.h"
#include "tests/home/ui_test_support.h"
#include "tests/test_records.h"
#include "tests/toolkit/toolkit_test_support.h"

namespace kivo {
namespace {

using namespace std::chrono_literals;
using Delivery = test::ScriptedReply::Delivery;
using runtime::TextField;
using runtime::test::press_key;
using runtime::test::pump;
using test::runUntil;
using test::savedBusiness;
using test::savedListing;

// Drives both forms as a user would and checks what they show and what they send. The fixture
// pushes a form onto the navigator with services aimed at a loopback server; a test then fills
// fields, presses Save and pumps the main loop before reading error texts, the message bar or the
// recorded requests. A successful save calls back with a home page, which the fixture records
// instead of opening. Replies must be scripted before the action that sends the request, because
// the server answers with whatever is set at that time.
constexpr const char* kToken = "token-of-the-admin";
// Deliberately unsorted, with two names differing in case. Sorted by character code they are Alpha
// (5), Cafe (4), alpha (9), beta (7), and the picker indexes in the tests refer to that order.
const std::string kNames = R"([{"id": 7, "name": "beta"}, {"id": 4, "name": "Cafe"},
                               {"id": 9, "name": "alpha"}, {"id": 5, "name": "Alpha"}])";

// Types `text` at the end of the field as the user would: each character
// inserted at the cursor, through the same path as a key press or a paste.
void type(TextField& field, const std::string& text) {
  const Glib::ustring characters(text);
  if (field.lines() == TextField::Lines::one)
    field.entry().set_position(-1);
  else
    field.text_view().get_buffer()->place_cursor(field.text_view().get_buffer()->end());
  // One insertion per character makes the field's limits and formatting run after each of them,
  // which a single insertion of the whole text would not do.
  for (auto it = characters.begin(); it != characters.end(); ++it) {
    const Glib::ustring one(1, *it);
    if (field.lines() == TextField::Lines::one) {
      int position = field.entry().get_position();
      // The length is in bytes while the position is in characters: "é" is two bytes and moves the
      // position by one. The call updates `position` to just behind the inserted text.
      field.entry().insert_text(one, static_cast<int>(one.bytes()), position);
      field.entry().set_position(position);
    } else {
      field.text_view().get_buffer()->insert_interactive_at_cursor(one);
    }
  }
}

// Inserts the whole text in one step, so a limit has to cut it rather than refuse single
// characters. Unlike type(), it inserts at the present cursor and does not move to the end first.
void paste(TextField& field, const std::string& text) {
  if (field.lines() == TextField::Lines::one) {
    int position = field.entry().get_position();
    field.entry().insert_text(text, static_cast<int>(text.size()), position);
    field.entry().set_position(position);
  } else {
    field.text_view().get_buffer()->insert_interactive_at_cursor(text);
  }
}

void erase(TextField& field) {
  if (field.lines() == TextField::Lines::one)
    field.entry().delete_text(0, -1);
  else
    field.text_view().get_buffer()->erase_interactive(field.text_view().get_buffer()->begin(),
                                                      field.text_view().get_buffer()->end());
}

// Copies the message into a std::string so that it compares directly with literals and optionals;
// no value means the field shows no error.
std::optional<std::string> errorOf(TextField& field) {
  auto text = field.error_text();
  return text ? std::optional<std::string>(text->raw()) : std::nullopt;
}

std::optional<std::string> errorOf(runtime::Dropdown& picker) {
  auto text = picker.error_text();
  return text ? std::optional<std::string>(text->raw()) : std::nullopt;
}

class FormsTest : public test::ScreensWindowTest {
 protected:
  // Wide enough for the Save button inside the form to be the visible one; the narrow layout is
  // reached with resize().
  FormsTest() : ScreensWindowTest(1280, 720) {}

  FormServices services(std::optional<std::string> token = std::string(kToken)) {
    // The token is captured by value because the callback runs long after this function has
    // returned. Passing no token makes a save end in an error.
    ApiContext context{server_.apiAddress(), [token] { return token; }, 5s};
    return FormServices{ApiClient(context), server_.apiAddress(),
                        [this](Gtk::Widget&, HomePage page) { freshHomes_.push_back(page); }};
  }

  template <typename Form, typename... Args>
  Form& open(Args&&... args) {
    // The navigator owns the screen, so the returned reference is valid until that screen is
    // popped and freed.
    auto& form = static_cast<Form&>(
        navigator_->push(std::make_unique<Form>(std::forward<Args>(args)..., services())));
    pump();
    return form;
  }

  CreateEditJobListing& openListing(std::optional<JobListing> listing,
                                    std::optional<Business> business) {
    // The names must be scripted before the form opens, since it asks for them itself. Once all
    // four have arrived, the reply is changed to the empty success that a later save will receive.
    server_.setReply({.body = kNames});
    auto& form = open<CreateEditJobListing>(std::move(listing), std::move(business));
    EXPECT_TRUE(runUntil([&] { return form.businessNames().size() == 4; }));
    pump();
    server_.setReply({.body = "", .contentType = "text/plain"});
    return form;
  }

  // Fills what a business needs except a contact method, so a caller that wants the save to go out
  // must add a phone number or an email address.
  void fillBusiness(CreateEditBusiness& form) {
    type(form.nameField(), "Cafe");
    type(form.descriptionField(), "Coffee");
    form.typePicker().choose(0);
    type(form.contactNameField(), "Ann");
    type(form.locationNameField(), "Main St");
    type(form.locationAddressField(), "1 Main St");
  }

  // The bodies of the writes the server received, in order.
  std::vector<std::string> writes() const {
    std::vector<std::string> bodies;
    for (const auto& request : server_.requests()) {
      // The business names and the header's logo are asked for from the same server, so counting
      // all requests would not count the saves.
      if (request.method == "POST")
        bodies.push_back(request.target + " " + request.body);
    }
    return bodies;
  }

  // Waits for the save under way to end.
  bool saved(FormScreen& form) {
    // Returns true at once when no save is running, including when the checks stopped it. A test
    // that needs proof of sending must look at writes() as well.
    return runUntil([&] { return !form.saving(); });
  }

  [[nodiscard]] std::optional<std::string> bar() const {
    auto* message = layer_->current_message();
    return message ? std::optional<std::string>(message->text().raw()) : std::nullopt;
  }
  [[nodiscard]] int barWidth() const {
    // Reads the width the bar asks for, not the one it was given. A message must be showing,
    // because the pointer is used without a test.
    int width = 0;
    int height = 0;
    layer_->current_message()->get_size_request(width, height);
    return width;
  }

  test::TestServer server_;
  std::vector<HomePage> freshHomes_;
};

// --- The business form's save matrix ---

struct BusinessSaveCase {
  // Becomes part of the test's name, so it may hold letters and digits but no spaces.
  const char* name;
  bool chooseType;
  bool fillRequired;
  std::string phone;  // typed digits
  std::string email;
  // Expected messages.
  std::optional<std::string> typeError;
  std::optional<std::string> nameError;
  std::optional<std::string> phoneError;
  std::optional<std::string> emailError;
  // No value means no bar is expected, which is also the case when the business type is missing.
  std::optional<std::string> bar;
  bool sent;
};

class BusinessSaveMatrix : public FormsTest,
                           public testing::WithParamInterface<BusinessSaveCase> {};

TEST_P(BusinessSaveMatrix, ChecksOnlyAtSave) {
  const BusinessSaveCase& c = GetParam();
  auto& form = open<CreateEditBusiness>(std::nullopt);
  if (c.chooseType)
    form.typePicker().choose(2);
  if (c.fillRequired) {
    type(form.nameField(), "Cafe");
    type(form.descriptionField(), "Coffee");
    type(form.contactNameField(), "Ann");
    type(form.locationNameField(), "Main St");
    type(form.locationAddressField(), "1 Main St");
  }
  // An empty text types nothing and leaves the field untouched.
  type(form.contactPhoneField(), c.phone);
  type(form.contactEmailField(), c.email);
  // Nothing is checked while typing.
  EXPECT_EQ(errorOf(form.contactEmailField()), std::nullopt);

  // The click runs the checks; pumping afterwards lets the messages appear before they are read.
  form.saveButton().clicked();
  pump();
  EXPECT_EQ(form.typeErrorText() ? std::optional(form.typeErrorText()->raw()) : std::nullopt,
            c.typeError);
  EXPECT_EQ(errorOf(form.typePicker()), c.typeError);
  EXPECT_EQ(errorOf(form.nameField()), c.nameError);
  EXPECT_EQ(errorOf(form.contactPhoneField()), c.phoneError);
  EXPECT_EQ(errorOf(form.contactEmailField()), c.emailError);
  EXPECT_EQ(bar(), c.bar);
  // barWidth() needs a message to measure, so it is asked only where one is expected.
  if (c.bar) {
    EXPECT_EQ(barWidth(), FormScreen::kCheckBarWidth);
  }
  EXPECT_TRUE(saved(form));
  // A refused form must send nothing, and an accepted one exactly one request.
  EXPECT_EQ(writes().size(), c.sent ? 1U : 0U);
}

// Expected under both the phone and the email field, as either of them would satisfy the rule.
const std::string kContact = "At least one contact method is required";
// 39 letters and the 12 characters of "@example.com" make 51, one more than the limit. The field
// lets them all in, so it is the check at Save that reports the length.
const std::string k51 = std::string(39, 'a') + "@example.com";

// The first case shows that a missing type suppresses the bar while the fields still get their
// messages. In the last one the spaces around the address do not make it invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, BusinessSaveMatrix,
    testing::Values(
        BusinessSaveCase{"NothingFilled", false, false, "", "", "Business type is required",
                         "Name is required", kContact, kContact, std::nullopt, false},
        BusinessSaveCase{"NoContactMethod", true, true, "", "", std::nullopt, std::nullopt,
                         kContact, kContact, "Check field inputs!", false},
        BusinessSaveCase{"EightDigitPhone", true, true, "12345678", "", std::nullopt, std::nullopt,
                         "Enter a valid phone number", std::nullopt, "Check field inputs!", false},
        BusinessSaveCase{"EmailWithoutDot", true, true, "", "ann@example", std::nullopt,
                         std::nullopt, std::nullopt, "Enter a valid Email", "Check field inputs!",
                         false},
        BusinessSaveCase{"Email51", true, true, "", k51, std::nullopt, std::nullopt, std::nullopt,
                         "Contact Email cannot be longer than 50 characters", "Check field inputs!",
                         false},
        BusinessSaveCase{"PhoneAlone", true, true, "5550102000", "", std::nullopt, std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, true},
        BusinessSaveCase{"EmailAlone", true, true, "", " ann@example.com ", std::nullopt,
                         std::nullopt, std::nullopt, std::nullopt, std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What reaches the server ---

TEST_F(FormsTest, NewBusinessIsSentAsTypedWithItsMembersInOrder) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  EXPECT_EQ(form.title(), "Add New Business");
  EXPECT_EQ(form.header().title(), "Business");
  // The bytes C3 A9 are "é" in UTF-8. Together with the quotes they show that the JSON keeps the
  // letter as it is and escapes the quotes.
  type(form.nameField(), "Caf\xC3\xA9 \"Ouest\"");
  EXPECT_EQ(form.header().title(), "Caf\xC3\xA9 \"Ouest\"");
  type(form.descriptionField(), "Line one\nLine two");
  type(form.websiteField(), " cafe.example/a b");
  form.typePicker().choose(1);
  type(form.contactNameField(), "  Ann ");
  type(form.contactPhoneField(), "5550102000");
  type(form.contactEmailField(), " ann@cafe.example ");
  type(form.locationNameField(), "  Main St ");
  type(form.locationAddressField(), " 1 Main St ");
  type(form.notesField(), "  ring twice  ");
  // The contact name and the notes wait for the Save.
  EXPECT_EQ(form.workingCopy().contactName, std::nullopt);
  // The whole website address is encoded once more to fit into one path segment, so its "%20"
  // turns into "%2520" and "://" into "%3A%2F%2F".
  EXPECT_EQ(form.header().logo().address(),
            server_.apiAddress() + "/clearbit/https%3A%2F%2F%2520cafe.example%2Fa%2520b");

  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  ASSERT_EQ(writes().size(), 1U);
  // Trimming differs by field: email, notes and location name lose their outer spaces, while
  // contact name and location address keep theirs. A new business is sent with id 0.
  EXPECT_EQ(writes()[0],
            "/kivo-api/createbusiness "
            R"({"id":0,"name":"Caf)"
            "\xC3\xA9"
            R"( \"Ouest\"","description":"Line one\nLine two",)"
            R"("website":"https://%20cafe.example/a%20b","type":"shop","contactName":"  Ann ",)"
            R"("contactEmail":"ann@cafe.example","contactPhone":"(555) 010-2000",)"
            R"("notes":"ring twice","locationName":"Main St","locationAddress":" 1 Main St "})");
  // The header's logo is asked for from the same server and may come last.
  const auto& requests = server_.requests();
  // Picks out the save by its method, because a logo request may stand before or after it.
  const auto sent = std::find_if(requests.begin(), requests.end(),
                                 [](const auto& request) { return request.method == "POST"; });
  ASSERT_NE(sent, requests.end());
  // The header holds the bare token, with no scheme word in front.
  EXPECT_EQ(sent->headers.at("authorization"), kToken);
  EXPECT_EQ(freshHomes_, std::vector<HomePage>{HomePage::businesses});
}

TEST_F(FormsTest, AnUntouchedWebsiteKeepsItsStoredFormAndAnEditedOneIsRebuilt) {
  auto& form = open<CreateEditBusiness>(savedBusiness());
  EXPECT_EQ(form.title(), "Edit Cafe");
  EXPECT_EQ(form.websiteField().text(), "cafe.example");
  EXPECT_EQ(form.typePicker().selected(), std::optional<std::size_t>(0));
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  type(form.websiteField(), "/menu");
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  ASSERT_EQ(writes().size(), 2U);
  const std::string fixed =
      R"("type":"food","contactName":"Ann","contactEmail":"ann@cafe.example",)"
      R"("contactPhone":"(555) 010-2000","notes":null,"locationName":"Main St",)"
      R"("locationAddress":"1 Main St"})";
  EXPECT_EQ(writes()[0],
            "/kivo-api/editbusiness "
            R"({"id":4,"name":"Cafe","description":"Coffee and cake",)"
            R"("website":"https://www.cafe.example",)" +
                fixed);
  EXPECT_EQ(writes()[1],
            "/kivo-api/editbusiness "
            R"({"id":4,"name":"Cafe","description":"Coffee and cake",)"
            R"("website":"https://cafe.example/menu",)" +
                fixed);
}

TEST_F(FormsTest, ListingFromABusinessNeedsNoBusinessChoice) {
  auto& form = openListing(std::nullopt, savedBusiness());
  // The choice is found by the business's id 4, which stands second among the sorted names.
  EXPECT_EQ(form.businessPicker().selected(),
            std::optional<std::size_t>(1));  // Alpha Cafe alpha beta
  EXPECT_EQ(form.businessName(), "Cafe");
  EXPECT_EQ(form.header().logo().address(), server_.apiAddress() + "/logos/4");
  EXPECT_EQ(form.header().title(), "Job Listing");
  form.jobTypePicker().choose(0);
  form.offerTypePicker().choose(1);
  type(form.nameField(), "Barista");
  type(form.descriptionField(), "Makes coffee");
  type(form.linkField(), "cafe.example/jobs");
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  ASSERT_EQ(writes().size(), 1U);
  EXPECT_EQ(writes()[0],
            "/kivo-api/createlisting "
            R"({"id":null,"businessId":4,"name":"Barista","description":"Makes coffee",)"
            R"("type":"retail","offerType":"internship","wage":null,)"
            R"("link":"https://cafe.example/jobs"})");
  EXPECT_EQ(freshHomes_, std::vector<HomePage>{HomePage::jobs});
}

TEST_F(FormsTest, ListingEditSendsAnErasedWageAsEmptyText) {
  auto& form = openListing(savedListing(), savedBusiness());
  EXPECT_EQ(form.title(), "Edit Barista");
  EXPECT_EQ(form.nameField().text(), "Barista");
  EXPECT_EQ(form.linkField().text(), "cafe.example/jobs");
  EXPECT_EQ(form.jobTypePicker().selected(), std::optional<std::size_t>(2));
  EXPECT_EQ(form.offerTypePicker().selected(), std::optional<std::size_t>(0));
  // Erasing leaves an empty text rather than no value, so the request carries "wage":"" where an
  // untouched field of a new listing gives null.
  erase(form.wageField());
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  ASSERT_EQ(writes().size(), 1U);
  EXPECT_EQ(writes()[0],
            "/kivo-api/editlisting "
            R"({"id":40,"businessId":4,"name":"Barista","description":"Makes coffee",)"
            R"("type":"foodService","offerType":"job","wage":"",)"
            R"("link":"https://www.cafe.example/jobs"})");
}

// --- The listing form's checks ---

TEST_F(FormsTest, ListingFromTheOverviewAsksForTypeAndBusiness) {
  auto& form = openListing(std::nullopt, std::nullopt);
  EXPECT_EQ(form.title(), "Add New Job Listing");
  EXPECT_EQ(form.businessName(), "Offering business");
  EXPECT_EQ(form.businessPicker().selected(), std::nullopt);
  // Nothing is chosen, so both type pickers show the same text about the job type. The fields are
  // checked too, but no bar appears.
  form.saveButton().clicked();
  pump();
  EXPECT_EQ(errorOf(form.jobTypePicker()), "Job type is required");
  EXPECT_EQ(errorOf(form.offerTypePicker()), "Job type is required");
  EXPECT_EQ(errorOf(form.businessPicker()), "Business is required");
  EXPECT_EQ(errorOf(form.nameField()), "Name is required");
  EXPECT_EQ(errorOf(form.descriptionField()), "Description is required");
  EXPECT_EQ(bar(), std::nullopt);

  // An offer type clears the shared text under both, though the job type is missing.
  form.offerTypePicker().choose(0);
  EXPECT_EQ(errorOf(form.jobTypePicker()), std::nullopt);
  EXPECT_EQ(errorOf(form.offerTypePicker()), std::nullopt);
  form.businessPicker().choose(0);
  EXPECT_EQ(form.businessName(), "Alpha");
  // The first sorted name is Alpha, whose id is 5; the working copy stores the id and not the
  // position.
  EXPECT_EQ(form.workingCopy().businessId, std::optional<std::int64_t>(5));
  EXPECT_EQ(errorOf(form.businessPicker()), std::nullopt);
  // Clearing the message did not satisfy the check: saving again brings it back, and still nothing
  // is sent.
  form.saveButton().clicked();
  pump();
  EXPECT_EQ(errorOf(form.jobTypePicker()), "Job type is required");
  EXPECT_TRUE(writes().empty());
}

TEST_F(FormsTest, ListingChecksAcceptSpacesButNotASpaceLink) {
  auto& form = openListing(std::nullopt, savedBusiness());
  form.jobTypePicker().choose(0);
  form.offerTypePicker().choose(0);
  // A single space counts as filled for name and description. The link is optional when left
  // empty, but two spaces are taken as an address and refused.
  type(form.nameField(), " ");
  type(form.descriptionField(), " ");
  type(form.linkField(), "  ");
  form.saveButton().clicked();
  pump();
  EXPECT_EQ(errorOf(form.nameField()), std::nullopt);
  EXPECT_EQ(errorOf(form.descriptionField()), std::nullopt);
  EXPECT_EQ(errorOf(form.linkField()), "Enter a valid Website");
  EXPECT_EQ(bar(), "Check field inputs!");
  EXPECT_TRUE(writes().empty());
}

TEST_F(FormsTest, ListingWithoutOfferTypeIsNotSent) {
  auto& form = openListing(std::nullopt, savedBusiness());
  form.jobTypePicker().choose(0);
  type(form.nameField(), "Barista");
  type(form.descriptionField(), "Makes coffee");
  form.saveButton().clicked();
  pump();
  // With a job type chosen, the message names the offer type and stands under that picker alone.
  EXPECT_EQ(errorOf(form.offerTypePicker()), "Offer type is required");
  EXPECT_EQ(errorOf(form.jobTypePicker()), std::nullopt);
  EXPECT_FALSE(form.saving());
  EXPECT_TRUE(writes().empty());
  form.offerTypePicker().choose(2);
  EXPECT_EQ(errorOf(form.offerTypePicker()), std::nullopt);
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  EXPECT_EQ(writes().size(), 1U);
}

TEST_F(FormsTest, BusinessNamesAreSortedByCharacterCode) {
  // Capitals have lower codes than small letters, so "Beta" comes before "alpha". The two equal
  // names come out with 2 before 5, as they went in.
  EXPECT_EQ(
      sortedBusinessNames({{1, "beta"}, {2, "alpha"}, {3, "Alpha"}, {4, "Beta"}, {5, "alpha"}}),
      (std::vector<BusinessName>{
          {3, "Alpha"}, {4, "Beta"}, {2, "alpha"}, {5, "alpha"}, {1, "beta"}}));
}

TEST_F(FormsTest, BusinessNamesMessageOffersOneRetryAtATime) {
  server_.setReply({.status = 503, .body = "down", .contentType = "text/plain"});
  // Opened directly, because openListing() waits for four names that a failing server never
  // delivers.
  auto& form = open<CreateEditJobListing>(std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return form.messagePanel().get_mapped(); }));
  EXPECT_EQ(form.messagePanel().message(), "Error 503! Please try again later!");
  // Held until the running request has been looked at.
  server_.setReply({.body = kNames, .delivery = Delivery::held});
  form.messagePanel().retry_button().clicked();
  // The second click falls while the first retry is still held and must not start another request.
  // The total of two below is the failed request and one retry.
  form.messagePanel().retry_button().clicked();
  pump();
  // The old message stays while the new request runs.
  EXPECT_TRUE(form.messagePanel().get_mapped());
  ASSERT_TRUE(server_.releaseOnceHeld());
  // The fields are mapped only after the names have arrived, which makes this the sign that the
  // retry succeeded.
  ASSERT_TRUE(runUntil([&] { return form.nameField().get_mapped(); }));
  EXPECT_EQ(server_.requests().size(), 2U);
  EXPECT_EQ(form.businessNames().front().name, "Alpha");
}

TEST_F(FormsTest, FormsOpenInTheirFirstFieldWithBackBeforeIt) {
  auto& business = open<CreateEditBusiness>(std::nullopt);
  EXPECT_TRUE(business.nameField().entry().has_focus());
  press_key(*window_, GDK_KEY_Tab, GDK_SHIFT_MASK);
  EXPECT_TRUE(business.back_button().has_focus());
  // Removes the business form, so its reference must not be used from here on.
  navigator_->pop();

  // The listing form's first field comes once the business names are in,
  // also when they came only after "Retry", which had the focus.
  auto& listing = openListing(std::nullopt, std::nullopt);
  EXPECT_TRUE(listing.businessPicker().button().has_focus());
  navigator_->pop();
  server_.setReply({.status = 503, .body = "down", .contentType = "text/plain"});
  auto& retried = open<CreateEditJobListing>(std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return retried.messagePanel().get_mapped(); }));
  // Puts the focus on a button that is about to disappear; the form has to move it to the first
  // field itself.
  retried.messagePanel().retry_button().grab_focus();
  server_.setReply({.body = kNames});
  retried.messagePanel().retry_button().clicked();
  ASSERT_TRUE(runUntil([&] { return retried.nameField().get_mapped(); }));
  EXPECT_TRUE(retried.businessPicker().button().has_focus());
}

TEST_F(FormsTest, BusinessNamesOfTheWrongShapeShowTheErrorText) {
  // The request succeeds and the JSON is valid, but it is an object instead of a list. That leads
  // to the error label, not to the panel with the retry button.
  server_.setReply({.body = R"({"not": "a list"})"});
  auto& form = open<CreateEditJobListing>(std::nullopt, std::nullopt);
  ASSERT_TRUE(runUntil([&] { return form.errorLabel().get_mapped(); }));
  // The fixed beginning is 32 characters long. The rest describes the particular failure and is
  // not compared.
  EXPECT_EQ(form.errorLabel().get_text().raw().substr(0, 32), "Error when loading data! Error: ");
}

// --- Saving: the ring, the leave guard and the outcomes ---

TEST_F(FormsTest, WhileSavingTheFormCannotBeLeftNorSavedAgain) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  fillBusiness(form);
  type(form.contactPhoneField(), "5550102000");
  // Held until the form has been tried while it saves.
  server_.setReply({.body = "", .contentType = "text/plain", .delivery = Delivery::held});
  form.saveButton().clicked();
  pump();
  EXPECT_TRUE(form.saving());
  EXPECT_TRUE(form.saveRing().get_visible());

  // back() asks the screen, which refuses while it saves and explains itself in the bar.
  EXPECT_FALSE(navigator_->back());
  EXPECT_EQ(bar(), "Please wait for it to save.");
  EXPECT_EQ(barWidth(), FormScreen::kWaitBarWidth);
  // The shortcut and the button are both tried during the save; the single write counted below
  // shows that neither started another.
  press_key(*window_, GDK_KEY_s, GDK_CONTROL_MASK);
  form.saveButton().clicked();
  EXPECT_EQ(navigator_->top(), &form);

  ASSERT_TRUE(server_.releaseOnceHeld());
  ASSERT_TRUE(saved(form));
  EXPECT_FALSE(form.saveRing().get_visible());
  EXPECT_EQ(writes().size(), 1U);
  EXPECT_EQ(freshHomes_, std::vector<HomePage>{HomePage::businesses});
  // The same call that was refused succeeds once the save has ended, so the guard is lifted with
  // it.
  EXPECT_TRUE(navigator_->back());
}

TEST_F(FormsTest, ARefusedSaveShowsTheServersTextAndTheFormStays) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  fillBusiness(form);
  type(form.contactPhoneField(), "5550102000");
  server_.setReply({.status = 409, .body = "Name taken", .contentType = "text/plain"});
  form.saveButton().clicked();
  ASSERT_TRUE(saved(form));
  EXPECT_EQ(bar(), "Name taken");
  EXPECT_EQ(barWidth(), FormScreen::kResultBarWidth);
  EXPECT_TRUE(freshHomes_.empty());
  // The typed values are still there after the refusal, so the user can correct them and save
  // again.
  EXPECT_EQ(form.nameField().text(), "Cafe");
}

TEST_F(FormsTest, ASaveEndingInAnErrorIsShownAndCanBeRepeated) {
  auto& form =
      navigator_->push(std::make_unique<CreateEditBusiness>(std::nullopt, services(std::nullopt)));
  auto& business = static_cast<CreateEditBusiness&>(form);
  fillBusiness(business);
  type(business.contactPhoneField(), "5550102000");
  business.saveButton().clicked();
  // The failure must also end the saving state; otherwise the form would stay locked and the
  // back() below would be refused.
  ASSERT_TRUE(saved(business));
  EXPECT_EQ(bar(), "Error when saving! Error: no sign-in token has been set");
  EXPECT_TRUE(navigator_->back());
}

TEST_F(FormsTest, AFormClosedWhileSavingIsNotCalledBack) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  fillBusiness(form);
  type(form.contactPhoneField(), "5550102000");
  server_.setReply({.body = "", .contentType = "text/plain", .delivery = Delivery::held});
  form.saveButton().clicked();
  // Waits until the request has reached the server, so that the form really closes with an answer
  // outstanding.
  ASSERT_TRUE(runUntil([&] { return writes().size() == 1; }));
  // As when the window closes: the screen goes without being asked. Its answer
  // comes at once, before the form that went is freed.
  EXPECT_TRUE(navigator_->pop());
  server_.releaseHeld();
  // Gives the late answer time to arrive and be handled. Without this wait the list of homes would
  // be empty whether or not the form was called back.
  test::runFor(100ms);
  pump();
  EXPECT_TRUE(freshHomes_.empty());
}

// --- Fields: limits, formatter, keyboard ---

TEST_F(FormsTest, LimitsCountCharactersAsAReaderSeesThem) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  // The thirty-first letter is refused, so the counter stops at its limit.
  type(form.nameField(), std::string(31, 'n'));
  EXPECT_EQ(form.nameField().text().size(), 30U);
  EXPECT_EQ(form.nameField().counter_text(), "30/30");
  erase(form.nameField());
  // 30 accented letters of two code points each fit; a paste beyond is cut.
  std::string accented;
  for (int i = 0; i < 29; ++i)
    accented += "e\xCC\x81";
  // 29 accented letters and one thumbs-up with a skin tone make 30 visible characters but 60 code
  // points. They all fit, and "xyz" is cut off without splitting the emoji from its skin tone.
  paste(form.nameField(), accented + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD" + "xyz");
  EXPECT_EQ(form.nameField().counter_text(), "30/30");
  EXPECT_EQ(form.nameField().text().raw(), accented + "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD");
  paste(form.descriptionField(), std::string(600, 'd'));
  EXPECT_EQ(form.descriptionField().text().size(), 500U);
  paste(form.notesField(), std::string(301, 'o'));
  EXPECT_EQ(form.notesField().counter_text(), "300/300");
}

TEST_F(FormsTest, ThePhoneFieldFormatsKeyPressesWithTheCursorAtTheEnd) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  TextField& phone = form.contactPhoneField();
  phone.entry().grab_focus();
  pump();
  // Real key presses, unlike type(), leave the cursor where the formatter puts it: four digits
  // become "(555) 0" with the cursor at 7, the end.
  for (guint key : {GDK_KEY_5, GDK_KEY_5, GDK_KEY_5, GDK_KEY_0})
    press_key(*window_, key);
  EXPECT_EQ(phone.text(), "(555) 0");
  EXPECT_EQ(phone.entry().get_position(), 7);
  // Removing the 0 leaves three digits, and these are formatted without the closing parenthesis
  // and space, giving "(555".
  press_key(*window_, GDK_KEY_BackSpace);
  EXPECT_EQ(phone.text(), "(555");
  EXPECT_EQ(form.workingCopy().contactPhone, std::optional<std::string>("(555"));
  // The closing parenthesis removed with the cursor behind it comes back.
  for (guint key : {GDK_KEY_1, GDK_KEY_2})
    press_key(*window_, key);
  // Position 5 is just behind the ")" in "(555) 12". The key removes that sign but no digit, so
  // formatting 55512 puts it back and moves the cursor to the end, 8.
  phone.entry().set_position(5);
  press_key(*window_, GDK_KEY_BackSpace);
  EXPECT_EQ(phone.text(), "(555) 12");
  EXPECT_EQ(phone.entry().get_position(), 8);
  // The opening parenthesis removed from just behind it leaves the text as it is.
  phone.entry().set_position(1);
  press_key(*window_, GDK_KEY_BackSpace);
  EXPECT_EQ(phone.text(), "555) 12");
}

TEST_F(FormsTest, TypingOverASelectionInThePhoneFieldKeepsTheDigitsInOrder) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  TextField& phone = form.contactPhoneField();
  phone.entry().grab_focus();
  pump();
  type(phone, "1234567890");
  ASSERT_EQ(phone.text(), "(123) 456-7890");
  // GTK replaces a selection by deleting it and then inserting: the digit
  // typed goes where the selection was.
  phone.entry().select_region(6, 7);
  press_key(*window_, GDK_KEY_9);
  EXPECT_EQ(phone.text(), "(123) 956-7890");
  EXPECT_EQ(phone.entry().get_position(), 14);
  // Characters 1 to 4 are "123". With 5 in their place the digits are 59567890, which group as
  // (595) 678-90.
  phone.entry().select_region(1, 4);
  press_key(*window_, GDK_KEY_5);
  EXPECT_EQ(phone.text(), "(595) 678-90");
  EXPECT_EQ(form.workingCopy().contactPhone, std::optional<std::string>("(595) 678-90"));
}

TEST_F(FormsTest, EnterMovesOnCtrlSSavesAndAClickBesideTheFieldsEndsEditing) {
  auto& form = open<CreateEditBusiness>(std::nullopt);
  form.nameField().entry().grab_focus();
  pump();
  press_key(*window_, GDK_KEY_Return);
  EXPECT_TRUE(form.descriptionField().text_view().has_focus());
  // The description has several lines, so the test leaves it with Tab; Enter is used again from
  // the one-line website field.
  press_key(*window_, GDK_KEY_Tab);
  EXPECT_TRUE(form.websiteField().entry().has_focus());
  press_key(*window_, GDK_KEY_Return);
  EXPECT_TRUE(form.typePicker().button().has_focus());

  runtime::test::click_at(form.header(), 2, 2);
  pump();
  // No widget has the focus now, so the shortcut below has to work for the window as a whole and
  // not through a field.
  EXPECT_EQ(window_->get_focus(), nullptr);

  press_key(*window_, GDK_KEY_s, GDK_CONTROL_MASK);
  EXPECT_EQ(errorOf(form.typePicker()), "Business type is required");
}

// --- Layout ---

TEST_F(FormsTest, NarrowWindowsSaveFromAFloatingButton) {
  auto& form = openListing(std::nullopt, std::nullopt);
  EXPECT_TRUE(form.saveButton().get_mapped());
  EXPECT_FALSE(form.floatingSaveButton().get_mapped());
  // Below the width at which the layout changes: the button inside the form gives way to the
  // floating one, and room is kept for it in the form.
  resize(599, 720);
  EXPECT_FALSE(form.saveButton().get_mapped());
  EXPECT_TRUE(form.floatingSaveButton().get_mapped());
  EXPECT_TRUE(form.narrowSaveSpace().get_mapped());
  EXPECT_EQ(form.narrowSaveSpace().get_allocated_height(), FormScreen::kNarrowSaveSpace);
  form.floatingSaveButton().clicked();
  pump();
  // The message shows that the floating button runs the same checks as the one it replaces.
  EXPECT_EQ(errorOf(form.businessPicker()), "Business is required");
}

TEST_F(FormsTest, TypePickersFollowTheWindowWidth) {
  auto& form = openListing(std::nullopt, std::nullopt);
  // The expected widths fit two layouts. Side by side, each picker gets (width - 40) / 2, so 800
  // gives 380 and 600 gives 280; at 400 each takes the full row, 400 - 24 = 376.
  for (auto [width, picker] : {std::pair{800, 380}, {600, 280}, {400, 376}}) {
    resize(width, 720);
    pump();
    EXPECT_EQ(form.jobTypePicker().get_allocated_width(), picker) << width;
    EXPECT_EQ(form.offerTypePicker().get_allocated_width(), picker) << width;
  }
  // The column is at most 800 wide and the business picker fills the card.
  resize(1280, 720);
  pump();
  // Of the 1280 available the column takes 800, and the same 24 go to the sides: 800 - 24 = 776.
  EXPECT_EQ(form.businessPicker().get_allocated_width(), 776);
}

}  // namespace
}  // namespace kivo
