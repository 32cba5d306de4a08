// Host volume mounting and the media questions of the optical drives.
//
// The host's volumes come from the platform's volume roster. Where the
// original platform launched its tools ("mountvolume -all", "mountvolume
// /<name>", "unmount /<name>", "sync") and waited for them, this host offers
// the same service as platform calls (the volume table's mount calls and the
// kernel's sync), which are done when they return.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "platform/app/Roster.h"
#include "platform/devfs/DeviceRegistry.h"
#include "platform/devfs/Drivers.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Process.h"
#include "platform/storage/Directory.h"
#include "platform/storage/DiskSetup.h"
#include "platform/storage/Entry.h"
#include "platform/storage/SystemPaths.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"
#include "platform/storage/VolumeTable.h"

namespace {

char const kKsocketd[] = "/boot/beos/bin/ksocketd";
char const kBootHomeMorvu[] = "/boot/home/!MORVU!";
char const kBootHome[] = "/boot/home";
char const kMorvuFolder[] = "!MORVU!";
char const kFirstIdeDisk[] = "/dev/disk/ide/ata/0/master/0";
char const kFirstIdeRaw[] = "/dev/disk/ide/ata/0/master/0/raw";
char const kCompanionFolder[] = "/boot/home/morvu/";
char const kAtapiSettings[] = "c:/boot/home/config/settings/kernel/drivers/atapi";
// The leading blank gives ATAPIDriverSettings a place for "#": switching the clause off overwrites
// the blank, switching it on puts the blank back, and no letter is lost.
char const kNoDmaClause[] = " matchdevices { match { } use { nodma } }";
constexpr int kAtapiSettingsMax = 10240;
// In microseconds, the unit snooze takes.
constexpr bigtime_t kHalfSecond = 500000;

// The buffer must hold B_FILE_NAME_LENGTH bytes. A failed lookup gives an empty name, which the
// volume walks below pass over.
void VolumeName(BVolume const& volume, char* name) {
  if (volume.GetName(name) != B_OK) name[0] = 0;
}

// The boot volume's name into `name` (empty when there is none) and its
// device, or -1.
int BootVolume(BVolumeRoster& roster, char* name) {
  // Cleared before anything can fail: with an empty boot name, no named volume passes
  // IsBootVolume.
  name[0] = 0;
  BVolume bootVolume;
  if (roster.GetBootVolume(&bootVolume) != B_OK) return -1;
  VolumeName(bootVolume, name);
  return static_cast<int>(bootVolume.Device());
}

// Copies the text into the record's own buffer, at most 30 characters, and keeps no pointer to the
// caller's name. A null name empties the text; a record without a buffer gets the numbers only.
void SetRecord(FileSystem::DeviceRecord& record, int id, int device, char const* name) {
  record.volumeID = id;
  record.beDeviceID = device;
  if (record.name != nullptr) {
    if (name != nullptr)
      std::snprintf(record.name, FileSystem::kDeviceNameSize, "%.30s", name);
    else
      record.name[0] = 0;
  }
}

// The system path of a volume's root folder; false when it cannot be had.
bool RootPath(BVolume const& volume, std::string* path) {
  BDirectory root;
  BEntry entry;
  if (volume.GetRootDirectory(&root) != B_OK || root.GetEntry(&entry) != B_OK) return false;
  *path = entry.SystemPath();
  return !path->empty();
}

// Ends the host's socket daemon (a program of the machine root) when it runs.
void EndKsocketd() {
  team_id team = be_roster->TeamFor(kKsocketd);
  // A lookup that finds nothing gives no positive team, and the second test keeps the program from
  // ending itself.
  if (team > 0 && team != platform::process::Self()) kill_team(team);
}

// Each text starts with a blank because it is printed straight after the status number; a status
// not listed adds nothing.
char const* StatusName(status_t status) {
  switch (status) {
    case B_NO_MEMORY: return " [B_NO_MEMORY]";
    case B_BAD_VALUE: return " [B_BAD_VALUE]";
    case B_NO_INIT: return " [B_NO_INIT]";
    case B_BUSY: return " [B_BUSY]";
    case B_FILE_ERROR: return " [B_FILE_ERROR]";
    case B_ENTRY_NOT_FOUND: return " [B_ENTRY_NOT_FOUND]";
    case B_NAME_TOO_LONG: return " [B_NAME_TOO_LONG]";
    case B_NO_MORE_FDS: return " [B_NO_MORE_FDS]";
    case B_LINK_LIMIT: return " [B_LINK_LIMIT]";
    default: return "";
  }
}

// The id is mapped by UseSCSI first, and only a mapped id that IsSCSI accepts is cast to unsigned
// and looked up. Callers must expect null.
SCSIDevice* DeviceOfDrive(int id) {
  id = FileSystem::UseSCSI(id);
  if (!FileSystem::IsSCSI(id)) return nullptr;
  return SCSI::Device(static_cast<unsigned>(id));
}

// The drive to ask whether its disc is blank: none while the host has the
// optical drive's disc mounted (a mounted disc is not blank).
SCSIDevice* BlankMediaDevice(int id, int hostDVDVolume) {
  if (FileSystem::UseSCSI(id) == 8 && hostDVDVolume != -1) return nullptr;
  return DeviceOfDrive(id);
}

// A yes-no question to the drive's device; a drive without one says no.
bool DriveSays(int id, bool (SCSIDevice::*question)() const) {
  SCSIDevice* device = DeviceOfDrive(id);
  return device != nullptr && (device->*question)();
}

}  // namespace

