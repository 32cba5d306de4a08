// Backups from an audio disk laid out as the recorder formats it: a native
// broadcast-wave volume whose AUDIO folder holds ".WAV" files with their
// header cluster in front. The marking counts the takes into the set's
// size through the archiver's own offset map; the tape carries every take
// as a ".wav" entry that GNU tar gives back, the archive disk as a file
// mtools reads, and a restore onto a fresh disk of the same kind brings
// back every take's audio. A backup in Broadcast-WAV form writes each
// region of the project as a file of its own, with the flat map that names
// them and the project whose regions use them.
#include <sndfile.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>

#include "MorvuSwitches.h"
#include "tests/support/ArchiverProjectFixture.h"
#include "control/inc/ProjectFiles.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/Prefs.h"
#include "tests/support/Bytes.h"

namespace archivertest {
namespace {

using testsupport::Le32;

class BwavBackupTest : public ProjectArchiveTest {
 protected:
  void SetUp() override {
    ProjectArchiveTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(NativeDisk("native.img"));
  }

  void TearDown() override {
    MORVU_grafixWaveFlag = 0;
    ProjectArchiveTest::TearDown();
  }

  // The project marked as the backup dialog marks it, into the map the
  // archiver owns: the set's audio blocks as the size question counts them.
  int Mark(int format, int undoLevels = 99) {
    controller->ArchiveFormat(format);
    archiver->IncludeUndoLevels(undoLevels);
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
  // The samples of a region as the take holds them: whole clusters of
  // 16-bit samples.
  std::string Samples(std::string const& file, long long from, long long count) const {
    std::string out;
    for (long long s = from; s < from + count;) {
      long long const in = s % spc, n = std::min(spc - in, from + count - s);
      out +=
          file.substr(static_cast<size_t>((s / spc) * bytes + in * 2), static_cast<size_t>(n * 2));
      s += n;
    }
    return out;
  }
  // Every region of a song by its track and place, with its audio.
  template <typename AudioOf>
  std::map<std::string, std::string> RegionAudio(Song* song, AudioOf audioOf) const {
    std::map<std::string, std::string> out;
    for (int t = 0; t < kTracks; t++) {
      RegionList* l = song->RegionList(t);
      for (RegionList::Position p = l != nullptr ? l->GetHeadPosition() : nullptr; p != nullptr;) {
        Region* r = l->GetNext(p);
        out[std::to_string(t) + ":" + std::to_string(r->StartSample().Sample()) + "+" +
            std::to_string(r->Length().Sample())] =
            Digest(
                Samples(audioOf(r->File().ID()), r->FileOffset().Sample(), r->Length().Sample()));
      }
    }
    return out;
  }
  std::map<std::string, std::string> TakeRegions(Song* song) const {
    return RegionAudio(song, [&](unsigned long id) { return takes.at(id); });
  }
  // The backup in Broadcast-WAV form as its dialogs leave it: plain
  // mono files named by track and region, every region a file.
  void MarkBroadcast() {
    archiver->WaveFormat(1);
    controller->Prefs()->ExportType(0);
    controller->Prefs()->FileNameFormat(0);
    archiver->LinearMode(0);
    Archiver::LogMask all;
    for (int t = 0; t < kTracks; t++) all.SetTrack(t);
    archiver->ArchiveTracks(all);
    archiver->ProjectNumber(kProject);
    Mark(5, 0);
  }
  // A file listing of the archive disk: the names alone.
  std::vector<std::string> Names(std::string const& folder) {
    std::vector<std::string> out;
    std::string const listing = ArchiveDir(folder);
    for (size_t at = 0; at < listing.size();) {
      size_t const end = listing.find('\n', at);
      std::string line = listing.substr(at, end - at);
      at = end == std::string::npos ? listing.size() : end + 1;
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
      if (size_t const slash = line.rfind('/'); slash != std::string::npos)
        out.push_back(line.substr(slash + 1));
    }
    return out;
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
  platform::RunResult const archived = FsckArchive();
  EXPECT_TRUE(archived.Succeeded()) << archived.output;
}

// A backup in Broadcast-WAV form onto an archive disk: one file for each
// region behind a header of exactly one cluster, the flat map naming them,
// the project whose regions use the flat map's numbers in place of the
// native project file, and the waveform files beside them. The restore
// onto a fresh disk finds each file's number in the flat map, so every
// region of the merged project plays the audio it played before; a file
// the map lacks takes the first number not yet restored.
TEST_F(BwavBackupTest, ABroadcastWaveBackupWritesARegionAFileAndComesBackThroughTheFlatMap) {
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  ASSERT_EQ(spc * 2, static_cast<long long>(bytes));
  ASSERT_EQ(Volume()->CreateDir("\\WAVEFORM", 0, false), 0);
  std::string const clusterMap = std::string(3000, 'M') + "end of map";
  std::string const overview = std::string(5000, 'W') + "end of overview";
  WriteVolumeFile("\\BACKUP\\PWAVE00.BIN", clusterMap);
  WriteVolumeFile("\\WAVEFORM\\WAVE00.RAW", overview);
  if (HasFatalFailure()) return;
  MORVU_grafixWaveFlag = 1;
  std::map<std::string, std::string> const before = TakeRegions(controller->Song());
  ASSERT_EQ(before.size(), 5u);

  // Clusters the restore takes into the audio disk's (an export does not
  // format its medium).
  LoadArchiveDisk(1);
  StartArchiver(static_cast<int>(kArchiveDisk));
  MarkBroadcast();
  RunExport();
  if (HasFatalFailure()) return;
  ASSERT_EQ(archiver->State(), Archiver::kSet) << log->Text();
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("BACKUP 00000101.SND")) << log->Text();

  // The set is in the catalogue under the folder devised for it.
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  std::string const folder = archiver->Catalog()->SetDirName(0);
  EXPECT_NE(folder.find("_01-24_BWAV"), std::string::npos) << folder;
  EXPECT_EQ(archiver->Catalog()->DataSet(0)->BackupFormat(), 5);

  // What the disk holds, as mtools reads it.
  std::string const system = "/" + folder + "/MORVU System Files/";
  std::vector<std::string> const systemFiles = Names(system);
  std::vector<std::string> projects;
  for (std::string const& name : systemFiles)
    if (name.rfind("PROJ", 0) == 0) projects.push_back(name);
  ASSERT_EQ(projects, std::vector<std::string>{"PROJ007-WAVE TAKES.TXT"})
      << ::testing::PrintToString(systemFiles);
  for (char const* name : {"DSET.TXT", "MAP.TXT", "PWAVE00.BIN", "WAVE00.RAW"})
    EXPECT_NE(std::find(systemFiles.begin(), systemFiles.end(), name), systemFiles.end())
        << name << ::testing::PrintToString(systemFiles);
  EXPECT_EQ(ArchiveFile(system + "MAP.TXT"), Extract("/BACKUP/MAP.TXT"));
  EXPECT_EQ(ArchiveFile(system + "PWAVE00.BIN"), clusterMap);
  EXPECT_EQ(ArchiveFile(system + "WAVE00.RAW"), overview);
  // The project file on the disk is the backup song, not the native one.
  std::string const project = ArchiveFile(system + projects[0]);
  EXPECT_EQ(project, Extract("/BACKUP/PROJ07.TMP"));
  EXPECT_NE(project, Extract("/BACKUP/PROJ07.TXT"));

  // Each region's file: the header cluster, then the region's audio; the
  // backup song's regions name the files through the flat map.
  std::vector<std::string> audio = Names("/" + folder + "/Audio Files");
  std::sort(audio.begin(), audio.end());
  EXPECT_EQ(audio, (std::vector<std::string>{"T01-0001.WAV", "T01-0002.WAV", "T02-0001.WAV",
                                             "T03-0001.WAV", "T04-0001.WAV"}))
      << ::testing::PrintToString(audio);
  ASSERT_EQ(archiver->LoadFlatMap(Volume(), "\\BACKUP", "MAP.TXT"), 0);
  FlatMap const* map = archiver->TheFlatMap();
  ASSERT_EQ(map->GetEntryCount(), 5);
  std::map<unsigned long, std::string> written;
  for (std::string const& name : audio) {
    std::string const file = ArchiveFile("/" + folder + "/Audio Files/" + name);
    ASSERT_GT(file.size(), bytes) << name;
    EXPECT_EQ(file.substr(0, 4), "RIFF") << name;
    EXPECT_EQ(Le32(file, 4), file.size() - 8) << name;
    EXPECT_EQ(file.substr(36, 4), "bext") << name;
    EXPECT_EQ(file.substr(902, 4), "DUMM") << name;
    EXPECT_EQ(file.substr(bytes - 8, 4), "data") << name;
    EXPECT_EQ(Le32(file, bytes - 4), file.size() - bytes) << name;
    int const id = map->LookupFileID(name.c_str());
    EXPECT_GE(id, 2) << name;
    written[static_cast<unsigned long>(id)] = file.substr(bytes);
  }
  Song saved(SampleNumber(0), 0, "");
  ASSERT_EQ(M_LoadSong(&saved, Volume(), "\\BACKUP\\PROJ07.TMP", Song::kFileTracks, 0), 0);
  EXPECT_EQ(RegionAudio(&saved, [&](unsigned long id) { return written[id]; }), before);
  platform::RunResult const archived = FsckArchive();
  EXPECT_TRUE(archived.Succeeded()) << archived.output;

  // Back onto a fresh disk of the same kind, through the flat map.
  ASSERT_NO_FATAL_FAILURE(NativeDisk("fresh.img"));
  controller->ArchiveFormat(4);
  RunRestore();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(log->Has("can't map file ID")) << log->Text();
  // The waveform files wait in \RESTORE for the merge.
  EXPECT_EQ(Extract("/RESTORE/PWAVE00.BIN"), clusterMap);
  EXPECT_EQ(Extract("/RESTORE/WAVE00.RAW"), overview);
  EXPECT_EQ(archiver->WaveformFlag(), 1);
  int const restored = MergeRestored("WAVE TAKES");
  ASSERT_NE(restored, 0) << log->Text();
  EXPECT_NE(std::find(files->waves.begin(), files->waves.end(), "restore 0 volume map"),
            files->waves.end())
      << ::testing::PrintToString(files->waves);
  ASSERT_EQ(controller->LoadProject(restored, 0, nullptr, 1, 0), 0) << log->Text();
  EXPECT_EQ(RegionAudio(controller->TempSong(), [&](unsigned long id) { return DiskTake(id); }),
            before)
      << log->Text();

  // A map that lacks the first file: that file takes number 2, the first
  // one nothing restored has, which is the one the regions use.
  ASSERT_EQ(archiver->LoadFlatMap(Volume(), "\\RESTORE", "MAP.TXT"), 0);
  FlatMap* const lacking = archiver->TheFlatMap();
  std::vector<std::pair<std::string, int>> kept;
  for (std::string const& name : audio)
    if (int const id = lacking->LookupFileID(name.c_str()); id != 2) kept.emplace_back(name, id);
  ASSERT_EQ(kept.size(), 4u);
  lacking->Reset();
  for (auto const& [name, id] : kept) ASSERT_EQ(lacking->AddFile(name.c_str(), id), 0);
  FileVolume* const disk = theFileSystem->Volume(static_cast<int>(kArchiveDisk));
  ASSERT_NE(disk, nullptr);
  ASSERT_EQ(
      archiver->SaveFlatMap(disk, ("\\" + folder + "\\MORVU System Files").c_str(), "MAP.TXT"), 0);
  ASSERT_EQ(disk->Update(1), 0);
  ASSERT_NO_FATAL_FAILURE(NativeDisk("again.img"));
  RunRestore();
  if (HasFatalFailure()) return;
  EXPECT_TRUE(log->Has("Restore:  can't map file ID:  assigning new id 00000002")) << log->Text();
  int const again = MergeRestored("WAVE TAKES");
  ASSERT_NE(again, 0) << log->Text();
  ASSERT_EQ(controller->LoadProject(again, 0, nullptr, 1, 0), 0) << log->Text();
  EXPECT_EQ(RegionAudio(controller->TempSong(), [&](unsigned long id) { return DiskTake(id); }),
            before)
      << log->Text();
}

// A backup in Broadcast-WAV form onto a disk whose clusters do not divide
// the audio disk's: the disk is formatted first, as the recorder's engine
// formats a data disk, and every file read back by libsndfile holds the
// samples its region plays.
TEST_F(BwavBackupTest, ABroadcastWaveBackupOntoADiskOfAnotherClusterSizeFormatsItFirst) {
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  std::map<std::string, std::string> const before = TakeRegions(controller->Song());
  LoadArchiveDisk(8);
  auto clusterSectors = [&] {
    std::string const info = Shell("MTOOLS_SKIP_CHECK=1 minfo -i '" + ArchiveVolume() + "' ::");
    size_t const at = info.find("cluster size:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 13);
  };
  ASSERT_EQ(clusterSectors(), 8);
  ASSERT_NE(Volume()->BytesPerCluster() % 4096, 0u);
  StartArchiver(static_cast<int>(kArchiveDisk));
  MarkBroadcast();
  ASSERT_EQ(archiver->Export(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kConfirming)) << archiver->State() << log->Text();
  EXPECT_EQ(archiver->FormatFirstFlag(), 1);
  EXPECT_EQ(archiver->OverwritePrompt(), 1);
  EXPECT_TRUE(log->Has("archive disk cluster size 4K differs from audio disk cluster size"))
      << log->Text();
  ASSERT_EQ(archiver->Confirm(1), 0);
  ASSERT_EQ(archiver->Ready(), 0);
  ASSERT_TRUE(WaitForState(Archiver::kSet)) << archiver->State() << log->Text();
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Creating DISK #000")) << log->Text();
  EXPECT_TRUE(log->Has(" BACKUP in BWF format")) << log->Text();
  ASSERT_EQ(archiver->Set(), 0);
  ASSERT_TRUE(WaitForAny({Archiver::kIdle, Archiver::kSet})) << log->Text();
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();
  if (archiver->State() == Archiver::kSet) {
    ASSERT_EQ(archiver->Set(), 0);
    ASSERT_TRUE(WaitForState(Archiver::kIdle)) << archiver->State() << log->Text();
  }
  ASSERT_EQ(archiver->ErrorCode(), 0) << log->Text();

  // The recorder's data disk: clusters of 32 KB, whatever the disk had.
  EXPECT_EQ(clusterSectors(), 64) << Shell("MTOOLS_SKIP_CHECK=1 minfo -i '" + ArchiveVolume() +
                                           "' ::");
  platform::RunResult const checked = FsckArchive();
  EXPECT_TRUE(checked.Succeeded()) << checked.output;
  ASSERT_EQ(archiver->Catalog()->SetCount(), 1);
  std::string const folder = archiver->Catalog()->SetDirName(0);
  std::vector<std::string> const audio = Names("/" + folder + "/Audio Files");
  ASSERT_EQ(audio.size(), 5u) << ArchiveDir("/" + folder);
  ASSERT_EQ(archiver->LoadFlatMap(Volume(), "\\BACKUP", "MAP.TXT"), 0);
  FlatMap const* map = archiver->TheFlatMap();
  std::map<unsigned long, std::string> read;
  for (std::string const& name : audio) {
    std::string const host = temp + "/read.wav";
    std::ofstream(host, std::ios::binary) << ArchiveFile("/" + folder + "/Audio Files/" + name);
    SF_INFO info{};
    SNDFILE* f = sf_open(host.c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << name << ": " << sf_strerror(nullptr);
    EXPECT_EQ(info.channels, 1) << name;
    EXPECT_EQ(info.samplerate, 48000) << name;
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16) << name;
    std::vector<short> samples(static_cast<size_t>(info.frames));
    EXPECT_EQ(sf_readf_short(f, samples.data(), info.frames), info.frames) << name;
    sf_close(f);
    std::string bytesOf;
    for (short v : samples) {
      bytesOf += static_cast<char>(v & 0xFF);
      bytesOf += static_cast<char>((v >> 8) & 0xFF);
    }
    int const id = map->LookupFileID(name.c_str());
    ASSERT_GE(id, 2) << name;
    read[static_cast<unsigned long>(id)] = bytesOf;
  }
  Song saved(SampleNumber(0), 0, "");
  ASSERT_EQ(M_LoadSong(&saved, Volume(), "\\BACKUP\\PROJ07.TMP", Song::kFileTracks, 0), 0);
  EXPECT_EQ(RegionAudio(&saved, [&](unsigned long id) { return read[id]; }), before);
}

// A take whose header counts less than its whole clusters, as a recording
// leaves its last cluster: the set carries the file as it lies on the disk
// and the restore gives it back so, its header counting the take's samples
// and not the rest of the last cluster, which libsndfile then reads alike.
TEST_F(BwavBackupTest, ARestoredTakeCountsTheSamplesItsTakeCounts) {
  MakeProject("WAVE TAKES");
  if (HasFatalFailure()) return;
  unsigned long const counted = 4 * bytes - 600;
  {
    std::unique_ptr<AudioFile> f(files->GetFile(FileID(0x102)));
    ASSERT_NE(f, nullptr);
    char description[] = "PROJ007 TAKE 00000102";
    f->UpdateBWAVHeader(0, 0, counted, 0, 0, description, 1);
  }
  ASSERT_EQ(Volume()->Update(1), 0);
  std::string const take = Extract("/AUDIO/00000102.WAV");
  ASSERT_EQ(Le32(take, bytes - 4), counted);
  auto frames = [&](std::string const& file) {
    std::string const host = temp + "/take.wav";
    std::ofstream(host, std::ios::binary) << file;
    SF_INFO info{};
    SNDFILE* f = sf_open(host.c_str(), SFM_READ, &info);
    if (f == nullptr) return -1LL;
    sf_close(f);
    return static_cast<long long>(info.frames);
  };
  ASSERT_EQ(frames(take), static_cast<long long>(counted / 2));
  LoadTape();
  StartArchiver(static_cast<int>(kTape));
  Mark(3);
  RunBackup();
  if (HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(NativeDisk("fresh.img"));
  RunRestore();
  if (HasFatalFailure()) return;
  ASSERT_NE(MergeRestored("WAVE TAKES"), 0) << log->Text();
  unsigned long now = 0;
  ASSERT_NE(restoreMap.Lookup(0x102, &now), 0) << log->Text();
  char name[24];
  std::snprintf(name, sizeof name, "/AUDIO/%08lX.WAV", now);
  std::string const restored = Extract(name);
  ASSERT_EQ(restored.size(), take.size());
  EXPECT_EQ(Le32(restored, 4), Le32(take, 4));
  EXPECT_EQ(Le32(restored, bytes - 4), counted);
  EXPECT_EQ(frames(restored), static_cast<long long>(counted / 2));
  EXPECT_EQ(Digest(restored.substr(bytes)), Digest(take.substr(bytes)));
}

}  // namespace
}  // namespace archivertest
