/*
 * Reads and writes whole text files for tests in one call each; a file that cannot be opened reads
 * as an empty string.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/main_loop.h"
#include "tests/temp_dir.h"

namespace kivo::test {

inline std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

}  // namespace kivo::test
