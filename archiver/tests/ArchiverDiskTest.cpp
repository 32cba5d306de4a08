// A disk as the archive medium: a FAT image made by mkfs.vfat at a SCSI id,
// recognised as blank, foreign (FAT32 or audio) or an archive disk, and the
// catalogue of the legacy layout written into it and read back, with mtools
// as the independent reader.
#include <gtest/gtest.h>

#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "archiver/ArchiverTask.h"
#include "archiver/tests/ArchiverFatTest.h"
#include "tests/support/ArchiverFixture.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "tests/support/FatFixture.h"
#include "file/hfs/HFSVolume.h"
#include "tests/support/scsi/ImageTarget.h"
#include "model/DataSet.h"

namespace archiver_disk_test {

namespace {

using Task = ArchiverTask;

class ArchiverDiskTest : public archivertest::FatTasksTest {
 protected:
  void TearDown() override {
    archiver.reset();
    FatTasksTest::TearDown();
  }
  // A FAT32 image (with what mtools puts on it) mounted at the id, and the
  // archiver on it.
  void Disk(std::vector<std::vector<std::string>> const& tools = {}) {
    std::string const image = MakeImage(32, 40 * 1024);
    for (auto const& t : tools) {
      std::vector<std::string> args(t.begin() + 1, t.end());
      args.insert(args.begin(), {"-i", image});
      ASSERT_TRUE(Tool(t[0], args).Succeeded()) << t[0];
    }
    ASSERT_NE(MountImage(image), nullptr);
    Make();
  }
  void Make() {
    archiver = std::make_unique<ArchiverTask>();
    archiver->SaveVolume(&save);
    archiver->Device(static_cast<int>(kId));
  }
  std::string Mtools(std::string const& program, std::string const& arg) {
    platform::RunResult r = Tool(program, {"-i", path, arg});
    EXPECT_TRUE(r.Succeeded()) << program << " " << arg << ": " << r.errors;
    return r.output;
  }

  std::vector<std::string> Messages() { return archivertest::TakeMessages(*archiver); }
  // The explorer walked to the folder and into it, as the folder screen
  // does.
  static bool Enter(MoDirExplorer* explorer, char const* folder) {
    for (int more = explorer->SelectFirstFile(2); more == 0;
         more = explorer->SelectNextFile(2, false)) {
      char* name = nullptr;
      explorer->GetSelectionName(name);
      if (name != nullptr && std::strcmp(name, folder) == 0)
        return explorer->OpenCurrentDirectory() == 0;
    }
    return false;
  }

