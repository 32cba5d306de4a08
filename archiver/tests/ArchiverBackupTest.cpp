// A project of four tracks backed up from a real audio disk to the
// simulated tape and to an archive disk, read back by GNU tar and mtools,
// and restored onto a fresh audio disk where every take is the same bytes.
#include <algorithm>

#include "MorvuSwitches.h"
#include "tests/support/ArchiverProjectFixture.h"

namespace archivertest {
namespace archiver_backup_test {
namespace {

using Task = ArchiverTask;

class BackupTest : public ProjectArchiveTest {
 protected:
  void TearDown() override {
    MORVU_grafixWaveFlag = 0;
    ProjectArchiveTest::TearDown();
  }
  // GNU tar's view of the tape's data partition.
  std::string TarFile() {
    std::string const file = temp + "/data.tar";
    std::ofstream(file, std::ios::binary) << TapeData(tapeImage);
    return file;
  }
  // The project's four tracks backed up to the archive disk, in SESSION1.
  void BackUpToArchiveDisk() {
    LoadArchiveDisk();
    StartArchiver(static_cast<int>(kArchiveDisk));
    controller->ArchiveDirName("SESSION1");
    MarkForBackup(4);
    RunBackup();
  }
  // A backup to tape in the archive format, read by GNU tar, restored onto
  // a fresh disk.
  void BackUpToTapeAndRestore(int format) {
    MakeProject("FOUR TRACKS");
    LoadTape();
    StartArchiver(static_cast<int>(kTape));
    MarkForBackup(format);
    RunBackup();
    if (HasFatalFailure()) return;

    // GNU tar lists the framing entry, the set's files and every take, and
    // gives each take back byte for byte.
    std::string const tar = TarFile();
    std::string const listing = Shell("tar -tif " + tar);
    for (char const* name : {"!TAPE.000", "DSET00.TXT", "PROJ07.TXT"})
      EXPECT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;
    for (auto const& [id, bytes] : takes) {
      char name[16];
      std::snprintf(name, sizeof name, "%08lx.snd", id);
      EXPECT_EQ(Digest(Shell("tar -xiOf " + tar + " " + name)), Digest(bytes)) << name;
    }
    // The catalogue partition names the set.
    std::string const cat = temp + "/cat.tar";
    std::ofstream(cat, std::ios::binary) << TapeData(sim::TapeTarget::PartitionPath(tapeImage));
    EXPECT_NE(Shell("tar -tif " + cat).find("DSET00.TXT"), std::string::npos);
    // Nothing on the audio disk changed but the marks.
    for (auto const& [id, bytes] : takes) EXPECT_EQ(Digest(TakeBytes(id)), Digest(bytes));
    EXPECT_EQ(Regions(kProject), signature);

    // The project comes back onto a new disk.
    FreshDisk();
    RunRestore();
    if (HasFatalFailure()) return;
    // The catalogue read back tells the set complete.
    EXPECT_EQ(archiver->Catalog()->DataSet(0)->TapeStatus(), 2);
    EXPECT_EQ(archiver->RestoredDataFlag(), 1);
    int const restored = MergeRestored("FOUR TRACKS");
    ASSERT_NE(restored, 0) << log->Text();
    EXPECT_EQ(Regions(restored), signature) << log->Text();
    platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
    EXPECT_TRUE(check.Succeeded()) << check.output;
  }
};

TEST_F(BackupTest, ATapeBackupIsReadByTarAndRestoresOntoAFreshDisk) { BackUpToTapeAndRestore(3); }

// The disks' folder form chosen for a tape: a tape has one layout, which
// starts with its header, so the restore finds the set again.
TEST_F(BackupTest, AFolderFormBackupToTapeWritesTheTapeLayout) {
  BackUpToTapeAndRestore(4);
  EXPECT_EQ(archiver->Catalog()->DataSet(0)->BackupFormat(), 3);
}

TEST_F(BackupTest, ADiskBackupKeepsItsFoldersAndRestoresOntoAFreshDisk) {
  MakeProject("FOUR TRACKS");
  BackUpToArchiveDisk();
  if (HasFatalFailure()) return;

  // mtools finds the set's folders, its data-set file and every take,
  // byte for byte.
  std::string const system = ArchiveDir("/SESSION1/MORVU System Files");
  EXPECT_NE(system.find("DSET.TXT"), std::string::npos) << system << log->Text();
  EXPECT_NE(system.find("PROJ007-"), std::string::npos) << system;
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_EQ(Digest(ArchiveFile(std::string("/SESSION1/Audio Files/") + name)), Digest(bytes))
        << name;
  }
  platform::RunResult const archived = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(archived.Succeeded()) << archived.output;

