// The volumes the recorder sees, and the one place that decides them.
//
//   - the boot volume: the machine root ($MORVU_BOOT), system path "/boot";
//   - each folder (or link to a folder) of the machine root's "volumes"
//     folder: a further volume, system path "/<Folder>" (HostPaths maps it);
//     names beginning with "." and the names "boot" and "dev" (their system
//     paths are the machine root's and the devices') are not volumes;
//   - the host's own mounted file systems (block devices outside the host's
//     system folders, network file systems) only when MORVU_HOST_VOLUMES=1:
//     each gets a link "volumes/<Name>" to its mount point, made when the
//     table is read, and a link to outside the machine root is a volume only
//     while the setting allows it.
//
// Name: the label (the descriptor's "label", a host device's label), else the
// leaf of the mount point. Capacity and free bytes from statvfs.
//
// A volume folder may hold a descriptor ".morvu-volume", lines "key=value",
// for what a folder cannot say by itself; unknown keys and bad lines are
// ignored, a value too long for its field is cut:
//   label=NAME          the volume name (default: the folder's name)
//   capacity=BYTES      total size (default: statvfs of the folder)
//   free=BYTES          free bytes (default: statvfs, at most the capacity)
//   device=PATH         device path, e.g. "/dev/disk/ide/atapi/0/master/0/raw"
//   fs=NAME             file-system short name, e.g. "fat", "ext2", "ftp", "cifs"
//   shared=0|1, readonly=0|1, removable=0|1
// Without one, device and file system are those of the host file system that
// holds the folder (/proc/self/mountinfo).
//
// Device numbers: the boot volume is 1; every other volume gets the next free
// number the first time this process sees it (by its folder) and keeps it, so
// a folder that goes away and comes back has its old number.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/Errors.h"

namespace platform {

struct VolumeRecord {
  dev_t device = -1;
  std::string name;
  std::string systemRoot;  // "/boot" or "/<Folder>"
  std::string hostRoot;    // the folder on the host
  std::string devicePath;
  std::string fsName;
  int64_t capacity = 0;
  int64_t freeBytes = 0;
  int64_t blockSize = 0;
  ino_t rootInode = 0;
  bool boot = false;
  bool host = false;  // one of the host's own file systems
  bool shared = false;
  bool readOnly = false;
  bool removable = false;
  bool persistent = true;
};

class VolumeTable {
 public:
  static constexpr dev_t kBootDevice = 1;
  static constexpr const char* kDescriptorName = ".morvu-volume";
  static constexpr const char* kHostVolumesSetting = "MORVU_HOST_VOLUMES";

  // Every mounted volume now, boot volume first, then the volume folders by
  // name, then the host's own ones. A volumes folder that cannot be read gives
  // the boot volume alone.
  static std::vector<VolumeRecord> Mounted();
  // B_ENTRY_NOT_FOUND when no mounted volume has the number.
  static status_t Find(dev_t device, VolumeRecord* record);
  // The volume whose root holds the system path (the deepest one).
  static status_t FindForPath(std::string_view systemPath, VolumeRecord* record);
  static bool HostVolumesAllowed();

  // Mounting by system mount point ("/<Folder>"): see fs_mount_volume.
  static status_t Mount(std::string_view where);
  static status_t Unmount(std::string_view where);
  // Mounts every unmounted volume folder again.
  static void MountAll();
  // A folder made to mount a device on that could not be mounted there: no
  // volume (MountAll included) until Mount names it or it goes away. A
  // folder already listed as a volume stays one.
  static void SetAside(std::string_view where);

  // File systems of devices, by their short name ("dos"): a mount brings the
  // device's files into the mount point's host folder and fills the
  // record's name, capacity and flags; an unmount puts the folder's files
  // back onto the device (the folder is then emptied); free bytes are
  // counted from the folder. Each returns a platform status.
  struct DeviceFileSystem {
    std::function<status_t(const std::string& device, const std::string& hostFolder,
                           VolumeRecord* record)>
        mount;
    std::function<status_t(const VolumeRecord& record)> unmount;
    std::function<int64_t(const VolumeRecord& record)> freeBytes;
  };
  static void AddFileSystem(const std::string& name, DeviceFileSystem fileSystem);
  // Mounts a device with a file system at a system path ("/floppy", or a
  // folder of the boot volume such as "/boot/floppy"), which must be an
  // empty folder or missing (then made, and removed again at the unmount).
  // B_BUSY when the device or the mount point is mounted already,
  // B_UNSUPPORTED for a file system not added, else the file system's
  // status.
  static status_t MountDevice(std::string_view where, const std::string& device,
                              const std::string& fsName);
  // The mount point of a mounted device, empty when it is not mounted.
  static std::string DeviceMountPoint(const std::string& device);
  // A device mounted again by MountAll wherever it is not mounted (a
  // removable medium the system mounts by itself); RemoveAutoMount forgets
  // it and unmounts it from every mount point.
  static void AddAutoMount(const std::string& device, const std::string& where,
                           const std::string& fsName);
  static void RemoveAutoMount(const std::string& device);
  // B_ENTRY_NOT_FOUND when no device is mounted at the system path.
  static status_t UnmountDevice(const std::string& where);

  // Tests: forget numbers and unmount marks.
  static void ResetForTest();
};

}  // namespace platform
