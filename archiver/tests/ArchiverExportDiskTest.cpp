// The export to an archive disk at a SCSI id (a FAT32 image made by
// mkfs.vfat, read back by mtools): the dialog's walk of the request, the
// folder and files it leaves, and a disk that another writer fills while a
// file is written, which leaves no short file under an export name.
#include "ErrorCodes.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/ArchiverProjectFixture.h"
#include "control/inc/ProjectFiles.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "model/Prefs.h"

namespace archivertest {
namespace {

// The takes on the audio disk; once asked to, the first look-up of a take
// lets another writer take the archive disk's room.
class ExportEngine : public TakeEngine {
 public:
  int File2Volume(FileID) const override {
    FileVolume* const archive = fillArchive >= 0 ? theFileSystem->Volume(fillArchive) : nullptr;
    if (archive != nullptr && !filled) {
      filled = true;
      archive->ReserveFile("\\FILLER.BIN", archive->FreeBytes() - 1024);
    }
    return 0;
  }
  int fillArchive = -1;
  mutable bool filled = false;
};

class ExportDiskTest : public ProjectArchiveTest {
 protected:
  void SetUp() override {
    ProjectArchiveTest::SetUp();
    if (HasFatalFailure()) return;
    auto* e = new ExportEngine;
    e->volume = files->volume;
    delete files;
    files = e;
    engine = e;
    theQD6 = e;
    exports = e;
    Tool("/usr/bin/mmd", {"-i", image, "::BACKUP"});
  }
  // The archive disk filled but for some blocks beyond the 2048 the export
  // keeps free.
  void LeaveRoom(int blocks) {
    FileVolume* archive = theFileSystem->Volume(static_cast<int>(kArchiveDisk));
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(archive->ReserveFile("\\FILLER.BIN", archive->FreeBytes() - (2048 + blocks) * 512),
              0);
    ASSERT_EQ(archive->Update(1), 0);
  }
  // The project staged as the export dialog leaves it, and the dialog's
  // walk of the export to its end.
  void StageAndExport() {
    ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\BACKUP\\PROJ07.TXT", Song::kFileTracks, 0,
                         1, 99),
              0)
        << log->Text();
    controller->System()->Projects()->GetProject(kProject)->SelectedFlag(1);
    controller->ArchiveFormat(0);
    controller->Prefs()->FileNameFormat(0);
    controller->Prefs()->ExportType(stereo ? exportType : 0);
    Archiver::LogMask all;
    for (int t = 0; t < kTracks; t++) all.SetTrack(t);
    archiver->ArchiveTracks(all);
    archiver->TimeRange(Archiver::kAll);
    archiver->ProjectNumber(kProject);
    RunExport();
  }
  void FillDuringPairExport(int type, char const* name) {
    MakeProject("SONG");
    if (HasFatalFailure()) return;
    LoadArchiveDisk();
    StartArchiver(static_cast<int>(kArchiveDisk));
    controller->Prefs()->ExportLeft(0);
    controller->Prefs()->ExportRight(1);
    stereo = true;
    exportType = type;
    controller->ArchiveFileName(name);
    exports->fillArchive = static_cast<int>(kArchiveDisk);
    StageAndExport();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(exports->filled);
    EXPECT_NE(archiver->ErrorCode(), 0) << log->Text();
    // The file was begun, and dropped.
    EXPECT_TRUE(log->Has(std::string(name) + " holds")) << log->Text();
    std::string const listing = Tool("/usr/bin/mdir", {"-b", "-i", archiveImage, "::/"}).output;
    EXPECT_EQ(listing.find("WAV"), std::string::npos) << listing << log->Text();
    EXPECT_EQ(listing.find("TMP"), std::string::npos) << listing;
    platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
    EXPECT_TRUE(check.Succeeded()) << check.output;
  }
  ExportEngine* exports = nullptr;
  bool stereo = false;
  int exportType = 1;  // a stereo pair, or 2: the audio-CD file
};

