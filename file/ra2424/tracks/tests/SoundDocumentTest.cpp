// Sound documents and the deferred deletion of sound data: the slots of a
// machine, the chosen-slot queries, selection and locking; a sound goes only
// when the last document that plays it lets it go, on the server thread when
// deletions are deferred; a child process killed with SIGKILL in the middle
// of loading, saving and releasing tracks leaves every sound file that the
// saved project names in place. Also the Mac helpers' name tests and sort
// strings.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/tracks/MacEventList.h"
#include "file/ra2424/editlists/SoundEventListPlus.h"
#include "file/ra2424/editlists/SoundDataDestructor.h"
#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/tracks/TLEDLWriter.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TimeLineEventListReader.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/tests/TrackViews.h"
#include "tests/support/HostFolderVolume.h"
#include "file/ra2424/tests/TlTestSupport.h"
#include "tests/support/Bytes.h"

extern char** environ;

namespace sound_document_test {

namespace {

using testsupport::ReadAll;

void MakeWav(const std::string& path, long samples) {
  std::string const cmd = "sox -q -n -r 48000 -b 24 -c 1 '" + path + "' synth " +
                          std::to_string(samples) + "s sine 440 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

const char* const kSounds[] = {"Kick.wav", "Snare.wav", "Bass.wav"};
const char* const kTracks[] = {"Kick.tlt", "Snare.tlt", "Bass.tlt"};

// A saved project on the host volume: a project file and three track files,
// each playing its own sound; "Kick.wav" is also played by the bass track.
void SaveProject(SoundVolumeFixture& fx, mxProject* project) {
  TL_TrackList list;
  for (int i = 0; i < 3; ++i) {
    SoundData* s = SoundDataCreator::ExistingSoundData("Take Disk", kSounds[i], kSoundWAV);
    ASSERT_NE(s, nullptr);
    auto* l = new SoundEventListPlus;
    l->AppendSilence(1000 * (i + 1));
    l->Append(new UserSoundEvent(s, 0, 20000, 480, 480, 240, 240));
    if (i == 2) {
      SoundData* kick = SoundDataCreator::ExistingSoundData("Take Disk", kSounds[0], kSoundWAV);
      l->Append(new UserSoundEvent(kick, 100, 5000, 0, 0, 0, 0));
    }
    TrackObj t;
    t.SetTrackName(kTracks[i]);
    t.InstallNewEditList(l, 0);
    TrackQueryInfo record(std::to_string(i + 1).c_str(), kTracks[i], project->GetProjectId(),
                          "Take Disk", kTracks[i]);
    TLEventListWriter::WriteTrackFile(&record, &t);
    auto* e = new TL_TrackInfo;
    e->SetTrackName(kTracks[i]);
    e->SetTrackNum(static_cast<uint16_t>(i));
    auto* ref = new TL_FileRef;
    ref->SetVolumeName("Take Disk");
    ref->SetDataSetName(kTracks[i]);
    e->SetFileRef(ref);
    list.Put(e);
  }
  TLEventListWriter::WriteTLProjectFile(project, &list);
  (void)fx;
}

// The three sounds on the fixture's disk and the project "Mix" playing them,
// registered and saved.
mxProject* SavedMix(SoundVolumeFixture& fx) {
  for (const char* s : kSounds) MakeWav(fx.Path(s), 30000);
  auto* project =
      new mxProject("Take Disk:Mix", "Mix", new FileSpec("Take Disk", "Mix.tlp", nullptr, 0));
  fx.manager.AddProject(project);
  SaveProject(fx, project);
  return project;
}

TrackQueryInfo* Record(mxProject* project, int i) {
  return new TrackQueryInfo(std::to_string(i + 1).c_str(), kTracks[i], project->GetProjectId(),
                            "Take Disk", kTracks[i]);
}

// Loads the saved tracks into a document's first slots.
void LoadTracks(SoundDocument& doc, mxProject* project) {
  TimeLineEventListReader reader;
  for (int i = 0; i < 3; ++i) {
    TrackQueryInfo* record = Record(project, i);
    TrackObj* t = reader.TimeLineReadEventInfo(record);
    t->SetTrackDescr(record);
    doc.InstallTrack(static_cast<unsigned short>(i), t);
  }
}

bool Registered(const char* sound) {
  std::string const key = std::string(sound) + "Take Disk";
  return SoundDataCreator::sSoundDataTable->Get(key.c_str()) != nullptr;
}

// ---- deferred deletion -----------------------------------------------------------------

thread_id gDestroyedOn = -1;
int gDestroyed = 0;
struct WatchedSound : WAVSoundData {
  using WAVSoundData::WAVSoundData;
  ~WatchedSound() override {
    gDestroyedOn = find_thread(nullptr);
    ++gDestroyed;
  }
};

using DeferredDeletion = VirtualTimeTest;

TEST_F(DeferredDeletion, AtOnceByDefaultOnTheServerThreadWhenDeferred) {
  SoundVolumeFixture fx;
  MakeWav(fx.Path("w.wav"), 100);
  auto* d = new SoundDataDestructor;
  ASSERT_EQ(SoundDataDestructor::ExistingPointer(), d);
  d->Start();
  auto release = [](char* name) {
    auto* s = new WatchedSound(new mxDataSet(name, const_cast<char*>("Take Disk"), 0, 0), 3);
    s->vIncRefCount();
    s->vDecRefCount();
  };
  gDestroyed = 0;
  release(const_cast<char*>("w.wav"));
  EXPECT_EQ(gDestroyed, 1);  // before the release returned
  EXPECT_EQ(gDestroyedOn, find_thread(nullptr));
  EXPECT_FALSE(d->Busy());

  d->SetAutoReclaim(1);
  for (int i = 0; i < 5; ++i) release(const_cast<char*>("w.wav"));
  while (d->Busy()) OsInterface::Sleep(5);
  EXPECT_EQ(gDestroyed, 6);
  EXPECT_EQ(gDestroyedOn, d->GetThreadId());

  // Destroying the server waits for what it was handed.
  for (int i = 0; i < 5; ++i) release(const_cast<char*>("w.wav"));
  delete d;
  EXPECT_EQ(gDestroyed, 11);
  EXPECT_EQ(SoundDataDestructor::ExistingPointer(), nullptr);
}

TEST_F(DeferredDeletion, ASoundGoesWhenTheLastDocumentLetsItGo) {
  SoundVolumeFixture fx;
  mxProject* project = SavedMix(fx);
  // The sounds the save opened went with their events.
  for (const char* s : kSounds) EXPECT_FALSE(Registered(s)) << s;

  auto* d = new SoundDataDestructor;
  d->Start();
  d->SetAutoReclaim(1);
  SoundDocument first(0), second(1);
  TrackManager::SetSoundDoc(0, &first);
  TrackManager::SetSoundDoc(1, &second);
  LoadTracks(first, project);
  LoadTracks(second, project);
  for (const char* s : kSounds) EXPECT_TRUE(Registered(s)) << s;

  first.BlankAllTracks();
  while (d->Busy()) OsInterface::Sleep(5);
  for (const char* s : kSounds) EXPECT_TRUE(Registered(s)) << s;  // the second still plays them

  // Blanking the bass track alone keeps the kick: the kick track plays it too.
  second.GetTrack(2)->BlankTrack();
  while (d->Busy()) OsInterface::Sleep(5);
  EXPECT_TRUE(Registered("Kick.wav"));
  EXPECT_FALSE(Registered("Bass.wav"));
  second.BlankAllTracks();
  while (d->Busy()) OsInterface::Sleep(5);
  for (const char* s : kSounds) EXPECT_FALSE(Registered(s)) << s;
  // Deleting a sound never deletes its file.
  for (const char* s : kSounds) EXPECT_TRUE(std::filesystem::exists(fx.Path(s))) << s;

  // A reclaim request runs on the server and gives its store back.
  LoadTracks(first, project);
  ASSERT_TRUE(
      d->AddEvent(new DestructorEvent(new ReclaimEvent(first.GetSoundDataStoreCopy(0), 0, 0))));
  while (d->Busy()) OsInterface::Sleep(5);
  EXPECT_TRUE(Registered("Kick.wav"));
  first.BlankAllTracks();
  TrackManager::SetSoundDoc(0, nullptr);
  TrackManager::SetSoundDoc(1, nullptr);
  delete d;
  for (const char* s : kSounds) EXPECT_FALSE(Registered(s)) << s;
}

// The child of the crash test: loads, saves and releases the saved project's
// tracks over and over with deferred deletion, telling the parent after every
// round, until it is killed.
TEST(DeferredDeletionChild, LoadSaveAndReleaseUntilKilled) {
  const char* folder = std::getenv("MORVU_TL_CRASH_DIR");
  const char* fd = std::getenv("MORVU_TL_CRASH_FD");
  if (!folder || !fd) GTEST_SKIP() << "run by the crash test";
  VolumeManager manager(5000);
  manager.GetVolTable(kNativeVolume)->AddVolume(new HostFolderVolume("Take Disk", folder));
  gVolumeManager = &manager;
  auto* project =
      new mxProject("Take Disk:Mix", "Mix", new FileSpec("Take Disk", "Mix.tlp", nullptr, 1));
  manager.AddProject(project);
  auto* d = new SoundDataDestructor;
  d->Start();
  d->SetAutoReclaim(1);
  SoundDocument first(0), second(1);
  int const out = std::atoi(fd);
  for (int round = 0; round < 100000; ++round) {
    LoadTracks(first, project);
    LoadTracks(second, project);
    for (unsigned short n = 0; n < 3; ++n) {
      first.GetTrack(n)->ForceSave();
      second.SaveTrack(n, 1);
    }
    first.BlankAllTracks();
    second.BlankAllTracks();
    char const tick = 'r';
    if (::write(out, &tick, 1) != 1) break;
  }
  std::_Exit(0);
}

TEST(DeferredDeletionCrash, AKilledProcessLeavesEverySoundTheSavedProjectNames) {
  SoundVolumeFixture fx;
  mxProject* project = SavedMix(fx);
  std::string const before = ReadAll(fx.Path("Mix.tlp"));

  int pipe[2];
  ASSERT_EQ(::pipe(pipe), 0);
  std::string const dirEnv = "MORVU_TL_CRASH_DIR=" + fx.folder;
  std::string const fdEnv = "MORVU_TL_CRASH_FD=" + std::to_string(pipe[1]);
  std::vector<std::string> env = {dirEnv, fdEnv};
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "MORVU_TL_CRASH", 14) != 0 && std::strncmp(*e, "GTEST_", 6) != 0)
      env.emplace_back(*e);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=DeferredDeletionChild.*";
  char* argv[] = {self.data(), filter.data(), nullptr};
  pid_t child = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  std::string const log = fx.Path("child.log");
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  int const spawned = ::posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ASSERT_EQ(spawned, 0);
  ::close(pipe[1]);
  // Some rounds in, mid-way through the next: kill it.
  int rounds = 0;
  char c;
  while (rounds < 5 && ::read(pipe[0], &c, 1) == 1) ++rounds;
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(pipe[0]);
  EXPECT_EQ(rounds, 5);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
      << "status " << status << ": " << ReadAll(log);

