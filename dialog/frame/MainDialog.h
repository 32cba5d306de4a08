// The screens the dialog manager opens itself: the main (idle) dialog at the
// bottom of the stack (the start-up check above it is the system dialogs'),
// and the shut-down question of the TRACK 1 + TRACK 2 + REWIND + FASTFWD
// chord.
#pragma once

#include <cstdint>
#include <vector>

#include "dialog/frame/Dialog.h"
#include "dialog/frame/SelectionDialog.h"

class MenuList;

// The idle screen. It leaves the LCD and the lamps to the controller, turns
// keys into controller commands or the screens that handle them, opens the
// menu tree, and on its tick shows what other tasks have flagged.
class MainDialog : public Dialog {
 public:
  // arrowPending: the countdown, shift latched, RIGHT.
  static constexpr uint32_t kArrowCount = 0xFFF;
  static constexpr uint32_t kArrowShift = 1u << 13;
  static constexpr uint32_t kArrowRight = 1u << 14;

  explicit MainDialog(int popLevels);
  ~MainDialog() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  // On the main screen the wheel jogs or shuttles the transport.
  int IsJogWheelActive() const override { return 1; }

  // "MAIN MENU:"; null when the tree could not be built.
  MenuList* Menu() const { return menu; }
  int MenuPending() const { return menuPending; }
  uint32_t ArrowPending() const { return arrowPending; }

 private:
  void InitMenu();
  void TrackPress(unsigned code);
  int Keys(unsigned code);
  bool ScreenKey(unsigned code);
  bool ActionKey(unsigned code);
  void Arrow(unsigned code);
  void ArrowAction();
  void TrackSolo(int kp4Manly);
  void Chase();
  void Cancel102();
  void DigitLocate(unsigned code);
  void CDKeys(unsigned code);
  void Capture();
  void Tracks49To96();
  int Mount();
  int Unmount();
  void Alerts();
  void CDRequests();

  int32_t menuPending = 0;
  uint32_t arrowPending = 0;
  MenuList* menu = nullptr;
  // The lists below the top one, which go with this dialog as well.
  std::vector<MenuList*> branches;
  int32_t netCheckPending = 1;
  int32_t nicCheckPending = 1;
};

// "I/O ROUTING:" of the current tree, for the DIGITAL ROUTING key; null
// until a tree was built.
extern MenuList* ioMenu;

// The C + D chord's CD requests, served by the main dialog's tick; used on
// the dialog task only.
extern int32_t CDplayingFlag;
extern int32_t CDplayerPendingPlay;
extern int32_t CDplayerPendingStop;

// The CD player as the main screen drives it; the application installs the
// real one. Without a player nothing plays and the requests fail.
class MainDialogCDPlayer {
 public:
  virtual ~MainDialogCDPlayer() = default;
  virtual bool CheckMediaPresent() { return false; }
  // -1 on failure.
  virtual int PlayFrom(int) { return -1; }
  virtual int Stop() { return -1; }
  // The last error's text, cut to size.
  virtual void GetLastError(char* text, int size);
};
// Not owned; null: no CD player.
extern MainDialogCDPlayer* MAINDIAL_cdPlayer;

// Aligns the engine's sync offset to the biphase counter (or clears it with
// SHIFT held).
void M_SlippedSync();

// The machine link's name on the LCD.
extern char const* DIALOG_linkName;

// Says that help is not installed.
class NoHelpDialog : public TwoLineDialog {
 public:
  explicit NoHelpDialog(int popLevels) : TwoLineDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int ButtonPress(unsigned) override { return Complete(); }
};
