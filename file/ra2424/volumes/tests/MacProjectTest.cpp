// OpenTL projects in the project folders of an HFS+ disk image (formatted
// by the HFS+ engine's formatter, files written through the Mac wrapper):
// found as Mac OpenTL projects, opened by the project manager, which looks
// their audio and track folders up on the disk, with their tracks, virtual
// tracks, user groups and event lists read through the event-list handler.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/volumes/MACVolume.h"
#include "file/ra2424/volumes/MacWrap.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeManager.h"

namespace mac_project_test {

namespace {

constexpr unsigned char kId = 3;

struct Manager : VolumeManager {
  Manager() : VolumeManager(5000) {}
};

class MacProjectTest : public hplustest::HPlusTest {
 protected:
  void TearDown() override {
    manager.reset();
    delete MacWrap::ExistingPointer();
    hplustest::HPlusTest::TearDown();
  }

  unsigned long Folder(unsigned long parent, const char* name) {
    int error = -1;
    unsigned long const id = wrap->MacCreateFolder(0, kId, 1, parent, name, &error);
    EXPECT_EQ(error, 0) << name;
    return id;
  }
  void Write(unsigned long folder, const char* name, const std::string& bytes) {
    ASSERT_EQ(wrap->MacCreateFile(0, kId, 1, folder, name), 0) << name;
    int error = -1;
    void* h = wrap->MacOpen(0, kId, 1, kModeRead | kModeWrite, folder, name, 0, &error);
    ASSERT_NE(h, nullptr) << name;
    unsigned long done = 0;
    EXPECT_EQ(wrap->MacWrite(h, static_cast<unsigned long>(bytes.size()),
                             const_cast<char*>(bytes.data()), &done),
              0);
    EXPECT_EQ(done, bytes.size());
    EXPECT_EQ(wrap->MacClose(h), 0);
  }