  // The project file is as saved, each track file still names its sounds,
  // and every sound file named is there.
  EXPECT_EQ(ReadAll(fx.Path("Mix.tlp")), before);
  std::set<std::string> named;
  std::regex const dsnm("DSNM\\(\"([^\"]*)\"\\)");
  for (const char* t : kTracks) {
    std::string const text = ReadAll(fx.Path(t));
    for (std::sregex_iterator it(text.begin(), text.end(), dsnm), end; it != end; ++it)
      named.insert((*it)[1]);
  }
  EXPECT_EQ(named, (std::set<std::string>{kSounds[0], kSounds[1], kSounds[2]}));
  for (const std::string& s : named) EXPECT_TRUE(std::filesystem::exists(fx.Path(s.c_str()))) << s;
  TimeLineEventListReader reader;
  for (int i = 0; i < 3; ++i) {
    std::unique_ptr<TrackQueryInfo> record(Record(project, i));
    ::testing::internal::CaptureStderr();
    std::unique_ptr<TrackObj> t(reader.TimeLineReadEventInfo(record.get()));
    std::fflush(stderr);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(t->ContainsSound());
  }
}

// ---- the document's slots ------------------------------------------------------------------

TEST(SoundDocumentSlots, SlotsQueriesSelectionAndSlip) {
  SoundVolumeFixture fx;
  MakeWav(fx.Path("s.wav"), 50000);
  SoundData* s = SoundDataCreator::ExistingSoundData("Take Disk", "s.wav", kSoundWAV);
  ASSERT_NE(s, nullptr);
  SoundDocument doc(1);
  EXPECT_EQ(doc.GetUserTrackNum(0), 1);
  EXPECT_EQ(doc.GetUserTrackNum(163), 164);
  EXPECT_EQ(doc.GetTrack(0)->GetSoundDocNum(), 1u);
  EXPECT_TRUE(doc.GetTrack(23)->PlayListNeeded());
  EXPECT_FALSE(doc.GetTrack(24)->PlayListNeeded());
  EXPECT_EQ(doc.GetTrack(164), nullptr);

  // Slot 3: sound at 1,000 with a 200-sample fade-in; slot 100: at 5,000.
  auto place = [&](unsigned short n, long long at, unsigned long len, unsigned long up) {
    SoundEventList l;
    l.AppendSilence(at);
    l.Append(new UserSoundEvent(s, 0, len, up, 0, 0, 0));
    doc.SetEditListFromCopy(n, &l);
  };
  place(3, 1000, 4000, 200);
  place(100, 5000, 10000, 0);
  EXPECT_EQ(doc.GetTimeOfFirstSound(), 800);
  EXPECT_EQ(doc.GetSoundEndTime(), 15000);
  EXPECT_EQ(doc.GetNextStartOfSound(0), 800);
  EXPECT_EQ(doc.GetNextStartOfSound(900), 5000);
  EXPECT_EQ(doc.GetNextStartOfSound(20000), 20000);  // none after: t itself
  EXPECT_EQ(doc.GetPrevStartOfSound(6000), 5000);
  EXPECT_EQ(doc.GetNextCue(0), 1000);
  EXPECT_EQ(doc.GetPrevCue(20000), 5000);
  EXPECT_TRUE(doc.CaptureEvent(1500));
  EXPECT_FALSE(doc.CaptureEvent(500));  // silence

  // Selecting slot 3 restricts the chosen slots to it.
  EXPECT_TRUE(doc.NoTrackSelected());
  doc.SetTrackSelect(3, 1);
  EXPECT_FALSE(doc.NoTrackSelected());
  EXPECT_EQ(doc.GetSoundEndTime(), 5000);
  EXPECT_EQ(doc.GetNextStartOfSound(900), 900);
  EXPECT_FALSE(doc.CaptureEvent(6000));
  doc.ToggleSelectTrack(3);
  EXPECT_FALSE(doc.GetTrackSelect(3));

  // Locking a selected slot clears its flag unless its updates are held.
  doc.SetTrackSelect(5, 1);
  doc.SetTrackLocked(5, 1);
  EXPECT_FALSE(doc.GetTrackSelect(5));
  doc.SetTrackSelect(6, 1);
  doc.InhibitUpdates(6);
  doc.SetTrackLocked(6, 1);
  EXPECT_TRUE(doc.GetTrackSelect(6));
  doc.AllowUpdates(6);
  EXPECT_FALSE(doc.IsTrackLocked(6));  // imported tracks never lock

  // Selected events, over all slots whatever is selected.
  long long t = -1;
  EXPECT_FALSE(doc.GetTimeOfFirstSelectedEvent(t));
  EXPECT_EQ(t, 0);
  EXPECT_FALSE(doc.GetEndTimeOfLastSelectedEvent(t));
  EXPECT_EQ(t, 0);

  // Slip: queries shift; a commit moves the events; 164 does nothing.
  doc.SetSlipOffset(100, 500);
  EXPECT_EQ(doc.GetSlipOffset(100), 500);
  doc.SetTrackSelect(100, 1);
  EXPECT_EQ(doc.GetSoundEndTime(), 14500);
  doc.CommitSlipOffset(164);
  EXPECT_EQ(doc.GetSlipOffset(100), 500);
  doc.CommitSlipOffset(65535);
  EXPECT_EQ(doc.GetSlipOffset(100), 0);
  EXPECT_EQ(doc.GetSoundEndTime(), 14500);
  std::unique_ptr<SoundEventList> moved(doc.GetEditListCopy(100));
  EXPECT_EQ(moved->HeadEvent()->GetNumSamples(), 4500u);  // the leading silence
  // A slip past the first sound would start before 0: nothing changes.
  doc.SetSlipOffset(3, 2000);
  ::testing::internal::CaptureStderr();
  doc.CommitSlipOffset(3);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Can't commit Slip, would create a negative start time\n");
  EXPECT_EQ(doc.GetSlipOffset(3), 2000);
  // A track of a format nothing saves by itself keeps its commit in memory.
  doc.SetTrackDescr(100,
                    new TrackQueryInfo("101", "T", "Take Disk:Song", "Take Disk", "t", nullptr, 3));
  doc.SetSlipOffset(100, 100);
  ::testing::internal::CaptureStderr();
  doc.CommitSlipOffset(100);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Warning, commit not saved to disk\n");
  EXPECT_EQ(doc.GetSlipOffset(100), 0);

  doc.BlankAllTracks();
  EXPECT_TRUE(doc.GetTrackBlank(3));
  EXPECT_TRUE(doc.GetTrackBlank(100));
  EXPECT_EQ(doc.GetTimeOfFirstSound(), 0);
  EXPECT_EQ(doc.GetSoundEndTime(), 0);
}

TEST(SoundDocumentSlots, InstallCopyAndSaveATrack) {
  SoundVolumeFixture fx;
  MakeWav(fx.Path("s.wav"), 50000);
  SoundData* s = SoundDataCreator::ExistingSoundData("Take Disk", "s.wav", kSoundWAV);
  ASSERT_NE(s, nullptr);
  // An OpenTL project: only a recordable project takes saves.
  fx.manager.AddProject(new TLOnStdVolProject("Take Disk:P", "P", nullptr));
  SoundDocument doc(0);
  auto* t = new TrackObj;
  t->SetTrackName("Lead");
  auto* l = new SoundEventList;
  l->Append(new UserSoundEvent(s, 0, 48000, 0, 0, 0, 0));
  t->InstallNewEditList(l, 1);
  t->SetTrackDescr(new TrackQueryInfo("8", "Lead", "Take Disk:P", "Take Disk", "Lead.tlt"));
  doc.InstallTrack(7, t);
  EXPECT_STREQ(doc.GetTrackName(7), "Lead");
  EXPECT_TRUE(doc.ContainsSound(7));
  EXPECT_TRUE(doc.SupportsTapeMode(7));
  EXPECT_EQ(doc.GetFirstUserSoundData(7), s);
  EXPECT_TRUE(doc.IsSameTrack(7, "8\x03Lead\x03Lead.tlt\x03Take Disk"));
  EXPECT_FALSE(doc.IsSameTrack(7, static_cast<TrackQueryInfo*>(nullptr)));
  std::unique_ptr<TrackObj> copy(doc.CopyTrack(7));
  EXPECT_STREQ(copy->GetTrackName(), "Lead");
  // A forced save writes the track file; being-saved is over afterwards.
  doc.SaveTrack(7, 1);
  EXPECT_FALSE(doc.TrackIsBeingSaved(7));
  std::string const text = ReadAll(fx.Path("Lead.tlt"));
  EXPECT_EQ(text.rfind("TKNM(\"Lead\")STTM(0)TKLK(0)EDLS{EVNT{EDPT(0)EDLN(48000)", 0), 0u);
  std::unique_ptr<TrackQueryInfo> descr(doc.GetTrackDescrCopy(7));
  EXPECT_STREQ(descr->GetTrackId(), "8");  // slot 7 of its project, as the id said
  // A write-protected volume refuses the save with its message.
  fx.volume->SetWriteProtect(1);
  ::testing::internal::CaptureStderr();
  doc.SaveTrack(7, 1);
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Can't save Edits, Vol is write protected\n");
}

// ---- Mac helpers ---------------------------------------------------------------------------

TEST(MacHelpers, NameTestsAndSortStrings) {
  struct Name {
    const char* name;
    bool aiff, wav;
  } const names[] = {{".aiff", false, false}, {"a.aiff", true, false}, {".AIF", false, false},
                     {"a.AIF", true, false},  {"x.aif", true, false},  {"a.AiFF", false, false},
                     {".wav", false, false},  {"a.wav", false, true},  {"a.BWF", false, true},
                     {"a.Wav", false, false}, {"abwf", false, false},  {nullptr, false, false}};
  for (const Name& n : names) {
    SCOPED_TRACE(n.name ? n.name : "null");
    EXPECT_EQ(IsAIFF(n.name), n.aiff);
    EXPECT_EQ(IsWAV(n.name), n.wav);
  }

  SoundVolumeFixture fx;
  fx.manager.AddProject(
      new mxProject("Mac HD:Song", "Song", new FileSpec("Mac HD", "1234:Song Folder", nullptr, 1)));
  HybStorageDeviceSpec spec(3);
  auto* device = new DeviceHandle(spec);  // the manager drops it with the volume
  struct MacDisk : HostFolderVolume {
    MacDisk(const std::string& folder, DeviceHandle* d) : HostFolderVolume("Mac HD", folder) {
      mDevice = d;
    }
    VolumeType GetVolumeType() override { return kMacVolume; }
  };
  fx.manager.GetVolTable(kMacVolume)->AddVolume(new MacDisk(fx.folder, device));
  struct Track {
    const char* id;
    unsigned short orig;
    const char* token;
  } const tracks[] = {{"7", 0, "A 07"}, {"200", 3, "Z 03-200"}, {"100", 0, "A 100"}};
  for (const Track& t : tracks) {
    TrackQueryInfo info(t.id, "T", "Mac HD:Song", "Mac HD", "1234:T.tlt");
    info.SetOrigTrackIndex(t.orig);
    MacEventListReader::MacFillSortString(&info);
    EXPECT_EQ(std::string(info.GetSortString()),
              std::string("Song Folder [3:1234,TL]\x03") + "1234\x03Mac HD:1234\x03" + t.token);
  }
  // The writer's refresh of a record on a Mac volume makes the same string.
  TrackQueryInfo again("7", "T", "Mac HD:Song", "Mac HD", "1234:T.tlt");
  TLEventListWriter::sUpdateTrackAttributes(fx.manager.FindVolume("Mac HD"), &again);
  EXPECT_EQ(std::string(again.GetSortString()), std::string("Song Folder [3:1234,TL]\x03") +
                                                    "1234\x03Mac HD:1234\x03"
                                                    "A 07");
  // The Mac reader finds a sound on another Mac volume by its name.
  MakeWav(fx.Path("Tom.wav"), 100);
  MacEventListReader reader;
  TrackQueryInfo info("1", "T", "Mac HD:Song", "Mac HD", "1234:T.tlt");
  reader.ExtractAndSetEDLParentDir(&info);
  EXPECT_EQ(reader.GetProjectFolderId(), 1234u);
  EXPECT_EQ(reader.GetMacVolume(), nullptr);  // a folder standing in, not a Mac partition
  SoundData* tom = reader.FindSoundData("Elsewhere", "Tom.wav", 0);
  EXPECT_NE(tom, nullptr);
  EXPECT_EQ(reader.FindSoundData("Elsewhere", "None.wav", 0), nullptr);
  ASSERT_NE(tom, nullptr);

  // Writing to a volume: a sound file larger than its largest file refuses;
  // crossfades that cannot be rendered pass once nobody is to be asked.
  MacEventListWriter writer;
  unsigned char ask = 0;
  std::unique_ptr<TrackObj> track =
      trackviews::TrackOf({new UserSoundEvent(tom, 0, 50, 0, 480, 0, 240),
                           new UserSoundEvent(tom, 50, 50, 100, 0, 50, 0)});
  EXPECT_FALSE(track->CanCrossFadeToDisk());
  EXPECT_TRUE(writer.CanWrite(track.get(), fx.volume, ask));
  fx.volume->maxLength = 10;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(writer.CanWrite(track.get(), fx.volume, ask));
  std::fflush(stderr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: Track(s) contains file to large for dest volume\n");
}

// Turning the volume or the mute automation off or on touches that list
// alone, and marks the track for saving only when the list holds points.
TEST(TrackAutomationTest, EnablingAListMarksTheTrackOnlyWhenItHoldsPoints) {
  struct Case {
    bool mute;
    bool points;
  } const cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mute " << c.mute << " points " << c.points);
    auto* list = new SoundEventListPlus;
    if (c.points) {
      auto* gains = new GainList;
      gains->AddGainVal(100, 0.5f);
      list->SetGainList(gains);
      auto* mutes = new MuteList;
      mutes->AddMuteVal(600, 1);
      list->SetMuteList(mutes);
    }
    TrackObj track;
    track.InstallNewEditList(list, 0);
    ASSERT_FALSE(track.IsDirty());
    if (c.mute)
      track.SetMuteAutoEnable(0);
    else
      track.SetVolumeAutoEnable(0);
    EXPECT_EQ(list->MuteListEnabled(), c.mute ? 0 : 1);
    EXPECT_EQ(list->GainListEnabled(), c.mute ? 1 : 0);
    EXPECT_EQ(track.IsDirty() != 0, c.points);
    if (c.mute)
      track.SetMuteAutoEnable(1);
    else
      track.SetVolumeAutoEnable(1);
    EXPECT_EQ(list->MuteListEnabled(), 1);
    EXPECT_EQ(list->GainListEnabled(), 1);
  }
  // A list without automation has nothing to turn: the track stays clean.
  TrackObj plain;
  plain.InstallNewEditList(new SoundEventList, 0);
  plain.SetVolumeAutoEnable(0);
  plain.SetMuteAutoEnable(0);
  EXPECT_FALSE(plain.IsDirty());
}

}  // namespace

}  // namespace sound_document_test
