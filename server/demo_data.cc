/*
 * Fills a database with made-up businesses, logos and job listings, either a fixed set of sixty or
 * as many as asked for. Both loaders walk an index i inside one inTransaction call: they build a
 * business from the tables, store it, and use the id that comes back for its logo and listings.
 * Remainders of i decide which fields are left out and which table rows are used, while a seeded
 * generator supplies names, places, streets and phone numbers. Table sizes and orders, the seeds
 * and the order of draws therefore all shape the result, and changing one changes the data.
 */
#include "server/demo_data.h"

#include <glib.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "server/logo_painter.h"
#include "server/wire_names.h"

namespace kivo::server {
namespace {

// The views point at string literals, so the table is built at compile time and text is copied
// only when a Business is filled. The type must be a key of jobTypesFor, or the load throws.
struct DemoBusiness {
  std::string_view name;
  std::string_view type;
  std::string_view description;
};

// Ten per business type, in the types' order.
constexpr std::array<DemoBusiness, 60> kBusinesses = {{
    {"Rosewood Bakery", "food",
     "Family bakery baking bread, pastries and cakes from scratch every morning."},
    {"Café Lumière", "food",
     "A cozy French-style café with espresso drinks, crêpes and light lunches."},
    {"Harbor & Vine Bistro", "food",
     "Seasonal bistro by the harbor with a small wine list and a busy weekend brunch."},
    {"Golden Wok Kitchen", "food",
     "Fast, fresh stir-fry and noodle dishes for dine-in, take-out and delivery."},
    {"Maple Street Diner", "food",
     "Classic all-day breakfast diner that has served the neighborhood since 1962."},
    {"Señor Taco Cantina", "food",
     "Street tacos, burritos and aguas frescas made with recipes from Jalisco."},
    {"Blue Plate Catering", "food",
     "Catering for weddings, school events and office lunches of 20 to 500 guests."},
    {"Crème de la Crème Pâtisserie", "food",
     "Fine pastries, macarons and custom celebration cakes."},
    {"Fresh Fields Market Deli", "food",
     "Deli counter and salad bar inside the Fresh Fields grocery store."},
    {"Smokehouse 47 BBQ", "food",
     "Slow-smoked brisket and ribs, with a food truck at summer events."},
    {"Pageturner Books", "shop",
     "Independent bookstore with a large young-adult section and weekly story time."},
    {"Hartwell Hardware", "shop",
     "Neighborhood hardware store: tools, paint, key cutting and friendly advice."},
    {"Bloom & Branch Florist", "shop",
     "Flowers and plants for every occasion, with same-day local delivery."},
    {"Vintage Thread Boutique", "shop",
     "Curated second-hand clothing and accessories from the 1960s onward."},
    {"Pixel Point Electronics", "shop",
     "Computers, phones and accessories, with an in-store repair desk."},
    {"Kettle & Kiln Pottery", "shop",
     "Handmade pottery shop and studio offering evening wheel classes."},
    {"Northside Pharmacy", "shop",
     "Independent pharmacy with a health and beauty aisle and a photo counter."},
    {"Élan Shoe Gallery", "shop",
     "Footwear for work, sport and dress occasions, with professional fitting."},
    {"Paws & Claws Pet Supply", "shop",
     "Pet food, toys and supplies, plus self-service dog washing stations."},
    {"Corner Cycle Shop", "shop", "Bicycle sales, rentals and repairs for riders of every age."},
    {"Evergreen Landscaping", "outdoors",
     "Landscape design, lawn care and snow removal for homes and businesses."},
    {"Riverbend Kayak Rentals", "outdoors",
     "Kayak and canoe rentals with guided river trips from May to September."},
    {"Summit Trail Outfitters", "outdoors",
     "Camping and hiking gear, trail maps and guided weekend trips."},
    {"Greenthumb Garden Center", "outdoors",
     "Garden center with plants, seeds, soil and a large greenhouse."},
    {"Lakeside Marina", "outdoors",
     "Boat slips, fuel dock and boat maintenance on the north shore of the lake."},
    {"Pine Hollow Tree Care", "outdoors",
     "Certified arborists for pruning, planting and storm clean-up."},
    {"Wildflower Farm", "outdoors",
     "Family farm with a pick-your-own orchard, farm stand and autumn corn maze."},
    {"Clearwater Pool & Spa", "outdoors", "Pool opening, cleaning and repair, plus hot tub sales."},
    {"Timberline Golf Club", "outdoors",
     "Eighteen-hole public golf course with a driving range and pro shop."},
    {"Meadowbrook Stables", "outdoors",
     "Riding lessons, trail rides and horse boarding on 40 acres."},
    {"Ironclad Fabrication", "manufacturing",
     "Custom steel and aluminum fabrication and welding for local industry."},
    {"Precision Plastics Co.", "manufacturing",
     "Injection-molded plastic parts for the automotive and medical fields."},
    {"Brightline Circuits", "manufacturing",
     "Printed circuit board assembly and testing in small and medium runs."},
    {"Cedar Creek Woodworks", "manufacturing",
     "Handcrafted cabinets and furniture built in our own workshop."},
    {"Keystone Packaging", "manufacturing",
     "Corrugated boxes and custom packaging for regional businesses."},
    {"Northwind Textiles", "manufacturing",
     "Technical fabrics for outdoor gear, woven and finished on site."},
    {"Atlas Metal Stamping", "manufacturing", "High-volume metal stamping and tool-and-die work."},
    {"Sunrise Printing & Press", "manufacturing",
     "Commercial printing: brochures, signs, banners and books."},
    {"Delgado Machine Works", "manufacturing",
     "CNC machining of precision parts for aerospace suppliers."},
    {"Müller Brewing Company", "manufacturing",
     "Craft brewery producing lagers and ales, with a taproom."},
    {"Starlight Cinema", "entertainment",
     "Eight-screen movie theater showing new releases and classic films."},
    {"Bowl-O-Rama Lanes", "entertainment",
     "Twenty-four lane bowling center with leagues, parties and arcade."},
    {"The Velvet Note Jazz Club", "entertainment",
     "Live jazz five nights a week in an intimate listening room."},
    {"Funzone Family Arcade", "entertainment",
     "Arcade games, laser tag and birthday party rooms for all ages."},
    {"Riverside Community Theater", "entertainment",
     "Volunteer-driven theater staging four productions a year."},
    {"Skyline Escape Rooms", "entertainment",
     "Five themed escape rooms for teams of two to eight players."},
    {"Rollerama Skate Center", "entertainment",
     "Roller skating rink with public sessions, lessons and a snack bar."},
    {"Harmony Music Studio", "entertainment",
     "Music lessons, rehearsal rooms and a small recording studio."},
    {"Big Top Party Rentals", "entertainment",
     "Bounce houses, tents and games for parties and festivals."},
    {"Galaxy Mini Golf", "entertainment",
     "Space-themed indoor mini golf with glow-in-the-dark holes."},
    {"Brightside Tutoring", "other",
     "Tutoring in math, reading and test preparation for grades 1 to 12."},
    {"Oakridge Veterinary Clinic", "other",
     "Full-service animal hospital for cats, dogs and small pets."},
    {"Summit Credit Union", "other",
     "Member-owned credit union with a branch run by high-school interns."},
    {"Clean Sweep Janitorial", "other",
     "Commercial cleaning for offices, schools and medical buildings."},
    {"Sunny Days Childcare", "other",
     "Licensed childcare and after-school program for ages 2 to 12."},
    {"Hometown Auto Repair", "other",
     "Auto repair and maintenance for all makes, with honest estimates."},
    {"Lakeview Senior Living", "other",
     "Senior living community with assisted living and activities."},
    {"Precision Tax & Accounting", "other",
     "Tax preparation and bookkeeping for families and small businesses."},
    {"Quick Fix Phone Repair", "other", "Same-day screen, battery and charging-port repairs."},
    {"Sparkle Car Wash", "other", "Full-service and express car wash with detailing packages."},
}};

// jobType is matched by exact text against the lists in jobTypesFor; a misspelt one would never be
// picked by the demo loader.
struct JobTemplate {
  std::string_view jobType;
  std::string_view name;
  std::string_view description;
};

// Three templates per job type, kept side by side. The demo loader looks them up by type and needs
// at least one for each type in jobTypesFor, since it takes a remainder by their number. The
// synthetic loader goes by position and relies on the groups of three.
constexpr std::array<JobTemplate, 21> kJobs = {{
    {"retail", "Sales Associate",
     "Help customers find what they need, restock shelves and keep the floor tidy."},
    {"retail", "Cashier",
     "Run the register, handle returns and greet every customer with a smile."},
    {"retail", "Stock Clerk", "Unload deliveries, price items and keep the stock room organized."},
    {"customerService", "Front Desk Associate",
     "Welcome guests, answer the phone and book appointments.\nWeekend shifts available."},
    {"customerService", "Customer Support Representative",
     "Answer questions by phone and e-mail and solve problems with orders."},
    {"customerService", "Host / Hostess", "Greet guests, manage the wait list and seat parties."},
    {"foodService", "Line Cook",
     "Prepare menu items on the line during busy lunch and dinner services."},
    {"foodService", "Barista", "Make espresso drinks, serve pastries and keep the café spotless."},
    {"foodService", "Server", "Take orders, serve food and make every guest feel at home."},
    {"education", "Tutor", "Work one-on-one with younger students in reading and math."},
    {"education", "Teaching Assistant",
     "Support lead teachers in the classroom and help with activities."},
    {"education", "Camp Counselor",
     "Lead games, crafts and outdoor activities for summer camp groups."},
    {"maintenance", "Maintenance Helper",
     "Assist with repairs, painting and upkeep of the building and grounds."},
    {"maintenance", "Groundskeeper", "Mow, trim and water; keep paths and gardens in top shape."},
    {"maintenance", "Custodian", "Clean and sanitize work areas, empty trash and report repairs."},
    {"manufacturing", "Production Assistant",
     "Operate and monitor machines on the production line; safety training provided."},
    {"manufacturing", "Welder Apprentice",
     "Learn MIG and TIG welding from certified welders on real projects."},
    {"manufacturing", "Quality Inspector",
     "Measure parts, record results and flag anything out of tolerance."},
    {"other", "Office Assistant",
     "File records, answer e-mail and help the team with daily tasks."},
    {"other", "Marketing Intern",
     "Create social media posts, photos and flyers for our \"summer\" campaign."},
    {"other", "Delivery Driver",
     "Deliver orders around town in a company vehicle (valid licence needed)."},
}};

// The job types that each business type offers, most typical first.
const std::map<std::string_view, std::vector<std::string_view>>& jobTypesFor() {
  // Built at the first call and kept until the program ends, so callers may hold the reference.
  // Each list must have at least one entry, because its size is used as a divisor.
  static const std::map<std::string_view, std::vector<std::string_view>> map = {
      {"food", {"foodService", "customerService", "maintenance", "other"}},
      {"shop", {"retail", "customerService", "other", "maintenance"}},
      {"outdoors", {"maintenance", "customerService", "other", "retail"}},
      {"manufacturing", {"manufacturing", "maintenance", "other"}},
      {"entertainment", {"customerService", "foodService", "other", "education"}},
      {"other", {"education", "other", "customerService", "maintenance"}},
  };
  return map;
}

// Accented names are meant to stay: they are shown as written, while siteName reduces them for the
// e-mail address (Zoë becomes zoe).
constexpr std::array<std::string_view, 16> kFirstNames = {
    "Maria", "James", "Aisha",  "Chen",  "Olivia", "Diego", "Priya",  "Liam",
    "Zoë",   "Noah",  "Fatima", "Ethan", "Sofía",  "Lucas", "Hannah", "Kwame"};
constexpr std::array<std::string_view, 16> kLastNames = {
    "Alvarez", "Brooks", "Nguyen", "O'Connor", "Patel", "Schmidt", "Kim", "Johnson",
    "Dubois",  "Okafor", "Rossi",  "García",   "Walsh", "Novak",   "Lee", "Andersen"};
constexpr std::array<std::string_view, 12> kStreets = {
    "Main Street",     "Oak Avenue",   "Harbor Road",      "Elm Street",
    "Lakeshore Drive", "Mill Road",    "Cedar Lane",       "Market Street",
    "Riverside Drive", "Station Road", "Hillcrest Avenue", "Industrial Parkway"};
constexpr std::array<std::string_view, 10> kPlaces = {"Downtown",      "Riverside Plaza",
                                                      "Westgate Mall", "Old Town",
                                                      "North Shore",   "Eastside Industrial Park",
                                                      "Maple Heights", "Harbor District",
                                                      "Southfield",    "Lakeview"};
constexpr std::array<std::string_view, 8> kNotes = {
    "Prefers students who can work weekends.",
    "Has hired three of our students in past years; very supportive manager.",
    "Contact by e-mail first; the phone is busy during lunch hours.",
    "Offers flexible hours during exam weeks.",
    "Requires a food handler's card before the first shift.",
    "Great for students interested in a trade; provides safety gear.",
    "Bilingual (English/Spanish) applicants welcome.",
    "Summer positions fill up by April — apply early!"};
// Wages are free text, so hourly rates, ranges, tips and unpaid work fit the same field.
constexpr std::array<std::string_view, 6> kWages = {"$15.00/hour",           "$16.50/hour",
                                                    "$14.25/hour + tips",    "$17.00 - $19.00/hour",
                                                    "Unpaid, school credit", "$500 stipend"};
// The number of colours is the divisor in LogoCache, so adding or removing one gives many initials
// another colour.
constexpr std::array<unsigned, 10> kColours = {0x1E88E5, 0x43A047, 0xE53935, 0x8E24AA, 0xFB8C00,
                                               0x00897B, 0x3949AB, 0x6D4C41, 0xD81B60, 0x546E7A};

// "Café & Co" -> "cafeco": accents dropped, ASCII letters and digits only.
std::string siteName(std::string_view name) {
  // The view need not end in a NUL, hence the std::string copy for the C call. The fixed "C"
  // locale keeps the result independent of the machine's settings. The returned text is owned here
  // and freed below.
  gchar* ascii = g_str_to_ascii(std::string(name).c_str(), "C");
  std::string site;
  // Read as unsigned char because isalnum and tolower are undefined for negative values. Spaces
  // and punctuation fall out here: "Harbor & Vine Bistro" becomes harborvinebistro.
  for (unsigned char c : std::string_view(ascii)) {
    if (std::isalnum(c) != 0 && c < 0x80) {
      site += static_cast<char>(std::tolower(c));
    }
  }
  g_free(ascii);
  return site;
}

std::string phone(std::mt19937& random) {
  std::uniform_int_distribution<int> digits(0, 9999);
  char text[32];
  // The middle part stays within 100 to 999 and so always has three digits: a draw of 1234 gives
  // 100 + 334 = 434. The last part is padded, so a draw of 56 prints as 0056.
  std::snprintf(text, sizeof text, "(555) %03d-%04d", 100 + digits(random) % 900, digits(random));
  return text;
}

// The distribution includes its upper bound, hence size() - 1; an empty array would wrap that
// around, so the tables must not be empty. Each call advances the shared generator: adding,
// removing or moving one changes the values drawn after it.
template <typename Array>
std::string_view pick(const Array& array, std::mt19937& random) {
  return array[std::uniform_int_distribution<std::size_t>(0, array.size() - 1)(random)];
}

// One logo per initials, drawn once: names repeat their initials (and
// drawing is what costs most when loading 10,000 businesses). The colour
// follows from the initials, so a business keeps it from run to run.
class LogoCache {
 public:
  // The reference stays valid as long as the cache does, since entries of a std::map do not move
  // when others are added.
  const Logo& logoFor(const std::string& name) {
    auto initials = initialsOf(name);
    auto& logo = cache_[initials];
    // operator[] has just inserted an empty entry for new initials, so empty bytes mean "not drawn
    // yet".
    if (logo.bytes.empty()) {
      unsigned sum = 0;
      for (unsigned char c : initials) {
        // For the letters RB: 82, then 82 * 31 + 66 = 2608, and 2608 % 10 picks colour 8. As 31
        // leaves 1 when divided by ten, BR (2128) lands on the same colour. Unsigned arithmetic
        // simply wraps for long input.
        sum = sum * 31 + c;
      }
      logo = {"image/png", paintLogo(initials, kColours[sum % kColours.size()])};
    }
    return logo;
  }

