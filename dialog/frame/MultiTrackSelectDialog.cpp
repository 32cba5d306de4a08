// A choice between preset track sets and a set picked with the track keys.
#include "dialog/frame/MultiTrackSelectDialog.h"

#include <cstring>

#include "ChannelMask.h"
#include "control/inc/Controller.h"
#include "dialog/frame/Buttons.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr unsigned kZoomSolo = 427;

int Count(MultiTrackSelectDialog::Mask const& m) {
  int n = 0;
  for (int t = 0; t < kTracks; t++) n += m.Track(t);
  return n;
}

}  // namespace

MultiTrackSelectDialog::MultiTrackSelectDialog(Mask p0, Mask p1, Mask p, int two, int init, int min,
                                               int max, int popLevels, unsigned cancelCode1,
                                               unsigned cancelCode2)
    : SelectionDialog(popLevels, cancelCode1, cancelCode2),
      preset0(p0),
      preset1(p1),
      picked(p),
      twoPresets(two),
      initial(init),
      minimum(min),
      maximum(max) {}

void MultiTrackSelectDialog::Lamps(int track, int on) {
  Light(static_cast<unsigned>(track + 1), on);
  Light(kEditLamps + static_cast<unsigned>(track), on);
}

void MultiTrackSelectDialog::AllLampsOff() {
  for (int t = 0; t < kTracks; t++) Lamps(t, 0);
}

void MultiTrackSelectDialog::Initialize() {
  SelectionDialog::Initialize();
  UpdateMask(4, 0);
  AllLampsOff();
  Light(kTrackSolo, 0);
  Light(kZoomSolo, 0);
}

void MultiTrackSelectDialog::SetValue(int value) {
  SelectionDialog::SetValue(value);
  AllLampsOff();
  if (Value() == 0)
    shown = preset0;
  else if (twoPresets != 0 && Value() == 1)
    shown = preset1;
  else
    shown = picked;
  for (int t = 0; t < kTracks; t++)
    if (shown.Track(t) != 0) Lamps(t, 1);
}

int MultiTrackSelectDialog::ButtonPress(unsigned code) {
  if (Buttons::IsTrack(code) == 0) return SelectionDialog::ButtonPress(code);
  int const t = static_cast<int>(code) - 1;
  if (theController == nullptr || theController->ValidAudioTracks().Track(t) == 0)
    return Continue();
  if (Value() < PickedOption()) {
    picked.ClearAllTracks();
    SetValue(PickedOption());
    ShowCursor();
  }
  if (shown.Track(t) != 0) {
    int const left = Count(shown) - 1;
    if (minimum == 0 || left >= minimum) {
      shown.ClearTrack(t);
      Lamps(t, 0);
    }
  } else {
    int const with = Count(shown) + 1;
    if (maximum == 0 || with <= maximum) {
      shown.SetTrack(t);
      Lamps(t, 1);
    }
  }
  picked = shown;
  return Continue();
}

int MultiTrackSelectDialog::Tick() {
  if (blinkCountdown != 0) {
    blinkCountdown--;
    return Continue();
  }
  blinkCountdown = 1;
  blinkPhase = blinkPhase != 0 ? 0 : 1;
  for (int t = 0; t < kTracks; t++)
    if (shown.Track(t) != 0) Lamps(t, blinkPhase);
  return Continue();
}

int MultiTrackSelectDialog::Accept() {
  AllLampsOff();
  return Dialog::Accept();
}

char* MultiTrackSelectDialog::Selection() {
  char* text = SelectionDialog::Selection();
  if (text == nullptr || std::strstr(text, "TRACK ARM") == nullptr) return text;
  std::memcpy(selection, "TrackMask:", 10);
  for (int k = 0; k < 8; k++) selection[10 + k] = static_cast<char>(0x40 + shown.Tracks(6 * k, 6));
  selection[18] = '\0';
  return selection;
}
