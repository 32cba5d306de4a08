// The engine's test switches (disk stress test, seamless tracks), the input
// level of one track, and the biphase loop screen that nothing reaches.
#pragma once

#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/FieldDialog.h"

class NumericField;
class ValueField;

class StressTestDialog : public TextChoiceDialog {
 public:
  explicit StressTestDialog(int popLevels)
      : TextChoiceDialog("STRESS TEST MODE\n&DISABLED &ENABLED", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

class SeamlessTracksDialog : public FieldDialog {
 public:
  explicit SeamlessTracksDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  NumericField* tracks = nullptr;
};

class AudioInMeasureDialog : public FieldDialog {
 public:
  enum Format { kDecimal = 0, kHex = 1, kDBFS = 2 };

  explicit AudioInMeasureDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override { return Complete(); }
  void MeasureTrack(int track);
  void DisplayFormat(int format);

  // The track's peak as the screen takes it: a positive 23-bit value with
  // its lowest bit clear; and the eleven columns it shows it in.
  static long PeakValue(int track);
  static void Reading(long value, int format, char* out, int size);

 private:
  NumericField* trackField = nullptr;
  ValueField* formatField = nullptr;
  int litTrack = 1;
  int format = kDBFS;
};

// Offers a speed and changes nothing.
class BiphaseLoopDialog : public FieldDialog {
 public:
  explicit BiphaseLoopDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override { return Complete(); }
};
