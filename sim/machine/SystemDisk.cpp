// The recorder's IDE system disk: the master drive of the first IDE channel.
#include "sim/machine/SystemDisk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/storage/DiskSetup.h"
#include "platform/storage/HostPaths.h"
#include "platform/storage/VolumeTable.h"
#include "sim/machine/FatBoot.h"
#include "sim/machine/ImageDevice.h"

namespace sim {

namespace {

// Partition starts and sizes are multiples of 1 MiB, or 2048 sectors. Being off_t, it also keeps
// the layout arithmetic in that type.
constexpr off_t kAlign = 1 << 20;
constexpr unsigned kSector = SystemDiskLayout::kSectorBytes;
constexpr uint8_t kFat32Lba = 0x0C;
// Room before the first table for the boot sector (0), the information sector (1) and their
// backups (6 and 7).
constexpr uint32_t kReservedSectors = 32;
// FAT readers tell the FAT type from the cluster count: with fewer clusters than this the volume
// would be read as FAT16.
constexpr uint32_t kMinFat32Clusters = 65525;

// A short write counts as a failure; it is not continued.
bool WriteAt(int fd, off_t pos, void const* data, size_t length) {
  return ::pwrite(fd, data, length, pos) == static_cast<ssize_t>(length);
}

// An empty FAT32 file system over `sectors` sectors from `offset`, as a
// formatter leaves it: boot sector and its backup, FS information sector,
// both tables with the root folder's cluster, and the volume label entry.
bool FormatFat32(int fd, off_t offset, uint32_t sectors, char const* label, uint32_t serial,
                 std::string* why) {
  // Small clusters keep a small disk FAT32; larger ones keep the tables short.
  uint32_t perCluster = 1;
  while (perCluster < 64 && sectors / perCluster > (1u << 22)) perCluster *= 2;
  // Four bytes for each cluster plus the two reserved entries, rounded up to whole sectors. The
  // tables' own space is not taken off first, so the result can only be slightly too large. For
  // 524288 sectors (256 MiB) at one sector per cluster: (524256 + 2) * 4 bytes need 4096 sectors.
  uint32_t const fatSectors =
      (((sectors - kReservedSectors) / perCluster + 2) * 4 + kSector - 1) / kSector;
  // What is left after both tables: 524288 - 32 - 2 * 4096 = 516064 clusters in the same example.
  uint32_t const clusters = (sectors - kReservedSectors - 2 * fatSectors) / perCluster;
  if (clusters < kMinFat32Clusters) return *why = "the system disk is too small", false;

  uint8_t boot[kSector] = {};
  PutFatBootStart(boot, 0x58, kSector, perCluster, kReservedSectors);
  boot[21] = 0xF8;  // fixed disk
  PutLittle16(boot + 24, 63);
  PutLittle16(boot + 26, 255);
  // The partition's start on the whole disk, so it has to agree with the map entry: 2048 for an
  // offset of 1 MiB.
  PutLittle32(boot + 28, static_cast<uint32_t>(offset / kSector));  // hidden sectors
  PutLittle32(boot + 32, sectors);
  PutLittle32(boot + 36, fatSectors);
  PutLittle32(boot + 44, 2);  // root folder cluster
  PutLittle16(boot + 48, 1);  // FS information sector
  PutLittle16(boot + 50, 6);  // backup boot sector
  boot[64] = 0x80;
  // Marks the serial number, label and type name that follow as present.
  boot[66] = 0x29;
  PutLittle32(boot + 67, serial);
  char name[12];
  // Pads with spaces or cuts to exactly 11 characters. The twelfth byte is only for snprintf's
  // terminator and is not copied.
  std::snprintf(name, sizeof name, "%-11.11s", label);
  std::memcpy(boot + 71, name, 11);
  std::memcpy(boot + 82, "FAT32   ", 8);

  uint8_t info[kSector] = {};
  PutLittle32(info, 0x41615252);
  PutLittle32(info + 484, 0x61417272);
  PutLittle32(info + 488, clusters - 1);  // all free but the root folder's
  // Where to start looking for a free cluster: numbering begins at 2, and the root folder has that
  // one.
  PutLittle32(info + 492, 3);
  PutLittle32(info + 508, 0xAA550000);

  uint8_t table[12] = {};
  // Entries 0 and 1 stand for no cluster. The low byte of entry 0 repeats the media byte 0xF8 of
  // the boot sector.
  PutLittle32(table, 0x0FFFFFF8);
  PutLittle32(table + 4, 0x0FFFFFFF);
  PutLittle32(table + 8, 0x0FFFFFFF);  // the root folder: one cluster

  uint8_t root[32] = {};
  std::memcpy(root, name, 11);
  root[11] = 0x08;  // volume label

  // Only sectors with content are written. The rest of the tables and of the root folder must
  // already read as zero, meaning free clusters and the end of the folder; CreateSystemDiskImage
  // sees to that by truncating and then extending the file.
  bool ok = WriteAt(fd, offset, boot, kSector) && WriteAt(fd, offset + kSector, info, kSector) &&
            WriteAt(fd, offset + 6 * kSector, boot, kSector) &&
            WriteAt(fd, offset + 7 * kSector, info, kSector);
  // Both tables start alike, at sectors 32 and 4128 in the 256 MiB example. The cast to off_t
  // comes before the multiplication, which could overflow 32 bits on a large partition.
  for (uint32_t copy = 0; ok && copy < 2; ++copy)
    ok = WriteAt(fd, offset + off_t(kReservedSectors + copy * fatSectors) * kSector, table,
                 sizeof table);
  // Cluster 2 is the first one after the tables, sector 32 + 2 * 4096 = 8224 in the example.
  ok = ok &&
       WriteAt(fd, offset + off_t(kReservedSectors + 2 * fatSectors) * kSector, root, sizeof root);
  if (!ok) *why = "cannot write the system disk image";
  return ok;
}

// A partition map entry addressed by sector numbers only.
void PutEntry(uint8_t* e, off_t offset, off_t bytes) {
  e[0] = 0x00;
  // The largest cylinder, head and sector values, which tell readers to use the sector numbers
  // below instead.
  e[1] = 0xFE, e[2] = 0xFF, e[3] = 0xFF;
  e[4] = kFat32Lba;
  e[5] = 0xFE, e[6] = 0xFF, e[7] = 0xFF;
  // Start and length in 32-bit sector counts. On a disk of at most 2 TiB both fit, since the first
  // MiB belongs to no partition.
  PutLittle32(e + 8, static_cast<uint32_t>(offset / kSector));
  PutLittle32(e + 12, static_cast<uint32_t>(bytes / kSector));
}

// The image's two partitions from its map; false when it holds no such map.
bool ReadLayout(int fd, SystemDiskLayout* layout) {
  uint8_t map[kSector];
  if (::pread(fd, map, sizeof map, 0) != static_cast<ssize_t>(sizeof map)) return false;
  std::vector<partition_data> partitions;
  // Partitions after the second are ignored, and neither type nor file system is checked. `layout`
  // is written only on success.
  if (platform::DiskSetup::ReadPartitionMap(map, kSector, &partitions) != B_OK ||
      partitions.size() < 2)
    return false;
  layout->systemOffset = partitions[0].offset;
  layout->systemBytes = partitions[0].blocks * kSector;
  layout->archiveOffset = partitions[1].offset;
  layout->archiveBytes = partitions[1].blocks * kSector;
  return true;
}

std::mutex gPathsLock;
// The device paths now registered by InstallSystemDisk, for its own rollback and for
// RemoveSystemDisk. Guarded by gPathsLock.
std::vector<std::string> gPaths;

}  // namespace

// For 1 GiB: the system partition starts at 1 MiB and takes 256 MiB, and ARCHIVE starts at 257 MiB
// and takes the remaining 767 MiB. A tail shorter than 1 MiB at the end of the disk stays unused.
SystemDiskLayout SystemDiskLayout::For(long long diskBytes) {
  SystemDiskLayout l;
  off_t const end = diskBytes / kAlign * kAlign;
  l.systemOffset = kAlign;
  l.systemBytes = (end / 4) / kAlign * kAlign;
  l.archiveOffset = l.systemOffset + l.systemBytes;
  l.archiveBytes = end - l.archiveOffset;
  return l;
}

bool CreateSystemDiskImage(std::string const& image, long long bytes, std::string* why) {
  if (bytes < SystemDiskLayout::kMinBytes || bytes > SystemDiskLayout::kMaxBytes)
    return *why = "the system disk takes 128M to 2T", false;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(image).parent_path(), ec);
  // Written beside the image and renamed: a half-made image is never found.
  std::string const temp = image + ".tmp";
  int const fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return *why = "cannot create the system disk image " + image, false;
  SystemDiskLayout const l = SystemDiskLayout::For(bytes);
  uint8_t map[kSector] = {};
  // The map's four 16-byte entries begin at byte 446; the last two stay zero, that is, empty.
  PutEntry(map + 446, l.systemOffset, l.systemBytes);
  PutEntry(map + 462, l.archiveOffset, l.archiveBytes);
  map[510] = 0x55;
  map[511] = 0xAA;
  // Extending the file comes first: it gives the sparse zeros that FormatFat32 counts on.
  bool ok = ::ftruncate(fd, bytes) == 0 && WriteAt(fd, 0, map, sizeof map);
  if (!ok) *why = "cannot write the system disk image " + image;
  ok = ok &&
       FormatFat32(fd, l.systemOffset, static_cast<uint32_t>(l.systemBytes / kSector),
                   SystemDiskLayout::kSystemLabel, 0x4D520001, why) &&
       FormatFat32(fd, l.archiveOffset, static_cast<uint32_t>(l.archiveBytes / kSector),
                   SystemDiskLayout::kArchiveLabel, 0x4D520002, why);
  // close stands first so that it runs even after a failure. An error it reports makes the image
  // count as failed too.
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), image.c_str()) != 0) {
    *why = "cannot create the system disk image " + image;
    ok = false;
  }
  if (!ok) std::remove(temp.c_str());
  return ok;
}

