// What the detail screens show of a record: the web address text, the
// listings card's rules and the headings.
#include "app/core/detail_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivo {
namespace {

TEST(WebsiteDisplayText, RemovesTheSchemesThenWwwWhereverTheyStand) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  const std::vector<Case> cases{
      {"https://www.example.com", "example.com"},
      {"http://www.example.com/path", "example.com/path"},
      {"example.com", "example.com"},
      {"", ""},
      // Inside the address too, not only at its start.
      {"https://example.com/?next=http://www.other.org", "example.com/?next=other.org"},
      {"https://shop.example.com/www.html", "shop.example.com/html"},
      // "https://" goes first, so no "s" is left over from it.
      {"https://http://x.org", "x.org"},
      // Upper case is not the same text.
      {"HTTPS://WWW.EXAMPLE.COM", "HTTPS://WWW.EXAMPLE.COM"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(websiteDisplayText(c.stored), c.shown) << c.stored;
}

TEST(ListingsCard, FollowsTheListAndTheSignIn) {
  const Business none{.id = 1, .listings = std::nullopt};
  const Business empty{.id = 1, .listings = std::vector<JobListing>{}};
  const Business two{.id = 1, .listings = std::vector<JobListing>{{.name = "A"}, {.name = "B"}}};
  struct Case {
    const char* name;
    const Business& business;
    bool loggedIn;
    ListingsCard card;
    std::string title;
  };
  const std::vector<Case> cases{
      {"no list, signed out", none, false, ListingsCard::none, "Available Postitions (0)"},
      {"no list, signed in", none, true, ListingsCard::noListings, "Available Postitions (0)"},
      {"empty list, signed out", empty, false, ListingsCard::rows, "Available Postitions (0)"},
      {"empty list, signed in", empty, true, ListingsCard::rows, "Available Postitions (0)"},
      {"two, signed out", two, false, ListingsCard::rows, "Available Postitions (2)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(listingsCardFor(c.business, c.loggedIn), c.card);
    EXPECT_EQ(listingsTitle(listingsCount(c.business)), c.title);
  }
}

TEST(ListingTitle, NamesTheOfferTypeInParentheses) {
  EXPECT_EQ(listingTitle({.name = "Welder", .offerType = OfferType::apprenticeship}),
            "Welder (Apprenticeship)");
  EXPECT_EQ(listingTitle({.name = "Cashier", .offerType = OfferType::job}), "Cashier (Job)");
  EXPECT_EQ(listingTitle({.name = "Intern", .offerType = OfferType::internship}),
            "Intern (Internship)");
  // No offer type: the name alone rather than empty parentheses.
  EXPECT_EQ(listingTitle({.name = "Draft"}), "Draft");
}

TEST(DeleteQuestion, NamesTheRecord) {
  EXPECT_EQ(deleteQuestion("Cafe Luna"), "This will permanently delete Cafe Luna.");
}

}  // namespace
}  // namespace kivo
