// The track manager's names, its slots (default and new tracks, prefixes,
// stored tracks loaded into slots and saved under their new numbers,
// imports from another project, unmounts) over OpenTL projects in a host
// folder, and the backup server's idle answers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/volumes/SoundFileList.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackBackupServer.h"
#include "file/ra2424/tracks/TrackLists.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackQueryManager.h"
#include "tests/support/HostFolderVolume.h"
#include "file/ra2424/tests/TlTestSupport.h"

namespace {

TEST(TrackNames, FilterCutsOnlyAFinalRunOfDigits) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (Case const& c :
       {Case{"Guitar_12", "Guitar"}, Case{"Guitar_", "Guitar_"}, Case{"Guitar_1a", "Guitar_1a"},
        Case{"Lead_2_07", "Lead_2"}, Case{"Plain", "Plain"}}) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", c.in);
    FilterTrackName(name);
    EXPECT_STREQ(name, c.out) << c.in;
  }
  mxProject project("Disk:P", "P", nullptr);
  char out[80];
  unsigned long const next =
      TrackManager::GetCurrTrackSeq() >= 99999 ? 0 : TrackManager::GetCurrTrackSeq() + 1;
  GenTrackName(out, "A name much longer than twenty-six characters", &project);
  EXPECT_EQ(std::string(out), "A name much longer than tw_" + std::to_string(next));
}

// Two OpenTL projects in the host folder "Take Disk" ("Song", current on
// machine 0, and "Other"), a sound file made by sox, and a track manager
// made afresh for each test.
class TrackManagerSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    TrackQueryManager::Reset();
    fx = std::make_unique<SoundVolumeFixture>();
    song = Project("Song");
    other = Project("Other");
    fx->manager.SetCurrentProject(song, 0);
    TrackQueryManager::UpdateQueryList();  // built once: the stores below add to it
    std::string const cmd =
        "sox -q -n -r 48000 -b 24 -c 1 '" + fx->Path("kick.wav") + "' synth 2000s sine 440";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    kick = SoundDataCreator::ExistingSoundData("Take Disk", "kick.wav", kSoundWAV);
    ASSERT_NE(kick, nullptr);
    kick->vIncRefCount();  // held across the tracks that come and go
  }
  void TearDown() override {
    delete TrackManager::ExistingPointer();
    if (kick) kick->vDecRefCount();
    fx.reset();
    TrackQueryManager::Reset();
  }
  TLOnStdVolProject* Project(const char* name) {
    std::string const folder = std::string("TL Projects/") + name;
    std::filesystem::create_directories(fx->Path((folder + "/Track Files").c_str()));
    std::string const file = folder + "/" + name + ".tl";
    auto* p =
        new TLOnStdVolProject(("Take Disk:" + file).c_str(), (std::string(name) + ".tl").c_str(),
                              new FileSpec("Take Disk", file.c_str(), new AttributeList, 0));
    fx->manager.AddProject(p);
    return p;
  }
  // A track of the project stored with the OpenTL writer under that id;
  // the record as the writer left it.
  TrackQueryInfo Store(mxProject* project, const char* name, const char* id, long offset) {
    TrackObj t;
    t.SetTrackName(name);
    auto* l = new SoundEventList;
    l->Append(new UserSoundEvent(kick, offset, 500, 0, 0, 0, 0));
    t.InstallNewEditList(l, 0);
    char* file = project->GenerateUniqueEDLFileName("Take Disk", name);
    TrackQueryInfo record(id, name, project->GetProjectId(), "Take Disk", file, new AttributeList);
    std::free(file);
    EventListHandler::GlobalPointer()->StoreEventInfo(&record, &t);
    return TrackQueryInfo(record);
  }
  // The project file's tracks as name@number.
  std::vector<std::string> Listed(mxProject* project) {
    char title[261];
    int rate = 0, frames = 0, tape = 0;
    FileTypeEnum type = 0;
    unsigned long tracks = 0, punches = 0;
    std::unique_ptr<TL_TrackList> l(TimeLineEventListReader::sGetTrackValidList(
        project, title, rate, frames, type, tape, tracks, punches));
    std::vector<std::string> out;
    for (TL_TrackInfo* e = l->Head(); e; e = l->GetNext(e))
      out.push_back(std::string(e->GetTrackName()) + "@" + std::to_string(e->GetTrackNum()));
    return out;
  }
  // The browse tree's records of the project as name#id/slot.
  std::vector<std::string> Browsed(mxProject* project) {
    std::unique_ptr<TrackQueryList> l(
        TrackQueryManager::GetProjectList(project->GetProjectId(), nullptr));
    std::vector<std::string> out;
    for (TrackQueryInfo* r = l->Head(); r; r = l->GetNext(r))
      out.push_back(std::string(r->GetTrackName()) + "#" + r->GetTrackId() + "/" +
                    std::to_string(r->GetTrackIndex()));
    return out;
  }
  static std::string Events(SoundDocument* doc, unsigned short slot) {
    std::unique_ptr<SoundEventList> l(doc->GetEditListCopy(slot));
    std::string out;
    for (SoundEvent* e = l->HeadEvent(); e; e = e->GetNextEvent())
      out += std::to_string(e->GetDataOffset()) + "+" + std::to_string(e->GetNumSamples()) + ";";
    return out;
  }
  static std::string Said(const std::function<void()>& f) {
    ::testing::internal::CaptureStderr();
    f();
    std::fflush(stderr);
    return ::testing::internal::GetCapturedStderr();
  }

  std::unique_ptr<SoundVolumeFixture> fx;
  TLOnStdVolProject* song = nullptr;
  TLOnStdVolProject* other = nullptr;
  SoundData* kick = nullptr;
};

