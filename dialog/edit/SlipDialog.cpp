// Slipping tracks in time while the transport runs: the track keys choose the tracks, the wheel.
#include "dialog/edit/SlipDialog.h"

#include <cstdio>

#include "Controller.h"
#include "dialog/edit/EditKeys.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/SampleField.h"
#include "dialog/frame/WheelCounter.h"
#include "engine/QD6.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// The short counter text, without subframes.
constexpr int kShortFormat = 6;

}  // namespace

SlipDialog::SlipDialog(int popLevels)
    : FieldDialog(popLevels, 0, 0), wheel(new WheelCounter(0, 1, 4)) {}

SlipDialog::~SlipDialog() { delete wheel; }

void SlipDialog::AddFields() {
  int const mode = CurrentSong()->DisplayMode();
  column = mode == 0 ? 5 : 7;
  amount = new SampleField(1, column, 1, 6, mode, kShortFormat);
  AddField(amount);
}

void SlipDialog::Initialize() {
  FieldDialog::Initialize();
  Light(kSlipKey, 1);
  for (int t = 0; t < kTracks; t++) saved[t] = CurrentSong()->SlipSample(t);
  // The lamps are this screen's while it is up.
  UpdateMask(4, 0);
  Refresh();
}

void SlipDialog::Refresh() {
  FieldDialog::Refresh();
  ShowStatus();
}

void SlipDialog::Lamps() {
  ::Song* song = CurrentSong();
  for (int t = 0; t < kTracks; t++) {
    int const on = selected.Track(t) != 0 ? blinkPhase : song->SlipSample(t) != 0 ? 1 : 0;
    Light(static_cast<unsigned>(t + 1), on);
    Light(kEditLamps + static_cast<unsigned>(t), on);
  }
}

void SlipDialog::ShowStatus() {
  Lamps();
  if (theDisplay == nullptr) return;
  LCD* lcd = theDisplay->Lcd();
  char text[40];
  if (current < 0) {
    lcd->WriteString(0, 1, "SELECT A TRACK  ", 1);
    CursorOff();
  } else {
    char sign = currentSlip < 0 ? '-' : '+';
    if (entry == 1) sign = ' ';
    if (entry == 2) sign = '+';
    if (entry == 3) sign = '-';
    std::snprintf(text, sizeof text, "T%02d:%c", current + 1, sign);
    lcd->WriteString(0, 1, text, 1);
    for (int c = 5; c < column; c++) lcd->WriteChar(c, 1, ' ', 1);
    if (amount != nullptr) amount->Show();
  }
  lcd->WriteString(0, 0, "SLIP:", 1);
  SampleCounter* counter = theController->Counter();
  if (counter != nullptr) {
    char position[40] = {};
    counter->Format(position, theController->CurSample().Unbias(), kShortFormat, 0);
    lcd->WriteString(column, 0, position, 1);
  }
}

int SlipDialog::SignedAmount() {
  long long const n = amount->GetSample().Sample();
  return static_cast<int>(amount->SignFlag() != 0 ? -n : n);
}

void SlipDialog::SetAmount(int samples) {
  amount->SetSample(SampleNumber(samples < 0 ? -static_cast<long long>(samples) : samples));
  amount->SignFlag(samples < 0 ? 1 : 0);
}

void SlipDialog::Batch(int const* amounts) {
  BlinkOpBlock block(this);
  theController->NPEBatchSlip(amounts);
}

void SlipDialog::SelectTrack(int track) {
  if (track < 0 || track >= kTracks) return;
  ::Song* song = CurrentSong();
  if (selected.Track(track) == 0) {
    selected.SetTrack(track);
    current = track;
  } else {
    selected.ClearTrack(track);
    int const back = saved[track] - song->SlipSample(track);
    if (back != 0) {
      BlinkOpBlock block(this);
      LogMask one;
      one.SetTrack(track);
      theController->NPESlip(one, back);
    }
    current = -1;
    for (int t = 0; t < kTracks && current < 0; t++)
      if (selected.Track(t) != 0) current = t;
  }
  currentSlip = current >= 0 ? song->SlipSample(current) : 0;
  SetAmount(currentSlip);
  if (current >= 0) ShowCursor();
  ShowStatus();
}

void SlipDialog::Slip(int samples) {
  if (selected.IsZero()) return;
  {
    BlinkOpBlock block(this);
    theController->NPESlip(selected, samples);
  }
  currentSlip += samples;
  ShowStatus();
}

void SlipDialog::CancelAll() {
  if (selected.IsZero()) return;
  ::Song* song = CurrentSong();
  int amounts[kTracks] = {};
  for (int t = 0; t < kTracks; t++)
    if (selected.Track(t) != 0) amounts[t] = saved[t] - song->SlipSample(t);
  Batch(amounts);
  // The current track alone stays selected, and its deselection moves
  // nothing more.
  selected.ClearAllTracks();
  if (current >= 0) {
    selected.SetTrack(current);
    SelectTrack(current);
  }
}

void SlipDialog::BeginEntry(int mode) {
  entry = mode;
  entrySlip = currentSlip;
  SetAmount(0);
  ShowStatus();
}

void SlipDialog::EndEntry() {
  if (entry == 0) return;
  entry = 0;
  amount->EndEntry();
  ShowStatus();
}

