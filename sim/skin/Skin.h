// The display skin's stand-in: the shipped unit's pictures do not exist
// here, so these are drawn anew in the geometry, sizes, folders and palette
// indices the display uses, and written as 8-bit BMP files for the
// display's own loader to read.
#pragma once

#include <string>

namespace sim::skin {

// Writes the skins of both resolutions, the splash and the 64 track bars
// into folder (the recorder's ".../resources/tandril"); files already
// there are kept unless overwrite. False when one cannot be written.
bool WriteSkin(std::string const& folder, bool overwrite = false);

}  // namespace sim::skin
