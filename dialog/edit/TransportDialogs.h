// Record and transport settings: record safe, the record preferences, the
// wind rate, the solo mode, pre- and post-roll, muting, and the wait for a
// track to solo.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/PrefsChoiceDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/AudioFormatDialog.h"

class NumericField;
class ValueField;

MORVU_PREFS_CHOICE_CLASS(RecSafeDialog)
MORVU_PREFS_CHOICE_CLASS(OneButtonRecordDialog)
MORVU_PREFS_CHOICE_CLASS(TrackArmActionDialog)
MORVU_PREFS_CHOICE_CLASS(RecordOnChaseDialog)
MORVU_PREFS_CHOICE_CLASS(NewProjectPerTakeDialog)
MORVU_PREFS_CHOICE_CLASS(MaxJogRateDialog)

class WindRateDialog : public FieldDialog {
 public:
  explicit WindRateDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* rate = nullptr;
};

class SoloModeDialog : public ValueChoiceDialog {
 public:
  explicit SoloModeDialog(int popLevels);
  int Accept() override;
  void AddFields() override;
};

// Both record preferences on one screen; nothing opens it.
class RecordModeDialog : public FieldDialog {
 public:
  explicit RecordModeDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* record = nullptr;
  ValueField* arm = nullptr;
  char selection[48] = {};
};

// Pressing PRE/POSTROLL again at once switches pre-roll on or off; after
// an edit it stores the times.
class PrePostDialog : public FieldDialog {
 public:
  explicit PrePostDialog(int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* pre = nullptr;
  NumericField* post = nullptr;
  int32_t firstKey = 0;
};

class MuteTracksDialog : public SelectionDialog {
 public:
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;
  explicit MuteTracksDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }
  void SetValue(int option) override;
  LogMask Mask() const { return mask; }

 private:
  LogMask mask;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
  char selection[24] = {};
};

class TrackSoloDialog : public MessageDialog {
 public:
  explicit TrackSoloDialog(int popLevels) : MessageDialog("SELECT TRACK", "TO SOLO", popLevels) {}
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
};
