/*
 * Registers how to get the datasheet printer without loading it: the lambda runs on first use and
 * takes the service from its separate module.
 */
#include "plugins/printing/printing_plugin.h"

#include "plugins/printing/datasheet_printer_module.h"
#include "runtime/loader/module_loader.h"
#include "runtime/services/service_registry.h"

void printing_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provideOnFirstUse<kivo::runtime::DatasheetPrinter>([] {
    return kivo::runtime::serviceFromModule<DatasheetPrinterModule>(
        kDatasheetPrinterModule, kDatasheetPrinterEntry, "the datasheet printer");
  });
}
