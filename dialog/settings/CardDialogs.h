// The settings of the digital interface cards: the AES, ADAT, TDIF and
// MADI cards' input status and their settings, and the MADI card's
// firmware update.
#pragma once

#include "Drivers/sync/AdatParameters.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/MultiSelectionDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/PrefsChoiceDialog.h"

class NumericField;
class StaticField;
class ValueField;

// The first-page choices of the two-page card screens, words 3 to 8: the
// TDIF sample points and rephase flags and the ADAT reference sources, each
// for channels 1-24 and 25-48. Kept for the run only.
int* CardScratch();

// ---- AES ----------------------------------------------------------------------

// A received channel pair's sample rate (rate 1) or emphasis.
class AESInputStatusDialog : public FieldDialog {
 public:
  AESInputStatusDialog(int rate, int popLevels) : FieldDialog(popLevels, 0, 0), rate(rate) {}
  void Initialize() override;
  void AddFields() override;
  void ShowStatus(int pair = 0);

 private:
  int FirstPair() const;

  int32_t rate;
  NumericField* pair = nullptr;
  StaticField* status = nullptr;
};
class AESInputSampleRateDialog : public AESInputStatusDialog {
 public:
  explicit AESInputSampleRateDialog(int popLevels) : AESInputStatusDialog(1, popLevels) {}
};
class AESInputEmphasisDialog : public AESInputStatusDialog {
 public:
  explicit AESInputEmphasisDialog(int popLevels) : AESInputStatusDialog(0, popLevels) {}
};

// The output emphasis over two rows of options, shared by the AES and MADI
// cards.
class OutputEmphasisDialog : public MultiSelectionDialog {
 public:
  OutputEmphasisDialog(char const* title, int popLevels);
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[64] = {};
};
class AESOutputEmphasisDialog : public OutputEmphasisDialog {
 public:
  explicit AESOutputEmphasisDialog(int popLevels)
      : OutputEmphasisDialog("AES EMPH OUT:", popLevels) {}
};

// A card's type under its title: the line of the channels installed, or
// the card's line for none.
class CardTypeDialog : public MessageDialog {
 public:
  struct Kind;
  void Initialize() override;

 protected:
  CardTypeDialog(char const* title, Kind const& kind, int popLevels)
      : MessageDialog(title, "", popLevels), kind(kind) {}

 private:
  Kind const& kind;
};

class AESMultiCardTypeDialog : public CardTypeDialog {
 public:
  explicit AESMultiCardTypeDialog(int popLevels);
};

// ---- ADAT ---------------------------------------------------------------------

// A page of the ADAT settings for channels 1-24 (bank 0) or 25-48 (bank 1);
// on a 48-channel card the first page leads to the second.
class ADATBankDialog : public FieldDialog {
 public:
  ADATBankDialog(int bank, int popLevels) : FieldDialog(popLevels, 0, 0), bank(bank) {}
  int Bank() const { return bank; }

 protected:
  AdatParameters* Params() const;
  // Both records to the sync master, the preferences marked.
  void UpdateParameters() const;
  // On the first page of a 48-channel card: pushes the second, true.
  bool NextPage(Dialog* second);

 private:
  int32_t bank;
};

class ADATInRefSourceDialog : public ADATBankDialog {
 public:
  ADATInRefSourceDialog(int bank, int popLevels) : ADATBankDialog(bank, popLevels) {}
  explicit ADATInRefSourceDialog(int popLevels) : ADATBankDialog(0, popLevels) {}
  int Accept() override;
  void AddFields() override;

 private:
  ValueField* source = nullptr;
};

// The three timing points A, B, C of one kind: input or output pulse width
// (33 steps each) or the input sampling point (0 to F); every step acts at
// once.
class ADATPointsDialog : public ADATBankDialog {
 public:
  enum Kind { kInWidth, kOutWidth, kInSampling };
  ADATPointsDialog(Kind kind, int bank, int popLevels)
      : ADATBankDialog(bank, popLevels), kind(kind) {}
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void SetIndexA(int v) { SetPoint(0, v); }
  void SetIndexB(int v) { SetPoint(1, v); }
  void SetIndexC(int v) { SetPoint(2, v); }

 private:
  void SetPoint(int point, int value);
  Kind kind;
};
class ADATInPulseWidthDialog : public ADATPointsDialog {
 public:
  ADATInPulseWidthDialog(int bank, int popLevels) : ADATPointsDialog(kInWidth, bank, popLevels) {}
  explicit ADATInPulseWidthDialog(int popLevels) : ADATInPulseWidthDialog(0, popLevels) {}
};
class ADATOutPulseWidthDialog : public ADATPointsDialog {
 public:
  ADATOutPulseWidthDialog(int bank, int popLevels) : ADATPointsDialog(kOutWidth, bank, popLevels) {}
  explicit ADATOutPulseWidthDialog(int popLevels) : ADATOutPulseWidthDialog(0, popLevels) {}
};
class ADATInSamplingDialog : public ADATPointsDialog {
 public:
  ADATInSamplingDialog(int bank, int popLevels) : ADATPointsDialog(kInSampling, bank, popLevels) {}
  explicit ADATInSamplingDialog(int popLevels) : ADATInSamplingDialog(0, popLevels) {}
};

