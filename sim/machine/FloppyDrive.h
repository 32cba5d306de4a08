// The floppy drive: a 1.44 MB medium in an image file (FAT12, as a PC
// formats it), the registry's device /dev/disk/floppy/raw. The platform
// mounts the medium by itself at /floppy (the machine root's folder
// volumes/floppy) as the host system mounts an inserted floppy, so the
// recorder finds a volume of the floppy's 1457664 bytes; the recorder
// mounts it again at its own mount point when it reads or writes it. What
// a mount changed reaches the image when it is unmounted, at the latest
// when the drive is removed.
#pragma once

#include <string>

namespace sim {

struct FloppyLayout {
  static constexpr char const* kRawPath = "/dev/disk/floppy/raw";
  static constexpr char const* kMountPoint = "/floppy";
  static constexpr long long kImageBytes = 1474560;  // 80 tracks, 2 sides, 18 sectors
};

// Writes a new, empty 1.44 MB floppy image. false with *why set.
bool CreateFloppyImage(std::string const& image, std::string* why);
// Registers the drive over the image (made first when missing; one of
// another size is refused) and mounts its medium. false with *why set;
// nothing stays registered then.
bool InstallFloppyDrive(std::string const& image, std::string* why);
// Unmounts the medium (its changes reach the image) and unregisters the drive.
void RemoveFloppyDrive();

}  // namespace sim
