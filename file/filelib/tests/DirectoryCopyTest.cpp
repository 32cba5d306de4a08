// Copies into a directory's entries: the cluster copy of a byte range
// between aligned audio volumes (with the header of a wave file patched),
// the buffered copy between volumes of different cluster sizes and from a
// host file, and a file's clusters to a tape and back.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/ProgressReporter.h"
#include "tests/support/VolumeFixture.h"
#include "platform/storage/HostPaths.h"
#include "tests/support/scsi/ImageTarget.h"

namespace directory_copy_test {

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr unsigned kTape = 6;

unsigned long Le32(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

// A tape drive on the storage engine's command path: 512-byte blocks
// written and read at its position; reading past the data is a blank check.
class TapeStorage : public Storage {
 public:
  int DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long count, void* data,
             unsigned char* sense, int, int) override {
    if (id != kTape) return ERR_NO_SCSI_DEVICE;
    if (sense != nullptr) std::memset(sense, 0, 32);
    unsigned long const blocks = (cdb[2] << 16) | (cdb[3] << 8) | cdb[4];
    auto* bytes = static_cast<unsigned char*>(data);
    if (cdb[0] == 0x0A) {
      for (unsigned long b = 0; b < blocks; ++b)
        tape.emplace_back(bytes + 512 * b, bytes + 512 * (b + 1));
      position = tape.size();
      return 0;
    }
    if (cdb[0] == 0x08) {
      if (position + blocks > tape.size()) {
        sense[0] = 0x70;
        sense[2] = 0x08;  // blank check: the end of the data
        return ERR_SCSI_CHECK_CONDITION;
      }
      for (unsigned long b = 0; b < blocks; ++b)
        std::memcpy(bytes + 512 * b, tape[position + b].data(), 512);
      position += blocks;
      return 0;
    }
    if (cdb[0] == 0x11 && (cdb[1] & 7) == 0) {  // SPACE blocks, 24-bit signed
      long n = (cdb[2] << 16) | (cdb[3] << 8) | cdb[4];
      if (n & 0x800000) n -= 0x1000000;
      position = static_cast<size_t>(static_cast<long>(position) + n);
      return 0;
    }
    if (cdb[0] == 0x34) {  // READ POSITION
      std::memset(bytes, 0, count & 0x7FFFF);
      bytes[0] = endOfPartition ? 0x40 : 0;
      for (int i = 0; i < 4; ++i)
        bytes[4 + i] = static_cast<unsigned char>(position >> (24 - 8 * i));
      return 0;
    }
    return 0;
  }
  bool endOfPartition = false;
  std::vector<std::vector<unsigned char>> tape;
  size_t position = 0;
};

// The tape drive installed as the storage engine for one test.
struct OnTape {
  OnTape() { theStorage = &storage; }
  ~OnTape() { theStorage = nullptr; }
  TapeStorage storage;
};

class Phases : public ProgressReporter {
 public:
  // Negative: the phases; others are percentages within a file.
  int Report(DirEntry const* entry, int phase) override {
    if (phase < 0) phases.push_back({phase, entry != nullptr ? entry->Size() : 0});
    return 0;
  }
  int Report(unsigned long total, DirEntry const* entry, unsigned int blocks, unsigned int done,
             long long microseconds) override {
    steps.push_back(blocks);
    return ProgressReporter::Report(total, entry, blocks, done, microseconds);
  }
  using ProgressReporter::Report;
  std::vector<std::pair<int, unsigned long>> phases;
  std::vector<unsigned int> steps;
};

class DirectoryCopyTest : public voltest::VolumeTest {
 protected:
  FileVolume* Volume(unsigned id, long long bytes, int clusterBytes) {
    std::string const path = temp + "/disk" + std::to_string(id) + ".img";
    EXPECT_TRUE(sim::ImageTarget::CreateImage(path, bytes));
    SCSI::InstallDevice(id, new sim::ImageTarget(id, path, {}));
    fs->ResetVolume(static_cast<int>(id));
    EXPECT_EQ(fs->Initialize(static_cast<int>(id), 3, clusterBytes, "!MORVU!", nullptr, 0, 0, 1), 0)
        << log->Text();
    fs->ResetVolume(static_cast<int>(id));
    FileVolume* v = fs->Volume(static_cast<int>(id));
    EXPECT_EQ(v->Mount(0), 0) << log->Text();
    return v;
  }

