// The real FAT tools (dosfstools, mtools) run on image files, with a clean
// environment so that no user configuration changes what they do. Names
// beyond ASCII need a UTF-8 locale.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/CommandRunner.h"
#include "tests/support/FsckFat.h"
#include "tests/support/DiskImage.h"

namespace fattools {

inline platform::RunResult Tool(
    std::string const& program, std::vector<std::string> const& args, char const* locale = "C",
    std::vector<std::pair<std::string, std::string>> const& extraEnvironment = {}) {
  testsupport::ToolOptions options;
  options.environment = testsupport::CleanFatToolsEnvironment(locale);
  options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                             extraEnvironment.end());
  options.deadlineMicros = 60'000'000;
  std::vector<std::string> command{program};
  command.insert(command.end(), args.begin(), args.end());
  return testsupport::RunCaptured(command, options);
}

// A recorder disk image: FAT32 whose data area begins on a whole audio
// cluster (three sectors), as on the disks the recorder formats (the drive
// counts clusters from sector 0), with the recorder's OEM name and label in
// its boot sector. Empty when made; else what failed.
inline std::string MakeRecorderImage(std::string const& image, std::string const& label) {
  for (int reserved = 32; reserved < 35; reserved++) {
    ::unlink(image.c_str());
    platform::RunResult const r =
        Tool("/usr/sbin/mkfs.vfat",
             {"--mbr=y", "-F", "32", "-s", "1", "-S", "512", "-R", std::to_string(reserved), "-n",
              label, "-C", image, "40000"},
             "C.UTF-8");
    if (!r.Succeeded()) return "mkfs.vfat: " + r.output + r.errors;
    std::ifstream in(image, std::ios::binary);
    unsigned char b[64] = {};
    in.read(reinterpret_cast<char*>(b), sizeof b);
    unsigned long const fat =
        b[36] | b[37] << 8 | b[38] << 16 | static_cast<unsigned long>(b[39]) << 24;
    if (((b[14] | b[15] << 8) + b[16] * fat) % 3 != 0) continue;
    in.close();
    std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(3);
    f.write("ZOVIDO03", 8);
    f.seekp(71);
    f.write("RECORDER   ", 11);
    return f ? "" : "cannot write the boot sector of " + image;
  }
  return "no reserved count puts the data area on an audio cluster";
}

// The bytes of an image from an offset on, into a new sparse file (fsck.fat
// takes no partition offset).
using fsckfat::ExtractFrom;

}  // namespace fattools
