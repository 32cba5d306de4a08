// FORMAT DISK: a whole device formatted by the background task manager,
// after its choice and a confirmation. A disk the engine uses as a mounted
// audio volume is refused before any question.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/SelectionDialog.h"

class FormatDeviceDialog : public ArchiveDeviceDialog {
 public:
  FormatDeviceDialog(int itemValue, int popLevels);
  int Accept() override;

 private:
  [[maybe_unused]] int itemValue;
};

class FormatTypeDialog : public SelectionDialog {
 public:
  FormatTypeDialog(int volumeId, int hadVolume, int popLevels)
      : SelectionDialog(popLevels, 0, 0), volumeId(volumeId), hadVolume(hadVolume) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }
  int Accept() override;

 private:
  int volumeId;
  int hadVolume;
  char text[40] = "FORMAT TYPE:\n  &QUICK   &FULL  ";
};