// `bytes` matters only when the image has to be made; an existing one keeps its size and content.
// Any earlier installation is removed first, even if this one then fails.
bool InstallSystemDisk(std::string const& image, long long bytes, std::string* why) {
  RemoveSystemDisk();
  struct stat st {};
  if (::stat(image.c_str(), &st) != 0) {
    if (!CreateSystemDiskImage(image, bytes, why)) return false;
  } else if (!S_ISREG(st.st_mode)) {
    return *why = "the system disk image " + image + " is not a file", false;
  }
  std::shared_ptr<int> const shared = OpenSharedImage(image, "the system disk image", why);
  if (!shared) return false;
  int const fd = *shared;
  SystemDiskLayout layout;
  struct stat now {};
  // The size comes from the open file, so the raw device covers the image as it really is.
  if (::fstat(fd, &now) != 0 || !ReadLayout(fd, &layout))
    return *why = "the system disk image " + image + " holds no partition map", false;

  // Taken only now because RemoveSystemDisk above locks the same mutex.
  std::lock_guard<std::mutex> guard(gPathsLock);
  auto& registry = platform::DeviceRegistry::Get();
  struct Device {
    char const* path;
    off_t offset, bytes;
  };
  Device const devices[] = {
      {SystemDiskLayout::kRawPath, 0, now.st_size},
      {SystemDiskLayout::kSystemPartitionPath, layout.systemOffset, layout.systemBytes},
      {SystemDiskLayout::kArchivePartitionPath, layout.archiveOffset, layout.archiveBytes}};
  for (Device const& d : devices) {
    if (registry.Register(d.path, std::make_shared<ImageDevice>(shared, d.offset, d.bytes)) !=
        B_OK) {
      // Only paths that did register are in the list, so the rollback touches no other device.
      for (auto const& p : gPaths) registry.Unregister(p);
      gPaths.clear();
      return *why = std::string("cannot register ") + d.path, false;
    }
    gPaths.push_back(d.path);
  }

  // The ARCHIVE partition as the recorder's file system reaches it.
  std::string const folder =
      platform::HostPaths::VolumesDir() + "/" + SystemDiskLayout::kArchiveLabel;
  std::error_code ec;
  // The plain archive folder of a machine without this disk holds the logs
  // and copies of its earlier runs: it becomes the partition's volume.
  std::string const plain = platform::HostPaths::VolumesDir() + "/Archive";
  if (!std::filesystem::exists(folder, ec) && std::filesystem::is_directory(plain, ec))
    std::filesystem::rename(plain, folder, ec);
  // A failed rename is not fatal: the folder is then made empty by the next call.
  ec.clear();
  std::filesystem::create_directories(folder, ec);
  std::ofstream descriptor(folder + "/" + platform::VolumeTable::kDescriptorName);
  descriptor << "label=" << SystemDiskLayout::kArchiveLabel << "\n"
             << "device=" << SystemDiskLayout::kArchivePartitionPath << "\n"
             << "fs=fat\n"
             << "capacity=" << layout.archiveBytes << "\n";
  // Closed before the check so that an error in flushing the text is seen as well.
  descriptor.close();
  if (ec || !descriptor) {
    for (auto const& p : gPaths) registry.Unregister(p);
    gPaths.clear();
    return *why = "cannot make the ARCHIVE volume folder " + folder, false;
  }
  return true;
}

// Unregisters the devices only. The image and the ARCHIVE folder stay on the host for the next
// installation.
void RemoveSystemDisk() {
  std::lock_guard<std::mutex> guard(gPathsLock);
  for (auto const& p : gPaths) platform::DeviceRegistry::Get().Unregister(p);
  gPaths.clear();
}

}  // namespace sim
