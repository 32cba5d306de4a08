// Tape-mode conversion end to end in the track library: an RA2424 project
// written with the OpenTL writer into a host folder is found by the browse
// tree, its tracks are converted by the track manager on the backup
// server's thread onto the recorder's own disk (a FAT32 image), and each
// rendered Broadcast-WAV file, copied out with mtools and read by
// libsndfile, holds the samples the library's own render of the source
// track gives (a plain track: the samples sox reads from its source file).
// The disk checks clean with fsck.fat; a disk too small stops the work
// with its messages and leaves no partial file behind.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/FatFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/MixHandler.h"
#include "file/ra2424/volumes/MorvuVolume.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "tests/support/HostFolderVolume.h"
#include "tests/support/FsckFat.h"
#include "tests/support/StoreTrack.h"

namespace {

struct Manager : VolumeManager {
  Manager() : VolumeManager(5000) {}
};

std::vector<int> ReadWav(const std::string& path, SF_INFO& info) {
  info = SF_INFO{};
  std::vector<int> out;
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return out;
  out.resize(static_cast<size_t>(info.frames));
  sf_read_int(f, out.data(), info.frames);
  sf_close(f);
  for (int& x : out) x >>= 8;  // 32-bit full scale to 24
  return out;
}

class TapeConvertTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    fattest::FatTest::SetUp();
    if (HasFatalFailure()) return;
    savedWave = MORVU_grafixWaveFlag;
    MORVU_grafixWaveFlag = 0;
    TrackQueryManager::Reset();
  }
  void TearDown() override {
    delete TrackManager::ExistingPointer();
    delete manager;
    gVolumeManager = nullptr;
    TrackQueryManager::Reset();
    MORVU_grafixWaveFlag = savedWave;
    fattest::FatTest::TearDown();
  }

  // The recorder's disk of that many kilobytes, and the host folder "Songs".
  // With leaveFree set, a file fills the disk up to that many bytes first.
  void Volumes(unsigned long kilobytes, long long leaveFree = -1) {
    std::string const image = temp + "/own.img";
    ASSERT_TRUE(
        fattools::Tool("/usr/sbin/mkfs.vfat", {"--mbr=y", "-F", "32", "-s", "2", "-S", "512", "-C",
                                               image, std::to_string(kilobytes)})
            .Succeeded());
    path = image;
    for (const char* f : {"::AUDIO", "::TEMP"})
      ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, f}).Succeeded());
    if (leaveFree >= 0) {
      std::string const dir = Tool("/usr/bin/mdir", {"-i", image, "::"}).output;
      size_t const at = dir.find("bytes free");
      ASSERT_NE(at, std::string::npos) << dir;
      std::string digits;
      for (size_t i = dir.rfind("\n", at) + 1; i < at; ++i)
        if (std::isdigit(static_cast<unsigned char>(dir[i]))) digits += dir[i];
      long long const fill = (std::stoll(digits) - leaveFree) / 1024 * 1024;
      std::string const host = temp + "/filler.bin";
      std::ofstream(host, std::ios::binary).close();
      ASSERT_EQ(::truncate(host.c_str(), fill), 0);
      ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, host, "::AUDIO/FILLER.BIN"}).Succeeded());
    }
    ASSERT_NE(MountImage(path, FileSystem::kAudioFAT32), nullptr);
    manager = new Manager;
    gVolumeManager = manager;
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    folder = root + "/volumes/Songs";
    std::filesystem::create_directories(folder);
    char name[270];
    StandardVolume::GenVolumeName(name, "Songs");
    host = new StandardVolume(name, nullptr);
    manager->GetVolTable(kNativeVolume)->AddVolume(host);
    char own[32];
    mxMorvuVolume::GenVolumeName(0, kId, own);
    disk = static_cast<mxMorvuVolume*>(manager->NewVolume(
        kMorvuVolume, own, new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 0)), 0));
    ASSERT_NE(disk, nullptr);
  }

  // A 24-bit mono WAV file of sox's sine in the project's audio folder.
  SoundData* Sine(const std::string& name, int samples, int hz) {
    std::string const rel = "TL Projects/Song/Audio Files/" + name + ".wav";
    std::filesystem::create_directories(folder + "/TL Projects/Song/Audio Files");
    std::string const cmd = "sox -q -n -r 48000 -b 24 -c 1 '" + folder + "/" + rel + "' synth " +
                            std::to_string(samples) + "s sine " + std::to_string(hz) + " vol 0.7";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return SoundDataCreator::ExistingSoundData(host->GetVolumeName(), rel.c_str(), kSoundWAV);
  }

  // Stores the track into the project with the OpenTL writer.
  void Store(mxProject* song, const char* name, int index, SoundEventList* list) {
    testsupport::StoreTrack(song, host->GetVolumeName(), name, index, list);
  }

  // Two tracks: "Plain" plays kick straight through from 1000 (reading it
  // at its own position); "Mixed" crossfades kick into snare after 500 of
  // silence, under gain automation.
  std::string WriteSong() {
    mxProject* song = manager->MakeOrGetProject(host, "Song", 7);
    EXPECT_NE(song, nullptr);
    if (!song) return "";
    SoundData* kick = Sine("kick", 150000, 440);
    SoundData* snare = Sine("snare", 60000, 1250);
    EXPECT_TRUE(kick && snare);
    if (!kick || !snare) return "";
    // Held while the tracks are made: each track's end lets its sounds go.
    kick->vIncRefCount();
    snare->vIncRefCount();
    auto* plain = new SoundEventListPlus;
    plain->AppendSilence(1000);
    plain->Append(new UserSoundEvent(kick, 1000, 120000, 0, 0, 0, 0));  // no fades
    Store(song, "Plain", 0, plain);
    auto* mixed = new SoundEventListPlus;
    mixed->AppendSilence(500);
    mixed->Append(new UserSoundEvent(kick, 0, 4000, 200, 100, 0, 50));
    mixed->Append(new UserSoundEvent(snare, 1000, 50000, 100, 300, 50, 0));
    mixed->CreateGainEvent(0, 1.0f);
    mixed->CreateGainEvent(20000, 0.25f);
    mixed->CreateGainEvent(40000, 0.8f);
    Store(song, "Mixed", 2, mixed);
    kick->vDecRefCount();
    snare->vDecRefCount();
    std::string const id = song->GetProjectId();
    // The project is found again from its files, as on a new scan.
    EXPECT_TRUE(manager->RemoveVolumeProjects(host->GetVolumeName()));
    return id;
  }

  // The library's render of the stored track over [start, end).
  std::vector<int> Render(TrackQueryInfo* record, long long start, long long end) {
    std::unique_ptr<TrackObj> stored(
        EventListHandler::GlobalPointer()->InstallEventInfo(record, 0));
    EXPECT_NE(stored, nullptr);
    if (!stored) return {};
    PlayableTrackObj track(1);
    track.CopyTrack(stored.get());
    mxProject* song = manager->FindProject(record->GetProjectId());
    SoundData* target = SoundDataCreator::NewUserSoundData(
        kFileTypeWAV_24, const_cast<char*>(song->GetProjectId()),
        const_cast<char*>(host->GetVolumeName()), const_cast<char*>("expected"), 0, 0);
    EXPECT_NE(target, nullptr);
    if (!target) return {};
    target->vIncRefCount();
    {
      MixHandler mixer;
      for (long long at = start; at < end; at += 98304)
        mixer.DoMix(at, static_cast<unsigned long>(std::min<long long>(98304, end - at)), target,
                    &track, 0);
      mixer.WaitForCompletion();
    }
    target->TruncateExcess();
    target->UpdateHeader(const_cast<char*>(song->GetProjectId()));
    target->CommitWrites();
    std::string const file = folder + "/" + target->GetSoundData()->GetDataSetName();
    target->vDecRefCount();
    SF_INFO info;
    return ReadWav(file, info);
  }

  // Runs the request to its end, checking the progress on the way.
  std::string Convert(TrackQueryList* tracks, int expect = 0) {
    ::testing::internal::CaptureStderr();
    TrackManager* tm = TrackManager::GlobalPointer();
    EXPECT_EQ(tm->TapeModeConvertTracks(tracks, disk), expect);
    float last = 0;
    while (tm->BackupsInProgress()) {
      BackupStatus const s = tm->GetBackupStatus();
      if (s.mInProgress) {
        EXPECT_LT(s.mPercentComplete, 100.0f);
        EXPECT_GE(s.mPercentComplete, last);
        last = s.mPercentComplete;
      }
      OsInterface::Sleep(1000);
    }
    EXPECT_EQ(tm->GetBackupStatus().mPercentComplete, 100.0f);
    return ::testing::internal::GetCapturedStderr();
  }

  std::string Extract(const std::string& file) {
    std::string const out = temp + "/" + std::filesystem::path(file).filename().string();
    ::unlink(out.c_str());
    platform::RunResult r = Tool("/usr/bin/mcopy", {"-n", "-i", path, "::" + file, out});
    EXPECT_TRUE(r.Succeeded()) << file << r.errors;
    return out;
  }
  std::string Listing(const std::string& dir) {
    return Tool("/usr/bin/mdir", {"-b", "-i", path, "::" + dir}).output;
  }
  void ExpectCleanDisk() {
    platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", path});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(fsckfat::Findings(r.output + r.errors, fsckfat::ReadGeometry(path)).empty())
        << r.output;
  }

  Manager* manager = nullptr;
  StandardVolume* host = nullptr;  // owned by the manager
  mxMorvuVolume* disk = nullptr;   // owned by the manager
  std::string folder;
  int32_t savedWave = 0;
};

