/*
 * Turns the JSON text of a write request into a typed record, or into the text of the first
 * problem found. Each public reader goes through readObject, which enforces the size limit, parses
 * the body and then runs the field checks on the object. A check both validates a member and
 * stores it, and an optional holding a value means failure throughout. The order of the checks
 * decides which error is reported when several members are wrong, and members without a check are
 * ignored.
 */
#include "server/write_bodies.h"

#include <nlohmann/json.hpp>

#include "server/account_rules.h"
#include "server/wire_names.h"

namespace kivo::server {
namespace {

using nlohmann::json;

// Limits in characters: the client's form limits with generous margin,
// and a bound for the fields the form leaves open.
constexpr std::size_t kShortText = 200;
constexpr std::size_t kAddressText = 2048;
constexpr std::size_t kLongText = 4000;

struct Limits {
  std::size_t name;
  std::size_t description;
};
constexpr Limits kBusinessLimits{120, kLongText};
constexpr Limits kListingLimits{160, kLongText};
constexpr std::size_t kNotesLimit = 2000;

// Counts UTF-8 code points by skipping continuation bytes, those of the form 10xxxxxx: "é" is C3
// A9, of which only C3 counts. This relies on valid UTF-8, which the parser has ensured by then.
std::size_t characterCount(std::string_view text) {
  std::size_t count = 0;
  for (unsigned char byte : text) {
    if ((byte & 0xC0) != 0x80) {
      ++count;
    }
  }
  return count;
}

// Reads member `key` as an optional text; missing and null are absent.
BodyError optionalText(const json& object, const char* key, std::size_t limit,
                       std::optional<std::string>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return std::nullopt;
  }
  if (!it->is_string()) {
    return std::string(key) + " must be a text";
  }
  auto text = it->get<std::string>();
  if (characterCount(text) > limit) {
    return std::string(key) + " is too long";
  }
  // SQLite and C string APIs would cut a text at a NUL: refuse it rather
  // than store something other than what was sent.
  if (text.find('\0') != std::string::npos) {
    return std::string(key) + " contains a NUL character";
  }
  out = std::move(text);
  return std::nullopt;
}

BodyError requiredText(const json& object, const char* key, std::size_t limit, std::string& out) {
  std::optional<std::string> text;
  if (auto error = optionalText(object, key, limit, text)) {
    return error;
  }
  // Only a missing or null member counts as absent here; an empty text passes.
  if (!text) {
    return std::string(key) + " is required";
  }
  out = std::move(*text);
  return std::nullopt;
}

// The text is read into `out` first and compared there, so after an unknown value `out` holds the
// refused text. The match is exact: "Shop" is not "shop".
template <std::size_t N>
BodyError wireName(const json& object, const char* key,
                   const std::array<std::string_view, N>& names, std::string& out) {
  if (auto error = requiredText(object, key, kShortText, out)) {
    return error;
  }
  if (!isWireName(names, out)) {
    return std::string(key) + " is not a known value";
  }
  return std::nullopt;
}

BodyError wholeNumber(const json& object, const char* key, std::optional<std::int64_t>& out) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) {
    out.reset();
    return std::nullopt;
  }
  // True for numbers written as integers, negative ones included, but not for 5.0 or "5", which
  // are refused.
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>();
    return std::nullopt;
  }
  return std::string(key) + " must be a whole number";
}

BodyError requiredNumber(const json& object, const char* key, std::int64_t& out) {
  std::optional<std::int64_t> number;
  if (auto error = wholeNumber(object, key, number)) {
    return error;
  }
  if (!number) {
    return std::string(key) + " is required";
  }
  out = *number;
  return std::nullopt;
}

BodyError parseObject(std::string_view body, json& out) {
  // Measured in bytes, not characters, and before parsing, so that an oversized body costs no
  // parse. Exactly 1048576 bytes still pass.
  if (body.size() > kMaxBodyBytes) {
    return "Body too large";
  }
  // The parser also rejects texts that are not valid UTF-8.
  out = json::parse(body, nullptr, false);
  // Bad syntax shows as a discarded value, because parsing was told not to throw. This test must
  // precede is_object(), which is false for a discarded value too and would give the wrong
  // message.
  if (out.is_discarded()) {
    return "Body is not valid JSON";
  }
  if (!out.is_object()) {
    return "Body must be a JSON object";
  }
  return std::nullopt;
}

