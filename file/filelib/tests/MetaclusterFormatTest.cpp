// The native audio disk of three-cluster units as INIT DISK first offers it,
// on disks around the size where the table width changes: formatted by the
// file system, filled through a mount (a folder, a plain file, a recorded
// wave file with its header unit), read back by a new mount, by fsck.fat
// and by mtools.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/audio/Fault.h"
#include "file/filelib/tests/RecordedCluster.h"
#include "tests/support/FatTools.h"
#include "tests/support/VolumeFixture.h"
#include "file/scsi/SCSI.h"
#include "tests/support/scsi/ImageTarget.h"

namespace metacluster_format_test {

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr unsigned kId = 3;
constexpr unsigned long kUnit = 3 * 32768;  // one allocation unit

std::string Bytes(size_t n, int seed) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<char>((i * 31 + static_cast<size_t>(seed) * 7 + i / 509) & 0xFF);
  return s;
}

class MetaclusterFormatTest : public voltest::VolumeTest {
 protected:
  void TearDown() override {
    FileSystem::VolFileSysType(kId, savedKind);
    voltest::VolumeTest::TearDown();
  }

  // The disk formatted and mounted as the engine's INIT DISK does it.
  Fat32Volume* Format(long long bytes) {
    image = temp + "/audio.img";
    EXPECT_TRUE(sim::ImageTarget::CreateImage(image, bytes));
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image));
    fs->ResetVolume(kId);
    savedKind = FileSystem::VolFileSysType(kId);
    FileSystem::VolFileSysType(kId, FileSystem::kAudioFAT32);
    int const status = fs->Initialize(kId, 3, 32768, "MORVU_BWAV", nullptr, 0, 0, 3);
    EXPECT_EQ(status, 0) << log->Text();
    return status == 0 ? Mounted() : nullptr;
  }
  Fat32Volume* Mounted() {
    auto* v = dynamic_cast<Fat32Volume*>(fs->Volume(kId));
    if (v == nullptr) return nullptr;
    if (!v->IsMounted()) {
      EXPECT_EQ(v->Mount(0), 0) << log->Text();
    }
    return v->IsMounted() ? v : nullptr;
  }

  void Write(Fat32Volume* v, char const* file, std::string const& bytes, bool longName = false) {
    WriteThroughBuffer(v, file, bytes, longName);
  }
  std::string Read(Fat32Volume* v, char const* file) { return ReadCleanly(v, file); }

  // A recorded take of whole units: the header unit in front, five audio
  // units reserved and linked as recording does. The audio bytes.
  std::string Record(Fat32Volume* v) {
    if (v->CreateFile("\\AUDIO\\00000001.SND", 0) != 0) return "<not created>";
    DirMatch m;
    if (v->InitFindFirst(&m, "\\AUDIO\\00000001.SND", 0) != 0) return "<not found>";
    DirEntry* e = m.FindFirst(0);
    if (e == nullptr) return "<no entry>";
    AudioFile file(v, m.Dir(), e);
    char description[] = "PROJ001 Small disk        TRK001";
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, description);
    std::string pcm;
    for (int k = 0; k < 5; ++k) {
      std::string const data = Bytes(kUnit, k + 1);
      EXPECT_EQ(audiotest::RecordCluster(v, file, data, kUnit), 0) << log->Text();
      pcm += data;
    }
    file.UpdateBWAVHeader(0, 0, static_cast<unsigned long>(pcm.size()), 1, 0, description, 0);
    return pcm;
  }

  // What fsck.fat finds on the partition, less what the audio volume's
  // format makes it say.
  std::vector<std::string> Complaints() {
    std::string const part = Partition();
    platform::RunResult const r = fattools::Tool("/usr/sbin/fsck.fat", {"-n", part});
    return fsckfat::Findings(r.output + r.errors, fsckfat::ReadGeometry(part));
  }

  // The volume as the first partition of the image, for fsck.fat.
  std::string Partition() {
    std::vector<unsigned char> mbr(512);
    int const fd = ::open(image.c_str(), O_RDONLY);
    EXPECT_EQ(::pread(fd, mbr.data(), 512, 0), 512);
    ::close(fd);
    start = mbr[454] | mbr[455] << 8 | mbr[456] << 16 | static_cast<unsigned long>(mbr[457]) << 24;
    std::string const out = image + ".part";
    EXPECT_TRUE(fattools::ExtractFrom(image, start * 512ULL, out));
    return out;
  }
  // mtools on the partition. Clusters the engine keeps for recording stay
  // marked in the table until the next mount, and mtools's table check
  // refuses that mark, so the check is skipped.
  platform::RunResult Mtools(std::string const& program, std::vector<std::string> args) {
    args.insert(args.begin(), {"-i", image + "@@" + std::to_string(start * 512ULL)});
    return fattools::Tool(program, args, "C", {{"MTOOLS_SKIP_CHECK", "1"}});
  }

  std::string image;
  unsigned long start = 0;
  int savedKind = 0;
};

