// Slipping tracks in time while the transport runs: the track keys choose
// the tracks, the wheel, UP/DOWN or a typed amount moves them, ENTER keeps
// the new places, MENU and CANCEL put them back, SET SLIP makes them the
// tracks' new zero and RESET SLIP returns them to no slip. Each track's slip
// lives in the song; the controller moves the playing audio on its tick.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/FieldDialog.h"

class SampleField;
class WheelCounter;

class SlipDialog : public FieldDialog {
 public:
  static constexpr int kTracks = BaseChannelMask::kTracks;
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;

  explicit SlipDialog(int popLevels);
  ~SlipDialog() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Tick() override;
  void Pulse() override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;

  void ShowStatus();
  void SelectTrack(int track);
  void Slip(int samples);
  void CancelAll();
  void BeginEntry(int mode);
  void EndEntry();
  bool IsEntry() const { return entry != 0; }
  // The second line of the SET SLIP and RESET SLIP questions.
  char const* TrackPrompt();

  LogMask Selected() const { return selected; }
  int CurrentTrack() const { return current; }
  int SavedSlip(int track) const { return saved[track]; }

 private:
  int SignedAmount();
  void SetAmount(int samples);
  // The change a wheel or UP/DOWN step of the field gives.
  void Stepped(int before);
  void Commit();
  void Batch(int const* amounts);
  void Lamps();

  SampleField* amount = nullptr;
  int32_t saved[kTracks] = {};
  LogMask selected;
  int32_t blinkPhase = 0;
  int32_t blinkCountdown = 0;
  int32_t current = -1;
  int32_t currentSlip = 0;
  int32_t entry = 0;
  int32_t entrySlip = 0;
  WheelCounter* wheel;
  int32_t column = 5;
  char prompt[20] = {};
};
