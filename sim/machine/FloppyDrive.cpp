// The floppy drive: a 1.44 MB medium in an image file (FAT12, as a PC formats it).
#include "sim/machine/FloppyDrive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/exec/DosFileSystem.h"
#include "platform/storage/VolumeTable.h"
#include "sim/machine/FatBoot.h"
#include "sim/machine/ImageDevice.h"

namespace sim {

namespace {

constexpr unsigned kFloppySector = 512;
// 1474560 / 512 = 2880 sectors.
constexpr unsigned kFloppySectors = FloppyLayout::kImageBytes / kFloppySector;
constexpr unsigned kFloppyFatSectors = 9;
// At 32 bytes an entry the root directory takes 14 sectors. With the boot sector and two tables of
// 9 that makes 33, leaving 2847 * 512 = 1457664 bytes for files.
constexpr unsigned kFloppyRootEntries = 224;

std::mutex gFloppyLock;
// Guarded by gFloppyLock; true while there is a registration and an automount for
// RemoveFloppyDrive to undo.
bool gFloppyInstalled = false;

}  // namespace

bool CreateFloppyImage(std::string const& image, std::string* why) {
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(image).parent_path(), ec);
  // Written beside the image and renamed: a half-made image is never found.
  std::string const temp = image + ".tmp";
  int const fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return *why = "cannot create the floppy image " + image, false;
  uint8_t boot[kFloppySector] = {};
  // The jump counts from byte 2, so 0x3C lands on byte 62, just past the parameters, which end
  // with the type name at 54 to 61.
  PutFatBootStart(boot, 0x3C, kFloppySector, 1, 1);
  PutLittle16(boot + 17, kFloppyRootEntries);
  PutLittle16(boot + 19, kFloppySectors);
  boot[21] = 0xF0;  // 3.5" high density
  PutLittle16(boot + 22, kFloppyFatSectors);
  PutLittle16(boot + 24, 18);
  PutLittle16(boot + 26, 2);
  // Marks the serial number, label and type name that follow as present.
  boot[38] = 0x29;
  PutLittle16(boot + 39, 0x0001);
  PutLittle16(boot + 41, 0x4D52);
  std::memcpy(boot + 43, "NO NAME    ", 11);
  std::memcpy(boot + 54, "FAT12   ", 8);
  // The first two 12-bit entries are reserved: 0xFF0, which repeats the medium byte 0xF0, and
  // 0xFFF.
  uint8_t const table[3] = {0xF0, 0xFF, 0xFF};
  // Growing the empty file fills it with zeros, so the rest of both tables reads as free clusters
  // and the root directory as empty.
  bool ok = ::ftruncate(fd, FloppyLayout::kImageBytes) == 0 &&
            ::pwrite(fd, boot, sizeof boot, 0) == static_cast<ssize_t>(sizeof boot);
  // The copies start at sectors 1 and 10, right after the boot sector and one table further on.
  for (unsigned copy = 0; ok && copy < 2; ++copy)
    ok = ::pwrite(fd, table, sizeof table, off_t(1 + copy * kFloppyFatSectors) * kFloppySector) ==
         static_cast<ssize_t>(sizeof table);
  // Close comes first in the expression so that the descriptor is released even after a failed
  // write; an error from it fails the image too.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), image.c_str()) != 0) ok = false;
  if (!ok) {
    std::remove(temp.c_str());
    *why = "cannot write the floppy image " + image;
  }
  return ok;
}

bool InstallFloppyDrive(std::string const& image, std::string* why) {
  // Called before the lock is taken, because it locks gFloppyLock itself and a std::mutex cannot
  // be locked twice by one thread. Any failure below therefore leaves no drive installed.
  RemoveFloppyDrive();
  struct stat st {};
  if (::stat(image.c_str(), &st) != 0) {
    if (!CreateFloppyImage(image, why)) return false;
  } else if (!S_ISREG(st.st_mode) || st.st_size != FloppyLayout::kImageBytes) {
    return *why = "the floppy image " + image + " is no 1.44 MB image (1474560 bytes)", false;
  }
  std::shared_ptr<int> const shared = OpenSharedImage(image, "the floppy image", why);
  if (!shared) return false;
  std::lock_guard<std::mutex> guard(gFloppyLock);
  if (platform::DeviceRegistry::Get().Register(
          FloppyLayout::kRawPath,
          std::make_shared<ImageDevice>(shared, 0, FloppyLayout::kImageBytes, true)) != B_OK)
    return *why = std::string("cannot register ") + FloppyLayout::kRawPath, false;
  gFloppyInstalled = true;
  platform::InstallDosFileSystem();
  // A medium the file system cannot read (not formatted) is simply not
  // mounted, as a host leaves such a floppy.
  platform::VolumeTable::AddAutoMount(FloppyLayout::kRawPath, FloppyLayout::kMountPoint, "dos");
  return true;
}

void RemoveFloppyDrive() {
  std::lock_guard<std::mutex> guard(gFloppyLock);
  if (!gFloppyInstalled) return;
  // The automount goes before the device it is mounted from.
  platform::VolumeTable::RemoveAutoMount(FloppyLayout::kRawPath);
  platform::DeviceRegistry::Get().Unregister(FloppyLayout::kRawPath);
  gFloppyInstalled = false;
}

}  // namespace sim
