// The audio device of a machine with T31 DSP boards: each operation goes to
// the board driver (theJR37), the clock chip (thePB9) or the sync processor
// and MADI cards (theSPC). Without the object it needs, an operation answers
// as the default device does.
#pragma once

#include "ChannelMask.h"
#include "Drivers/Audio.h"
#include "Playlist.h"
#include "SampleNumber.h"

class AudioVelmoretta : public Audio {
 public:
  typedef ChannelMaskTemplate<PhysicalChannelMaskType> Mask;
  typedef void (*DoneFn)(unsigned char);
  typedef void (*MoreListsFn)(unsigned char, unsigned char);
  typedef void (*MoreClustersFn)(unsigned char);
  typedef void (*RecordedFn)(unsigned char, Playlist*);
  typedef void (*ErrorFn)(unsigned char);

  AudioVelmoretta() = default;

  void Shutdown();
  // Kept here and handed to the board driver, which calls them while it
  // drains the board's messages.
  void InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustersFn moreClusters,
                                RecordedFn recorded, ErrorFn error);

  int NumTracks() const;
  bool IsTrackValid(int track) const;
  int DelayChainSamples() const;
  Mask PlayTracks() const;
  Mask RecordTracks() const;
  SampleNumber EditBoundary(SampleNumber sample, int mode) const override;
  SampleNumber CueBoundary(SampleNumber sample, int mode) const override;
  unsigned long GoBoundary(unsigned long counter, int mode) const;
  void AdjustCueAndGoBoundary(SampleNumber* sample, unsigned long* counter, int mode) const;
  int InterleaveFactor(unsigned long sampleRate) const override;
  int MaxJogFactor() const;
  int CounterFrequencyAdjustment() const;
  bool PreFadeNonSeamlessPunch() const;
  int ReadCommandBuffer();
  int GetStatus(SampleNumber* position, unsigned long* a, long long* time, int board);
  int GetStatus(unsigned short* state, SampleNumber* position, unsigned short* headroom,
                long* meters, unsigned long* a, unsigned long* b, Mask* flags, int unused);
  SampleNumber GetThresholdSample(int track);
  int SetThresholdLevel(unsigned long level);
  void SetSyncMarkTriggerMode(int mode);

  int InstalledAESChannels() const;
  int InstalledMaxSampleRateMADI() const;
  int InstalledMaxSampleRateAnalogIn() const;
  int InstalledMaxSampleRateAnalogOut() const;
  bool Is48kHzCapable() const;
  bool Is96kHzCapable() const;
  bool Is192kHzCapable() const;
  long GetMinimumVCOFreq() const;
  long GetMaximumVCOFreq() const;

  int SetPlaybackTracks(int count, int live, Mask tracks);
  int SetSampleCount(SampleNumber start, SampleNumber end, SampleNumber length);
  int Direction(unsigned char forward);
  int XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1, unsigned long b2,
                unsigned long c1, unsigned long c2);
  int CancelAutoPunch();
  int ResetAndHold();
  int WriteVerify(int on);
  int EnableCompensation(int on);
  int EnableCompression(int on);
  int MuteAnalogIO(int mute);
  int SetAnalogInputLevel(int level);
  int SetAnalogOutputLevel(int level);
  int IORouting(int* inputs, int* outputs);
  int EightBusMode(int on);
  int SetSampleRate(int range, int speedMultiplier, unsigned int* result);
  int SelectVCOFreq(unsigned long rate, int lockSpeed);

  int Cue(unsigned char track, unsigned char listIndex, unsigned long offset);
  int Arm(SampleNumber at, Mask first, Mask second, Mask third);
  int Go(unsigned long counter);
  int Pause(SampleNumber at);
  int Jog(unsigned long factor, unsigned long counter);
  int ScrubbingUpdate(Mask tracks);
  int Slip(Mask tracks, int amount, unsigned short* result);
  int SlipAndCue(Mask tracks, SampleNumber at);
  int ReadCounter(unsigned long* counter);
  int GetSyncTime(unsigned long* time, SampleNumber* at);
  int StartSMPTEOut(SampleNumber at);
  int StartSMPTE(int on);

  void DebugHardwareRegisters();
  // Spaces: 0 clock chip, 2 to 4 the board's debug registers, 5 sync
  // processor card, 6 MADI card; others read and write nothing.
  int ReadHardwareRegister(int space, int reg, int* value, int board);
  int WriteHardwareRegister(int space, int reg, int value, int board);
  // 0 clock chip, 1 the board's F-chip, 6 MADI card; others 0.
  int ReadHardwareVersion(int space);
  int ProgramHardware(int space, char const* path);
  int ProgramHardwareStatus(int space);

 private:
  DoneFn doneFn = nullptr;
  MoreListsFn moreListsFn = nullptr;
  MoreClustersFn moreClustersFn = nullptr;
  RecordedFn recordedFn = nullptr;
  ErrorFn errorFn = nullptr;
};