TEST_F(TapeConvertTest, ATracksRenderIsOneBroadcastWavFileOfTheTapeProject) {
  Volumes(131072);
  if (HasFatalFailure()) return;
  std::string const id = WriteSong();
  ASSERT_FALSE(id.empty());

  // The browse tree finds the project's tracks on the host folder.
  std::unique_ptr<TrackQueryList> tracks(TrackQueryManager::GetProjectList(id.c_str(), nullptr));
  ASSERT_EQ(tracks->Size(), 2);
  std::vector<std::unique_ptr<TrackQueryInfo>> records;
  for (TrackQueryInfo* r = tracks->Head(); r; r = tracks->GetNext(r))
    records.emplace_back(r->CopyTrackQueryInfo());
  std::string const log = Convert(tracks.release());
  EXPECT_NE(log.find("Disk Copies Complete"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
  EXPECT_EQ(disk->GetBytesToBackup(), 0);

  std::string const audio = "TEMP/TL Projects/Song_TAPE/Audio Files";
  std::string const files = Listing(audio);
  std::string const tracksListing = Listing("TEMP/TL Projects/Song_TAPE/Track Files");
  // The file of the track at index 2 of the source is T03_. Each file
  // starts at the disk's page (a cluster: 1,024 samples here) before the
  // track's first sound, and runs to the end of its sound.
  ASSERT_EQ(disk->GetPageSize(), 1024u);
  for (auto [name, index, first, end] :
       {std::tuple<const char*, int, long long, long long>{"Plain", 0, 0, 121000},
        {"Mixed", 2, 0, 500 + 4000 + 50000 + 300}}) {
    SCOPED_TRACE(name);
    TrackQueryInfo* record = nullptr;
    for (auto& r : records)
      if (std::string(r->GetTrackName()) == name) record = r.get();
    ASSERT_NE(record, nullptr);
    char wav[64];
    std::snprintf(wav, sizeof wav, "T%02d_%s.wav", index + 1, name);
    ASSERT_NE(files.find(wav), std::string::npos) << files;
    EXPECT_NE(tracksListing.find(std::string(name) + "_"), std::string::npos) << tracksListing;
    SF_INFO info;
    std::vector<int> const got = ReadWav(Extract(audio + "/" + wav), info);
    EXPECT_EQ(info.samplerate, 48000);
    EXPECT_EQ(info.channels, 1);
    EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24);
    // The file runs on in silence to the recorder's 16-sample edit grid,
    // where its region ends.
    long long const span = (end - first + 15) / 16 * 16;
    ASSERT_EQ(static_cast<long long>(got.size()), span)
        << Tool("/usr/bin/soxi", {temp + "/" + wav}).output
        << Tool("/usr/bin/xxd", {"-l", "160", temp + "/" + wav}).output;
    EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + (end - first)),
              Render(record, first, end));
    EXPECT_EQ(std::vector<int>(got.begin() + (end - first), got.end()),
              std::vector<int>(static_cast<size_t>(span - (end - first)), 0));
    if (std::string(name) == "Plain") {
      // Silence to the first sound, then the source file as sox reads it
      // from sample 1000 on.
      std::string const raw = temp + "/kick.s24";
      std::string const cmd = "sox -q '" + folder +
                              "/TL Projects/Song/Audio Files/kick.wav' -t raw -e signed -b 32 '" +
                              raw + "' trim 1000s 120000s";
      ASSERT_EQ(std::system(cmd.c_str()), 0);
      std::string const bytes = ReadHostFile(raw);
      ASSERT_EQ(bytes.size(), 120000u * 4);
      std::vector<int> sox(120000);
      std::memcpy(sox.data(), bytes.data(), bytes.size());
      for (int& x : sox) x >>= 8;
      EXPECT_EQ(std::vector<int>(got.begin() + 1000, got.begin() + 121000), sox);
      EXPECT_EQ(std::vector<int>(got.begin(), got.begin() + 1000), std::vector<int>(1000, 0));
    }
  }

  // The new project holds both tracks.
  mxProject* tape = manager->FindProjectByDisplayName("Song_TAPE.tl", disk->GetVolumeName());
  ASSERT_NE(tape, nullptr);
  EXPECT_EQ(tape->GetNumTracks(), 2u);
  delete TrackManager::ExistingPointer();
  ASSERT_TRUE(manager->RemoveVolumeProjects(disk->GetVolumeName()));
  std::string const project = ReadHostFile(Extract("TEMP/TL Projects/Song_TAPE/Song_TAPE.tl"));
  EXPECT_NE(project.find("TKNM(\"Plain_"), std::string::npos) << project;
  EXPECT_NE(project.find("TKNM(\"Mixed_"), std::string::npos) << project;
  ExpectCleanDisk();
}