  FreshDisk();
  RunRestore();
  if (HasFatalFailure()) return;
  int const restored = MergeRestored("FOUR TRACKS");
  ASSERT_NE(restored, 0) << log->Text();
  EXPECT_EQ(Regions(restored), signature) << log->Text();
}

// A backup that needs a second tape asks for it and goes on there with the
// files not yet written; the restore reads both tapes in turn.
TEST_F(BackupTest, ABackupGoesOnOnTheNextTape) {
  MakeProject("FOUR TRACKS", 1000);
  LoadTape(23LL << 20);  // 20 MB of it the catalogue partition
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  ASSERT_NO_FATAL_FAILURE(StartSetStep());
  // The first tape is full: the user is asked for the next.
  ASSERT_TRUE(WaitForAny({Archiver::kWaitingForTape, Archiver::kPaused}))
      << archiver->State() << log->Text();
  std::vector<std::string> const asked = Messages();
  bool full = false;
  for (auto const& m : asked) full = full || m.rfind("TAPE 1 IS FULL!", 0) == 0;
  EXPECT_TRUE(full) << log->Text();
  std::string const first = TapeData(tapeImage);
  // The second tape.
  SwapTape(temp + "/second.tap");
  ASSERT_EQ(archiver->Resume(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->Confirm(1), 0);
  ASSERT_EQ(archiver->Ready(), 0);
  ASSERT_NO_FATAL_FAILURE(FinishSets());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  // Each take is on exactly one of the tapes, whole; the set's files on both.
  std::string const one = temp + "/one.tar", two = temp + "/two.tar";
  std::ofstream(one, std::ios::binary) << first;
  std::ofstream(two, std::ios::binary) << TapeData(tapeImage);
  for (std::string const& tar : {one, two})
    EXPECT_NE(Shell("tar -tif " + tar).find("PROJ07.TXT"), std::string::npos) << tar;
  for (auto const& [id, bytesOf] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    std::string const a = Shell("tar -tif " + one), b = Shell("tar -tif " + two);
    bool const onOne = a.find(name) != std::string::npos, onTwo = b.find(name) != std::string::npos;
    EXPECT_NE(onOne, onTwo) << name;
    EXPECT_EQ(Digest(Shell("tar -xiOf " + (onOne ? one : two) + " " + name)), Digest(bytesOf))
        << name;
  }
}

// With the waveform display on, the volume's overview map and overview go
// to the tape behind the takes, named in upper case, byte for byte, and
// come back from it with the set.
TEST_F(BackupTest, ATapeBackupCarriesTheWaveformFiles) {
  MakeProject("FOUR TRACKS");
  ASSERT_EQ(Volume()->CreateDir("\\WAVEFORM", 0, false), 0);
  std::string const map(3000, 'M');
  std::string const overview = std::string(5000, 'W') + "end of overview";
  WriteVolumeFile("\\BACKUP\\PWAVE00.BIN", map);
  WriteVolumeFile("\\WAVEFORM\\WAVE00.RAW", overview);
  if (HasFatalFailure()) return;
  MORVU_grafixWaveFlag = 1;
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;
  std::string const tar = TarFile();
  std::string const listing = Shell("tar -tif " + tar);
  // After the last take.
  EXPECT_GT(listing.find("PWAVE00.BIN"), listing.rfind(".snd")) << listing;
  EXPECT_GT(listing.find("WAVE00.RAW"), listing.find("PWAVE00.BIN")) << listing;
  EXPECT_TRUE(Shell("tar -xiOf " + tar + " PWAVE00.BIN") == map);
  EXPECT_TRUE(Shell("tar -xiOf " + tar + " WAVE00.RAW") == overview);
  // The tape still ends where the catalogue says: the takes come back.
  for (auto const& [id, bytes] : takes) {
    char name[16];
    std::snprintf(name, sizeof name, "%08lx.snd", id);
    EXPECT_EQ(Digest(Shell("tar -xiOf " + tar + " " + name)), Digest(bytes)) << name;
  }

  // The restore brings both into \RESTORE, where the merge reads the
  // overviews of the restored takes from.
  FreshDisk();
  RunRestore();
  if (HasFatalFailure()) return;
  EXPECT_EQ(archiver->WaveformFlag(), 1);
  EXPECT_TRUE(Extract("/RESTORE/PWAVE00.BIN") == map);
  EXPECT_TRUE(Extract("/RESTORE/WAVE00.RAW") == overview);
  ASSERT_NE(MergeRestored("FOUR TRACKS"), 0) << log->Text();
  EXPECT_NE(std::find(files->waves.begin(), files->waves.end(), "restore 0 volume map"),
            files->waves.end())
      << ::testing::PrintToString(files->waves);
}

// On a disk the set carries the notes documents of its project and of the
// audio disk in their own folders; an overview without its cluster map is
// left behind with a log line, and the backup still ends well.
TEST_F(BackupTest, ADiskBackupCarriesTheNotesDocuments) {
  MakeProject("FOUR TRACKS");
  ASSERT_EQ(Volume()->CreateDir("\\WAVEFORM", 0, false), 0);
  WriteVolumeFile("\\WAVEFORM\\WAVE00.RAW", std::string(4000, 'W'));
  if (HasFatalFailure()) return;
  MORVU_grafixWaveFlag = 1;
  BackUpToArchiveDisk();
  if (HasFatalFailure()) return;

  auto only = [&](std::string const& folder) {
    std::string const listing = ArchiveDir(folder);
    std::string const first = listing.substr(0, listing.find('\n'));
    EXPECT_EQ(listing.find('\n'), listing.size() - 1) << listing;  // one file
    std::string const path = first.substr(0, first.find('\r'));
    return path.rfind("::", 0) == 0 ? path.substr(2) : path;
  };
  std::string const notes = only("/SESSION1/Project Info Files");
  EXPECT_NE(notes.find("/FOUR TRACKS_"), std::string::npos) << notes;
  EXPECT_NE(notes.find("P007.TXT"), std::string::npos) << notes;
  std::string const project = ArchiveFile(notes);
  EXPECT_EQ(project.rfind("Project Notes", 0), 0u) << project;
  EXPECT_NE(project.find("Project Number:   7"), std::string::npos) << project;
  EXPECT_NE(project.find("Project Name (Song Title): FOUR TRACKS"), std::string::npos) << project;
  std::string const disk = ArchiveFile(only("/SESSION1/Disk Info File"));
  EXPECT_EQ(disk.rfind("SCSI ID", 0), 0u) << disk;

  std::string const system = ArchiveDir("/SESSION1/MORVU System Files");
  EXPECT_EQ(system.find("WAVE00"), std::string::npos) << system;
  EXPECT_TRUE(log->Has("No PWAVE file entry \\BACKUP\\PWAVE00.BIN for volume 0")) << log->Text();
  platform::RunResult const archived = Tool("/usr/sbin/fsck.fat", {"-n", archiveImage});
  EXPECT_TRUE(archived.Succeeded()) << archived.output;
}

// A set of two projects on the tape; the restore of one of them alone
// brings back that project and its takes, and nothing of the other.
TEST_F(BackupTest, OneProjectOfASetOfTwoIsRestoredAlone) {
  MakeProject("FOUR TRACKS");
  if (HasFatalFailure()) return;
  constexpr int kOther = 8;
  std::string const other = MakeTake(0x111, 5, 99);
  Project* entry = controller->System()->Projects()->GetProject(kOther);
  entry->Name("OTHER SONG");
  entry->Timestamp();
  controller->Prefs()->CurProject(kOther);
  ASSERT_EQ(controller->LoadProject(kOther, 1, nullptr, 0, 0), 0) << log->Text();
  if (controller->Song()->RegionList(0) == nullptr)
    controller->Song()->RegionList(0, new RegionList(10));
  controller->Song()->RegionList(0)->DestroyAll();
  controller->Song()->RegionList(0)->AddTail(
      new Region(SampleNumber(projecttest::kBias), FileID(0x111), SampleNumber(0),
                 SampleNumber(5 * spc)),
      1);
  ASSERT_EQ(controller->SaveProject(kOther, 1, 0), 0) << log->Text();
  ASSERT_EQ(controller->SaveSystem(0), 0);
  std::string const otherSignature = Regions(kOther);

  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  if (HasFatalFailure()) return;
  controller->System()->Projects()->GetProject(kOther)->SelectedFlag(1);
  ASSERT_EQ(controller->DoMarkProject(kOther, archiver->WorkingDataSet()), 0) << log->Text();
  RunBackup();
  if (HasFatalFailure()) return;
  std::string const listing = Shell("tar -tif " + TarFile());
  for (char const* name : {"PROJ07.TXT", "PROJ08.TXT", "00000111.snd"})
    ASSERT_NE(listing.find(name), std::string::npos) << name << "\n" << listing;

  FreshDisk();
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(archiver->Restore(2, 0xFFFFFFFFUL), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1) << log->Text();
  ::DataSet* set = archiver->Catalog()->DataSet(0);
  set->SelectedFlag(1);
  ASSERT_TRUE(set->Projects()->GetProject(kProject)->IsDefined());
  ASSERT_TRUE(set->Projects()->GetProject(kOther)->IsDefined());
  set->Projects()->GetProject(kProject)->SelectedFlag(0);
  set->Projects()->GetProject(kOther)->SelectedFlag(1);
  ASSERT_NO_FATAL_FAILURE(RunConfirmedRestore());

  int const restored = MergeRestored("OTHER SONG");
  ASSERT_NE(restored, 0) << log->Text();
  for (int n = 1; n <= 999; n++) {
    Project const* p = controller->System()->Projects()->GetProject(n);
    EXPECT_FALSE(p->IsDefined() && std::strncmp(p->Name(), "FOUR TRACKS", 11) == 0) << n;
  }
  EXPECT_EQ(Regions(restored), otherSignature) << log->Text();
  // One take came back: the other project's.
  std::set<std::string> audio = Names("/AUDIO");
  audio.erase(".");
  audio.erase("..");
  EXPECT_EQ(audio.size(), 1u) << log->Text();
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// A disk that cannot take every take: the restore stops with the message,
// keeps only whole files and leaves a sound file system behind.
TEST_F(BackupTest, ARestoreOntoAFullDiskStopsAndLeavesItConsistent) {
  MakeProject("FOUR TRACKS", 300);
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;
  FreshDisk();
  // Fill the fresh disk until the catalogue and about one take still fit.
  FileVolume* v = Volume();
  std::string const filler = temp + "/filler.bin";
  long long const room = v->FreeBytes() - 400 * 1024 - 400 * static_cast<long long>(bytes);
  MakeHostFile(filler, std::string(static_cast<size_t>(room), 'F'));
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, filler, "::FILLER.BIN"}).Succeeded());
  Mount(image);
  files->volume = engine->volume;
  archiver->SaveVolume(Volume());

