// Record and transport settings: record safe, the record preferences, the
// wind rate, the solo mode, pre- and post-roll, muting, and the wait for a
// track to solo.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;
class ValueField;

// A two-option preference: the choice text, where the first choice comes
// from and where the accepted one goes.
class PreferenceChoiceDialog : public SelectionDialog {
 public:
  struct Choice {
    char const* text;
    int (*read)();
    void (*store)(int value);
    int linkParameter;  // 0: the slaves are not told
    unsigned dirty;     // the state to mark for saving, 0 none
  };
  PreferenceChoiceDialog(Choice const& choice, int popLevels);
  int Accept() override;
  char* FormatString() override { return text; }
  int InitialValue() override { return choice.read(); }

 private:
  Choice const& choice;
  char text[40] = {};
};

#define MORVU_PREFERENCE_CHOICE(Name)          \
  class Name : public PreferenceChoiceDialog { \
   public:                                     \
    explicit Name(int popLevels);              \
  };
MORVU_PREFERENCE_CHOICE(RecSafeDialog)
MORVU_PREFERENCE_CHOICE(OneButtonRecordDialog)
MORVU_PREFERENCE_CHOICE(TrackArmActionDialog)
MORVU_PREFERENCE_CHOICE(RecordOnChaseDialog)
MORVU_PREFERENCE_CHOICE(NewProjectPerTakeDialog)
MORVU_PREFERENCE_CHOICE(MaxJogRateDialog)
#undef MORVU_PREFERENCE_CHOICE

class WindRateDialog : public FieldDialog {
 public:
  explicit WindRateDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* rate = nullptr;
};

class SoloModeDialog : public FieldDialog {
 public:
  explicit SoloModeDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  ~SoloModeDialog() override;
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* mode = nullptr;
  char* selection = nullptr;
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
