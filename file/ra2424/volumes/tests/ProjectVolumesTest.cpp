// Projects on the volume classes themselves: OpenTL projects found in the
// project folders of a host folder (the standard volume) and opened by the
// project manager with their tracks, tables and event lists; and a project
// made on the recorder's own audio disk (a FAT32 image its file system
// mounts), a track stored into it through the event-list handler and read
// back equal, the files read out by mtools and fsck.fat clean after, and the
// project found again by a scan of the disk.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "MorvuSwitches.h"
#include "tests/support/FatFixture.h"
#include "tests/support/VolumeFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MorvuVolume.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/volumes/StandardVolume.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/ra2424/tracks/tests/TrackViews.h"
#include "file/ra2424/volumes/tests/DataSetFile.h"
#include "file/ra2424/volumes/tests/SongsFolder.h"
#include "tests/support/FsckFat.h"

namespace project_volumes_test {

namespace {

using trackviews::Events;
using trackviews::TrackText;

struct Manager : VolumeManager {
  using VolumeManager::SetSlot;
  using VolumeManager::VolumeManager;
};

// ---- the standard volume ------------------------------------------------------------

class StandardProjectsTest : public voltest::SongsFolderTest<Manager> {
 protected:
  void SetUp() override {
    voltest::SongsFolderTest<Manager>::SetUp();
    manager->SetSlot(0, volume);
    manager->SetSlot(1, volume);
  }
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(folder + "/" + rel).parent_path());
    std::ofstream(folder + "/" + rel, std::ios::binary) << bytes;
  }
};

TEST_F(StandardProjectsTest, ProjectsInHostFoldersOpenWithTracksTablesAndEventLists) {
  std::string const vol = volume->GetVolumeName();
  std::filesystem::create_directories(folder + "/TL Projects/Song/Audio Files");
  std::string const wav = folder + "/TL Projects/Song/Audio Files/kick.wav";
  ASSERT_EQ(
      std::system(("sox -q -n -r 48000 -b 24 -c 1 '" + wav + "' synth 4000s sine 440").c_str()), 0);
  auto ref = [&](const std::string& ds) {
    return "FILE{VLTY(\"NON_STD\")VLNM(\"" + vol + "\")DSNM(\"" + ds + "\")}";
  };
  std::string const tail =
      "RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)FNGN(1.000000000)EVMU(0)";
  std::string const tf = "TL Projects/Song/Track Files/";
  Put(tf + "Kick", "TKNM(\"Kick\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(200)EDLN(1000)" + tail +
                       "DSOF(0)SNTY(\"WAV\")EVDS{" + ref("TL Projects/Song/Audio Files/kick.wav") +
                       "}}}#");
  Put(tf + "Alt", "TKNM(\"Alt\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(0)EDLN(300)" + tail +
                      "DSOF(50)SNTY(\"WAV\")EVDS{" + ref("TL Projects/Song/Audio Files/kick.wav") +
                      "}}}#");
  Put("TL Projects/Song/Song.tl",
      "PJNM(\"Song\")SMRT(1)FRRT(0)SASI(2)SNTY(\"WAV\")PUSQ(3)TKSQ(6)"
      "VTTB{VTSI(64)VNUM(100)VTGR{VGRP(0)VCLP(0)TKIN(0)TKIN(64)}}"
      "UGTB{UGRP{UGNM(2)UGNA(\"Beat\")TKIN(0)}}"
      "TKLS{TRAK{TKNM(\"Kick\")TKIN(0)TKOI(0)TKDS{" +
          ref(tf + "Kick") +
          "}}"
          "TRAK{TKNM(\"Alt\")TKIN(64)TKOI(0)TKDS{" +
          ref(tf + "Alt") +
          "}}"
          "TRAK{TKNM(\"Lost\")TKIN(1)TKOI(0)TKDS{" +
          ref(tf + "Lost") + "}}}#");

  TrackQueryList records;
  volume->FillQueryList(7, &records);
  auto* song = dynamic_cast<TLOnStdVolProject*>(
      manager->FindProject((vol + ":TL Projects/Song/Song.tl").c_str()));
  ASSERT_NE(song, nullptr);
  EXPECT_STREQ(song->GetProjectFolder(), "TL Projects/Song");
  EXPECT_TRUE(song->IsRecordable());
  EXPECT_EQ(song->GetRecFileType(), 6);
  EXPECT_EQ(song->GetCurrPunchSeq(), 3u);
  EXPECT_EQ(song->GetNumTracks(), 2u);  // the missing track file is not listed
  EXPECT_EQ(records.Size(), 2);
  EXPECT_FALSE(song->GetVirtualTracksTable()->IsVTrackFree(64));
  ASSERT_NE(song->GetUserGroupsTable(), nullptr);
  EXPECT_STREQ(song->GetUserGroupsTable()->FindGroup(2)->GetGroupName(), "Beat");

  manager->LoadProjects(&records, 0);
  EXPECT_EQ(manager->GetCurrentProject(0), song);
  std::string events;
  for (TrackQueryInfo* r = records.Head(); r; r = records.GetNext(r)) {
    std::unique_ptr<TrackObj> t(EventListHandler::GlobalPointer()->InstallEventInfo(r, 0));
    ASSERT_NE(t, nullptr);
    events += std::string(r->GetTrackName()) + "=" + Events(t.get());
  }
  EXPECT_EQ(events, "Kick=200+1000@0;Alt=0+300@50;");

  // The default project of machine 1 is made in its own folder.
  manager->InitProjectManager();
  ASSERT_NE(manager->GetCurrentProject(1), nullptr);
  EXPECT_STREQ(manager->GetCurrentProject(1)->GetDisplayName(), "MX Project-1.tl");
  EXPECT_TRUE(std::filesystem::is_directory(folder + "/TL Projects/MX Project-1/Track Files"));
}