  StartRestore();
  if (HasFatalFailure()) return;
  ASSERT_TRUE(Settle());
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL) << log->Text();
  bool shown = false;
  for (auto const& m : Messages()) shown = shown || m == "DISKS ARE FULL!|";
  EXPECT_TRUE(shown);
  // What came back is whole; the rest is not on the disk at all.
  unsigned long old = 0, now = 0;
  int whole = 0;
  for (auto const& [id, bytesOf] : takes) {
    old = id;
    if (restoreMap.Lookup(old, &now) != 0) {
      EXPECT_EQ(Digest(TakeBytes(now)), Digest(bytesOf)) << std::hex << old;
      whole++;
    }
  }
  EXPECT_LT(whole, ProjectArchiveTest::kTracks);
  EXPECT_EQ(Extract("/FILLER.BIN").size(), static_cast<size_t>(room));
  platform::RunResult const check = Tool("/usr/sbin/fsck.fat", {"-n", image});
  EXPECT_TRUE(check.Succeeded()) << check.output;
}

// The engine with disks keeps the folders of its volumes: here those the
// disk holds.
class FolderEngine : public TakeEngine {
 public:
  Directory* ProjectDir(int v) const override { return Folder(v, "\\PROJECTS\\*.*"); }
  Directory* BackupDir(int v) const override { return Folder(v, "\\BACKUP\\*.SND"); }
  Directory* RestoreDir(int v) const override { return Folder(v, "\\RESTORE\\*.SND"); }

