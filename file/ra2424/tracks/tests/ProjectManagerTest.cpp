// The project manager over project folders on a host folder volume: the
// list, look-ups, current projects and their defaults, saving and removal,
// and the projects found in "TL Projects" opened with their tracks,
// virtual tracks, user groups and event lists; folders with missing track
// files, events past their sounds and duplicate track numbers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <vector>
#include <string>

#include "file/ra2424/tracks/EventListHandler.h"
#include "file/ra2424/editlists/SoundData.h"
#include "file/ra2424/tracks/TLProject.h"
#include "file/ra2424/tracks/TrackObj.h"
#include "file/ra2424/tracks/VirtualTracks.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "tests/support/ProjectFolderVolume.h"
#include "file/ra2424/tracks/tests/TrackViews.h"

namespace project_manager_test {

namespace {

using trackviews::Events;

struct Manager : VolumeManager {
  Manager() : VolumeManager(5000) {}
  using VolumeManager::SetSlot;
};

struct PMFixture {
  PMFixture() {
    char tmpl[] = "/tmp/tlprojXXXXXX";
    folder = ::mkdtemp(tmpl);
    manager.NewVolume(kMemoryVolume, "MEMORY", nullptr, 0);
    host = new ProjectFolderVolume("Host", folder);
    manager.GetVolTable(kNativeVolume)->AddVolume(host);
    manager.SetSlot(0, host);
    manager.SetSlot(1, host);
    gVolumeManager = &manager;
  }
  ~PMFixture() {
    gVolumeManager = nullptr;
    if (std::system(("rm -rf '" + folder + "'").c_str()) != 0) {
    }
  }
  PMFixture(const PMFixture&) = delete;
  PMFixture& operator=(const PMFixture&) = delete;