TEST_F(TapeConvertTest, ADiskThatFillsStopsTheWorkAndKeepsNoPartialFile) {
  long long const need = (121000 + 54800) * 3LL;  // both from page 0
  Volumes(73728, need + 1000);
  if (HasFatalFailure()) return;
  std::string const id = WriteSong();
  ASSERT_FALSE(id.empty());
  std::unique_ptr<TrackQueryList> tracks(TrackQueryManager::GetProjectList(id.c_str(), nullptr));
  ASSERT_EQ(tracks->Size(), 2);
  // The check passes with under a kilobyte to spare: the files' headers
  // and the project's folders do not fit any more.
  EXPECT_GT(disk->GetLastAvailableSpace(0), need);
  EXPECT_LT(disk->GetLastAvailableSpace(0), need + 2048);
  std::string const log = Convert(tracks.release());
  EXPECT_NE(log.find("ERROR: Out of Disk Space for Backup"), std::string::npos) << log;
  EXPECT_NE(log.find("ERROR: Convert/Copy Halted From Errors"), std::string::npos) << log;
  EXPECT_EQ(log.find("Disk Copies Complete"), std::string::npos) << log;
  EXPECT_EQ(TrackManager::GlobalPointer()->GetBackupStatus().mResult, kBackupError);
  // The counters are reset for the next request.
  EXPECT_EQ(disk->GetBytesToBackup(), 0);
  std::string const files = Listing("TEMP/TL Projects/Song_TAPE/Audio Files");
  // No file but a whole one keeps its name: the last track cannot have
  // fitted, and the first, when it did, holds all its samples.
  EXPECT_EQ(files.find("T03_Mixed"), std::string::npos) << files;
  if (files.find("T01_Plain.wav") != std::string::npos) {
    SF_INFO info;
    EXPECT_EQ(ReadWav(Extract("TEMP/TL Projects/Song_TAPE/Audio Files/T01_Plain.wav"), info).size(),
              121008u);  // on to the edit grid
  }
  ExpectCleanDisk();
}

