// The overviews' pure logic: search, section order, what an entry shows and
// which URIs its buttons form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/contact_uris.h"
#include "app/core/overview_search.h"
#include "app/core/overview_state.h"
#include "app/core/reply_readers.h"
#include "app/pages/business_display_panel.h"
#include "app/pages/job_display_panel.h"
#include "app/pages/overview_display_panel.h"
#include "app/pages/overview_entry.h"
#include "app/ui/app_icons.h"

namespace kivo {
namespace {

Business business(std::int64_t id, std::string name) {
  return Business{.id = id, .name = std::move(name), .locationName = "City Park"};
}

Business jobEntryNamed(std::int64_t id, std::string businessName, std::string listingName,
                       JobType type = JobType::retail, OfferType offer = OfferType::job) {
  Business entry = business(id, std::move(businessName));
  entry.listings = std::vector<JobListing>{
      JobListing{.name = std::move(listingName), .type = type, .offerType = offer}};
  return entry;
}

std::vector<std::string> names(const SearchedGroups<BusinessType>& groups) {
  std::vector<std::string> out;
  for (const auto& [type, entries] : groups)
    for (const Business* entry : entries)
      out.push_back(std::string(wireName(type)) + ":" + entry->name.value_or("<none>"));
  return out;
}

TEST(OverviewSearch, NormalisesToLowerCaseLettersAndMatchesByContaining) {
  const BusinessesByType groups{
      {BusinessType::other, {business(1, "A & W Restaurant"), business(2, "Bakery 24")}},
      {BusinessType::food, {business(3, "Awning Co."), Business{.id = 4}}},
  };
  struct Case {
    std::string query;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases{
      {"a&w 2", {"other:A & W Restaurant", "food:Awning Co."}},
      {"  RESTAURANT ", {"other:A & W Restaurant"}},
      {"bakery24", {"other:Bakery 24"}},
      {"zzz", {}},
      // No letter at all keeps every entry, the nameless one included.
      {"", {"other:A & W Restaurant", "other:Bakery 24", "food:Awning Co.", "food:<none>"}},
      {"   ", {"other:A & W Restaurant", "other:Bakery 24", "food:Awning Co.", "food:<none>"}},
      {"24 &", {"other:A & W Restaurant", "other:Bakery 24", "food:Awning Co.", "food:<none>"}},
      // A non-ASCII letter is not a letter of the comparison.
      {"é", {"other:A & W Restaurant", "other:Bakery 24", "food:Awning Co.", "food:<none>"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(names(filterBySearch(groups, c.query, businessSearchName)), c.expected)
        << "query \"" << c.query << "\"";
  EXPECT_EQ(normaliseSearchText("a&w 2"), "aw");
}

TEST(OverviewSearch, JobsCompareTheListingNameNotTheBusinessName) {
  const JobsByType groups{
      {JobType::retail,
       {jobEntryNamed(1, "Riverside Bakery", "Cashier"),
        jobEntryNamed(1, "Riverside Bakery", "Bakery Clerk")}},
  };
  const auto found = filterBySearch(groups, "riverside", listingSearchName);
  EXPECT_TRUE(found.empty());
  const auto clerk = filterBySearch(groups, "bakery", listingSearchName);
  ASSERT_EQ(clerk.size(), 1u);
  ASSERT_EQ(clerk[0].second.size(), 1u);
  EXPECT_EQ(clerk[0].second[0]->listings->front().name, "Bakery Clerk");
  // Two listings of one type of one business are two entries.
  EXPECT_EQ(filterBySearch(groups, "", listingSearchName)[0].second.size(), 2u);
}

TEST(OverviewSearch, ExportTakesWhatTheSearchLeavesInTheServersOrder) {
  const BusinessesByType groups{
      {BusinessType::other, {business(1, "Oak Works"), business(2, "Pine Hall")}},
      {BusinessType::food, {business(3, "Oak Diner")}},
  };
  const std::vector<Business> exported =
      entriesInOrder(filterBySearch(groups, "oak", businessSearchName));
  ASSERT_EQ(exported.size(), 2u);
  EXPECT_EQ(exported[0].id, 1);
  EXPECT_EQ(exported[1].id, 3);
}

TEST(OverviewSearch, TheCountLeftIsWordedForAScreenReader) {
  const BusinessesByType groups{
      {BusinessType::other, {business(1, "Oak Works"), business(2, "Pine Hall")}},
      {BusinessType::food, {business(3, "Oak Diner")}},
  };
  const CountWording businesses{.one = "business", .many = "businesses"};
  struct Case {
    const char* query;
    std::string spoken;
  };
  for (const Case& c : {Case{"oak", "2 businesses"}, Case{"pine", "1 business"},
                        Case{"zzz", "No businesses"}, Case{"", "3 businesses"}})
    EXPECT_EQ(searchCountText(entryCount(filterBySearch(groups, c.query, businessSearchName)),
                              businesses),
              c.spoken)
        << c.query;
  EXPECT_EQ(searchCountText(12345, {.one = "job listing", .many = "job listings"}),
            "12,345 job listings");
}

TEST(OverviewSections, FollowTheEnumerationWhateverTheServersOrder) {
  const BusinessesByType businesses{{BusinessType::other, {business(1, "X")}},
                                    {BusinessType::food, {business(2, "Y")}},
                                    {BusinessType::shop, {business(3, "Z")}}};
  const auto sections = sectionsInEnumerationOrder(
      filterBySearch(businesses, "", businessSearchName), &BusinessHeader);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[0].entries[0]->id, 2);
  EXPECT_EQ(sections[1].entries[0]->id, 3);
  EXPECT_EQ(sections[2].entries[0]->id, 1);

  const JobsByType jobs{{JobType::other, {jobEntryNamed(1, "B", "X", JobType::other)}},
                        {JobType::retail, {jobEntryNamed(2, "B", "Y", JobType::retail)}}};
  const auto jobSections =
      sectionsInEnumerationOrder(filterBySearch(jobs, "", listingSearchName), &JobHeader);
  EXPECT_EQ(jobSections[0].label, jobTypeLabel(JobType::retail));
  EXPECT_EQ(jobSections[0].icon, jobTypeIcon(JobType::retail));
  EXPECT_EQ(sections[0].label, businessTypeLabel(BusinessType::food));
  EXPECT_EQ(sections[0].icon, businessTypeIcon(BusinessType::food));
}

TEST(OverviewGrid, ColumnsAimAtTilesNoWiderThan400) {
  struct Case {
    double width;
    int columns;
    double tileWidth;
  };
  for (const Case& c : {Case{800, 2, 398}, Case{1212, 3, 401.333}, Case{1213, 4, 300.25},
                        Case{404, 1, 404}, Case{200, 1, 200}}) {
    const auto columns = runtime::grid_columns(c.width, OverviewDisplayPanel::kGrid);
    EXPECT_EQ(columns.count, c.columns) << c.width;
    EXPECT_NEAR(columns.tile_width, c.tileWidth, 0.001) << c.width;
  }
}

TEST(OverviewEntries, ButtonsAndTextsFollowTheRecord) {
  Business full = business(7, "Oak Works");
  full.website = "";
  full.contactPhone = "(555) 555-0101";
  full.locationAddress = "12 Main St";
  const OverviewEntry withEmptyWebsite = businessEntry(full);
  ASSERT_TRUE(withEmptyWebsite.link.has_value());  // empty, but present: the link shows
  EXPECT_EQ(withEmptyWebsite.mapSearchText, "City Park 12 Main St");
  EXPECT_TRUE(withEmptyWebsite.contactPhone.has_value());
  EXPECT_FALSE(withEmptyWebsite.contactEmail.has_value());

  const OverviewEntry bare = businessEntry(business(8, "Bare"));
  EXPECT_FALSE(bare.link.has_value());
  EXPECT_FALSE(bare.contactPhone.has_value());
  EXPECT_EQ(bare.mapSearchText, "City Park");  // no address: the name alone, no trailing blank

  Business welder =
      jobEntryNamed(9, "Oak Works", "Welder", JobType::manufacturing, OfferType::apprenticeship);
  welder.locationAddress = "12 Main St";
  welder.listings->front().link = "";
  welder.contactEmail = "hr@oak.example";
  const OverviewEntry job = jobEntry(welder);
  EXPECT_EQ(job.title, "Welder (Apprenticeship)");
  EXPECT_EQ(job.offerType, OfferType::apprenticeship);
  EXPECT_EQ(offerTypeLetter(*job.offerType), 'A');
  EXPECT_FALSE(job.link.has_value());         // an empty listing link hides the chain link
  EXPECT_EQ(job.mapSearchText, "City Park");  // the location name alone
  EXPECT_EQ(job.fallbackIcon, jobTypeIcon(JobType::manufacturing));
  EXPECT_EQ(job.contactEmail, "hr@oak.example");
}

TEST(OverviewEntries, AScreenReaderSaysEachEntryInOneSentence) {
  struct Case {
    Business entry;
    bool listing;
    const char* group;
    const char* spoken;
  };
  Business noOffer = jobEntryNamed(3, "Pine Hall", "Tutor", JobType::education);
  noOffer.listings->front().offerType.reset();
  const Case cases[] = {
      {business(1, "Oak Works"), false, "Food Related", "Oak Works, Food Related"},
      {jobEntryNamed(2, "Oak Works", "Welder", JobType::manufacturing, OfferType::apprenticeship),
       true, "Manufacturing", "Welder, Manufacturing, Apprenticeship at Oak Works"},
      {noOffer, true, "Education", "Tutor, Education at Pine Hall"},
      // A business overview entry that carries listings is still read as a business.
      {jobEntryNamed(4, "Elm Cafe", "Cook"), false, "Shops", "Elm Cafe, Shops"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(spokenEntry(c.entry, c.listing, c.group), c.spoken);
}

TEST(ContactUris, AreFormedAsTheDesktopExpects) {
  struct Case {
    std::optional<std::string> uri;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      {telUri("(555) 555-0101"), "tel:(555)%20555-0101"},
      {smsUri("(555) 555-0101"), "sms:(555)%20555-0101"},
      {mailtoUri("jo@oak.example"), "mailto:jo@oak.example"},
      // What a URI may hold in that place stays as it is.
      {telUri("089/123456"), "tel:089/123456"},
      {smsUri("089/123456"), "sms:089/123456"},
      {mailtoUri("jo/office=2@oak.example"), "mailto:jo/office=2@oak.example"},
      {mapSearchUri("A=B"), "https://www.google.com/maps/search/?api=1&query=A=B"},
      {mapSearchUri("City Park 12 Main St"),
       "https://www.google.com/maps/search/?api=1&query=City%20Park%2012%20Main%20St"},
      {mapSearchUri("Café 100%"),
       "https://www.google.com/maps/search/?api=1&query=Caf%C3%A9%20100%25"},
      {websiteUri("https://www.oak.example/jobs"), "https://www.oak.example/jobs"},
      {websiteUri("http://www.oak.example/a b?x=1#top"), "http://www.oak.example/a%20b?x=1#top"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.uri, c.expected);
}

TEST(ContactUris, StoredTextCannotChangeWhatTheUriDoes) {
  struct Case {
    std::optional<std::string> uri;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases{
      // No query or fragment of its own in a telephone or mail address.
      {telUri("555?body=x#y"), "tel:555%3Fbody=x%23y"},
      {mailtoUri("jo@oak.example?cc=all@x.example&body=hi"),
       "mailto:jo@oak.example%3Fcc=all@x.example&body=hi"},
      {smsUri("555/../x%20"), "sms:555/../x%2520"},
      // One stored mail address is one recipient.
      {mailtoUri("jo@oak.example,all@x.example"), "mailto:jo@oak.example%2Call@x.example"},
      // A location cannot end or split the query's value.
      {mapSearchUri("A&B #1 + ?=x"),
       "https://www.google.com/maps/search/?api=1&query=A%26B%20%231%20%2B%20%3F=x"},
      // Web addresses: http and https with a host only.
      {websiteUri("javascript:alert(1)"), std::nullopt},
      {websiteUri("file:///etc/passwd"), std::nullopt},
      {websiteUri("ftp://oak.example/"), std::nullopt},
      {websiteUri("www.oak.example"), std::nullopt},
      {websiteUri("https:///path-only"), std::nullopt},
      // User information disguises the host that is opened.
      {websiteUri("https://bank.example@evil.example"), std::nullopt},
      {websiteUri("http://user:secret@oak.example/jobs"), std::nullopt},
      {websiteUri(""), std::nullopt},
      {websiteUri(std::string("https://oak.example/\0x", 22)), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.uri, c.expected);
}

TEST(ContactDialog, NamesTheContactOrElseTheNumber) {
  EXPECT_EQ(contactDialogTitle("Jo Park", "555"), "Contact Jo Park");
  EXPECT_EQ(contactDialogText("Jo Park", "555"), "Would you like to call or text Jo Park?");
  for (const std::optional<std::string>& missing :
       {std::optional<std::string>(), std::optional<std::string>("  ")}) {
    EXPECT_EQ(contactDialogTitle(missing, "(555) 555-0101"), "Contact (555) 555-0101");
    EXPECT_EQ(contactDialogText(missing, "(555) 555-0101"),
              "Would you like to call or text (555) 555-0101?");
  }
}

}  // namespace
}  // namespace kivo

namespace kivo {
namespace {

TEST(OverviewState, FiltersToggleInTheOrderChosen) {
  std::vector<JobType> filters;
  toggleFilter(filters, JobType::other);
  toggleFilter(filters, JobType::retail);
  EXPECT_EQ(filters, (std::vector<JobType>{JobType::other, JobType::retail}));
  toggleFilter(filters, JobType::other);
  EXPECT_EQ(filters, (std::vector<JobType>{JobType::retail}));
  EXPECT_TRUE(hasFilter(filters, JobType::retail));
}

TEST(OverviewState, RetryIsGuardedUntilReleased) {
  RetryGuard guard;
  EXPECT_TRUE(guard.begin());
  EXPECT_FALSE(guard.begin());  // a second press while the first runs
  guard.release();
  EXPECT_TRUE(guard.begin());
}

TEST(OverviewState, AddLabelFollowsScrollStepsOfMoreThanTenPixels) {
  struct Step {
    double offset;
    bool changed;
    bool shown;
  };
  AddLabelTracker tracker;
  for (const Step& step : {Step{10, false, true}, Step{20.5, true, false}, Step{15, false, false},
                           Step{4.5, true, true}, Step{14.5, false, true}, Step{400, true, false},
                           Step{389.5, true, true}}) {
    EXPECT_EQ(tracker.scrolledTo(step.offset), step.changed) << step.offset;
    EXPECT_EQ(tracker.showAddLabel(), step.shown) << step.offset;
  }

  // New content pulls the offset back: not the user's move, and the next move
  // is measured from where the content left it.
  tracker.scrolledTo(800);
  tracker.contentChanged();
  EXPECT_FALSE(tracker.scrolledTo(100));
  tracker.contentSettled();
  EXPECT_FALSE(tracker.showAddLabel());
  EXPECT_TRUE(tracker.scrolledTo(80));
  EXPECT_TRUE(tracker.showAddLabel());

  // New content that leaves the offset where it was (typing at the top of the
  // list) sends no offset: the user's next step counts all the same.
  AddLabelTracker atTheTop;
  atTheTop.contentChanged();
  atTheTop.contentSettled();
  EXPECT_TRUE(atTheTop.scrolledTo(400));
  EXPECT_FALSE(atTheTop.showAddLabel());
}

}  // namespace
}  // namespace kivo
