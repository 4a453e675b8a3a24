#include "plugins/printing/printing_plugin.h"

#include "plugins/printing/pdf_datasheet_printer.h"
#include "runtime/services/service_registry.h"

void printing_plugin_register_with_registrar(KivoPluginRegistrar*) {
  kivo::runtime::ServiceRegistry::instance().provide<kivo::runtime::DatasheetPrinter>(
      std::make_shared<kivo::printing::PdfDatasheetPrinter>());
}