  static std::string Pattern(std::string const& name, size_t bytes) {
    std::string out;
    for (size_t i = 0; out.size() < bytes; ++i) out += name + std::to_string(i * 31) + ",";
    out.resize(bytes);
    return out;
  }

  void Write(FileVolume* v, std::string const& path, std::string const& bytes) {
    WriteThroughBuffer(v, path, bytes);
  }
  static std::string Read(FileVolume* v, std::string const& path) {
    return ReadThroughBuffer(v, path);
  }

  // The entry of a file and the directory holding it.
  DirEntry* Find(FileVolume* v, std::string const& path, Directory** dir) {
    DirMatch m;
    if (v->InitFindFirst(&m, path.c_str(), 0) != 0) return nullptr;
    DirEntry* e = m.FindFirst(0);
    *dir = m.Dir();
    v->DeInitFindFirst(&m);
    return e;
  }

  // A copy's two volumes: the source (id 2, 32K clusters) holding `bytes`
  // at `path`, found there, and an empty destination (id 3).
  struct Copy {
    FileVolume* src;
    FileVolume* dest;
    Directory* srcDir;
    DirEntry* srcEntry;
  };
  Copy SourceAndDestination(int destClusterBytes, std::string const& path,
                            std::string const& bytes) {
    Copy copy{Volume(2, 24 * kMB, 32768), Volume(3, 24 * kMB, destClusterBytes), nullptr, nullptr};
    Write(copy.src, path, bytes);
    copy.srcEntry = Find(copy.src, path, &copy.srcDir);
    return copy;
  }