// The quit closes the library before it waits for the start-up scan: a walk
// that meets the closed library lists nothing more, so the scan lets go at
// once; the library opened again is walked whole.
TEST_F(StandardProjectsTest, AWalkGivesUpOnceTheQuitClosesTheLibrary) {
  Put("TL Projects/Song/Song.tl", "PJNM(\"Song\")SMRT(1)FRRT(0)SASI(2)SNTY(\"WAV\")TKLS{}#");
  std::string const key = std::string(volume->GetVolumeName()) + ":TL Projects/Song/Song.tl";
  TrackLibraryLife::Close();
  TrackQueryList records;
  volume->FillQueryList(7, &records);
  TrackLibraryLife::Reopen();
  EXPECT_EQ(manager->FindProject(key.c_str()), nullptr);
  volume->FillQueryList(7, &records);
  EXPECT_NE(manager->FindProject(key.c_str()), nullptr);
}

// ---- the recorder's own disk -----------------------------------------------------------

class OwnDiskProjectsTest : public fattest::FatTest {
 protected:
  void SetUp() override {
    fattest::FatTest::SetUp();
    savedWave = MORVU_grafixWaveFlag;
    MORVU_grafixWaveFlag = 0;
  }
  void TearDown() override {
    delete manager;
    gVolumeManager = nullptr;
    MORVU_grafixWaveFlag = savedWave;
    fattest::FatTest::TearDown();
  }

  Manager* manager = nullptr;
  int32_t savedWave = 0;
};

