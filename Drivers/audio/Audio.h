// The engine's interface to the audio hardware. This base device stands for
// a machine without DSP boards: every operation answers a neutral value and
// touches nothing; the board's device derives from it. The virtual
// operations keep their order (the board's device relies on it).
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/BoardCallbacks.h"
#include "SampleNumber.h"

class Playlist;

class Audio {
 public:
  using Mask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  using DoneFn = BoardCallbacks::DoneFn;
  using MoreListsFn = BoardCallbacks::MoreListsFn;
  using MoreClustsFn = BoardCallbacks::MoreClustersFn;
  using RecClustFn = BoardCallbacks::RecordedFn;
  using ErrorFn = BoardCallbacks::ErrorFn;

  // The new device becomes theAudio.
  Audio();
  // Clears theAudio.
  virtual ~Audio();
  Audio(Audio const&) = delete;
  Audio& operator=(Audio const&) = delete;

  // The status the creation stored (0: all came up).
  virtual int Initialize() { return status; }
  // Ends the clock chip, then the board driver, each when it exists.
  virtual void Shutdown();
  // Installs the one set of the engine's five callbacks (BoardCallbacks);
  // the board's run on the task that calls ReadCommandBuffer.
  virtual void InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustsFn moreClusts,
                                        RecClustFn recClust, ErrorFn error);
  virtual int NumTracks() const { return 24; }
  // The boards follow a rate, clock, routing or converter change at once:
  // the settling time real boards are given after one is not needed.
  virtual bool SettlesAtOnce() const { return false; }
  // A settling time after such a change: slept in full unless theAudio
  // settles at once (before it is made: unless the boards do; neither: in full).
  static void Settle(long long micros);
  virtual int IsTrackValid(int track) const { return track < NumTracks() ? 1 : 0; }
  virtual int DelayChainSamples() const { return 0; }
  virtual Mask PlayTracks() const { return Mask(); }
  virtual Mask RecordTracks() const { return Mask(); }
  // The nearest position at which an edit or mark can sit (mode 0 down, 1
  // up, 2 nearest); the base device has no grid.
  virtual SampleNumber EditBoundary(SampleNumber sample, int mode) const {
    (void)mode;
    return sample;
  }
  // The nearest position at which the hardware can cue; unchanged here.
  virtual SampleNumber CueBoundary(SampleNumber sample, int mode) const;
  virtual unsigned long GoBoundary(unsigned long counter, int mode) const {
    (void)mode;
    return counter;
  }
  virtual void AdjustCueAndGoBoundary(SampleNumber* cue, unsigned long* go, int mode) const {
    (void)cue, (void)go, (void)mode;
  }
  // Channels that carry one track at the sample rate; 1 here.
  virtual int InterleaveFactor(unsigned long sampleRate) const;
  virtual int MaxJogFactor() const { return 1; }
  virtual int CounterFrequencyAdjustment() const { return 1000; }
  // Whether a punch that is not seamless fades before it.
  virtual int PreFadeNonSeamlessPunch() const { return 0; }
  // Drains the boards' messages into the callbacks; none here.
  virtual int ReadCommandBuffer() { return 0; }
  virtual int GetStatus(SampleNumber* sample, unsigned long* counter, long long* time, int flag) {
    (void)sample, (void)counter, (void)time, (void)flag;
    return 0;
  }
  virtual int GetStatus(unsigned short* state, SampleNumber* sample, unsigned short* errors,
                        long* speed, unsigned long* counter, unsigned long* latched, Mask* tracks,
                        int flag) {
    (void)state, (void)sample, (void)errors, (void)speed, (void)counter, (void)latched,
        (void)tracks, (void)flag;
    return 0;
  }
  virtual SampleNumber GetThresholdSample(int track) {
    (void)track;
    return SampleNumber(0);
  }
  virtual int SetThresholdLevel(unsigned long level) {
    (void)level;
    return 0;
  }
  virtual void SetSyncMarkTriggerMode(int mode) { (void)mode; }
  virtual int InstalledAESChannels() { return 0; }
  virtual int InstalledTDIFChannels() { return 0; }
  virtual int InstalledADATChannels() { return 0; }
  virtual int InstalledMADIChannels() { return 0; }
  virtual int InstalledAnalogBits() { return 0; }
  virtual int InstalledMaxSampleRateAES() { return 0; }
  virtual int InstalledMaxSampleRateTDIF() { return 0; }
  virtual int InstalledMaxSampleRateADAT() { return 0; }
  virtual int InstalledMaxSampleRateMADI() { return 0; }
  virtual int InstalledMaxSampleRateAnalogIn() { return 0; }
  virtual int InstalledMaxSampleRateAnalogOut() { return 0; }
  virtual int Is48kHzCapable() { return 0; }
  virtual int Is96kHzCapable() { return 0; }
  virtual int Is192kHzCapable() { return 0; }
  virtual unsigned long GetMinimumVCOFreq() { return 0; }
  virtual unsigned long GetMaximum24TrackVCOFreq() { return 0; }
  virtual unsigned long GetMaximumVCOFreq() { return 0; }
  virtual unsigned long GetMinimumScrubFreq() { return 0; }
  virtual unsigned long GetMaximumScrubFreq() { return 0; }
  virtual int SetPlaybackTracks(int a, int b, Mask tracks) {
    (void)a, (void)b, (void)tracks;
    return 0;
  }
  virtual int SetSampleCount(SampleNumber a, SampleNumber b, SampleNumber c) {
    (void)a, (void)b, (void)c;
    return 0;
  }
  virtual int Direction(unsigned char forward) {
    (void)forward;
    return 0;
  }
  virtual int XfadeTime(unsigned long a, unsigned long b, unsigned long c, unsigned long d,
                        unsigned long e, unsigned long f) {
    (void)a, (void)b, (void)c, (void)d, (void)e, (void)f;
    return 0;
  }
  virtual int CancelAutoPunch() { return 0; }
  virtual int ResetAndHold() { return 0; }
  virtual int WriteVerify(int on) {
    (void)on;
    return 0;
  }
  // Bits of a sample in the audio files (16 or 24); kept for SampleSize().
  virtual int SampleSize(int bits) {
    sampleSize = bits;
    return 0;
  }
  virtual int EnableCompensation(int on) {
    (void)on;
    return 0;
  }
  virtual int EnableCompression(int on) {
    (void)on;
    return 0;
  }
  virtual int MuteAnalogIO(int on) {
    (void)on;
    return 0;
  }
  virtual int SetAnalogInputLevel(int level) {
    (void)level;
    return 0;
  }
  virtual int SetAnalogOutputLevel(int level) {
    (void)level;
    return 0;
  }
  virtual int IORouting(int* in, int* out) {
    (void)in, (void)out;
    return 0;
  }
  virtual int EightBusMode(int on) {
    (void)on;
    return 0;
  }
  virtual int SetSampleRate(int rate, int a, unsigned int* b) {
    (void)rate, (void)a, (void)b;
    return 0;
  }
  virtual int SelectVCOFreq(unsigned long freq, int a) {
    (void)freq, (void)a;
    return 0;
  }
  virtual int Cue(unsigned char a, unsigned char b, unsigned long c) {
    (void)a, (void)b, (void)c;
    return 0;
  }
  virtual int Arm(SampleNumber at, Mask a, Mask b, Mask c) {
    (void)at, (void)a, (void)b, (void)c;
    return 0;
  }
  virtual int Go(unsigned long counter) {
    (void)counter;
    return 0;
  }
  virtual int Pause(SampleNumber at) {
    (void)at;
    return 0;
  }
  virtual int Jog(unsigned long a, unsigned long b) {
    (void)a, (void)b;
    return 0;
  }
  virtual int ScrubbingUpdate(Mask tracks) {
    (void)tracks;
    return 0;
  }
  virtual int Slip(Mask tracks, int samples, unsigned short* a) {
    (void)tracks, (void)samples, (void)a;
    return 0;
  }
  virtual int SlipAndCue(Mask tracks, SampleNumber at) {
    (void)tracks, (void)at;
    return 0;
  }
  virtual int ReadCounter(unsigned long* counter) {
    (void)counter;
    return 0;
  }
  virtual int GetSyncTime(unsigned long* counter, SampleNumber* sample) {
    (void)counter, (void)sample;
    return 0;
  }
  virtual int StartSMPTEOut(SampleNumber at) {
    (void)at;
    return 0;
  }
  virtual int StartSMPTE(int on) {
    (void)on;
    return 0;
  }
  virtual void Dump(unsigned long what) { (void)what; }
  virtual void DebugHardwareRegisters() {}
  virtual int ReadHardwareRegister(int a, int b, int* value, int c) {
    (void)a, (void)b, (void)value, (void)c;
    return 0;
  }
  virtual int WriteHardwareRegister(int a, int b, int value, int c) {
    (void)a, (void)b, (void)value, (void)c;
    return 0;
  }
  virtual int ReadHardwareVersion(int a) {
    (void)a;
    return 0;
  }
  virtual int ProgramHardware(int a, char const* path) {
    (void)a, (void)path;
    return 0;
  }
  virtual int ProgramHardwareStatus(int a) {
    (void)a;
    return 0;
  }

  // Brings up the DSP board driver and the clock chip (each unless it
  // exists) and makes the device: forcedChoice 1 the board's, any other
  // non-zero value this default, 0 the board's when a board was found
  // (AudioVelmoretta.cpp).
  static Audio* Create(int forcedChoice);
  // What the bring-up answered: 0, or the first failure.
  int CreateStatus() const { return status; }
  void CreateStatus(int firstFailure) { status = firstFailure; }

  int SampleSize() const { return sampleSize; }

 protected:
  int32_t status = 0;  // the first failing bring-up status

 private:
  int sampleSize = 16;
};

// Null until the engine has created the device.
extern Audio* theAudio;
