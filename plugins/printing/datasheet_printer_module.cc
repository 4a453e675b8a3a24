/*
 * Makes the PDF printer behind the module's C entry point.
 */
#include "plugins/printing/datasheet_printer_module.h"

#include "plugins/printing/pdf_datasheet_printer.h"

kivo::runtime::DatasheetPrinter* kivo_datasheet_printer_new() {
  return new kivo::printing::PdfDatasheetPrinter();
}
