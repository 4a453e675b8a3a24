#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

namespace kivo::runtime {

// The first member of every table a loadable module of the program hands out:
// the table's version and its size as this build made it. A module left from
// another build (a stale file beside a new library) then fails to load with a
// message instead of being called with tables or objects laid out differently.
// Change the version whenever a table, or anything it passes, changes shape.
struct ModuleTableHeader {
  std::uint32_t version;
  std::uint32_t size;
};

// The header a table of type `Table` (with its `kVersion`) starts with.
template <class Table>
constexpr ModuleTableHeader moduleTableHeader() {
  return {Table::kVersion, static_cast<std::uint32_t>(sizeof(Table))};
}

// What a module exports: one function handing out its table's header.
using ModuleEntry = const ModuleTableHeader* (*)();

// The header handed out by the entry `entry` of the loadable module `file`,
// which lies beside the library this code is linked into (the bundle's lib/;
// for a program of the build that links this code itself, the build's bundle
// folder). Never looked up through the search path. The module stays loaded
// for the rest of the process. Null, with a warning naming `what`, when the
// module or its entry is missing or its header differs from `expected`.
const ModuleTableHeader* loadModuleHeader(const char* file, const char* entry, const char* what,
                                          ModuleTableHeader expected);

// The table of type `Table` the module hands out, or null as above.
template <class Table>
const Table* loadModuleTable(const char* file, const char* entry, const char* what) {
  static_assert(std::is_standard_layout_v<Table>, "a module table is plain data");
  static_assert(offsetof(Table, header) == 0, "a module table starts with its header");
  return reinterpret_cast<const Table*>(
      loadModuleHeader(file, entry, what, moduleTableHeader<Table>()));
}

// The table of a module that makes one service: `Version` also covers the
// service's interface, which the module's object implements.
template <class Service, std::uint32_t Version>
struct ServiceModuleTable {
  static constexpr std::uint32_t kVersion = Version;
  ModuleTableHeader header;
  // A new service object, owned by the caller.
  Service* (*make)();
};

// The service that the module's table makes, or null as above.
template <class Table>
auto serviceFromModule(const char* file, const char* entry, const char* what) {
  const Table* table = loadModuleTable<Table>(file, entry, what);
  using Service = std::remove_pointer_t<decltype(table->make())>;
  return std::shared_ptr<Service>(table != nullptr ? table->make() : nullptr);
}

}  // namespace kivo::runtime
