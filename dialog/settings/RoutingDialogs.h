// The current project's routing: the input each track records from, the
// track each output plays, the tracks of the two-channel digital input and
// output, and the tracks that take the multichannel digital inputs. The
// track keys choose; their lamps and the EDIT lamps show the routing.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MultiTrackSelectDialog.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;
class TrackSelectField;
class ValueField;

// The common part of the input and output routing screens: the table is
// changed in the song at once, the board follows at Accept and Cancel.
class RoutingTableDialog : public FieldDialog {
 public:
  static constexpr int kEntries = 24;
  RoutingTableDialog(char const* line0, char const* line1, int popLevels);
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Tick() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;
  // The field's change callback: only the lamps follow.
  void Changed(int) { ShowOutput(); }
  int Held() const { return held; }

 protected:
  virtual int Entry(int n) const = 0;
  virtual void Entry(int n, int value) = 0;
  // A valid track key of the table's range, 1-based.
  virtual void Pick(int key) = 0;
  // The lamp state of entry n (0-based): 2 blink, 1 lit, 0 dark.
  virtual int LampState(int n) const = 0;
  int Current() const;
  void ShowOutput() const;

 private:
  static bool ValidKey(unsigned code);
  char const* line0;
  char const* line1;
  NumericField* field = nullptr;
  int32_t held = 0;
  int32_t blink = 0;
  int32_t ticks = 0;
  int32_t saved[kEntries] = {};
};

class InputRoutingDialog : public RoutingTableDialog {
 public:
  explicit InputRoutingDialog(int popLevels)
      : RoutingTableDialog("ROUTE INPUT: xx ", " SELECT TRACKS  ", popLevels) {}
  void SetInputChannel(int v) { Changed(v); }

 protected:
  int Entry(int n) const override;
  void Entry(int n, int value) override;
  void Pick(int key) override;
  int LampState(int n) const override;
};

class OutputRoutingDialog : public RoutingTableDialog {
 public:
  explicit OutputRoutingDialog(int popLevels)
      : RoutingTableDialog("ROUTE TRACK: xx", " SELECT OUTPUT  ", popLevels) {}
  void SetTrack(int v) { Changed(v); }

 protected:
  int Entry(int n) const override;
  void Entry(int n, int value) override;
  void Pick(int key) override;
  int LampState(int n) const override;
};

class ResetRoutingDialog : public SelectionDialog {
 public:
  explicit ResetRoutingDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override { return 2; }
  int Accept() override;
};

class Digital2ChRoutingDialog : public FieldDialog {
 public:
  explicit Digital2ChRoutingDialog(int popLevels) : FieldDialog(popLevels, 92, 519) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;

 private:
  TrackSelectField* field[4] = {};
};

class DigitalInTracksDialog : public MultiTrackSelectDialog {
 public:
  DigitalInTracksDialog(Mask allowed, int popLevels);
  Mask const& Tracks() const { return allowed; }
  char* FormatString() override;
  int Accept() override;

 private:
  Mask allowed;
};

// No menu opens the three below: "DIG I/O ROUTING:" chooses between the
// multichannel input tracks and the two-channel routing.
class DigitalRoutingDialog : public FieldDialog {
 public:
  explicit DigitalRoutingDialog(int popLevels) : FieldDialog(popLevels, 92, 519) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* choice = nullptr;
};

// The machine link's ADAT router, one to one or routed (then the table).
class AdatLinkRoutingDialog : public SelectionDialog {
 public:
  static constexpr int kRoutingParameter = 0x2f;
  explicit AdatLinkRoutingDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override;
  int InitialValue() override;
  int Accept() override;
};

// The router's table in the preferences: TO the track, FROM its input. A
// held track key chooses TO; a second key held with it chooses FROM.
class CustomAdatRoutingDialog : public FieldDialog {
 public:
  static constexpr int kEntries = 24;
  explicit CustomAdatRoutingDialog(int popLevels) : FieldDialog(popLevels, 92, 519) {}
  void AddFields() override;
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Tick() override;
  int Accept() override;
  int Cancel() override;
  // The fields' change callbacks.
  void ToChanged(int to);
  void FromChanged(int from);

 private:
  void ShowOutput() const;
  NumericField* to = nullptr;
  NumericField* from = nullptr;
  int32_t held = 0;
  int32_t heldTrack = 0;
  int32_t blink = 0;
  int32_t ticks = 0;
  int32_t savedIn[kEntries] = {};
  int32_t savedOut[kEntries] = {};
};
