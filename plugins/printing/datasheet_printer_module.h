// The printing plug-in's datasheet service lives in a module of its own,
// loaded when the first datasheet is made: only then does the process load
// cairo's PDF output, librsvg and the rest of what the service needs.
#pragma once

#include <gmodule.h>

#include "runtime/loader/module_loader.h"
#include "runtime/services/datasheet_printer.h"

inline constexpr const char* kDatasheetPrinterModule = "libkivo_datasheet_printer.so";
inline constexpr const char* kDatasheetPrinterEntry = "kivo_datasheet_printer_module";

using DatasheetPrinterModule =
    kivo::runtime::ServiceModuleTable<kivo::runtime::DatasheetPrinter, 1>;

// The module's entry (a runtime::ModuleEntry), which hands out the table above.
extern "C" G_MODULE_EXPORT const kivo::runtime::ModuleTableHeader* kivo_datasheet_printer_module();
