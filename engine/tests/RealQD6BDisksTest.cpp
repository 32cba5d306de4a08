// The hardware engine's audio disks on the simulated machine: disk modes,
// mounting formatted disk images with their folders, the disk-slot check,
// and unmounting.
#include <gtest/gtest.h>

#include <string>

#include "Drivers/Storage.h"
#include "MorvuSwitches.h"
#include "Utilities/tests/RTXRuntimeFixture.h"
#include "engine/RealQD6B.h"
#include "file/filelib/DirMatch.h"
#include "file/filelib/Directory.h"
#include "file/filelib/FileBuffer.h"
#include "file/filelib/FileSystem.h"
#include "file/filelib/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "sim/machine/Machine.h"

namespace {

constexpr long long kMB = 1024LL * 1024;

class RealQD6BDisksTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    bytesPerCluster = FileSystem::BytesPerCluster();
    byteRatio = FileSystem::ByteRatio();
    platform::Clock::Get().SetAutoAdvance(true);
  }
  void TearDown() override {
    if (theQD6 == engine) theQD6 = nullptr;
    delete engine;
    RealQD6B::Quit();
    if (theFileSystem != nullptr) FileSystem::Quit();
    SCSI::Quit();
    sim::Machine::Teardown();
    FileSystem::BytesPerCluster(static_cast<int>(bytesPerCluster));
    FileSystem::ByteRatio(byteRatio);
    platform::Clock::Get().SetAutoAdvance(false);
    RuntimeTest::TearDown();
  }
  // The machine with recorder-formatted disks at these ids, the file
  // system and the engine.
  void Boot(std::initializer_list<unsigned> ids) {
    sim::MachineConfig config;
    config.board.cards = 1;
    for (unsigned id : ids)
      config.scsi[id] = {sim::MachineConfig::ScsiTarget::kDisk,
                         machine.Path("disk" + std::to_string(id) + ".img"),
                         256 * kMB,
                         "",
                         {}};
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    SCSI::Init();
    FileSystem::Init();
    ASSERT_NE(theFileSystem, nullptr);
    ASSERT_EQ(RealQD6B::Init(), 1) << log->Text();
    SCSI::Scan();  // the storage card reaches the disks now
    engine = new RealQD6B;
    for (unsigned id : ids)
      ASSERT_EQ(engine->InitDisk(static_cast<int>(id), 32768, 1, 1, 0, 0), 0) << log->Text();
    theQD6 = engine;
    engine->Initialize();
  }
  // A file of the audio folder, written through the volume.
  void WriteAudioFile(int id, char const* name) {
    FileVolume* v = theFileSystem->Volume(id);
    ASSERT_NE(v, nullptr);
    bool const mounted = v->IsMounted();
    if (!mounted) {
      ASSERT_EQ(v->Mount(0), 0);
    }
    FileBuffer* buffer = nullptr;
    std::string const path = std::string("\\AUDIO\\") + name;
    ASSERT_EQ(v->FileOpen(&buffer, path.c_str(), 1, false, false), 0) << log->Text();
    int written = 0;
    ASSERT_EQ(buffer->Write("x", 1, &written), 0);
    ASSERT_EQ(v->FileClose(buffer), 0);
    ASSERT_EQ(v->Update(0), 0);
  }

  RealQD6B* engine = nullptr;
  unsigned long bytesPerCluster = 0;
  int byteRatio = 2;
};

}  // namespace

TEST_F(RealQD6BDisksTest, DiskModesAssignVolumesToGroupsAndDisks) {
  RealQD6B e;
  struct Row {
    int mode;
    int tracksPerDisk;
    int id, group, disk;
  } const rows[] = {
      {0, 8, 2, 2, 0}, {0, 8, 3, -1, -1}, {1, 8, 4, 1, 0},  {1, 8, 0, -1, -1}, {2, 8, 5, 2, 1},
      {3, 8, 4, 0, 4}, {4, 24, 6, 0, 6},  {6, 24, 3, 1, 1}, {6, 24, 4, 0, 2},  {6, 24, 7, -1, -1},
  };
  for (Row const& r : rows) {
    e.ConfigDisks(r.mode);
    SCOPED_TRACE("mode " + std::to_string(r.mode) + " id " + std::to_string(r.id));
    EXPECT_EQ(e.TracksPerDisk(), r.tracksPerDisk);
    EXPECT_EQ(e.Volume2Group(r.id), r.group);
    EXPECT_EQ(e.Volume2Disk(r.id), r.disk);
    if (r.group >= 0) {
      FileID f;
      f.GroupID(static_cast<unsigned long>(r.group));
      f.DiskID(static_cast<unsigned long>(r.disk));
      EXPECT_EQ(e.File2Volume(f), r.id);
    }
  }
  EXPECT_EQ(MORVU_stressTracks, 24);

  // One chosen disk spans everything; custom groups come from the masks.
  RealQD6B::diskPrefs.singleDiskConfigID = 5;
  e.ConfigDisks(4);
  EXPECT_EQ(e.GroupFirstVolume(0), 5);
  EXPECT_EQ(e.Volume2Group(0), -1);
  RealQD6B::diskPrefs = RealQD6B::DiskPrefs();
  RealQD6B::diskPrefs.customTracksPerDisk = 12;
  RealQD6B::diskPrefs.customGroupMask[1] = 0x2C;  // ids 2, 3, 5
  e.ConfigDisks(5);
  EXPECT_EQ(e.TracksPerDisk(), 12);
  EXPECT_EQ(e.Volume2Group(5), 1);
  EXPECT_EQ(e.Volume2Disk(5), 2);
  EXPECT_EQ(e.Volume2Group(4), -1);
  RealQD6B::diskPrefs = RealQD6B::DiskPrefs();

  // Ids outside the tables find no volume.
  e.ConfigDisks(7);
  EXPECT_EQ(e.GroupFirstVolume(0), -1);
  EXPECT_EQ(e.File2Volume(FileID(0x08000001)), 7);  // group digit 8
  EXPECT_EQ(e.File2Volume(FileID(0x01000001)), -1);
}

