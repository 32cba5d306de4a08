// Writes the display skin's stand-in pictures into a folder (the
// program's ".../resources/tandril" folder): gfx_skin FOLDER
#include <cstdio>

#include "sim/skin/Skin.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (!sim::skin::WriteSkin(argv[1], true)) {
    std::fprintf(stderr, "%s: cannot write the skin into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
