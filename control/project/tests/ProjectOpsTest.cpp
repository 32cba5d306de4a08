// Project operations, the project list's check against the disk, and
// mount, unmount and shut-down, on the FAT image of the fixture.
#include <gtest/gtest.h>

#include "file/filelib/audio/CFTManager.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/audio/DirEntry.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_ops_test {
namespace {

using projecttest::MakeSong;
using projecttest::ProjectTest;
using projecttest::Signature;
using Set = std::set<std::string>;

// The helpers go through the controller itself, so a test starts from project files, a list entry
// and preferences that agree. Checks then compare song signatures and the file names found on the
// image, which shows what reached the disk and not just what the controller holds in memory.
class ProjectOps : public ProjectTest {
 protected:
  // Project n defined, named and saved with a song made from the tag.
  void Saved(int n, char const* tag) {
    // The order matters: the entry is named and stamped first, the load readies the current song,
    // MakeSong fills it, and the system record is saved last so that it holds the new entry. The
    // number is set straight on the preferences, so after several calls the last project saved is
    // the current one.
    Project* entry = controller->System()->Projects()->GetProject(n);
    entry->Name(tag);
    entry->Timestamp();
    controller->Prefs()->CurProject(n);
    // The ASSERT macros leave the function with a plain return, so this helper has to stay void.
    ASSERT_EQ(controller->LoadProject(n, 1, nullptr, 0, 0), 0);
    MakeSong(controller->Song(), tag);
    ASSERT_EQ(controller->SaveProject(n, 1, 0), 0);
    ASSERT_EQ(controller->SaveSystem(0), 0);
  }
  std::string Empty() {
    // A signature begins with the song's name, and this song has none. Inserting a name at
    // position 0 therefore gives the signature of a named song without audio.
    Song const empty(SampleNumber(0), 0, nullptr);
    return Signature(empty);
  }
};

TEST_F(ProjectOps, GoingToAProjectSavesTheOneLeftAndLoadsTheOther) {
  Saved(7, "SEVEN");
  // This edit is in memory only. The dirty bit reports it, and finding EDITED on disk at the end
  // shows that leaving project 7 saved it.
  MakeSong(controller->Song(), "EDITED");
  controller->DoDirtyState(0x01);
  EXPECT_EQ(controller->DoGotoProject(3, nullptr), 0);  // no files: an empty song
  EXPECT_EQ(controller->Prefs()->CurProject(), 3);
  EXPECT_EQ(Signature(*controller->Song()), Empty());
  EXPECT_NE(Extract("PREFS.TXT").find("CurProject=00000003"), std::string::npos);
  EXPECT_EQ(controller->DoGotoProject(7, "RENAMED"), 0);
  // "EDITED" is six characters long, so replace(0, 6, ...) changes the name at the front and keeps
  // the rest. The match shows two things at once: the content is the edit saved on leaving, and
  // the name is the one passed to DoGotoProject.
  EXPECT_EQ(Signature(*controller->Song()), Expected("EDITED").replace(0, 6, "RENAMED"));
  EXPECT_STREQ(controller->System()->Projects()->GetProject(7)->Name(), "RENAMED");
}

TEST_F(ProjectOps, SwapMovesFilesEntriesAndTheCurrentNumber) {
  Saved(3, "THREE");
  // Project 5 has neither entry nor files, so this swap amounts to a move: PROJ03.BIN becomes
  // PROJ05.BIN in both folders and entry 3 ends up undefined.
  ASSERT_EQ(controller->DoSwapProjects(3, 5), 0);
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ05.BIN", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ05.BIN", "SYSTEM.BIN"}));
  EXPECT_STREQ(controller->System()->Projects()->GetProject(5)->Name(), "THREE");
  EXPECT_FALSE(controller->System()->Projects()->GetProject(3)->IsDefined());
  // The current project's files moved: the preferences follow them.
  EXPECT_EQ(controller->Prefs()->CurProject(), 5);
  EXPECT_NE(Extract("PREFS.TXT").find("CurProject=00000005"), std::string::npos);

  // Number 3 is free by now and THREE lives at 5. With FOUR at 4, both sides of the next swap have
  // files, so neither may overwrite the other on the way.
  Saved(4, "FOUR");
  ASSERT_EQ(controller->DoSwapProjects(4, 5), 0);
  EXPECT_EQ(Loaded(5), Expected("FOUR"));
  EXPECT_EQ(Loaded(4), Expected("THREE"));
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ04.BIN", "PROJ05.BIN", "SYSTEM.BIN"}));

  ASSERT_EQ(controller->DoSwapProjects(20, 21), 0);  // neither defined: nothing moves
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ04.BIN", "PROJ05.BIN", "SYSTEM.BIN"}));
}