TEST_F(RealQD6BDisksTest, MountTakesTheGroupedDisksWithTheirFoldersAndUnmountLetsThemGo) {
  Boot({0, 1, 3});
  engine->ConfigDisks(0);  // INT: ids 0 to 2, one group each
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Ignoring ID=3. No valid group"));
  EXPECT_TRUE(log->Has("Save volume ID=0"));
  EXPECT_EQ(engine->MountedFlag(), 1);
  EXPECT_EQ(engine->Volume(3), nullptr);
  for (int id : {0, 1}) {
    SCOPED_TRACE(id);
    ASSERT_NE(engine->Volume(id), nullptr);
    EXPECT_EQ(engine->InstalledFlag(id), 1);
    EXPECT_EQ(engine->Group2Volume(id), id);
    EXPECT_GT(engine->DiskTotal(id), 200u * 1024);
    EXPECT_GT(engine->DiskFree(id), 0u);
    ASSERT_NE(engine->AudioDir(id), nullptr);
    EXPECT_TRUE(engine->AudioDir(id)->AnAudioDir());
    EXPECT_NE(engine->ProjectDir(id), nullptr);
    EXPECT_NE(engine->RecoveryDir(id), nullptr);
    EXPECT_EQ(engine->IsMountedAudioVolume(id), 1);
    FileVolume* v = engine->Volume(id);
    EXPECT_TRUE(v->IsFile("\\USER", DirMatch::kSubdir));
    EXPECT_TRUE(v->IsFile("\\BACKUP\\DUMMY", 0));
    EXPECT_FALSE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));  // only when formatting
    EXPECT_EQ(engine->ClusterStreamOf(id).Volume(), v);
  }
  EXPECT_EQ(engine->SaveVolume(), engine->Volume(0));
  EXPECT_EQ(engine->StorageTracksMask(), engine->GroupMask(0) | engine->GroupMask(1));
  EXPECT_EQ(engine->WrongDiskID(), -1);

  ASSERT_EQ(engine->Unmount(0), 0);
  EXPECT_EQ(engine->MountedFlag(), 0);
  EXPECT_EQ(engine->Volume(0), nullptr);
  EXPECT_EQ(engine->AudioDir(0), nullptr);
  EXPECT_EQ(engine->InstalledFlag(0), 0);
  EXPECT_EQ(engine->Group2Volume(0), -1);
  EXPECT_TRUE(engine->StorageTracksMask().IsZero());

  // The same disks give the same tables; an audio file of disk 5 on disk 0
  // of its group stops the mount with the slot named.
  WriteAudioFile(1, "01000002.SND");
  WriteAudioFile(0, "50000002.SND");
  EXPECT_EQ(engine->Mount(), 10) << log->Text();
  EXPECT_TRUE(log->Has("Wrong Disk Slot! 0:\\AUDIO\\50000002.SND fileIndex=5 diskIndex=0"));
  EXPECT_EQ(engine->WrongDiskID(), 0);
  EXPECT_EQ(engine->Group2Volume(1), 1);
  EXPECT_NE(engine->AudioDir(1), nullptr);
}

TEST_F(RealQD6BDisksTest, FormattingMakesTheWaveformFolderAndFilesOnlyWhenAsked) {
  Boot({3});               // formatted without waveforms
  engine->ConfigDisks(1);  // EXT: id 3 is group 0, disk 0
  FileVolume* v = theFileSystem->Volume(3);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->Mount(0), 0);
  EXPECT_TRUE(v->IsFile("\\RESTORE", DirMatch::kSubdir));
  EXPECT_TRUE(v->IsFile("\\BACKUP\\DUMMY", 0));
  EXPECT_FALSE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));
  EXPECT_EQ(v->FileSize("\\BACKUP\\DUMMY"), 512);

  ASSERT_EQ(engine->InitDisk(3, 32768, 1, 1, 1, 0), 0) << log->Text();
  v = theFileSystem->Volume(3);
  ASSERT_EQ(v->Mount(0), 0);
  EXPECT_TRUE(v->IsFile("\\WAVEFORM", DirMatch::kSubdir));
  // One byte for every free kilobyte of the new (256 MB) volume.
  long long const wave = v->FileSize("\\WAVEFORM\\WAVE00.RAW");
  EXPECT_NEAR(static_cast<double>(wave), 256.0 * 1024, 2000);
  long long const copy = v->FileSize("\\RESTORE\\WAVE00.RAW");
  EXPECT_EQ(copy, wave);  // sized from the same free figure
  v->Unmount(0);

  // Mounted through the engine, the volume keeps its folders.
  ASSERT_EQ(engine->Mount(), 0) << log->Text();
  EXPECT_EQ(engine->Volume(3), theFileSystem->Volume(3));
  EXPECT_NE(engine->WaveformDir(3), nullptr);
  EXPECT_EQ(Storage::ChannelsPerDisk(), 8);  // 32 KB clusters: no extra channels
  EXPECT_TRUE(log->Has("SCSI: 8 channels per disk"));
}
