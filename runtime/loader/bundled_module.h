#pragma once

namespace kivo::runtime {

// Looks up `symbol` in the loadable module `file`, opened from the folder of
// the library this code is linked into (the bundle's lib/), else through the
// program's search path (a test or benchmark linking this code itself). The
// module stays loaded for the rest of the process. Returns null, with a
// warning naming `what`, when the module or the symbol is missing.
void* bundledModuleSymbol(const char* file, const char* symbol, const char* what);

}  // namespace kivo::runtime