// ---- classification ------------------------------------------------------------------

bool FileSystem::IsBootVolume(BVolume const& volume, char const* bootName, int bootDevice) {
  // Name and device must both agree, since another volume can carry the boot volume's name.
  char name[B_FILE_NAME_LENGTH];
  VolumeName(volume, name);
  return bootName != nullptr && std::strcmp(name, bootName) == 0 &&
         static_cast<int>(volume.Device()) == bootDevice;
}

// An exact byte count, not a range: a volume of any other capacity is not taken for a floppy.
bool FileSystem::IsFloppyVolume(BVolume const& volume) { return volume.Capacity() == 1457664; }

bool FileSystem::IsAtapiVolume(BVolume const& volume) {
  fs_info info;
  if (fs_stat_dev(volume.Device(), &info) != B_OK) return false;
  // 19 is the length of the prefix. "/dev/disk/ide/atapi/1/master/0/raw" matches, while
  // "/dev/disk/ide/ata/0/master/0/raw" differs at its 18th character.
  return std::strncmp(info.device_name, "/dev/disk/ide/atapi", 19) == 0;
}

bool FileSystem::IsNetworkVolume(BVolume const& volume) {
  fs_info info;
  // A volume that cannot be queried is not ruled out here; the shared flag below then decides
  // alone.
  if (fs_stat_dev(volume.Device(), &info) == B_OK &&
      (std::strcmp(info.fsh_name, "ftp") == 0 || std::strcmp(info.fsh_name, "cifs") == 0))
    return true;
  return volume.IsShared();
}

bool FileSystem::IsUnsupportedOSVolume(BVolume const& volume) {
  fs_info info;
  if (fs_stat_dev(volume.Device(), &info) != B_OK) return false;
  return std::strcmp(info.fsh_name, "ext2") == 0;
}

bool FileSystem::IsArchiveVolume(BVolume const& volume) {
  char name[B_FILE_NAME_LENGTH];
  VolumeName(volume, name);
  return IsArchiveVolName(name);
}

// ---- mounting ----------------------------------------------------------------------------

