#include "plugins/printing/printing_plugin.h"

#include <memory>

#include "plugins/printing/datasheet_printer_module.h"
#include "runtime/services/service_module.h"
#include "runtime/services/service_registry.h"

namespace {

// Any address in this library: the printer's module lies beside it.
const char kThisLibrary = 0;

}  // namespace

void printing_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provideOnFirstUse<kivo::runtime::DatasheetPrinter>([] {
    return kivo::runtime::serviceFromModule<kivo::runtime::DatasheetPrinter>(
        &kThisLibrary, kDatasheetPrinterModule, kDatasheetPrinterEntry);
  });
}
