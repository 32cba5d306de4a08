// Tape-mode conversion of a project on an HFS+ disk (formatted by the
// engine's formatter): the project and its track written with the OpenTL
// writer, found again when the disk is mounted anew, converted by the track
// manager into a host folder that aligns positions to 512 samples. The file
// starts at the page before the first sound, silence up to it, then the
// source's samples as sox reads them; the new track plays it from there.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "tests/support/ProjectFolderVolume.h"
#include "file/ra2424/volumes/tests/DataSetFile.h"
#include "file/ra2424/tracks/tests/TrackViews.h"

namespace tape_convert_mac_test {

namespace {

class TapeConvertMacTest : public hplustest::HPlusTest {
 protected:
  void SetUp() override {
    hplustest::HPlusTest::SetUp();
    if (HasFatalFailure()) return;
    manager = new VolumeManager(5000);
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    gVolumeManager = manager;
    TrackQueryManager::Reset();
  }
  void TearDown() override {
    delete TrackManager::ExistingPointer();
    if (mac) Dismount();
    delete manager;
    gVolumeManager = nullptr;
    delete MacWrap::ExistingPointer();
    TrackQueryManager::Reset();
    hplustest::HPlusTest::TearDown();
  }
  MACVolume* MountMac() {
    MacWrap* w = MacWrap::GlobalPointer();
    int error = 0;
    EXPECT_EQ(w->GetPartitions(0, 1, &error), 1);
    EXPECT_TRUE(w->MountPartition(0, 1, 1));
    auto* h = new DeviceHandle(HybStorageDeviceSpec(1, kBusSCSI, 0, 1));
    h->SetFSIndicator(cMacHFSPlus);
    char name[64];
    MACVolume::GenVolumeName(0, 1, 1, name);
    mac = static_cast<MACVolume*>(manager->NewVolume(kMacVolume, name, h, 1));
    return mac;
  }
  void Dismount() {
    DeviceHandle* h = mac->GetDeviceHandle();
    manager->GetVolTable(kMacVolume)->RemoveVolume(mac);
    delete mac;
    delete h;
    mac = nullptr;
  }

  VolumeManager* manager = nullptr;
  MACVolume* mac = nullptr;
};

TEST_F(TapeConvertMacTest, AProjectOnAnHfsPlusDiskBecomesOneFilePerTrack) {
  Formatted(1, true, 16 << 20);
  ASSERT_NE(MountMac(), nullptr);
  mxProject* song = mac->CreateTLProject("Song.tl");
  ASSERT_NE(song, nullptr);
  manager->AddProject(song);
  uint32_t tl = 0, folder = 0, audio = 0;
  ASSERT_TRUE(mac->GetFolderId(2, "TL Projects", tl));
  ASSERT_TRUE(mac->GetFolderId(tl, "Song.tl", folder));
  ASSERT_TRUE(mac->GetFolderId(folder, "Audio Files", audio));

  // A 16-bit WAV file made by sox, written into the project's audio folder.
  std::string const wav = temp + "/bass.wav";
  char sound[300];
  MACVolume::ConvertDirParmsToStr(audio, const_cast<char*>("bass.wav"), sound);
  ASSERT_NO_FATAL_FAILURE(datasettest::WriteSoxTake(mac, sound, wav, "30000s sine 110 vol 0.6"));
  SoundData* bass = SoundDataCreator::ExistingSoundData(mac->GetVolumeName(), sound, kSoundWAV);
  ASSERT_NE(bass, nullptr);

  // Slot 1 of the source: 1,000 samples of silence, then the file from 200.
  {
    auto* list = new SoundEventListPlus;
    list->AppendSilence(1000);
    list->Append(new UserSoundEvent(bass, 200, 25000, 0, 0, 0, 0));
    std::unique_ptr<TrackObj> track = trackviews::TrackOf(list, "Bass");
    char* name = song->GenerateUniqueEDLFileName(mac->GetVolumeName(), "Bass");
    TrackQueryInfo record("2", "Bass", song->GetProjectId(), mac->GetVolumeName(), name);
    std::free(name);
    record.SetOrigTrackIndex(1);
    EventListHandler::GlobalPointer()->StoreEventInfo(&record, track.get());
  }
  std::string const id = song->GetProjectId();
  ASSERT_TRUE(manager->RemoveVolumeProjects(mac->GetVolumeName()));
  Dismount();
  ASSERT_NE(MountMac(), nullptr);

  // The destination: a host folder with pages of 512 samples.
  std::string const out = temp + "/dest";
  std::filesystem::create_directories(out);
  auto* dest = new ProjectFolderVolume("Dest", out, 512);
  manager->GetVolTable(kNativeVolume)->AddVolume(dest);

  TrackQueryManager::SetDirty();
  TrackQueryList* tracks = TrackQueryManager::GetProjectList(id.c_str(), nullptr);
  ASSERT_EQ(tracks->Size(), 1);
  EXPECT_STREQ(tracks->Head()->GetTrackName(), "Bass");
  TrackManager* tm = TrackManager::GlobalPointer();
  ::testing::internal::CaptureStderr();
  int const queued = tm->TapeModeConvertTracks(tracks, dest);
  while (tm->BackupsInProgress()) OsInterface::Sleep(1000);
  std::string const log = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(queued, 0) << log;
  EXPECT_NE(log.find("Disk Copies Complete"), std::string::npos) << log;
  EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;

  // The first sound at 1,000 gives a file from 512: 488 samples of silence.
  std::string const file = out + "/TL Projects/Song_TAPE/Audio Files/T02_Bass.wav";
  SF_INFO info{};
  SNDFILE* f = sf_open(file.c_str(), SFM_READ, &info);
  ASSERT_NE(f, nullptr) << file << log;
  std::vector<short> got(static_cast<size_t>(info.frames));
  sf_read_short(f, got.data(), info.frames);
  sf_close(f);
  EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
  ASSERT_EQ(got.size(), 488u + 25000u);
  EXPECT_EQ(std::vector<short>(got.begin(), got.begin() + 488), std::vector<short>(488, 0));
  std::string const raw = temp + "/bass.raw";
  ASSERT_EQ(
      std::system(
          ("sox -q '" + wav + "' -t raw -e signed -b 16 '" + raw + "' trim 200s 25000s").c_str()),
      0);
  std::string const source = ReadHostFile(raw);
  ASSERT_EQ(source.size(), 25000u * 2);
  std::vector<short> sox(25000);
  std::memcpy(sox.data(), source.data(), source.size());
  EXPECT_EQ(std::vector<short>(got.begin() + 488, got.end()), sox);

  // The new project's track plays the file from 488 at 512.
  delete TrackManager::ExistingPointer();
  TrackQueryList found;
  dest->FillQueryList(7, &found);
  ASSERT_EQ(found.Size(), 1);
  std::unique_ptr<TrackObj> back(
      EventListHandler::GlobalPointer()->InstallEventInfo(found.Head(), 0));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(std::string(back->GetTrackName()).rfind("Bass_", 0), 0u) << back->GetTrackName();
  std::unique_ptr<SoundEventList> list(back->GetEditListCopy());
  EXPECT_EQ(list->GetStartTime(), 512);
  EXPECT_EQ(trackviews::Events(back.get()), "1000+25000@488;");
}

}  // namespace

}  // namespace tape_convert_mac_test
