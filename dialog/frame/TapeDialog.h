// The progress screen of one archiver run (backup, restore, export, import,
// discard, recover): the archiver works on its own task; this screen drives
// it on from its tick by the archiver's state, answers its questions, shows
// its messages and progress, and when the run is over finishes up and shows
// the result. A subclass starts the archiver from its Initialize.
#pragma once

#include "dialog/frame/MessageDialogs.h"

class ArchiverTask;
class LongOpBlock;

class TapeDialog : public MessageDialog {
 public:
  TapeDialog(char const* title, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;

  int MarkProjects(LongOpBlock* block, bool markAudio, bool addFlatFiles, bool flatFlag,
                   bool allSelected);
  char const* OpWord() const { return opWord; }

 protected:
  static ArchiverTask* TheArchiver();
  // Gives the display's track-update lock back when this task holds it: an
  // export or import takes it for its life and the end of the run lets the
  // tracks redraw; a release by a task that does not hold it would leave the
  // lock open for the next run.
  static void ReleaseTrackLock();
  // A run staged on the system disk for a blank disc (archive write mode
  // 2): false, with the refusal shown, when the disc cannot take its bytes
  // or the system disk has no room for twice them.
  static bool StagingRoom(long long bytes);
  // The archiver without its device: true, the run closing on a message
  // that names the preference's id (or says that none is set).
  bool DeviceMissing();

 private:
  // Each of these returns the tick's result.
  int AnswerConfirming(ArchiverTask* archiver);
  int PrepareSet(ArchiverTask* archiver);
  int EndOfRun(ArchiverTask* archiver);
  // The steps of the end of a run (EndOfRun).
  bool RestoreEnded(ArchiverTask* archiver, int* err);
  bool ImportEnded(ArchiverTask* archiver, int err, int destination);
  void UnloadMedium(ArchiverTask* archiver);
  void BackToProject(int mode, int destination);
  void AskCancel(ArchiverTask* archiver);
  void AbortRun(ArchiverTask* archiver, char const* busyText);
  void ShowProgress(ArchiverTask* archiver, unsigned long blocks);
  // The restore of everything: each set checked, then the space.
  void ConfirmAll(ArchiverTask* archiver);

  int lastState = -1;
  int altState = 0;
  int altCount = 0;
  int blinkState = 0;
  int blinkCount = 0;
  int mmcWasEnabled = 0;
  int sonyWasEnabled = 0;
  char opWord[20] = {};
};
