/*
 * Gives the module table tests one library name and one versioned table layout.
 */
#pragma once

#include <cstdint>

#include "runtime/loader/module_loader.h"

inline constexpr const char* kFixtureModule = "libkivo_module_table_fixture.so";

struct FixtureTable {
  static constexpr std::uint32_t kVersion = 3;
  kivo::runtime::ModuleTableHeader header;
  int (*answer)();
};
