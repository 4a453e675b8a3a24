/*
 * Declares the animation plug-in's registration entry, exported with C linkage.
 */
#pragma once

#include <gmodule.h>

#include "runtime/embedder/kivo_embedder.h"

G_BEGIN_DECLS

G_MODULE_EXPORT void animation_plugin_register_with_registrar(KivoPluginRegistrar* registrar);

G_END_DECLS
