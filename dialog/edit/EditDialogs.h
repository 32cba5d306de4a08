// The edit wizards: undo and redo confirmations, the steps that fill the
// scratch edit record (the record and its track-arm step are the
// framework's, TrackSelectDialog.h), the mode and destination steps, and the
// copy and paste chains. Each step pushes the next with its pop level plus
// one; the last one hands the record to the controller and closes the whole
// chain.
#pragma once

#include "ChannelMask.h"
#include "SampleNumber.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TrackSelectDialog.h"

class Controller;
class LongOpBlock;
class NPEData;
class NumericField;
class PastePointField;
class Song;
class StaticField;

// 1 when free memory is below the run-time limit.
int Edit_LowMemory();
// The last step's run of an edit: the record handed over and the
// controller's operation under a busy block with the text (null: the
// block's own); a refusal shows "NO DISK SPACE" over the failure line and
// closes the chain, else the chain completes.
int Edit_Run(Dialog* step, int (Controller::*operation)(LongOpBlock*), char const* failure,
             char const* busy = nullptr);
// The tracks of a logical mask among count tracks from first.
int Edit_CountTracks(ChannelMaskTemplate<LogicalChannelMaskType> const& mask, int first = 0,
                     int count = 96);
// "%01d TRACK REQUIRED" or "%02d TRAX REQUIRED" for n tracks; the step stays.
int Edit_TracksRequired(Dialog const* step, int n);

// Undo and redo: the level acted on is shown and YES acts on it under a
// busy block.
class UndoLevelDialog : public SelectionDialog {
 public:
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override { return 1; }

 protected:
  // step 0 acts on the song's undo level, 1 on the level after it.
  UndoLevelDialog(int popLevels, unsigned cancel2, char const* verb, int step);
  // The level acted on, for a song with at least one level.
  int ActedLevel(::Song const* song) const;

 private:
  virtual void Act() = 0;

  char const* verb;
  int32_t step;
  char text[48] = {};
};

class UndoDialog : public UndoLevelDialog {
 public:
  explicit UndoDialog(int popLevels);
  void Initialize() override;

 private:
  void Act() override;
};

class RedoDialog : public UndoLevelDialog {
 public:
  explicit RedoDialog(int popLevels);
  void Initialize() override;

 private:
  void Act() override;
};

// The source tracks; the range comes from the IN, OUT and REF marks.
class SourceTracksDialog : public TrackSelectDialog {
 public:
  SourceTracksDialog(int getData, int popLevels, unsigned cancel1, unsigned cancel2);
  void Initialize() override;
  void XfadeType(int type) { xfadeType = type; }
  void InOnlyFlag(int flag) { inOnly = flag; }

 protected:
  // The armed tracks become the record's source; false (the step stays)
  // while none is armed.
  bool TakeSourceTracks();

 private:
  int32_t xfadeType = 0;
  int32_t inOnly = 0;
};

// The tracks step of an edit on the marked range: the range tested with the
// system's crossfade type (or mid), then the edit's memory refusal. The
// texts are kept, not copied.
class MarkedTracksDialog : public SourceTracksDialog {
 public:
  MarkedTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                     char const* memoryLine, bool systemFade);
  void Initialize() override;
  char* FormatString() override { return text; }

 private:
  char text[40] = {};
  char const* memoryLine;
  bool systemFade;
};

// The destination tracks; ALL means the given mask.
class DestTracksDialog : public TrackSelectDialog {
 public:
  DestTracksDialog(int getData, LogMask mask, int popLevels, unsigned cancel1, unsigned cancel2);
  void Initialize() override;

 private:
  LogMask given;
};

// INSERT or OVERWRITE.
class EditModeDialog : public SelectionDialog {
 public:
  EditModeDialog(char const* title, int popLevels, unsigned cancel);
  int ButtonPress(unsigned code) override;
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override;

 private:
  char text[40] = {};
};

// The destination time, taken as a paste point.
class ToStartDialog : public SMPTETransportDialog {
 public:
  ToStartDialog(char const* title, char const* shortName, int popLevels, unsigned cancel);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  SampleNumber InitialTime() override;
  virtual SampleNumber RefDelta() const = 0;
  virtual SampleNumber MarkLength() const = 0;
  bool IsPointValid(SampleNumber point, int type) const;

