// The undo ring and the reclaim: whole track lists compared after undo and
// redo, the levels the ring keeps, and exactly which audio files are
// deleted when levels are cleared or rendered files go unused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/edit/tests/EditPrefs.h"
#include "EditUndo.h"
#include "RTXDebug.h"
#include "engine/QD6.h"
#include "model/Clipboard.h"
#include "model/ControllerHooks.h"
#include "model/FileMap.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "tests/support/RegionFixture.h"
#include "tests/support/CaptureDevice.h"

namespace edit_undo_test {
namespace {

using regiontest::Describe;
using regiontest::Fill;

// Deleted files are counted; sharing sets the library bit as the engine does.
class FilesEngine : public QD6 {
 public:
  int DeleteFile(FileID id, int) override {
    deleted.push_back(id.ID());
    return 0;
  }
  void UpdateDiskFull(int) override { diskFull++; }
  int ShareRegion(Region* region, FileMap* map) override {
    if (region->File().IsLib()) return 0;
    FileID shared = region->File();
    shared.LibBit(1);
    map->Add(region->File().ID(), shared.ID());
    region->File() = shared;
    return 0;
  }
  std::vector<unsigned long> deleted;
  int diskFull = 0;
};

class Host : public EditHost {
 public:
  ::Song* CurrentSong() override { return song; }
  ::System* SystemRecord() override { return system; }
  SampleNumber CurSample() override { return position; }
  int CurProject() override { return project; }
  void StopForUndo() override { stops++; }
  void DoSetEditFlag(int flag) override { editFlag = flag; }
  void ChangeTrack(int track) override { changed.push_back(track); }
  void DownloadChanges(SampleNumber at) override { downloadedAt = at; }
  void DoDirtyState(unsigned bits) override { dirty |= bits; }
  int DoXfadeTime(int edit, int, int, int) override {
    xfadeEdit = edit;
    return 0;
  }
  void DoSaveState(int) override { saves++; }
  int LoadProject(int n, int, FileMap* map, int, int) override {
    loaded.push_back(n);
    loadedPairs = map->Count();
    return 0;
  }
  void NewTempSong() override {}

  ::Song* song = nullptr;
  ::System* system = nullptr;
  SampleNumber position = SampleNumber::ZeroBias();
  int project = 5;
  int stops = 0, editFlag = 0, xfadeEdit = -1, saves = 0, loadedPairs = 0;
  unsigned dirty = 0;
  std::vector<int> changed, loaded;
  SampleNumber downloadedAt;
};

class EditUndoTest : public regiontest::RegionCountTest, public edittest::EditPrefs {
 protected:
  void SetUp() override {
    RegionCountTest::SetUp();
    InstallPrefs();
    oldEngine = theQD6;
    theQD6 = &engine;
    engine.deleted.clear();
    engine.diskFull = 0;
    host = Host();
    host.song = song = new Song(SampleNumber(0), 0, "UNDO");
    host.system = &system;
    song->UndoDimension(10);
  }
  void TearDown() override {
    for (int l = 0; l < Song::kUndoLevels; l++) song->UndoReset(l);
    delete song;
    system.Clip()->Reset(SampleNumber(0));
    theQD6 = oldEngine;
    RemovePrefs();
    RegionCountTest::TearDown();
  }

  RegionList* Track(int t) { return song->RegionList(t); }
  std::string Tracks() { return Describe(*Track(0)) + " | " + Describe(*Track(1)); }

  // One edit as the edit commands make it: a level, the tracks saved before
  // their first change, then the change.
  template <class Change>
  void Edit(int code, std::vector<int> tracks, Change change) {
    ASSERT_EQ(undo.InitUndo(code), 0);
    for (int t : tracks) undo.SaveUndo(t);
    change();
  }
  // The track gets a region of the file over [start, start + 100).
  void Lay(int track, long long start, unsigned long file) {
    Track(track)->AddRawRegion(regiontest::Make({start, 100, file, 0}), nullptr, 1);
  }

