// Allocation-table tests on image disks made by mkfs.vfat: the image is
// served at a SCSI id, a volume holding the boot sector and the table takes
// the id's slot in the volume manager, and the image file stays readable by
// fsck.vfat and mtools.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/SystemVolume.h"
#include "tests/support/FatTools.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/scsi/ImageTarget.h"

namespace fattest {

// Puts `volume` in the file system's slot of `id` in place of the one there;
// the volume manager owns it from then on. False (the volume deleted) when
// the slot is missing.
inline bool PutVolume(FileSystem* fs, int id, FileVolume* volume) {
  fs->ResetVolume(id);
  SystemVolume* slot = fs->SysVolume(id);
  if (slot == nullptr) {
    delete volume;
    return false;
  }
  FileVolume* old = slot->GetFileVolume();
  slot->SetFileVolume(volume);
  delete old;
  return true;
}

// An image disk that keeps the block ranges written to it.
class RecordingTarget : public sim::ImageTarget {
 public:
  using sim::ImageTarget::ImageTarget;
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    reads.emplace_back(first, count);
    return sim::ImageTarget::ReadBlocks(first, length, count, buffer);
  }
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    // The image's own store is full from `refuseFrom` on.
    if (first + static_cast<unsigned long>(count) > refuseFrom) return ERR_FILE_WRITE;
    writes.emplace_back(first, count);
    return sim::ImageTarget::WriteBlocks(first, length, count, buffer);
  }
  // The first block past the blocks written so far.
  unsigned long WrittenEnd() const {
    unsigned long end = 0;
    for (auto const& [first, count] : writes)
      end = std::max(end, first + static_cast<unsigned long>(count));
    return end;
  }
  std::vector<std::pair<unsigned long, int>> writes;
  std::vector<std::pair<unsigned long, int>> reads;
  unsigned long refuseFrom = ~0ul;
};

// A FAT volume that holds its boot sector and allocation table.
class TableVolume : public Fat32Volume {
 public:
  explicit TableVolume(int id) : Fat32Volume(id, 0) {}
  ~TableVolume() override { delete table; }
  // Read afresh from the disk; the table asks the volume for it each time.
  int ReadBoot() {
    delete bootSector;
    bootSector = nullptr;
    return ::BootSector::Read(volumeID, &bootSector, 512);
  }
  ::FAT* FAT() const override { return table; }
  ::FAT* table = nullptr;
};

class FatTest : public voltest::VolumeTest {
 protected:
  static constexpr unsigned kId = 3;

  // mkfs.vfat with a fake partition table in the boot sector (the form
  // the recorder reads from sector 0), one sector per cluster.
  std::string MakeImage(int width, int kilobytes, std::vector<std::string> extra = {}) {
    std::string const path = temp + "/fat" + std::to_string(width) + ".img";
    std::vector<std::string> args = {
        "--mbr=y", "-F", std::to_string(width),    "-s", "1", "-S", "512", "-n", "TABLES",
        "-C",      path, std::to_string(kilobytes)};
    args.insert(args.begin(), extra.begin(), extra.end());
    ::unlink(path.c_str());
    platform::RunResult r = fattools::Tool("/usr/sbin/mkfs.vfat", args);
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    return path;
  }

  // A FAT32 image of 512-byte clusters with the recorder's maker name (units
  // of three clusters) and label in its boot sector, as the path served.
  std::string MakeRecorderImage() {
    std::string const image = MakeImage(32, 40000);
    path = image;
    std::vector<unsigned char> s = ReadSector(0);
    std::memcpy(s.data() + 3, "ZOVIDO03", 8);
    // The file system's formatting writes the label into the boot sector.
    std::memcpy(s.data() + 71, "RECORDER   ", 11);
    WriteSector(0, s);
    return image;
  }