 protected:
  int32_t defaultType = 0;
};

// The tracks step of an edit on a marked range alone: ENTER runs the
// controller's edit on the armed tracks.
class RangeTracksDialog : public MarkedTracksDialog {
 public:
  using Operation = int (Controller::*)(LongOpBlock*);
  RangeTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                    char const* memoryLine, char const* failureLine, Operation operation,
                    bool systemFade = false);
  int Accept() override;

 private:
  char const* failureLine;
  Operation operation;
};

class CopyFromTracksDialog : public RangeTracksDialog {
 public:
  CopyFromTracksDialog(int getData, int popLevels);
};

class CutFromTracksDialog : public RangeTracksDialog {
 public:
  CutFromTracksDialog(int getData, int popLevels);
};

// Tested against the system's crossfade type, as the erase renders it.
class EraseFromTracksDialog : public RangeTracksDialog {
 public:
  EraseFromTracksDialog(int getData, int popLevels);
};

class PasteToTracksDialog : public DestTracksDialog {
 public:
  PasteToTracksDialog(int getData, int popLevels);
  void Initialize() override;
  int Accept() override;
  char* FormatString() override;

 private:
  bool Refuse();

  int32_t fresh;
  char text[40] = "PASTE: TO TRACKS\n&SAME       &OTHER";
};

class PasteModeDialog : public EditModeDialog {
 public:
  explicit PasteModeDialog(int popLevels);
  int Accept() override;
};

class PasteToStartDialog : public ToStartDialog {
 public:
  explicit PasteToStartDialog(int popLevels);
  ~PasteToStartDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;
  SampleNumber RefDelta() const override;
  SampleNumber MarkLength() const override;

  void AddPoint(SampleNumber point, int type);
  void StatusTimeout(char const* text);
  void ShowCount();

 private:
  StaticField* status = nullptr;
  int32_t countdown = 0;
  char statusText[12] = {};
};

// ---- the modify chains -----------------------------------------------------

// The crossfade in milliseconds that opens a modify chain; it applies to
// the one edit, and the setting is given back when the chain closes.
class XfadeDialog : public FieldDialog {
 public:
  XfadeDialog(char const* title, int popLevels, unsigned cancel, int modify);
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void ResetEditXFadeTime();

 protected:
  char const* Title() const { return title; }
  NumericField* TimeField() const { return field; }
  // The time field that Selection() and Accept() read.
  void UseTimeField(NumericField* f) { field = f; }

 private:
  char const* title;
  int32_t modify;
  NumericField* field = nullptr;
  int32_t saved;
};

// The edit crossfade setting of the EDIT menu: kept, and marked for saving.
class EditXfadeDialog : public XfadeDialog {
 public:
  explicit EditXfadeDialog(int popLevels);
  int Accept() override;
};

// The record crossfades of punch-in and punch-out: one time for both on a
// device that carries a track on one channel at every rate, else two.
class PunchXfadeDialog : public XfadeDialog {
 public:
  explicit PunchXfadeDialog(int popLevels);
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* out = nullptr;
};

// Where an edit crossfade lies against the edit point.
class XfadeTypeDialog : public SelectionDialog {
 public:
  explicit XfadeTypeDialog(int popLevels);
  int Accept() override;
  char* FormatString() override { return text; }
  int InitialValue() override;

 private:
  char text[40] = "CROSSFADE TYPE:\n &PRE  &MID  &POST";
};

// The source in and out points of a modify chain; each also moves its mark.
class RangePointDialog : public SMPTETransportDialog {
 public:
  int ButtonPress(unsigned code) override;
  int Accept() override;
  SampleNumber InitialTime() override;

 protected:
  enum class End { kIn, kOut };
  RangePointDialog(End end, char const* title, char const* shortName, int popLevels,
                   unsigned cancel);

 private:
  End end;
};

class FromStartDialog : public RangePointDialog {
 public:
  FromStartDialog(char const* title, char const* shortName, int popLevels, unsigned cancel)
      : RangePointDialog(End::kIn, title, shortName, popLevels, cancel) {}
};

class FromEndDialog : public RangePointDialog {
 public:
  FromEndDialog(char const* title, char const* shortName, int popLevels, unsigned cancel)
      : RangePointDialog(End::kOut, title, shortName, popLevels, cancel) {}
};