 private:
  Directory* Folder(int v, char const* pattern) const {
    return volume != nullptr && v == volume->VolumeID() ? volume->LoadDir(pattern) : nullptr;
  }
};

// Every operation starts by finding the save volume's working folders and
// the backup folder's DUMMY entry; each one missing is logged, and the
// check names them all.
TEST_F(BackupTest, TheSaveVolumesWorkingFoldersAreFoundAtTheStart) {
  auto* folders = new FolderEngine;
  delete files;
  files = folders;
  engine = folders;
  theQD6 = folders;
  FreshDisk();  // every folder, but no DUMMY file
  StartArchiver(static_cast<int>(kTape));
  std::string const dummy = temp + "/dummy";
  MakeHostFile(dummy, std::string(512, 0));
  // The check's text as the log keeps it (its first 42 characters).
  constexpr char kCheck[] = "ASSERT! [projectDir && backupDir && catalogDir";
  struct Case {
    char const* what;
    std::vector<std::vector<std::string>> tools;
    char const* missing;
  } const cases[] = {
      {"no dummy entry", {}, "AAAAAA! NO DUMMY ENTRY!"},
      {"no backup folder", {{"/usr/bin/mrd", "::BACKUP"}}, "AAAAAA! NO BACKUP DIR!"},
      {"no catalogue folder",
       {{"/usr/bin/mmd", "::BACKUP"},
        {"/usr/bin/mcopy", dummy, "::BACKUP/DUMMY"},
        {"/usr/bin/mrd", "::RESTORE"}},
       "AAAAAA! NO CATALOG DIR!"},
      {"every one", {{"/usr/bin/mmd", "::RESTORE"}}, nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto const& t : c.tools) {
      std::vector<std::string> args(t.begin() + 1, t.end());
      args.insert(args.begin(), {"-i", image});
      ASSERT_TRUE(Tool(t[0], args).Succeeded()) << t[0];
    }
    Mount(image);
    files->volume = engine->volume;
    archiver->SaveVolume(Volume());
    int const missing = log->Count("AAAAAA!");
    int const checks = log->Count(kCheck);
    int const used = log->Count("***Archiver using cluster size");
    archiver->InitDirs();
    EXPECT_EQ(log->Count("***Archiver using cluster size"), used + 1);
    int const id = Volume()->VolumeID();
    EXPECT_EQ(archiver->ProjectDir(), folders->ProjectDir(id));
    EXPECT_EQ(archiver->CatalogDir(), folders->RestoreDir(id));
    EXPECT_EQ(archiver->BackupDir(), folders->BackupDir(id));
    if (c.missing != nullptr) {
      EXPECT_EQ(log->Count(c.missing), 1) << log->Text();
      EXPECT_EQ(log->Count("AAAAAA!"), missing + 1);
      EXPECT_EQ(log->Count(kCheck), checks + 1);
    } else {
      EXPECT_EQ(log->Count("AAAAAA!"), missing) << log->Text();
      EXPECT_EQ(log->Count(kCheck), checks);
      EXPECT_NE(archiver->ProjectDir(), nullptr);
      EXPECT_NE(archiver->CatalogDir(), nullptr);
      EXPECT_NE(archiver->BackupDir(), nullptr);
      EXPECT_NE(archiver->DummyEntry(), nullptr);
      EXPECT_EQ(archiver->DummyEntry(), Volume()->FindFile("\\BACKUP\\DUMMY", 0));
    }
  }
  // A reset forgets them.
  ASSERT_EQ(archiver->Reset(), 0);
  EXPECT_EQ(archiver->CatalogDir(), nullptr);
  EXPECT_EQ(archiver->DummyEntry(), nullptr);
}

