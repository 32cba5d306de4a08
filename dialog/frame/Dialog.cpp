// A front-panel screen: while on top of the dialog manager's stack it owns the LCD rows.
#include "dialog/frame/Dialog.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>

#include "ContCommand.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "control/inc/ProjectErrors.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "engine/QD6.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "file/filelib/audio/CFTManager.h"
#include "iface/DVDStatus.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// The one status RAMCheck answers with a message. Every other value, success included, passes it
// by.
constexpr int kNoMemory = 3;

// A transport key has two codes, the plain one and its _FP twin, and holding either counts.
// Without a dialog manager nothing is held.
bool Held(unsigned main, unsigned frontPanel) {
  return theDialogManager != nullptr && (theDialogManager->IsButtonPressed(main) != 0 ||
                                         theDialogManager->IsButtonPressed(frontPanel) != 0);
}

// In mode 0 RECORD and PLAY must be held together to record; in mode 1 RECORD alone starts it.
// Missing preferences therefore give the two-key start.
int RecordMode() {
  return theController->Prefs() != nullptr ? theController->Prefs()->RecordMode() : 0;
}

// The per-channel hardware rate: the song's (48 kHz outside 32-192 kHz)
// over the channels a logical track takes.
long HardwareRate() {
  ::Song* song = theController->Song();
  long rate = song != nullptr ? song->SampleRate() : 48000;
  if (rate < 32000 || rate > 192000) rate = 48000;
  // A 96000 Hz song whose logical tracks take 2 physical ones gives 48000. A count of 0 or less
  // leaves the rate undivided, which also avoids a division by zero.
  int const channels = theController->PhysicalTracksPerLogicalTrack(0);
  return channels > 0 ? rate / channels : rate;
}

}  // namespace

// A cancel code of 0 means the dialog has no such key; ButtonPress tests for that before
// comparing.
Dialog::Dialog(int pop, unsigned cancel1, unsigned cancel2)
    : popLevels(pop), cancelCode1(cancel1), cancelCode2(cancel2) {}

// The result counts the dialogs to close: this one and popLevels parents. With popLevels 2 it is
// 3, with 0 it is the same 1 that Previous gives.
int Dialog::Complete() {
  Finish();
  return popLevels + 1;
}

int Dialog::Previous() {
  Finish();
  return 1;
}

// ---- display context -----------------------------------------------------------

void Dialog::SaveContext() {
  // ButtonPress tests this pointer for MENUPREV: with nothing below, the key does not close the
  // dialog.
  below = theDialogManager != nullptr ? theDialogManager->PrevDialog() : nullptr;
  if (theController != nullptr) {
    // Under a busy indicator the controller's mask is the indicator's.
    savedUpdateMask = static_cast<uint32_t>(
        theLongOpBlock != nullptr ? theLongOpBlock->OldMask() : theController->UpdateMask());
    savedEditFlag = theController->EditFlag();
  }
  // The dialog starts with its predecessor's mask. Later changes go to updateMask alone, so
  // savedUpdateMask still holds what RestoreContext has to put back.
  updateMask = savedUpdateMask;
}

void Dialog::RestoreContext() {
  if (theController == nullptr) return;
  theController->UpdateMask(static_cast<unsigned long>(savedUpdateMask));
  // Set only when it differs, so a dialog that left the flag alone causes no SetEditFlag call on
  // its way out.
  if (theController->EditFlag() != savedEditFlag) theController->SetEditFlag(savedEditFlag);
}

void Dialog::UpdateMask(unsigned long mask) {
  if (theController == nullptr) return;
  theController->UpdateMask(mask);
  // Read back from the controller instead of copied from the argument, so Refresh later restores
  // the mask the controller really held.
  updateMask = static_cast<uint32_t>(theController->UpdateMask());
}

void Dialog::UpdateMask(unsigned long bits, int set) {
  if (theController == nullptr) return;
  theController->UpdateMask(bits, set);
  updateMask = static_cast<uint32_t>(theController->UpdateMask());
}

// Puts the dialog's own mask back after something else has changed the controller's. It uses the
// value last recorded by SaveContext or UpdateMask.
void Dialog::Refresh() {
  if (theController != nullptr) theController->UpdateMask(static_cast<unsigned long>(updateMask));
}

// ---- cursor ----------------------------------------------------------------------

void Dialog::CursorOn() {
  if (LCD* lcd = Screen()) lcd->CursorFlag(1, 1);
}

void Dialog::CursorOff() {
  if (LCD* lcd = Screen()) lcd->CursorFlag(0, 0);
}

int Dialog::CursorFlag() const {
  LCD* lcd = Screen();
  return lcd != nullptr ? lcd->CursorFlag() : 0;
}

void Dialog::SetCursor(int column, int row) {
  LCD* lcd = Screen();
  if (lcd == nullptr) return;
  // Read before the cursor is switched off, because it decides whether the cursor comes back on at
  // the end. A hidden cursor is moved but stays hidden.
  int const wasOn = lcd->CursorFlag();
  // Must be worked out before CursorX and CursorY are overwritten; afterwards the old and new
  // places could not be told apart.
  int const moved = column != lcd->CursorX() || row != lcd->CursorY() ? 1 : 0;
  if (wasOn != 0) lcd->CursorFlag(0, 0);
  lcd->CursorX(column);
  lcd->CursorY(row);
  // At a new place the block shows at once; in place the blink restarts
  // with the character.
  if (wasOn != 0) lcd->CursorFlag(1, moved);
}

// ---- keys ------------------------------------------------------------------------

