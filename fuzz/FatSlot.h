// Shared by the FAT fuzz targets: a fresh volume object for a disk, put in
// its slot of the file system in place of the one there.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/SystemVolume.h"
#include "fuzz/ImageDisk.h"

namespace fuzzsupport {

// A new volume of file system `kind` (FileSystem::kFAT32 ...) for the disk at
// `id`; null when the id has no slot.
inline Fat32Volume* NewFatVolume(unsigned id, int kind) {
  theFileSystem->ResetVolume(static_cast<int>(id));
  SystemVolume* slot = theFileSystem->SysVolume(static_cast<int>(id));
  if (slot == nullptr) return nullptr;
  FileVolume* old = slot->GetFileVolume();
  auto* v = new Fat32Volume(static_cast<int>(id), 0);
  slot->SetFileVolume(v);
  delete old;
  FileSystem::VolFileSysType(static_cast<int>(id), kind);
  return v;
}

// The input as the first bytes of the image disk (the rest zero) and a new
// volume for it, a plain FAT one for an input of even length, else of the
// recorder's own format; null when the disk has no slot.
inline Fat32Volume* FatVolumeOnInput(uint8_t const* data, size_t size) {
  ImageDisk* disk = Disk();
  std::fill(disk->data.begin(), disk->data.end(), 0);
  std::memcpy(disk->data.data(), data, std::min(size, disk->data.size()));
  return NewFatVolume(kImageDiskId, size % 2 == 0 ? FileSystem::kFAT32 : FileSystem::kAudioFAT32);
}

}  // namespace fuzzsupport
