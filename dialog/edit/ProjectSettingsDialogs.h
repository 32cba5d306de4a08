// The current project's other settings: track names, the counters' display
// mode, the tempo map, the LFOA mark, undo levels, the waveform noise floor
// and rebuild, the erase of all audio, and the two switches that act at the
// next mount (the start-up project and waveform building).
#pragma once

#include "SampleNumber.h"
#include "dialog/frame/SMPTEDialog.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/AudioFormatDialog.h"

class NumericField;
class TextField;
class ValueField;

class TrackNameDialog : public FieldDialog {
 public:
  explicit TrackNameDialog(int popLevels);
  ~TrackNameDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void SetTrack(int track);
  int TrackCount() const { return trackCount; }

 private:
  void StoreName();
  void LampsOff();

  NumericField* number = nullptr;
  TextField* name = nullptr;
  int32_t trackCount = 0;
  uint8_t upperBank = 0;
};

// A track-order screen that stores no order yet: it only lights the chosen
// track and has the display redraw the order. Nothing opens it.
class TrackOrderDialog : public FieldDialog {
 public:
  explicit TrackOrderDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  ~TrackOrderDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;
  void SetTrackOrder(int track);

 private:
  void OrderChanged();

  NumericField* from = nullptr;
  NumericField* to = nullptr;
};

class DisplayModeDialog : public ValueChoiceDialog {
 public:
  explicit DisplayModeDialog(int popLevels);
  int Accept() override;
  void AddFields() override;
};

class MidiTempoMapDialog : public FieldDialog {
 public:
  explicit MidiTempoMapDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* tempo = nullptr;
  NumericField* beats = nullptr;
  ValueField* note = nullptr;
  char selection[32] = {};
};

class EraseAllDialog : public TextChoiceDialog {
 public:
  explicit EraseAllDialog(int popLevels);
  int Accept() override;
};

// The last frame of action as a feet-and-frames count.
class LFOAMarkerDialog : public SMPTEDialog {
 public:
  // 9900 feet and more do not fit the count.
  static constexpr int kMaxCount = 648806399;
  explicit LFOAMarkerDialog(int popLevels) : SMPTEDialog("SET LFOA:", popLevels, 0, 0, 1) {}
  void Initialize() override;
  int Accept() override;
  SampleNumber InitialTime() override;
};

class UndoLevelsDialog : public FieldDialog {
 public:
  explicit UndoLevelsDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  char* Selection() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* levels = nullptr;
};

class WaveNoiseFloorDialog : public ValueChoiceDialog {
 public:
  WaveNoiseFloorDialog(char const* title, int popLevels)
      : ValueChoiceDialog(popLevels, 0, 0), title(title) {}
  int Accept() override;
  void AddFields() override;
  virtual unsigned short WaveNoiseFloor() const = 0;
  virtual void WaveNoiseFloor(unsigned short code) = 0;

 private:
  char const* title;
};

class ProjectWaveNoiseFloorDialog : public WaveNoiseFloorDialog {
 public:
  explicit ProjectWaveNoiseFloorDialog(int popLevels)
      : WaveNoiseFloorDialog("NOISE FLOOR:", popLevels) {}
  int Accept() override;
  unsigned short WaveNoiseFloor() const override;
  void WaveNoiseFloor(unsigned short code) override;
};

class DefaultWaveNoiseFloorDialog : public WaveNoiseFloorDialog {
 public:
  explicit DefaultWaveNoiseFloorDialog(int popLevels)
      : WaveNoiseFloorDialog("DEF NOISE FLOOR:", popLevels) {}
  unsigned short WaveNoiseFloor() const override;
  void WaveNoiseFloor(unsigned short code) override;
};

class RebuildWavesDialog : public TextChoiceDialog {
 public:
  explicit RebuildWavesDialog(int popLevels);
  int Accept() override;
};

class ForceStartupProjectDialog : public FieldDialog {
 public:
  explicit ForceStartupProjectDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* number = nullptr;
};

class DisableWaveformsDialog : public TextChoiceDialog {
 public:
  explicit DisableWaveformsDialog(int popLevels);
  int Accept() override;
};