TEST_F(MetaclusterFormatTest, NativeDiskOfThreeClusterUnitsWorksAtEverySize) {
  struct Case {
    long long bytes;
    char const* system;
  };
  // The size rule gives FAT12 up to 10 MB, FAT16 up to 2 GB and FAT32
  // above, as far as the cluster count gives other systems the same width:
  // 100 MB of 32 KB clusters is FAT12 to them, and 2 GB and 1 MB, cut to
  // whole cylinders, too few clusters for FAT32.
  Case const cases[] = {{8 * kMB, "FAT12"},
                        {100 * kMB, "FAT12"},
                        {512 * kMB, "FAT16"},
                        {1024 * kMB, "FAT16"},
                        {2048 * kMB, "FAT16"},
                        {2048 * kMB + kMB, "FAT16"},
                        {2048 * kMB + 8 * kMB, "FAT32"},
                        {4096 * kMB, "FAT32"}};
  for (Case const& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes / kMB) + " MB");
    Fat32Volume* v = Format(c.bytes);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->BootSector()->SystemName()).substr(0, 5), c.system);
    EXPECT_EQ(std::string(v->BootSector()->OEMName()), "ZOVIDO03");
    ASSERT_TRUE(v->IsNativeBWAV());
    ASSERT_EQ(v->BytesPerCluster(), kUnit);
    unsigned long const free = v->FAT()->FreeClusterCount(true);

    ASSERT_EQ(v->CreateDir("\\AUDIO", 0, false), 0) << log->Text();
    ASSERT_EQ(v->CreateDir("\\PROJECTS", 0, false), 0) << log->Text();
    std::string const plain = Bytes(4 * kUnit + 1000, 9);
    Write(v, "\\PROJECTS\\TAKES.BIN", plain);
    std::string const pcm = Record(v);
    ASSERT_EQ(pcm.size(), 5 * kUnit);
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    // Two folders, five units of the file, one header and five audio units.
    EXPECT_EQ(v->FAT()->FreeClusterCount(true), free - 13);

    // A new mount finds all of it and the check nothing wrong.
    ASSERT_EQ(v->Unmount(1), 0);
    v = Mounted();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Read(v, "\\PROJECTS\\TAKES.BIN"), plain);
    Fault fault(0);
    ASSERT_EQ(v->CheckIntegrity(&fault), 0);
    EXPECT_EQ(fault.TotalCount(), 0) << log->Text();
    EXPECT_FALSE(log->Has("Bad metacluster chain")) << log->Text();
    // Units kept for the next take stay marked on the disk.
    v = Mounted();
    ASSERT_NE(v, nullptr);
    for (int k = 0; k < 4; ++k) ASSERT_NE(v->ReservedAudioCluster(), 0u);
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    ASSERT_EQ(v->Unmount(1), 0);

    // Other systems see a sound FAT volume of the raw table.
    EXPECT_EQ(Complaints(), std::vector<std::string>());
    platform::RunResult const wav = Mtools("/usr/bin/mtype", {"::AUDIO/00000001.WAV"});
    ASSERT_TRUE(wav.Succeeded()) << wav.errors;
    ASSERT_EQ(wav.output.size(), pcm.size() + kUnit);
    EXPECT_EQ(wav.output.compare(kUnit, pcm.size(), pcm), 0);
    EXPECT_EQ(wav.output.compare(0, 4, "RIFF"), 0);
    platform::RunResult const take = Mtools("/usr/bin/mtype", {"::PROJECTS/TAKES.BIN"});
    EXPECT_EQ(take.output, plain);
  }
}

