// FORMAT DISK: a whole device formatted by the background task manager,
// after its choice and a confirmation. A disk the engine uses as a mounted
// audio volume is refused before any question.
#pragma once

#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/ArchiveDeviceDialog.h"

class FormatDeviceDialog : public ArchiveDeviceDialog {
 public:
  FormatDeviceDialog(int itemValue, int popLevels);
  int Accept() override;

 private:
  [[maybe_unused]] int itemValue;
};

class FormatTypeDialog : public TextChoiceDialog {
 public:
  FormatTypeDialog(int volumeId, int hadVolume, int popLevels)
      : TextChoiceDialog("FORMAT TYPE:\n  &QUICK   &FULL  ", popLevels),
        volumeId(volumeId),
        hadVolume(hadVolume) {}
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  int volumeId;
  int hadVolume;
};