// A range edit's modify steps: crossfade, in point, out point (tested
// against the crossfade), then its tracks step without refreshing the
// record.
#define MORVU_RANGE_MODIFY_STEPS(Edit)                   \
  class Edit##XfadeDialog : public XfadeDialog {         \
   public:                                               \
    explicit Edit##XfadeDialog(int popLevels);           \
    ~Edit##XfadeDialog() override;                       \
    int Accept() override;                               \
  };                                                     \
  class Edit##FromStartDialog : public FromStartDialog { \
   public:                                               \
    explicit Edit##FromStartDialog(int popLevels);       \
    int Accept() override;                               \
  };                                                     \
  class Edit##FromEndDialog : public FromEndDialog {     \
   public:                                               \
    explicit Edit##FromEndDialog(int popLevels);         \
    int Accept() override;                               \
  };

// Their bodies; the expansion needs the dialog manager's declaration. The
// out point is tested with fadeType, an expression read when it is accepted.
#define MORVU_RANGE_MODIFY_BODIES(Edit, xfadeTitle, inTitle, outTitle, shortName, key, fadeType) \
  Edit##XfadeDialog::Edit##XfadeDialog(int popLevels)                                            \
      : XfadeDialog(xfadeTitle, popLevels, key, 1) {}                                            \
  Edit##XfadeDialog::~Edit##XfadeDialog() { ResetEditXFadeTime(); }                              \
  int Edit##XfadeDialog::Accept() {                                                              \
    XfadeDialog::Accept();                                                                       \
    theDialogManager->PushDialog(new Edit##FromStartDialog(PopLevels() + 1));                    \
    return Continue();                                                                           \
  }                                                                                              \
  Edit##FromStartDialog::Edit##FromStartDialog(int popLevels)                                    \
      : FromStartDialog(inTitle, shortName, popLevels, key) {}                                   \
  int Edit##FromStartDialog::Accept() {                                                          \
    FromStartDialog::Accept();                                                                   \
    theDialogManager->PushDialog(new Edit##FromEndDialog(PopLevels() + 1));                      \
    return Continue();                                                                           \
  }                                                                                              \
  Edit##FromEndDialog::Edit##FromEndDialog(int popLevels)                                        \
      : FromEndDialog(outTitle, shortName, popLevels, key) {}                                    \
  int Edit##FromEndDialog::Accept() {                                                            \
    if (SMPTETransportDialog::IsValidEdit(Edit_Edit->FromStart(), GetSample(),                   \
                                          SampleNumber(Edit_Edit->EditXfadeCount()), fadeType,   \
                                          1) == 0)                                               \
      return Continue();                                                                         \
    FromEndDialog::Accept();                                                                     \
    theDialogManager->PushDialog(new Edit##FromTracksDialog(0, PopLevels() + 1));                \
    return Continue();                                                                           \
  }

MORVU_RANGE_MODIFY_STEPS(Copy)
MORVU_RANGE_MODIFY_STEPS(Cut)
MORVU_RANGE_MODIFY_STEPS(Erase)

// The points of the paste being modified: choose one, retime or retype it,
// or delete it; at "DONE?" the paste runs again.
class PastePointsDialog : public SMPTETransportDialog {
 public:
  explicit PastePointsDialog(int popLevels);
  ~PastePointsDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  void AddFields() override;
  void SetSMPTE(SampleNumber time) override;

  // 1-based; the point field calls it with each new value.
  void SetPoint(int number);
  void ShowStatus(SampleNumber position);

 private:
  PastePointField* point = nullptr;
  StaticField* status = nullptr;
  SampleNumber in = SampleNumber::Invalid();
  SampleNumber out = SampleNumber::Invalid();
  SampleNumber sync = SampleNumber::Invalid();
  int32_t pending = 0;
};

class PasteXfadeDialog : public XfadeDialog {
 public:
  explicit PasteXfadeDialog(int popLevels);
  ~PasteXfadeDialog() override;
  int Accept() override;
};

// Picks the first step of the modify chain of the song's last edit, or the
// message that refuses it.
class ModifyEditDialog {
 public:
  static Dialog* NewDialog(int popLevels);
};
