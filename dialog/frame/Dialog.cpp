#include "dialog/frame/Dialog.h"

#include <cstdio>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "engine/QD6.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr int kNoMemory = 3;

bool Held(unsigned main, unsigned frontPanel) {
  return theDialogManager != nullptr && (theDialogManager->IsButtonPressed(main) != 0 ||
                                         theDialogManager->IsButtonPressed(frontPanel) != 0);
}

int RecordMode() {
  return theController->Prefs() != nullptr ? theController->Prefs()->RecordMode() : 0;
}

// The per-channel hardware rate: the song's (48 kHz outside 32-192 kHz)
// over the channels a logical track takes.
long HardwareRate() {
  ::Song* song = theController->Song();
  long rate = song != nullptr ? song->SampleRate() : 48000;
  if (rate < 32000 || rate > 192000) rate = 48000;
  int const channels = theController->PhysicalTracksPerLogicalTrack(0);
  return channels > 0 ? rate / channels : rate;
}

}  // namespace

Dialog::Dialog(int pop, unsigned cancel1, unsigned cancel2)
    : popLevels(pop), cancelCode1(cancel1), cancelCode2(cancel2) {}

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
  below = theDialogManager != nullptr ? theDialogManager->PrevDialog() : nullptr;
  if (theController != nullptr) {
    // Under a busy indicator the controller's mask is the indicator's.
    savedUpdateMask = static_cast<uint32_t>(
        theLongOpBlock != nullptr ? theLongOpBlock->OldMask() : theController->UpdateMask());
    savedEditFlag = theController->EditFlag();
  }
  updateMask = savedUpdateMask;
}

void Dialog::RestoreContext() {
  if (theController == nullptr) return;
  theController->UpdateMask(static_cast<unsigned long>(savedUpdateMask));
  if (theController->EditFlag() != savedEditFlag) theController->SetEditFlag(savedEditFlag);
}

void Dialog::UpdateMask(unsigned long mask) {
  if (theController == nullptr) return;
  theController->UpdateMask(mask);
  updateMask = static_cast<uint32_t>(theController->UpdateMask());
}

void Dialog::UpdateMask(unsigned long bits, int set) {
  if (theController == nullptr) return;
  theController->UpdateMask(bits, set);
  updateMask = static_cast<uint32_t>(theController->UpdateMask());
}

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
  int const wasOn = lcd->CursorFlag();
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
  if (code != Buttons::RECORD) playCountdown = 0;
  if (code != Buttons::PLAY) rewindCountdown = 0;
  if (cancelCode1 != 0 && cancelCode1 == code) return Cancel();
  if (cancelCode2 != 0 && cancelCode2 == code) return Cancel();
  if (code == Buttons::MENUPREV && below != nullptr) return Previous();
  if (Buttons::IsFootSwitch(code)) return FootSwitchPress(static_cast<int>(code) - 104);
  if (theController == nullptr) return Continue();
  // The transport commands wait for the controller's reply.
  switch (code) {
    case Buttons::PLAY:
      if (RecordMode() == 0 && Held(Buttons::RECORD, Buttons::RECORD_FP)) {
        StartRecording();
      } else if (Held(Buttons::REWIND, Buttons::REWIND_FP)) {
        if (!Chasing()) theController->Play(0, Controller::kNow);
        rewindCountdown = 0;
      } else {
        playCountdown = MORVU_playTicks;
      }
      break;
    case Buttons::REVPLAY:
      if (!Chasing()) theController->Play(0, Controller::kNow);
      break;
    case Buttons::RECORD:
      if (theDialogManager != nullptr && theDialogManager->IsButtonPressed(Buttons::CANCEL)) {
        if (theController->State() == Controller::kRecording) {
          theController->AbortRecordFlag(1);
          theController->Play(1, Controller::kNow);
        }
      } else if (Held(Buttons::REWIND, Buttons::REWIND_FP)) {
        // REWIND + RECORD means nothing.
      } else if (RecordMode() == 1 || Held(Buttons::PLAY, Buttons::PLAY_FP)) {
        StartRecording();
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
        rewindCountdown = MORVU_playTicks;
      }
      break;
    case Buttons::CYCLE: Cycle(); break;
    case Buttons::FASTFWD:
      if (!Chasing() && (theDialogManager == nullptr || theDialogManager->RepeatFlag() == 0))
        theController->FastForward();
      break;
    default: break;
  }
  return Continue();
}

void Dialog::StartRecording() {
  if (theQD6 != nullptr && theQD6->LeastRecSeconds(theController->ArmMask()) == 0) {
    Push(new MessageDialog("NO DISK SPACE", "CAN'T RECORD", 0));
    return;
  }
  if (RTXMemory::AvailableMemory() / 1024 < static_cast<unsigned long>(MORVU_lowMemLimit)) {
    Push(new MessageDialog("OUT OF MEMORY", "CAN'T RECORD", 0));
    return;
  }
  theController->Record(Controller::kNow);
}

void Dialog::Cycle() {
  ::System* system = theController->System();
  int const fadeMs =
      system != nullptr && system->NPE() != nullptr ? system->NPE()->PlayXfadeTime() : 0;
  SampleNumber const fade(static_cast<long long>(fadeMs) * HardwareRate() / 1000);
  if (theController->CycleFlag() != 0) {
    theController->Stop();
  } else if (SMPTETransportDialog::IsValidEdit(theController->MarkIn(), theController->MarkOut(),
                                               fade, 2, 0) != 0 &&
             !Chasing()) {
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

int Dialog::Tick() {
  if (playCountdown != 0) {
    if (playCountdown == 1) {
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
  if (assigned > 0 && theDialogManager != nullptr)
    theDialogManager->QueueEvent(
        MorvuEvent(MorvuEvent::kRelease, static_cast<uint32_t>(assigned), 0, 0, nullptr), 0);
  return 0;
}

// ---- messages and questions ----------------------------------------------------------

int Dialog::Message(char const* line1, char const* line2, int complete) const {
  Push(new MessageDialog(line1, line2 != nullptr ? line2 : "PRESS ANY BUTTON",
                         complete != 0 ? popLevels + 1 : 0));
  return Continue();
}

int Dialog::RAMCheck(int status, char const* operation, int complete) const {
  if (status != kNoMemory) return 0;
  char line2[24];
  if (operation != nullptr)
    std::snprintf(line2, sizeof line2, "CAN'T %-10.10s", operation);
  else
    std::snprintf(line2, sizeof line2, "PRESS ANY BUTTON");
  Message("NO FREE RAM", line2, complete);
  return 1;
}

int Dialog::Ask(Dialog* ticked, char const* line1, char const* line2, int answer,
                char const* option0, char const* option1, int cancelMode) const {
  if (theDialogManager == nullptr) return answer;
  theDialogManager->PushDialog(
      new ConfirmDialog(ticked, line1, line2, &answer, option0, option1, cancelMode, 0));
  theDialogManager->ProcessDialog();
  return answer;
}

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
  UpdateMask(3, 0);
}

void CursorDialog::Initialize() {
  TwoLineDialog::Initialize();
  CursorOff();
}

void CursorDialog::Finish() {
  CursorOff();
  Dialog::Finish();
}

void OneLineDialog::Initialize() {
  Dialog::Initialize();
  UpdateMask(row == 1 ? 2 : 1, 0);
}
