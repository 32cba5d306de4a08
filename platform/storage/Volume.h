// Storage facade: a mounted volume, and the file-system information call.
//
// Volumes come from the volume table (VolumeTable.h): the machine root is the
// boot volume, each folder of its "volumes" folder a further volume, and the
// host's own mounted file systems further ones where the setting allows. A
// BVolume holds a device number only; every query asks the table afresh, so a
// volume that went away answers B_ENTRY_NOT_FOUND / 0 rather than stale data.
#pragma once

#include <sys/types.h>

#include "platform/storage/StorageDefs.h"

class BDirectory;

// Device numbers are small positive numbers; where a call below returns a
// dev_t that may be a status, the status is the negative int32 converted to
// dev_t (the host's dev_t is unsigned): test it as (int32)result < 0.

#define B_OS_NAME_LENGTH 32
#define B_DEV_NAME_LENGTH 128

// fs_info flags.
enum : uint32 {
  B_FS_IS_READONLY = 0x00000001,
  B_FS_IS_REMOVABLE = 0x00000002,
  B_FS_IS_PERSISTENT = 0x00000004,
  B_FS_IS_SHARED = 0x00000008,
};

struct fs_info {
  dev_t dev;     // the platform device number
  ino_t root;    // inode of the root folder
  uint32 flags;  // B_FS_IS_...
  off_t block_size;
  off_t io_size;
  off_t total_blocks;
  off_t free_blocks;
  off_t total_nodes;
  off_t free_nodes;
  char device_name[B_DEV_NAME_LENGTH];  // e.g. "/dev/disk/ide/atapi/0/master/0/raw"
  char volume_name[B_FILE_NAME_LENGTH];
  char fsh_name[B_OS_NAME_LENGTH];  // file-system short name ("bfs", "fat", "ext2", "ftp")
};

// 0 with the device's information, or B_BAD_VALUE (null info) /
// B_ENTRY_NOT_FOUND (no such mounted volume). Texts too long for a field are
// cut and stay terminated.
int fs_stat_dev(dev_t device, fs_info* info);
// The mounted volumes one after the other: *cookie starts at 0; a negative
// status (B_BAD_VALUE) after the last.
dev_t next_dev(int32* cookie);
// The device of the volume a system path lies on; B_ENTRY_NOT_FOUND when the
// path is on none.
dev_t dev_for_path(const char* path);

// Mounting. On this host the volumes that can be mounted and unmounted are
// the machine root's volume folders (the folder stays; an unmounted one is
// just no longer listed) and the devices of a file system of ours (the
// floppy's "dos", VolumeTable::MountDevice). Anything else answers
// B_UNSUPPORTED (no device mounts without privileges), the boot volume
// B_NOT_ALLOWED, an unknown mount point B_ENTRY_NOT_FOUND. `where` is a
// system path ("/Archive").
status_t fs_mount_volume(const char* where, const char* device, const char* fsName, uint32 flags);
status_t fs_unmount_volume(const char* where, uint32 flags);

class BVolume {
 public:
  BVolume();
  explicit BVolume(dev_t device);
  BVolume(const BVolume& other) = default;
  BVolume& operator=(const BVolume& other) = default;
  virtual ~BVolume();

  // B_ENTRY_NOT_FOUND when no mounted volume has that device number.
  status_t SetTo(dev_t device);
  void Unset();
  status_t InitCheck() const;

  // The device number (a negative status when unset).
  dev_t Device() const;
  // The name into a buffer of B_FILE_NAME_LENGTH bytes.
  status_t GetName(char* name) const;
  // The volume's root folder ("/boot" for the boot volume, "/<Name>" else).
  status_t GetRootDirectory(BDirectory* directory) const;

  // Bytes; 0 for an unset volume or one that went away.
  off_t Capacity() const;
  off_t FreeBytes() const;

  bool IsShared() const;
  bool IsReadOnly() const;
  bool IsRemovable() const;
  bool IsPersistent() const;

  bool operator==(const BVolume& other) const;
  bool operator!=(const BVolume& other) const { return !(*this == other); }

 private:
  friend class BVolumeRoster;
  dev_t fDevice = (dev_t)-1;
  status_t fInit = B_NO_INIT;
};