TEST_F(TapeConvertTest, TheRequestIsRefusedOnAWriteProtectedOrTooSmallVolume) {
  Volumes(73728);
  if (HasFatalFailure()) return;
  std::string const id = WriteSong();
  ASSERT_FALSE(id.empty());
  // A destination whose free space the test sets.
  std::string const spare = temp + "/spare";
  std::filesystem::create_directories(spare);
  auto* small = new HostFolderVolume("Spare", spare);
  manager->GetVolTable(kNativeVolume)->AddVolume(small);
  TrackManager* tm = TrackManager::GlobalPointer();
  std::string log;
  // The messages go to the console, read here; the checks come after.
  auto request = [&] {
    ::testing::internal::CaptureStderr();
    int const r =
        tm->TapeModeConvertTracks(TrackQueryManager::GetProjectList(id.c_str(), nullptr), small);
    log += ::testing::internal::GetCapturedStderr();
    return r;
  };
  small->SetWriteProtect(1);
  EXPECT_EQ(request(), 17);
  EXPECT_FALSE(tm->BackupsInProgress());
  EXPECT_NE(log.find("ERROR: Vol is Write Protected"), std::string::npos) << log;
  small->SetWriteProtect(0);
  // The need: both spans at 3 bytes a sample; the 51,200 bytes a track
  // count towards the progress only. Equal room is not enough.
  long long const need = (121000 - 1000) * 3LL + (54800 - 300) * 3LL;
  small->available = need;
  EXPECT_EQ(request(), 33);
  EXPECT_EQ(TM_spaceRequired, need);
  EXPECT_EQ(TM_spaceAvailable, need);
  EXPECT_FALSE(tm->BackupsInProgress());
  EXPECT_NE(log.find("ERROR: Not Enough Space for TapeMode conversion"), std::string::npos) << log;
  // A file longer than the volume takes counts only up to that length,
  // towards the space; the whole of it towards the progress.
  small->maxLength = 100000;
  small->available = 200001;
  tm->GetBackupServer()->Terminate();  // nothing runs: the counts stay
  EXPECT_EQ(request(), 0);
  EXPECT_EQ(TM_spaceRequired, 200000);
  EXPECT_EQ(small->GetBytesToBackup(), 0);  // given back: not queued
  EXPECT_EQ(tm->GetBackupServer()->GetTotalBytes(), need + 2 * 51200);
}

}  // namespace
