// A loadable module handing out tables as one from this build and as one
// from other builds would, for module_loader_test.
#include "tests/foundation/module_table_fixture.h"

#include <gmodule.h>

namespace {

int answer() {
  return 42;
}

constexpr FixtureTable kCurrent{kivo::runtime::moduleTableHeader<FixtureTable>(), answer};
constexpr FixtureTable kOlderVersion{{FixtureTable::kVersion - 1, sizeof(FixtureTable)}, answer};
constexpr FixtureTable kOtherSize{{FixtureTable::kVersion, sizeof(FixtureTable) - 8}, answer};

}  // namespace

extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* fixture_current() {
  return &kCurrent.header;
}

extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* fixture_older_version() {
  return &kOlderVersion.header;
}

extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* fixture_other_size() {
  return &kOtherSize.header;
}

extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* fixture_no_table() {
  return nullptr;
}
