// Backups from an audio disk laid out as the recorder formats it: a native
// broadcast-wave volume whose AUDIO folder holds ".WAV" files with their
// header cluster in front. The marking counts the takes into the set's
// size through the archiver's own offset map; the tape carries every take
// as a ".wav" entry that GNU tar gives back, the archive disk as a file
// mtools reads, and a restore onto a fresh disk of the same kind brings
// back every take's audio.
#include <fstream>
#include <memory>

#include "archiver/tests/ArchiverProjectFixture.h"
#include "file/filelib/audio/Fat32Volume.h"

namespace archivertest {
namespace {

uint32_t Le32(std::string const& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; i--) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

class BwavBackupTest : public ProjectArchiveTest {
 protected:
  void SetUp() override {
    ProjectArchiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(NativeDisk("native.img"));
  }

  // The project marked as the backup dialog marks it, into the map the
  // archiver owns: the set's audio blocks as the size question counts them.
  int Mark(int format) {
    controller->ArchiveFormat(format);
    archiver->IncludeUndoLevels(99);
    archiver->TimeRange(Archiver::kAll);
    controller->System()->Projects()->GetProject(kProject)->SelectedFlag(1);
    archiver->WorkingDataSet()->Name("SESSION");
    EXPECT_EQ(controller->DoMarkProject(kProject, archiver->WorkingDataSet()), 0) << log->Text();
    EXPECT_NE(archiver->BackupMap(), nullptr);
    int const audio = archiver->BackupMap() != nullptr ? archiver->BackupMap()->GroupCount(0) : 0;
    archiver->AddBlockCount(audio + 64);
    return audio;
  }
  // Each take whole plus its header cluster, one block more for its entry.
  int TakeBlocks() const {
    int blocks = 0;
    for (auto const& [id, data] : takes)
      blocks += static_cast<int>((data.size() + bytes + 511) / 512 + 1);
    return blocks;
  }
  // A ".wav" file as the backup writes it: the disk's header cluster with
  // both lengths for this file, then the take's bytes.
  void ExpectWave(std::string const& file, std::string const& take, std::string const& what) {
    ASSERT_EQ(file.size(), take.size() + bytes) << what;
    EXPECT_EQ(file.substr(0, 4), "RIFF") << what;
    EXPECT_EQ(file.substr(8, 4), "WAVE") << what;
    EXPECT_EQ(Le32(file, 4), file.size() - 8) << what;
    EXPECT_EQ(file.substr(bytes - 8, 4), "data") << what;
    EXPECT_EQ(Le32(file, bytes - 4), take.size()) << what;
    EXPECT_EQ(Digest(file.substr(bytes)), Digest(take)) << what;
  }
  static std::string WavName(unsigned long id) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.wav", id);
    return name;
  }
  // A take's audio on the disk now: its ".WAV" file less the header.
  std::string DiskTake(unsigned long id) {
    char name[24];
    std::snprintf(name, sizeof name, "/AUDIO/%08lX.WAV", id);
    std::string const file = Extract(name);
    return file.size() > bytes ? file.substr(bytes) : "<none>";
  }
};

TEST_F(BwavBackupTest, ATapeBackupCarriesEveryTakeAsAWaveFileAndRestoresOntoAFreshDisk) {
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  // The size question counts the takes, not only the project files.
  EXPECT_EQ(Mark(3), TakeBlocks()) << log->Text();
  RunBackup();
  if (HasFatalFailure()) return;

  std::string const tar = temp + "/data.tar";
  std::ofstream(tar, std::ios::binary) << TapeData(tapeImage);
  std::string const listing = Shell("tar -tif " + tar);
  for (char const* name : {"!TAPE.000", "DSET00.TXT", "PROJ07.TXT"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  for (auto const& [id, data] : takes) {
    std::string const name = WavName(id);
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    ExpectWave(Shell("tar -xiOf " + tar + " " + name), data, name);
    EXPECT_EQ(Digest(DiskTake(id)), Digest(data)) << name;
  }

  ASSERT_NO_FATAL_FAILURE(NativeDisk("fresh.img"));
  RunRestore();
  if (HasFatalFailure()) return;
  // The set carries the disk's cluster size, which the restore screens
  // hold against the audio disk.
  ASSERT_NE(archiver->Catalog()->DataSet(0), nullptr);
  EXPECT_EQ(archiver->Catalog()->DataSet(0)->Config()->ClusterSize(), Volume()->BytesPerCluster());
  int const restored = MergeRestored("WAVE TAKES");
  ASSERT_NE(restored, 0) << log->Text();
  for (auto const& [id, data] : takes) {
    unsigned long now = 0;
    ASSERT_NE(restoreMap.Lookup(id, &now), 0) << std::hex << id << log->Text();
    EXPECT_EQ(Digest(DiskTake(now)), Digest(data)) << std::hex << id;
  }
}

TEST_F(BwavBackupTest, AnArchiveDiskGetsEveryTakeAsAWaveFileWithItsHeader) {
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  controller->ArchiveDirName("SESSION1");
  EXPECT_EQ(Mark(4), TakeBlocks()) << log->Text();
  RunBackup();
  if (HasFatalFailure()) return;
  for (auto const& [id, data] : takes) {
    std::string const name = WavName(id);
    ExpectWave(ArchiveFile("/SESSION1/Audio Files/" + name), data, name);
  }
  platform::RunResult const archived = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(archived.Succeeded()) << archived.output;
}

}  // namespace
}  // namespace archivertest