  FilesEngine engine;
  System system;
  Song* song = nullptr;
  Host host;
  EditUndo undo{&host};
  QD6* oldEngine = nullptr;
};

TEST_F(EditUndoTest, UndoAndRedoRestoreWholeLists) {
  Fill(Track(0), {{0, 1000, 1, 0}});
  Fill(Track(1), {{500, 1000, 2, 0}});
  std::string const before = Tracks();
  system.NPE()->LoopCount(3);
  host.position = SampleNumber(0x4000100);
  // A move: both tracks change.
  Edit(5, {0, 1}, [&] {
    Track(0)->RemoveRegions(SampleNumber(200).Bias(), SampleNumber(299).Bias(), nullptr);
    Lay(1, 250, 7);
  });
  system.NPE()->LoopCount(9);
  std::string const after = Tracks();
  ASSERT_NE(before, after);
  host.position = SampleNumber(0x4009999);

  EXPECT_EQ(undo.DoUndoEdit(), 0);
  EXPECT_EQ(Tracks(), before);
  EXPECT_EQ(system.NPE()->LoopCount(), 3);
  EXPECT_EQ(host.downloadedAt.Sample(), 0x4000100);  // where the edit began
  EXPECT_EQ(host.changed, (std::vector<int>{0, 1}));
  EXPECT_EQ(song->UndoFlag(1), 1);  // a new song's first edit takes level 1
  EXPECT_EQ(song->UndoLevel(), 0);
  EXPECT_EQ(host.stops, 1);
  EXPECT_EQ(host.editFlag, 2);
  EXPECT_EQ(host.dirty & 3u, 3u);

  EXPECT_EQ(undo.DoRedoEdit(), 0);
  EXPECT_EQ(Tracks(), after);
  EXPECT_EQ(system.NPE()->LoopCount(), 9);
  EXPECT_EQ(song->UndoFlag(1), 0);
  EXPECT_EQ(song->UndoLevel(), 1);
  EXPECT_TRUE(engine.deleted.empty());
  EXPECT_FALSE(log.Has("ASSERT!"));
}

TEST_F(EditUndoTest, TheRingKeepsItsLevels) {
  song->UndoDimension(3);
  Fill(Track(0), {{0, 100, 1, 0}});
  std::vector<std::string> states = {Describe(*Track(0))};
  for (int e = 1; e <= 4; e++) {
    Edit(6, {0}, [&] { Lay(0, 200 * e, 0x10 + e); });
    states.push_back(Describe(*Track(0)));
  }
  // The fourth edit took the first one's slot: three undo steps, no more.
  EXPECT_EQ(song->UndoLevel(), 1);
  for (int back = 1; back <= 3; back++) {
    undo.DoUndoEdit();
    EXPECT_EQ(Describe(*Track(0)), states[4 - back]) << back;
  }
  EXPECT_FALSE(log.Has("ASSERT!"));
  undo.DoUndoEdit();  // the level's edit is undone already: logged, no change
  EXPECT_TRUE(log.Has("ASSERT!"));
  EXPECT_EQ(Describe(*Track(0)), states[1]);

  // Undo, undo, redo leaves the newer level undone.
  log.Clear();
  undo.DoRedoEdit();
  undo.DoRedoEdit();
  EXPECT_EQ(Describe(*Track(0)), states[3]);
  int const older = song->UndoLevel();
  EXPECT_EQ(song->UndoFlag(older), 0);
  EXPECT_EQ(song->UndoFlag((older + 1) % 3), 1);
  // A new edit ends the redo chain.
  Edit(6, {0}, [&] { Lay(0, 5000, 0x77); });
  int const newest = song->UndoLevel();
  EXPECT_EQ(song->UndoOperation((newest + 1) % 3), 6);  // the oldest kept edit
  EXPECT_EQ(song->UndoFlag((newest + 1) % 3), 0);
  undo.DoRedoEdit();  // nothing undone to redo
  EXPECT_TRUE(log.Has("ASSERT!"));
  EXPECT_EQ(Describe(*Track(0)), states[3] + " 5000+100:77@0");
}

TEST_F(EditUndoTest, WithoutLevelsNothingCanBeUndone) {
  song->UndoDimension(0);
  Fill(Track(0), {{0, 100, 1, 0}});
  Edit(6, {0}, [&] { Lay(0, 500, 2); });
  EXPECT_EQ(song->UndoOperation(0), 6);  // the scratch level of the edit
  EXPECT_EQ(song->UndoLevel(), 0);
  std::string const after = Describe(*Track(0));
  undo.DoUndoEdit();
  EXPECT_TRUE(log.Has("ASSERT!"));
  EXPECT_EQ(Describe(*Track(0)), after);
}

TEST_F(EditUndoTest, UndoOfACopyRestoresTheClipboard) {
  Clipboard* clip = system.Clip();
  auto* old = new RegionList(4);
  Fill(old, {{0, 50, 9, 0}});
  clip->List(3, old);
  Edit(3, {}, [&] {
    clip->Reset(SampleNumber(0));
    auto* copied = new RegionList(4);
    Fill(copied, {{0, 80, 1, 0}});
    clip->List(5, copied);
  });
  EXPECT_EQ(system.ClipMask().Mask(0), 1u << 5);
  undo.DoUndoEdit();
  EXPECT_EQ(system.ClipMask().Mask(0), 1u << 3);
  EXPECT_EQ(Describe(*clip->List(3)), "0+50:9@0");
  undo.DoRedoEdit();
  EXPECT_EQ(system.ClipMask().Mask(0), 1u << 5);
}

// Which files the clearing of the only level deletes.
TEST_F(EditUndoTest, ClearingALevelDeletesOnlyWhatNothingElseUses) {
  struct Case {
    char const* what;
    unsigned long file;  // on the track before the edit, replaced by it
    bool onTrack, onOtherLevel, onClipboard, reclaim;
    bool deleted;
  } const cases[] = {
      {"only the level", 0x01000001, false, false, false, true, true},
      {"a track too", 0x01000001, true, false, false, true, false},
      {"another level", 0x01000001, false, true, false, true, false},
      {"the clipboard", 0x01000001, false, false, true, true, false},
      {"a library file", 0x01800001, false, false, false, true, false},
      {"reclaim off", 0x01000001, false, false, false, false, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    prefs.SuperReclaimFlag(c.reclaim ? 1 : 0);
    Fill(Track(0), {{0, 100, c.file, 0}});
    if (c.onTrack) Fill(Track(1), {{0, 100, c.file, 0}});
    if (c.onClipboard) {
      auto* l = new RegionList(4);
      Fill(l, {{0, 100, c.file, 0}});
      system.Clip()->List(0, l);
    }
    Edit(6, {0}, [&] { Track(0)->AddRawRegion(regiontest::Make({0, 100, 2, 0}), nullptr, 1); });
    if (c.onOtherLevel) {
      song->UndoOperation(7, 6);
      auto* l = new RegionList(4);
      Fill(l, {{0, 100, c.file, 0}});
      song->UndoList(7, 4, l);
    }
    // The edit's level is cleared as the ring clears a level.
    undo.SmartUndo(song, 1);
    song->UndoReset(1);
    EXPECT_EQ(engine.deleted,
              c.deleted ? std::vector<unsigned long>{c.file} : std::vector<unsigned long>{});
    EXPECT_EQ(engine.diskFull, c.deleted ? 1 : 0);
    if (c.onOtherLevel) {
      // When the last level that used it goes, so does the file.
      undo.ResetUndo(song, 0);
      EXPECT_EQ(song->UndoOperation(7), 0);
      EXPECT_EQ(engine.deleted, std::vector<unsigned long>{c.file});
    }
  }
}

// The project on the disk is what a crash goes back to: a file it plays is
// deleted only once the project has been saved without it.
TEST_F(EditUndoTest, AFileTheSavedProjectPlaysWaitsForTheNextSave) {
  Fill(Track(0), {{0, 100, 1, 0}});
  undo.ProjectSaved();
  Edit(6, {0}, [&] {
    Track(0)->DestroyAll();
    Track(0)->AddRawRegion(regiontest::Make({0, 100, 2, 0}), nullptr, 1);
  });
  undo.SmartUndo(song, 1);
  song->UndoReset(1);
  FileMap rendered(0);
  rendered.Add(1, 1);
  rendered.Add(3, 3);
  undo.SmartDelete("Munge", &rendered);
  EXPECT_EQ(engine.deleted, (std::vector<unsigned long>{3})) << "only what the disk never played";
  undo.ProjectSaved();
  EXPECT_EQ(engine.deleted, (std::vector<unsigned long>{3, 1}));
  undo.ProjectSaved();
  EXPECT_EQ(engine.deleted.size(), 2u) << "deleted once";

  // A project loaded plays its files as the disk holds them; what waited
  // for another project's save is left to that project.
  Fill(Track(1), {{0, 100, 4, 0}});
  undo.ProjectLoaded();
  Edit(6, {1}, [&] { Track(1)->DestroyAll(); });
  undo.SmartUndo(song, 2);
  song->UndoReset(2);
  undo.ProjectLoaded();
  undo.ProjectSaved();
  EXPECT_EQ(engine.deleted.size(), 2u);
}

TEST_F(EditUndoTest, UnusedRenderedFilesAreDeletedAndTheMapEmptied) {
  Fill(Track(0), {{0, 100, 4, 0}});
  FileMap rendered(0);
  rendered.Add(3, 3);
  rendered.Add(4, 4);
  rendered.Add(0x00800005, 0x00800005);  // shared
  undo.SmartDelete("Munge", &rendered);
  EXPECT_EQ(engine.deleted, (std::vector<unsigned long>{3}));
  EXPECT_EQ(rendered.Count(), 0);

  prefs.SuperReclaimFlag(0);
  rendered.Add(3, 3);
  undo.SmartDelete("Munge", &rendered);
  EXPECT_EQ(engine.deleted.size(), 1u);
  EXPECT_EQ(rendered.Count(), 0);
}

TEST_F(EditUndoTest, AnotherProjectsClipboardIsPromotedOnce) {
  Clipboard* clip = system.Clip();
  EXPECT_EQ(clip->SourceProjNum(), -1);
  undo.OwnClipboard();
  EXPECT_EQ(clip->SourceProjNum(), 5);  // unowned: now the current project's

  auto* l = new RegionList(4);
  Fill(l, {{0, 100, 0x21, 0}, {200, 100, 0x22, 0}});
  clip->List(0, l);
  clip->SourceProjNum(3);
  undo.OwnClipboard();
  EXPECT_EQ(clip->SourceProjNum(), 0);
  EXPECT_EQ(host.loaded, (std::vector<int>{3}));
  EXPECT_EQ(host.loadedPairs, 2);
  EXPECT_EQ(host.saves, 1);
  EXPECT_TRUE(l->GetHead()->File().IsLib());
  undo.OwnClipboard();
  EXPECT_EQ(host.loaded.size(), 1u);

  // A clipboard of another audio format is emptied at the next clipboard edit.
  clip->SourceAudioFormat(song->AudioFormat() + 2);
  Edit(3, {}, [] {});
  EXPECT_TRUE(clip->TrackMask().IsZero());
}

}  // namespace

}  // namespace edit_undo_test
