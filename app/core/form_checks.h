#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kivo {

// The checks the two forms run on their fields when Save is pressed. Each gives
// the message shown under its field, or nothing when the text passes.
namespace form_checks {

inline constexpr const char* kContactMethodRequired = "At least one contact method is required";
inline constexpr const char* kInvalidPhone = "Enter a valid phone number";
inline constexpr const char* kInvalidEmail = "Enter a valid Email";
inline constexpr const char* kEmailTooLong = "Contact Email cannot be longer than 50 characters";
inline constexpr const char* kInvalidWebsite = "Enter a valid Website";
inline constexpr std::size_t kMaxEmailLength = 50;
// The length of a complete number as the phone formatter shows it: "(123) 456-7890".
inline constexpr std::size_t kFormattedPhoneLength = 14;

// Whether a text of white space alone fills a required field.
enum class Blank { fails, passes };

// `message` when `text` is empty (or, with Blank::fails, only white space).
std::optional<std::string> required(std::string_view text, const char* message, Blank blank);

// Something shaped like a host name with a top-level domain, and maybe a
// path, anywhere in `text`.
bool containsWebAddress(std::string_view text);
// The whole of `address` is an e-mail address (case matters in the domain's
// letters only as far as they are letters).
bool isEmailAddress(std::string_view address);

// A website or link field: empty, or holding a web address somewhere.
std::optional<std::string> website(std::string_view text);
// The phone field, given whether the working copy has an e-mail address.
std::optional<std::string> contactPhone(std::string_view text, bool hasEmail);
// The e-mail field, given whether the working copy has a phone number; the
// text is trimmed first and its length counted as a reader counts characters.
std::optional<std::string> contactEmail(std::string_view text, bool hasPhone);

inline constexpr const char* kNameRequired = "Name is required";
inline constexpr const char* kDescriptionRequired = "Description is required";
inline constexpr const char* kBusinessTypeRequired = "Business type is required";
inline constexpr const char* kContactNameRequired = "Contact name is required";
inline constexpr const char* kLocationNameRequired = "Location name is required";
inline constexpr const char* kLocationAddressRequired = "Location Address is required";
inline constexpr const char* kJobTypeRequired = "Job type is required";
inline constexpr const char* kOfferTypeRequired = "Offer type is required";
inline constexpr const char* kBusinessRequired = "Business is required";

// The business form at Save: its fields as typed, whether a type is chosen, and
// whether the working copy holds each contact method (they check each other).
struct BusinessForm {
  std::string_view name;
  std::string_view description;
  std::string_view website;
  std::string_view contactName;
  std::string_view contactPhone;
  std::string_view contactEmail;
  std::string_view locationName;
  std::string_view locationAddress;
  bool hasType = false;
  bool hasPhone = false;
  bool hasEmail = false;
};

// The message under each of the business form's controls, or nothing.
struct BusinessFormMessages {
  std::optional<std::string> type = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> website = std::nullopt;
  std::optional<std::string> contactName = std::nullopt;
  std::optional<std::string> contactPhone = std::nullopt;
  std::optional<std::string> contactEmail = std::nullopt;
  std::optional<std::string> locationName = std::nullopt;
  std::optional<std::string> locationAddress = std::nullopt;

  friend bool operator==(const BusinessFormMessages&, const BusinessFormMessages&) = default;
};

// Every required text must hold more than white space.
BusinessFormMessages checkBusinessForm(const BusinessForm& form);

// The listing form at Save: its fields as typed and which pickers have a choice.
struct ListingForm {
  std::string_view name;
  std::string_view description;
  std::string_view link;
  bool hasBusiness = false;
  bool hasJobType = false;
  bool hasOfferType = false;
};

// The message under each of the listing form's controls, or nothing.
struct ListingFormMessages {
  std::optional<std::string> business = std::nullopt;
  std::optional<std::string> jobType = std::nullopt;
  std::optional<std::string> offerType = std::nullopt;
  std::optional<std::string> name = std::nullopt;
  std::optional<std::string> description = std::nullopt;
  std::optional<std::string> link = std::nullopt;

  friend bool operator==(const ListingFormMessages&, const ListingFormMessages&) = default;
};

// A name or description of white space alone is taken as typed. The offer type
// is asked for only once the business and job type are chosen.
ListingFormMessages checkListingForm(const ListingForm& form);

}  // namespace form_checks

// How wide the business picker and the business form's type picker are for a
// window `windowWidth` wide: the form's width, 776, or the window less 24.
int formFieldWidth(int windowWidth);

// How wide each of the listing form's two type pickers is: half of the window
// less 40, between 200 (below that each takes a line of its own, as wide as the
// window less 24) and 380.
double calculateDropdownWidth(double windowWidth);

}  // namespace kivo