int Dialog::ButtonPress(unsigned code) {
  // Any key but RECORD drops a waiting PLAY. RECORD is spared because it may be completing the
  // PLAY + RECORD pair; if it is not, the waiting PLAY still starts. The next line spares PLAY in
  // the same way for a waiting REWIND. Both come before the cancel tests, so a cancel key drops a
  // waiting start too.
  if (code != Buttons::RECORD) playCountdown = 0;
  if (code != Buttons::PLAY) rewindCountdown = 0;
  // The cancel keys are tested before everything else, so a dialog may use a transport or menu key
  // as its cancel key and the usual meaning is then not carried out.
  if (cancelCode1 != 0 && cancelCode1 == code) return Cancel();
  if (cancelCode2 != 0 && cancelCode2 == code) return Cancel();
  if (code == Buttons::MENUPREV && below != nullptr) return Previous();
  // Codes 104 to 106 become switch numbers 0 to 2.
  if (Buttons::IsFootSwitch(code)) return FootSwitchPress(static_cast<int>(code) - 104);
  if (theController == nullptr) return Continue();
  // The transport commands wait for the controller's reply.
  switch (code) {
    case Buttons::PLAY:
      // The keys may go down in either order: this branch serves RECORD first, the RECORD case
      // below serves PLAY first.
      if (RecordMode() == 0 && Held(Buttons::RECORD, Buttons::RECORD_FP)) {
        StartRecording();
      } else if (Held(Buttons::REWIND, Buttons::REWIND_FP)) {
        // A first argument of 0 is what REVPLAY sends too, while 1 is the normal play that Tick
        // sends. REWIND + PLAY is thus another way to play in reverse, refused while chasing.
        if (!Chasing()) theController->Play(0, Controller::kNow);
        // The REWIND press has left a countdown running. Without this, Tick would start a rewind
        // on top of the reverse play.
        rewindCountdown = 0;
      } else {
        // PLAY alone does not act yet, which leaves time for RECORD or REWIND to join it. With a
        // count of 3, Tick lowers it to 2, then to 1, and plays on the third tick.
        playCountdown = MORVU_playTicks;
      }
      break;
    case Buttons::REVPLAY:
      if (!Chasing()) theController->Play(0, Controller::kNow);
      break;
    case Buttons::RECORD:
      // RECORD with CANCEL held abandons a running take: the abort flag is set first, so it is
      // already in place when Play ends the recording. In other states the pair does nothing.
      if (theDialogManager != nullptr && theDialogManager->IsButtonPressed(Buttons::CANCEL)) {
        if (theController->State() == Controller::kRecording) {
          theController->AbortRecordFlag(1);
          theController->Play(1, Controller::kNow);
        }
      } else if (Held(Buttons::REWIND, Buttons::REWIND_FP)) {
        // REWIND + RECORD means nothing.
      } else if (RecordMode() == 1 || Held(Buttons::PLAY, Buttons::PLAY_FP)) {
        StartRecording();
        // PLAY pressed first has started its countdown, and Tick would otherwise send a play
        // command into the new recording.
        playCountdown = 0;
      }
      break;
    case Buttons::STOP: theController->Stop(); break;
    case Buttons::REWIND:
      if (Held(Buttons::RECORD, Buttons::RECORD_FP)) {
        // nothing
      } else if (Held(Buttons::PLAY, Buttons::PLAY_FP)) {
        if (!Chasing()) theController->Play(0, Controller::kNow);
        rewindCountdown = 0;
      } else {
        // REWIND waits as PLAY does, so that a PLAY soon after can turn the pair into reverse
        // play.
        rewindCountdown = MORVU_playTicks;
      }
      break;
    case Buttons::CYCLE: Cycle(); break;
    case Buttons::FASTFWD:
      // FASTFWD acts at once, since no key pair here includes it. Presses that come while the
      // repeat flag is set are ignored, so holding the key does not send the command again and
      // again.
      if (!Chasing() && (theDialogManager == nullptr || theDialogManager->RepeatFlag() == 0))
        theController->FastForward();
      break;
    default: break;
  }
  return Continue();
}

void Dialog::StartRecording() {
  // Asks about the armed tracks: the shortest remaining time counts, and 0 seconds refuses the
  // recording. Without a disk engine the test is skipped.
  if (theQD6 != nullptr && theQD6->LeastRecSeconds(theController->ArmMask()) == 0) {
    Push(new MessageDialog("NO DISK SPACE", "CAN'T RECORD", 0));
    return;
  }
  // The limit is in units of 1024 bytes. The division rounds down, so a part of a unit does not
  // count as free.
  if (RTXMemory::AvailableMemory() / 1024 < static_cast<unsigned long>(MORVU_lowMemLimit)) {
    Push(new MessageDialog("OUT OF MEMORY", "CAN'T RECORD", 0));
    return;
  }
  theController->Record(Controller::kNow);
}

// One key both starts and stops the cycle. Stopping comes first and has no conditions; starting
// needs marks that pass IsValidEdit with the play crossfade, and no chase.
void Dialog::Cycle() {
  ::System* system = theController->System();
  int const fadeMs =
      system != nullptr && system->NPE() != nullptr ? system->NPE()->PlayXfadeTime() : 0;
  // Milliseconds become samples: 10 ms at 48000 Hz is 10 * 48000 / 1000 = 480. Multiplying first
  // keeps fades below a second from rounding to 0, and the wide type keeps the product from
  // overflowing.
  SampleNumber const fade(static_cast<long long>(fadeMs) * HardwareRate() / 1000);
  if (theController->CycleFlag() != 0) {
    theController->Stop();
  } else if (SMPTETransportDialog::IsValidEdit(theController->MarkIn(), theController->MarkOut(),
                                               fade, 2, 0) != 0 &&
             !Chasing()) {
    // Cycle takes addresses, so the marks are copied into locals first.
    SampleNumber in = theController->MarkIn();
    SampleNumber out = theController->MarkOut();
    theController->Cycle(&in, &out);
  }
}

