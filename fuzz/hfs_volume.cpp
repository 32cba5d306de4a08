// Feeds damaged HFS volumes to the HFS engine: a 1 MB disk at SCSI id 3 is
// formatted by the engine and given a folder tree, enough names for an
// index level, files in many pieces (extents overflow records) and a
// resource fork; the input is a list of patches (4-byte offset, length byte,
// bytes) laid over that disk, the first byte choosing a bare volume or one
// behind a partition map. The volume is mounted (read-only and writable),
// every folder listed, every file read through both forks, then a folder
// and a file are made, written, cut and removed, and a file and a folder
// renamed. A write past the disk's end, a crash, a leak or a loop is a
// finding.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "file/hfs/hfs.h"
#include "fuzz/ImageDisk.h"

namespace {

constexpr unsigned kId = fuzzsupport::kImageDiskId;
constexpr size_t kDiskBytes = 1024 * 1024;

fuzzsupport::ImageDisk* Disk() {
  static fuzzsupport::ImageDisk* disk = [] {
    fuzzsupport::InitDisks();
    auto* d = new fuzzsupport::ImageDisk(kId, kDiskBytes);
    SCSI::InstallDevice(kId, d);
    return d;
  }();
  return disk;
}

void Put(hfsvol* vol, char const* path, size_t bytes, int seed, size_t rsrc = 0) {
  hfsfile* f = hfs_create(vol, path, "WAVE", "MRVU");
  if (f == nullptr) std::abort();
  std::vector<char> data(bytes > rsrc ? bytes : rsrc, static_cast<char>(seed));
  hfs_write(f, data.data(), bytes);
  if (rsrc > 0) {
    hfs_setfork(f, 1);
    hfs_write(f, data.data(), rsrc);
  }
  hfs_close(f);
}

std::vector<unsigned char> const& Base(bool mapped) {
  return fuzzsupport::BaseImage(Disk(), mapped, [](bool mapped) {
    int const partition = mapped ? 1 : 0;
    if (mapped) {
      unsigned long free = 0;
      if (hfs_zero("", 1, &free, kId) != 0 || hfs_mkpart("", free, kId) != 0) std::abort();
    }
    if (hfs_format("", partition, 0, "Fuzz Disk", 0, nullptr, kId) != 0) std::abort();
    hfsvol* vol = hfs_mount("", partition, HFS_MODE_RDWR, kId);
    if (vol == nullptr) std::abort();
    hfs_mkdir(vol, ":Audio Files");
    hfs_mkdir(vol, ":Audio Files:Takes");
    Put(vol, ":Audio Files:Takes:Take 1", 9000, 1);
    Put(vol, ":Tool", 10, 2, 700);
    for (int i = 0; i < 40; ++i) Put(vol, (":name " + std::to_string(i)).c_str(), 3, i);
    // Two files grown in turn: both in many pieces.
    hfsfile* x = hfs_create(vol, ":Audio Files:pieces", "WAVE", "MRVU");
    hfsfile* y = hfs_create(vol, ":other", "WAVE", "MRVU");
    std::vector<char> block(2048, 7);
    for (int i = 0; i < 10; ++i) {
      hfs_write(x, block.data(), block.size());
      hfs_write(y, block.data(), block.size());
    }
    hfs_close(x);
    hfs_close(y);
    if (hfs_umount(vol) != 0) std::abort();
  });
}

void Walk(hfsvol* vol, std::string const& path, int depth, int* budget) {
  if (depth > 6 || *budget <= 0) return;
  hfsdir* dir = hfs_opendir(vol, path.c_str());
  if (dir == nullptr) return;
  std::vector<hfsdirent> entries;
  hfsdirent e;
  while (--*budget > 0 && hfs_readdir(dir, &e) == 0) entries.push_back(e);
  hfs_closedir(dir);
  for (auto const& entry : entries) {
    std::string const child = path + ":" + entry.name;
    if (entry.flags & HFS_ISDIR) {
      unsigned long id = entry.cnid;
      char name[32];
      hfs_dirinfo(vol, &id, name);
      Walk(vol, child, depth + 1, budget);
      continue;
    }
    hfsfile* f = hfs_open(vol, child.c_str());
    if (f == nullptr) continue;
    std::vector<char> buf(8192);
    for (int fork = 0; fork < 2; ++fork) {
      if (fork == 1) hfs_setfork(f, 1);
      for (int i = 0; i < 8 && hfs_read(f, buf.data(), buf.size()) > 0; ++i) {
      }
      hfs_seek(f, 100, 0);
      hfs_read(f, buf.data(), 3000);
    }
    hfs_close(f);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  bool const mapped = size > 0 && (data[0] & 1) != 0;
  std::vector<unsigned char> const& base = Base(mapped);
  fuzzsupport::ImageDisk* disk = Disk();
  disk->data = base;
  fuzzsupport::Patch(disk, data, size, 1);
  int const partition = mapped ? 1 : 0;
  hfs_nparts("", kId);
  if (hfsvol* ro = hfs_mount("", partition, HFS_MODE_RDONLY, kId)) {
    int budget = 200;
    Walk(ro, "Fuzz Disk:", 0, &budget);
    hfs_umount(ro);
  }
  if (hfsvol* vol = hfs_mount("", partition, HFS_MODE_RDWR, kId)) {
    int budget = 200;
    Walk(vol, ":", 0, &budget);
    if (hfs_mkdir(vol, ":New folder") == 0) {
      if (hfsfile* f = hfs_create(vol, ":New folder:new file", "TEXT", "UNIX")) {
        std::vector<char> bytes(20000, 9);
        hfs_write(f, bytes.data(), bytes.size());
        hfs_truncate(f, 5000);
        hfs_close(f);
      }
      hfs_delete(vol, ":New folder:new file");
      hfs_rmdir(vol, ":New folder");
    }
    hfs_rename(vol, ":Audio Files:Takes", ":Renamed");
    hfs_rename(vol, ":other", ":Renamed:other");
    hfs_delete(vol, ":Renamed:other");
    hfs_delete(vol, ":name 7");
    hfs_flush(vol);
    hfs_umount(vol);
  }
  hfs_umountall();
  return 0;
}