TEST_F(ExportDiskTest, TheFilesGoIntoTheExportFolderOfTheDisk) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  StageAndExport();
  if (HasFatalFailure()) return;
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::string const listing = ArchiveDir("/SONG_EXPORT/Audio Files");
  // The first track's cut makes two files, every other track one.
  for (char const* name : {"T01-0001.WAV", "T01-0002.WAV", "T02-0001.WAV", "T04-0001.WAV"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing << log->Text();
  // The second track's take, whole, behind a 44-byte header.
  std::string const file = ArchiveFile("/SONG_EXPORT/Audio Files/T02-0001.WAV");
  ASSERT_GT(file.size(), 44u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  unsigned long const samples = bytes / 2 * 2 * 4;  // four clusters of whole 16-bit samples
  EXPECT_EQ(file.size(), 44 + samples);
  std::string audio;
  std::string const& take = takes[0x102];
  for (size_t at = 0; at < take.size(); at += bytes) audio += take.substr(at, bytes / 2 * 2);
  EXPECT_TRUE(file.substr(44) == audio);
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// Staged for a disc image, the export's folder goes into the sub-folder
// chosen on the medium, and the image is made of that sub-folder; without
// one the image is the export's folder itself.
TEST_F(ExportDiskTest, TheDiscImageIsTheChosenSubFolderOrElseTheExportFolder) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", archiveImage, "::DISC1"}).Succeeded());
  struct Case {
    char const* sub;
    char const* image;
    char const* folder;
  } const cases[] = {
      {"", "SONG_EXPORT", "/SONG_EXPORT/Audio Files"},
      {"DISC1", "DISC1", "/DISC1/SONG_EXPORT/Audio Files"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.sub);
    StartArchiver(static_cast<int>(kArchiveDisk));
    // The device dialog's choice: the medium's root, and the sub-folder
    // selected in it as the folder screen walks to it.
    MoDirExplorer* explorer = theFileSystem->SCSIExplr(static_cast<int>(kArchiveDisk));
    FileVolume* medium = theFileSystem->Volume(static_cast<int>(kArchiveDisk));
    ASSERT_TRUE(explorer != nullptr && medium != nullptr);
    if (!medium->IsMounted()) {
      ASSERT_EQ(medium->Mount(0), 0);
    }
    explorer->InitClear();
    explorer->InitExplorer("", "", 0, medium, 1);
    explorer->OpenRootDirectory();
    bool found = c.sub[0] == 0;
    for (int more = found ? -1 : explorer->SelectFirstFile(2); more == 0 && !found;) {
      char* name = nullptr;
      explorer->GetSelectionName(name);
      found = name != nullptr && std::strcmp(name, c.sub) == 0;
      if (!found) more = explorer->SelectNextFile(2, false);
    }
    ASSERT_TRUE(found);
    explorer->InitSave();
    controller->ImageName("");
    controller->ArchiveWriteMode(2);
    StageAndExport();
    controller->ArchiveWriteMode(0);
    if (HasFatalFailure()) return;
    EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
    EXPECT_STREQ(controller->ImageName(), c.image);
    std::string const listing = ArchiveDir(c.folder);
    EXPECT_NE(listing.find("T02-0001.WAV"), std::string::npos) << listing << log->Text();
    archiver.reset();
  }
}

// The ready step holds the export's estimate against the disk's room: an
// audio-CD file of a 24-bit, 48 kHz song counts 16/24 and 44100/48000 of
// the blocks marked; an export that does not fit never starts.
TEST_F(ExportDiskTest, TheReadyStepRefusesAnExportTheDiskHasNoRoomFor) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  ASSERT_EQ(
      M_SaveSong(controller->Song(), Volume(), "\\BACKUP\\PROJ07.TXT", Song::kFileTracks, 0, 1, 99),
      0)
      << log->Text();
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  controller->ArchiveFormat(0);
  controller->System()->Projects()->GetProject(kProject)->SelectedFlag(1);
  archiver->ProjectNumber(kProject);
  archiver->WaveFormat(0);
  auto ready = [&](unsigned long marked) {
    ASSERT_EQ(archiver->Reset(), 0);
    archiver->AddBlockCount(static_cast<int>(marked));
    ASSERT_EQ(archiver->Export(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->FormatFirstFlag(), 0);
    ASSERT_EQ(archiver->Confirm(1), 0);
    ASSERT_EQ(archiver->Ready(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
  };

  controller->Prefs()->ExportType(2);
  controller->Song()->AudioFormat(2);
  controller->Song()->SampleRate(48000);
  ASSERT_NO_FATAL_FAILURE(ready(48000));
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Adjust blocks marked to 00007d00 based on the target bit resolution"))
      << log->Text();
  EXPECT_TRUE(log->Has("Adjust blocks marked to 000072d8 based on the target sample rate"))
      << log->Text();
  EXPECT_TRUE(log->Has(" EXPORT in WAV format")) << log->Text();
  controller->Song()->AudioFormat(0);
  ASSERT_EQ(archiver->Abort(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << log->Text();

  // Twice the disk: refused before a file is written.
  controller->Prefs()->ExportType(0);
  Messages();
  ASSERT_NO_FATAL_FAILURE(ready(2 * 80 * 1024 * 2));
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL) << log->Text();
  EXPECT_TRUE(log->Has("Not enough space: ")) << log->Text();
  std::vector<std::string> const said = Messages();
  ASSERT_EQ(said.size(), 2u) << ::testing::PrintToString(said);
  EXPECT_EQ(said[0].substr(0, 16), "NOT ENOUGH SPACE");
  EXPECT_NE(said[1].find(" XTRA REQ'D"), std::string::npos) << said[1];
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
  EXPECT_EQ(ArchiveDir("/").find("EXPORT"), std::string::npos) << ArchiveDir("/");
}

TEST_F(ExportDiskTest, ADiskThatFillsDuringTheExportLeavesNoShortFile) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  exports->fillArchive = static_cast<int>(kArchiveDisk);
  StageAndExport();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(exports->filled);
  EXPECT_NE(archiver->ErrorCode(), 0) << log->Text();
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "   SCSI ERROR   |CANT EXPORT PROJ"), m.end())
      << ::testing::PrintToString(m);
  // The file that was cut short is gone, its working name too.
  EXPECT_TRUE(log->Has("T01-0001.WAV holds")) << log->Text();
  EXPECT_NE(ArchiveDir("/SONG_EXPORT").find("Audio Files"), std::string::npos);
  std::string const listing =
      Tool("/usr/bin/mdir", {"-i", archiveImage, "::/SONG_EXPORT/Audio Files"}).output;
  ASSERT_NE(listing.find("<DIR>"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("WAV"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("TMP"), std::string::npos) << listing;
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// The same for a stereo pair and an audio-CD file (the conversion chain):
// the file whose disk filled is not kept under its name, nor its working
// name, and the disk stays sound.
TEST_F(ExportDiskTest, AStereoFileWhoseDiskFillsIsNotKept) { FillDuringPairExport(1, "MIX.WAV"); }

TEST_F(ExportDiskTest, AnAudioCDFileWhoseDiskFillsIsNotKept) {
  FillDuringPairExport(2, "CD.WAV");
  EXPECT_TRUE(log->Has("Resample Ratio")) << "converted";
}

TEST_F(ExportDiskTest, FilesShortenedToTheRoomLeftKeepTheirHeadersTrue) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  ASSERT_NO_FATAL_FAILURE(LeaveRoom(28));
  StageAndExport();
  if (HasFatalFailure()) return;
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL) << log->Text();
  // The third track's file is cut to the room left, and its rest finds none.
  EXPECT_TRUE(log->Has("DetermineFileSize: reduce 000001400 to 000000800")) << log->Text();
  EXPECT_TRUE(log->Has("Export: no room on the medium for T03-0002.WAV")) << log->Text();
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "  DISK IS FULL  |"), m.end())
      << ::testing::PrintToString(m);
  // Every file kept is whole: soxi reads as many samples as its header says.
  std::string const listing =
      Tool("/usr/bin/mdir", {"-b", "-i", archiveImage, "::/SONG_EXPORT/Audio Files"}).output;
  int files = 0;
  for (size_t at = listing.find(".WAV"); at != std::string::npos;
       at = listing.find(".WAV", at + 1)) {
    size_t const begin = listing.rfind('/', at) + 1;
    std::string const name = listing.substr(begin, at + 4 - begin);
    std::string const host = temp + "/" + name;
    ASSERT_TRUE(Tool("/usr/bin/mcopy",
                     {"-n", "-i", archiveImage, "::/SONG_EXPORT/Audio Files/" + name, host})
                    .Succeeded());
    std::string const bytes = ReadHostFile(host);
    ASSERT_GT(bytes.size(), 44u) << name;
    unsigned long const declared = static_cast<unsigned char>(bytes[40]) |
                                   static_cast<unsigned char>(bytes[41]) << 8 |
                                   static_cast<unsigned char>(bytes[42]) << 16;
    EXPECT_EQ(declared, bytes.size() - 44) << name;
    EXPECT_EQ(std::atol(Shell("soxi -s '" + host + "'").c_str()), static_cast<long>(declared / 2))
        << name;
    files++;
  }
  EXPECT_GT(files, 0) << listing;
  EXPECT_EQ(listing.find("TMP"), std::string::npos) << listing;
}

TEST_F(ExportDiskTest, AStereoFileCutToTheRoomLeftGoesOnOnTheNextDisk) {
  MakeProject("SONG");
  if (HasFatalFailure()) return;
  LoadArchiveDisk();
  StartArchiver(static_cast<int>(kArchiveDisk));
  ASSERT_NO_FATAL_FAILURE(LeaveRoom(40));
  controller->ArchiveFileName("MIX.WAV");
  controller->Prefs()->ExportLeft(0);
  controller->Prefs()->ExportRight(1);
  stereo = true;
  StageAndExport();
  if (HasFatalFailure()) return;
  // The file cut to the room left ends the set step; the next one goes on.
  EXPECT_EQ(archiver->State(), Archiver::kSet) << log->Text();
  EXPECT_EQ(archiver->ErrorCode(), 0);
  EXPECT_TRUE(log->Has("Export: limit file size to 2 GB"));
  // The first file is whole; what it left of the disk is below the room an
  // export keeps, so the next file asks for the next disk.
  std::string const first = ArchiveFile("/MIX.WAV");
  ASSERT_GT(first.size(), 44u) << ArchiveDir("/") << log->Text();
  unsigned long const declared = static_cast<unsigned char>(first[40]) |
                                 static_cast<unsigned char>(first[41]) << 8 |
                                 static_cast<unsigned char>(first[42]) << 16;
  EXPECT_EQ(declared, first.size() - 44);
  ASSERT_EQ(archiver->Set(), 0);
  // The same disk is found again and offered for the rest.
  ASSERT_TRUE(WaitForAny({Archiver::kWaitingForTape, Archiver::kPaused, Archiver::kConfirming}))
      << archiver->State() << log->Text();
  // The export stands where the first file ended, to go on from there.
  EXPECT_FALSE(archiver->CurrentPosition().IsInvalid());
  EXPECT_EQ(static_cast<unsigned long>(archiver->CurrentPosition().Sample() - projecttest::kBias),
            declared / 4);
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "  DISK IS FULL  |"), m.end())
      << ::testing::PrintToString(m);
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

}  // namespace
}  // namespace archivertest