  void Write(const std::string& relative, const std::string& text) {
    std::string const path = folder + "/" + relative;
    std::string const dir = path.substr(0, path.find_last_of('/'));
    ASSERT_EQ(std::system(("mkdir -p '" + dir + "'").c_str()), 0);
    std::ofstream(path, std::ios::binary) << text;
  }
  void Wav(const std::string& relative, long samples) {
    std::string const path = folder + "/" + relative;
    ASSERT_EQ(std::system(("mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'").c_str()),
              0);
    std::string const cmd = "sox -q -n -r 48000 -b 24 -c 1 '" + path + "' synth " +
                            std::to_string(samples) + "s sine 440 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  std::string folder;
  Manager manager;
  ProjectFolderVolume* host;  // owned by the manager
};

std::string Names(ProjectList* list) {
  std::string out;
  for (mxProject* p = list->Head(); p; p = list->GetNext(p))
    out += std::string(p->GetDisplayName() ? p->GetDisplayName() : "-") + ";";
  return out;
}

TEST(ProjectManager, ListOrderLookUpAndNames) {
  PMFixture fx;
  for (const char* n : {"b", "a", "B"})
    fx.manager.AddProject(new mxProject((std::string("Host:") + n).c_str(), n, nullptr));
  fx.manager.AddProject(new mxProject("Host:none", nullptr, nullptr));
  EXPECT_FALSE(fx.manager.AddProject(nullptr));
  std::unique_ptr<ProjectList> copy(fx.manager.GetProjectListCopy());
  EXPECT_EQ(Names(copy.get()), "B;a;b;-;");

  EXPECT_STREQ(fx.manager.FindProject("HOST:A")->GetDisplayName(), "a");
  EXPECT_EQ(fx.manager.FindProject("Host:c"), nullptr);
  std::string const longId = "Host:" + std::string(260, 'x');
  fx.manager.AddProject(new mxProject(longId.c_str(), "long", nullptr));
  // Only the first 254 characters count.
  EXPECT_STREQ(
      fx.manager.FindProject(("HOST:" + std::string(249, 'X') + "y").c_str())->GetDisplayName(),
      "long");
  EXPECT_STREQ(fx.manager.FindProjectByDisplayName("A", nullptr)->GetProjectId(), "Host:a");

  std::unique_ptr<mxProject> made(
      fx.manager.MakeProjectOnVol(fx.host, std::string(40, 'n').c_str(), 7));
  EXPECT_STREQ(made->GetDisplayName(), (std::string(28, 'n') + ".tl").c_str());
  EXPECT_NE(dynamic_cast<TLOnStdVolProject*>(made.get()), nullptr);
  struct stat st;
  EXPECT_EQ(
      ::stat((fx.folder + "/TL Projects/" + std::string(28, 'n') + "/Track Files").c_str(), &st),
      0);

  char name[256] = "Song.tl  ";
  ProjectManager::StripExtensions(name);
  EXPECT_STREQ(name, "Song.tl");  // blanks after the extension keep it
  std::strcpy(name, "Song  .tl");
  ProjectManager::StripExtensions(name);
  EXPECT_STREQ(name, "Song");
  std::strcpy(name, ".tl");
  ProjectManager::StripExtensions(name);
  EXPECT_STREQ(name, ".tl");
  std::strcpy(name, " ");
  ProjectManager::StripExtensions(name);
  EXPECT_STREQ(name, "Untitled");
  ProjectManager::TranslateProjNameUtil(name, "Mix.tl", 7, 7, "_TAPE");
  EXPECT_STREQ(name, "Mix_TAPE.tl");
  EXPECT_TRUE(ProjectManager::CompareProjNames("mix.tl", "MIX "));
}

TEST(ProjectManager, CurrentProjectsAndTheDefaultProject) {
  PMFixture fx;
  fx.manager.InitProjectManager();
  mxProject* p0 = fx.manager.GetCurrentProject(0);
  mxProject* p1 = fx.manager.GetCurrentProject(1);
  ASSERT_NE(p0, nullptr);
  ASSERT_NE(p1, nullptr);
  EXPECT_STREQ(p0->GetDisplayName(), "MX Project.tl");
  EXPECT_STREQ(p1->GetDisplayName(), "MX Project-1.tl");
  EXPECT_EQ(p0->GetTapeModeState(), 2);
  EXPECT_GE(fx.host->folderCalls, 2);
  unsigned long machine = 9;
  EXPECT_TRUE(fx.manager.IsACurrentProject(p1->GetProjectId(), machine));
  EXPECT_EQ(machine, 1u);

  // The default project has tracks, MX Project2.tl none: that one is taken.
  p0->SetNumTracks(4);
  mxProject* second = fx.manager.MakeOrGetProject(fx.host, "MX Project2", 7);
  EXPECT_EQ(fx.manager.MakeOrGetProject(fx.host, "MX Project2.tl", 7), second);
  EXPECT_EQ(fx.manager.ResetCurrentProject("MX Project.tl", 0, true), second);
  EXPECT_EQ(fx.manager.GetCurrentProject(0), second);
  second->SetNumTracks(1);
  EXPECT_STREQ(fx.manager.ResetCurrentProject("MX Project.tl", 0, true)->GetDisplayName(),
               "MX Project3.tl");
  EXPECT_EQ(fx.manager.ResetCurrentProject("", 0, true), nullptr);
  unsigned long count = 0;
  EXPECT_TRUE(fx.manager.ProjExists("MX Project2", fx.host, count));
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(fx.manager.ProjExists("Nowhere", fx.host, count));

  // Loading: current, folders, and no dirt from what the load does.
  struct Loud : TLOnStdVolProject {
    using TLOnStdVolProject::TLOnStdVolProject;
    void LoadSpecific(unsigned long) override { SetDirty(true); }
  };
  auto* loud = new Loud("Host:TL Projects/L/L.tl", "L.tl",
                        new FileSpec("Host", "TL Projects/L/L.tl", nullptr, 1));
  fx.manager.AddProject(loud);
  EXPECT_EQ(fx.manager.LoadProject("HOST:TL PROJECTS/L/L.TL", 1), loud);
  EXPECT_EQ(fx.manager.GetCurrentProject(1), loud);
  EXPECT_FALSE(loud->IsDirty());
  EXPECT_FALSE(loud->IsLoading());
  EXPECT_EQ(fx.manager.LoadProject(static_cast<mxProject*>(nullptr), 0), nullptr);
}

TEST(ProjectManager, SavingAndRemovingProjectsOfAVolume) {
  PMFixture fx;
  auto* other = new ProjectFolderVolume("Other", fx.folder + "/other");
  ::mkdir((fx.folder + "/other").c_str(), 0755);
  fx.manager.GetVolTable(kNativeVolume)->AddVolume(other);
  fx.manager.InitProjectManager();
  struct stat st;

  auto* both =
      new TLOnStdVolProject("Host:Both", "Both.tl", new FileSpec("Host", "b.tl", nullptr, 1));
  both->AddFileSpec(new FileSpec("Other", "b.tl", nullptr, 1));
  fx.manager.AddProject(both);
  both->SetDirty(true);  // no tracks: saved without a question
  fx.manager.UpdateProject(both, true);
  EXPECT_EQ(fx.host->saves, 1);
  EXPECT_EQ(other->saves, 1);
  EXPECT_FALSE(both->IsDirty());
  fx.manager.UpdateProject(both, true);  // clean: nothing
  EXPECT_EQ(fx.host->saves, 1);

  // With tracks there is a project file to write: a volume that refuses it
  // leaves the project unsaved, though the first volume took its file.
  both->SetNumTracks(2);
  both->SetDirty(true);
  other->SetWriteProtect(1);
  fx.manager.UpdateProject(both, false);
  EXPECT_TRUE(both->IsDirty());
  EXPECT_EQ(::stat((fx.folder + "/b.tl").c_str(), &st), 0);
  EXPECT_EQ(other->saves, 2);
  other->SetWriteProtect(0);
  fx.manager.UpdateProject(both, false);
  EXPECT_FALSE(both->IsDirty());
  EXPECT_EQ(other->saves, 3);
  both->SetNumTracks(0);

  fx.manager.SetCurrentProject(both, 0);
  EXPECT_TRUE(fx.manager.RemoveVolumeProjects("other"));
  ASSERT_EQ(fx.manager.FindProject("Host:Both"), both);
  EXPECT_EQ(both->NumberOfFileSpecs(), 1);
  EXPECT_TRUE(fx.manager.RemoveVolumeProjects("Host"));
  EXPECT_EQ(fx.manager.FindProject("Host:Both"), nullptr);
  // Machine 0 has the default project again, made anew on the volume.
  ASSERT_NE(fx.manager.GetCurrentProject(0), nullptr);
  EXPECT_STREQ(fx.manager.GetCurrentProject(0)->GetDisplayName(), "MX Project.tl");
  EXPECT_NE(fx.manager.FindProject(fx.manager.GetCurrentProject(0)->GetProjectId()), nullptr);

  // A project made on another volume from a listed one keeps its values.
  mxProject* src = fx.manager.MakeOrGetProject(fx.host, "Src", 7);
  src->SetSampleRate(1, false);
  src->SetMarkerPoint(2, 777, false);
  mxProject* there = fx.manager.GetProjectOnVolume(src, other);
  ASSERT_NE(there, nullptr);
  EXPECT_NE(there, src);
  EXPECT_TRUE(there->ContainsVolume("Other"));
  EXPECT_EQ(there->GetSampleRate(), 1);
  EXPECT_EQ(there->GetMarkerPoint(2), 777);
  EXPECT_EQ(fx.manager.GetProjectOnVolume(src, other), there);
  EXPECT_TRUE(fx.manager.RemoveVolFileSpec(there, "Other"));
  EXPECT_EQ(fx.manager.FindProject("Other:TL Projects/Src/Src.tl"), nullptr);

  // Removed and deleted: its project file goes from the volume too.
  mxProject* doomed = fx.manager.MakeOrGetProject(fx.host, "Doomed", 7);
  std::string const file = fx.folder + "/" + doomed->GetFirstFileSpec()->GetDataSetName();
  std::ofstream(file) << "PJNM(\"Doomed\")SMRT(4)#";
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_TRUE(fx.manager.RemoveAndDeleteProject(doomed));
  EXPECT_NE(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(fx.manager.FindProject("Host:TL Projects/Doomed/Doomed.tl"), nullptr);
}

// ---- projects found in their folders -----------------------------------------------

const char* kEventTail =
    "RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)"
    "FNGN(1.000000000)EVMU(0)";

std::string Event(long long at, long length, long long offset, const std::string& sound) {
  return "EVNT{EDPT(" + std::to_string(at) + ")EDLN(" + std::to_string(length) + ")" + kEventTail +
         "DSOF(" + std::to_string(offset) +
         ")SNTY(\"WAV\")EVDS{FILE{VLTY(\"NON_STD\")VLNM(\"Host\")"
         "DSNM(\"TL Projects/Song/Audio Files/" +
         sound + "\")}}}";
}

std::string Track(const char* name, int index, const std::string& file) {
  return std::string("TRAK{TKNM(\"") + name + "\")TKIN(" + std::to_string(index) +
         ")TKOI(0)TKDS{FILE{VLTY(\"NON_STD\")VLNM(\"Host\")DSNM(\"" + file + "\")}}}";
}

// A song with three usable tracks (one of them a virtual track of slot 0
// and one pointing past its sound), a missing track file, a track listed
// twice under one number, a user group and a marker; and a project
// without tracks.
void MakeSong(PMFixture& fx) {
  fx.Wav("TL Projects/Song/Audio Files/kick.wav", 4000);
  fx.Wav("TL Projects/Song/Audio Files/snare.wav", 2000);
  std::string const tf = "TL Projects/Song/Track Files/";
  fx.Write(tf + "Kick", "TKNM(\"Kick\")STTM(0)TKLK(1)EDLS{" + Event(0, 1000, 0, "kick.wav") +
                            Event(1500, 500, 2000, "kick.wav") + "}#");
  fx.Write(tf + "Snare",
           "TKNM(\"Snare\")STTM(0)TKLK(0)EDLS{" + Event(480, 3000, 0, "snare.wav") + "}#");
  fx.Write(tf + "Kick alt", "TKNM(\"Kick alt\")STTM(0)TKLK(0)EDLS{" +
                                Event(0, 800, 100, "kick.wav") + Event(900, 10, 0, "gone.wav") +
                                "}#");
  fx.Write(tf + "Twin", "TKNM(\"Twin\")STTM(0)TKLK(0)EDLS{}#");
  fx.Write("TL Projects/Song/Song.tl",
           "PJNM(\"Song Title\")SMRT(1)FRRT(2)SASI(3)SNTY(\"WAV\")PUSQ(4)TKSQ(9)TPMD(0)"
           "VTTB{VTSI(64)VNUM(100)VTGR{VGRP(0)VCLP(0)TKIN(64)TKIN(0)}}"
           "UGTB{UGRP{UGNM(1)UGNA(\"Drums\")TKIN(0)TKIN(1)}}"
           "TKLS{" +
               Track("Kick", 0, tf + "Kick") + Track("Snare", 1, "Old Disk:Snare") +
               Track("Kick alt", 64, tf + "Kick alt") + Track("Gone", 2, tf + "Gone") +
               Track("Twin", 3, tf + "Twin") + Track("Twin", 3, tf + "Twin") +
               "}"
               "MKLS{MARK{MKNB(3)MKPT(48000)MKNM(\"Verse\")}}#");
  fx.Write("TL Projects/Empty/Empty.tl",
           "PJNM(\"Nothing\")SMRT(4)FRRT(0)SASI(2)SNTY(\"WAV\")PUSQ(0)TKSQ(0)"
           "VTTB{VTSI(64)VNUM(100)}MKLS{MARK{MKNB(1)MKPT(10)}}#");
}

TEST(ProjectFolders, ProjectsFoundOnAHostVolumeOpenWithTheirTracksTablesAndEventLists) {
  PMFixture fx;
  MakeSong(fx);
  TrackQueryList records;
  ::testing::internal::CaptureStderr();
  fx.host->FillQueryList(7, &records);
  std::string const scanOutput = ::testing::internal::GetCapturedStderr();

  mxProject* song = fx.manager.FindProject("Host:TL Projects/Song/Song.tl");
  mxProject* empty = fx.manager.FindProject("Host:TL Projects/Empty/Empty.tl");
  ASSERT_NE(song, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_STREQ(song->GetDisplayName(), "Song Title");
  EXPECT_EQ(song->GetSampleRate(), 1);
  EXPECT_EQ(song->GetFrameRate(), 2);
  EXPECT_EQ(song->GetRecFileType(), 7);  // 24-bit WAV
  EXPECT_EQ(song->GetTapeModeState(), 0);
  EXPECT_EQ(song->GetCurrTrackSeq(), 9u);
  EXPECT_EQ(song->GetCurrPunchSeq(), 4u);
  EXPECT_STREQ(song->GetMarkerName(3), "Verse");
  EXPECT_EQ(song->GetMarkerPoint(3), 48000);
  EXPECT_FALSE(song->IsDirty());
  // A project without tracks is listed with its markers and nothing else.
  EXPECT_STREQ(empty->GetDisplayName(), "Empty.tl");
  EXPECT_EQ(empty->GetMarkerPoint(1), 10);
  EXPECT_EQ(empty->GetNumTracks(), 0u);

  // Kick, Snare (its file found again in the project's track folder), the
  // virtual track and both entries of the doubled number; "Gone" has no file.
  std::string listed;
  for (TrackQueryInfo* r = records.Head(); r; r = records.GetNext(r))
    listed += std::string(r->GetTrackId()) + ":" + r->GetTrackName() + ";";
  EXPECT_EQ(listed, "1:Kick;2:Snare;4:Twin;4:Twin;65:Kick alt;") << scanOutput;
  EXPECT_EQ(song->GetNumTracks(), 5u);

  std::unique_ptr<VirtualTrackGroup> slot0(song->GetVirtualTracksTable()->GetTrackGroupCopy(0));
  ASSERT_EQ(slot0->GetNumEntries(), 2u);
  EXPECT_EQ(slot0->GetFirstEntry()->GetTrackNum(), 64);
  EXPECT_FALSE(slot0->GetCollapsedView());
  EXPECT_FALSE(song->GetVirtualTracksTable()->IsVTrackFree(64));
  ASSERT_NE(song->GetUserGroupsTable(), nullptr);
  EXPECT_STREQ(song->GetUserGroupsTable()->FindGroup(1)->GetGroupName(), "Drums");
  EXPECT_TRUE(song->GetUserGroupsTable()->ContainsTrack(1));
  EXPECT_EQ(empty->GetUserGroupsTable(), nullptr);

  fx.manager.LoadProjects(&records, 0);
  EXPECT_EQ(fx.manager.GetCurrentProject(0), song);

  EventListHandler* handler = EventListHandler::GlobalPointer();
  std::vector<std::unique_ptr<TrackObj>> tracks;
  ::testing::internal::CaptureStderr();
  for (TrackQueryInfo* r = records.Head(); r; r = records.GetNext(r))
    tracks.emplace_back(handler->InstallEventInfo(r, 0));
  std::string const readOutput = ::testing::internal::GetCapturedStderr();
  std::map<std::string, std::string> events;
  TrackQueryInfo* r = records.Head();
  for (auto& t : tracks) {
    ASSERT_NE(t, nullptr) << r->GetTrackName();
    ASSERT_NE(t->GetTrackDescr(), nullptr);
    EXPECT_STREQ(t->GetTrackDescr()->GetTrackId(), r->GetTrackId());
    events[t->GetTrackName() ? t->GetTrackName() : "?"] = Events(t.get());
    r = records.GetNext(r);
  }
  EXPECT_EQ(events["Kick"], "0+1000@0;1500+500@2000;");
  // Past the end of its 2000-sample sound: read as written, the sound as it is.
  EXPECT_EQ(events["Snare"], "480+3000@0;");
  // The event whose sound is missing is dropped with its status; the rest stays.
  EXPECT_EQ(events["Kick alt"], "0+800@100;");
  EXPECT_NE(readOutput.find("ERROR: Missing Sound File TL Projects/Song/Audio Files/gone.wav"),
            std::string::npos)
      << readOutput;
  EXPECT_EQ(events["Twin"], "");

  // A record whose track file has gone reads as an empty track.
  TrackQueryInfo gone("3", "Gone", song->GetProjectId(), "Host",
                      "TL Projects/Song/Track Files/Gone");
  std::unique_ptr<TrackObj> t(handler->InstallEventInfo(&gone, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(Events(t.get()), "");
}

}  // namespace

}  // namespace project_manager_test