TEST_F(TrackManagerSlots, DefaultTracksNewTracksAndPrefixes) {
  auto* tm = new TrackManager;
  SoundDocument* doc = TrackManager::GetSoundDoc(0);
  ASSERT_NE(doc, nullptr);
  // Every slot of machine 0 holds a blank track of the current project,
  // named by the prefix, the user number and the project's sequence.
  EXPECT_STREQ(doc->GetTrackName(0), "TL Trk1_001");
  EXPECT_STREQ(doc->GetTrackName(3), "TL Trk4_004");
  EXPECT_STREQ(doc->GetTrackName(163), "TL Trk164_164");
  std::unique_ptr<TrackQueryInfo> d(doc->GetTrackDescrCopy(3));
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d->GetTrackId(), "4");
  EXPECT_STREQ(d->GetProjectId(), song->GetProjectId());
  EXPECT_STREQ(d->GetDataSetName(), "TL Projects/Song/Track Files/TL Trk4_004");
  EXPECT_EQ(d->GetOrigTrackIndex(), 3);
  EXPECT_EQ(TrackManager::GetLoadedTrackIndex(d.get(), 0), 3);
  EXPECT_TRUE(tm->AllTracksEmpty(0));
  EXPECT_TRUE(tm->VolumesMounted(0));
  EXPECT_TRUE(tm->VolumesMounted(1));
  // Machine 1 has no current project: its slots stay without tracks.
  EXPECT_EQ(TrackManager::GetSoundDoc(1)->GetTrackName(0), nullptr);
  // Blank tracks write nothing.
  EXPECT_TRUE(std::filesystem::is_empty(fx->Path("TL Projects/Song/Track Files")));
  unsigned long machine = 0;
  TrackQueryInfo unknown("1", "X", "Take Disk:Nowhere", "Take Disk", "x");
  EXPECT_EQ(TrackManager::GetLoadedTrackIndexAndDoc(&unknown, machine), 255);
  EXPECT_EQ(machine, 2u);
  for (unsigned short n = 0; n < 164; ++n) EXPECT_FALSE(tm->TrackIsRecordable(n, 0)) << n;

  // A new prefix renames the blank tracks; the same one again does nothing.
  tm->SetTrackPrefix("Gtr", 0);
  EXPECT_STREQ(tm->GetTrackPrefix(0), "Gtr");
  EXPECT_STREQ(doc->GetTrackName(0), "Gtr1_165");
  tm->SetTrackPrefix("Gtr", 0);
  EXPECT_STREQ(doc->GetTrackName(0), "Gtr1_165");
  // A given name keeps its first 26 characters and takes the sequence.
  EXPECT_TRUE(tm->NewTrack(5, 0, "A name much longer than twenty-six characters"));
  EXPECT_STREQ(doc->GetTrackName(5), "A name much longer than tw_329");
  // At the project's most tracks the slot keeps its track.
  song->SetNumTracks(song->GetMaxTracks());
  EXPECT_EQ(Said([&] { EXPECT_FALSE(tm->NewTrack(5, 0, nullptr)); }),
            "ERROR: Max # of tracks for proj reached\n");
  EXPECT_STREQ(doc->GetTrackName(5), "A name much longer than tw_329");
  song->SetNumTracks(0);

  // Cleared for an unmount: no prefix change until tracks are installed.
  tm->PrepareToUnmountAllVols();
  EXPECT_FALSE(tm->VolumesMounted(0));
  EXPECT_EQ(doc->GetTrackName(0), nullptr);
  EXPECT_EQ(Said([&] { tm->SetTrackPrefix("Bass", 0); }), "ERROR: No Mounted Volumes!\n");
  EXPECT_STREQ(tm->GetTrackPrefix(0), "Gtr");
  tm->InstallDefaultTracks(0);
  EXPECT_TRUE(tm->VolumesMounted(0));
  EXPECT_STREQ(doc->GetTrackName(0), "Gtr1_330");
}