// Parses the body as a JSON object and hands it to `read`.
template <typename Read>
BodyError readObject(std::string_view body, Read&& read) {
  // Lives until `read` returns, so the checks may hold references to it.
  json object;
  if (auto error = parseObject(body, object)) {
    return error;
  }
  return read(object);
}

// A record's id: 0 (a new record) when missing or null.
BodyError recordId(const json& object, std::int64_t& out) {
  std::optional<std::int64_t> id;
  auto error = wholeNumber(object, "id", id);
  // Assigned on failure too: a text as "id" leaves `id` empty, so `out` becomes 0 while the error
  // is returned.
  out = id.value_or(0);
  return error;
}

// Runs the checks in order and stops at the first failure.
template <typename... Checks>
BodyError firstError(Checks&&... checks) {
  // The fold over || stops at the first check that returns a text. If the third of five fails, the
  // last two do not run and `error` holds the third's text; if all pass, it ends up empty.
  BodyError error;
  ((error = checks()) || ...);
  return error;
}

}  // namespace

// Only "type" and "locationName" are required; the other members read here may be missing or null.
BodyError readBusinessBody(std::string_view body, Business& out) {
  return readObject(body, [&](const json& object) {
    // Listings are not read from a business body, so any left in a reused `out` are dropped.
    out.listings.clear();
    return firstError(
        [&] { return recordId(object, out.id); },
        [&] { return optionalText(object, "name", kBusinessLimits.name, out.name); },
        [&] {
          return optionalText(object, "description", kBusinessLimits.description, out.description);
        },
        [&] { return optionalText(object, "website", kAddressText, out.website); },
        [&] { return wireName(object, "type", kBusinessTypes, out.type); },
        [&] { return optionalText(object, "contactName", kShortText, out.contactName); },
        [&] { return optionalText(object, "contactEmail", kShortText, out.contactEmail); },
        [&] { return optionalText(object, "contactPhone", kShortText, out.contactPhone); },
        [&] { return optionalText(object, "notes", kNotesLimit, out.notes); },
        [&] { return requiredText(object, "locationName", kShortText, out.locationName); },
        [&] { return optionalText(object, "locationAddress", kShortText, out.locationAddress); });
  });
}

// All but "id", "wage" and "link" are required. "type" is matched against the job types here, so
// "retail" passes for a listing but not for a business.
BodyError readListingBody(std::string_view body, Listing& out) {
  return readObject(body, [&](const json& object) {
    return firstError([&] { return recordId(object, out.id); },
                      [&] { return requiredNumber(object, "businessId", out.businessId); },
                      [&] { return requiredText(object, "name", kListingLimits.name, out.name); },
                      [&] {
                        return requiredText(object, "description", kListingLimits.description,
                                            out.description);
                      },
                      [&] { return wireName(object, "type", kJobTypes, out.type); },
                      [&] { return wireName(object, "offerType", kOfferTypes, out.offerType); },
                      [&] { return optionalText(object, "wage", kShortText, out.wage); },
                      [&] { return optionalText(object, "link", kAddressText, out.link); });
  });
}

// Unlike in recordId, a missing or null id is an error, since 0 would name no record to delete.
BodyError readDeleteBody(std::string_view body, std::int64_t& id) {
  return readObject(body, [&](const json& object) { return requiredNumber(object, "id", id); });
}

// The username is checked first, so a body with neither member is answered with "username is
// required".
BodyError readSignInBody(std::string_view body, SignInBody& out) {
  return readObject(body, [&](const json& object) {
    return firstError(
        [&] { return requiredText(object, "username", kMaxSignInCharacters, out.username); },
        [&] { return requiredText(object, "password", kMaxSignInCharacters, out.password); });
  });
}

}  // namespace kivo::server
