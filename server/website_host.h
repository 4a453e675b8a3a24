#pragma once

#include <string>
#include <string_view>

namespace kivo::server {

// The host name a website address stands for, lower-cased and without a
// leading "www.", so that "https://www.Example.com/about" and "example.com"
// name the same site. Empty when no host can be read.
std::string websiteHost(std::string_view website);

}  // namespace kivo::server