int Dialog::ButtonRelease(unsigned code) {
  if (Buttons::IsFootSwitch(code)) return FootSwitchRelease(static_cast<int>(code) - 104);
  return Continue();
}

int Dialog::Wheel(int, unsigned) { return Continue(); }

int Dialog::Strip(unsigned, unsigned) { return Continue(); }

// Carries out the PLAY and REWIND presses that ButtonPress put off. In both countdowns 0 means
// idle and 1 means act now.
int Dialog::Tick() {
  if (playCountdown != 0) {
    if (playCountdown == 1) {
      // While chasing, the delayed play goes through only during a recording.
      if (theController != nullptr &&
          !(Chasing() && theController->State() != Controller::kRecording))
        theController->Play(1, Controller::kNow);
      playCountdown = 0;
    } else {
      playCountdown--;
    }
  }
  if (rewindCountdown != 0) {
    if (rewindCountdown == 1) {
      // The countdown is cleared even when these conditions refuse the rewind, so a refused press
      // is dropped and not tried again on the next tick.
      if (theController != nullptr && !Chasing() &&
          (theDialogManager == nullptr || theDialogManager->RepeatFlag() == 0))
        theController->Rewind();
      rewindCountdown = 0;
    } else {
      rewindCountdown--;
    }
  }
  return Continue();
}

// ---- foot switches -----------------------------------------------------------------

int Dialog::FootSwitchPress(int n) {
  Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  // A positive assignment is a button code, -1 to -3 are direct controller actions, and 0 does
  // nothing. Without a controller or preferences the value is 0, so the negative branches can use
  // theController unchecked.
  int const assigned = prefs != nullptr ? prefs->FootSwitchAssign(n) : 0;
  if (assigned > 0) {
    // The switch stands for a key: it travels the whole press path.
    if (theDialogManager != nullptr)
      theDialogManager->QueueEvent(
          MorvuEvent(MorvuEvent::kPress, static_cast<uint32_t>(assigned), 0, 0, nullptr), 0);
  } else if (assigned == -1) {
    theController->FootTogglePunch();
  } else if (assigned == -2) {
    theController->FootLastLoc();
  } else if (assigned == -3) {
    theController->FootTogglePlay();
  }
  return 0;
}

int Dialog::FootSwitchRelease(int n) {
  Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  int const assigned = prefs != nullptr ? prefs->FootSwitchAssign(n) : 0;
  // Only a switch that stands for a key needs a release event; the controller actions are finished
  // on the press.
  if (assigned > 0 && theDialogManager != nullptr)
    theDialogManager->QueueEvent(
        MorvuEvent(MorvuEvent::kRelease, static_cast<uint32_t>(assigned), 0, 0, nullptr), 0);
  return 0;
}

// ---- messages and questions ----------------------------------------------------------

int Dialog::Message(char const* line1, char const* line2, int complete) const {
  // Does not wait for the key, unlike Ask. With complete set, the message carries the number of
  // levels to close, so this dialog and its parents go with it: popLevels 1 gives 2. With 0 the
  // message closes alone.
  Push(new MessageDialog(line1, line2 != nullptr ? line2 : "PRESS ANY BUTTON",
                         complete != 0 ? popLevels + 1 : 0));
  return Continue();
}

// Returns 1 when it has dealt with the status by pushing a message, so the caller must not report
// it again, and 0 when the caller should go on judging the status itself.
int Dialog::RAMCheck(int status, char const* operation, int complete) const {
  if (status != kNoMemory) return 0;
  // The operation is padded or cut to ten characters, so "MOUNT" gives "CAN'T MOUNT" and five
  // spaces, 16 characters in all.
  char line2[24];
  if (operation != nullptr)
    std::snprintf(line2, sizeof line2, "CAN'T %-10.10s", operation);
  else
    std::snprintf(line2, sizeof line2, "PRESS ANY BUTTON");
  Message("NO FREE RAM", line2, complete);
  return 1;
}

// Shows the question and returns once it is answered. The parameter serves as both the preset
// choice and the place for the result, and it comes back unchanged when there is no dialog
// manager.
int Dialog::Ask(Dialog* ticked, char const* line1, char const* line2, int answer,
                char const* option0, char const* option1, int cancelMode) const {
  if (theDialogManager == nullptr) return answer;
  theDialogManager->PushDialog(
      new ConfirmDialog(ticked, line1, line2, &answer, option0, option1, cancelMode, 0));
  // Must run before the return: the dialog holds the address of this function's own parameter,
  // which is gone afterwards.
  theDialogManager->ProcessDialog();
  return answer;
}

// The result is the index of the chosen option: with "NO" and "YES", 1 is YES. The argument a is
// the preset choice. The overloads differ in leaving out the second line or adding a ticked
// dialog.
int Dialog::Confirm(char const* l1, char const* l2, int a, char const* o0, char const* o1) const {
  return Ask(nullptr, l1, l2, a, o0, o1, 0);
}

int Dialog::Confirm(char const* l1, int a, char const* o0, char const* o1) const {
  return Ask(nullptr, l1, nullptr, a, o0, o1, 0);
}