  // A FAT32 image of two-sector clusters with the maker name that marks the
  // recorder's native Broadcast-WAV volumes and an \AUDIO folder, as the
  // path served.
  void MakeNativeImage(std::string const& image) {
    ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-s", "2", "-S",
                                                       "512", "-C", image, "73728"})
                    .Succeeded());
    path = image;
    std::vector<unsigned char> s = ReadSector(0);
    std::memcpy(s.data() + 3, "DUZERE  ", 8);
    WriteSector(0, s);
    platform::RunResult r = Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
  }

  // Serves the image at the id and reads its boot sector and table.
  void Open(std::string const& image, bool read = true) {
    path = image;
    target = new RecordingTarget(kId, image);
    SCSI::InstallDevice(kId, target);
    volume = new TableVolume(kId);
    ASSERT_TRUE(PutVolume(fs, kId, volume));
    ASSERT_EQ(volume->ReadBoot(), 0) << log->Text();
    boot = volume->BootSector();
    ASSERT_NE(boot, nullptr);
    volume->table = ::FAT::Create(volume, false);
    fat = volume->table;
    ASSERT_NE(fat, nullptr);
    if (read) {
      ASSERT_EQ(fat->Read(), 0) << log->Text();
    }
  }

  // Serves the image at the id under a plain volume of the given kind and
  // mounts it as the recorder does.
  Fat32Volume* MountImage(std::string const& image, int kind = FileSystem::kFAT32) {
    path = image;
    target = new RecordingTarget(kId, image);
    SCSI::InstallDevice(kId, target);
    auto* mounted = new Fat32Volume(kId, 0);
    bool const put = PutVolume(fs, kId, mounted);
    EXPECT_TRUE(put);
    if (!put) return nullptr;
    if (!kindSaved) savedKind = FileSystem::VolFileSysType(kId);
    kindSaved = true;
    FileSystem::VolFileSysType(kId, kind);
    int const status = mounted->Mount(0);
    EXPECT_EQ(status, 0) << log->Text();
    return status == 0 ? mounted : nullptr;
  }
  void TearDown() override {
    if (kindSaved) FileSystem::VolFileSysType(kId, savedKind);
    voltest::VolumeTest::TearDown();
  }

  platform::RunResult Tool(std::string const& program, std::vector<std::string> args) {
    return fattools::Tool(program, std::move(args), "C.UTF-8");
  }
  void Copy(std::string const& name, size_t bytes, char fill) {
    std::string const host = temp + "/" + name;
    MakeHostFile(host, std::string(bytes, fill));
    platform::RunResult r = Tool("/usr/bin/mcopy", {"-i", path, host, "::" + name});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
  }
  void Delete(std::string const& name) {
    platform::RunResult r = Tool("/usr/bin/mdel", {"-i", path, "::" + name});
    ASSERT_TRUE(r.Succeeded()) << r.errors;
  }
  // A file of the image as mcopy reads it.
  std::string Extract(std::string const& file) {
    std::string const host = temp + "/out.bin";
    ::unlink(host.c_str());
    platform::RunResult r = Tool("/usr/bin/mcopy", {"-n", "-i", path, "::" + file, host});
    EXPECT_TRUE(r.Succeeded()) << file << r.errors;
    return ReadHostFile(host);
  }
  // The clusters of a file as mshowfat lists them ("<2-5><9>").
  std::vector<unsigned long> ShownChain(std::string const& name) {
    platform::RunResult r = Tool("/usr/bin/mshowfat", {"-i", path, "::" + name});
    EXPECT_TRUE(r.Succeeded()) << r.errors;
    std::vector<unsigned long> chain;
    for (size_t at = r.output.find('<'); at != std::string::npos; at = r.output.find('<', at + 1)) {
      unsigned long from = 0, to = 0;
      char dash = 0;
      int const n = std::sscanf(r.output.c_str() + at, "<%lu%c%lu>", &from, &dash, &to);
      if (n < 1) continue;
      if (n < 3 || dash != '-') to = from;
      for (unsigned long c = from; c <= to; ++c) chain.push_back(c);
    }
    return chain;
  }
  // fsck.vfat's verdict, read-only.
  platform::RunResult Fsck() { return Tool("/usr/sbin/fsck.vfat", {"-n", "-v", path}); }

  // The chain of the table from a cluster (raw clusters on metacluster
  // volumes, as the disk holds them).
  std::vector<unsigned long> Chain(unsigned long first) const {
    std::vector<unsigned long> chain;
    for (unsigned long c = first; fat->IsValidCluster(c) && chain.size() <= fat->NumClusters();
         c = fat->NextCluster(c))
      chain.push_back(c);
    return chain;
  }
  std::vector<unsigned long> RawChain(unsigned long first) const {
    std::vector<unsigned long> out;
    for (unsigned long m : Chain(first))
      for (unsigned i = 0; i < fat->MetaClusters(); ++i)
        out.push_back(fat->MetaToRealCluster(m) + i);
    return out;
  }

  // ---- the root folder on the image (the tests' own directory code) ----
  unsigned long RootSector() const {
    return boot->RootDirFixedFlag()
               ? boot->FirstDirSector()
               : boot->MapCluster(fat->RealToMetaCluster(boot->RootDirCluster()));
  }
  std::vector<unsigned char> ReadSector(unsigned long sector) const {
    std::vector<unsigned char> s(512);
    int const fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, s.data(), 512, static_cast<off_t>(sector) * 512), 512);
    ::close(fd);
    return s;
  }
  void WriteSector(unsigned long sector, std::vector<unsigned char> const& s) const {
    int const fd = ::open(path.c_str(), O_RDWR);
    EXPECT_EQ(::pwrite(fd, s.data(), 512, static_cast<off_t>(sector) * 512), 512);
    ::close(fd);
  }
  // The root entry of an 8.3 name ("NAME    EXT"), or a new one; its index.
  int RootEntry(char const* name11, DirEntry* entry) const {
    std::vector<unsigned char> s = ReadSector(RootSector());
    for (int i = 0; i < 16; ++i) {
      unsigned char* e = s.data() + 32 * i;
      if (std::memcmp(e, name11, 11) == 0 || e[0] == 0) {
        std::memcpy(entry, e, 32);
        if (e[0] == 0) {
          std::memset(entry, 0, 32);
          std::memcpy(entry, name11, 11);
          entry->Attributes(DirEntry::kArchive);
        }
        return i;
      }
    }
    ADD_FAILURE() << "root folder's first sector is full";
    return -1;
  }
  void PutRootEntry(int index, DirEntry const& entry) const {
    std::vector<unsigned char> s = ReadSector(RootSector());
    std::memcpy(s.data() + 32 * index, &entry, 32);
    WriteSector(RootSector(), s);
  }
  // A "LOOP" subfolder entry in the first free slot of the folder at
  // `cluster`, leading back into that folder: a walk down it never ends.
  void AddLoopEntry(unsigned long cluster) const {
    unsigned long const sector = boot->MapCluster(cluster);
    std::vector<unsigned char> s = ReadSector(sector);
    int slot = 0;
    while (s[32 * slot] != 0) ++slot;
    DirEntry loop;
    std::memset(static_cast<void*>(&loop), 0, sizeof loop);
    loop.Pattern("LOOP");
    loop.Attrib(DirEntry::kSubdir);
    fat->FirstCluster(&loop, cluster);
    std::memcpy(s.data() + 32 * slot, &loop, 32);
    WriteSector(sector, s);
  }

  std::string path;
  int savedKind = 0;
  bool kindSaved = false;
  RecordingTarget* target = nullptr;
  TableVolume* volume = nullptr;
  ::BootSector* boot = nullptr;
  ::FAT* fat = nullptr;
};

}  // namespace fattest