  archivertest::SaveVolume save;
  std::unique_ptr<ArchiverTask> archiver;
};

TEST_F(ArchiverDiskTest, TheMediumCheckTellsForeignAudioAndArchiveDisks) {
  std::string const empty = temp + "/empty";
  MakeHostFile(empty, "");
  struct Case {
    char const* name;
    std::vector<std::vector<std::string>> tools;
    int format;
    char const* logged;
  } const cases[] = {
      {"foreign", {}, Task::kFAT32Disk, "FAT32 disk detected"},
      {"audio", {{"/usr/bin/mmd", "::AUDIO"}}, Task::kAudioDisk, "AUDIO disk detected"},
      {"archive",
       {{"/usr/bin/mcopy", empty, "::!TAPE.002"}},
       Task::kArchiveMedium,
       "BACKUP disk #002 detected"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    Disk(c.tools);
    EXPECT_EQ(archiver->DiskBackupFlag(), 1);
    EXPECT_EQ(archiver->GetFormat(), c.format);
    EXPECT_TRUE(log->Has(c.logged)) << log->Text();
    if (c.format == Task::kArchiveMedium) {
      EXPECT_EQ(archiver->TapeNumber(), 2);
    }
  }
}

TEST_F(ArchiverDiskTest, ABlankDiskIsAssumedFromItsMissingPartition) {
  std::string const image = temp + "/blank.img";
  ASSERT_TRUE(sim::DiskTarget::CreateImage(image, 8 << 20));
  target = new fattest::RecordingTarget(kId, image);
  SCSI::InstallDevice(kId, target);
  fs->ResetVolume(kId);
  Make();
  EXPECT_EQ(archiver->GetFormat(), Task::kBlank);
  EXPECT_TRUE(log->Has("BLANK DISK ASSUMED")) << log->Text();
}

TEST_F(ArchiverDiskTest, TheCatalogueGoesIntoTheSetsFolderAndIsReadBack) {
  Disk();
  ASSERT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
  ::DataSet set;
  set.Name("Disk Session");
  set.StartBlock(4);
  set.BlockCount(64);
  set.TapeNumber(0);
  archiver->DataSetNumber(0);
  ASSERT_EQ(archiver->UpdateCatalog(&set, ".TMP", 2), 0) << log->Text();
  EXPECT_EQ(set.TapeStatus(), 2);
  // mtools sees the set's folder with its data-set file and end footer.
  std::string const listing = Mtools("/usr/bin/mdir", "::/DSET00");
  EXPECT_NE(listing.find("DSET00"), std::string::npos) << listing;
  EXPECT_NE(listing.find("TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("!END"), std::string::npos) << listing;
  std::string const text = Mtools("/usr/bin/mtype", "::/DSET00/DSET00.TXT");
  EXPECT_NE(text.find("Disk Session"), std::string::npos) << text;
  // A failed set is kept as ".BYE"; the read passes it over outside the
  // recover mode.
  ::DataSet failed;
  failed.Name("Broken Run");
  archiver->DataSetNumber(1);
  ASSERT_EQ(archiver->UpdateCatalog(&failed, ".TMP", 3), 0);
  EXPECT_NE(Mtools("/usr/bin/mdir", "::/DSET01").find("BYE"), std::string::npos);

  archiver->Mode(Task::kRestore);
  archiver->Catalog()->Reset();
  ASSERT_EQ(archiver->ReadCatalog(), 0) << log->Text();
  TapeCatalog* catalog = archiver->Catalog();
  ASSERT_EQ(catalog->SetCount(), 1) << log->Text();
  EXPECT_STREQ(catalog->DataSet(0)->Name(), "Disk Session");
  EXPECT_STREQ(catalog->SetDirName(0), "DSET00");
  EXPECT_EQ(archiver->DataEnd(), 4u + 64u + 2u);
  // In recover mode only the failed one is offered.
  archiver->Mode(Task::kRecover);
  catalog->Reset();
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  ASSERT_EQ(catalog->SetCount(), 1);
  EXPECT_STREQ(catalog->DataSet(0)->Name(), "Broken Run");
  EXPECT_EQ(catalog->DataSet(0)->TapeStatus(), 3);
}

// The folder chosen on a FAT disk: the archive keeps that folder's
// directory, the root's when none is chosen.
TEST_F(ArchiverDiskTest, TheArchiveDirectoryIsTheChosenFolderOfTheDisk) {
  Disk({{"/usr/bin/mmd", "::SETS"}});
  ASSERT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
  FileVolume* medium = fs->Volume(static_cast<int>(kId));
  MoDirExplorer* explorer = fs->SCSIExplr(static_cast<int>(kId));
  ASSERT_TRUE(medium != nullptr && explorer != nullptr);
  explorer->InitClear();
  explorer->InitExplorer("", "", 0, medium, 1);
  archiver->SetArchiveDir();
  EXPECT_EQ(archiver->ArchiveDirectory(), medium->RootDir());
  ASSERT_TRUE(Enter(explorer, "SETS"));
  archiver->SetArchiveDir();
  Directory* sets = archiver->ArchiveDirectory();
  ASSERT_NE(sets, nullptr) << archiver->ArchiveFolderPath();
  EXPECT_NE(sets, medium->RootDir());
  EXPECT_EQ(sets->Parent(), medium->RootDir());
  // Gone with the medium.
  archiver->Unload(1);
  EXPECT_EQ(archiver->ArchiveDirectory(), nullptr);
}

// An HFS disk made by hfsutils: its volume opens bare names in its current
// folder, which the archive points at the folder chosen, so a file there is
// found.
TEST_F(ArchiverDiskTest, AnHFSDiskIsPointedAtTheChosenFolder) {
  std::string const image = temp + "/mac.img";
  ASSERT_TRUE(sim::ImageTarget::CreateImage(image, 8192LL * 512));
  std::string const wav = temp + "/take.wav";
  archivertest::Shell("sox -n -r 48000 -b 16 -c 1 '" + wav + "' synth 0.1 sine 440");
  std::string const home = "HOME='" + temp + "' ";
  ASSERT_EQ(archivertest::Shell(home + "hformat -l MACDISK '" + image + "' >/dev/null && " + home +
                                "hmkdir SONGS && " + home + "hcopy -r '" + wav +
                                "' :SONGS:TAKE.WAV && " + home + "humount >/dev/null && echo ok"),
            "ok\n");
  SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image));
  HFSVolume::Register();
  fs->ResetVolume(kId);
  FileVolume* medium = fs->Volume(static_cast<int>(kId));
  ASSERT_NE(dynamic_cast<HFSVolume*>(medium), nullptr);
  ASSERT_EQ(medium->Mount(0), 0);
  Make();
  EXPECT_EQ(archiver->GetFormat(), Task::kHFSDisk);
  MoDirExplorer* explorer = fs->SCSIExplr(static_cast<int>(kId));
  ASSERT_NE(explorer, nullptr);
  explorer->InitClear();
  explorer->InitExplorer("", "", 0, medium, 1);
  ASSERT_TRUE(Enter(explorer, "SONGS"));
  // Mounted again between the choice and the operation (an unload by the
  // medium check does that), the volume stands at its root.
  medium->Unmount(1);
  ASSERT_EQ(medium->Mount(0), 0);
  archiver->SetArchiveDir();
  CImportFileData info;
  EXPECT_EQ(archiver->ReadChunks("TAKE.WAV", &info, 0, 0, 0, true, false), 0) << log->Text();
  archiver->CloseOpenFile();
  // Back at the root the file is not there.
  explorer->InitClear();
  explorer->InitExplorer("", "", 0, medium, 1);
  archiver->SetArchiveDir();
  EXPECT_NE(archiver->ReadChunks("TAKE.WAV", &info, 0, 0, 0, true, false), 0);
  archiver->CloseOpenFile();
  medium->Unmount(1);
  FileSystem::RegisterHFS(nullptr);
}

}  // namespace

namespace {

// A DVD-RAM drive (a drive for DVD-RAM only) holding a FAT disc of 2048-byte
// sectors. (mtools does not read such a disc; fsck.vfat does.)
class ArchiverDvdRamTest : public ArchiverDiskTest {
 protected:
  void DvdRam(std::vector<std::vector<std::string>> const& tools = {}) {
    std::string const image = temp + "/dvdram.img";
    ::unlink(image.c_str());
    platform::RunResult r = Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-S", "2048", "-n",
                                                         "DVDRAM", "-C", image, "65536"});
    ASSERT_TRUE(r.Succeeded()) << r.output << r.errors;
    for (auto const& t : tools) {
      std::vector<std::string> args(t.begin() + 1, t.end());
      args.insert(args.begin(), {"-i", image});
      ASSERT_TRUE(Tool(t[0], args).Succeeded()) << t[0];
    }
    path = image;
    sim::ImageTarget::Options options;
    options.deviceType = SCSIDevice::kOptical;
    options.blockLength = 2048;
    options.vendor = "MATSHITA";
    options.product = "LF-D200";
    options.dvdRamDisc = true;
    SCSI::InstallDevice(kId, new sim::ImageTarget(kId, image, options));
    auto* mounted = new Fat32Volume(kId, 0);
    ASSERT_TRUE(fattest::PutVolume(fs, kId, mounted));
    kind = FileSystem::VolFileSysType(kId);
    FileSystem::VolFileSysType(kId, FileSystem::kFAT32);
    ASSERT_EQ(mounted->Mount(0), 0) << log->Text();
    Make();
  }
  void TearDown() override {
    if (kind != -2) FileSystem::VolFileSysType(kId, kind);
    ArchiverDiskTest::TearDown();
  }
  int kind = -2;
};

TEST_F(ArchiverDvdRamTest, ADvdRamIsCheckedAndCarriesTheCatalogue) {
  DvdRam();
  EXPECT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
  // The start header makes it an archive disc, number 1.
  archiver->TapeNumber(1);
  ASSERT_EQ(archiver->WriteStartHeader(), 0);
  archiver->TapeNumber(0);
  EXPECT_EQ(archiver->DiskBackupFlag(), 1);
  EXPECT_EQ(archiver->GetFormat(), Task::kArchiveMedium);
  EXPECT_EQ(archiver->TapeNumber(), 1);
  ::DataSet set;
  set.Name("Disc Session");
  set.StartBlock(4);
  set.BlockCount(8);
  archiver->DataSetNumber(0);
  ASSERT_EQ(archiver->UpdateCatalog(&set, ".TMP", 2), 0) << log->Text();
  // The disc's file system stays sound for fsck.vfat.
  platform::RunResult const check = Tool("/usr/sbin/fsck.vfat", {"-n", path});
  EXPECT_TRUE(check.Succeeded()) << check.output << check.errors;
  archiver->Mode(Task::kRestore);
  archiver->Catalog()->Reset();
  ASSERT_EQ(archiver->ReadCatalog(), 0);
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  EXPECT_STREQ(archiver->Catalog()->DataSet(0)->Name(), "Disc Session");
}

}  // namespace