int Dialog::Confirm(Dialog* t, char const* l1, char const* l2, int a, char const* o0,
                    char const* o1) const {
  return Ask(t, l1, l2, a, o0, o1, 0);
}

// The ConvertCC forms ask like Confirm but pass cancel mode 1 instead of 0.
int Dialog::ConfirmCC(char const* l1, char const* l2, int a, char const* o0, char const* o1) const {
  return Ask(nullptr, l1, l2, a, o0, o1, 1);
}

int Dialog::ConfirmCC(char const* l1, int a, char const* o0, char const* o1) const {
  return Ask(nullptr, l1, nullptr, a, o0, o1, 1);
}

int Dialog::ConfirmCC(Dialog* t, char const* l1, char const* l2, int a, char const* o0,
                      char const* o1) const {
  return Ask(t, l1, l2, a, o0, o1, 1);
}

// ---- the thin bases --------------------------------------------------------------------

void TwoLineDialog::Initialize() {
  Dialog::Initialize();
  // 3 is both row bits together; OneLineDialog clears just one of them.
  UpdateMask(3, 0);
}

void CursorDialog::Initialize() {
  TwoLineDialog::Initialize();
  CursorOff();
}

void CursorDialog::Finish() {
  // Switched off before the base finishes, so the cursor is not left on for the screen below.
  CursorOff();
  Dialog::Finish();
}

void OneLineDialog::Initialize() {
  Dialog::Initialize();
  // Row 1 has bit 2 and the other row bit 1.
  UpdateMask(row == 1 ? 2 : 1, 0);
}

// ---- the mount procedure ---------------------------------------------------------------
// How every screen mounts and unmounts the audio disks. The disk work is
// the controller's (its synchronous commands); this side asks the
// questions, shows the messages, checks the save volume's record-recovery
// state and the disk configuration, and loads and checks the start-up
// project.

char const* DIALOG_mountName = "MOUNT";

namespace {

// Program-wide statuses the procedure tells apart.
constexpr int kWrongOpSys = 2;
// What a type 3 caller gets when the project loaded but its check found errors.
constexpr int kProjectLoadError = 7;
constexpr int kWrongSlot = 10;

// The mirror preference packs a flag and an ID into one number: 0x85 means ask at mount, with
// mirror ID 5. kMirrorIdMask takes the flag off before the ID is used.
constexpr int kAskDiskMode = 0x80;
constexpr int kMirrorIdMask = 0x7F;
constexpr int kSlots = 8;
// CommonEject tries IDs 0 to 9.
constexpr int kScsiIds = 10;
// The system volume must hold 4 bytes a cluster (and 3 more) plus 32 MiB
// for the recovery copies.
constexpr long long kRecoveryReserve = 0x2000000;
constexpr unsigned kDirtySystem = 2;

// The hexadecimal value does not fit a signed 32-bit integer, so it is written unsigned and cast
// to the negative status that ShowDVDStatus compares.
constexpr int32_t kNoMedia = static_cast<int32_t>(0x8000A003u);
constexpr int32_t kMediaChanged = static_cast<int32_t>(0x8000A00Du);

FileVolume* SaveVolume() { return theQD6 != nullptr ? theQD6->SaveVolume() : nullptr; }

// Runs the step as a controller command and hands back the result. The command is a local and some
// steps write to the caller's variables by reference, so the call has to be over before this
// returns. Without a controller the step is not run and the answer is 0, which callers read as
// nothing done.
int OnController(char const* name, std::function<int()> step) {
  if (theController == nullptr) return 0;
  ContFunctionCommand command(name, std::move(step));
  return theController->SendCommand(&command, 0);
}

// The undo levels and the clipboard belong to the disks they were made on.
void ResetUndoAndClipboard() {
  OnController("ResetUndoAndClipboard", [] {
    ::System* system = theController->System();
    // The clipboard and the undo levels are checked separately, so one is reset even if the other
    // is absent.
    if (system != nullptr && system->Clip() != nullptr) system->Clip()->Reset(SampleNumber(0));
    if (system != nullptr && system->NPE() != nullptr) system->NPE()->Reset(0);
    return 0;
  });
  theController->DirtyState(kDirtySystem);
}

bool RecordRecoveryOn() { return MORVU_useCFTFlag != 0; }

// 0 stands for a missing volume or boot sector, so an empty slot can be compared like a filled
// one.
unsigned long VolumeNumber(FileVolume* volume) {
  if (volume == nullptr || volume->BootSector() == nullptr) return 0;
  return volume->BootSector()->VolumeNumber();
}

// The configuration check: a new save volume starts on project 1, and a
// changed disk set drops the undo levels and the clipboard.
void CheckConfiguration(FileVolume* save) {
  // The step sets these by reference, and they decide what follows once it is done. The caller
  // must pass a volume that is not null.
  bool newSave = false, changed = false;
  OnController("CheckDiskConfiguration", [save, &newSave, &changed] {
    Prefs* prefs = theController->Prefs();
    // A save volume without a boot sector is left out here, so the remembered ID is not
    // overwritten with 0.
    if (save->BootSector() != nullptr && VolumeNumber(save) != prefs->LastSaveID()) {
      prefs->LastSaveID(VolumeNumber(save));
      prefs->CurProject(1);
      newSave = true;
    }
    for (int n = 0; n < kSlots; ++n) {
      unsigned long const now = VolumeNumber(theQD6->Volume(n));
      unsigned long const was = prefs->LastVolumeID(n);
      // A slot that was empty and still is compares 0 with 0 and counts as unchanged. A disk taken
      // out gives 0 against its old number, which is a change.
      if (now == was) continue;
      Printf("ID=%d Config Change! LastID=%08lxH CurID=%08lxH", n, was, now);
      prefs->LastVolumeID(n, now);
      changed = true;
    }
    return 0;
  });
  // A new save volume alone only marks the preferences as changed; the undo levels and clipboard
  // are dropped when a slot differs.
  if (newSave || changed) theController->DirtyState(kDirtyPrefs);
  if (!changed) return;
  Printf("Last booted configuration has changed. Resetting undo + clipboard state");
  ResetUndoAndClipboard();
}

}  // namespace

