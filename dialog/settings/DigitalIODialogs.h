// What the digital inputs carry and how: the input format (the two-channel
// interface or a card), the TDIF clock group, the AES card's sync pair, the
// wire mode at high rates and the two-channel output standard.
#pragma once

#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"

class TrackPairSelectField;
class ValueField;

// The choices of the two-page chains between their pages: words 0 and 1 the
// TDIF track groups of channels 1-24 and 25-48. Kept for the run only.
int* DigIOScratch();

class DigitalInputDialog : public ValueChoiceDialog {
 public:
  explicit DigitalInputDialog(int popLevels) : ValueChoiceDialog(popLevels, 92, 0) {}
  int Accept() override;
  void AddFields() override;
};

// "FRAME TO TDIF" (frame flag) or "SYNC TO TDIF": the group of eight input
// channels whose left/right clock a bank of 24 channels takes.
class TdifTrackGroupDialog : public FieldDialog {
 public:
  TdifTrackGroupDialog(int frameFlag, int allow02R, int bank, int popLevels)
      : FieldDialog(popLevels, 92, 98), frameFlag(frameFlag), allow02R(allow02R), bank(bank) {}
  int Accept() override;
  void AddFields() override;
  int Bank() const { return bank; }

 private:
  int32_t frameFlag;
  int32_t allow02R;
  int32_t bank;
  char optionText[64] = {};
  ValueField* group = nullptr;
};

class AesMultiSyncChannelPairDialog : public FieldDialog {
 public:
  explicit AesMultiSyncChannelPairDialog(int popLevels) : FieldDialog(popLevels, 98, 0) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 private:
  int FirstPair() const;
  TrackPairSelectField* pair = nullptr;
};

class DigitalSDQDialog : public SelectionDialog {
 public:
  explicit DigitalSDQDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class DigitalOutputDialog : public SelectionDialog {
 public:
  explicit DigitalOutputDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};
