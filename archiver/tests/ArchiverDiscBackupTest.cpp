// Backups to a DVD-RAM in the simulated optical drive and to another
// recorder audio disk, both disk-like media: a project of four tracks with
// edits, an undo level and a locate point goes out, its disk is replaced by
// a fresh one and the project comes back sample for sample. A set too big
// for one disc asks for the next one and goes on there.
#include <algorithm>

#include "ErrorCodes.h"
#include "tests/support/ArchiverProjectFixture.h"

namespace archivertest {
namespace archiver_disc_backup_test {
namespace {

using Task = ArchiverTask;

class DiscBackupTest : public ProjectArchiveTest {
 protected:
  static constexpr unsigned kDisc = 5;

  void SetUp() override {
    ProjectArchiveTest::SetUp();
    // The disc's clusters are 2 KB (one sector), so the audio disk's are
    // too: a set restores only onto a disk of its cluster size.
    AudioDisk("audio2k.img", 24 * 1024);
  }
  void TearDown() override {
    archiver.reset();
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDisc));
    ProjectArchiveTest::TearDown();
  }

  // A FAT16 audio disk of 2 KB clusters with the recorder's folders, as
  // volume 0; a machine that knows no project yet.
  void AudioDisk(std::string const& name, int kilobytes) {
    image = temp + "/" + name;
    ::unlink(image.c_str());
    platform::RunResult r =
        Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "4", "-S", "512", "-n",
                                     "AUDIOVOL", "-C", image, std::to_string(kilobytes)});
    ASSERT_TRUE(r.Succeeded()) << r.output << r.errors;
    for (char const* folder : {"AUDIO", "PROJECTS", "RECOVERY", "BACKUP", "RESTORE"})
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, std::string("::") + folder}).Succeeded());
    Mount(image);
    files->volume = engine->volume;
    files->next = 0x200;
    bytes = Volume()->BytesPerAudioCluster();
    ASSERT_EQ(bytes, 2048u);
    FileSystem::BytesPerCluster(static_cast<int>(bytes));
    spc = static_cast<long long>(FileSystem::SamplesPerCluster(FileSystem::ByteRatio()));
    ASSERT_NO_FATAL_FAILURE(StartOnFreshVolume(Volume()));
  }

  // A blank DVD-RAM disc: FAT32 of 2048-byte sectors.
  std::string MakeDisc(std::string const& name, int kilobytes) {
    std::string const file = temp + "/" + name;
    ::unlink(file.c_str());
    platform::RunResult r =
        Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-S", "2048", "-s", "1", "-n", "DVDRAM",
                                     "-C", file, std::to_string(kilobytes)});
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    return file;
  }
  // The disc in the optical drive at kDisc under the "dvd-ram" profile:
  // the drive installed with the first, the others changed in it.
  void InsertDisc(std::string const& file) {
    discImage = file;
    if (disc != nullptr) {
      ASSERT_TRUE(disc->Insert(file));
      return;
    }
    sim::OpticalTarget::Profile const* profile = sim::OpticalTarget::FindProfile("dvd-ram");
    ASSERT_NE(profile, nullptr);
    Serve(std::make_shared<sim::OpticalTarget>(*profile, discImage));
  }
  // Another recorder's audio disk (its \AUDIO folder holding a take of
  // its own) in a removable drive at kDisc.
  void InsertAudioDisk() {
    discImage = temp + "/other-audio.img";
    ::unlink(discImage.c_str());
    ASSERT_TRUE(Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "16", "-s", "4", "-S", "512", "-n",
                                             "OTHERDISK", "-C", discImage, "80000"})
                    .Succeeded());
    std::string const own = temp + "/own.snd";
    MakeHostFile(own, std::string(6000, 'O'));
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", discImage, "::AUDIO"}).Succeeded());
    ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", discImage, own, "::AUDIO/00000301.SND"}).Succeeded());
    sim::ScsiTarget::Identity identity;
    identity.removable = true;
    identity.product = "AUDIO DISK";
    Serve(std::make_shared<sim::DiskTarget>(identity, discImage));
  }
  void Serve(std::shared_ptr<sim::DiskTarget> target) {
    platform::DeviceRegistry::Get().Unregister(sim::ScsiTarget::Path(kDisc));
    disc = std::move(target);
    ASSERT_EQ(platform::DeviceRegistry::Get().Register(sim::ScsiTarget::Path(kDisc), disc), B_OK);
    ASSERT_NE(SCSI::Scan(kDisc), nullptr);
    FileSystem::VolFileSysType(kDisc, FileSystem::kFAT32);
  }

  // fsck.fat's check of a medium, with the path of every file on it.
  std::string CheckedListing(std::string const& file) {
    platform::RunResult r = Tool("/usr/sbin/fsck.fat", {"-n", "-l", file});
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    return r.output;
  }

  // An undo level on track 1: before the last edit the track played an
  // earlier take that only the undo level still uses.
  void AddUndoLevel() {
    takes[0x1FF] = MakeTake(0x1FF, 3, 71);
    controller->Prefs()->CurProject(kProject);
    ASSERT_EQ(controller->LoadProject(kProject, 1, nullptr, 0, 0), 0) << log->Text();
    Song* song = controller->Song();
    song->UndoDimension(10);
    song->UndoLevel(1);
    song->UndoOperation(0, 5);  // a move
    song->UndoCurSample(0, SampleNumber(projecttest::kBias + 2 * spc));
    song->UndoList(0, 1, new RegionList(10));
    song->UndoList(0, 1)->AddTail(new Region(SampleNumber(projecttest::kBias), FileID(0x1FF),
                                             SampleNumber(0), SampleNumber(3 * spc)),
                                  1);
    ASSERT_EQ(controller->SaveProject(kProject, 1, 0), 0) << log->Text();
    signature = Regions(kProject);
    undo = UndoLevels(kProject);
    ASSERT_NE(undo.find(Digest(takes[0x1FF])), std::string::npos) << undo;
  }
  // The used undo levels of a project as loaded from the disk now: each
  // level's operation, position and regions with their files' bytes.
  std::string UndoLevels(int project) {
    EXPECT_EQ(controller->LoadProject(project, 0, nullptr, 1, 0), 0) << log->Text();
    Song* song = controller->TempSong();
    std::string out;
    for (int level = 0; level < song->UndoDimension(); level++) {
      if (song->UndoOperation(level) == 0) continue;
      out += "level " + std::to_string(song->UndoOperation(level)) + "@" +
             std::to_string(song->UndoCurSample(level).Sample()) + ":";
      for (int t = 0; t < 24; t++) {
        RegionList* l = song->UndoList(level, t);
        if (l == nullptr) continue;
        for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
          Region* r = l->GetNext(p);
          out += std::to_string(t) + ":" + std::to_string(r->StartSample().Sample()) + "+" +
                 std::to_string(r->Length().Sample()) + "=" + Digest(TakeBytes(r->File().ID())) +
                 ";";
        }
      }
    }
    return out;
  }

  // The archiver parked waiting for the next medium, and the messages that
  // asked for it.
  std::vector<std::string> AwaitNextMedium() {
    EXPECT_TRUE(WaitForState(Archiver::kPaused)) << archiver->State() << log->Text();
    return Messages();
  }
  // A backup of the set begun on `disc` that fills it: the archiver asks
  // for the next disc, saying the first is full.
  void BackUpUntilTheFirstDiscIsFull(std::string const& disc) {
    InsertDisc(disc);
    StartArchiver(static_cast<int>(kDisc));
    MarkForBackup(3);
    ASSERT_NO_FATAL_FAILURE(StartSetStep());
    std::vector<std::string> const asked = AwaitNextMedium();
    EXPECT_NE(std::find(asked.begin(), asked.end(), "DISK 1 IS FULL!|"), asked.end())
        << ::testing::PrintToString(asked) << log->Text();
  }
  // The drive takes the next disc; the archiver checks it and the dialog
  // confirms it.
  void NextDiscConfirmed() {
    ASSERT_EQ(archiver->Resume(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
    ASSERT_EQ(archiver->Confirm(1), 0);
    ASSERT_EQ(archiver->Ready(), 0);
  }

  // Everything the project was, from the disk now.
  void ExpectRestored(int restored) {
    EXPECT_EQ(Regions(restored), signature) << log->Text();
    EXPECT_EQ(UndoLevels(restored), undo) << log->Text();
    platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
    EXPECT_TRUE(check.Succeeded()) << check.output;
  }

  // The backup restored onto a fresh audio disk of 2 KB clusters, and
  // found whole there.
  void RestoreOntoFreshDisk() {
    ASSERT_NO_FATAL_FAILURE(AudioDisk("fresh2k.img", 24 * 1024));
    ASSERT_NO_FATAL_FAILURE(RunRestore());
    int const restored = MergeRestored("FOUR TRACKS");
    ASSERT_NE(restored, 0) << log->Text();
    ExpectRestored(restored);
  }

  std::string discImage;
  std::shared_ptr<sim::DiskTarget> disc;
  std::string undo;
};

TEST_F(DiscBackupTest, ADvdRamBackupRestoresTheProjectWithItsUndoLevel) {
  MakeProject("FOUR TRACKS");
  AddUndoLevel();
  if (HasFatalFailure()) return;
  InsertDisc(MakeDisc("dvdram.img", 16 * 1024));
  StartArchiver(static_cast<int>(kDisc));
  EXPECT_EQ(archiver->DiskBackupFlag(), 1);
  EXPECT_EQ(archiver->DeviceType(), 5u);
  controller->ArchiveDirName("DSET00");
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;

  // fsck.fat finds the disc sound: the start header in its root, the set's
  // folder with its data-set file, project and every take.
  std::string const listing = CheckedListing(discImage);
  for (char const* name : {"/!TAPE.000", "/DSET00/DSET00.TXT", "/DSET00/PROJ07.TXT",
                           "/DSET00/!END.000", "/DSET00/000001ff.snd"})
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  for (auto const& [id, bytesOf] : takes) {
    char name[24];
    std::snprintf(name, sizeof name, "/DSET00/%08lx.snd", id);
    EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
  }

  ASSERT_NO_FATAL_FAILURE(RestoreOntoFreshDisk());
}

// The mount locks the disc in the drive; an eject lets go of it and
// leaves the drive empty, so that the next disc can go in.
TEST_F(DiscBackupTest, AnEjectedDiscLeavesTheDrive) {
  InsertDisc(MakeDisc("eject.img", 8 * 1024));
  StartArchiver(static_cast<int>(kDisc));
  ASSERT_EQ(archiver->GetFormat(), Task::kFAT32Disk);
  archiver->Eject(0);
  EXPECT_FALSE(log->Has("Can't unlock tape")) << log->Text();
  EXPECT_EQ(archiver->ErrorCode(), 0);
  EXPECT_EQ(SCSI::TapeStatus(kDisc), 0);  // no medium
}

// Another recorder's audio disk as the archive medium: the set goes into
// its own folder beside that disk's audio, which stays as it was.
TEST_F(DiscBackupTest, AnAudioDiskTakesTheBackupBesideItsOwnAudio) {
  MakeProject("FOUR TRACKS");
  AddUndoLevel();
  if (HasFatalFailure()) return;
  InsertAudioDisk();
  if (HasFatalFailure()) return;
  StartArchiver(static_cast<int>(kDisc));
  EXPECT_EQ(archiver->GetFormat(), Task::kAudioDisk);
  controller->ArchiveDirName("DSET00");
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;

  // mtools reads every take back byte for byte; the disk's own take is
  // untouched and fsck.fat finds the disk sound.
  auto read = [&](std::string const& file) {
    std::string const host = temp + "/read.bin";
    ::unlink(host.c_str());
    return Tool("/usr/bin/mcopy", {"-n", "-i", discImage, "::" + file, host}).Succeeded()
               ? ReadHostFile(host)
               : std::string("<none>");
  };
  for (auto const& [id, bytesOf] : takes) {
    char name[24];
    std::snprintf(name, sizeof name, "/DSET00/%08lx.snd", id);
    EXPECT_EQ(Digest(read(name)), Digest(bytesOf)) << name;
  }
  EXPECT_EQ(read("/AUDIO/00000301.SND"), std::string(6000, 'O'));
  CheckedListing(discImage);

  ASSERT_NO_FATAL_FAILURE(RestoreOntoFreshDisk());
  EXPECT_EQ(read("/AUDIO/00000301.SND"), std::string(6000, 'O'));
}

// A set larger than the disc: the take that does not fit in what is left
// goes whole onto a second disc, which the archiver asks for; the restore
// reads both discs in turn.
TEST_F(DiscBackupTest, ASetGoesOnOnTheNextDiscAndRestoresFromBoth) {
  MakeProject("FOUR TRACKS", 1300);
  AddUndoLevel();
  if (HasFatalFailure()) return;
  std::string const first = MakeDisc("first.img", 8 * 1024),
                    second = MakeDisc("second.img", 8 * 1024);
  // The first disc is full: it is ejected and the next one asked for.
  ASSERT_NO_FATAL_FAILURE(BackUpUntilTheFirstDiscIsFull(first));
  EXPECT_STREQ(archiver->Status(), "INSERT NEWDISK");

  InsertDisc(second);
  NextDiscConfirmed();
  ASSERT_NO_FATAL_FAILURE(FinishSets());
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();

  // Each disc is sound and carries the set's files; each take is on one of
  // them only, and the first disc's set says it goes on.
  std::string const one = CheckedListing(first), two = CheckedListing(second);
  EXPECT_NE(one.find("/!TAPE.000"), std::string::npos) << one;
  EXPECT_NE(two.find("/!TAPE.001"), std::string::npos) << two;
  EXPECT_NE(one.find("/DSET00/!CONT.000"), std::string::npos) << one;
  for (std::string const* listing : {&one, &two})
    EXPECT_NE(listing->find("/DSET00/PROJ07.TXT"), std::string::npos) << *listing;
  int onSecond = 0;
  for (auto const& [id, bytesOf] : takes) {
    char name[24];
    std::snprintf(name, sizeof name, "/DSET00/%08lx.snd", id);
    bool const a = one.find(name) != std::string::npos, b = two.find(name) != std::string::npos;
    EXPECT_NE(a, b) << name;
    onSecond += b ? 1 : 0;
  }
  EXPECT_GT(onSecond, 0);

  // The restore starts on the first disc and asks for the second.
  AudioDisk("fresh2k.img", 24 * 1024);
  InsertDisc(first);
  StartRestore();
  if (HasFatalFailure()) return;
  AwaitNextMedium();
  EXPECT_STREQ(archiver->Status(), "INSERT DISK 2") << log->Text();
  InsertDisc(second);
  ASSERT_EQ(archiver->Resume(), 0);
  ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << archiver->State() << log->Text();
  if (archiver->State() == Archiver::kSet) {
    ASSERT_EQ(archiver->Set(), 0);
    ASSERT_TRUE(WaitForAny({Archiver::kSet, Archiver::kIdle})) << log->Text();
  }
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  int const restored = MergeRestored("FOUR TRACKS");
  ASSERT_NE(restored, 0) << log->Text();
  ExpectRestored(restored);
}

// A take larger than a whole empty disc: the first disc, which may hold
// other sets, asks for the next; on that one, formatted and empty, no disc
// of the size would take it, so the backup says so and stops instead of
// asking for disc after disc, and the set is marked abandoned there.
TEST_F(DiscBackupTest, ATakeLargerThanAnEmptyDiscStopsTheBackupSayingSo) {
  MakeProject("BIG TAKES", 1300);
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(BackUpUntilTheFirstDiscIsFull(MakeDisc("small.img", 2 * 1024)));

  InsertDisc(MakeDisc("second.img", 2 * 1024));
  NextDiscConfirmed();
  ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForAny({Archiver::kBackingUpFiles, Archiver::kPaused}))
      << archiver->State() << log->Text();
  ASSERT_EQ(archiver->State(), Archiver::kBackingUpFiles) << log->Text();
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL) << log->Text();
  std::vector<std::string> const said = Messages();
  EXPECT_NE(std::find(said.begin(), said.end(), "FILE TOO LARGE| FOR ONE DISK"), said.end())
      << ::testing::PrintToString(said) << log->Text();
  for (std::string const& m : said) EXPECT_EQ(m.find("IS FULL"), std::string::npos) << m;
  EXPECT_TRUE(log->Has("won't fit on an empty DISK of ")) << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
  EXPECT_NE(CheckedListing(discImage).find("/DSET00/DSET00.BYE"), std::string::npos);
}

}  // namespace
}  // namespace archiver_disc_backup_test
}  // namespace archivertest