// ---- mounting -----------------------------------------------------------------------------

int Dialog::CommonMount(int mode) {
  if (theController == nullptr) return ERR_UNKNOWN;
  Prefs* const prefs = ThePrefs();
  // Mode 1 skips this question; it also passes 0 to Mount and resets the undo levels afterwards.
  if (mode != 1 && prefs != nullptr && (prefs->DualDiskMirrorID() & kAskDiskMode) != 0) {
    if (Confirm("CONFIG DISKS AS:", "", 0, "SINGLE", "DUAL") == 1) {
      // DUAL needs a YES to both questions. The first NO rescans the bus and leaves with status 0,
      // before Mount is called.
      if (Confirm("ARE DISKS EXACT ", "COPIES? ", 0, "NO", "YES") == 0 ||
          Confirm("ARE YOU SURE?", 0, "NO", "YES") == 0) {
        SCSI::Scan();
        return 0;
      }
      if (theFileSystem != nullptr) {
        theFileSystem->SetMirrorParameters(prefs->SingleDiskConfigID(),
                                           prefs->DualDiskMirrorID() & kMirrorIdMask);
        theFileSystem->MirrorActive(1);
      }
      MORVU_allowEditsFlag = 0;
      MAINDIAL_EnableEdits();
    } else {
      // SINGLE clears the flag, so 0x85 becomes 0x05 and later mounts do not ask. DUAL leaves it
      // set, so the question returns at the next mount.
      prefs->DualDiskMirrorID(prefs->DualDiskMirrorID() & ~kAskDiskMode);
      theController->DirtyState(kDirtyPrefs);
    }
  }
  char text[24];
  // With "MOUNT" this is "MOUNTING" between four spaces on each side, 16 characters.
  std::snprintf(text, sizeof text, "    %sING    ", DIALOG_mountName);
  int status = 0;
  {
    // The inner scope ends the busy indicator before the next question is put on the screen.
    BlinkOpBlock busy(this, text);
    status = theController->Mount(mode != 1 ? 1 : 0);
    if (mode == 1) ResetUndoAndClipboard();
  }
  // Asked only after a good mount and when both low bits are set. NO reduces the mask to 1; YES
  // leaves both bits for ConvertAll.
  if (status == 0 && (theController->ConvertMask() & 3) == 3 &&
      Confirm("RECLAIM UNUSED", "SPACE? ", 0, "NO", "YES") == 0)
    theController->ConvertMask(1);
  if (status == 0) {
    BlinkOpBlock busy(this, " CONVERTING SYS ");
    status = theController->ConvertAll(&busy);
  }
  return status;
}

