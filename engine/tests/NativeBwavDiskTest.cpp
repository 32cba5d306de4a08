// Audio files on a recorder-formatted native Broadcast-WAV disk (three
// metaclusters, the kind a first use formats) through the hardware engine:
// what was created, grown and recorded is still there after the engine
// unmounts and mounts again, and a disk the engine let go is a plain FAT
// volume that mtools reads, its audio files standard wave files.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "Utilities/tests/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "file/filelib/AudioFile.h"
#include "file/filelib/BootSector.h"
#include "file/filelib/DirMatch.h"
#include "file/filelib/FAT.h"
#include "file/filelib/FileSystem.h"
#include "file/filelib/FileVolume.h"
#include "file/filelib/tests/FatTools.h"
#include "file/scsi/SCSI.h"
#include "sim/machine/Machine.h"

namespace {

constexpr long long kMB = 1024LL * 1024;
constexpr int kId = 0;

class NativeBwavDiskTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    savedBytes = FileSystem::BytesPerCluster();
    savedRatio = FileSystem::ByteRatio();
    platform::Clock::Get().SetAutoAdvance(true);
    sim::MachineConfig config;
    config.board.cards = 1;
    config.scsi[kId] = {sim::MachineConfig::ScsiTarget::kDisk, Image(), 8192 * kMB, "", {}};
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    SCSI::Init();
    FileSystem::Init();
    ASSERT_NE(theFileSystem, nullptr);
    ASSERT_EQ(RealQD6B::Init(), 1) << log->Text();
    SCSI::Scan();
    engine = new RealQD6B;
    // As a first use formats a blank disk.
    ASSERT_EQ(engine->InitDisk(kId, 0x8000, 3, 64, 1, 0), 0) << log->Text();
    theQD6 = engine;
    engine->Initialize();
    engine->ConfigDisks(0);  // INT: id 0 is group 0
    ASSERT_EQ(engine->Mount(), 0) << log->Text();
    ASSERT_TRUE(engine->Volume(kId)->IsNativeBWAV());
    ASSERT_GT(engine->Volume(kId)->BootSector()->MetaClusters(), 1u);
    bytes = engine->Volume(kId)->BytesPerCluster();
  }
  void TearDown() override {
    if (theQD6 == engine) theQD6 = nullptr;
    delete engine;
    RealQD6B::Quit();
    if (theFileSystem != nullptr) FileSystem::Quit();
    SCSI::Quit();
    sim::Machine::Teardown();
    FileSystem::BytesPerCluster(static_cast<int>(savedBytes));
    FileSystem::ByteRatio(savedRatio);
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }

  std::string Image() { return machine.Path("disk0.img"); }

  static std::string ClusterData(int seed, int c, unsigned long n) {
    std::string out(n, '\0');
    for (unsigned long i = 0; i < n; ++i)
      out[i] = static_cast<char>((seed * 131 + c * 29 + static_cast<int>(i * 7 + i / 251)) & 0xFF);
    return out;
  }

  // A file's bytes along its chain, through the engine.
  std::string FileBytes(FileID id) {
    std::unique_ptr<AudioFile> f(engine->GetFile(id));
    if (f == nullptr) return "no file";
    std::string out;
    std::vector<char> buffer(bytes);
    for (unsigned long c = f->FirstAudioCluster(); c != 0 && f->IsValidCluster(c);
         c = f->NextCluster(c, 1)) {
      if (f->Volume()->ReadCluster(buffer.data(), c) != 0) return "read error";
      out.append(buffer.data(), buffer.size());
      if (out.size() > 64 * bytes) break;
    }
    out.resize(std::min<size_t>(out.size(), f->Size()));
    return out;
  }

  RealQD6B* engine = nullptr;
  unsigned long bytes = 0;
  unsigned long savedBytes = 0;
  int savedRatio = 2;
};

}  // namespace

// Recorded: clusters reserved for recording, the header record updated when
// the take ends, as the record streams do. The engine's unmount alone (no
// UpdateVolumes before it) puts the folder, the header and the table on the
// disk.
TEST_F(NativeBwavDiskTest, RecordedFilesOutliveAnUnmount) {
  FileVolume* v = engine->Volume(kId);
  FileID recorded;
  std::string recordedData;
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&recorded, 1, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    for (int c = 0; c < 4; ++c) {
      unsigned long cluster = v->ReservedAudioCluster().ID();
      ASSERT_NE(cluster, 0u);
      int flags = RFATFile::kReserved;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      std::string const d = ClusterData(2, c, bytes);
      ASSERT_EQ(v->WriteCluster(d.data(), f->Tail()), 0);
      recordedData += d;
    }
    engine->UpdateFileInfo(f.get(), static_cast<unsigned long>(recordedData.size()), 0,
                           SampleNumber::ZeroBias(), 1, 0, 0, 0);
  }
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  std::unique_ptr<AudioFile> f(engine->GetFile(recorded));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Size(), recordedData.size());
  EXPECT_NE(f->BWAVHeaderCluster(), 0u);
  EXPECT_TRUE(FileBytes(recorded) == recordedData);
}

// Renders, copies and edits fill a new file from free clusters, one at a
// time (AddCluster) or grown behind the last (GrowFile), and may never update
// its header: the file still leads to its audio after the next mount.
TEST_F(NativeBwavDiskTest, FilesGrownClusterByClusterOutliveAnUnmount) {
  FileVolume* v = engine->Volume(kId);
  struct Made {
    FileID id;
    std::string data;
  } added, grown;
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&added.id, 0, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    for (int c = 0; c < 3; ++c) {
      unsigned long cluster = 0;
      int flags = 0;
      ASSERT_EQ(f->AddCluster(&cluster, 0, &flags), 0) << log->Text();
      added.data += ClusterData(1, c, bytes);
      ASSERT_EQ(v->WriteCluster(added.data.data() + c * bytes, f->Tail()), 0);
    }
  }
  {
    std::unique_ptr<AudioFile> f(engine->GetNewFile(&grown.id, 2, 0, 48000, 2));
    ASSERT_NE(f, nullptr) << log->Text();
    unsigned long last = 0;
    for (int c = 0; c < 2; ++c) {
      last = f->GrowFile(last);
      ASSERT_NE(last, 0u) << log->Text();
      grown.data += ClusterData(3, c, bytes);
      ASSERT_EQ(v->WriteCluster(grown.data.data() + c * bytes, last), 0);
    }
  }
  ASSERT_EQ(engine->Unmount(0), 0);
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  for (Made const* m : {&added, &grown}) {
    SCOPED_TRACE(m == &added ? "added" : "grown");
    std::unique_ptr<AudioFile> f(engine->GetFile(m->id));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Size(), m->data.size());
    EXPECT_NE(f->BWAVHeaderCluster(), 0u);
    EXPECT_TRUE(FileBytes(m->id) == m->data);
  }
}
