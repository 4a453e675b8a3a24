/*
 * Checks the typed fields of the business and listing forms, and works out how wide their pickers
 * are. checkBusinessForm and checkListingForm run the check of each control and gather the
 * results, so one pass reports every failing field instead of stopping at the first. The checks
 * keep no state between calls except the two patterns, which are compiled at first use and then
 * kept.
 */
#include "app/core/form_checks.h"

#include <glib.h>

#include <algorithm>
#include <memory>

#include "app/core/text_trim.h"
#include "runtime/text/graphemes.h"

namespace kivo {

namespace form_checks {

namespace {

struct RegexDeleter {
  void operator()(GRegex* regex) const { g_regex_unref(regex); }
};
using Regex = std::unique_ptr<GRegex, RegexDeleter>;

Regex compile(const char* pattern) {
  // The patterns are fixed; a fault in one is a fault of the program.
  GError* error = nullptr;
  // g_error ends the process, so a Regex returned from here is never null and found() need not
  // test for it.
  Regex regex(g_regex_new(pattern, G_REGEX_OPTIMIZE, GRegexMatchFlags{}, &error));
  if (!regex)
    g_error("bad pattern %s: %s", pattern, error->message);
  return regex;
}

// A match that runs out of the matcher's backtracking budget counts as none.
bool found(const GRegex* regex, std::string_view text) {
  // A string_view need not end in a null byte, which g_regex_match relies on, hence the copy.
  // Validation by explicit length also rejects a null byte inside the text, so the match cannot
  // stop short at one.
  const std::string terminated(text);
  if (!g_utf8_validate(terminated.data(), static_cast<gssize>(terminated.size()), nullptr))
    return false;
  return g_regex_match(regex, terminated.c_str(), GRegexMatchFlags{}, nullptr) != FALSE;
}

// `message` for a picker left without a choice.
std::optional<std::string> unlessChosen(bool chosen, const char* message) {
  if (chosen)
    return std::nullopt;
  return std::string(message);
}

}  // namespace

std::optional<std::string> required(std::string_view text, const char* message, Blank blank) {
  const bool empty = blank == Blank::fails ? trimWhiteSpace(text).empty() : text.empty();
  if (empty)
    return std::string(message);
  return std::nullopt;
}

bool containsWebAddress(std::string_view text) {
  // The pattern has no anchors, so "see a.bc now" passes through its middle part. "a.b" fails,
  // because the last part needs at least two letters.
  static const Regex pattern =
      compile(R"((?:[a-zA-Z0-9](?:[a-zA-Z0-9\-]{0,61}[a-zA-Z0-9])?\.)+[a-zA-Z]{2,}(?:/[^/\s]*)*)");
  return found(pattern.get(), text);
}

bool isEmailAddress(std::string_view address) {
  // \z rather than $, which would also match before a final line break.
  static const Regex pattern = compile(
      R"(^(([^<>()[\]\\.,;:\s@"]+(\.[^<>()[\]\\.,;:\s@"]+)*)|(".+"))@((\[[0-9]{1,3}\.[0-9]{1,3}\.)"
      R"([0-9]{1,3}\.[0-9]{1,3}\])|(([a-zA-Z\-0-9]+\.)+[a-zA-Z]{2,}))\z)");
  return found(pattern.get(), address);
}

std::optional<std::string> website(std::string_view text) {
  // An empty field passes because the address is optional. The text is not trimmed, so spaces
  // alone count as input and fail.
  if (text.empty() || containsWebAddress(text))
    return std::nullopt;
  return std::string(kInvalidWebsite);
}

std::optional<std::string> contactPhone(std::string_view text, bool hasEmail) {
  // An empty phone is an error only when there is no e-mail either; contactEmail mirrors this
  // rule, so with both missing each field shows the message.
  if (text.empty())
    return hasEmail ? std::nullopt : std::optional<std::string>(kContactMethodRequired);
  // The formatter keeps the text ASCII; anything else typed around it is counted
  // as a reader sees it.
  if (text::countGraphemes(text) != kFormattedPhoneLength)
    return std::string(kInvalidPhone);
  return std::nullopt;
}

std::optional<std::string> contactEmail(std::string_view text, bool hasPhone) {
  const std::string address = trimWhiteSpace(text);
  // Spaces alone were trimmed away above and count as no address. The shape is tested before the
  // length, so a long malformed address is reported as invalid, not as too long; 50 characters
  // still pass, 51 do not.
  if (address.empty())
    return hasPhone ? std::nullopt : std::optional<std::string>(kContactMethodRequired);
  if (!isEmailAddress(address))
    return std::string(kInvalidEmail);
  if (text::countGraphemes(address) > kMaxEmailLength)
    return std::string(kEmailTooLong);
  return std::nullopt;
}

BusinessFormMessages checkBusinessForm(const BusinessForm& form) {
  return {
      .type = unlessChosen(form.hasType, kBusinessTypeRequired),
      .name = required(form.name, kNameRequired, Blank::fails),
      .description = required(form.description, kDescriptionRequired, Blank::fails),
      .website = website(form.website),
      .contactName = required(form.contactName, kContactNameRequired, Blank::fails),
      .contactPhone = contactPhone(form.contactPhone, form.hasEmail),
      .contactEmail = contactEmail(form.contactEmail, form.hasPhone),
      .locationName = required(form.locationName, kLocationNameRequired, Blank::fails),
      .locationAddress = required(form.locationAddress, kLocationAddressRequired, Blank::fails),
  };
}

ListingFormMessages checkListingForm(const ListingForm& form) {
  // The offer type stays without a message while either other picker is empty: with a business but
  // no job type, only the job type is reported.
  return {
      .business = unlessChosen(form.hasBusiness, kBusinessRequired),
      .jobType = unlessChosen(form.hasJobType, kJobTypeRequired),
      .offerType = unlessChosen(form.hasOfferType || !form.hasBusiness || !form.hasJobType,
                                kOfferTypeRequired),
      .name = required(form.name, kNameRequired, Blank::passes),
      .description = required(form.description, kDescriptionRequired, Blank::passes),
      .link = website(form.link),
  };
}

}  // namespace form_checks

int formFieldWidth(int windowWidth) {
  // The two widths meet at a window of 800; a window of 600 gives 576.
  return std::min(776, windowWidth - 24);
}

double calculateDropdownWidth(double windowWidth) {
  // A window of 600 gives 280 each and one of 430 gives 195, which is under 200 and so becomes
  // 406. From 800 on the cap of 380 holds.
  const double half = (windowWidth - 40) / 2;
  if (half < 200)
    return windowWidth - 24;
  return std::min(half, 380.0);
}

}  // namespace kivo
