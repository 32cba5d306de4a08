// The audio device of a machine with T31 DSP boards: each operation goes to
// the board driver (theJR37), the clock chip (thePB9) or the sync processor
// and MADI cards (theSPC). Without the object it needs, an operation answers
// as the default device does.
#pragma once

#include "ChannelMask.h"
#include "Drivers/audio/Audio.h"
#include "Playlist.h"
#include "SampleNumber.h"

// Replaces the neutral answers of Audio with calls on the global driver objects, looked up at each
// call, so the device adds no fields of its own. Audio::Create makes one when a board was found or
// this choice is forced. Operations not overridden keep the base behaviour: Initialize returns the
// stored bring-up status, and Shutdown ends the chip before the board driver. Bring-up must
// therefore come first for the operations to reach hardware.
class AudioVelmoretta : public Audio {
 public:
  // The base constructor still runs and points theAudio at this object; no hardware is touched
  // here.
  AudioVelmoretta() = default;

  int NumTracks() const override;
  bool SettlesAtOnce() const override;
  int IsTrackValid(int track) const override;
  int DelayChainSamples() const override;
  Mask PlayTracks() const override;
  Mask RecordTracks() const override;
  SampleNumber EditBoundary(SampleNumber sample, int mode) const override;
  SampleNumber CueBoundary(SampleNumber sample, int mode) const override;
  unsigned long GoBoundary(unsigned long counter, int mode) const override;
  void AdjustCueAndGoBoundary(SampleNumber* sample, unsigned long* counter,
                              int mode) const override;
  int InterleaveFactor(unsigned long sampleRate) const override;
  int MaxJogFactor() const override;
  int CounterFrequencyAdjustment() const override;
  int PreFadeNonSeamlessPunch() const override;
  int ReadCommandBuffer() override;
  // Both GetStatus overloads are overridden together, since declaring only one of them would hide
  // the other for callers that hold this class.
  int GetStatus(SampleNumber* position, unsigned long* a, long long* time, int board) override;
  int GetStatus(unsigned short* state, SampleNumber* position, unsigned short* headroom,
                long* meters, unsigned long* a, unsigned long* b, Mask* flags, int unused) override;
  SampleNumber GetThresholdSample(int track) override;
  int SetThresholdLevel(unsigned long level) override;
  void SetSyncMarkTriggerMode(int mode) override;

  int InstalledAESChannels() override;
  int InstalledTDIFChannels() override;
  int InstalledADATChannels() override;
  int InstalledMADIChannels() override;
  int InstalledAnalogBits() override;
  int InstalledMaxSampleRateAES() override;
  int InstalledMaxSampleRateTDIF() override;
  int InstalledMaxSampleRateADAT() override;
  int InstalledMaxSampleRateMADI() override;
  int InstalledMaxSampleRateAnalogIn() override;
  int InstalledMaxSampleRateAnalogOut() override;
  int Is48kHzCapable() override;
  int Is96kHzCapable() override;
  int Is192kHzCapable() override;
  unsigned long GetMinimumVCOFreq() override;
  unsigned long GetMaximum24TrackVCOFreq() override;
  unsigned long GetMaximumVCOFreq() override;
  unsigned long GetMinimumScrubFreq() override;
  unsigned long GetMaximumScrubFreq() override;

  int SetPlaybackTracks(int count, int live, Mask tracks) override;
  int SetSampleCount(SampleNumber start, SampleNumber end, SampleNumber length) override;
  int Direction(unsigned char forward) override;
  int XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1, unsigned long b2,
                unsigned long c1, unsigned long c2) override;
  int CancelAutoPunch() override;
  int ResetAndHold() override;
  int WriteVerify(int on) override;
  // Kept for SampleSize() as well as handed to the board driver.
  int SampleSize(int bits) override;
  int EnableCompensation(int on) override;
  int EnableCompression(int on) override;
  int MuteAnalogIO(int mute) override;
  int SetAnalogInputLevel(int level) override;
  int SetAnalogOutputLevel(int level) override;
  int IORouting(int* inputs, int* outputs) override;
  int EightBusMode(int on) override;
  // The return value is 0 in all cases; anything the chip reports comes back through result, which
  // may be null.
  int SetSampleRate(int range, int speedMultiplier, unsigned int* result) override;
  int SelectVCOFreq(unsigned long rate, int lockSpeed) override;

  int Cue(unsigned char track, unsigned char listIndex, unsigned long offset) override;
  int Arm(SampleNumber at, Mask first, Mask second, Mask third) override;
  int Go(unsigned long counter) override;
  int Pause(SampleNumber at) override;
  int Jog(unsigned long factor, unsigned long counter) override;
  int ScrubbingUpdate(Mask tracks) override;
  int Slip(Mask tracks, int amount, unsigned short* result) override;
  int SlipAndCue(Mask tracks, SampleNumber at) override;
  // This and GetSyncTime deliver through their pointers, and the returned int is a status, not the
  // counter or time.
  int ReadCounter(unsigned long* counter) override;
  int GetSyncTime(unsigned long* time, SampleNumber* at) override;
  int StartSMPTEOut(SampleNumber at) override;
  int StartSMPTE(int on) override;

  // Covers the clock chip alone; the board's debug registers are reached through
  // ReadHardwareRegister.
  void DebugHardwareRegisters() override;
  // Spaces: 0 clock chip, 2 to 4 the board's debug registers, 5 sync
  // processor card, 6 MADI card; others read and write nothing.
  int ReadHardwareRegister(int space, int reg, int* value, int board) override;
  // Takes the same space numbers as the read. The value is passed by copy, so a caller that wants
  // to see what the register now holds has to read it back.
  int WriteHardwareRegister(int space, int reg, int value, int board) override;
  // 0 clock chip, 1 the board's F-chip, 6 MADI card; others 0.
  int ReadHardwareVersion(int space) override;
  // Acts on space 6 only, and so does the status query below; use the same space number for both.
  int ProgramHardware(int space, char const* path) override;
  int ProgramHardwareStatus(int space) override;
};
