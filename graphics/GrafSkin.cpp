// Where the display's pictures are: the skin folder.
#include "graphics/GrafSkin.h"

#include <cstdio>

namespace GrafSkin {

namespace {
constexpr int kHeights24[8] = {358, 178, 88, 58, 43, 28, 13, 5};
constexpr int kHeights48[8] = {526, 262, 130, 86, 64, 42, 20, 9};
char const* const kColours24[8] = {"Lt Cyan", "Cyan", "Lt Green", "Green",
                                   "Lt Red",  "Red",  "Lt Grey",  "Grey"};
char const* const kColours48[8] = {"LtCyan", "Cyan", "LtGreen", "Green",
                                   "LtRed",  "Red",  "LtGrey",  "Grey"};
}  // namespace

std::string Folder() { return "/boot/home/morvu/resources/tandril/"; }

char const* SkinName(bool large, bool vModel) {
  if (large) return vModel ? "MorvuTandril1024V.bmp" : "MorvuTandril1024.bmp";
  return vModel ? "Morvu Tandril 05V.bmp" : "Morvu Tandril 05.bmp";
}

char const* SplashName(bool vModel) {
  return vModel ? "MORVU Splash screen V.bmp" : "MORVU Splash screen.bmp";
}

char const* CustomSplash() { return "/boot/home/morvu/custom/splash.bmp"; }

int BarHeight(bool large, int level) { return (large ? kHeights48 : kHeights24)[level & 7]; }

std::string BarPath(bool large, int colour, int level) {
  char name[255];
  if (large)
    std::snprintf(name, sizeof name, "bars48/%s_Track_%dp.bmp", kColours48[colour & 7],
                  kHeights48[level & 7]);
  else
    std::snprintf(name, sizeof name, "bars24/%s Track %dp.bmp", kColours24[colour & 7],
                  kHeights24[level & 7]);
  return Folder() + name;
}

}  // namespace GrafSkin
