#pragma once

#include <string>

namespace kivo::runtime {

// Opens a URI (https, tel, sms, mailto, file) with the desktop's default
// application for its scheme. Callers build the URI; the launcher neither checks
// nor reports the outcome, and returns before the application has started.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  virtual void launch(const std::string& uri) = 0;
};

}  // namespace kivo::runtime
