// The recorder's IDE system disk: the master drive of the first IDE channel,
// a sparse image with a PC partition map of two FAT32 partitions, the
// system partition and the "ARCHIVE" data partition.
//
// The raw disk and both partitions are devices of the registry
// (/dev/disk/ide/ata/0/master/0/raw, .../0_0, .../0_1). The platform mounts
// no image partitions, so the recorder's file system reaches ARCHIVE as the
// host volume folder $MORVU_BOOT/volumes/ARCHIVE, whose descriptor names the
// partition device: there it keeps what the real unit keeps on that
// partition, the crash-recovery copies among them.
#pragma once

#include <sys/types.h>

#include <string>

namespace sim {

struct SystemDiskLayout {
  static constexpr unsigned kSectorBytes = 512;
  static constexpr char const* kRawPath = "/dev/disk/ide/ata/0/master/0/raw";
  static constexpr char const* kSystemPartitionPath = "/dev/disk/ide/ata/0/master/0/0_0";
  static constexpr char const* kArchivePartitionPath = "/dev/disk/ide/ata/0/master/0/0_1";
  static constexpr char const* kSystemLabel = "MORVU24";
  static constexpr char const* kArchiveLabel = "ARCHIVE";
  // The smallest disk whose partitions both hold a FAT32 file system.
  static constexpr long long kMinBytes = 128LL << 20;
  static constexpr long long kMaxBytes = 2LL << 40;  // 32-bit sector numbers of the map

  // Partitions in bytes from the start of the disk: the system partition a
  // quarter of it, ARCHIVE the rest, both on 1 MiB boundaries.
  off_t systemOffset = 0, systemBytes = 0;
  off_t archiveOffset = 0, archiveBytes = 0;
  static SystemDiskLayout For(long long diskBytes);
};

// Writes a new sparse image of `bytes`: the partition map and two empty
// FAT32 file systems. false with *why set when it cannot.
bool CreateSystemDiskImage(std::string const& image, long long bytes, std::string* why);

// Registers the raw disk and its partitions over an image made by
// CreateSystemDiskImage (made first when missing), and the ARCHIVE host
// volume folder with its descriptor. false with *why set; nothing stays
// registered then.
bool InstallSystemDisk(std::string const& image, long long bytes, std::string* why);
void RemoveSystemDisk();

}  // namespace sim
