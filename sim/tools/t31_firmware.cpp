// Writes the firmware containers of the simulated DSP board into a folder
// (the program's "drivers" folder): t31_firmware FOLDER
#include "sim/t31/Firmware.h"
#include "FolderTool.h"

namespace {

constexpr char const* kUsage =
    "Usage: t31_firmware FOLDER\n"
    "       t31_firmware --help\n"
    "\n"
    "Writes the firmware containers of the simulated DSP board into FOLDER (the\n"
    "recorder's home/morvu/drivers).\n";

}  // namespace

int main(int argc, char** argv) {
  return sim::WriteIntoFolder(
      argc, argv, "t31_firmware", kUsage, "the images",
      [](char const* folder) { return sim::t31::WriteFirmwareImages(folder); });
}
