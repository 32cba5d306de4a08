// Feeds damaged FAT volume images to the mount and the folder walk: the
// input is the disk's first bytes (zero padded to a 512 KB disk at SCSI id
// 3), mounted as a plain FAT volume; every folder is listed, every file read,
// and a file and a folder are made, renamed and removed. A write past the
// disk's end, a crash or a loop is a finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "RTXSemaphore.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FatSlot.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageDisk.h"
#include "fuzz/VolumeWalk.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  Fat32Volume* v = fuzzsupport::FatVolumeOnInput(data, size);
  if (v == nullptr) return 0;
  if (v->Mount(1) == 0) {
    fuzzsupport::Walk(v, 64);
    if (v->CreateDir("\\New folder name", 0, false) == 0) {
      v->CreateFile("\\New folder name\\A new file.txt", 0);
      v->RenameFile("\\New folder name\\A new file.txt", "Renamed file.txt");
      v->MoveFile("\\New folder name\\Renamed file.txt", "\\");
      v->RemoveDir("\\New folder name", 1, true);
    }
    v->RemoveFile("\\*.*");
    v->Update(1);
    v->Unmount(1);
  }
  return 0;
}