TEST_F(TrackManagerSlots, StoredTracksLoadIntoSlotsAndKeepTheirNumbersThere) {
  TrackQueryInfo stored = Store(song, "Kick", "9", 100);
  EXPECT_EQ(Listed(song), (std::vector<std::string>{"Kick@8"}));
  EXPECT_EQ(Browsed(song), (std::vector<std::string>{"Kick#9/255"}));
  auto* tm = new TrackManager;
  SoundDocument* doc = TrackManager::GetSoundDoc(0);

  // Into slot 2: read from its file, then saved at once as track 3, in the
  // project file and in the browse tree.
  tm->LoadTrack(2, &stored, 0);
  EXPECT_STREQ(doc->GetTrackName(2), "Kick");
  EXPECT_EQ(Events(doc, 2), "100+500;");
  std::unique_ptr<TrackQueryInfo> d(doc->GetTrackDescrCopy(2));
  EXPECT_STREQ(d->GetTrackId(), "3");
  EXPECT_EQ(Listed(song), (std::vector<std::string>{"Kick@2"}));
  EXPECT_EQ(Browsed(song), (std::vector<std::string>{"Kick#3/2"}));
  EXPECT_FALSE(tm->AllTracksEmpty(0));
  // Loaded where it is: nothing changes.
  tm->LoadTrack(2, d.get(), 0);
  EXPECT_STREQ(doc->GetTrackName(2), "Kick");

  // Into slot 5: slot 2 gets a blank track, the track moves and is saved
  // as track 6.
  tm->LoadTrack(5, d.get(), 0);
  EXPECT_STREQ(doc->GetTrackName(2), "TL Trk3_165");
  EXPECT_EQ(Events(doc, 5), "100+500;");
  d.reset(doc->GetTrackDescrCopy(5));
  EXPECT_STREQ(d->GetTrackId(), "6");
  EXPECT_EQ(Listed(song), (std::vector<std::string>{"Kick@5"}));
  EXPECT_EQ(Browsed(song), (std::vector<std::string>{"Kick#6/5"}));
  EXPECT_EQ(TrackManager::GetLoadedTrackIndex(d.get(), 0), 5);
  EXPECT_TRUE(TrackManager::TrackAlreadyLoaded(d.get()));
  // Not on the other machine while it is loaded on this one.
  EXPECT_EQ(Said([&] { tm->LoadTrack(0, d.get(), 1); }),
            "ERROR: Track is already loaded elsewhere\n");

  // The current project's sounds hold the sound its tracks play.
  std::unique_ptr<SoundFileList> sounds(tm->GetCurrentProjectSounds(0));
  auto* info = static_cast<SoundFileInfo*>(TwHashTableIterator(sounds.get()).Current());
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(sounds->Size(), 1);
  EXPECT_STREQ(info->GetDataSetName(), "kick.wav");
  EXPECT_EQ(info->GetSize(), kick->GetSoundLengthInBytes());

  // The volume goes: its tracks leave the slots for blank ones.
  tm->PrepareToUnmountVol("Take Disk");
  EXPECT_STREQ(doc->GetTrackName(5), "TL Trk6_171");
  EXPECT_FALSE(TrackManager::TrackAlreadyLoaded(d.get()));
}