  MacWrap* wrap = nullptr;
  std::unique_ptr<Manager> manager;
};

// A file reference on the disk; the volume's name is made from its
// creation date, so the reference names whatever the disk is called.
std::string volumeName;
std::string Ref(unsigned long folder, const char* name) {
  return "FILE{VLTY(\"HFS\")VLNM(\"" + volumeName + "\")DSNM(\"" + std::to_string(folder) + ":" +
         name + "\")}";
}

TEST_F(MacProjectTest, ProjectsOnAnHfsPlusImageOpenWithFoldersTracksTablesAndEventLists) {
  Formatted(kId, true, 16 << 20, "Import");
  wrap = MacWrap::GlobalPointer();
  int error = -1;
  ASSERT_EQ(wrap->GetPartitions(0, kId, &error), 1);
  ASSERT_TRUE(wrap->MountPartition(0, kId, 1));
  char generated[64];
  MACVolume::GenVolumeName(0, kId, 1, generated);
  volumeName = generated;
  unsigned long const projects = Folder(2, "TL Projects");
  unsigned long const song = Folder(projects, "Song");
  unsigned long const audio = Folder(song, "Audio Files");
  unsigned long const trackFolder = Folder(song, "Track Files");
  ASSERT_NE(audio, trackFolder);

  std::string const wav = temp + "/kick.wav";
  ASSERT_TRUE(Run({"/usr/bin/sox", "-n", "-r", "48000", "-c", "1", "-b", "16", wav, "synth",
                   "3000s", "sine", "440"})
                  .ok);
  std::string const tail =
      "RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)FNGN(1.000000000)EVMU(0)";
  Write(trackFolder, "Kick",
        "TKNM(\"Kick\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(100)EDLN(1000)" + tail +
            "DSOF(0)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}EVNT{EDPT(1500)EDLN(900)" +
            tail + "DSOF(1000)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}}#");
  // Listed under the folder of an older disk: found again in the track folder.
  Write(trackFolder, "Alt",
        "TKNM(\"Alt\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(0)EDLN(500)" + tail +
            "DSOF(200)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}}#");
  Write(song, "Song.tl",
        "PJNM(\"Song On Mac\")SMRT(0)FRRT(3)SASI(3)SNTY(\"SDII\")PUSQ(7)TKSQ(2)"
        "VTTB{VTSI(64)VNUM(100)VTGR{VGRP(1)VCLP(1)TKIN(1)TKIN(70)}}"
        "UGTB{UGRP{UGNM(5)UGNA(\"Kit\")TKIN(1)}}"
        "TKLS{TRAK{TKNM(\"Kick\")TKIN(1)TKOI(1)TKDS{" +
            Ref(trackFolder, "Kick") +
            "}}"
            "TRAK{TKNM(\"Alt\")TKIN(70)TKOI(0)TKDS{" +
            Ref(999, "Alt") +
            "}}"
            "TRAK{TKNM(\"Lost\")TKIN(2)TKOI(0)TKDS{" +
            Ref(trackFolder, "Lost") +
            "}}}"
            "MKLS{MARK{MKNB(0)MKPT(4800)MKNM(\"Top\")}}#");

  manager = std::make_unique<Manager>();
  gVolumeManager = manager.get();
  manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);  // the sound headers' copies
  auto* handle = new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 1));
  handle->SetFSIndicator(cMacHFSPlus);
  auto* volume = static_cast<MACVolume*>(manager->NewVolume(kMacVolume, generated, handle, 1));
  ASSERT_NE(volume, nullptr);
  {
    // The sound goes on through the volume's data sets, as a WAV file.
    std::string const bytes = Slurp(wav);
    std::string const name = std::to_string(audio) + ":kick.wav";
    auto* ds = new mxDataSet(const_cast<char*>(name.c_str()), volume, 1, 1);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr);
    EXPECT_EQ(ds->vDataSetWrite(0, 1, bytes.size(), const_cast<char*>(bytes.data()), false),
              bytes.size());
    ds->vDataSetCommitWrites();
    delete ds;
  }
  struct Clear {
    ~Clear() { gVolumeManager = nullptr; }
  } clear;

  TrackQueryList records;
  volume->FillQueryList(7, &records);
  std::string const id = "Song.tl:" + std::to_string(song) + ":" + volumeName;
  auto* p = dynamic_cast<TLOnMacProject*>(manager->FindProject(id.c_str()));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p->GetDisplayName(), "Song On Mac");
  EXPECT_STREQ(p->GetFirstFileSpec()->GetDataSetName(),
               (std::to_string(song) + ":Song.tl").c_str());
  EXPECT_EQ(p->GetRecFileType(), 5);  // 24-bit Sound Designer II on a Mac volume
  EXPECT_EQ(p->GetFrameRate(), 3);
  EXPECT_EQ(p->GetCurrPunchSeq(), 7u);
  EXPECT_STREQ(p->GetMarkerName(0), "Top");
  // The missing track file gave no record; the one under an old folder id
  // was found through the looked-up track folder.
  std::string listed;
  for (TrackQueryInfo* r = records.Head(); r; r = records.GetNext(r))
    listed += std::string(r->GetTrackId()) + ":" + r->GetDataSetName() + ";";
  EXPECT_EQ(listed, "2:" + std::to_string(trackFolder) + ":Kick;71:" + std::to_string(trackFolder) +
                        ":Alt;");
  EXPECT_EQ(p->GetTrackFilesParentId(), trackFolder);

  EXPECT_EQ(manager->LoadProject(p, 0), p);
  EXPECT_EQ(p->GetAudioParentId(), audio);
  std::unique_ptr<VirtualTrackGroup> slot1(p->GetVirtualTracksTable()->GetTrackGroupCopy(1));
  ASSERT_EQ(slot1->GetNumEntries(), 2u);
  EXPECT_EQ(static_cast<vTrackNode*>(slot1->GetFirstEntry()->GetNext())->GetTrackNum(), 70);
  ASSERT_NE(p->GetUserGroupsTable(), nullptr);
  EXPECT_STREQ(p->GetUserGroupsTable()->FindGroup(5)->GetGroupName(), "Kit");

  char out[MACVolume::kDataSetNameSize];
  p->GenAudioFilePath("12:Take 9", out);
  EXPECT_EQ(std::string(out), std::to_string(audio) + ":Take 9");
  char* fresh = p->GenerateUniqueSoundFileName(generated, "kick.wav", nullptr);
  EXPECT_EQ(std::string(fresh), std::to_string(audio) + ":kick.wavA");  // taken on the disk
  std::free(fresh);
  std::string tag;
  EventListHandler::AppendFormatInfo(records.Head(), tag);
  EXPECT_EQ(tag, " [3:" + std::to_string(song) + ",TL]");

  EventListHandler* handler = EventListHandler::GlobalPointer();
  std::unique_ptr<TrackObj> kick(handler->InstallEventInfo(records.Head(), 0));
  ASSERT_NE(kick, nullptr);
  std::unique_ptr<SoundEventList> list(kick->GetEditListCopy());
  std::string events;
  long long at = list->GetStartTime();
  for (SoundEvent* e = list->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!e->IsSilence()) {
      events += std::to_string(at) + "+" + std::to_string(e->GetNumSamples()) + ";";
      ASSERT_NE(e->GetEventSoundData(), nullptr);
      EXPECT_EQ(e->GetEventSoundData()->GetSoundDataLength(), 3000);
    }
    at += e->GetNumSamples();
  }
  EXPECT_EQ(events, "100+1000;1500+900;");
}