void FileSystem::MountAllHostVolumes() {
  // Mounting comes first so that the roster walk below can meet the volumes it brings in. The
  // records are then reset, so a kind of volume that is no longer there keeps -1 instead of its
  // old device.
  platform::VolumeTable::MountAll();

  SetRecord(systemDevice, -1, -1, nullptr);
  SetRecord(floppyDevice, -1, -1, nullptr);
  SetRecord(dvdDevice, -1, -1, nullptr);
  // Explorers of volumes that are gone must not be found by their old device.
  for (auto& explorer : hostExplorers) {
    explorer.DeviceID(-1);
    explorer.BeOSdeviceID(-1);
  }

  BVolumeRoster roster;
  char bootName[B_FILE_NAME_LENGTH];
  int const bootDevice = BootVolume(roster, bootName);
  roster.Rewind();

  // The next free explorer slot. The boot volume uses one up in any case, another volume only when
  // its root path could be had. Volumes beyond the table still reach the device records, so each
  // use of k is checked against the table size.
  int k = 0;
  BVolume volume;
  for (;;) {
    status_t const status = roster.GetNextVolume(&volume);
    // B_BAD_VALUE is the roster's end mark. Any other error concerns one volume, which is passed
    // over while the walk goes on.
    if (status == B_BAD_VALUE) break;
    if (status != B_OK) continue;
    char name[B_FILE_NAME_LENGTH];
    VolumeName(volume, name);
    if (name[0] == 0 || IsNetworkVolume(volume)) continue;
    int const device = static_cast<int>(volume.Device());

    if (IsBootVolume(volume, bootName, bootDevice)) {
      if (k < kNumHostExplorers) {
        MoDirExplorer& explorer = hostExplorers[k];
        // InitExplorer returns 0 on success. When the program's folder cannot be opened, the
        // explorer is set on /boot/home, creates the folder there and is then set on the folder
        // itself.
        if (explorer.InitExplorer(kBootHomeMorvu, kBootHomeMorvu, device, nullptr, 1) != 0 &&
            explorer.InitExplorer(kBootHome, kBootHome, device, nullptr, 1) == 0) {
          explorer.CreateDirectory(kMorvuFolder, 0);
          explorer.InitExplorer(kBootHomeMorvu, kBootHomeMorvu, device, nullptr, 1);
        }
      }
      // With at most one recognised partition on the first IDE disk, the boot volume serves as the
      // system device. With more, the record is left for an archive volume found further down. The
      // count also rescans the drivers, so it is more than a plain query.
      if (NumBootVolPartitions() <= 1) {
        SetRecord(systemDevice, kBootID, device, name);
        if (FileVolume* boot = Volume(kBootID)) {
          boot->BeVol(&volume);
          boot->GetCapacity();
        }
      }
      ++k;
      // The boot volume ends here, so the floppy, ATAPI and archive tests below are not applied to
      // it.
      continue;
    }
    // Tested before the explorer step, so such a volume gets neither a slot nor a device record.
    if (IsUnsupportedOSVolume(volume)) {
      Printf("***Ignoring Unsupported OS on '%s'\n", name);
      continue;
    }
    if (k < kNumHostExplorers) {
      std::string root;
      if (RootPath(volume, &root)) {
        hostExplorers[k].InitExplorer(root.c_str(), root.c_str(), device, nullptr, 1);
        ++k;
      }
    }
    // The first test that fits decides, so a volume fills one record at most. Of two volumes of
    // the same kind, the one met later in the walk stays in the record.
    if (IsFloppyVolume(volume)) {
      SetRecord(floppyDevice, kFloppyID, device, nullptr);
    } else if (IsAtapiVolume(volume)) {
      SetRecord(dvdDevice, kHostDVDID, device, name);
    } else if (IsArchiveVolume(volume)) {
      // The archive volume takes over the system record under id 13, replacing the boot volume's
      // entry if one was set earlier in this walk.
      SetRecord(systemDevice, 13, device, name);
      if (FileVolume* archive = Volume(13)) {
        archive->BeVol(&volume);
        archive->GetCapacity();
      }
    }
  }
  Printf("MountAllHostVolumes: set system device %X:%s\n", systemDevice.volumeID,
         systemDevice.name != nullptr ? systemDevice.name : "");
}

// Finds the volume by its device number and mounts it through its root path. The caller gets no
// status: a failure is only logged, and B_BUSY is not even that. Network volumes are passed over.
void FileSystem::MountHostVolume(int platformDevice) {
  BVolumeRoster roster;
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    if (static_cast<int>(volume.Device()) != platformDevice || IsNetworkVolume(volume)) continue;
    char name[B_FILE_NAME_LENGTH];
    VolumeName(volume, name);
    std::string root;
    if (!RootPath(volume, &root)) break;
    status_t const status = fs_mount_volume(root.c_str(), nullptr, nullptr, 0);
    if (status != B_OK && status != B_BUSY)
      Printf("MountHostVolume: '%s' rc %x\n", name, static_cast<unsigned>(status));
    break;
  }
}