// A rename moves the main and recovery forms only; a save's scratch file and
// the text backup keep their number.
TEST_F(ProjectOps, RenamingFilesLeavesScratchAndBackupFiles) {
  Saved(3, "THREE");
  ASSERT_EQ(controller->SaveProject(3, 1, 1), 0);  // text: with its backup
  WriteVolumeFile("\\PROJECTS\\PROJ03.TMP", "scratch");
  EXPECT_EQ(controller->RenameProj(3, 5), 0);
  // No .BIN form of project 3 or 5 is left: the text save took the place of the binary one before
  // the rename.
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ03.TMP", "PROJ05.TXT", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ05.TXT", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("BACKUP"), (Set{"PROJ03.TXT"}));
}

// Saving everything as text writes the projects that have no text file and
// leaves the others as they are.
TEST_F(ProjectOps, SaveAllWritesOnlyTheMissingTextFiles) {
  Saved(4, "FOUR");
  ASSERT_EQ(controller->SaveProject(4, 1, 1), 0);
  // The text is kept from before the other saves, so that the comparison below can show that
  // DoSaveAll left project 4's file unchanged.
  std::string const four = Extract("PROJECTS/PROJ04.TXT");
  Saved(6, "SIX");
  Saved(7, "SEVEN");
  controller->DoDirtyState(0x01);
  ASSERT_EQ(controller->DoSaveAll(1), 0) << log->Text();
  // The .BIN forms of 6, 7 and the system record are gone once their text forms exist, so each
  // appears once in the set.
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ04.TXT", "PROJ06.TXT", "PROJ07.TXT", "SYSTEM.TXT"}));
  EXPECT_EQ(Extract("PROJECTS/PROJ04.TXT"), four);
  EXPECT_EQ(Loaded(6), Expected("SIX"));
  EXPECT_EQ(controller->DirtyMask(), 0u);
}

TEST_F(ProjectOps, DeletingTheCurrentProjectRemovesItsFilesAndReloadsIt) {
  Saved(6, "SIX");
  Saved(7, "SEVEN");
  ASSERT_EQ(controller->DoDeleteProject(7, 0), 0);
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ06.BIN", "SYSTEM.BIN"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ06.BIN", "SYSTEM.BIN"}));
  EXPECT_FALSE(controller->System()->Projects()->GetProject(7)->IsDefined());
  // Deleting the current project does not move to another one: the number stays 7 while the song
  // becomes an empty one.
  EXPECT_EQ(Signature(*controller->Song()), Empty());
  EXPECT_EQ(controller->Prefs()->CurProject(), 7);
  ASSERT_EQ(controller->LoadSystem(), 0);  // the system record was saved without it
  EXPECT_FALSE(controller->System()->Projects()->GetProject(7)->IsDefined());
  EXPECT_STREQ(controller->System()->Projects()->GetProject(6)->Name(), "SIX");
}

