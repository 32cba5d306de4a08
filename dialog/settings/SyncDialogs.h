// The sync screens: what the recorder locks to, the timecode format and
// rate, the song's sync offset, the biphase bus and rate, and the settings
// of how it chases and locks once a source is chosen.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MultiSelectionDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/PrefsChoiceDialog.h"

class NumericField;
class StaticField;
class ValueField;

// "SYNC REFERENCE:" over the sources; EXT SYNC as the first key switches
// external sync on or off with the source already set.
class SyncSourceDialog : public ValueChoiceDialog {
 public:
  enum Option {
    kInternal,
    kWordClock,
    kVideo,
    kSmpte,
    kMtc,
    kAes2Ch,
    kSpdif2Ch,
    kAesMulti,
    kAdat,
    kTdifLR,
    kTdifWordSync,
    kBiphase,
    kMadi,
    kOptions
  };

  SyncSourceDialog(int preferDigital, int popLevels);
  int Mode() const { return preferDigital; }
  void AddFields() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  int Toggle();

  int32_t firstKey = 1;
  int32_t preferDigital;
  int32_t slot[kOptions];
  char optionText[256] = {};
};

// "TC FORMAT:" SMPTE or MTC; always goes on to the rate.
class TimecodeFormatDialog : public SelectionDialog {
 public:
  explicit TimecodeFormatDialog(int popLevels) : SelectionDialog(popLevels, 94, 520) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// "TC RATE:" over four lines of rates; the video standard follows the rate.
class TimecodeRateDialog : public MultiSelectionDialog {
 public:
  TimecodeRateDialog(int force, int popLevels)
      : MultiSelectionDialog(popLevels, 94, 520), force(force) {}
  explicit TimecodeRateDialog(int popLevels) : TimecodeRateDialog(0, popLevels) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  int32_t force;
};

// "SET SYNC OFFSET:" with the sign at column 14 of the time row.
class SyncOffsetDialog : public SMPTEDialog {
 public:
  explicit SyncOffsetDialog(int popLevels);
  void Initialize() override;
  void AddFields() override;
  SampleNumber InitialTime() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  int Sign() const { return sign; }

 private:
  void ShowSign();
  int32_t sign = 0;
  StaticField* signField = nullptr;
};

// The biphase chain: the bus, then the rate, which switches to biphase sync.
class BiphaseBusDialog : public SelectionDialog {
 public:
  explicit BiphaseBusDialog(int popLevels) : SelectionDialog(popLevels, 98, 67) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class BiphaseRateDialog : public FieldDialog {
 public:
  explicit BiphaseRateDialog(int popLevels) : FieldDialog(popLevels, 98, 67) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* rate = nullptr;
};

// The film counter and the rate alone; no menu item opens them.
class BiphaseCounterDialog : public SMPTEDialog {
 public:
  explicit BiphaseCounterDialog(int popLevels);
  void Initialize() override;
  SampleNumber InitialTime() override;
  int Accept() override;
};

// The biphase rate changed inside a pause of external sync.
class BiphaseFreqDialog : public FieldDialog {
 public:
  explicit BiphaseFreqDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* rate = nullptr;
};

// ---- how the recorder chases and locks ---------------------------------------

class SmpteLockSpeedDialog : public SelectionDialog {
 public:
  explicit SmpteLockSpeedDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class FreewheelDialog : public FieldDialog {
 public:
  explicit FreewheelDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  NumericField* frames = nullptr;
  char text[24] = {};
};

class StaticSmpteOutDialog : public SelectionDialog {
 public:
  explicit StaticSmpteOutDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class RechaseModeDialog : public FieldDialog {
 public:
  explicit RechaseModeDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* mode = nullptr;
};

MORVU_PREFS_CHOICE_CLASS(ShowSyncDriftDialog)
MORVU_PREFS_CHOICE_CLASS(SyncThresholdDialog)
MORVU_PREFS_CHOICE_CLASS(PowerUpChaseDialog)
MORVU_PREFS_CHOICE_CLASS(SyncOutputDialog)
MORVU_PREFS_CHOICE_CLASS(LostSyncRecordDialog)
