// OpenTL projects in the project folders of an HFS+ disk image (formatted
// by the HFS+ engine's formatter, files written through the Mac wrapper):
// found as Mac OpenTL projects, opened by the project manager, which looks
// their audio and track folders up on the disk, with their tracks, virtual
// tracks, user groups and event lists read through the event-list handler.
// The volume here reads data sets over the wrapper as the Mac volume does.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "file/hfs/tests/HPlusFixture.h"
#include "file/ra2424/EventListHandler.h"
#include "file/ra2424/MACVolume.h"
#include "file/ra2424/MacWrap.h"
#include "file/ra2424/SoundData.h"
#include "file/ra2424/TLProject.h"
#include "file/ra2424/TimeLineEventListReader.h"
#include "file/ra2424/TrackObj.h"
#include "file/ra2424/VirtualTracks.h"
#include "file/ra2424/VolumeManager.h"

namespace {

constexpr unsigned char kId = 3;

// Stands in for a Mac disk by answering the base class's data-set calls through the shared
// MacWrap. Each disk call here uses the same partition 1 of kId, so that partition must be mounted
// before a method of this volume is used.
struct ImageMacVolume : MACVolume {
  // Owns one open Mac file. Deleting the handle is what closes the file, so mFile must not be
  // closed elsewhere once a Handle has been made for it.
  struct Handle : DataSetHandle {
    Handle(mxDataSet* ds, long long size, void* file)
        : DataSetHandle(ds, size, new AttributeList), mFile(file) {}
    ~Handle() override { MacWrap::GlobalPointer()->MacClose(mFile); }
    void* mFile;
  };

  ImageMacVolume(const char* name, DeviceHandle* device) : MACVolume(name, device, 1) {}
  static MacWrap* Wrap() { return MacWrap::GlobalPointer(); }