// Works in two steps: UnmountExplr for every named, local volume that does not bear the boot
// volume's name, then, after a pause, the host unmount of the volumes themselves.
void FileSystem::UnMountAllHostVolumes() {
  BVolumeRoster roster;
  char bootName[B_FILE_NAME_LENGTH];
  BootVolume(roster, bootName);
  EndKsocketd();
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    VolumeName(volume, name);
    if (name[0] == 0 || IsNetworkVolume(volume) || std::strcmp(name, bootName) == 0) continue;
    UnmountExplr(static_cast<int>(volume.Device()));
  }
  snooze(kHalfSecond);
  // 0 stands for every named local volume except the boot volume.
  UnMountDuringBootVolumes(0);
}

// The same two steps as UnMountAllHostVolumes, for one device. The number is handed on to
// UnMountDuringBootVolumes, where 0 has its own meaning, so it must be a real device number.
void FileSystem::UnMountHostVolume(int platformDevice) {
  EndKsocketd();
  BVolumeRoster roster;
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    VolumeName(volume, name);
    if (name[0] == 0 || IsNetworkVolume(volume)) continue;
    if (static_cast<int>(volume.Device()) == platformDevice) UnmountExplr(platformDevice);
  }
  snooze(kHalfSecond);
  UnMountDuringBootVolumes(platformDevice);
}

void FileSystem::UnMountDVDVolumes() {
  BVolumeRoster roster;
  char bootName[B_FILE_NAME_LENGTH];
  int const bootDevice = BootVolume(roster, bootName);
  EndKsocketd();

  // Also fills the caller's name buffer, which the second walk uses for its message.
  auto isDVDVolume = [&](BVolume const& volume, char* name) {
    VolumeName(volume, name);
    return name[0] != 0 && !IsBootVolume(volume, bootName, bootDevice) &&
           !IsNetworkVolume(volume) && IsAtapiVolume(volume);
  };
  BVolume volume;
  char name[B_FILE_NAME_LENGTH];
  while (roster.GetNextVolume(&volume) == B_OK) {
    if (!isDVDVolume(volume, name)) continue;
    int const device = static_cast<int>(volume.Device());
    UnmountExplr(device);
    snooze(kHalfSecond);
    UnMountDuringBootVolumes(device);
  }
  // A DVD volume met in this second walk is treated as one that would not unmount: the FTP server
  // is ended if possible, and the unmount is tried once more.
  roster.Rewind();
  while (roster.GetNextVolume(&volume) == B_OK) {
    if (!isDVDVolume(volume, name)) continue;
    int const device = static_cast<int>(volume.Device());
    Printf("Error unmounting '%s' from multi drive\n", name);
    thread_id const ftpd = find_thread("ftpd");
    thread_info info;
    // find_thread gives a negative number when there is no such thread, and the thread can end
    // before it is queried; in both cases only the unmount is repeated.
    if (ftpd >= 0 && get_thread_info(ftpd, &info) == B_OK) {
      // A server that is running at this moment is left alone; in any other state its thread is
      // killed. The unmount below is tried either way.
      if (info.state == B_THREAD_RUNNING) {
        Printf("Can't kill FTP server to release DVD volume\n");
      } else {
        status_t const rc = kill_thread(ftpd);
        Printf("Kill FTP server to release DVD volume: rc %x\n", static_cast<unsigned>(rc));
      }
    }
    snooze(kHalfSecond);
    UnMountDuringBootVolumes(device);
  }
}

void FileSystem::UnMountDuringBootVolumes(int platformDevice) {
  // The sync is launched and given its half second, no more: the host's
  // flush also waits for every other program's writes (a build beside us
  // held a start for seconds), and these unmounts, calls that have ended
  // when they return, lose nothing of a flush still going on.
  platform::files::SyncAllFor(kHalfSecond);
  BVolumeRoster roster;
  char bootName[B_FILE_NAME_LENGTH];
  int const bootDevice = BootVolume(roster, bootName);
  // The walk is a snapshot, so unmounting during it changes nothing of it.
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    char name[B_FILE_NAME_LENGTH];
    VolumeName(volume, name);
    if (name[0] == 0 || IsNetworkVolume(volume)) continue;
    int const device = static_cast<int>(volume.Device());
    // A device number is taken as it stands, even if it is the boot volume's; only the call with 0
    // spares the boot volume.
    bool const take = platformDevice != 0 ? device == platformDevice
                                          : !IsBootVolume(volume, bootName, bootDevice);
    if (!take) continue;
    std::string root;
    if (!RootPath(volume, &root)) continue;
    status_t const status = fs_unmount_volume(root.c_str(), 0);
    // A volume that will not unmount is logged and the walk goes on, so callers learn nothing of
    // it from this call.
    if (status != B_OK) Printf("Unmount '%s' rc %x\n", name, static_cast<unsigned>(status));
  }
}

