// Feeds damaged HFS+ volumes to the HFS+ engine: a 512 KB disk at SCSI id 3
// is formatted by the engine's formatter (wrapped or bare) and given a
// folder tree, files in many pieces and a resource fork; the input is a
// list of patches (4-byte offset, length byte, bytes) laid over that disk.
// The volume is mounted, both B-trees checked, every folder listed, every
// file read, the name lookups run, then a folder and a file are made,
// written, cut and removed, the catalog grown by two dozen names and
// emptied again, and a folder and a file moved. A write past
// the disk's end, a crash, a leak or a loop is a finding.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "file/hfs/HPlus.h"
#include "file/hfs/HfsPlusFormat.h"
#include "file/scsi/ScsiManager.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned kId = fuzzsupport::kImageDiskId;

int Write(HMNT_RECORD* m, char const* path, unsigned long bytes, unsigned char seed) {
  hpfile f{};
  if (CreateFile(m, path, 0, kModeRead | kModeWrite, &f) != 0) return -1;
  std::vector<unsigned char> data(bytes, seed);
  unsigned long done = 0;
  WriteFile(&f, bytes, data.data(), &done);
  return CloseFile(&f);
}

// A formatted disk with something on it, made once per variant.
std::vector<unsigned char> const& Base(bool wrap) {
  return fuzzsupport::BaseImage(fuzzsupport::Disk(), wrap, [](bool wrap) {
    TLHfsPlusFormat::HfsPlusFormat format(wrap ? 1 : 0);
    format.SetVolumeName("Fuzz Disk");
    if (!format.InitializeDisk(0, kId)) std::abort();
    int status = 0;
    InitMountrec(0, kId, 0);
    if (MountPart(0, kId, 1, &status) != 1) std::abort();
    HMNT_RECORD* m = MountRecord(0, kId, 1);
    unsigned long id = 0;
    CreateFolder(m, 0, ":Audio Files", &id);
    CreateFolder(m, id, "Takes", &id);
    Write(m, ":Audio Files:Takes:Take 1", 9000, 1);
    Write(m, ":R\x8Esum\x8E", 10, 2);
    // Two files grown a block at a time in turn: both in many pieces.
    hpfile x{}, y{};
    CreateFile(m, ":Audio Files:pieces", 0, 3, &x);
    CreateFile(m, ":other", 0, 3, &y);
    std::vector<unsigned char> block(4096, 7);
    unsigned long done = 0;
    for (int i = 0; i < 10; ++i) {
      WriteFile(&x, 4096, block.data(), &done);
      WriteFile(&y, 4096, block.data(), &done);
    }
    CloseFile(&x);
    CloseFile(&y);
    hpfile r{};
    if (OpenFile(m, ":other", kModeRead | kModeWrite, 1, 1, &r) == 0) {
      WriteFile(&r, 300, block.data(), &done);
      CloseFile(&r);
    }
    UnMountPart(m);
    InitMountrec(0, kId, 0);
  });
}

void Walk(HMNT_RECORD* m, unsigned long folder, std::string const& path, int depth, int* budget) {
  if (depth > 6 || *budget <= 0) return;
  std::vector<catrecandname> list;
  int const n = DirEntries(m, folder, &list);
  if (n <= 0) return;
  for (auto const& e : list) {
    if (--*budget <= 0) return;
    std::string const child = path + ":" + e.name;
    if (e.record.type == kFolderRecord) {
      char name[64];
      getFolderName(m, e.record.id, name, sizeof name);
      Walk(m, e.record.id, child, depth + 1, budget);
      continue;
    }
    for (unsigned char fork : {0, 1}) {
      hpfile f{};
      if (OpenFile(m, child.c_str(), kModeRead, 1, fork, &f) != 0) continue;
      std::vector<unsigned char> buf(8192);
      unsigned long done = 0;
      for (int i = 0; i < 16; ++i) {
        if (ReadFile(&f, static_cast<unsigned long>(buf.size()), buf.data(), &done) != 0 ||
            done == 0)
          break;
      }
      Seek(&f, 100, 0, 0);
      ReadFile(&f, 5000, buf.data(), &done);
      CloseFile(&f);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  static bool const started = [] {
    fuzzsupport::Disk();
    ScsiManager::Init();
    InitHPlus();
    return true;
  }();
  (void)started;
  bool const wrap = size == 0 || (data[0] & 1) == 0;
  std::vector<unsigned char> const& base = Base(wrap);
  fuzzsupport::ImageDisk* disk = fuzzsupport::Disk();
  disk->data = base;
  fuzzsupport::Patch(disk, data, size, 1);
  InitOpenCatRecTable();
  InitDirectoryCache();
  for (unsigned short i = 0; i < kMountParts; ++i) InitMountrec(0, kId, i);
  int status = 0;
  if (MountPart(0, kId, 1, &status) == 1) {
    HMNT_RECORD* m = MountRecord(0, kId, 1);
    CheckFsBTree(m, &m->catalog, 1);
    CheckFsBTree(m, &m->extents, 0);
    int budget = 64;
    Walk(m, 2, "", 0, &budget);
    unsigned long parent = 0;
    getFolderParentId(m, "tak*", &parent);
    std::vector<MacFileFound> found;
    macFind(m, &m->catalog, "*", &found, 0);
    int s = 0;
    delete[] getVolName(m, &s);
    unsigned long id = 0;
    if (CreateFolder(m, 0, ":New folder", &id) == 0) {
      Write(m, ":New folder:new file", 20000, 9);
      hpfile f{};
      if (OpenFile(m, ":New folder:new file", kModeRead | kModeWrite, 1, 0, &f) == 0) {
        TruncateFile(&f, 5000, 0);
        CloseFile(&f);
      }
      DeleteFile(m, ":New folder:new file", 0);
      DeleteFolder(m, 0, 0, ":New folder");
    }
    // Enough new names to grow the catalog file on the damaged volume,
    // then gone again.
    for (int i = 0; i < 24; ++i)
      if (Write(m, (":grown " + std::to_string(i)).c_str(), 0, 0) != 0) break;
    for (int i = 0; i < 24; ++i) DeleteFile(m, (":grown " + std::to_string(i)).c_str(), 0);
    Rename(m, ":Audio Files:Takes", ":Renamed");
    Rename(m, ":other", ":Renamed:other");
    DeleteFile(m, ":Renamed:other", 0);
    UnMountPart(m);
  }
  for (unsigned short i = 0; i < kMountParts; ++i) InitMountrec(0, kId, i);
  DeleteReadBuffer();
  return 0;
}
