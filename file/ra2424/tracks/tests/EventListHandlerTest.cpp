// The event-list handler: the nine formats and what the eight without a
// reader or writer answer, and OpenTL tracks stored, read back, exported
// and deleted through it in a project folder on a host volume, with the
// text of every track file the same after a second round.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/GainList.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "tests/support/ProjectFolderVolume.h"
#include "file/ra2424/tracks/tests/TrackViews.h"

namespace event_list_handler_test {

namespace {

using trackviews::TrackText;

// The using-declaration makes SetSlot callable from outside the manager class, because the fixture
// itself puts its host volume into slot 0.
struct Manager : VolumeManager {
  Manager() : VolumeManager(5000) {}
  using VolumeManager::SetSlot;
};

// A project-folder volume that also carries a device handle. mDevice comes from the base class, so
// it is assigned in the constructor body; a member initializer could not name it.
struct DeviceVolume : ProjectFolderVolume {
  DeviceVolume(const char* name, std::string folder, DeviceHandle* device)
      : ProjectFolderVolume(name, std::move(folder)) {
    mDevice = device;
  }
};

struct HandlerFixture {
  HandlerFixture() {
    // mkdtemp overwrites the six X's in place, so the template has to be a writable array and not
    // a pointer to a literal. Each fixture thereby works in a folder of its own.
    char tmpl[] = "/tmp/tlelhXXXXXX";
    folder = ::mkdtemp(tmpl);
    manager.NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    // The manager deletes the handles of its volumes.
    host =
        new DeviceVolume("Host", folder, new DeviceHandle(HybStorageDeviceSpec(3, kBusSCSI, 0, 0)));
    manager.GetVolTable(kNativeVolume)->AddVolume(host);
    manager.SetSlot(0, host);
    // Set before sounds are looked up: ExistingSoundData gets the volume only by its name "Host",
    // with no manager passed to it.
    gVolumeManager = &manager;
    project = manager.MakeOrGetProject(host, "Song", 7);
    handler = EventListHandler::GlobalPointer();
    // sox creates no directories, so the Audio Files folder of the project "Song" must exist when
    // this runs; keep it after the project is made.
    Wav("kick.wav", 6000);
    // The registry outlives the fixture. Emptying it here and again in the destructor lets the
    // tests compare Size() with absolute counts, whatever ran before.
    TrackQueryManager::GetRegistered()->Truncate();
  }
  // The body runs while the manager member is still alive, so the global pointer is cleared before
  // the object it points to goes. The folder is removed before the manager is destroyed.
  ~HandlerFixture() {
    TrackQueryManager::GetRegistered()->Truncate();
    gVolumeManager = nullptr;
    // The result is looked at but a failed removal is let pass: leftovers in /tmp do not fail a
    // test.
    if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) {
    }
  }
  HandlerFixture(const HandlerFixture&) = delete;
  HandlerFixture& operator=(const HandlerFixture&) = delete;

