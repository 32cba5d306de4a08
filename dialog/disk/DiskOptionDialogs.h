// Disk and recording options of one setting each: seamless punching with
// 64 KB clusters, 24 tracks at 192 kHz (and which twelve play when it is
// off), the low-disk warning, the size of recorded files, synchronous SCSI
// transfers and the free-time display. The two switches of the SCSI layer's
// users take effect at the next mount, which their messages say. The RAID
// controller's mode has its screens, though no menu offers them.
#pragma once

#include "dialog/disk/TwoDigitDialog.h"
#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/disk/InitDiskDialogs.h"

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MultiTrackSelectDialog.h"

class NumericField;
class ValueField;

class Seamless64kDialog : public TextChoiceDialog {
 public:
  explicit Seamless64kDialog(int popLevels)
      : TextChoiceDialog("SEAMLESS 64K:\n&DISABLED &ENABLED", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

class SynchronousSCSIDialog : public TextChoiceDialog {
 public:
  explicit SynchronousSCSIDialog(int popLevels)
      : TextChoiceDialog("SYNCHRONOUS SCSI\n&DISABLED &ENABLED", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

class RecordFileSizeDialog : public TextChoiceDialog {
 public:
  explicit RecordFileSizeDialog(int popLevels)
      : TextChoiceDialog("RECORD FILE SIZE\n  &2 GB   &8 MB   ", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

class LiveRecord192ModeDialog : public TextChoiceDialog {
 public:
  explicit LiveRecord192ModeDialog(int popLevels)
      : TextChoiceDialog("24 TRKS AT 192K:\n&DISABLED &ENABLED", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

// The twelve tracks that play while 24 tracks at 192 kHz is off: 1-12,
// 13-24 or a set picked with the track keys.
class LiveRecordOffTracksDialog : public MultiTrackSelectDialog {
 public:
  explicit LiveRecordOffTracksDialog(int popLevels);
  char* FormatString() override { return text; }
  int Accept() override;

 private:
  char text[40] = "SELECT TRACKS:\n&1-12 &13-24 &SELCT";
};

class LowDiskDialog : public TwoDigitDialog {
 public:
  explicit LowDiskDialog(int popLevels) : TwoDigitDialog(popLevels) {}
  void AddFields() override;
  int Accept() override;
};

// The remaining recording time, shown by the controller's LCD update.
class ShowDiskSpaceDialog : public Dialog {
 public:
  explicit ShowDiskSpaceDialog(int popLevels);
  void Initialize() override;
  void Finish() override;
};

// "CONFIG RAID:": the disk, then the controller's mode.
class ConfigureRaidDialog : public DiskDialog {
 public:
  explicit ConfigureRaidDialog(int popLevels) : DiskDialog("CONFIG RAID:", popLevels) {}
  int Accept() override;
};

class ConfigureRaidParamDialog : public FieldDialog {
 public:
  ConfigureRaidParamDialog(int id, int popLevels) : FieldDialog(popLevels, 0, 0), id(id) {}
  void AddFields() override;
  int Accept() override;

 private:
  int id;
  ValueField* mode = nullptr;
};