char const* SlipDialog::TrackPrompt() {
  int n = 0;
  bool high = false;
  for (int t = 0; t < kTracks; t++) {
    if (selected.Track(t) == 0) continue;
    n++;
    if (t >= 8) high = true;
  }
  if (high) {
    std::snprintf(prompt, sizeof prompt, n < 10 ? "%d TRACKS " : "%2dTRACKS ", n);
    return prompt;
  }
  int k = 0;
  for (int t = 0; t < 8; t++)
    if (selected.Track(t) != 0) prompt[k++] = static_cast<char>('1' + t);
  while (k < 8) prompt[k++] = ' ';
  prompt[k++] = ' ';
  prompt[k] = '\0';
  return prompt;
}

void SlipDialog::Stepped(int before) {
  int const after = SignedAmount();
  int change = after - before;
  // Reaching zero puts the track exactly back to no slip.
  if (after == 0) change = -currentSlip;
  if (change != 0) Slip(change);
}

int SlipDialog::Wheel(int movement, unsigned) {
  EndEntry();
  if (selected.IsZero()) return Continue();
  int const before = SignedAmount();
  amount->Wheel(movement);
  Stepped(before);
  return Continue();
}

void SlipDialog::Commit() {
  ::Song* song = CurrentSong();
  if (entry != 0) {
    int const v = static_cast<int>(amount->GetSample().Sample());
    if (entry == 1) {
      int amounts[kTracks] = {};
      for (int t = 0; t < kTracks; t++)
        if (selected.Track(t) != 0) amounts[t] = v - song->SlipSample(t);
      Batch(amounts);
      currentSlip = v;
    } else {
      Slip(entry == 2 ? v : -v);
    }
    EndEntry();
  }
  for (int t = 0; t < kTracks; t++)
    if (selected.Track(t) != 0) saved[t] = song->SlipSample(t);
  CancelAll();
}

int SlipDialog::ButtonPress(unsigned code) {
  ::Song* song = CurrentSong();
  if (Buttons::IsTrack(code)) {
    EndEntry();
    int const track = static_cast<int>(code) - 1;
    if (theController->ValidTracks().Track(track) != 0) SelectTrack(track);
    return Continue();
  }
  if (Buttons::IsNumeric(code) != 0) {
    if (selected.IsZero()) return Continue();
    if (entry == 0) BeginEntry(1);
    return FieldDialog::ButtonPress(code);
  }
  switch (code) {
    case Buttons::ENTER:
    case Buttons::STOP_FP: Commit(); return Continue();
    case Buttons::MENUESC_FP:
    case Buttons::MENUPREV:
    case Buttons::CANCEL:
      EndEntry();
      CancelAll();
      return Continue();
    case Buttons::UP:
    case Buttons::DOWN: {
      EndEntry();
      if (!selected.IsZero()) {
        int const before = SignedAmount();
        amount->ButtonPress(code);
        Stepped(before);
      }
      return FieldDialog::ButtonPress(Buttons::SPACE);
    }
    case kSlideKey:
    case kSlipKey: EndEntry(); return Accept();
    case Buttons::MINUS:
      if (selected.IsZero()) return Continue();
      BeginEntry(3);
      amount->SignFlag(1);
      return Continue();
    case Buttons::PLUS:
      if (selected.IsZero()) return Continue();
      BeginEntry(2);
      return Continue();
    case Buttons::ARM_ALL: {
      EndEntry();
      LogMask const valid = theController->ValidTracks();
      LogMask local;
      for (int t = 0; t < kTracks; t++)
        if (valid.Track(t) != 0) local.SetTrack(t);
      if (selected == local) {
        CancelAll();
      } else {
        selected = local;
        selected.ClearTrack(0);
        SelectTrack(0);
      }
      return Continue();
    }
    case kSetSlipKey:
      EndEntry();
      if (selected.IsZero()) return Continue();
      if (Confirm("MAKE SLIP PERM?", TrackPrompt(), 0, "NO", "YES") == 1) {
        for (int t = 0; t < kTracks; t++) {
          if (selected.Track(t) == 0) continue;
          song->SlipSample(t, 0);
          saved[t] = 0;
        }
        theController->DirtyState(1);
        selected.ClearAllTracks();
        if (current >= 0) {
          selected.SetTrack(current);
          SelectTrack(current);
        }
        if (theDisplay != nullptr) theDisplay->Lcd()->Clear(1, 1);
      }
      return Continue();
    case kResetSlipKey:
      EndEntry();
      if (selected.IsZero()) return Continue();
      if (Confirm("RESET SLIP?", TrackPrompt(), 0, "NO", "YES") == 1) {
        int amounts[kTracks] = {};
        for (int t = 0; t < kTracks; t++) {
          if (selected.Track(t) == 0) continue;
          amounts[t] = -song->SlipSample(t);
          saved[t] = 0;
        }
        Batch(amounts);
        selected.ClearAllTracks();
        if (current >= 0) {
          selected.SetTrack(current);
          SelectTrack(current);
        }
      }
      return Continue();
    default: return FieldDialog::ButtonPress(code);
  }
}

void SlipDialog::Pulse() {
  if (blinkCountdown != 0) {
    blinkCountdown--;
    return;
  }
  blinkPhase = blinkPhase != 0 ? 0 : 1;
  blinkCountdown = 5;
  Lamps();
}

int SlipDialog::Tick() {
  if ((theQD6 != nullptr && theQD6->IsRolling()) || blinkCountdown == 0) ShowStatus();
  return FieldDialog::Tick();
}

int SlipDialog::Accept() {
  Light(kSlipKey, 0);
  CancelAll();
  return Complete();
}