 private:
  std::map<std::string, Logo> cache_;
};

}  // namespace

// The gaps use different divisors so that they fall on different businesses for the most part,
// though some coincide: i = 22 has no website, no e-mail and no logo.
void loadDemoDirectory(Store& database) {
  // A fixed seed repeats the same draws at each run, so the demo looks the same after every start.
  std::mt19937 random(20240314);
  LogoCache logos;
  const auto& jobTypes = jobTypesFor();
  // Counts listings across all businesses, so the offer types take turns without starting over at
  // each business.
  std::size_t offer = 0;
  database.inTransaction([&] {
    for (std::size_t i = 0; i < kBusinesses.size(); ++i) {
      const auto& demo = kBusinesses[i];
      Business business;
      business.name = std::string(demo.name);
      business.type = std::string(demo.type);
      // A few of each kind of absent field, so that every screen shows how
      // it copes.
      if (i % 23 != 7) {
        // Left out for i = 7, 30 and 53.
        business.description = std::string(demo.description);
      }
      // Computed even for a business without a website, because the e-mail address uses it too.
      auto site = siteName(demo.name);
      if (i % 9 != 4) {
        business.website = (i % 3 == 0 ? "https://www." : "https://") + site + ".example";
      }
      // Both names are drawn before the test below, so leaving out the contact does not shift
      // later draws. The first name is also needed for the e-mail address when the contact name is
      // absent.
      std::string first(pick(kFirstNames, random));
      std::string last(pick(kLastNames, random));
      if (i % 17 != 11) {
        business.contactName = first;
        business.contactName->append(" ").append(last);
      }
      bool hasEmail = i % 5 != 2;
      if (hasEmail) {
        business.contactEmail = siteName(first) + "@" + site + ".example.com";
      }
      // A business without e-mail always gets a phone number, so there is at least one way to
      // reach each: i = 3 has only e-mail, while i = 27 has no e-mail and keeps its phone although
      // 27 % 6 is 3.
      if (!hasEmail || i % 6 != 3) {
        business.contactPhone = phone(random);
      }
      if (i % 2 == 0) {
        // Only even i get here, so i is halved first: 0, 2, 4 take notes 0, 1, 2 and 16 starts
        // again at 0. Without halving, every second note would go unused.
        business.notes = std::string(kNotes[(i / 2) % kNotes.size()]);
      }
      business.locationName = std::string(pick(kPlaces, random));
      if (i % 13 != 5) {
        // House numbers run from 100 to 999: i = 25 gives 100 + 925 % 900 = 125. 37 shares no
        // factor with 900, so no two of the sixty are equal.
        business.locationAddress = std::to_string(100 + (i * 37) % 900) + " " +
                                   std::string(pick(kStreets, random)) + ", Velmora Falls";
      }
      // The business has to be stored first: its logo and listings refer to this id.
      auto id = database.createBusiness(business);
      if (i % 8 != 6) {
        // The name can be dereferenced because it is set for every business above.
        database.setLogo(id, logos.logoFor(*business.name));
      }

      // at throws for a type without an entry, which stops the load instead of leaving a business
      // without jobs.
      const auto& offered = jobTypes.at(demo.type);
      // One to four listings in a scattered pattern: i = 0 to 5 get 1, 4, 3, 3, 2 and 1.
      std::size_t count = 1 + (i * 7 + i / 3) % 4;
      for (std::size_t k = 0; k < count; ++k) {
        // Starting at i makes neighbours of one type open with different job types. Manufacturing
        // has only three, so a fourth listing there returns to the type of the first.
        auto jobType = offered[(i + k) % offered.size()];
        // Pointers are enough, as kJobs lives as long as the program.
        std::vector<const JobTemplate*> templates;
        for (const auto& job : kJobs) {
          if (job.jobType == jobType) {
            templates.push_back(&job);
          }
        }
        // For i = 1, Café Lumière, with four listings, this picks Customer Support Representative
        // (1 % 3), Maintenance Helper (3 % 3), Delivery Driver (5 % 3) and Barista (7 % 3).
        const auto& job = *templates[(i + k * 2) % templates.size()];
        Listing listing;
        listing.businessId = id;
        listing.name = std::string(job.name);
        listing.description = std::string(job.description);
        listing.type = std::string(job.jobType);
        listing.offerType = std::string(kOfferTypes[offer++ % kOfferTypes.size()]);
        // About a quarter of the listings name no wage, the first of business 1 among them.
        if ((i + k) % 4 != 1) {
          listing.wage = std::string(kWages[(i + k) % kWages.size()]);
        }
        // The link is built on the website, so a business without one has no links; of the others,
        // a third of the positions are skipped to show listings without a link.
        if (business.website && (i + k) % 3 != 2) {
          listing.link = *business.website + "/careers";
        }
        database.createListing(listing);
      }
    }
  });
}

// Unlike the demo set, this fills the same business fields for every entry and leaves out only
// some logos, since it is there for volume. A count of 0 stores nothing.
void loadSyntheticDirectory(Store& database, std::size_t count) {
  static constexpr std::array<std::string_view, 12> kAdjectives = {
      "Sunny", "Golden", "Silver", "Northern", "Little", "Happy",
      "Green", "Royal",  "Urban",  "Coastal",  "Bright", "Quiet"};
  static constexpr std::array<std::string_view, 12> kNouns = {
      "Oak",   "River", "Maple", "Harbor", "Summit", "Meadow",
      "Cedar", "Lake",  "Pine",  "Stone",  "Willow", "Fox"};
  // Indexed by the position of the business type, so it needs at least as many entries as
  // kBusinessTypes, paired by position.
  static constexpr std::array<std::string_view, 6> kKinds = {"Kitchen", "Shop",   "Outfitters",
                                                             "Works",   "Studio", "Services"};
  // The count is the seed: the same count repeats the same data, but a smaller load is not the
  // beginning of a larger one.
  std::mt19937 random(static_cast<unsigned>(count));
  LogoCache logos;
  database.inTransaction([&] {
    for (std::size_t i = 0; i < count; ++i) {
      auto typeIndex = i % kBusinessTypes.size();
      Business business;
      // Adjective and noun give only 144 pairs, so the running number at the end is what keeps
      // names distinct.
      business.name = std::string(pick(kAdjectives, random)) + " " +
                      std::string(pick(kNouns, random)) + " " + std::string(kKinds[typeIndex]) +
                      " " + std::to_string(i + 1);
      business.type = std::string(kBusinessTypes[typeIndex]);
      business.description = "Generated business number " + std::to_string(i + 1) + ".";
      business.website = "https://business" + std::to_string(i + 1) + ".example";
      business.contactName =
          std::string(pick(kFirstNames, random)) + " " + std::string(pick(kLastNames, random));
      business.contactEmail = "contact@business" + std::to_string(i + 1) + ".example.com";
      business.contactPhone = phone(random);
      business.locationName = std::string(pick(kPlaces, random));
      // House numbers go from 1 to 999 and start over: i = 998 gives 999, i = 999 gives 1.
      business.locationAddress =
          std::to_string(1 + i % 999) + " " + std::string(pick(kStreets, random));
      auto id = database.createBusiness(business);
      // Every tenth business, from i = 9 on, has no logo. The others share the cached ones, so the
      // drawing work follows the number of different initials and not the count.
      if (i % 10 != 9) {
        database.setLogo(id, logos.logoFor(*business.name));
      }
      // One to three listings, two on average.
      std::size_t listings = 1 + (i % 3);
      for (std::size_t k = 0; k < listings; ++k) {
        // Each business starts at the next group of three in kJobs, so its listings share a job
        // type but are different jobs: i = 1 with two listings takes entries 3 and 4, and i = 7 is
        // back at entry 0. The business type plays no part in the choice.
        const auto& job = kJobs[(i * 3 + k) % kJobs.size()];
        Listing listing;
        listing.businessId = id;
        listing.name = std::string(job.name);
        listing.description = std::string(job.description);
        listing.type = std::string(job.jobType);
        // Offer type and wage both move on with i + k, so the next business starts one step
        // further in each table.
        listing.offerType = std::string(kOfferTypes[(i + k) % kOfferTypes.size()]);
        listing.wage = std::string(kWages[(i + k) % kWages.size()]);
        database.createListing(listing);
      }
    }
  });
}

}  // namespace kivo::server