TEST_F(TrackManagerSlots, ATrackOfAnotherProjectIsImportedOnlyWhenTheUserAgrees) {
  TrackQueryInfo snare = Store(other, "Snare_12", "1", 300);
  auto* tm = new TrackManager;
  SoundDocument* doc = TrackManager::GetSoundDoc(0);
  ::testing::internal::CaptureStdout();
  AnswerConsole("n\n");
  tm->LoadTrack(7, &snare, 0);
  EXPECT_STREQ(doc->GetTrackName(7), "TL Trk8_008");
  AnswerConsole("y\n");
  tm->LoadTrack(7, &snare, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Import to Curr Proj?,  <Y>es or <N>o\nImport to Curr Proj?,  <Y>es or <N>o\n");
  // A track of the current project, named after the import, with its events.
  EXPECT_STREQ(doc->GetTrackName(7), "Snare_165");
  EXPECT_EQ(Events(doc, 7), "300+500;");
  std::unique_ptr<TrackQueryInfo> d(doc->GetTrackDescrCopy(7));
  EXPECT_STREQ(d->GetProjectId(), song->GetProjectId());
  EXPECT_EQ(Listed(song), (std::vector<std::string>{"Snare_165@7"}));
  EXPECT_TRUE(std::filesystem::exists(fx->Path("TL Projects/Song/Track Files/Snare_165")));
  // The other project keeps its own.
  EXPECT_EQ(Listed(other), (std::vector<std::string>{"Snare_12@0"}));
}

TEST_F(TrackManagerSlots, CleanUpIsOnlyForMacAndDosDisks) {
  auto* tm = new TrackManager;
  HybStorageDeviceSpec nowhere(6, kBusSCSI, 0, 0);
  EXPECT_EQ(Said([&] { EXPECT_FALSE(tm->RemoveAllUnreferencedSoundFiles(nowhere)); }),
            "ERROR: Non-Existent Volume\n");
  DeviceHandle handle(HybStorageDeviceSpec(4, kBusSCSI, 0, 0));
  fx->volume->SetDevice(&handle);
  HybStorageDeviceSpec host(4, kBusSCSI, 0, 0);
  EXPECT_EQ(Said([&] { EXPECT_FALSE(tm->RemoveAllUnreferencedSoundFiles(host)); }),
            "ERROR: Can't Cleanup this Disk Format\n");
  fx->volume->SetDevice(nullptr);
  EXPECT_TRUE(std::filesystem::exists(fx->Path("kick.wav")));
}

struct BackupServerIdle : VirtualTimeTest {};

TEST_F(BackupServerIdle, StatusAndAbortWithNothingRunning) {
  TrackBackupServer server;
  server.Start();
  BackupStatus const s = server.GetBackupStatus();
  EXPECT_EQ(s.mInProgress, 0);
  EXPECT_EQ(s.mPercentComplete, 100.0f);
  EXPECT_EQ(s.mResult, kBackupOk);
  ::testing::internal::CaptureStderr();
  server.AbortBackups(kBackupAborted);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No Backups Active\n");
  EXPECT_EQ(server.GetBackupStatus().mResult, kBackupOk);
  // A request for a volume that is not mounted ends without work or message.
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(server.ConvertToTapeMode(new TrackQueryList, nullptr, 1000));
  while (server.BackupsInProgress()) OsInterface::Sleep(10);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(server.GetTotalBytes(), 1000);  // kept until a request completes
  server.Terminate();
  // Not running: the request is refused and its list goes with it.
  EXPECT_FALSE(server.ConvertToTapeMode(new TrackQueryList, nullptr, 5));
}

}  // namespace
