/*
 * Exposes the PDF datasheet printer through a C entry point returning the header of a constant
 * table, whose factory makes a new printer per call.
 */
#include "plugins/printing/datasheet_printer_module.h"

#include "plugins/printing/pdf_datasheet_printer.h"

namespace {

kivo::runtime::DatasheetPrinter* makePrinter() {
  return new kivo::printing::PdfDatasheetPrinter();
}

constexpr DatasheetPrinterModule kModule{kivo::runtime::moduleTableHeader<DatasheetPrinterModule>(),
                                         makePrinter};

}  // namespace

const kivo::runtime::ModuleTableHeader* kivo_datasheet_printer_module() {
  return &kModule.header;
}