TEST_F(OwnDiskProjectsTest, AProjectOnTheRecordersDiskTakesATrackAndIsFoundAgainByAScan) {
  std::string const image = temp + "/own.img";
  ASSERT_TRUE(fattools::Tool("/usr/sbin/mkfs.vfat",
                             {"--mbr=y", "-F", "32", "-s", "2", "-S", "512", "-C", image, "73728"})
                  .Succeeded());
  path = image;
  for (const char* f : {"::AUDIO", "::TEMP"})
    ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, f}).Succeeded());
  ASSERT_NE(MountImage(path, FileSystem::kAudioFAT32), nullptr);
  manager = new Manager(5000);
  gVolumeManager = manager;
  manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);  // the sound headers' copies
  char name[32];
  mxMorvuVolume::GenVolumeName(0, kId, name);
  auto* v = static_cast<mxMorvuVolume*>(manager->NewVolume(
      kMorvuVolume, name, new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 0)), 0));
  ASSERT_NE(v, nullptr);

  ::testing::internal::CaptureStderr();  // the volume's traces
  mxProject* project = manager->MakeOrGetProject(v, "Song_TAPE", 7);
  ASSERT_NE(project, nullptr);
  EXPECT_NE(dynamic_cast<TLOnStdVolProject*>(project), nullptr);
  EXPECT_EQ(manager->MakeOrGetProject(v, "Song_TAPE.tl", 7), project);
  EXPECT_STREQ(project->GetFirstFileSpec()->GetDataSetName(), "TL Projects/Song_TAPE/Song_TAPE.tl");

  // A 16-bit WAV sound in the project's audio folder, through the data sets.
  char* soundName = project->GenerateUniqueSoundFileName(name, "Kick", nullptr);
  ASSERT_NE(soundName, nullptr);
  std::string const wav = temp + "/kick.wav";
  ASSERT_NO_FATAL_FAILURE(datasettest::WriteSoxTake(v, soundName, wav, "3000s sine 440"));
  SoundData* kick = SoundDataCreator::ExistingSoundData(name, soundName, kSoundWAV);
  ASSERT_NE(kick, nullptr);

  auto* list = new SoundEventList;
  list->AppendSilence(100);
  list->Append(new UserSoundEvent(kick, 10, 2000, 0, 0, 0, 0));
  std::unique_ptr<TrackObj> track = trackviews::TrackOf(list, "Kick");
  char* trackName = project->GenerateUniqueEDLFileName(name, "Kick");
  TrackQueryInfo record("1", "Kick", project->GetProjectId(), name, trackName);
  std::free(trackName);
  EventListHandler* handler = EventListHandler::GlobalPointer();
  handler->StoreEventInfo(&record, track.get());
  std::unique_ptr<TrackObj> back(handler->InstallEventInfo(&record, 0));
  std::string const output = ::testing::internal::GetCapturedStderr();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(output.find("ERROR"), std::string::npos) << output;
  EXPECT_EQ(kick->GetSoundDataLength(), 3000);
  EXPECT_EQ(Events(back.get()), "100+2000@10;");
  std::string const written = TrackText(track.get());
  EXPECT_EQ(TrackText(back.get()), written);
  EXPECT_EQ(project->GetNumTracks(), 1u);
  EXPECT_TRUE(project->OnDisk());
  std::free(soundName);

  ASSERT_TRUE(manager->RemoveVolumeProjects(name));
  delete manager;
  manager = nullptr;
  gVolumeManager = nullptr;
  std::string const projectFile = Extract("TEMP/TL Projects/Song_TAPE/Song_TAPE.tl");
  EXPECT_NE(projectFile.find("TKNM(\"Kick\")TKIN(0)"), std::string::npos) << projectFile << output;
  EXPECT_EQ(Extract("TEMP/TL Projects/Song_TAPE/Track Files/Kick"), written);
  platform::RunResult const r = Tool("/usr/sbin/fsck.fat", {"-n", path});
  EXPECT_EQ(r.exitCode, 0) << r.output;
  EXPECT_TRUE(fsckfat::Findings(r.output + r.errors, fsckfat::ReadGeometry(path)).empty())
      << r.output;

  // Found again by the next start's scan of the disk, with its track, so a
  // later conversion into the same project adds to it instead of making
  // it anew.
  manager = new Manager(5000);
  gVolumeManager = manager;
  manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
  v = static_cast<mxMorvuVolume*>(manager->NewVolume(
      kMorvuVolume, name, new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 0)), 0));
  ASSERT_NE(v, nullptr);
  ::testing::internal::CaptureStdout();
  TrackQueryList records;
  v->FillQueryList(7, &records);
  mxProject* found =
      manager->FindProject((std::string(name) + ":TL Projects/Song_TAPE/Song_TAPE.tl").c_str());
  mxProject* again = found ? manager->MakeOrGetProject(v, "Song_TAPE", 7) : nullptr;
  ::testing::internal::GetCapturedStdout();
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetNumTracks(), 1u);
  EXPECT_TRUE(found->OnDisk());
  ASSERT_EQ(records.Size(), 1);
  EXPECT_STREQ(records.Head()->GetTrackName(), "Kick");
  EXPECT_STREQ(records.Head()->GetDataSetName(), "TL Projects/Song_TAPE/Track Files/Kick");
  EXPECT_EQ(again, found);
}

}  // namespace

}  // namespace project_volumes_test