  unsigned long ChainLength(FileVolume* v, Directory* dir, DirEntry const* e) {
    return v->FAT()->ChainCount(dir->FirstCluster(e));
  }
};

TEST_F(DirectoryCopyTest, ClusterCopiesMoveWholeClustersOfTheRange) {
  std::string const data = Pattern("data", 200000);
  auto const [src, dest, srcDir, srcEntry] = SourceAndDestination(32768, "/TAKE.BIN", data);
  ASSERT_NE(srcEntry, nullptr);
  Directory* root = dest->RootDir();
  unsigned long const freeBefore = dest->FAT()->FreeClusterCount(true);

  struct Case {
    char const* name;
    long long offset, count;
    unsigned long clusters;
    size_t from;
    unsigned long size;
  };
  Case const cases[] = {
      {"WHOLE", 0, 100000, 4, 0, 100000},             // 100000 bytes in 4 clusters of 32 KB
      {"MIDDLE", 2 * 32768, 50000, 2, 65536, 50000},  // from the range's first cluster on
      // No further than the chain goes, and no larger than what it holds.
      {"LAST", 6 * 32768, 50000, 1, 6 * 32768, 32768},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    DirEntry* d = root->CreateEntry(k.name, "BIN", 0, 0);
    ASSERT_NE(d, nullptr);
    Phases phases;
    ASSERT_EQ(root->CopyEntry(d, srcDir, srcEntry, k.offset, k.count, &phases, 0, 0), 0)
        << log->Text();
    EXPECT_EQ(d->Size(), k.size);
    EXPECT_EQ(ChainLength(dest, root, d), k.clusters);
    ASSERT_EQ(phases.phases.size(), 2u);
    EXPECT_EQ(phases.phases.front(), std::make_pair(-2, static_cast<unsigned long>(k.count)));
    EXPECT_EQ(phases.phases.back(), std::make_pair(-1, k.size));
    ASSERT_EQ(dest->Update(1), 0);
    std::string const copied = Read(dest, std::string("/") + k.name + ".BIN");
    size_t const expect = std::min<size_t>(static_cast<size_t>(k.count), data.size() - k.from);
    EXPECT_TRUE(copied.substr(0, expect) == data.substr(k.from, expect));
  }
  EXPECT_EQ(dest->FAT()->FreeClusterCount(true), freeBefore - 4 - 2 - 1);
}

TEST_F(DirectoryCopyTest, HeaderOfAWaveFileIsPatchedToTheCopiedLength) {
  unsigned long const c = 32768;
  std::string wave = Pattern("wave", 5 * c + 100);
  std::memcpy(wave.data(), "RIFF", 4);
  auto const [src, dest, srcDir, srcEntry] = SourceAndDestination(32768, "/TAKE.WAV", wave);
  ASSERT_NE(srcEntry, nullptr);
  Directory* root = dest->RootDir();
  DirEntry* d = root->CreateEntry("COPY", "WAV", 0, 0);
  long long const count = 3 * c;
  ASSERT_EQ(root->CopyEntry(d, srcDir, srcEntry, 0, count, nullptr, 0, 1), 0) << log->Text();
  ASSERT_EQ(dest->Update(1), 0);
  EXPECT_EQ(ChainLength(dest, root, d), 3u);
  std::string const copied = Read(dest, "/COPY.WAV");
  ASSERT_EQ(copied.size(), static_cast<size_t>(count));
  auto const* h = reinterpret_cast<unsigned char const*>(copied.data());
  EXPECT_EQ(Le32(h + 4), static_cast<unsigned long>(count - 8));
  EXPECT_EQ(Le32(h + c - 4), static_cast<unsigned long>(count - c));
  EXPECT_TRUE(copied.substr(8, c - 12) == wave.substr(8, c - 12));
  EXPECT_TRUE(copied.substr(c) == wave.substr(c, 2 * c));
}

TEST_F(DirectoryCopyTest, OtherClusterSizesAndHostFilesGoThroughBuffers) {
  std::string const data = Pattern("buffered", 150001);
  auto const [src, dest, srcDir, srcEntry] = SourceAndDestination(4096, "/TAKE.BIN", data);
  ASSERT_NE(srcEntry, nullptr);
  srcEntry->DateTime(0x4A215C20);
  srcEntry->Attrib(DirEntry::kArchive | DirEntry::kReadOnly);
  Directory* root = dest->RootDir();
  Phases phases;
  ASSERT_EQ(root->CopyEntry(srcDir, srcEntry, &phases), 0) << log->Text();
  ASSERT_EQ(dest->Update(1), 0);
  EXPECT_TRUE(Read(dest, "/TAKE.BIN") == data);
  Directory* dir = nullptr;
  DirEntry* copied = Find(dest, "/TAKE.BIN", &dir);
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->DateTime(), 0x4A215C20u);
  EXPECT_EQ(copied->Attrib(), DirEntry::kArchive | DirEntry::kReadOnly);
  EXPECT_TRUE(phases.steps.empty());  // no cluster copy
  EXPECT_EQ(phases.phases.front().first, -2);
  EXPECT_EQ(phases.phases.back(), std::make_pair(-1, 150001UL));
  std::string const hostFile = Host("home/in.bin");
  std::string const hostData = Pattern("host", 70000);
  MakeHostFile(hostFile, hostData);
  DirEntry* fromHost = root->CreateEntry("FROMHOST", "BIN", 0, 0);
  unsigned char buffer[4096];
  ASSERT_EQ(root->CopyEntry(fromHost, "/boot/home/in.bin", buffer, sizeof buffer, false, nullptr),
            0)
      << log->Text();
  ASSERT_EQ(dest->Update(1), 0);
  EXPECT_TRUE(Read(dest, "/FROMHOST.BIN") == hostData);
  DirEntry* missing = root->CreateEntry("MISSING", "BIN", 0, 0);
  EXPECT_NE(root->CopyEntry(missing, "/boot/home/none.bin", buffer, sizeof buffer, false, nullptr),
            0);
  EXPECT_TRUE(log->Has("/boot/home/none.bin open error"));
}

