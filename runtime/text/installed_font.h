#pragma once

#include <optional>
#include <string>

namespace kivo::text {

// The installed file of exactly this font family at exactly this weight (100
// to 900), upright, through fontconfig: no substitution, so a missing font is
// reported instead of replaced. Only TrueType and OpenType files count (what
// cairo embeds and browsers take); fontconfig lists web formats too.
std::optional<std::string> installedFontFile(const std::string& family, int weight);

}  // namespace kivo::text