namespace {

// Records the mount read (the preferences before it) that were damaged and
// replaced by defaults, each told before anything is saved over it, or read
// from their recovery copies.
void TellDamagedRecords() {
  // Each row pairs the test for one kind of damage with the call that marks it as told, as member
  // pointers, so one loop serves them all.
  struct Damage {
    int (Controller::*found)() const;
    void (Controller::*told)();
    char const* line0;
    char const* line1;
  } const damages[] = {
      {&Controller::PrefsDamage, &Controller::PrefsDamageTold, "PREFS DAMAGED", "DEFAULTS USED"},
      {&Controller::SystemDamage, &Controller::SystemDamageTold, "SYSTEM DAMAGED", "DEFAULTS USED"},
      {&Controller::SystemCopyTaken, &Controller::SystemCopyTakenTold, "SYSTEM DAMAGED",
       "ITS COPY LOADED"},
      {&Controller::ProjectCopyTaken, &Controller::ProjectCopyTakenTold, "PROJECT DAMAGED",
       "ITS COPY LOADED"},
  };
  for (Damage const& d : damages) {
    if ((theController->*d.found)() == 0) continue;
    Printf("Told: %s, %s", d.line0, d.line1);
    // Each message is run to its end before the told call and before the next row, so the messages
    // appear one at a time in table order.
    theDialogManager->PushDialog(new MessageDialog(d.line0, d.line1, 0));
    theDialogManager->ProcessDialog();
    (theController->*d.told)();
  }
}

// What a save volume's record recovery found: whether it is closed, whether
// a take is to be put back from the disk, and its size in clusters.
struct RecoveryState {
  // These defaults also serve when there is no save volume: nothing counts as open, no take is
  // rebuilt, and 0 clusters skips the space check.
  bool closed = true;
  bool rebuildTake = false;
  unsigned long clusters = 0;
};

// Closes the save volume where the recovery copies allow it.
RecoveryState SaveVolumeRecovery(FileVolume* save, int handleCFT) {
  RecoveryState state;
  bool& closed = state.closed;
  bool& rebuildTake = state.rebuildTake;
  unsigned long& clusters = state.clusters;
  if (save != nullptr) {
    // Zeroed first, so it is an empty string if ClosedForCFT writes nothing, and an empty mark is
    // never this unit's.
    char mark[40] = {};
    closed = save->ClosedForCFT(mark);
    Printf("CFT: Audio volume has MORVU serial number '%s'", mark);
    if (save->BootSector() != nullptr) clusters = save->BootSector()->NumClusters();
    bool const ours = MountProcedure_IsThisUnitsMark(mark);
    if (!closed) {
      Printf("CFT: Audio volume not closed");
      // Another unit's copies of the disk are older than what is on it: the
      // mark stays for the unit that recorded.
      if (RecordRecoveryOn() && ours && save->AudioDirMatch() != 0) {
        Printf("CFT: Audio dir matches so ignore open flag and close disk");
        save->CloseForCFT();
        Printf("CFT: Mount closing the volume");
        closed = true;
        // The disk holds the takes whole; the project may still lack the last.
        rebuildTake = true;
      }
    }
    // With handleCFT 0 the mount goes on whatever is found: each branch below ends with closed set
    // to true, even where another unit's mark stays on the disk. With any other value an open
    // volume stays reported as open for RecoveryChecked.
    if (!closed && handleCFT == 0) {
      if (!ours) {
        Printf("CFT: Audio volume was recording on '%s', its mark stays", mark);
      } else if (RecordRecoveryOn()) {
        // Mounting "loses the audio" only where the copies cannot rebuild it.
        bool const restored = OnController("RecoverUnclosedSaveVolume", [] {
                                return theController->RecoverUnclosedSaveVolume() ? 1 : 0;
                              }) != 0;
        if (restored) {
          Printf("CFT: The take is rebuilt from the recovery copies");
          rebuildTake = true;
        } else {
          // No copies could rebuild the take, so the volume is closed as it is and rebuildTake
          // stays false.
          save->CloseForCFT();
          Printf("CFT: Mount closing the volume");
        }
      } else {
        save->CloseForCFT();
        Printf("CFT: Mount closing the volume");
      }
      closed = true;
    }
  }
  return state;
}

// The steps after a mount, and what they share: the dialog, the caller's
// kind (CommonAfterMount's type) and whether the dialog closes with its
// parents when done.
struct AfterMount {
  Dialog* dialog;
  // 3 is a link's mount, which mostly gets bare statuses instead of questions; 2 is the main
  // dialog, which must stay open; 1 is the disk configuration, which can go back to its earlier
  // setting.
  int type;
  // Starts as true for all types but 2. CommonAfterMount clears it once the "DISKS CONFIGURED"
  // message has taken over the closing.
  bool closeParents;
  // The levels a follow-up screen is told to close, or 0 when it closes alone.
  int next;

  int Done() const { return closeParents ? dialog->Complete() : dialog->Continue(); }

  // The answer to a mount that failed; nothing when it went through.
  std::optional<int> Failed(int status, int prevConfig) const {
    if (dialog->RAMCheck(status, DIALOG_mountName, 1) != 0)
      return type == 3 ? status : dialog->Continue();
    if (status == kWrongOpSys) {
      if (type == 3) return status;
      return dialog->Message("WRONG OP SYS S/W", nullptr, closeParents);
    }
    if (status == kWrongSlot) {
      if (type == 3) return status;
      int const id = theQD6 != nullptr ? theQD6->WrongDiskID() : -1;
      // The ID is checked before the cast, since -1 would turn into a huge unsigned number.
      SCSIDevice* device = id >= 0 ? SCSI::Device(static_cast<unsigned>(id)) : nullptr;
      char line0[24], line1[24];
      if (device != nullptr && device->IsDisk() && device->RemovableFlag() != 0) {
        std::snprintf(line0, sizeof line0, "MEDIA IN WRONG");
        std::snprintf(line1, sizeof line1, "DRIVE, ID:%d", id);
      } else {
        std::snprintf(line0, sizeof line0, "DISK %d IN WRONG", id);
        std::snprintf(line1, sizeof line1, "SLOT.PRESS A KEY");
      }
      return dialog->Message(line0, line1, closeParents);
    }
    if (status != 0) {
      // YES restores the earlier configuration and returns 1, which closes this dialog alone. NO
      // falls through to the general failure question below.
      if (type == 1) {
        if (dialog->Confirm("CAN'T CONFIGURE", "RESELECT? ", 1, "NO", "YES") == 1) {
          theController->DiskConfig(prevConfig);
          return 1;
        }
      }
      Printf("Mount failed [%s]", ErrorText(status));
      if (type == 3) return status;
      char line[24];
      std::snprintf(line, sizeof line, "CAN'T %s DISKS", DIALOG_mountName);
      if (dialog->Confirm(line, "RESELECT? ", 1, "NO", "YES") == 1) {
        MAINDIAL_PushScreen(MainScreen::kSelectDisk, {next});
        return dialog->Continue();
      }
      return Done();
    }
    return std::nullopt;
  }

