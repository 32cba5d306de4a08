// Writes the display skin's stand-in pictures into a folder (the
// program's ".../resources/tandril" folder): gfx_skin FOLDER
#include <cstdio>

#include "platform/kernel/ProgramOptions.h"
#include "sim/skin/Skin.h"

namespace {

constexpr char const* kUsage =
    "Usage: gfx_skin FOLDER\n"
    "       gfx_skin --help\n"
    "\n"
    "Writes the display skin's stand-in pictures into FOLDER (the recorder's\n"
    "home/morvu/resources/tandril), replacing what is there.\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "gfx_skin", kUsage);
  if (usage >= 0) return usage;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return platform::kExitUsage;
  }
  if (!sim::skin::WriteSkin(argv[1], true)) {
    std::fprintf(stderr, "%s: cannot write the skin into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