  // A data-set name is a folder id and a leaf joined by a colon: "999:Alt" splits into folder 999
  // and leaf "Alt". A name that can't be split gives null, and so does a file that won't open;
  // callers see no difference between the two, as the error code is dropped. What comes back is a
  // raw wrapper handle that the caller must close or put in a Handle.
  void* Open(const char* dataSet) {
    uint32_t folder = 0;
    char leaf[kDataSetNameSize];
    if (!ConvertStrToDirParms(&folder, leaf, dataSet)) return nullptr;
    int error = -1;
    return Wrap()->MacOpen(0, kId, 1, kModeRead, folder, leaf, 0, &error);
  }
  // Existence is tested by opening for reading, so a file that is there but can't be opened counts
  // as missing. The probe is closed at once to keep it from holding the file.
  bool vDataSetExists(char* name) override {
    void* f = Open(name);
    if (f) Wrap()->MacClose(f);
    return f != nullptr;
  }
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* ds, unsigned char) override {
    void* f = Open(name);
    if (!f) return nullptr;
    unsigned long low = 0, high = 0;
    Wrap()->GetFileSize(f, low, high);
    // The high half is widened before the shift, because unsigned long may be 32 bits wide and a
    // shift by 32 would then be undefined. With high 1 and low 5 the size is 4294967301. From here
    // on the Handle closes f.
    return new Handle(
        ds, static_cast<long long>((static_cast<unsigned long long>(high) << 32) | low), f);
  }
  // Returns whole items, not bytes. With items of 4 bytes and 22 bytes read the result is 5, and
  // the two odd bytes aren't counted. The zero test also guards the division at the end. The
  // 64-bit position goes to the wrapper as two 32-bit halves, and a failed seek reads nothing.
  unsigned long ReadData(DataSetHandle* h, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override {
    if (itemSize == 0 || count == 0) return 0;
    void* f = static_cast<Handle*>(h)->mFile;
    auto const at = static_cast<unsigned long long>(position);
    if (Wrap()->MacSeek(f, static_cast<unsigned long>(at & 0xFFFFFFFFu),
                        static_cast<unsigned long>(at >> 32), 0) != 0)
      return 0;
    unsigned long done = 0;
    Wrap()->MacRead(f, itemSize * count, buffer, &done);
    return done / itemSize;
  }
  // The wrapper reports success as 0, the reverse of the bool returned here. On failure id is left
  // as the caller set it.
  bool GetFolderId(uint32_t parent, const char* name, uint32_t& id) override {
    unsigned long found = 0;
    if (Wrap()->GetFolderId(0, kId, 1, parent, name, &found) != 0) return false;
    id = static_cast<uint32_t>(found);
    return true;
  }
  // The OpenTL projects of the disk: every ".tl" file, with its folder as
  // the audio and track folder until the project looks them up.
  void FillQueryList(EDLFormat, TrackQueryList* list) override {
    int error = -1;
    std::unique_ptr<MacFileList> files(Wrap()->MacFind(0, kId, 1, "*.tl", &error));
    // The entries belong to the list held by files, so they must not be used after this pass of
    // the function. A null list, as on a failed search, skips the loop.
    for (MacFileEntry* e = files ? files->Head() : nullptr; e; e = files->GetNext(e)) {
      char dataSet[kDataSetNameSize];
      ConvertDirParmsToStr(e->GetParentId(), e->GetFileName(), dataSet);
      // Builds the project id from file name, folder id and volume name, for instance
      // "Song.tl:<folder>:Import HD". The test builds the same text to find the project again, so
      // the two must change together.
      std::string const id = std::string(e->GetFileName()) + ":" +
                             std::to_string(static_cast<int>(e->GetParentId())) + ":" +
                             GetVolumeName();
      auto* p = new TLOnMacProject(id.c_str(), e->GetFileName(),
                                   new FileSpec(GetVolumeName(), dataSet, new AttributeList, 1),
                                   e->GetParentId(), e->GetParentId());
      // The project is registered before its text is parsed, so one that turns out to have no
      // tracks is still known to the manager. gVolumeManager must be set before this method runs.
      gVolumeManager->AddProject(p);
      char title[261] = "";
      int rate = 0, frames = 0, tape = 0;
      FileTypeEnum type = 0;
      unsigned long trackSeq = 0, punchSeq = 0;
      std::unique_ptr<TL_TrackList> tracks(TimeLineEventListReader::sGetTrackValidList(
          p, title, rate, frames, type, tape, trackSeq, punchSeq));
      // Markers are installed ahead of the empty check below, so a project without tracks gets
      // them too, though not its title, rates or tables.
      p->InstallMarkerList(&tracks->GetMarkers());
      if (tracks->Size() == 0) continue;
      if (*title) p->SetDisplayName(title);
      p->SetSampleRate(rate, false);
      p->SetFrameRate(frames, false);
      p->SetRecFileType(type, false);
      p->SetCurrTrackSeq(trackSeq);
      p->SetCurrPunchSeq(punchSeq);
      p->SetTapeModeState(tape);
      // The parsed list is destroyed at the end of this turn of the loop while the project goes on
      // using both tables, so they are taken out of the list instead of being borrowed from it.
      p->InstallNewVirtualTracks(tracks->GetAndResetVTable());
      p->InstallNewUserGroups(tracks->GetAndResetUserGroupsTable());
      for (TL_TrackInfo* t = tracks->Head(); t; t = tracks->GetNext(t)) {
        if (!t->GetFileRef() || !t->GetFileRef()->GetDataSetName()) continue;
        char name[kDataSetNameSize];
        // Copied into a local buffer because the path may be rewritten below, while the track's
        // own file reference has to keep its stored name.
        std::snprintf(name, sizeof name, "%s", t->GetFileRef()->GetDataSetName());
        // The stored path is tried first. If it's gone, UpdateInfo has to run before
        // GenTrackFilePath, since the project still has the folder of its .tl file as its track
        // folder. "999:Alt" then becomes the track folder's id with ":Alt".
        if (!DataSetExists(name)) {
          p->UpdateInfo();
          p->GenTrackFilePath(t->GetFileRef()->GetDataSetName(), name);
        }
        // Missing under both paths: the track gets no record and isn't counted, and the remaining
        // tracks are still read.
        if (!DataSetExists(name)) continue;
        // Track ids in records count from one while the parsed numbers count from zero, so TKIN(1)
        // is listed as "2" and TKIN(70) as "71".
        auto* record =
            new TrackQueryInfo(std::to_string(t->GetTrackNum() + 1u).c_str(), t->GetTrackName(),
                               p->GetProjectId(), GetVolumeName(), name, nullptr, 7);
        record->SetOrigTrackIndex(t->GetTrackOrigNum());
        list->Put(record);
        p->IncNumTracks();
      }
    }
  }
};

struct Manager : VolumeManager {
  Manager() : VolumeManager(5000) {}
};

class MacProjectTest : public hplustest::HPlusTest {
 protected:
  // The order matters. Volumes and their open handles reach the disk through the wrapper, so the
  // manager goes first, then the wrapper, and last the base fixture's own state.
  void TearDown() override {
    manager.reset();
    delete MacWrap::ExistingPointer();
    hplustest::HPlusTest::TearDown();
  }