TEST_F(ProjectOps, CopyWithoutAudioKeepsTheNamesOnly) {
  Saved(7, "SEVEN");
  controller->Song()->TrackName(2, "BASS");
  controller->DoDirtyState(0x01);  // saved before the copy is made
  ASSERT_EQ(controller->DoCopyProject(7, 9, false), 0);
  EXPECT_EQ(controller->Prefs()->CurProject(), 9);
  EXPECT_STREQ(controller->System()->Projects()->GetProject(9)->Name(), "SEVEN");
  std::string const copy = Loaded(9);
  // The copy's signature is that of an empty song with SEVEN as its name, so no regions came
  // along. The track name is checked separately, on the song that is current after the copy.
  EXPECT_EQ(copy, Empty().insert(0, "SEVEN"));
  EXPECT_STREQ(controller->Song()->TrackName(2), "BASS");
  EXPECT_EQ(Loaded(7), Expected("SEVEN"));
}

TEST_F(ProjectOps, AutomaticTakesAreNamedAfterTheCurrentProject) {
  // A take name has 16 characters: 12 of base name, padded with spaces, then T and three digits. A
  // name that already ends in a take number counts on, T009 to T010. A plain name such as MYSONG
  // gets six spaces and T002, and an undefined project gives 12 spaces and T002.
  struct Case {
    char const* current;  // null: the current project is not defined
    char const* take;
  } const cases[] = {
      {"ABCDEFGHIJKLT009", "ABCDEFGHIJKLT010"},
      {"MYSONG", "MYSONG      T002"},
      {nullptr, "            T002"},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.take);
    // Each round starts from an empty list. Otherwise the take made at number 1 in the round
    // before would still be there, and the first free number would differ.
    controller->System()->Projects()->ResetAll();
    if (c.current != nullptr)
      Saved(2, c.current);
    else
      controller->Prefs()->CurProject(2);
    ASSERT_EQ(controller->AutoTakeProject(), 0) << log->Text();
    int const take = controller->Prefs()->CurProject();
    EXPECT_EQ(take, 1);  // the first free number
    EXPECT_STREQ(controller->System()->Projects()->GetProject(take)->Name(), c.take);
  }
}

TEST_F(ProjectOps, ThreeDigitNumbersScrollOverTheTwoDigits) {
  // This puts a known value on the digits, so that the check after ShowProject can tell that a
  // three-digit number leaves them alone until the next animation step.
  controller->AnimateProjectID(45, 1);
  controller->Prefs()->ScrollProjectLedFlag(0);  // "3X"
  controller->ShowProject(123);
  EXPECT_EQ(controller->ProjectDigits(), 45);
  EXPECT_EQ(controller->ScrollProjectLEDCount(), 3);
  // A two-digit window slides over 123: 1, 12, 23, then 3 alone. Five steps of -1 follow, which
  // makes a pass of nine steps. The tenth call begins the next pass with 1 again, and by then the
  // scroll count has gone from 3 to 2.
  int const expected[] = {1, 12, 23, 3, -1, -1, -1, -1, -1, 1};
  for (int shown : expected) {
    controller->AnimateProjectID(123, 2);
    EXPECT_EQ(controller->ProjectDigits(), shown);
  }
  EXPECT_EQ(controller->ScrollProjectLEDCount(), 2);
  // A number of two digits needs no scrolling and is shown at once, even in the middle of a
  // scroll.
  controller->ShowProject(42);
  EXPECT_EQ(controller->ProjectDigits(), 42);
}

