/*
 * Checks the table of controller operations against a list of names written out by hand, then runs
 * the table's entries against a live controller. The first test compares names and argument counts
 * without starting the controller. The second starts it, sends each operation with zero arguments
 * and reads the log for its trace and error lines. The last builds a few commands directly and
 * checks how their arguments are packed into words and printed. A new operation needs its name in
 * kExpected, and both the total and the counts by arguments raised.
 */
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ControllerFixture.h"

namespace controller_catalogue_test {
using controltest::ControllerTest;

namespace {

// The public operations by the subsystem that carries them out.
char const* const kExpected[] = {
    "DiskConfig", "Tick",
    // chase and sync
    "SyncJog", "SyncPlay", "SlipDelta", "AbortSyncJog", "SlaveSyncFlag", "SlaveChaseFlag",
    "RechaseMode", "QuickSlaveSyncFlag", "QuickSlaveChaseFlag",
    // solo, edit selection, mute
    "SoloMode", "TrackSolo", "ZoomTrackSolo", "SetTrackSolo", "SetZoomTrackSolo", "SetSoloMask",
    "SetZoomSoloMask", "SetTrackEdit", "SetEditMask", "SetEditFlag", "MuteAudio", "MuteTracks",
    // sync and I/O settings
    "ShowPllLock", "BiphaseRate", "BiphaseBus", "BiphaseCounter", "StartTime", "FreewheelFrames",
    "VideoRate", "SyncOutput", "SyncFrames", "AudioLevel", "SetDigitalIO", "DigitalAssign",
    "SyncOffset", "WriteVerifyFlag", "IORouting",
    // varispeed
    "SetSDQFactor", "VariSpeedFactor", "VariSpeedFlag", "LiveRecord192Mode",
    // link, foot switch and others
    "AlignmentCheck", "AlignmentData", "FootLastLoc", "FootTogglePunch", "FootTogglePlay",
    "MorvuLinkFlag", "NetworkLinkFlag", "TCPNetworkLinkFlag", "MorvuLinkSolo", "MorvuLinkID",
    "ResetPrefs", "Nothing",
    // transport
    "Stop", "StopAt", "Play", "Record", "PauseQD6", "StartQD6", "CueQD6", "Rewind", "FastForward",
    "Scrub", "Shuttle", "Jog", "ShuttleSpeed", "ShuttleToSeekSpeed", "PlaySnippet", "GotoSample",
    "GotoSampleWithSlip", "NextLocPoint", "Cycle", "PreRollFlag", "DefineLocatePoints",
    "RemovePoint",
    // arming
    "TrackArm", "TrackInput", "MonitorInputsFlag", "MultiTrackArm", "MultiTrackMonitor", "ArmAll",
    "RecSafeFlag", "RecClear", "AutoInputFlag", "ToggleTracks49_96Flag",
    // rates and formats
    "SampleRate", "SmpteRate", "AudioFormat", "ForceSyncReset", "WaveNoiseFloor", "StressTest",
    "SeamlessTracks", "SuperReclaimFlag",
    // edits
    "PreEdit", "PostEdit", "ResetUndo", "UndoNPE", "UndoEdit", "RedoEdit", "NPECopy", "NPECut",
    "NPEPaste", "NPEMove", "NPELoop", "NPEErase", "NPESlide", "NPESlideStart", "NPEReverse",
    "NPEGainChange", "NPEInsert", "ImportEntry", "Listen", "XfadeTime",
    // projects and disks
    "MakeRA2424Project", "InjectRA2424AudioFiles", "MoveAudio", "GotoProject", "CopyProject",
    "DeleteProject", "RepairProject", "MarkProject", "SetProject", "MergeProjects", "RebuildWaves",
    "SwapProjects", "NameProject", "SetPrefs", "ReloadUndo", "AddWaveforms", "AddFlatFiles",
    "RefreshWaves", "FlattenProjectFiles", "FlattenFilesRequiredSpace", "EraseAll",
    "MarkAllAudioFiles", "RecoverProject", "ReclaimSpace", "MakePortable", "ConvertAll",
    "DirtyState", "SaveState", "SaveAll", "SaveFileNameTemplate", "LoadFileNameTemplate",
    "MakeAllProjNotesDocs", "MakeProjNotesDoc", "MakeDiskNotesDoc", "ProjNote", "TrackNote",
    "Mount", "Unmount", "Shutdown"};

}  // namespace

TEST_F(ControllerTest, CatalogueHoldsEveryOperationOnce) {
  // These two stop the test at once, so a changed total is reported before the longer comparisons
  // of names and counts.
  ASSERT_EQ(std::size(kExpected), 153u);
  ASSERT_EQ(kControllerOperationCount, 153);
  std::set<std::string> names;
  std::map<int, int> byArgs;
  for (int i = 0; i < kControllerOperationCount; i++) {
    names.insert(kControllerOperations[i].name);
    byArgs[kControllerOperations[i].args]++;
  }
  // A set drops repeats, so a name entered twice in the table leaves at most 152 names and fails
  // against 153 distinct expected ones.
  EXPECT_EQ(names, std::set<std::string>(std::begin(kExpected), std::end(kExpected)));
  // Each pair is an argument count and the number of operations that take it; the second numbers
  // add up to 153.
  EXPECT_EQ(byArgs, (std::map<int, int>{{0, 25}, {1, 74}, {2, 36}, {3, 10}, {4, 7}, {5, 1}}));
}

TEST_F(ControllerTest, EveryOperationGoesThroughTheQueueWithItsTraceLine) {
  Start();
  controller->TraceFlag(1);
  // Some operations wait on the controller task (a rate change, the digital
  // routing): the clock moves on whenever every task waits. The periodic
  // tick is held back so that its own work (a save of the state dirtied
  // here) adds no log lines between the commands.
  controller->QueueTimer()->Stop();
  platform::Clock::Get().SetAutoAdvance(true);
  for (int i = 0; i < kControllerOperationCount; i++) {
    ControllerOperation const& op = kControllerOperations[i];
    std::string const name = op.name;
    std::string trace = name + ":";
    // One eight-digit word follows per argument, so SyncPlay with five gives five groups of zeros,
    // while ArmAll with none ends at the colon.
    for (int a = 0; a < op.args; a++) trace += " 00000000";
    log->Clear();
    // The log is read straight after this call, so the command must have run by the time it
    // returns.
    int const result = op.sendZero(controller);
    std::string const text = log->Text();
    if (name == "Tick") {
      EXPECT_EQ(text.find("Tick:"), std::string::npos) << "the tick is never traced";
    } else {
      EXPECT_EQ(Lines(trace), 1) << name << " in\n" << text;
    }
    // An operation that is not built still passes through the queue and is traced. It returns 1
    // and logs two errors, one naming the operation and one giving the result as 0001H.
    if (!op.built) {
      EXPECT_EQ(result, 1) << name;
      EXPECT_EQ(Lines("ERR: " + name + " not available in this build"), 1) << name;
      EXPECT_EQ(Lines("ERR: " + name + " = 0001H"), 1) << name;
    }
  }
  // The loop uses only EXPECT checks, so a mismatch cannot leave the test before automatic advance
  // is switched off again.
  platform::Clock::Get().SetAutoAdvance(false);
  EXPECT_EQ(log->Count("Dead Controller"), 0);
}

TEST_F(ControllerTest, ArgumentsTravelAsWords) {
  SampleNumber target(77);
  GotoSampleContCommand gotoSample(&target, -2);
  // The word carries the address and not the value 77, so the SampleNumber must outlive the
  // command that points to it.
  EXPECT_EQ(gotoSample.Word(0), reinterpret_cast<uintptr_t>(&target));
  EXPECT_EQ(gotoSample.Word(1), 0xFFFFFFFEul);
  // Negative arguments keep their 32-bit pattern without sign extension: -2 becomes 2^32 - 2,
  // which is FFFFFFFE.
  EXPECT_EQ(gotoSample.Word(2), 0ul);
  EXPECT_STREQ(gotoSample.Name(), "GotoSample");

  CopyProjectContCommand copyTrue(3, 4, true);
  CopyProjectContCommand copyFalse(3, 4, false);
  EXPECT_EQ(copyTrue.Word(2), 1ul);
  EXPECT_EQ(copyFalse.Word(2), 0ul);

  ShuttleToSeekSpeedContCommand seek(-48000, 0xFFFFFFFFul);
  // 48000 is BB80 in hex, so -48000 as 32 bits is FFFF4480.
  EXPECT_EQ(seek.Word(0), 0xFFFF4480ul);
  EXPECT_EQ(seek.Word(1), 0xFFFFFFFFul);

  SyncPlayContCommand syncPlay(1, 2, nullptr, 4, nullptr);
  log->Clear();
  // Called directly, so the line is printed without the command being sent; null pointers appear
  // as zero words and keep their position.
  syncPlay.Trace();
  EXPECT_TRUE(Lines("SyncPlay: 00000001 00000002 00000000 00000004 00000000") == 1);

  ArmAllContCommand armAll;
  // A command without arguments must still have all its words set to zero, not left undefined.
  for (int w = 0; w < ContCommand::kWords; w++) EXPECT_EQ(armAll.Word(w), 0ul);
  log->Clear();
  armAll.Trace();
  EXPECT_TRUE(Lines("ArmAll:") == 1);
}

}  // namespace controller_catalogue_test
