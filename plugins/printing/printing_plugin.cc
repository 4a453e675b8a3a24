#include "plugins/printing/printing_plugin.h"

// Nothing of the PDF export is built yet, so the plug-in provides no service.
void printing_plugin_register_with_registrar(KivoPluginRegistrar*) {}