// ---- host disks
// ----------------------------------------------------------------------------------

void FileSystem::RescanRawDrivers() {
  for (char const* path : {"/dev/disk/ide/rescan", "/dev/disk/scsi/rescan"}) {
    // Only the in-process device registry serves these; the host's /dev has
    // no such entries and is never asked.
    if (!platform::DeviceRegistry::Get().IsRegistered(path)) continue;
    int const fd = dev_open(path, O_RDONLY);
    if (fd < 0) continue;
    dev_ioctl(fd, B_RESCAN_DRIVERS, nullptr, 0);
    dev_close(fd);
  }
}

// Counts the recognised partitions of the first IDE disk without mounting any. The rescan comes
// first so that the device registry is asked about the present state.
int FileSystem::NumBootVolPartitions() {
  RescanRawDrivers();
  status_t status = B_ENTRY_NOT_FOUND;
  if (platform::DeviceRegistry::Get().IsDirectory(kFirstIdeDisk)) {
    status = B_OK;
  } else {
    BDirectory disk(kFirstIdeDisk);
    status = disk.InitCheck();
  }
  Printf("InitCheck %s rc %x%s\n", kFirstIdeDisk, static_cast<unsigned>(status),
         StatusName(status));
  // Without the disk the answer is 1, not 0 or an error; MountAllHostVolumes then takes the boot
  // volume as the system device.
  if (status != B_OK) return 1;
  int const count = MountDevice(kFirstIdeRaw, true);
  Printf("MountDevice %s rc %x\n", kFirstIdeRaw, static_cast<unsigned>(count));
  return count;
}

// Counts the partitions whose file system is recognised and, unless countOnly is set, has each one
// mounted. The count says nothing about whether a mount worked. A path that is not registered, a
// device that does not open, a CD and an unreadable partition map all give 0.
int MountDevice(char const* rawDevicePath, bool countOnly) {
  if (rawDevicePath == nullptr) return 0;
  // Disks are reached through the device registry only: a path it does not
  // serve would be the host's own device.
  if (!platform::DeviceRegistry::Get().IsRegistered(rawDevicePath)) return 0;
  int const fd = dev_open(rawDevicePath, O_RDONLY);
  if (fd < 0) return 0;
  int count = 0;
  device_geometry geometry{};
  // The sector size comes from the driver and sets the size of the buffer below, so it must lie
  // between 512 and 65536 bytes before it is used.
  if (dev_ioctl(fd, B_GET_GEOMETRY, &geometry, sizeof geometry) == B_OK &&
      geometry.device_type != B_CD && geometry.bytes_per_sector >= 512 &&
      geometry.bytes_per_sector <= 65536) {
    std::vector<uint8> sector(geometry.bytes_per_sector);
    ssize_t const got = read_pos(fd, 0, sector.data(), sector.size());
    std::vector<partition_data> partitions;
    // The map is read only from a complete first sector; a short read counts no partitions.
    if (got == static_cast<ssize_t>(sector.size()) &&
        platform::DiskSetup::ReadPartitionMap(sector.data(), geometry.bytes_per_sector,
                                              &partitions) == B_OK) {
      // The index is the place in the map, not the running count: if partition 1 is not
      // recognised, partition 2 is still mounted as index 2 and keeps its device name.
      for (size_t index = 0; index < partitions.size(); ++index) {
        if (platform::DiskSetup::IdentifyFileSystem(fd, &partitions[index]) != B_OK) continue;
        if (!countOnly)
          MountLogicalDrive(&partitions[index], rawDevicePath, static_cast<int>(index));
        ++count;
      }
    }
  }
  dev_close(fd);
  return count;
}