namespace {

// A disk that stops taking writes after a number of them.
class FailingTarget : public fattest::RecordingTarget {
 public:
  using RecordingTarget::RecordingTarget;
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    if (left >= 0 && left-- == 0) return 19;
    return RecordingTarget::WriteBlocks(first, length, count, buffer);
  }
  int left = -1;
};

TEST_F(ArchiverDiskTest, AFailedRewriteKeepsTheGoodCatalogueFile) {
  Disk();
  ASSERT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
  ::DataSet set;
  set.Name("Good Session");
  archiver->DataSetNumber(0);
  ASSERT_EQ(archiver->UpdateCatalog(&set, ".TMP", 2), 0);
  ASSERT_EQ(archiver->UpdateCatalog(&set, ".TMP", 2), 0);  // rewritten in place
  std::string const good = Mtools("/usr/bin/mtype", "::/DSET00/DSET00.TXT");
  ASSERT_NE(good.find("Good Session"), std::string::npos);
  // The disk fails the next rewrite part of the way through.
  auto* failing = new FailingTarget(kId, path);
  SCSI::InstallDevice(kId, failing);
  failing->left = 2;
  set.Name("Lost Session");
  EXPECT_NE(archiver->UpdateCatalog(&set, ".TMP", 2), 0);
  EXPECT_EQ(archiver->ErrorCode(), ERR_FILE_NOT_FOUND);
  auto const shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "CANT UPDATE FILE|");
  EXPECT_TRUE(log->Has("Can't update catalog"));
  EXPECT_EQ(Mtools("/usr/bin/mtype", "::/DSET00/DSET00.TXT"), good);
}

}  // namespace

}  // namespace archiver_disk_test
