// Where the display's pictures are: the skin folder, the skin and splash
// names of each resolution, and the track bars of each colour and level.
#pragma once

#include <string>

namespace GrafSkin {

// "/boot/home/morvu/resources/tandril/"
std::string Folder();
char const* SkinName(bool large, bool vModel);
char const* SplashName(bool vModel);
char const* CustomSplash();
// Row heights of the bars at each of the eight levels.
int BarHeight(bool large, int level);
// The full path of bar colour (0 to 7) at level (0 to 7).
std::string BarPath(bool large, int colour, int level);

}  // namespace GrafSkin