TEST_F(DirectoryCopyTest, FilesGoToTapeAndBackWithTheirExactLength) {
  OnTape installed;
  TapeStorage& storage = installed.storage;
  FileVolume* v = Volume(2, 24 * kMB, 32768);
  unsigned long const c = 32768;
  std::string const data = Pattern("tape", 10 * c + 1000);
  Write(v, "/TAKE.BIN", data);
  Directory* dir = nullptr;
  DirEntry* e = Find(v, "/TAKE.BIN", &dir);
  ASSERT_NE(e, nullptr);
  Phases backup;
  ASSERT_EQ(dir->BackupEntry(kTape, e, 0, static_cast<long long>(data.size()), 1, &backup, 0), 0)
      << log->Text();
  // Ten whole clusters in batches of eight, then the last one's two blocks.
  EXPECT_EQ(storage.tape.size(), 10 * (c / 512) + 2);
  EXPECT_EQ(backup.steps, (std::vector<unsigned int>{8 * 64, 2 * 64, 2}));
  EXPECT_EQ(backup.phases.front().first, -6);
  EXPECT_EQ(backup.phases.back().first, -5);

  storage.position = 0;
  Directory* root = v->RootDir();
  DirEntry* back = root->CreateEntry("BACK", "BIN", 0, 0);
  Phases restored;
  unsigned long const freeBefore = v->FAT()->FreeClusterCount(true);
  ASSERT_EQ(root->RestoreEntry(kTape, back, static_cast<unsigned long>(data.size()), 1, &restored),
            0)
      << log->Text();
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(back->Size(), data.size());
  EXPECT_TRUE(Read(v, "/BACK.BIN") == data);
  EXPECT_EQ(v->FAT()->FreeClusterCount(true), freeBefore - 11);
  EXPECT_EQ(restored.phases.front().first, -4);
  EXPECT_EQ(restored.phases.back().first, -3);

  // A tape that ends after three clusters of eight.
  storage.tape.resize(3 * (c / 512));
  storage.position = 0;
  DirEntry* part = root->CreateEntry("PART", "BIN", 0, 0);
  ASSERT_EQ(root->RestoreEntry(kTape, part, 8 * c, 0, nullptr), 0) << log->Text();
  EXPECT_TRUE(log->Has("RESTORE [EOF] COUNT=08H READ=03H"));
  EXPECT_EQ(part->Size(), 3 * c);
  EXPECT_EQ(ChainLength(v, root, part), 3u);
  EXPECT_EQ(v->FAT()->FreeClusterCount(true), freeBefore - 11 - 3);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_TRUE(Read(v, "/PART.BIN") == data.substr(0, 3 * c));
}

// The header sent to tape with a wave file is cut to the range as the
// cluster copy cuts it: a whole take keeps its own sizes, the padding of
// its last unit outside the data chunk.
TEST_F(DirectoryCopyTest, WaveHeaderOnTapeIsCutToTheRangeNeverRaised) {
  OnTape installed;
  TapeStorage& storage = installed.storage;
  FileVolume* v = Volume(2, 24 * kMB, 32768);
  unsigned long const c = 32768;
  std::string wave = Pattern("wave", 5 * c + 100);
  unsigned long const takeData = 4 * c + 50;  // the take ends before the file's last bytes
  std::memcpy(wave.data(), "RIFF", 4);
  for (int i = 0; i < 4; ++i) {
    wave[4 + i] = static_cast<char>((takeData + c - 8) >> (8 * i));
    wave[c - 4 + i] = static_cast<char>(takeData >> (8 * i));
  }
  Write(v, "/TAKE.WAV", wave);
  Directory* dir = nullptr;
  DirEntry* e = Find(v, "/TAKE.WAV", &dir);
  ASSERT_NE(e, nullptr);
  struct Case {
    char const* name;
    long long count;
    unsigned long riff, data;
  };
  Case const cases[] = {
      {"WHOLE", static_cast<long long>(wave.size()), takeData + c - 8, takeData},
      {"SHORTER", 3 * static_cast<long long>(c), 3 * c - 8, 2 * c},
  };
  for (Case const& k : cases) {
    SCOPED_TRACE(k.name);
    storage.tape.clear();
    ASSERT_EQ(dir->BackupEntry(kTape, e, 0, k.count, 1, nullptr, 1), 0) << log->Text();
    ASSERT_EQ(storage.tape.size(), static_cast<size_t>((k.count + 511) / 512));
    EXPECT_EQ(Le32(storage.tape[0].data() + 4), k.riff);
    EXPECT_EQ(Le32(storage.tape[c / 512 - 1].data() + 508), k.data);
    EXPECT_TRUE(std::memcmp(storage.tape[1].data(), wave.data() + 512, 512) == 0);
  }
}