  std::string Audio(const char* name) {
    return std::string("TL Projects/Song/Audio Files/") + name;
  }
  // ASSERT_EQ returns only from this function, which must be void for that reason; the calling
  // test goes on. The length is in samples at 48 kHz, so 6000 is an eighth of a second.
  void Wav(const char* name, long samples) {
    std::string const cmd = "sox -q -n -r 48000 -b 24 -c 1 '" + folder + "/" + Audio(name) +
                            "' synth " + std::to_string(samples) + "s sine 440 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // A file that cannot be opened yields an empty string, which then shows up as a mismatch in the
  // caller's comparison.
  std::string Read(const std::string& relative) {
    std::ifstream in(folder + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A track with two events, fades, a name, gain and mute automation.
  TrackObj* MakeTrack(const char* name) {
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. Both
    // events share this one sound object. The timeline is 480 samples of silence, 2000 of the
    // first event and 1000 of the second, 3480 in all, and the automation points at 100, 600 and
    // 3000 lie inside it.
    SoundData* kick =
        SoundDataCreator::ExistingSoundData("Host", Audio("kick.wav").c_str(), kSoundWAV);
    EXPECT_NE(kick, nullptr);
    auto* list = new SoundEventListPlus;
    list->AppendSilence(480);
    // The numbers are offset 0 in the sound, length 2000, ramp up 100, ramp down 200 and no trap
    // offsets.
    auto* a = new UserSoundEvent(kick, 0, 2000, 100, 200, 0, 0);
    a->SE_SetName("Take 1");
    a->SetFinalGain(0.25f);
    a->SetRampUpShape(3);
    list->Append(a);
    auto* b = new UserSoundEvent(kick, 2500, 1000, 0, 0, 0, 0);
    b->SetMuted();
    list->Append(b);
    auto* gains = new GainList;
    gains->AddGainVal(100, 0.5f);
    gains->AddGainVal(3000, 1.0f);
    list->SetGainList(gains);
    auto* mutes = new MuteList;
    mutes->AddMuteVal(600, 1);
    list->SetMuteList(mutes);
    auto* t = new TrackObj;
    t->SetTrackName(name);
    // The list goes to the track here and is not deleted by this function; the track itself
    // belongs to the caller.
    t->InstallNewEditList(list, 0);
    return t;
  }

  std::string folder;
  Manager manager;
  DeviceVolume* host;  // owned by the manager
  mxProject* project;  // owned by the manager
  EventListHandler* handler;
};

TEST(EventListHandler, FormatsWithoutAReaderOrWriter) {
  HandlerFixture fx;
  EXPECT_STREQ(cEDLFormatStr[7], "OpenTL");
  EXPECT_STREQ(cFormatStr[0], "WF");
  EXPECT_STREQ(cFormatStr[8], "OT");
  EXPECT_TRUE(fx.handler->IsAutoSaved(7));
  EXPECT_EQ(fx.handler->GetEvListWriter(7), fx.handler->GetEvListExporter(7));
  // The formats run from 0 to 8, and only 7 is left out here. For 7 the writer and the exporter
  // are one object, for the others they are two.
  for (EDLFormat f : {0, 1, 2, 3, 4, 5, 6, 8}) {
    EXPECT_FALSE(fx.handler->IsAutoSaved(f)) << f;
    EXPECT_NE(fx.handler->GetEvListWriter(f), fx.handler->GetEvListExporter(f));
    std::unique_ptr<SoundEventList> list(fx.handler->CreateNewEventList(f));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->HeadEvent(), nullptr);
  }
  // One past the last format and one before the first: both are answered, with false or null,
  // instead of indexing out of the tables.
  EXPECT_FALSE(fx.handler->IsAutoSaved(9));
  EXPECT_EQ(fx.handler->CreateNewEventList(-1), nullptr);

  // The final 2 is the format, the one whose tag is "PT" below. Records built without it, as in
  // the next test, carry the tag "TL".
  TrackQueryInfo pt("1", "Bass", fx.project->GetProjectId(), "Host", "bass", nullptr, 2);
  EXPECT_EQ(fx.handler->InstallEventInfo(&pt, 0), nullptr);
  std::unique_ptr<TrackObj> t(fx.MakeTrack("Bass"));
  unsigned char flag = 0;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(fx.handler->GetEvListWriter(2)->CanWrite(t.get(), fx.host, flag));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: Format not Implemented yet\n");
  fx.handler->StoreEventInfo(&pt, t.get());  // writes nothing, registers nothing
  struct stat st;
  EXPECT_NE(::stat((fx.folder + "/bass").c_str(), &st), 0);
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 0);

  std::string tag;
  // The text is appended, so an empty string shows the bare suffix. Its leading blank separates it
  // from a name in front, as in "Song.tl [3,TL]".
  EventListHandler::AppendFormatInfo(&pt, tag);
  EXPECT_EQ(tag, " [3,PT]");
}

TEST(EventListHandler, OpenTLTracksStoredReadExportedAndDeletedRoundTripEqual) {
  HandlerFixture fx;
  std::unique_ptr<TrackObj> kick(fx.MakeTrack("Kick"));
  // The name comes in malloc memory that the caller frees. The record keeps its own copy, as it is
  // still asked for the name long after the free.
  char* name = fx.project->GenerateUniqueEDLFileName("Host", "Kick");
  TrackQueryInfo record("1", "Kick", fx.project->GetProjectId(), "Host", name);
  std::free(name);
  // Starts the count at a known 0, so that the 1 checked after the store is the store's own
  // increment.
  fx.project->SetNumTracks(0);
  ASSERT_FALSE(fx.project->OnDisk());

  fx.handler->StoreEventInfo(&record, kick.get());
  // The project file came first, then the track; the record is new.
  EXPECT_TRUE(fx.project->OnDisk());
  EXPECT_NE(fx.Read("TL Projects/Song/Song.tl").find("TKNM(\"Kick\")"), std::string::npos);
  std::string const written = fx.Read("TL Projects/Song/Track Files/Kick");
  EXPECT_EQ(written, TrackText(kick.get()));
  EXPECT_STREQ(record.GetAttributeList()->GetAttributeValue("Show"), "Song.tl");
  // The fields are separated by the byte 3. The literal is broken after each \x03 because a hex
  // escape takes in every hex digit that follows: "\x03Crap" would swallow the C, and "\x03A 01"
  // the A.
  EXPECT_EQ(std::string(record.GetSortString()), std::string("Song.tl [3,TL]\x03"
                                                             "Crap\x03"
                                                             "Crap\x03"
                                                             "A 01"));
  EXPECT_EQ(fx.project->GetNumTracks(), 1u);
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 1);

  // A second store of the same track writes it and registers nothing more.
  fx.handler->StoreEventInfo(&record, kick.get());
  EXPECT_EQ(fx.project->GetNumTracks(), 1u);
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 1);

