// Writes the firmware containers of the simulated DSP board into a folder
// (the program's "drivers" folder): t31_firmware FOLDER
#include <cstdio>

#include "sim/t31/Firmware.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  if (!sim::t31::WriteFirmwareImages(argv[1])) {
    std::fprintf(stderr, "%s: cannot write the images into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