class ADATOutUserBitDialog : public SelectionDialog {
 public:
  explicit ADATOutUserBitDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

class ADATFactoryDefaultDialog : public SelectionDialog {
 public:
  explicit ADATFactoryDefaultDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;
};

// ---- TDIF ---------------------------------------------------------------------

// The input sample point (rephase 0) or input mode (rephase 1) of a bank.
class TdifBankDialog : public FieldDialog {
 public:
  TdifBankDialog(int rephase, int bank, int popLevels)
      : FieldDialog(popLevels, 0, 0), rephase(rephase), bank(bank) {}
  int Accept() override;
  void AddFields() override;

 private:
  int32_t rephase;
  int32_t bank;
  ValueField* choice = nullptr;
};
class TdifInputSamplePointDialog : public TdifBankDialog {
 public:
  TdifInputSamplePointDialog(int bank, int popLevels) : TdifBankDialog(0, bank, popLevels) {}
  explicit TdifInputSamplePointDialog(int popLevels) : TdifBankDialog(0, 0, popLevels) {}
};
// Nothing opens it.
class TdifInputRephaseFlagDialog : public TdifBankDialog {
 public:
  TdifInputRephaseFlagDialog(int bank, int popLevels) : TdifBankDialog(1, bank, popLevels) {}
};

class TdifInputSampleRateDialog : public MessageDialog {
 public:
  explicit TdifInputSampleRateDialog(int popLevels)
      : MessageDialog("TDIF SAMPLE RATE", "IN:", popLevels) {}
  void Initialize() override;
};
class TdifInputEmphasisDialog : public MessageDialog {
 public:
  explicit TdifInputEmphasisDialog(int popLevels)
      : MessageDialog("TDIF EMPHASIS", "IN:", popLevels) {}
  void Initialize() override;
};
MORVU_PREFS_CHOICE_CLASS(TdifOutputEmphasisDialog)
class TdifCardTypeDialog : public CardTypeDialog {
 public:
  explicit TdifCardTypeDialog(int popLevels);
};

// ---- MADI ---------------------------------------------------------------------

// The sample rate (rate 1) or emphasis of the channel whose status is read.
class MADIInputStatusDialog : public FieldDialog {
 public:
  MADIInputStatusDialog(int rate, int popLevels) : FieldDialog(popLevels, 0, 0), rate(rate) {}
  void Initialize() override;
  void AddFields() override;
  void ShowStatus(int channel = 0);

 private:
  int32_t rate;
  NumericField* channel = nullptr;
  StaticField* status = nullptr;
};
class MADIInputSampleRateDialog : public MADIInputStatusDialog {
 public:
  explicit MADIInputSampleRateDialog(int popLevels) : MADIInputStatusDialog(1, popLevels) {}
};
class MADIInputEmphasisDialog : public MADIInputStatusDialog {
 public:
  explicit MADIInputEmphasisDialog(int popLevels) : MADIInputStatusDialog(0, popLevels) {}
};
class MADIOutputEmphasisDialog : public OutputEmphasisDialog {
 public:
  explicit MADIOutputEmphasisDialog(int popLevels)
      : OutputEmphasisDialog("MADI EMPH OUT:", popLevels) {}
};

// A MADI choice stored in the preferences and handed to the engine.
class MADIChoiceDialog : public SelectionDialog {
 public:
  MADIChoiceDialog(int which, int popLevels) : SelectionDialog(popLevels, 0, 0), which(which) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;

 private:
  int32_t which;
};
class MADILegacy96kHzDialog : public MADIChoiceDialog {
 public:
  explicit MADILegacy96kHzDialog(int popLevels) : MADIChoiceDialog(0, popLevels) {}
};
class MADIInterlaceDialog : public MADIChoiceDialog {
 public:
  explicit MADIInterlaceDialog(int popLevels) : MADIChoiceDialog(1, popLevels) {}
};
class MADIOpticalIODialog : public MADIChoiceDialog {
 public:
  explicit MADIOpticalIODialog(int popLevels) : MADIChoiceDialog(2, popLevels) {}
};

// Lists the firmware files "madi.bin.A.B.C" of the drivers folder, says
// whether the card runs the newest, and programs the chosen one.
class MADIUpdateFirmwareDialog : public FieldDialog {
 public:
  static constexpr int kMaxVersions = 20;
  struct Firmware {
    char version[8];
    char file[256];
  };

  explicit MADIUpdateFirmwareDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  ~MADIUpdateFirmwareDialog() override;
  void Initialize() override;
  int Tick() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;

  // The firmware files found, in version order; their count.
  static int FirmwareVersions(Firmware* list, int max);

 private:
  ValueField* version = nullptr;
  char* options = nullptr;
  Firmware* list = nullptr;
  int32_t count = 0;
  int32_t installing = 0;
  int32_t blink = 0;
  int32_t blinkCount = 0;
};
