#pragma once

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

namespace kivo::bench {

// The `--name value` pairs of a benchmark's command line; a name given twice
// counts with its last value, names nobody asks for are passed over.
class CommandLine {
 public:
  CommandLine(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
      values_[argv[i]] = argv[i + 1];
    }
  }

  std::optional<std::string> value(const std::string& name) const {
    auto it = values_.find(name);
    return it == values_.end() ? std::nullopt : std::optional(it->second);
  }
  std::string text(const std::string& name, const std::string& fallback) const {
    return value(name).value_or(fallback);
  }
  // As atoi reads it: 0 for what is not a number.
  int number(const std::string& name, int fallback) const {
    auto given = value(name);
    return given ? std::atoi(given->c_str()) : fallback;
  }

 private:
  std::map<std::string, std::string> values_;
};

}  // namespace kivo::bench