  // An open save volume or too little room for the recovery copies stops
  // here; else record recovery is told.
  std::optional<int> RecoveryChecked(RecoveryState const& state, int handleCFT) const {
    bool const closed = state.closed;
    unsigned long const clusters = state.clusters;
    if (type == 0) Printf("CFT: bVolClosed->%d bHandleCFT->%d", closed ? 1 : 0, handleCFT);
    if (!closed && handleCFT == 1 && type != 3) {
      // Pushed to close alone: the caller closes after the loop, as it must
      // not be deleted while this handler runs.
      MAINDIAL_PushScreen(MainScreen::kDiskNotClosed, {});
      theDialogManager->ProcessDialog();
      return Done();
    }
    if (RecordRecoveryOn()) {
      long long free = 0;
      if (theFileSystem != nullptr) {
        FileVolume* system = theFileSystem->Volume(theFileSystem->GetSystemDeviceID());
        if (system != nullptr) free = system->FreeBytes();
      }
      // One million clusters need (1000000 + 3) * 4 + 33554432 = 37554444 bytes. The widening cast
      // comes before the multiplication, so a large disk does not overflow.
      long long const needed = (static_cast<long long>(clusters) + 3) * 4 + kRecoveryReserve;
      // Without a system volume free is still 0, which counts as too little room. A cluster count
      // of 0 means the size is unknown, and the test is skipped.
      if (clusters != 0 && needed > free && handleCFT == 1 && type != 3) {
        MAINDIAL_PushScreen(MainScreen::kRecordRecoverLowSpace, {});
        theDialogManager->ProcessDialog();
        return Done();
      }
      Printf("CFT is enabled");
      theDialogManager->PushDialog(new MessageDialog("RECORD RECOVERY", "ENABLED!", 0));
      theDialogManager->ProcessDialog();
    } else {
      Printf("CFT is disabled");
    }
    return std::nullopt;
  }

  // The start-up project loaded, and a take rebuilt from the disk put back
  // on its tracks; *loaded: the project asked for. Nothing once it is loaded.
  std::optional<int> StartupProjectLoaded(FileVolume* save, bool rebuildTake, int* loaded) const {
    int status = 0;
    Prefs* const prefs = ThePrefs();
    // CheckConfiguration has to run before this, because it sets the current project to 1 for a
    // new save volume.
    int project = prefs != nullptr ? prefs->CurProject() : 1;
    if (MORVU_forceStartupProject != 0) {
      project = MORVU_forceStartupProject;
      // The forced number is good for one load; cleared here, the next mount uses the preferences
      // again.
      MORVU_forceStartupProject = 0;
      Printf("FORCE Project %d to load after mount!", project);
    }
    {
      BlinkOpBlock busy(dialog, "");
      status = theController->GotoProject(project, nullptr);
    }
    // The second telling after a mount: loading the project may itself have fallen back on a copy.
    // It comes before the status is judged, so it is shown even when the load failed.
    if (type != 3 && theDialogManager != nullptr) TellDamagedRecords();
    if (status != 0) {
      if (type == 3) return status;
      if (status == kWrongOpSys) return dialog->Message("WRONG OP SYS S/W", nullptr, closeParents);
      // The project screen goes on first and the message on top of it, so the user reads the
      // reason and then finds the choice waiting.
      MAINDIAL_PushScreen(MainScreen::kGotoProject, {closeParents ? next : 0});
      return dialog->Message("CAN'T LOAD PROJ", "SELECT ANOTHER", 0);
    }
    if (rebuildTake && save != nullptr) {
      int const volumeId = save->VolumeID();
      // Done after the load, because the regions go onto the tracks of the loaded project. The
      // volume ID is captured by value.
      int const added = OnController("RecoverPartialRegions", [volumeId] {
        return theController->RecoverPartialRegions(volumeId);
      });
      if (added > 0) Printf("CFT: %d recorded region(s) put back on their tracks", added);
    }
    *loaded = project;
    return std::nullopt;
  }

  // The loaded project, checked in a scratch copy.
  int ProjectChecked(int project) const {
    Prefs* const prefs = ThePrefs();
    int const current = prefs != nullptr ? prefs->CurProject() : project;
    ProjectErrors errors;
    int repaired;
    {
      BlinkOpBlock busy(dialog, "");
      repaired = theController->RepairProject(0, current, &errors, &busy);
    }
    // The check's "error 23" of a project never saved is no fault.
    if (repaired == ERR_FILE_NOT_FOUND)
      Printf("Project %03d has no files yet: a new project, nothing to check", current);
    // The error count decides, not the returned status, so a new project without files passes.
    if (errors.TotalErrors(0) != 0) {
      if (type == 3) return kProjectLoadError;
      // From the main dialog the follow-ups close alone.
      if (dialog->Confirm("PROJ HAS ERRORS", "VIEW?", 1, "NO", "YES") == 1) {
        MAINDIAL_PushScreen(MainScreen::kCheckPlaylists, {closeParents ? next : 0, 0, current});
        return dialog->Continue();
      }
      return dialog->Message("CHECK PROJECT", "TO FIX ERRORS", closeParents);
    }
    // These counts are only printed. Unknown projects are mentioned only when there are no empty
    // ones.
    int const empty = theController->EmptyProjectCount();
    int const unknown = theController->UnknownProjectCount();
    if (empty != 0)
      Printf("%d EMPTY %s%s", empty, "PROJ", empty > 1 ? "S" : "");
    else if (unknown != 0)
      Printf("%d UNKNOWN %s%s", unknown, "PROJ", unknown > 1 ? "S" : "");
    // Reached only when the check counted no errors. CommonUnmount makes the matching Suspend
    // call.
    if (RecordRecoveryOn() && theRecoveryManager != nullptr) theRecoveryManager->Resume(true);
    if (type == 3) return 0;
    return Done();
  }
};

}  // namespace