  // Read back: equal edit list, automation and name; written again, the
  // same bytes.
  std::unique_ptr<TrackObj> back(fx.handler->InstallEventInfo(&record, 0));
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back->GetTrackName(), "Kick");
  EXPECT_EQ(TrackText(back.get()), written);
  ASSERT_NE(back->GetTrackDescr(), nullptr);
  EXPECT_STREQ(back->GetTrackDescr()->GetDataSetName(), record.GetDataSetName());

  // The project file read back holds the same header values and track.
  fx.project->SetSampleRate(1, true);
  fx.project->SetMarkerPoint(4, 96000, true);
  fx.project->SetMarkerName(4, "Out", true);
  fx.project->AssignTrackToGroup(0, 2);
  ASSERT_TRUE(fx.project->IsDirty());
  fx.manager.UpdateProject(fx.project, false);
  EXPECT_FALSE(fx.project->IsDirty());
  // A second project object on a copy of the file spec. It shares only the id with fx.project, so
  // the values checked below can have come only from the file.
  TLOnStdVolProject again(fx.project->GetProjectId(), "x",
                          fx.project->GetFirstFileSpec()->MakeCopy());
  TrackQueryList relisted;
  fx.host->ReadTLTrackInfo(&again, &relisted);
  EXPECT_STREQ(again.GetDisplayName(), "Song.tl");
  EXPECT_EQ(again.GetSampleRate(), 1);
  EXPECT_STREQ(again.GetMarkerName(4), "Out");
  ASSERT_NE(again.GetUserGroupsTable(), nullptr);
  EXPECT_TRUE(again.GetUserGroupsTable()->FindGroup(2)->ContainsTrack(0));
  ASSERT_EQ(relisted.Size(), 1);
  EXPECT_STREQ(relisted.Head()->GetDataSetName(), record.GetDataSetName());

  // Too large for a volume: refused with its status; silence never refuses.
  unsigned char flag = 0;
  EventListWriter* writer = fx.handler->GetEvListWriter(7);
  EXPECT_TRUE(writer->CanWrite(kick.get(), fx.host, flag));
  // kick.wav holds 6000 samples of three bytes, so at least 18000 bytes, far above this limit.
  fx.host->maxLength = 1000;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(writer->CanWrite(kick.get(), fx.host, flag));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Track(s) contains file to large for dest volume\n");
  // Without a sound file there is no size to hold against the limit, however long the silence is.
  TrackObj quiet;
  auto* silence = new SoundEventList;
  silence->AppendSilence(100000);
  quiet.InstallNewEditList(silence, 0);
  EXPECT_TRUE(writer->CanWrite(&quiet, fx.host, flag));
  // Raised again, to 2 GiB, before the export below writes to the same volume.
  fx.host->maxLength = 2147483648LL;

  // Exported into another project: its own track file, counted, registered.
  mxProject* mix = fx.manager.MakeOrGetProject(fx.host, "Mix", 7);
  char* mixName = mix->GenerateUniqueEDLFileName("Host", "Kick");
  // The track read back still describes itself as a track of "Song". The new record points it at
  // the project and file name it is to be exported to.
  back->SetTrackDescr(new TrackQueryInfo("1", "Kick", mix->GetProjectId(), "Host", mixName));
  std::free(mixName);
  TrackObjList exports;
  // The list takes the track over, so it is reached through exports.Head() from here on; back is
  // null.
  exports.PutTail(back.release());
  EXPECT_EQ(fx.handler->ExportTracksToProj(mix, &exports), nullptr);
  EXPECT_EQ(mix->GetNumTracks(), 1u);
  EXPECT_TRUE(mix->OnDisk());
  EXPECT_EQ(fx.Read("TL Projects/Mix/Track Files/Kick"), written);
  std::unique_ptr<TrackQueryInfo> exported(exports.Head()->GetTrackDescrCopy());
  EXPECT_STREQ(exported->GetAttributeList()->GetAttributeValue("Show"), "Mix.tl");
  // The record of the track in "Song" and that of its export in "Mix". The deletion below takes
  // away only the first and leaves 1.
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 2);

  // Deleted: the file, the registered record and the count go.
  fx.handler->DeleteTrackFile(&record, 0);
  struct stat st;
  EXPECT_NE(::stat((fx.folder + "/" + record.GetDataSetName()).c_str(), &st), 0);
  EXPECT_EQ(fx.project->GetNumTracks(), 0u);
  EXPECT_EQ(TrackQueryManager::GetRegistered()->Size(), 1);
  fx.handler->DeleteTrackFile(&record, 0);  // gone already: nothing changes
  EXPECT_EQ(fx.project->GetNumTracks(), 0u);

  ImplementedEventListWriter plain;
  TrackQueryInfo seven("7", "x", "p", "Host", "Set");
  plain.UpdateTrackAttributes(fx.host, &seven);
  // Neither H nor T is a hex digit, so this literal needs no breaks. The id "7" is padded to two
  // digits, which makes it sort before a track 10.
  EXPECT_EQ(std::string(seven.GetSortString()), std::string("Set\x03Host\x03Track 07"));
}

}  // namespace

}  // namespace event_list_handler_test