// Long names go whole: removing, moving or renaming a file leaves none of
// its long-name pieces behind.
TEST_F(MetaclusterFormatTest, LongNamesLeaveNoPiecesBehind) {
  Fat32Volume* v = Format(512 * kMB);
  ASSERT_NE(v, nullptr);
  for (char const* folder : {"\\PROJECTS", "\\USER"})
    ASSERT_EQ(v->CreateDir(folder, 0, false), 0) << log->Text();
  struct Case {
    char const* made;  // a name of three long-name pieces
    int (*change)(Fat32Volume*, char const*);
  } const cases[] = {
      {"\\PROJECTS\\Disk information of the recorder.txt",
       [](Fat32Volume* vol, char const* f) { return vol->RemoveFile(f); }},
      {"\\PROJECTS\\Another long file name to move.txt",
       [](Fat32Volume* vol, char const* f) { return vol->MoveFile(f, "\\USER\\"); }},
      {"\\PROJECTS\\A third long name to be renamed.txt",
       [](Fat32Volume* vol, char const* f) { return vol->RenameFile(f, "SHORT.TXT"); }},
  };
  for (Case const& c : cases) Write(v, c.made, Bytes(700, 3), true);
  ASSERT_EQ(v->Update(1), 0) << log->Text();
  for (Case const& c : cases) {
    SCOPED_TRACE(c.made);
    ASSERT_EQ(c.change(v, c.made), 0) << log->Text();
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    EXPECT_EQ(Complaints(), std::vector<std::string>());
  }
  ASSERT_EQ(v->Unmount(1), 0);
  // Made again on every start: still no piece left over.
  for (int start = 0; start < 3; ++start) {
    v = Mounted();
    ASSERT_NE(v, nullptr);
    char const* const info = "\\PROJECTS\\Disk information of the recorder.txt";
    v->RemoveFile(info);
    Write(v, info, Bytes(300, start), true);
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    ASSERT_EQ(v->Unmount(1), 0);
  }
  EXPECT_EQ(Complaints(), std::vector<std::string>());
}

// The check is no blanket: what the format does not explain stays a
// finding.
TEST_F(MetaclusterFormatTest, FsckFindsWhatTheFormatDoesNotExplain) {
  struct Damage {
    char const* what;
    void (*apply)(Fat32Volume*);
  } const damages[] = {
      {"a chain no file holds",
       [](Fat32Volume* vol) {
         unsigned long const unit = vol->FAT()->GetNextFreeCluster(false);
         vol->FAT()->SetNextCluster(unit, vol->FAT()->LastValue());
       }},
      {"a free count one unit short",
       [](Fat32Volume* vol) {
         ::FreeSpace* info = vol->BootSector()->FreeSpace();
         info->FreeClusterCount(info->FreeClusterCount() - 3);
       }},
      {"a file shorter than its chain by a unit",
       [](Fat32Volume* vol) {
         DirEntry* e = vol->FindFile("\\PROJECTS\\TAKES.BIN", 0);
         e->Size(e->Size() - kUnit);
         DirMatch m;
         vol->InitFindFirst(&m, "\\PROJECTS\\TAKES.BIN", 0);
         m.Dir()->SetDirty(e);
       }},
  };
  for (Damage const& d : damages) {
    SCOPED_TRACE(d.what);
    Fat32Volume* v = Format(4096 * kMB);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->CreateDir("\\PROJECTS", 0, false), 0) << log->Text();
    Write(v, "\\PROJECTS\\TAKES.BIN", Bytes(3 * kUnit, 1));
    ASSERT_NE(v->ReservedAudioCluster(), 0u);
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    ASSERT_EQ(Complaints(), std::vector<std::string>());
    d.apply(v);
    ASSERT_EQ(v->Update(1), 0) << log->Text();
    if (std::string(d.what).find("free count") != std::string::npos) {
      ASSERT_EQ(v->BootSector()->UpdateSector(v->BootSector()->FreeSpaceSector()), 0);
    }
    ASSERT_EQ(v->Unmount(1), 0);
    EXPECT_NE(Complaints(), std::vector<std::string>());
  }
}

}  // namespace

}  // namespace metacluster_format_test