// A salvage from a given block: the catalogue holds stand-in sets, the
// first starting at the block; the set's own file found there takes its
// place, and its project comes back whole.
TEST_F(BackupTest, ARescueFromABlockRestoresTheSetFoundThere) {
  MakeProject("FOUR TRACKS");
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  RunBackup();
  if (HasFatalFailure()) return;
  unsigned long const start = archiver->Catalog()->DataSet(0)->StartBlock();
  ASSERT_GT(start, 0u);
  FreshDisk();
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(archiver->Restore(0, start), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->RescueFlag(), 1);
  TapeCatalog* catalog = archiver->Catalog();
  ASSERT_EQ(catalog->SetCount(), 999);
  for (int i : {0, 1, 998}) {
    ::DataSet const* set = catalog->DataSet(i);
    SCOPED_TRACE(i);
    EXPECT_STREQ(set->Name(), "RECOVERY SET");
    EXPECT_EQ(set->SelectedFlag(), 1);
    EXPECT_EQ(set->StartBlock(), i == 0 ? start : 0u);
    EXPECT_EQ(set->TapeNumber(), 0);
    EXPECT_EQ(set->StartTape(), 0);
    EXPECT_EQ(set->BackupFormat(), 3);
    EXPECT_EQ(set->TapeStatus(), 1);
    EXPECT_EQ(set->Projects()->DefinedProjects(), 999);
  }
  ASSERT_NO_FATAL_FAILURE(RunConfirmedRestore());
  EXPECT_TRUE(log->Has("Found DSET00.TXT:'SESSION'")) << log->Text();
  EXPECT_STREQ(catalog->DataSet(0)->Name(), "SESSION");
  EXPECT_EQ(catalog->DataSet(0)->Projects()->DefinedProjects(), 1);
  int const restored = MergeRestored("FOUR TRACKS");
  ASSERT_NE(restored, 0) << log->Text();
  EXPECT_EQ(Regions(restored), signature) << log->Text();
}

