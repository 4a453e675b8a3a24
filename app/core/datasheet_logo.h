#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "runtime/services/datasheet_printer.h"

namespace kivo {

// The datasheet's picture of a logo the server sent: a PNG or a JPEG within
// the overviews' bounds (8 MiB, the declared size checked before decoding),
// decoded shrunk to runtime::kDatasheetImagePixels on its longer side, so that
// only the small picture is kept until the page is laid out. Nothing when the
// bytes are refused or no picture; the type's glyph then stands in. Safe on a
// worker thread.
std::optional<runtime::DatasheetImage> datasheetLogo(const std::vector<std::uint8_t>& bytes);

}  // namespace kivo
