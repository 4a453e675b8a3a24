// The program's one way of opening its own modules: from its library folder
// only, and only a table of the shape this build expects.
#include "runtime/loader/module_loader.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/foundation/module_table_fixture.h"

using kivo::runtime::loadModuleTable;

namespace {

// The warnings logged so far. The writer can be set once a process, so every
// test looks at what its own call added.
const std::string& warnings() {
  static std::string text;
  static const bool kept = [] {
    g_log_set_writer_func(
        [](GLogLevelFlags level, const GLogField* fields, gsize count,
           gpointer) -> GLogWriterOutput {
          if ((level & G_LOG_LEVEL_WARNING) == 0)
            return g_log_writer_default(level, fields, count, nullptr);
          for (gsize i = 0; i < count; ++i)
            if (g_strcmp0(fields[i].key, "MESSAGE") == 0)
              text += static_cast<const char*>(fields[i].value) + std::string("\n");
          return G_LOG_WRITER_HANDLED;
        },
        nullptr, nullptr);
    return true;
  }();
  static_cast<void>(kept);
  return text;
}

struct Refusal {
  const char* file;
  const char* entry;
  const char* says;
};

TEST(ModuleLoader, HandsOutTheTableOfAModuleFromThisBuild) {
  const std::string before = warnings();
  const auto* table =
      loadModuleTable<FixtureTable>(kFixtureModule, "fixture_current", "the fixture");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->answer(), 42);
  EXPECT_EQ(warnings(), before);
}

TEST(ModuleLoader, RefusesWhatItCannotTrustWithAMessageNamingIt) {
  const Refusal cases[] = {
      {kFixtureModule, "fixture_older_version",
       "is from another build (its table is version 2 of 16 bytes, this program needs version 3 "
       "of 16 bytes)"},
      {kFixtureModule, "fixture_other_size",
       "is from another build (its table is version 3 of 8 bytes, this program needs version 3 "
       "of 16 bytes)"},
      {kFixtureModule, "fixture_no_table", "is from another build"},
      {kFixtureModule, "fixture_absent", "has no entry fixture_absent"},
      // Present on the search path, but not beside the program's libraries.
      {"libglib-2.0.so.0", "g_malloc", "libglib-2.0.so.0: cannot open shared object file"},
  };
  for (const Refusal& refusal : cases) {
    SCOPED_TRACE(refusal.entry);
    const std::string before = warnings();
    EXPECT_EQ(loadModuleTable<FixtureTable>(refusal.file, refusal.entry, "the fixture"), nullptr);
    const std::string added = warnings().substr(before.size());
    EXPECT_NE(added.find("Cannot load the fixture"), std::string::npos) << added;
    EXPECT_NE(added.find(refusal.says), std::string::npos) << added;
  }
}

}  // namespace
