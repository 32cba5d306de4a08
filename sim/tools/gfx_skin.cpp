// Writes the display skin's stand-in pictures into a folder (the
// program's ".../resources/tandril" folder): gfx_skin FOLDER
#include "sim/skin/Skin.h"
#include "FolderTool.h"

namespace {

constexpr char const* kUsage =
    "Usage: gfx_skin FOLDER\n"
    "       gfx_skin --help\n"
    "\n"
    "Writes the display skin's stand-in pictures into FOLDER (the recorder's\n"
    "home/morvu/resources/tandril), replacing what is there.\n";

}  // namespace

int main(int argc, char** argv) {
  return sim::WriteIntoFolder(argc, argv, "gfx_skin", kUsage, "the skin", [](char const* folder) {
    return sim::skin::WriteSkin(folder, true);
  });
}
