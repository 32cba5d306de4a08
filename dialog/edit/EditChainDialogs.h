// The edit chains on the marked range beside copy, cut and erase: move,
// insert, slide, loop, gain and pitch, each with its modify steps, and the
// clipboard's reverse. They fill the scratch record and hand it to the
// controller at their last step, as the first chains do.
#pragma once

#include "dialog/edit/EditDialogs.h"
#include "dialog/frame/Dialog.h"

class SampleField;

// ---- move ------------------------------------------------------------------

// The tracks step of a chain that goes on: on ENTER the armed tracks become
// the record's source and the next step opens.
class ChainTracksDialog : public MarkedTracksDialog {
 public:
  ChainTracksDialog(int getData, int popLevels, unsigned key, char const* format,
                    char const* memoryLine, bool systemFade);
  int Accept() override;

 protected:
  virtual Dialog* Next() = 0;
};

class MoveFromTracksDialog : public ChainTracksDialog {
 public:
  MoveFromTracksDialog(int getData, int popLevels);
  void Initialize() override;

 protected:
  Dialog* Next() override;

 private:
  int32_t fresh;
};

// SAME puts the audio back on its own tracks at another time.
class MoveToTracksDialog : public DestTracksDialog {
 public:
  explicit MoveToTracksDialog(int popLevels);
  int Accept() override;
  char* FormatString() override { return text; }

 private:
  char text[40] = "MOVE:  TO TRACKS\n&SAME       &OTHER";
};

class MoveModeDialog : public EditModeDialog {
 public:
  explicit MoveModeDialog(int popLevels);
  int Accept() override;
};

class MoveToStartDialog : public ToStartDialog {
 public:
  explicit MoveToStartDialog(int popLevels);
  int Accept() override;
  SampleNumber RefDelta() const override;
  SampleNumber MarkLength() const override;
};

// ---- insert and reverse ----------------------------------------------------

// Only the IN mark must be set: the length is typed on the next step.
class InsertFromTracksDialog : public ChainTracksDialog {
 public:
  InsertFromTracksDialog(int getData, int popLevels);

 protected:
  Dialog* Next() override;
};

// The length of silence opened at the IN point.
class InsertTimeDialog : public SMPTEDialog {
 public:
  explicit InsertTimeDialog(int popLevels);
  void Initialize() override;
  int Accept() override;
  SampleNumber InitialTime() override;
};

// Runs on its first tick; nothing to answer.
class ReverseClipboardDialog : public TwoLineDialog {
 public:
  explicit ReverseClipboardDialog(int popLevels);
  void Initialize() override;
  int Tick() override;
  int Accept() override;

 private:
  int32_t started = 0;
};

// ---- slide -----------------------------------------------------------------

// With the slip option on: the slide edit, or slipping in real time.
class SlideDialog : public SelectionDialog {
 public:
  SlideDialog(int getData, int popLevels);
  int Accept() override;
  char* FormatString() override { return text; }
  int InitialValue() override { return 0; }

 private:
  int32_t getData;
  char text[40] = "SLIDE:          \n&EDIT   &REAL-TIME";
};

class SlideFromTracksDialog : public ChainTracksDialog {
 public:
  SlideFromTracksDialog(int getData, int popLevels);

 protected:
  Dialog* Next() override;
};

// The slide time in milliseconds or in the song's display units; PLAY
// applies it and auditions the range in a loop while the time is changed.
class SlideTimeDialog : public FieldDialog {
 public:
  explicit SlideTimeDialog(int popLevels);
  char* Selection() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;

  void SlideAll(int play);
  int Auditioning() const { return auditioning; }

 private:
  bool ValidTime();
  void StopAudition();
  // The slide in samples that the shown time gives.
  int SlideSamples();

  NumericField* msec = nullptr;
  SampleField* time = nullptr;
  int32_t auditioning = 0;
  int32_t started = 0;
  char shownSign = 0;
  char selection[40] = {};
};

// The unit of the slide time: milliseconds or the song's display units.
class SlideUnitsDialog : public SelectionDialog {
 public:
  explicit SlideUnitsDialog(int popLevels);
  int Accept() override;
  char* FormatString() override;
  int InitialValue() override;

 private:
  char text[40] = {};
};

// ---- loop ------------------------------------------------------------------

class LoopFromTracksDialog : public ChainTracksDialog {
 public:
  LoopFromTracksDialog(int getData, int popLevels);

 protected:
  Dialog* Next() override;
};

class LoopModeDialog : public EditModeDialog {
 public:
  explicit LoopModeDialog(int popLevels);
  int Accept() override;
};

// Repeats after the range for a positive count, before it for a negative.
class LoopCountDialog : public FieldDialog {
 public:
  explicit LoopCountDialog(int popLevels);
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* count = nullptr;
};

// ---- gain ------------------------------------------------------------------

// A fresh gain change starts at 0.00 dB at both ends.
class GainFromTracksDialog : public ChainTracksDialog {
 public:
  GainFromTracksDialog(int getData, int popLevels);

 protected:
  Dialog* Next() override;
};

// One end of the change in hundredths of a dB.
class GainLevelDialog : public FieldDialog {
 public:
  GainLevelDialog(int popLevels, char const* label, int initial);
  char* Selection() override;
  void AddFields() override;

 protected:
  int Level() const;

 private:
  char const* label;
  int32_t initial;
  NumericField* level = nullptr;
};

class GainStartDialog : public GainLevelDialog {
 public:
  explicit GainStartDialog(int popLevels);
  int Accept() override;
};

class GainEndDialog : public GainLevelDialog {
 public:
  explicit GainEndDialog(int popLevels);
  int Accept() override;
};

// ---- pitch -----------------------------------------------------------------

// Reached only by modifying a pitch edit.
class PitchFromTracksDialog : public ChainTracksDialog {
 public:
  PitchFromTracksDialog(int getData, int popLevels);

 protected:
  Dialog* Next() override;
};

// The change in hundredths of a cent, handed to the background export.
class PitchDeltaDialog : public FieldDialog {
 public:
  explicit PitchDeltaDialog(int popLevels);
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* change = nullptr;
};

// ---- the modify chains -----------------------------------------------------

MORVU_RANGE_MODIFY_STEPS(Move)
MORVU_RANGE_MODIFY_STEPS(Slide)
MORVU_RANGE_MODIFY_STEPS(Loop)
MORVU_RANGE_MODIFY_STEPS(Gain)
MORVU_RANGE_MODIFY_STEPS(Pitch)

// An insert has no out point: its length follows the tracks step.
class InsertXfadeDialog : public XfadeDialog {
 public:
  explicit InsertXfadeDialog(int popLevels);
  ~InsertXfadeDialog() override;
  int Accept() override;
};

class InsertFromStartDialog : public FromStartDialog {
 public:
  explicit InsertFromStartDialog(int popLevels);
  int Accept() override;
};