// Takes the status of a mount through the steps in a fixed order: tell damage, judge the status,
// settle the save volume, compare the configuration, load the project, check it. A step that
// returns a value ends the procedure with that value; an empty one lets it go on.
int Dialog::CommonAfterMount(int status, int type, int prevConfig, int handleCFT) {
  AfterMount step{this, type, type != 2, 0};
  step.next = step.closeParents ? PopLevels() + 1 : 0;

  // A link's mount has no one to tell: the damaged files stay as they are.
  if (type != 3 && theDialogManager != nullptr) TellDamagedRecords();

  if (std::optional<int> const failed = step.Failed(status, prevConfig)) return *failed;

  // The save volume's record-recovery state.
  FileVolume* const save = SaveVolume();
  RecoveryState const recovery = SaveVolumeRecovery(save, handleCFT);
  if (std::optional<int> const stopped = step.RecoveryChecked(recovery, handleCFT)) return *stopped;
  Printf("System diagnostics: OK");
  if (type == 1) {
    Message("DISKS CONFIGURED", nullptr, step.closeParents);
    // The message just pushed already closes this dialog and its parents. If the later steps asked
    // for that as well, too many levels would be closed.
    step.closeParents = false;
  }
  if (save != nullptr && save->IsMounted()) CheckConfiguration(save);

  int project = 0;
  if (std::optional<int> const failed =
          step.StartupProjectLoaded(save, recovery.rebuildTake, &project))
    return *failed;
  return step.ProjectChecked(project);
}

// ---- unmounting ---------------------------------------------------------------------------

int Dialog::CommonUnmount(int portable, int unmountArg, int mode) {
  if (theController == nullptr) return ERR_UNKNOWN;
  char text[24];
  std::snprintf(text, sizeof text, "   UN%sING   ", DIALOG_mountName);
  BlinkOpBlock busy(this, text);
  int status = 0;
  // Mode 4 stops the transport and unmounts directly; the other modes go through the controller's
  // Shutdown, which is given the busy indicator.
  if (mode == 4) {
    RTXSystem::SyncCommand();
    theController->Stop();
    status = theController->Unmount(0, 0);
  } else {
    status = theController->Shutdown(&busy, portable, 0, unmountArg);
  }
  // Done whatever the status, so recovery is suspended even after a failed unmount.
  if (RecordRecoveryOn() && theRecoveryManager != nullptr) theRecoveryManager->Suspend(false);
  return status;
}

int Dialog::CommonAfterUnmount(int status, int type, int bwavWarning) {
  if (bwavWarning == 1) {
    theDialogManager->PushDialog(new MessageDialog("DON'T USE A BWAV", "DISK PRE-3.35   ", 0));
    // Run to its end here, so the warning has been read before the result is shown.
    theDialogManager->ProcessDialog();
  }
  int const closeParents = type != 2 ? 1 : 0;
  char line[24];
  if (status != 0) {
    Printf("Unmount failed [%s]", ErrorText(status));
    // With "MOUNT" the row reads "CAN'T UNMOUNT", or "DISKS UNMOUNTED" on success. The null second
    // line below becomes "PRESS ANY BUTTON".
    std::snprintf(line, sizeof line, "CAN'T UN%s", DIALOG_mountName);
  } else {
    std::snprintf(line, sizeof line, "DISKS UN%sED", DIALOG_mountName);
  }
  return Message(line, nullptr, closeParents);
}

int Dialog::CommonEject() {
  for (unsigned id = 0; id < kScsiIds; ++id) {
    SCSIDevice* device = SCSI::Device(id);
    // Fixed disks are passed over. The outcome of an eject is not looked at, so the function
    // returns 0 in every case.
    if (device != nullptr && device->IsDisk() && device->RemovableFlag() != 0) device->Eject(1);
  }
  return 0;
}

int Dialog::CommonAfterEject(int) { return Continue(); }

void Dialog::ShowDVDStatus() {
  switch (DVD_status) {
    case kNoMedia: Printf("Multi drive is busy with NO_MEDIA status"); break;
    case kNotReady: Printf("Multi drive is loading"); break;
    case kMediaChanged: Printf("Multi drive is busy with MEDIA_CHANGED status"); break;
    case kDoorOpen: Printf("Multi drive is busy with DOOR_OPEN status"); break;
    default: Printf("Multi drive is busy with status %x", static_cast<unsigned>(DVD_status)); break;
  }
}

// The array is taken by reference so that sizeof gives 20 and not the size of a pointer. The row
// itself is 16 characters: a mark, 14 of text and a mark.
void DVD_BusyRow(char (&line)[20], bool marks) {
  char const* const what = DVD_status == kNotReady   ? "   LOADING    "
                           : DVD_status == kDoorOpen ? "  UNLOADING   "
                                                     : "   WORKING    ";
  char const mark = marks ? '+' : ' ';
  std::snprintf(line, sizeof line, "%c%-14.14s%c", mark, what, mark);
}

// ---- helpers of the follow-up dialogs -----------------------------------------------------

bool MountProcedure_IsThisUnitsMark(char const* mark) {
  // Without an identifier the recorder marks its disks "MORVU".
  char const* const unit = MORVU_unitIdentifier[0] != '\0' ? MORVU_unitIdentifier : "MORVU";
  // At most 32 characters are compared, and a null mark belongs to no unit.
  return mark != nullptr && std::strncmp(mark, unit, 32) == 0;
}

// True means the operation was refused and the caller must not go on. State 0 is the transport at
// rest; without a controller nothing is refused.
bool MountProcedure_RefuseWhileRunning(char const* operation) {
  if (theController == nullptr || theController->State() == 0) return false;
  char line[24];
  std::snprintf(line, sizeof line, "CAN'T %s", operation);
  Printf("%s: the transport runs", line);
  if (theDialogManager != nullptr)
    theDialogManager->PushDialog(new MessageDialog(line, "PLAY OR RECORD  ", 0));
  return true;
}