// A restore of everything on the medium is refused at the medium check
// when the audio disk has no room for it, before anything is written.
TEST_F(BackupTest, ARestoreOfEverythingIsRefusedWhenTheDisksHaveNoRoom) {
  MakeProject("FOUR TRACKS", 300);
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  MarkForBackup(3);
  if (HasFatalFailure()) return;
  // The marked takes counted into the set's group, as the engine with
  // disks counts them.
  archiver->WorkingDataSet()->AddGroupCount(0, offsets.GroupCount(0));
  RunBackup();
  if (HasFatalFailure()) return;
  FreshDisk();
  // Half the room the takes need is left.
  long long const needed = static_cast<long long>(offsets.GroupCount(0)) * 512;
  std::string const filler = temp + "/filler.bin";
  MakeHostFile(filler, std::string(static_cast<size_t>(Volume()->FreeBytes() - needed / 2), 'F'));
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, filler, "::FILLER.BIN"}).Succeeded());
  Mount(image);
  files->volume = engine->volume;
  archiver->SaveVolume(Volume());
  ASSERT_LT(Volume()->FreeBytes(), needed);
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(archiver->Restore(0, 0xFFFFFFFFUL), 0);
  // The medium is checked at the tape's next poll, and the refusal's
  // message comes last (after its log line and the tape's unload): a task
  // asleep between polls looks settled before the check has run.
  std::vector<std::string> shown;
  EXPECT_TRUE(archivertest::MessageComes(*archiver, "NOT ENOUGH SPACE|", &shown))
      << ::testing::PrintToString(shown) << log->Text();
  ASSERT_TRUE(Settle());
  EXPECT_NE(archiver->State(), Archiver::kConfirming) << log->Text();
  EXPECT_TRUE(log->Has("Not enough space")) << log->Text();
  EXPECT_EQ(archiver->Catalog()->SetCount(), 0);
  // A selection of sets is left to the dialog, which checks the room of
  // what is chosen: the medium check lets it through.
  ASSERT_EQ(archiver->Reset(), 0);
  ASSERT_EQ(archiver->Restore(1, 0xFFFFFFFFUL), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->Catalog()->SetCount(), 1);
}

}  // namespace
}  // namespace archiver_backup_test
}  // namespace archivertest