// Makes a device node for the partition, tells the driver which part of the disk it covers, finds
// a folder to mount on and mounts it there. The order matters, because the mount goes through the
// new node.
bool MountLogicalDrive(partition_data* data, char const* rawDevicePath, int index) {
  if (data == nullptr || rawDevicePath == nullptr) return false;
  std::string base(rawDevicePath);
  if (base.size() >= 4 && base.compare(base.size() - 4, 4, "/raw") == 0)
    base.resize(base.size() - 4);
  char device[B_PATH_NAME_LENGTH];
  // For "/dev/disk/ide/ata/0/master/0/raw" and index 1 this gives
  // "/dev/disk/ide/ata/0/master/0/0_1".
  std::snprintf(device, sizeof device, "%s/%d_%d", base.c_str(), 0, index);
  if (platform::DiskSetup::CreatePartitionDevice(device) != B_OK) return false;
  int const fd = dev_open(device, O_RDWR);
  if (fd < 0) return false;
  partition_info info{};
  info.logical_block_size = data->logical_block_size;
  info.offset = data->offset;
  // In bytes, while the map counts blocks: 2048 blocks of 512 bytes give 1048576.
  info.size = data->blocks * data->logical_block_size;
  info.session = 0;
  info.partition = index;
  std::snprintf(info.device, sizeof info.device, "%s", rawDevicePath);
  dev_ioctl(fd, B_SET_PARTITION, &info, sizeof info);
  dev_close(fd);

  // A "/" in the volume's name would split the mount path into folders, so a volume "A/B" is
  // mounted on "/A:B". A volume without a name goes to "/disk".
  std::string name(data->volume_name);
  for (char& c : name)
    if (c == '/') c = ':';
  std::string const mountPoint = name.empty() ? "/disk" : "/" + name;
  // The folder to mount on: a new one, or an existing empty one; a bounded
  // number of tries so that a name the host refuses cannot loop for ever.
  std::string where;
  for (long n = 0; n < 1000 && where.empty(); ++n) {
    // Tries "/Data", then "/Data1", "/Data2" and so on up to "/Data999", moving on while the
    // folder exists and cannot be used.
    std::string const candidate = n == 0 ? mountPoint : mountPoint + std::to_string(n);
    if (candidate.size() >= B_FILE_NAME_LENGTH) break;
    std::string const host = platform::SystemPaths::ToHost(candidate);
    platform::files::MakeFolder(platform::SystemPaths::VolumesFolder(), 0755);
    int const made = platform::files::MakeFolder(host, 0777);
    if (made == 0) {
      where = candidate;
    } else if (made == EEXIST) {
      // An existing folder is taken only when it opens and is empty, since a mount would hide
      // whatever it holds.
      BDirectory existing(candidate.c_str());
      if (existing.InitCheck() == B_OK && existing.CountEntries() == 0) where = candidate;
    } else {
      break;
    }
  }
  if (where.empty()) {
    Printf("MountLogicalDrive: no mount point for '%s'\n", mountPoint.c_str());
    return true;
  }
  status_t status = fs_mount_volume(where.c_str(), device, data->file_system_short_name, 0);
  if (status != B_OK) {
    // A failed mount gets one more try after three seconds; a successful one is followed by a
    // pause of one second.
    snooze(3000000);
    status = fs_mount_volume(where.c_str(), device, data->file_system_short_name, 0);
    if (status != B_OK) return true;
  }
  snooze(1000000);
  return false;
}

// ---- companion programs and driver settings
// -------------------------------------------------------

bool FileSystem::IsBackgroundTaskRunning(char const* program) {
  if (program == nullptr || program[0] == 0 || std::strchr(program, '/') != nullptr)
    return false;  // a name in the companion folder, nothing else
  char path[B_PATH_NAME_LENGTH];
  std::snprintf(path, sizeof path, "%s%s", kCompanionFolder, program);
  return be_roster->IsRunning(path);
}

