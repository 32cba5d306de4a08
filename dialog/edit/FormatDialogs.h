// A project's audio and timecode format: each setting for the current
// project (in its song, refused where it would spoil recorded audio) and
// as the default that new projects take (in the preferences and the song
// defaults). The start time, and whether the audio moves with it.
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MultiSelectionDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/AudioFormatDialog.h"

// Declares the screens for sample rate, bit resolution, timecode rate and format, biphase rate and
// start time. For the two rates an abstract base holds what both variants share and leaves a pair
// of accessors open; the project class and the default class fill these in, so a variant differs
// by where its value lives. Bit resolution follows the same pattern on a base from the frame
// folder. The biphase rate has a default screen here and no project one, while the start time
// belongs to the project alone.
class ValueField;

// The getter and the setter share one name. A subclass has to override both: with one missing it
// stays abstract, and the inherited overload is hidden by the other.
class SampleRateDialog : public ValueChoiceDialog {
 public:
  // Declared without a bound, so sizeof cannot give its length here; code that walks it needs
  // kRateCount, and the two must be changed together.
  static long const kRates[];
  static int const kRateCount;
  SampleRateDialog(char const* title, int popLevels)
      : ValueChoiceDialog(popLevels, 0, 0), title(title) {}
  int Accept() override;
  void AddFields() override;
  virtual long SampleRate() const = 0;
  virtual void SampleRate(long rate) = 0;

 protected:
  // Protected so that a subclass with its own Accept() can read the choice before anything is
  // stored.
  long ChosenRate() const;

 private:
  // Kept as a pointer, not a copy: the text must outlive the dialog, as the literals passed by the
  // subclasses do.
  char const* title;
};

class ProjectSampleRateDialog : public SampleRateDialog {
 public:
  explicit ProjectSampleRateDialog(int popLevels) : SampleRateDialog("SAMPLE RATE:", popLevels) {}
  int Accept() override;
  long SampleRate() const override;
  void SampleRate(long rate) override;
};

class DefaultSampleRateDialog : public SampleRateDialog {
 public:
  explicit DefaultSampleRateDialog(int popLevels)
      : SampleRateDialog("DEF SAMPLE RATE:", popLevels) {}
  long SampleRate() const override;
  void SampleRate(long rate) override;
};

class ProjectAudioFormatDialog : public AudioFormatDialog {
 public:
  explicit ProjectAudioFormatDialog(int popLevels)
      : AudioFormatDialog("BIT RESOLUTION:", popLevels) {}
  int Accept() override;
  int AudioFormat() const override;
  void AudioFormat(int code) override;
};

class DefaultAudioFormatDialog : public AudioFormatDialog {
 public:
  explicit DefaultAudioFormatDialog(int popLevels) : AudioFormatDialog("DEF BIT RES:", popLevels) {}
  int AudioFormat() const override;
  void AudioFormat(int code) override;
};

class SmpteRateDialog : public MultiSelectionDialog {
 public:
  SmpteRateDialog(char const* title, int popLevels);
  int Accept() override;
  // Hands out the dialog's own writable buffer, so the pointer is good for as long as the dialog
  // exists.
  char* FormatString() override { return text; }
  int InitialValue() override;
  virtual int SmpteRate() const = 0;
  virtual void SmpteRate(int code) = 0;
  // The video rate that goes with a timecode rate code.
  static int VideoRate(int code);

 private:
  char text[96] = {};
};

class ProjectTimecodeRateDialog : public SmpteRateDialog {
 public:
  explicit ProjectTimecodeRateDialog(int popLevels) : SmpteRateDialog("TC RATE:", popLevels) {}
  int SmpteRate() const override;
  void SmpteRate(int code) override;
};

class DefaultTimecodeRateDialog : public SmpteRateDialog {
 public:
  explicit DefaultTimecodeRateDialog(int popLevels) : SmpteRateDialog("DEF TC RATE:", popLevels) {}
  int SmpteRate() const override;
  void SmpteRate(int code) override;
};

class ProjectTimecodeFormatDialog : public TextChoiceDialog {
 public:
  explicit ProjectTimecodeFormatDialog(int popLevels);
  int Accept() override;
  int InitialValue() override;
};

class DefaultTimecodeFormatDialog : public TextChoiceDialog {
 public:
  explicit DefaultTimecodeFormatDialog(int popLevels);
  int Accept() override;
  int InitialValue() override;
};

class DefaultBiphaseRateDialog : public FieldDialog {
 public:
  explicit DefaultBiphaseRateDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;

 private:
  // Null from construction until a field is assigned, so nothing may be read through it before
  // then.
  ValueField* value = nullptr;
};

class ProjectStartTimeDialog : public SMPTEDialog {
 public:
  explicit ProjectStartTimeDialog(int popLevels)
      : SMPTEDialog("SET START TIME:", popLevels, 0, 0, 1) {}
  void Initialize() override;
  int Accept() override;
  SampleNumber InitialTime() override;
};

class AssignStartDialog : public TextChoiceDialog {
 public:
  AssignStartDialog(SampleNumber start, int popLevels);
  int Accept() override;

 private:
  // Held by value, so the answer applies to the position given at construction.
  SampleNumber start;
};
