// Volume names of optical media and disks read straight from their sectors,
// and the host disk list of the system-information screen.

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "file/udf/UDFVol.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"

namespace {

constexpr int kNameLength = 11;
constexpr int kRowSize = 20;
constexpr int kMaxRows = 15;

// Sector sizes the readers accept: every field read lies in the first 512
// bytes of its sector.
constexpr long kMinSectorSize = 512;
constexpr long kMaxSectorSize = 65536;

bool ReadDeviceSector(long descriptor, unsigned long sector, long sectorSize,
                      unsigned char* buffer) {
  off_t const offset = static_cast<off_t>(static_cast<unsigned long long>(sector) *
                                          static_cast<unsigned long>(sectorSize));
  ssize_t const n =
      read_pos(static_cast<int>(descriptor), offset, buffer, static_cast<size_t>(sectorSize));
  return n == sectorSize;
}

// An 11-character field, terminated, trailing blanks removed.
void TakeName(char* name, unsigned char const* field) {
  std::memcpy(name, field, kNameLength);
  name[kNameLength] = 0;
  FileSystem::StripBlanks(name, kNameLength);
}

// The names in a folder, sorted: registered devices (and the folders
// leading to them) as the device registry shows them, else the host's.
std::vector<std::string> FolderEntries(std::string const& path) {
  platform::DeviceRegistry& registry = platform::DeviceRegistry::Get();
  if (registry.IsDirectory(path)) return registry.List(path);
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool IsFolder(std::string const& path) {
  if (platform::DeviceRegistry::Get().IsDirectory(path)) return true;
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

// A row of the disk list, cut to its 20 characters.
void Row(char* row, char const* format, ...) __attribute__((format(printf, 2, 3)));
void Row(char* row, char const* format, ...) {
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::snprintf(row, kRowSize, "%.19s", text);
}

void UpperCase(char* text) {
  for (; *text != 0; ++text)
    *text = static_cast<char>(std::toupper(static_cast<unsigned char>(*text)));
}

}  // namespace

int FileSystem::GetCDDeviceVolName(long descriptor, long sectorSize, char* name) {
  if (name == nullptr || descriptor < 0 || sectorSize < kMinSectorSize ||
      sectorSize > kMaxSectorSize)
    return 0;
  unsigned long const size = static_cast<unsigned long>(sectorSize);
  std::unique_ptr<unsigned char[]> sector(new (std::nothrow) unsigned char[size]);
  if (!sector) return 0;

  // ISO 9660: the primary volume descriptor at sector 16.
  if (ReadDeviceSector(descriptor, 16, sectorSize, sector.get())) {
    if (std::memcmp(sector.get() + 1, "CD001", 5) == 0) {
      TakeName(name, sector.get() + 40);
      return 0;
    }
    if (std::memcmp(sector.get() + 1, "BEA01", 5) == 0) {
      // UDF: the anchor at sector 256 leads to the main descriptor sequence.
      if (!ReadDeviceSector(descriptor, 256, sectorSize, sector.get())) return 0;
      ClearError();
      if (CheckTag(reinterpret_cast<tag*>(sector.get()), 256, kTagAVDP, 16, 496) > 9) return 0;
      unsigned long const length = UDFRead32(sector.get() + kAVDPMainLength);
      unsigned long const location = UDFRead32(sector.get() + kAVDPMainLocation);
      std::unique_ptr<unsigned char[]> slots(new (std::nothrow) unsigned char[kNumSlots * size]);
      if (!slots) return 0;
      std::memset(slots.get(), 0, kNumSlots * size);
      char main[] = "Main";
      ReadVDS(descriptor, slots.get(), main, location, length, size);
      char converted[256];
      unsigned char* lvd = slots.get() + kSlotLVD * size;
      convertDstring(nullptr, reinterpret_cast<char*>(lvd + kLVDVolumeId), 128, converted);
      size_t const used = std::min<size_t>(std::strlen(converted), kNameLength);
      std::memcpy(name, converted, used);
      name[used] = 0;
      Printf("True UDF 1.5 volume named: %s", name);
      return 0;
    }
  }

  // A FAT32 boot sector.
  if (ReadDeviceSector(descriptor, 0, sectorSize, sector.get()) && sector[0] == 0xEB &&
      sector[1] == 0x58 && sector[2] == 0x90)
    TakeName(name, sector.get() + 71);
  return 0;
}

int FileSystem::GetHostConnectedDVDVolName(char* name) {
  int const descriptor = Storage::ATAPIDriver();
  if (descriptor < 0) return 0;
  device_geometry geometry{};
  if (dev_ioctl(descriptor, B_GET_GEOMETRY, &geometry, sizeof geometry) < 0) return 0;
  if (geometry.device_type != B_CD) return 0;
  return GetCDDeviceVolName(descriptor, static_cast<long>(geometry.bytes_per_sector), name);
}

int FileSystem::GetIDEVolInfo(char (*names)[20], char (*infos)[20]) {
  int rows = 0;
  auto const row = [&](char const* bus, char const* device) {
    Row(names[rows], "IDE %s %s", bus, device);
    UpperCase(names[rows]);
  };

  // Host disks: a row for every mounted volume on one of their partitions.
  std::string const ata = "/dev/disk/ide/ata";
  for (std::string const& bus : FolderEntries(ata)) {
    for (std::string const& device : FolderEntries(ata + "/" + bus)) {
      std::string const devicePath = ata + "/" + bus + "/" + device + "/0";
      for (std::string const& entry : FolderEntries(devicePath)) {
        std::string const entryPath = devicePath + "/" + entry;
        BVolumeRoster roster;
        BVolume volume;
        while (rows < kMaxRows && roster.GetNextVolume(&volume) == B_OK) {
          fs_info info{};
          if (fs_stat_dev(volume.Device(), &info) != 0) continue;
          if (entryPath != info.device_name) continue;
          row(bus.c_str(), device.c_str());
          long const gigabytes = static_cast<long>((info.block_size * info.total_blocks) >> 30);
          Row(infos[rows], "%.11s %ldGB", info.volume_name, gigabytes);
          ++rows;
        }
      }
    }
  }

  // The host's optical drive: one row with the drive's product text.
  std::string const atapi = "/dev/disk/ide/atapi";
  bool listed = false;
  for (std::string const& bus : FolderEntries(atapi)) {
    for (std::string const& device : FolderEntries(atapi + "/" + bus)) {
      std::string const devicePath = atapi + "/" + bus + "/" + device + "/0";
      if (listed || rows >= kMaxRows || !IsFolder(devicePath) || FolderEntries(devicePath).empty())
        continue;
      row(bus.c_str(), device.c_str());
      SCSIDevice const* drive = SCSI::Device(8);
      Row(infos[rows], "%-16.16s", drive != nullptr ? drive->Product() : "UNKNOWN");
      ++rows;
      listed = true;
    }
  }

  names[rows][0] = 0;
  infos[rows][0] = 0;
  return rows;
}