// A whole folder in the older tape format: its own image, then its files;
// restored into the folder, replacing what it held.
TEST_F(DirectoryCopyTest, FolderGoesToTapeAsItsImageAndItsFilesAndComesBack) {
  OnTape installed;
  TapeStorage& storage = installed.storage;
  FileVolume* v = Volume(2, 24 * kMB, 32768);
  ASSERT_EQ(v->CreateDir("/TAKES", 0, false), 0);
  std::map<std::string, std::string> files = {{"/TAKES/ONE.RAW", Pattern("one", 70000)},
                                              {"/TAKES/TWO.RAW", Pattern("two", 5)},
                                              {"/TAKES/THREE.TXT", Pattern("three", 32768)}};
  for (auto const& [path, bytes] : files) Write(v, path, bytes);
  Directory* parent = nullptr;
  DirEntry* own = Find(v, "/TAKES", &parent);
  ASSERT_NE(own, nullptr);
  Directory* takes = nullptr;
  ASSERT_EQ(v->GetDir(&takes, own, parent), 0);
  EXPECT_EQ(v->RootDir()->Backup(kTape, nullptr), ERR_DIR_NOT_FOUND);  // no "." of its own
  ASSERT_EQ(takes->Backup(kTape, nullptr), 0) << log->Text();
  // The image (one cluster), then 3 + 1 + 1 clusters.
  EXPECT_EQ(storage.tape.size(), 6u * 64);
  EXPECT_EQ(takes->Entry(0)->Size(), 0u);

  // Changed meanwhile: one file gone, another rewritten, a new one.
  ASSERT_EQ(v->RemoveFile("/TAKES/TWO.RAW"), 0);
  Write(v, "/TAKES/ONE.RAW", "changed");
  Write(v, "/TAKES/NEW.RAW", Pattern("new", 1000));
  unsigned long const freeBefore = v->FAT()->FreeClusterCount(true);
  storage.position = 0;
  ASSERT_EQ(takes->Restore(kTape, nullptr), 0) << log->Text();
  for (auto const& [path, bytes] : files) EXPECT_TRUE(Read(v, path) == bytes) << path;
  EXPECT_EQ(Read(v, "/TAKES/NEW.RAW"), "<missing>");
  EXPECT_EQ(Read(v, "/TAKES/DIR.CAT"), "<missing>");
  // Five clusters of files where three were; the catalogue gave its own back.
  EXPECT_EQ(v->FAT()->FreeClusterCount(true), freeBefore - 2);

  // Nothing on the tape, or the end of the partition: an empty folder.
  storage.tape.clear();
  storage.position = 0;
  ASSERT_EQ(takes->Restore(kTape, nullptr), 0) << log->Text();
  EXPECT_TRUE(log->Has("EOD! Empty directory restored"));
  EXPECT_EQ(Read(v, "/TAKES/ONE.RAW"), "<missing>");
  storage.endOfPartition = true;
  ASSERT_EQ(takes->Restore(kTape, nullptr), 0);
  EXPECT_TRUE(log->Has("EOT! Empty directory restored"));
}

// The network transfers move a cluster a call through a file held open
// between the calls.
TEST_F(DirectoryCopyTest, NetworkTransfersMoveAClusterACall) {
  FileVolume* v = Volume(2, 24 * kMB, 32768);
  unsigned long const c = 32768;
  Directory* root = v->RootDir();
  DirEntry* e = root->CreateEntry("NET", "BIN", DirEntry::kArchive, 0);
  ASSERT_NE(e, nullptr);
  std::string const data = Pattern("net", 3 * c);
  std::vector<unsigned char> cluster(c);
  for (int chunk = 0; chunk < 3; ++chunk) {
    std::memcpy(cluster.data(), data.data() + chunk * c, c);
    ASSERT_EQ(root->NetWriteEntry(cluster.data(), root, e, chunk, 2), 0) << log->Text();
  }
  EXPECT_EQ(e->Attrib(), 0);
  EXPECT_EQ(e->Size(), 3 * c);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_TRUE(Read(v, "/NET.BIN") == data);
  EXPECT_TRUE(log->Has("Opened the file"));
  EXPECT_TRUE(log->Has("Closed the file"));
  std::string back;
  for (int chunk = 0; chunk < 3; ++chunk) {
    ASSERT_EQ(root->NetReadEntry(cluster.data(), root, e, chunk, 2), 0);
    back.append(reinterpret_cast<char const*>(cluster.data()), c);
  }
  EXPECT_TRUE(back == data);
  // Without a first chunk there is no file to move.
  EXPECT_EQ(root->NetReadEntry(cluster.data(), root, e, 1, 2), ERR_FILE_OPEN);
}

}  // namespace

}  // namespace directory_copy_test
