// Storage facade: a mounted volume, and the file-system information call.
#include "platform/storage/Volume.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/storage/Directory.h"
#include "platform/storage/HostPaths.h"
#include "platform/storage/VolumeTable.h"

namespace {

void CopyField(char* field, size_t size, const std::string& text) {
  std::snprintf(field, size, "%s", text.c_str());
}

}  // namespace

int fs_stat_dev(dev_t device, fs_info* info) {
  if (info == nullptr) return B_BAD_VALUE;
  platform::VolumeRecord r;
  status_t status = platform::VolumeTable::Find(device, &r);
  if (status != B_OK) return status;
  std::memset(info, 0, sizeof(*info));
  info->dev = r.device;
  info->root = r.rootInode;
  uint32 flags = 0;
  if (r.readOnly) flags |= B_FS_IS_READONLY;
  if (r.removable) flags |= B_FS_IS_REMOVABLE;
  if (r.persistent) flags |= B_FS_IS_PERSISTENT;
  if (r.shared) flags |= B_FS_IS_SHARED;
  info->flags = flags;
  info->block_size = r.blockSize > 0 ? r.blockSize : 512;
  info->io_size = info->block_size;
  info->total_blocks = r.capacity / info->block_size;
  info->free_blocks = r.freeBytes / info->block_size;
  CopyField(info->device_name, sizeof(info->device_name), r.devicePath);
  CopyField(info->volume_name, sizeof(info->volume_name), r.name);
  CopyField(info->fsh_name, sizeof(info->fsh_name), r.fsName);
  return B_OK;
}

dev_t next_dev(int32* cookie) {
  if (cookie == nullptr || *cookie < 0) return B_BAD_VALUE;
  // The cookie is the last device handed out plus one and the walk goes by
  // device number, so volumes that come and go between calls neither repeat
  // nor shift it.
  int32 best = -1;
  for (const auto& r : platform::VolumeTable::Mounted()) {
    int32 device = static_cast<int32>(r.device);
    if (device >= *cookie && (best < 0 || device < best)) best = device;
  }
  if (best >= 0) {
    *cookie = best + 1;
    return static_cast<dev_t>(best);
  }
  return static_cast<dev_t>(B_BAD_VALUE);
}

dev_t dev_for_path(const char* path) {
  if (path == nullptr || path[0] == '\0') return B_BAD_VALUE;
  platform::VolumeRecord r;
  status_t status = platform::VolumeTable::FindForPath(path, &r);
  return status == B_OK ? r.device : static_cast<dev_t>(status);
}

status_t fs_mount_volume(const char* where, const char* device, const char* fsName, uint32 flags) {
  (void)flags;
  if (where == nullptr || where[0] != '/') return B_BAD_VALUE;
  if (device != nullptr && device[0] != '\0') {
    // A file system of ours reads the device itself; any other would need
    // privileges this program does not have. The empty folder made to
    // mount it on must not pass for a volume itself, not even once every
    // volume folder is mounted again.
    status_t const status =
        platform::VolumeTable::MountDevice(where, device, fsName != nullptr ? fsName : "");
    if (status != B_UNSUPPORTED) return status;
    std::string host = platform::HostPaths::Map(where);
    std::error_code ec;
    if (std::filesystem::is_directory(host, ec) && std::filesystem::is_empty(host, ec))
      platform::VolumeTable::SetAside(where);
    return B_UNSUPPORTED;
  }
  return platform::VolumeTable::Mount(where);
}

status_t fs_unmount_volume(const char* where, uint32 flags) {
  (void)flags;
  if (where == nullptr || where[0] != '/') return B_BAD_VALUE;
  return platform::VolumeTable::Unmount(where);
}

BVolume::BVolume() = default;

BVolume::BVolume(dev_t device) { SetTo(device); }

BVolume::~BVolume() = default;

status_t BVolume::SetTo(dev_t device) {
  fDevice = device;
  fInit = platform::VolumeTable::Find(device, nullptr);
  if (fInit != B_OK) fDevice = (dev_t)-1;
  return fInit;
}

void BVolume::Unset() {
  fDevice = (dev_t)-1;
  fInit = B_NO_INIT;
}

status_t BVolume::InitCheck() const { return fInit; }

dev_t BVolume::Device() const { return fInit == B_OK ? fDevice : static_cast<dev_t>(fInit); }

namespace {

// The volume's record for a call that answers into `out`.
status_t Found(void const* out, status_t init, dev_t device, platform::VolumeRecord* r) {
  if (out == nullptr) return B_BAD_VALUE;
  if (init != B_OK) return init;
  return platform::VolumeTable::Find(device, r);
}

// A field of the volume's record; zero or false without a volume.
template <class T>
T Field(dev_t device, status_t init, T platform::VolumeRecord::*field) {
  platform::VolumeRecord r;
  return init == B_OK && platform::VolumeTable::Find(device, &r) == B_OK ? r.*field : T();
}

}  // namespace

status_t BVolume::GetName(char* name) const {
  platform::VolumeRecord r;
  status_t const status = Found(name, fInit, fDevice, &r);
  if (status != B_OK) return status;
  CopyField(name, B_FILE_NAME_LENGTH, r.name);
  return B_OK;
}

status_t BVolume::GetRootDirectory(BDirectory* directory) const {
  platform::VolumeRecord r;
  status_t const status = Found(directory, fInit, fDevice, &r);
  if (status != B_OK) return status;
  return directory->SetTo(r.systemRoot.c_str());
}

off_t BVolume::Capacity() const { return Field(fDevice, fInit, &platform::VolumeRecord::capacity); }

off_t BVolume::FreeBytes() const {
  return Field(fDevice, fInit, &platform::VolumeRecord::freeBytes);
}

bool BVolume::IsShared() const { return Field(fDevice, fInit, &platform::VolumeRecord::shared); }

bool BVolume::IsReadOnly() const {
  return Field(fDevice, fInit, &platform::VolumeRecord::readOnly);
}

bool BVolume::IsRemovable() const {
  return Field(fDevice, fInit, &platform::VolumeRecord::removable);
}

bool BVolume::IsPersistent() const {
  return Field(fDevice, fInit, &platform::VolumeRecord::persistent);
}

bool BVolume::operator==(const BVolume& other) const {
  return fInit == other.fInit && (fInit != B_OK || fDevice == other.fDevice);
}
