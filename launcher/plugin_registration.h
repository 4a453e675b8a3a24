#pragma once

#include "runtime/embedder/kivo_embedder.h"

// Registers the native plug-ins with the view's registry, in the order printing,
// animation runtime, URL launcher.
void register_plugins(KivoPluginRegistry* registry);