// Mode 1 switches the "nodma" clause on, mode 0 comments it out, and other modes do nothing. The
// file is read whole, edited in memory and written anew. Without a file, mode 0 has nothing to do
// and mode 1 writes the clause alone.
int FileSystem::ATAPIDriverSettings(int mode) {
  if (mode != 0 && mode != 1) return 0;
  bool const present = IsFile(kAtapiSettings, 0);
  if (!present && mode == 0) return 0;
  std::string text;
  int status = 0;
  if (present) {
    FileBuffer* buffer = nullptr;
    status = FileOpen(&buffer, kAtapiSettings, 0);
    if (status != 0 || buffer == nullptr) {
      return status != 0 ? status : ERR_FILE_NOT_FOUND;
    }
    // One byte more than the edit takes tells a text that does not fit.
    std::vector<char> data(kAtapiSettingsMax + 2, 0);
    int got = 0;
    status = buffer->Read(data.data(), kAtapiSettingsMax + 1, &got);
    int const closed = FileClose(buffer);
    // After a failed close the buffer still has to be deleted here; after a good one it must not
    // be touched again. The write below follows the same rule.
    if (closed != 0) delete buffer;
    // The read asks for more than a normal file holds, so reaching the end is the expected outcome
    // and not an error.
    if (status == ERR_END_OF_FILE) status = 0;
    if (status == 0) status = closed;
    if (status != 0) return status;
    // A text of 10240 bytes is accepted; a count of 10241 shows that the file is at least one byte
    // too long.
    if (got > kAtapiSettingsMax && !MORVU_expertFlag) {
      // Written back it would lose its end: left as it is (the expert reset
      // replaces it whole).
      Printf("atapi settings longer than %d bytes: not changed\n", kAtapiSettingsMax);
      return ERR_FILE_READ;
    }
    text.assign(data.data(), static_cast<size_t>(got > 0 ? std::min(got, kAtapiSettingsMax) : 0));
    text.resize(std::strlen(text.c_str()));  // one terminated text
    Printf("atapi settings: %s\n", text.c_str());
    // The expert reset replaces the text but not the edit: in mode 0 the fresh clause is still
    // commented out below and is written as "#matchdevices { match { } use { nodma } }".
    if (MORVU_expertFlag) {
      text = kNoDmaClause;
      Printf("reset atapi settings: %s\n", text.c_str());
    }
    size_t const at = text.find("nodma");
    if (mode == 1) {
      if (at != std::string::npos) {
        // Walks back from "nodma" to the start of its line and blanks each "#", so the line takes
        // effect again. Other lines and the length of the text stay as they are.
        for (size_t i = at; i-- > 0 && text[i] != '\r' && text[i] != '\n';)
          if (text[i] == '#') text[i] = ' ';
      } else {
        // The line break keeps the clause off a last line that has none; if that line were a
        // comment, it would swallow the clause.
        text += "\n";
        text += kNoDmaClause;
      }
    } else if (at != std::string::npos) {
      // Walks back to the start of the line or to a "#" already on it. In the second case "#" is
      // written over "#", so switching off twice changes nothing.
      size_t i = at;
      while (i > 0 && text[i] != '#' && text[i - 1] != '\r' && text[i - 1] != '\n') --i;
      text[i] = '#';
    }
  } else {
    text = kNoDmaClause;
  }
  // Only the appended clause can push the text over the limit: with its line break it takes 42
  // bytes, so a text of up to 10198 bytes still has room.
  if (text.size() > static_cast<size_t>(kAtapiSettingsMax)) {
    // Cut to size the clause just added would be lost.
    Printf("atapi settings longer than %d bytes: not changed\n", kAtapiSettingsMax);
    return ERR_FILE_WRITE;
  }
  FileBuffer* buffer = nullptr;
  // The refusals for text that is too long come before this point because a host file buffer of
  // mode 1 starts from an emptied file.
  status = FileOpen(&buffer, kAtapiSettings, 1);
  if (status != 0 || buffer == nullptr) {
    return status != 0 ? status : ERR_FILE_NOT_FOUND;
  }
  int written = 0;
  status = buffer->Write(text.data(), static_cast<int>(text.size()), &written);
  int const closed = FileClose(buffer);
  if (closed != 0) delete buffer;
  // The close status counts as much as the write's: a host file buffer that gathers small writes
  // may hand them to the host only when it is closed.
  if (status == 0) status = closed;
  Printf("new atapi settings: %s\n", text.c_str());
  return status;
}

bool FileSystem::HasHostConnectedDVD() { return Storage::UseATAPI_MMC2(); }

