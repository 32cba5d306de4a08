// A choice between preset track sets and a set picked with the track keys.
// The set of the current option blinks on the track and edit lamps; the
// text names the presets first, then the picked set.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/SelectionDialog.h"

class MultiTrackSelectDialog : public SelectionDialog {
 public:
  using Mask = ChannelMaskTemplate<LogicalChannelMaskType>;

  // With twoPresets set option 1 is a preset too and the picked set is
  // option 2; minimum and maximum 0 mean no limit on the picked count.
  MultiTrackSelectDialog(Mask preset0, Mask preset1, Mask picked, int twoPresets, int initial,
                         int minimum, int maximum, int popLevels, unsigned cancelCode1,
                         unsigned cancelCode2);
  // "TrackMask:" and the shown set, for a text that names "TRACK ARM".
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  int InitialValue() override { return initial; }
  void SetValue(int value) override;
  Mask Shown() const { return shown; }
  Mask Picked() const { return picked; }

 private:
  int PickedOption() const { return twoPresets != 0 ? 2 : 1; }
  static void AllLampsOff();
  static void Lamps(int track, int on);

  Mask shown;
  Mask preset0;
  Mask preset1;
  Mask picked;
  int32_t twoPresets;
  int32_t initial;
  int32_t minimum;
  int32_t maximum;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
  char selection[kSelectionSize] = {};
};
