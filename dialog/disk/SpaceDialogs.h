// The controller's whole-disk sweeps from the panel: RECLAIM SPACE frees
// the audio no project uses (optionally after dropping the undo levels);
// RECOVER AUDIO gathers such audio into a new project instead.
#pragma once

#include "dialog/disk/TwoDigitDialog.h"
#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/FieldDialog.h"

class NumericField;

class ReclaimSpaceDialog : public TextChoiceDialog {
 public:
  explicit ReclaimSpaceDialog(int popLevels)
      : TextChoiceDialog("RECLAIM SPACE?\n    &NO    &YES", popLevels) {}
  int InitialValue() override { return 0; }
  int Accept() override;
};

// "RECOVER AUDIO" / "MORE THAN xx SEC": recordings longer than the seconds.
class RecoverAudioDialog : public TwoDigitDialog {
 public:
  explicit RecoverAudioDialog(int popLevels) : TwoDigitDialog(popLevels) {}
  void Initialize() override;
  void AddFields() override;
  int Accept() override;
};
