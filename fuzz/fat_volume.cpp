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
#include "file/filelib/DirEntry.h"
#include "file/filelib/DirMatch.h"
#include "file/filelib/Directory.h"
#include "file/filelib/Fat32Volume.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/SystemVolume.h"
#include "file/scsi/SCSI.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned kId = fuzzsupport::kImageDiskId;
constexpr size_t kDiskBytes = fuzzsupport::kImageDiskBytes;
using fuzzsupport::Disk;
using fuzzsupport::ImageDisk;

// Opens per input; a wide tree must not make one input take minutes.
int budget = 0;

void Walk(Fat32Volume* v, std::string const& folder, int depth) {
  if (depth > 6 || budget <= 0) return;
  Directory* dir = v->LoadDir((folder + "\\*").c_str());
  if (dir == nullptr) return;
  std::vector<std::string> files, folders;
  for (int i = 0; i < dir->EntryCount() && i < 4096; ++i) {
    DirEntry* e = dir->Entry(i);
    if (e == nullptr || e->IsEmpty() || e->IsLongFilename() || e->IsVolume()) continue;
    char shortName[13], longName[256];
    dir->MakeFileName(shortName, longName, i);
    char path[256];
    dir->MakePathName(path, i);
    e->Dump(dir);
    if (std::strcmp(shortName, ".") == 0 || std::strcmp(shortName, "..") == 0) continue;
    (e->IsSubdir() ? folders : files).push_back(folder + "\\" + longName);
  }
  dir->DecLockCount();
  for (std::string const& f : files) {
    if (--budget <= 0) return;
    FileBuffer* buffer = nullptr;
    if (v->FileOpen(&buffer, f.c_str(), 0, true, false) != 0) {
      if (buffer != nullptr && v->FileClose(buffer) != 0) delete buffer;
      continue;
    }
    char chunk[4096];
    for (int n = 0; n < 256; ++n) {
      int got = 0;
      if (buffer->Read(chunk, sizeof chunk, &got) != 0 || got <= 0) break;
    }
    if (v->FileClose(buffer) != 0) delete buffer;
  }
  for (std::string const& f : folders) {
    if (--budget <= 0) return;
    int entries = 0, damaged = 0;
    long long bytes = 0;
    v->CountEntries(f.c_str(), &entries, &damaged, &bytes, 0);
    Walk(v, f, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  ImageDisk* disk = Disk();
  std::fill(disk->data.begin(), disk->data.end(), 0);
  std::memcpy(disk->data.data(), data, size < kDiskBytes ? size : kDiskBytes);
  theFileSystem->ResetVolume(kId);
  SystemVolume* slot = theFileSystem->SysVolume(kId);
  if (slot == nullptr) return 0;
  FileVolume* old = slot->GetFileVolume();
  auto* v = new Fat32Volume(kId, 0);
  slot->SetFileVolume(v);
  delete old;
  FileSystem::VolFileSysType(kId, size % 2 == 0 ? FileSystem::kFAT32 : FileSystem::kAudioFAT32);
  if (v->Mount(1) == 0) {
    budget = 64;
    Walk(v, "", 0);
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
