// Disk images read with outside tools: mtools for the FAT volume in an
// image's first partition (or the whole image without a partition table),
// fsck.fat for its soundness.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/MdirListing.h"
#include "tests/support/Process.h"

namespace testsupport {

// The environment mtools runs in: no check of the volume's geometry
// against a drive's, long names kept.
std::vector<std::pair<std::string, std::string>> MtoolsEnvironment();

// The environment of the FAT tools (dosfstools, mtools) on a test's own
// image: no user configuration, the given locale (names beyond ASCII need
// a UTF-8 one).
std::vector<std::pair<std::string, std::string>> CleanFatToolsEnvironment(char const* locale = "C");

// Runs an mtools program (args[0]: "mcopy", "mdir", ...) in that
// environment.
ToolResult Mtools(std::vector<std::string> const& args);

// "IMAGE@@OFFSET" of the first partition (the whole image without a
// table), as mtools takes it.
std::string MtoolsImage(std::string const& image);

// Every file and folder of the volume, one "/PATH" a line (mdir -/ -b).
ToolResult ListVolume(std::string const& image);

// What fsck.fat finds wrong on the volume of a recorder audio disk image,
// less what the audio volume's format makes it say (FsckFat.h); empty
// when sound.
std::vector<std::string> FsckFindings(std::string const& image);

}  // namespace testsupport
