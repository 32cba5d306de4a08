// MARK LOC, MARK IN, MARK OUT and MARK REF: the position taken when the key goes down.
#include <cstdio>

#include "Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/edit/RecallLocDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "iface/Grafix.h"
#include "model/LocatePoint.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {
// Takes the position once, when the dialog opens, and files it when the key that opened it is
// released. While that key is held, other keys choose what the position becomes: a numbered locate
// point, or the in, out or reference mark. The target (0 to 3) and the id shown are kept in step,
// with the three marks carried as ids -1, -2 and -3.
constexpr int kMaxUserPoints = 98;

void Lamp(int on) {
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kMarkLocKey, on);
}
}  // namespace

MarkLocDialog::MarkLocDialog(unsigned key, int target, int popLevels)
    : CursorDialog(popLevels, 0, 0), key(key), target(target) {}

void MarkLocDialog::Initialize() {
  CursorDialog::Initialize();
  Lamp(1);
  // Stored without snapping. ShowMark() and Accept() snap it afresh, so a change of target starts
  // from the raw position and not from one already snapped for another target.
  position = theController->CurSample();
  id = target == 0 ? theController->Song()->NextFreePoint() : -target;
  ShowMark();
}

void MarkLocDialog::Finish() {
  Lamp(0);
  CursorDialog::Finish();
}

SampleNumber MarkLocDialog::ApplySnap(SampleNumber at) const {
  return theController->ApplySnap(at, target == 0 ? 0 : -target);
}

void MarkLocDialog::ShowMark() {
  theController->ShowSMPTE(ApplySnap(position));
  theController->ShowDisplay(id, "MARKING", nullptr);
}

int MarkLocDialog::ButtonPress(unsigned code) {
  // Leaves through Complete() and not Accept(), so nothing is marked.
  if (code == Buttons::MENUESC_FP || code == Buttons::CANCEL) return Complete();
  if (code == Buttons::UP || code == kMarkInKey) {
    target = 1;
  } else if (code == Buttons::DOWN || code == kMarkOutKey) {
    target = 2;
  } else if (code == kMarkRefKey) {
    target = 3;
  } else if (Buttons::IsNumeric(code)) {
    int const digit = Buttons::ToAscii(code) - '0';
    // A digit always returns to a numbered point, even after a mark key was pressed.
    target = 0;
    if (digitPending == 0) {
      id = digit;
      pendingDigit = digit;
      digitPending = 1;
    } else {
      // Second digit: 1 then 2 gives id 1, then 12. The pending flag is cleared, so a third digit
      // begins a new number.
      id = 10 * pendingDigit + digit;
      digitPending = 0;
    }
    ShowMark();
    return Continue();
  } else {
    return CursorDialog::ButtonPress(code);
  }
  id = -target;
  // Drops a half-typed number, so the next digit counts as a first one.
  digitPending = 0;
  ShowMark();
  return Continue();
}

int MarkLocDialog::ButtonRelease(unsigned code) {
  // Releasing the key that opened the dialog is what sets the mark; other releases go to the base
  // class.
  if (code == key) return Accept();
  return CursorDialog::ButtonRelease(code);
}

int MarkLocDialog::Tick() {
  M_BlinkLetter(&blinkCountdown, &blinkPhase, 'M');
  return CursorDialog::Tick();
}

int MarkLocDialog::Accept() {
  Lamp(0);
  ::Song* song = theController->Song();
  SampleNumber const at = ApplySnap(position);
  switch (target) {
    case 0: {
      LocatePoint const* near = song->NearestPoint(at);
      // Points with an id of 0 or below do not count as duplicates, and the comparison uses the
      // snapped position, the one that would be stored.
      if (near != nullptr && near->SongOffset() == at && near->ID() > 0) {
        theController->ShowDisplay(near->ID(), "DUPLICATE", nullptr);
        theDialogManager->PushDialog(new TimeoutDialog(PopLevels() + 1, 20));
        return Continue();
      }
      // With 98 user points the mark still goes through; with 99 it is refused.
      if (id <= 0 || song->NumUserPoints() > kMaxUserPoints) {
        char line[20];
        std::snprintf(line, sizeof line, "LOC:%03d OVERFLOW", 100);
        theDialogManager->PushDialog(
            new MessageTimeoutDialog(" NO POINTS LEFT ", line, PopLevels() + 1, 20));
        return Continue();
      }
      theController->MarkPoint(at, id, "");
      // Renumbering may have given the point another id.
      if (LocatePoint const* point = song->NearestPoint(at)) id = point->ID();
      theController->LastLocateID(id);
      break;
    }
    case 1: theController->MarkIn(at); break;
    case 2: theController->MarkOut(at); break;
    default: theController->MarkRef(at); break;
  }
  // The numbered case has already recorded its own id, after looking up what the song really
  // assigned.
  if (target != 0) theController->LastLocateID(-target);
  theController->DirtyState(1);
  if (theGrafix != nullptr) theGrafix->ChangePoints();
  return Dialog::Accept();
}
