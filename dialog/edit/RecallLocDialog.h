// The locate screens that name one point: its time on line 0 and, on line
// 1, the label, the point's id and its name. RECALL LOC brings the
// transport to the chosen point, or with REWIND and FASTFWD to the next
// start or end of audio.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/FieldDialog.h"

class LocateIDField;
class TextField;

// One step of the locate screens' blinking letter at column 15 of line 0:
// the letter and a blank alternate every 5 dialog ticks.
void M_BlinkLetter(int32_t* countdown, int32_t* phase, char letter);

class LocatePointDialog : public FieldDialog {
 public:
  // The label is not copied; null shows "LOC".
  LocatePointDialog(char letter, char const* label, int popLevels, unsigned cancelCode1,
                    unsigned cancelCode2);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  void AddFields() override;
  // The id field's change callback.
  void SetLocID(int id);

 protected:
  LocateIDField* IDField() const { return idField; }
  TextField* NameField() const { return nameField; }
  char const* Label() const { return label != nullptr ? label : "LOC"; }

 private:
  char letter;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
  char const* label;
  LocateIDField* idField = nullptr;
  TextField* nameField = nullptr;
};

class RecallLocDialog : public LocatePointDialog {
 public:
  // locate set: the pre-roll is applied and auto-play may start playback.
  RecallLocDialog(int locate, char const* label, int popLevels);
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

  void Cue(SampleNumber position);
  // The tracks the audio searches look at, and whether any of them sounds.
  bool IsValidTrack(int track) const;
  bool IsAudible(SampleNumber position) const;
  SampleNumber CueNextStart(SampleNumber position) const;
  SampleNumber CueNextEnd(SampleNumber position) const;
  SampleNumber CuePrevStart(SampleNumber position) const;
  SampleNumber CuePrevEnd(SampleNumber position) const;
  SampleNumber SearchBackwards() const;
  SampleNumber SearchForwards() const;

 private:
  int32_t locate;
};
