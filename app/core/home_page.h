#pragma once

namespace kivo {

// The two pages of the home shell, in the order the navigation lists them.
enum class HomePage { businesses = 0, jobs = 1 };

// The page at a place of the navigation's list; any other place is the first page.
[[nodiscard]] constexpr HomePage homePageAt(int index) {
  return index == static_cast<int>(HomePage::jobs) ? HomePage::jobs : HomePage::businesses;
}

// The page's place in the navigation's list.
[[nodiscard]] constexpr int navigationIndex(HomePage page) {
  return static_cast<int>(page);
}

}  // namespace kivo