TEST(ProjectEntries, RecoveryListsLargerFilesFirstThenByName) {
  DirEntry entries[4];
  char const* const names[] = {"B       SND", "A       SND", "C       SND", "A       SNE"};
  unsigned long const sizes[] = {100, 100, 900, 100};
  for (int i = 0; i < 4; i++) {
    std::memset(&entries[i], 0, sizeof entries[i]);
    // The name and extension fill 11 bytes without a dot or a terminator, so exactly 11 are copied
    // to the start of the entry and the string's closing zero is left out. Reading the names back
    // below needs the explicit length for the same reason.
    std::memcpy(&entries[i], names[i], 11);
    entries[i].Size(sizes[i]);
  }
  // qsort does not keep the order of equal elements, so the comparison must settle ties itself.
  // The 900-byte file comes first; the three of 100 bytes follow by all 11 characters, which puts
  // SND before SNE for the two files named A.
  std::qsort(entries, 4, sizeof entries[0], &M_CompareEntry);
  std::string order;
  for (DirEntry const& e : entries) order += std::string(e.Name(), 11) + ";";
  EXPECT_EQ(order, "C       SND;A       SND;A       SNE;B       SND;");
}

// ---- the project list against the disk ----

TEST_F(ProjectOps, ProjectListIsCheckedAgainstTheFiles) {
  // Project 12 is the entry without files. Projects 40 and 150 below are the opposite case, files
  // without an entry.
  Project* listed = controller->System()->Projects()->GetProject(12);
  listed->Name("NOFILES");
  listed->Timestamp();
  ASSERT_EQ(controller->SaveSystem(0), 0);
  MakeSong(controller->Song(), "FOUND");
  // Saving straight to the recovery folder goes past the controller, so the project list learns
  // nothing of these two files.
  ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\RECOVERY\\PROJ40.TXT", 24, 0, 1, 99), 0);
  ASSERT_EQ(M_SaveSong(controller->Song(), Volume(), "\\RECOVERY\\PROJ150.TXT", 24, 0, 1, 99), 0);
  // The list in memory is emptied, so everything checked below comes from the system record and
  // from the search of the disk.
  controller->System()->Projects()->ResetAll();
  ASSERT_EQ(controller->LoadSystem(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Empty Proj=12 Name='NOFILES': No 0:\\PROJECTS\\PROJ12.* found"));
  EXPECT_EQ(controller->EmptyProjectCount(), 1);
  EXPECT_EQ(controller->UnknownProjectCount(), 2);
  EXPECT_TRUE(log->Has("recover proj name FOUND from \\RECOVERY\\PROJ40.TXT"));
  EXPECT_STREQ(controller->System()->Projects()->GetProject(40)->Name(), "FOUND");
  EXPECT_TRUE(controller->System()->Projects()->GetProject(150)->IsDefined());
  // An entry without files is logged and counted, but it keeps its name.
  EXPECT_STREQ(controller->System()->Projects()->GetProject(12)->Name(), "NOFILES");
}

// ---- mount, unmount and shut-down ----

TEST_F(ProjectOps, StartUpReadsThePreferencesThenMountAndProjectFollow) {
  Saved(7, "SEVEN");
  controller->Prefs()->DefaultSampleRate(44100);
  ASSERT_EQ(controller->SavePrefs(1), 0);
  // After the reset, the values 7 and 44100 can come from nowhere but the saved preferences.
  controller->Prefs()->Reset();
  controller->LoadStartupRecords();
  EXPECT_EQ(controller->Prefs()->CurProject(), 7);
  EXPECT_EQ(Song::DefaultSampleRate(), 44100);
  // Reading the start-up records sets the current number without loading that project; the song
  // arrives with DoGotoProject after the mount.
  EXPECT_EQ(controller->ProjectLoadedFlag(), 0);
  ASSERT_EQ(controller->DoMount(0), 0);
  ASSERT_EQ(controller->DoGotoProject(controller->Prefs()->CurProject(), nullptr), 0);
  EXPECT_EQ(Signature(*controller->Song()), Expected("SEVEN"));
}

// The start sets the song's rate in full, also when the engine already runs
// at it: the unit shows the tracks of its cards, two cards' 48 too.
TEST_F(ProjectOps, StartUpAtTheRateInForceShowsAllOwnTracks) {
  char const* const full = "Controller::DoSampleRate(): Slave tracks have been reset!";
  // Each card brings 24 tracks. Going from two cards to one also shows that the count comes down
  // again from 48.
  for (auto [cards, tracks] : {std::pair{2, 48}, std::pair{1, 24}}) {
    SCOPED_TRACE(cards);
    engine->Cards(cards);
    // This is the precondition of the case: the preferred rate equals the song's, so a start that
    // acted on changes alone would do nothing here.
    ASSERT_EQ(controller->Prefs()->DefaultSampleRate(), controller->Song()->SampleRate());
    // The message may be in the log already, at the latest from the first round, so the test looks
    // for a rise in the count and not just for its presence.
    int const before = log->Count(full);
    controller->LoadStartupRecords();
    EXPECT_GT(log->Count(full), before) << log->Text();
    EXPECT_EQ(controller->NumViewableTracks(), tracks);
    EXPECT_EQ(controller->NumLogicalTracks(0), tracks);
  }
}

TEST_F(ProjectOps, UnmountSavesWhatIsStillDirty) {
  ASSERT_EQ(controller->DoMount(0), 0) << log->Text();
  Saved(7, "SEVEN");
  MakeSong(controller->Song(), "LATEST");
  controller->DoDirtyState(0x01);
  ASSERT_EQ(controller->DoUnmount(0, 0), 0);
  EXPECT_EQ(engine->MountedFlag(), 0);
  EXPECT_EQ(controller->DirtyMask(), 0u);
  // The entry is named SEVEN, yet the song loads as LATEST: with the engine unmounted, a loaded
  // song keeps the name stored in its file.
  EXPECT_EQ(Loaded(7), Expected("LATEST"));
}

TEST_F(ProjectOps, MountFindsDisksToConvertAndSavesThePreferences) {
  platform::RunResult r = Tool("/usr/bin/mmd", {"-i", image, "::AUDIO"});
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  std::string const host = temp + "/X.~ND";
  MakeHostFile(host, "x");
  r = Tool("/usr/bin/mcopy", {"-i", image, host, "::AUDIO/X.~ND"});
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  // The tools changed the image from outside, so it is mounted afresh before the controller looks
  // for files to convert.
  Mount(image);
  ASSERT_EQ(controller->DoMount(0), 0) << log->Text();
  EXPECT_EQ(engine->MountedFlag(), 1);
  EXPECT_TRUE(log->Has("Converting systems due to 0:\\AUDIO\\*.~ND")) << log->Text();
  EXPECT_EQ(controller->ConvertMask(), 0x01);
  EXPECT_EQ(controller->Prefs()->BeOSDevice(), -1);
  EXPECT_NE(Extract("PREFS.TXT"), "<none>");

  // Mounting again: the preferences once more and a fresh system, with the
  // current song's changes saved first.
  Saved(7, "SEVEN");
  MakeSong(controller->Song(), "BEFORE");
  controller->DoDirtyState(0x01);
  ASSERT_EQ(controller->DoMount(0), 0);
  // The engine's count stays at 1, so the second DoMount did its work without mounting the engine
  // again.
  EXPECT_EQ(engine->mounts, 1);
  // (A mounted engine names a loaded song after its entry.)
  EXPECT_EQ(Loaded(7), Expected("BEFORE").replace(0, 6, "SEVEN"));
}

TEST_F(ProjectOps, ShutdownSavesEverythingAsTextAndUnmounts) {
  ASSERT_EQ(controller->DoMount(0), 0);
  Saved(4, "FOUR");
  Saved(7, "SEVEN");  // current
  EXPECT_EQ(controller->DoShutdown(nullptr, 0x8001, 0, 1), 0);
  EXPECT_EQ(engine->MountedFlag(), 0);
  EXPECT_EQ(engine->unmounts, 1);
  // Project 4 was saved as binary and is not current, yet it has a text file now: the shut-down
  // covers all defined projects and not just the loaded one.
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ04.TXT", "PROJ07.TXT", "SYSTEM.TXT"}));
  EXPECT_EQ(Names("RECOVERY"), (Set{"PROJ04.TXT", "PROJ07.TXT", "SYSTEM.TXT"}));
  EXPECT_EQ(Loaded(4), Expected("FOUR"));
  EXPECT_EQ(Loaded(7), Expected("SEVEN"));
}

// A play that stopped while state was dirty leaves the volume open for
// crash recovery; the save that follows closes it.
TEST_F(ProjectOps, SaveClosesTheVolumeAPlayLeftOpen) {
  // The switch is global and would carry over into other tests. The member takes its value before
  // the test changes it, and the destructor puts it back even when an ASSERT leaves the test
  // early.
  struct Keep {
    int flag = MORVU_useCFTFlag;
    ~Keep() { MORVU_useCFTFlag = flag; }
  } const keep;
  MORVU_useCFTFlag = 1;
  Saved(7, "SEVEN");
  controller->DoDirtyState(0x01);
  ASSERT_EQ(controller->DoPlay(1, 0xFFFFFFFF), 0) << log->Text();
  controller->DoStop();
  EXPECT_EQ(controller->DoPlayOpenVol(), 1);
  EXPECT_TRUE(CFTManager::PlayOpenVol()) << "the recovery task keeps copies";
  EXPECT_EQ(controller->DoSaveState(0), 0);
  // The controller's flag and the CFTManager's must change together, so both are checked before
  // and after the save.
  EXPECT_EQ(controller->DoPlayOpenVol(), 0);
  EXPECT_FALSE(CFTManager::PlayOpenVol());
  EXPECT_TRUE(log->Has("CFT: Save State closing the volume"));
}

TEST_F(ProjectOps, MovingAllAudioMovesRegionsAndPointsAndClearsUndo) {
  Saved(7, "SEVEN");
  controller->Song()->AddPoint(new LocatePoint(SampleNumber(projecttest::kBias + 500), 1, "A"));
  // An undo entry other than 0 is set first, so that finding 0 afterwards proves the move cleared
  // it.
  controller->Song()->UndoOperation(0, 5);
  // The delta is a plain distance, while positions on the time line carry kBias. The point goes
  // from kBias + 500 to kBias + 48500, and the region from kBias + 3000 to kBias + 51000.
  SampleNumber delta(48000);
  ASSERT_EQ(controller->DoMoveAudio(&delta), 0);
  EXPECT_EQ(controller->Song()->RegionList(3)->GetHead()->StartSample().Sample(),
            projecttest::kBias + 3000 + 48000);
  EXPECT_EQ(controller->Song()->Point(1)->SongOffset().Sample(), projecttest::kBias + 48500);
  EXPECT_EQ(controller->Song()->UndoOperation(0), 0);
  EXPECT_EQ(controller->DirtyMask() & 0x01u, 0x01u);
}

// The tick's quiet-period save writes the dirty records once the machine
// has been idle for the preferences' delay.
TEST_F(ProjectOps, QuietPeriodSaveWritesTheDirtyRecords) {
  Saved(7, "SEVEN");
  MakeSong(controller->Song(), "TICKED");
  controller->Prefs()->SaveStateDelay(1);
  controller->DoTick();  // nothing to save: the countdown starts
  controller->DoDirtyState(0x01);
  // A delay of 1 lasts MORVU_timerFreq ticks, and the save comes on the tick after them. With a
  // frequency of 100, the first tick starts the countdown, the next 100 leave the mask at 0x01 and
  // tick 102 clears it.
  for (int i = 0; i < MORVU_timerFreq; i++) controller->DoTick();
  EXPECT_EQ(controller->DirtyMask(), 0x01u);  // still counting down
  controller->DoTick();
  EXPECT_EQ(controller->DirtyMask(), 0u);
  EXPECT_EQ(Loaded(7), Expected("TICKED"));
}

}  // namespace

}  // namespace project_ops_test