  // Uses EXPECT, since ASSERT can't be used in a function that returns a value; a failure is
  // recorded but the test carries on with the id it got.
  unsigned long Folder(unsigned long parent, const char* name) {
    int error = -1;
    unsigned long const id = wrap->MacCreateFolder(0, kId, 1, parent, name, &error);
    EXPECT_EQ(error, 0) << name;
    return id;
  }
  // Creates the file, then opens it separately to fill it. A failed ASSERT leaves just this
  // helper, not the calling test, so later steps would still run without the file.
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

// Builds the file reference used in project and event-list texts. Ref(999, "Alt") names the data
// set "999:Alt" on "Import HD", which has to match the name given to the volume object below.
std::string Ref(unsigned long folder, const char* name) {
  return "FILE{VLTY(\"HFS\")VLNM(\"Import HD\")DSNM(\"" + std::to_string(folder) + ":" + name +
         "\")}";
}

TEST_F(MacProjectTest, ProjectsOnAnHfsPlusImageOpenWithFoldersTracksTablesAndEventLists) {
  Formatted(kId, true, 16 << 20, "Import");
  wrap = MacWrap::GlobalPointer();
  int error = -1;
  ASSERT_EQ(wrap->GetPartitions(0, kId, &error), 1);
  ASSERT_TRUE(wrap->MountPartition(0, kId, 1));
  // Folder id 2 is the root folder of an HFS+ volume.
  unsigned long const projects = Folder(2, "TL Projects");
  unsigned long const song = Folder(projects, "Song");
  unsigned long const audio = Folder(song, "Audio Files");
  unsigned long const trackFolder = Folder(song, "Track Files");
  ASSERT_NE(audio, trackFolder);

  // Makes 3000 samples of sound. The events below stay inside that: the furthest starts at 1000
  // and takes 900, ending at 1900.
  std::string const wav = temp + "/kick.wav";
  ASSERT_TRUE(Run({"/usr/bin/sox", "-n", "-r", "48000", "-c", "1", "-b", "24", wav, "synth",
                   "3000s", "sine", "440"})
                  .ok);
  Write(audio, "kick.wav", Slurp(wav));
  std::string const tail =
      "RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)FNGN(1.000000000)EVMU(0)";
  // Two events with a hole between them: the first covers 100 to 1100, the second starts at 1500.
  // The 400 samples between must come back as silence in the walk at the end of the test.
  Write(trackFolder, "Kick",
        "TKNM(\"Kick\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(100)EDLN(1000)" + tail +
            "DSOF(0)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}EVNT{EDPT(1500)EDLN(900)" +
            tail + "DSOF(1000)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}}#");
  // Listed under the folder of an older disk: found again in the track folder.
  Write(trackFolder, "Alt",
        "TKNM(\"Alt\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(0)EDLN(500)" + tail +
            "DSOF(200)SNTY(\"WAV\")EVDS{" + Ref(audio, "kick.wav") + "}}}#");
  // The three tracks take the three ways through FillQueryList: "Kick" has a good path, "Alt" has
  // a stale folder id, and "Lost" has a good folder but no file. Tracks 1 and 70 share a virtual
  // track group.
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
  auto* volume =
      new ImageMacVolume("Import HD", new DeviceHandle(HybStorageDeviceSpec(kId, kBusSCSI, 0, 0)));
  manager->GetVolTable(kMacVolume)->AddVolume(volume);
  gVolumeManager = manager.get();
  // Resets the global even when an ASSERT leaves the test early. It runs before TearDown destroys
  // the manager, and after the locals declared below it are gone, so those still see a manager
  // while they are destroyed.
  struct Clear {
    ~Clear() { gVolumeManager = nullptr; }
  } clear;

  TrackQueryList records;
  volume->FillQueryList(7, &records);
  std::string const id = "Song.tl:" + std::to_string(song) + ":Import HD";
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
  // Already the real track folder before LoadProject, because the stale "Alt" path made
  // FillQueryList call UpdateInfo.
  EXPECT_EQ(p->GetTrackFilesParentId(), trackFolder);

  EXPECT_EQ(manager->LoadProject(p, 0), p);
  EXPECT_EQ(p->GetAudioParentId(), audio);
  std::unique_ptr<VirtualTrackGroup> slot1(p->GetVirtualTracksTable()->GetTrackGroupCopy(1));
  ASSERT_EQ(slot1->GetNumEntries(), 2u);
  EXPECT_EQ(static_cast<vTrackNode*>(slot1->GetFirstEntry()->GetNext())->GetTrackNum(), 70);
  ASSERT_NE(p->GetUserGroupsTable(), nullptr);
  EXPECT_STREQ(p->GetUserGroupsTable()->FindGroup(5)->GetGroupName(), "Kit");

  char out[MACVolume::kDataSetNameSize];
  // The folder part of the given name is replaced: 12 gives way to the id of the audio folder, and
  // the leaf is kept.
  p->GenAudioFilePath("12:Take 9", out);
  EXPECT_EQ(std::string(out), std::to_string(audio) + ":Take 9");
  char* fresh = p->GenerateUniqueSoundFileName("Import HD", "kick.wav", nullptr);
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
  // Events are placed by adding up lengths from the list's start time, so silences must move the
  // position too, even though they aren't written to the result. After the first event at is 1100;
  // 400 samples of silence bring it to 1500.
  long long at = list->GetStartTime();
  for (SoundEvent* e = list->HeadEvent(); e; e = e->GetNextEvent()) {
    if (!e->IsSilence()) {
      events += std::to_string(at) + "+" + std::to_string(e->GetNumSamples()) + ";";
      EXPECT_NE(e->GetEventSoundData(), nullptr);
    }
    at += e->GetNumSamples();
  }
  EXPECT_EQ(events, "100+1000;1500+900;");
}

}  // namespace