// ---- media questions
// ------------------------------------------------------------------------------

int FileSystem::DVDBookType(int id) {
  SCSIDevice* device = DeviceOfDrive(id);
  // -1 means that the drive has no device to ask.
  return device != nullptr ? device->DVDBookType() : -1;
}

bool FileSystem::IsDVD_PLUS_RW(int id) { return DriveSays(id, &SCSIDevice::IsDVD_PLUS_RW); }

// False also comes back when the drive has no device, so it does not prove that the door is shut.
bool FileSystem::IsDoorOpen(int id) { return DriveSays(id, &SCSIDevice::IsDoorOpen); }

bool FileSystem::IsReadOnlyDisk(int id) { return DriveSays(id, &SCSIDevice::IsReadOnlyDisk); }

bool FileSystem::IsEmpty(int id) { return DriveSays(id, &SCSIDevice::IsEmpty); }

bool FileSystem::IsOpenCD_DA(int id) {
  SCSIDevice* device = DeviceOfDrive(id);
  if (device == nullptr) return false;
  // A disc the host has mounted as a volume is not reported as an open audio disc. dvdDevice is
  // filled by MountAllHostVolumes, so the answer is as recent as that record.
  if (UseSCSI(id) == 8 && dvdDevice.volumeID != -1) {
    Printf("%X:%s  is not open!\n", dvdDevice.volumeID,
           dvdDevice.name != nullptr ? dvdDevice.name : "");
    return false;
  }
  return device->IsCD_DA();
}

bool FileSystem::IsBlankCD_R(int id) {
  // A dvdDevice.volumeID of -1 means that no host volume is recorded for the optical drive, and
  // only then is a drive that maps to 8 asked at all.
  SCSIDevice* device = BlankMediaDevice(id, dvdDevice.volumeID);
  return device != nullptr && device->IsCD_R();
}

bool FileSystem::IsBlankCD_RW(int id) {
  SCSIDevice* device = BlankMediaDevice(id, dvdDevice.volumeID);
  return device != nullptr && device->IsCD_RW();
}

// The book type tells the kind of a DVD, not whether anything is on it: a
// disc the drive reports written (finished, or left open by a burn that
// stopped) is no blank disc.
bool FileSystem::IsBlankDVD_R(int id) {
  SCSIDevice* device = BlankMediaDevice(id, dvdDevice.volumeID);
  // The disc status is asked only once the kind fits; zero and negative values pass as blank,
  // positive ones do not.
  return device != nullptr && device->IsDVD_R() && SCSI::DiscStatus(UseSCSI(id)) <= 0;
}

bool FileSystem::IsBlankDVD_RW(int id) {
  SCSIDevice* device = BlankMediaDevice(id, dvdDevice.volumeID);
  return device != nullptr && device->IsDVD_RW() && SCSI::DiscStatus(UseSCSI(id)) <= 0;
}

// This and the two tests below differ only in the kinds they accept: both FAT32 kinds pass
// everywhere, HFS passes for import and export, and UDF for import alone. A new kind has to be
// considered in each of them.
bool FileSystem::ValidBackRestMedia(int id) {
  int const kind = GetFileSystemType(id, nullptr);
  return kind == kAudioFAT32 || kind == kFAT32;
}

bool FileSystem::ValidImportMedia(int id) {
  int const kind = GetFileSystemType(id, nullptr);
  return kind == kAudioFAT32 || kind == kFAT32 || kind == kHFS || kind == kUDF;
}

bool FileSystem::ValidExportMedia(int id) {
  int const kind = GetFileSystemType(id, nullptr);
  return kind == kAudioFAT32 || kind == kFAT32 || kind == kHFS;
}

bool FileSystem::IsAudioVolume(int id) {
  // Starts as an empty text, so the searches below have a terminated string even if no label is
  // written into it.
  char label[64] = "";
  if (GetFileSystemType(id, label) != kAudioFAT32) return false;
  // The mark may stand anywhere in the label, so "X_MORVU_BWAV_2" counts, but only on a volume
  // already found to be of the kAudioFAT32 kind.
  return std::strstr(label, "!MORVU!") != nullptr || std::strstr(label, "MORVU_BWAV") != nullptr;
}
