// A front-panel screen: while on top of the dialog manager's stack it owns
// the LCD rows it draws and gets every key, wheel and strip movement and
// tick. Every handler returns how many dialogs the manager is to pop.
#pragma once

#include <cstdint>

class DirEntry;

class Dialog {
 public:
  Dialog(int popLevels, unsigned cancelCode1, unsigned cancelCode2);
  virtual ~Dialog() = default;
  Dialog(Dialog const&) = delete;
  Dialog& operator=(Dialog const&) = delete;

  // The current choice's text, recorded as the menu path of macros and the
  // key log; null when the screen has none.
  virtual char* Selection() { return nullptr; }
  virtual void Initialize() { SaveContext(); }
  // Called from Complete and Previous.
  virtual void Finish() {}
  virtual int ButtonPress(unsigned code);
  virtual int ButtonRelease(unsigned code);
  // Movement since the last wheel event, and the running count.
  virtual int Wheel(int movement, unsigned counter);
  // Top dialog only: the deferred PLAY and REWIND.
  virtual int Tick();
  // Every dialog of the stack, top down, before the top one's Tick.
  virtual void Pulse() {}
  // Strip event 0 touch, 1 move, 2 release; an 8-bit position.
  virtual int Strip(unsigned event, unsigned position);
  virtual int Accept() { return Complete(); }
  virtual int Cancel() { return Complete(); }
  virtual void ShowCursor() {}
  // Gives the controller this dialog's update mask again.
  virtual void Refresh();
  // 1 lets the jog wheel move the transport while this dialog is on top.
  virtual int IsJogWheelActive() const { return 0; }
  virtual int IsOrphanFile(DirEntry*) const { return 0; }
  // The audio files this dialog's IsOrphanFile accepts, with their project
  // and track from their headers, into the file system's orphan list (only
  // project *project's when that is non-zero; *project then names theirs).
  // 0 or the first error of adding (dialog/frame/OrphanFileList.cpp).
  int BuildOrphanFileList(int* project);

  int Continue() const { return 0; }
  // Pop levels + 1: the dialog and the screens it was opened above.
  int Complete();
  // Back to the dialog below, whatever the pop levels.
  int Previous();
  Dialog* PrevDialog() const { return below; }
  int PopLevels() const { return popLevels; }

  // The controller's display state: saved when pushed, restored when popped.
  void SaveContext();
  void RestoreContext();
  void UpdateMask(unsigned long mask);
  void UpdateMask(unsigned long bits, int set);
  unsigned long UpdateMaskWanted() const { return updateMask; }

  void CursorOn();
  void CursorOff();
  int CursorFlag() const;
  void SetCursor(int column, int row);

  // Pushes a MessageDialog; with complete set, closing it also completes
  // this dialog. Returns Continue(), for a handler to pass on.
  int Message(char const* line1, char const* line2, int complete) const;
  // Status 3 (no memory) shows "NO FREE RAM" and returns 1; else 0.
  int RAMCheck(int status, char const* operation, int complete) const;
  // A two-choice question in a nested run of the event loop: 0 or 1 for the
  // option accepted; ConfirmCC also -1 when cancelled. The ticked dialog
  // keeps getting its Tick while the question is up.
  int Confirm(char const* line1, char const* line2, int answer, char const* option0,
              char const* option1) const;
  int Confirm(char const* line1, int answer, char const* option0, char const* option1) const;
  int Confirm(Dialog* ticked, char const* line1, char const* line2, int answer, char const* option0,
              char const* option1) const;
  int ConfirmCC(char const* line1, char const* line2, int answer, char const* option0,
                char const* option1) const;
  int ConfirmCC(char const* line1, int answer, char const* option0, char const* option1) const;
  int ConfirmCC(Dialog* ticked, char const* line1, char const* line2, int answer,
                char const* option0, char const* option1) const;

  // The mount procedure: the one way the panel mounts and unmounts the
  // audio disks, run on whichever dialog asks (the network link's commands
  // run it on a bare dialog, dialog/frame/MountProcedure.h).
  // CommonMount's mode: 0 from a dialog, 1 after a disk-configuration
  // change, 2 the MOUNT key or the network link; it returns the mount
  // status. CommonAfterMount's type: 0 a dialog that closes when done, 1
  // after a configuration change, 2 the main dialog or the network link
  // (the caller stays), 3 silent (the failing status is returned instead of
  // shown); it returns the handler result, for type 3 the status.
  int CommonMount(int mode);
  int CommonAfterMount(int status, int type, int prevConfig, int handleCFT);
  // portable 1: notes documents and the portable conversion first; mode 4
  // unmounts an unclosed disk without saving state.
  int CommonUnmount(int portable, int unmountArg, int mode);
  int CommonAfterUnmount(int status, int type, int bwavWarning);
  int CommonEject();
  int CommonAfterEject(int status);
  void ShowDVDStatus();

  // The deferred PLAY and REWIND: dialog ticks until the base Tick issues
  // them, 0 none.
  int PlayCountdown() const { return playCountdown; }
  void PlayCountdown(int ticks) { playCountdown = ticks; }
  int RewindCountdown() const { return rewindCountdown; }
  void RewindCountdown(int ticks) { rewindCountdown = ticks; }

  // Foot switch 0 STOP PLAY, 1 GOTO LAST, 2 PUNCH IN.
  int FootSwitchPress(int n);
  int FootSwitchRelease(int n);

 private:
  int Ask(Dialog* ticked, char const* line1, char const* line2, int answer, char const* option0,
          char const* option1, int cancelMode) const;
  void StartRecording();
  void Cycle();

  int32_t popLevels;
  Dialog* below = nullptr;
  int32_t savedEditFlag = 0;
  uint32_t savedUpdateMask = 0;
  uint32_t updateMask = 0;
  uint32_t cancelCode1;
  uint32_t cancelCode2;
  int32_t playCountdown = 0;
  int32_t rewindCountdown = 0;
};

// A maker of a dialog whose constructor takes the maker's arguments, for the
// tables that name the screens a step opens.
template <class D, class... Args>
Dialog* MakeDialog(Args... args) {
  return new D(args...);
}

// The LCD word the mount texts are built from: "MOUNT".
extern char const* DIALOG_mountName;

// Whether the transport runs, so that a disk may not be mounted or
// unmounted now; shows "CAN'T <op>" over "PLAY OR RECORD  " when it does.
bool MountProcedure_RefuseWhileRunning(char const* operation);

// Whether a volume's open mark is the one this unit writes while it records.
bool MountProcedure_IsThisUnitsMark(char const* mark);

// The second row while the multi drive works on a disc: what it does (from
// its status) between two marks, shown when `marks` is set, for a blink.
void DVD_BusyRow(char (&line)[20], bool marks);

// Draws both LCD rows itself.
class TwoLineDialog : public Dialog {
 public:
  using Dialog::Dialog;
  void Initialize() override;
};

// A two-line screen with the LCD cursor.
class CursorDialog : public TwoLineDialog {
 public:
  using TwoLineDialog::TwoLineDialog;
  void Initialize() override;
  void Finish() override;
};

// Draws one row (0 or 1) and leaves the other to the controller.
class OneLineDialog : public Dialog {
 public:
  OneLineDialog(int row, int popLevels, unsigned cancelCode1, unsigned cancelCode2)
      : Dialog(popLevels, cancelCode1, cancelCode2), row(row) {}
  void Initialize() override;

 private:
  int32_t row;
};
