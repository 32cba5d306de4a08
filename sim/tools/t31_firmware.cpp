// Writes the firmware containers of the simulated DSP board into a folder
// (the program's "drivers" folder): t31_firmware FOLDER
#include <cstdio>

#include "platform/kernel/ProgramOptions.h"
#include "sim/t31/Firmware.h"

namespace {

constexpr char const* kUsage =
    "Usage: t31_firmware FOLDER\n"
    "       t31_firmware --help\n"
    "\n"
    "Writes the firmware containers of the simulated DSP board into FOLDER (the\n"
    "recorder's home/morvu/drivers).\n";

}  // namespace

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "t31_firmware", kUsage);
  if (usage >= 0) return usage;
  if (argc != 2) {
    std::fputs(kUsage, stderr);
    return platform::kExitUsage;
  }
  if (!sim::t31::WriteFirmwareImages(argv[1])) {
    std::fprintf(stderr, "%s: cannot write the images into %s\n", argv[0], argv[1]);
    return 1;
  }
  return 0;
}