// A project made on the disk, saved with its track and then updated in
// place with a shorter title: read back by the volume's own scan and, from
// the unmounted image, by the hfsplus tools, it holds only the new text.
TEST_F(MacProjectTest, AProjectUpdatedInPlaceOnTheDiskReadsBackWithOnlyItsNewText) {
  std::string const image = Formatted(kId, true, 16 << 20, "Import");
  wrap = MacWrap::GlobalPointer();
  int error = -1;
  ASSERT_EQ(wrap->GetPartitions(0, kId, &error), 1);
  struct Clear {
    ~Clear() { gVolumeManager = nullptr; }
  } clear;
  char generated[64] = {};
  MACVolume* volume = nullptr;
  auto mount = [&] {
    ASSERT_TRUE(wrap->MountPartition(0, kId, 1));
    MACVolume::GenVolumeName(0, kId, 1, generated);
    manager = std::make_unique<Manager>();
    gVolumeManager = manager.get();
    manager->NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    auto* handle = new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 1));
    handle->SetFSIndicator(cMacHFSPlus);
    volume = static_cast<MACVolume*>(manager->NewVolume(kMacVolume, generated, handle, 1));
    ASSERT_NE(volume, nullptr);
  };
  mount();
  mxProject* project = manager->MakeOrGetProject(volume, "Song", 7);
  ASSERT_NE(dynamic_cast<TLOnMacProject*>(project), nullptr);
  project->SetDisplayName("A title long enough to leave a tail");
  TrackObj track;
  track.SetTrackName("Kick");
  auto* list = new SoundEventList;
  list->AppendSilence(4800);
  track.InstallNewEditList(list, 0);
  char* trackName = project->GenerateUniqueEDLFileName(generated, "Kick");
  TrackQueryInfo record("1", "Kick", project->GetProjectId(), generated, trackName);
  std::free(trackName);
  EventListHandler::GlobalPointer()->StoreEventInfo(&record, &track);  // saves the new project
  ASSERT_TRUE(project->OnDisk());
  std::string const id = project->GetProjectId();
  FileSpec* spec = project->GetFirstFileSpec();
  std::string const dataSet = spec->GetDataSetName();

  project->SetDisplayName("Top");
  project->SetDirty(1);
  volume->SetWriteProtect(true);
  EXPECT_EQ(volume->UpdateProject(project, spec), 0);
  volume->SetWriteProtect(false);
  EXPECT_EQ(volume->UpdateProject(project, spec), 1);
  EXPECT_FALSE(project->IsDirty());

  auto check = [](const std::string& text) {
    EXPECT_EQ(text.rfind("PJNM(\"Top\")", 0), 0u) << text;
    EXPECT_NE(text.find("TKNM(\"Kick\")"), std::string::npos) << text;
    EXPECT_EQ(text.find("long enough"), std::string::npos) << text;
    EXPECT_EQ(text.find('#'), text.size() - 1) << text;
  };
  std::string onDisk;
  {
    auto* ds = new mxDataSet(const_cast<char*>(dataSet.c_str()), volume, 0, 0);
    ASSERT_NE(ds->GetDataSetHandle(), nullptr);
    onDisk.resize(static_cast<size_t>(ds->GetDataSetSize()));
    EXPECT_EQ(ds->vDataSetRead(0, 1, static_cast<unsigned long>(onDisk.size()), onDisk.data()),
              onDisk.size());
    delete ds;
  }
  check(onDisk);

  // The next mount's scan finds the project with its track and new marker.
  manager.reset();
  mount();
  TrackQueryList records;
  volume->FillQueryList(7, &records);
  mxProject* found = manager->FindProject(id.c_str());
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetDisplayName(), "Top");
  EXPECT_EQ(found->GetNumTracks(), 1u);
  EXPECT_EQ(records.Size(), 1);
  manager.reset();  // unmounts the partition: the image is complete

  std::string const partition = PartitionFile(image);
  ASSERT_TRUE(Run({"/usr/bin/hpmount", "-r", partition}).ok);
  // The project's folder is named as the project, extension and all.
  for (const char* folder : {"TL Projects", "Song.tl"}) {
    hplustest::Tool const cd = Run({"/usr/bin/hpcd", folder});
    ASSERT_TRUE(cd.ok) << folder << cd.output;
  }
  std::string const out = temp + "/Song.tl";
  hplustest::Tool const copied = Run({"/usr/bin/hpcopy", "-r", "Song.tl", out});
  ASSERT_TRUE(copied.ok) << copied.output;
  EXPECT_EQ(Slurp(out), onDisk);
}

}  // namespace

}  // namespace mac_project_test
