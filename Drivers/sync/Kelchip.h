// The Kelchip clock and digital-I/O chip of the DSP boards: the sample
// clock's PLL, its sync reference, the NMI sources, the watchdog and the
// option-card identification. The chip's registers are reached through the
// DSP board driver's register commands (installed with SetRegisterAccess);
// every write also lands in a shadow, and read-modify-writes work on the
// shadow, never on a read-back. A board argument of -1 means every board.
#pragma once

#include <atomic>
#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/sync/AdatParameters.h"
#include "Drivers/midi/MIDIParser.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/SMPTEIn.h"

// Gives callers one object through which to choose the sample clock's reference, route digital
// audio and follow timecode, while it tracks the register contents of up to two boards. Digital
// formats work in two stages: a Configure call stores the settings, and the matching
// WriteConfigure call puts them on the hardware once that format is active or is chosen as the
// sync source. Line timecode queries go straight to the SMPTE reader, whereas MIDI timecode
// queries go through an installed table of callbacks. The reader and the semaphore are used
// through raw pointers without a null check, so they must exist before the calls that need them.
class RTXSemaphore;

class Kelchip {
 public:
  // Sizes each board's row of the shadow, so a valid register number is 0 to 95. Shadow() does no
  // range check of its own.
  static constexpr int kRegisters = 96;

  // The DSP board driver's register commands and its number of boards.
  struct RegisterAccess {
    int (*read)(int reg, int* value, int board);
    int (*write)(int reg, int value, int board);
    int (*boards)();
    // Holds the boards in reset until the MorvuLink reset line releases them.
    int (*resetAndHold)();
    // Whether the accelerator board (Velmoretta Plus) is fitted.
    int (*isVelmorettaPlus)();
  };
  // Static, so the table can be installed before a Kelchip object exists.
  static void SetRegisterAccess(RegisterAccess const& access);

  enum CardType {
    // The values run on from 0 without a gap (TDIF is 4, AES is 5, SyncIO is 7), so an entry
    // inserted in the middle would renumber those behind it.
    AnalogCard1 = 0,
    AnalogCard2,
    AnalogCard3,
    TDIFPresence,
    TDIF,
    AES,
    ADAT,
    SyncIO,
    Reserved8
  };

  // The receive set (MIDI time code in), in the order they are installed.
  struct CallbacksRX {
    int (*getCurrentTime)(SMPTE*);
    int (*getLatchTime)(SMPTE*);
    int (*isForward)();
    int (*isPlaying)();
    int (*setTrigState)(unsigned char);
    int (*setTrigHit)(unsigned char);
    int (*getTrigHit)();
    long long (*timeStamp)();
    long long (*prevTimeStamp)();
    int (*setRate)(int);
    int (*resetConsecutive)();
    long (*consecutiveCount)();
    int (*consecutiveErrors)();
  };
  // The transmit set (MIDI time code out).
  struct CallbacksTX {
    int (*setStep)(int);
    int (*setForward)();
    int (*setReverse)();
    int (*setRate)(unsigned char);
    int (*setTime)(unsigned char, unsigned char, unsigned char, unsigned char, unsigned short);
    int (*sendQuarterFrame)();
  };
  // Empty entries keep the defaults, which do nothing and return 0.
  void InstallCallbackFunctionsRX(CallbacksRX const& callbacks);
  void InstallCallbackFunctionsTX(CallbacksTX const& callbacks);
  void InstallCallbackFunctionsUpdate(int (*update)());
  // Returns a reference to the live table, so a caller that keeps it sees later changes to the
  // entries.
  CallbacksRX const& RX() const { return rx; }
  CallbacksTX const& TX() const { return tx; }

  static Kelchip* Create();
  Kelchip();
  ~Kelchip();
  // Copying is barred because a second object would share the raw pointers below and carry its own
  // shadow of the same chip; the two shadows would drift apart with the first write.
  Kelchip(Kelchip const&) = delete;
  Kelchip& operator=(Kelchip const&) = delete;

  int Initialize();
  void Shutdown();

  // ---- registers ----
  int Read(int reg, int* value, int board);
  int Write(int reg, int value, int board);
  int WriteKelchip(int reg, int value, int board) { return Write(reg, value, board); }
  int Set(int reg, int bits, int board);
  int Clear(int reg, int bits, int board);
  int MaskedSet(int reg, int mask, int value, int board);
  // The board is masked to its lowest bit to stay inside the two rows. The "every board" argument
  // -1 therefore reads board 1, because -1 & 1 is 1; pass 0 or 1 to name a board.
  int Shadow(int reg, int board) const { return static_cast<int>(shadow[board & 1][reg]); }

  // ---- identification ----
  void EnableCardID(CardType type, int board);
  void CheckInstalledBoards();
  // The channel belongs in the upper four bits of register 32, so channel 12 goes in as 0xC0 and
  // the lower four bits keep their value. Channels run from 0 to 15; the mask has no room for
  // higher ones.
  void EnableSic1Status(int channel, int board) { MaskedSet(32, 0xF0, channel << 4, board); }
  bool HasBrano() const { return true; }
  void DebugKelchipRegisters(int first, int count);
  bool Is48kHzCapable() const { return true; }
  bool Is96kHzCapable() const;
  bool Is192kHzCapable() const;
  int InstalledChannelsAES() const { return aesChannels; }
  int InstalledChannelsTDIF() const { return tdifChannels; }
  int InstalledChannelsADAT() const { return adatChannels; }
  int InstalledChannelsMADI() const { return madiChannels; }
  int InstalledAnalogBits() const { return analogBits; }
  int InstalledMaxSampleRateAES() const { return aesMax; }
  int InstalledMaxSampleRateTDIF() const { return tdifMax; }
  int InstalledMaxSampleRateADAT() const { return adatMax; }
  int InstalledMaxSampleRateAnalogIn() const { return analogMaxIn; }
  int InstalledMaxSampleRateAnalogOut() const { return analogMaxOut; }
  int InstalledMaxSampleRateMADI() const { return madiMax; }
  long GetMinimumVCOFreq() const {
    // Source 6 uses the video limit and source 4 the word clock limit; any other source, including
    // the initial -1, gets the general one. With the initial values that is 25000, 25000 and
    // 24000.
    return currentSource == 6 ? videoMin : currentSource == 4 ? wdclkMin : minVCO;
  }
  long GetMaximumVCOFreq() const;
  long GetMaximum24TrackVCOFreq() const;
  // The range the wheel may scrub in, Hz.
  long GetMinimumScrubFreq() const { return scrubMin; }
  long GetMaximumScrubFreq() const { return scrubMax; }
  long WatchdogLimit() const { return watchdogLimit; }
  int CanSMPTEFreewheel() const { return 1; }

  // ---- PLL status and watchdog ----
  int GetPLLStatus(int* locked, int* dropout);
  int PLLIsLocked();
  int DidPLLGlitch();
  void PLLGlitched() { ++glitchCount; }
  void ClearWatchdog();
  void SetWatchdog();
  void SelectDefaultWatchdog();
  int IsWatchdogActive();

  // ---- NMI sources ----
  void SetNMISource(unsigned char source, int board);
  int GetNMISource(int board);
  void SelectNMISource(int code);
  // This and the chase variant differ only in which field they read. Both fields start at 5, so
  // the two calls select the same source on board 0 until one of the fields is changed.
  void SelectDefaultNMI() { SetNMISource(defaultNMISource, 0); }
  void SelectChaseNMI() { SetNMISource(chaseNMISource, 0); }

  // ---- sample rate and PLL ----
  int StartSync(double reference, double rate, int source, int lockSpeed, int loopConstant,
                int rangeArgument);
  int SetFrequency(double reference, double rate);
  int SetFrequencyAccelerator(double reference, double rate);
  int SetFreqWithinRange(double reference, double frequency);
  void SetPLLReference(int source);
  void SetPLLTimeConstant(int lockSpeed, int loopConstant);
  void SetOversampling(int mode, int value);
  int StartTRATE(double coarseFrameFrequency, double rate);
  int SelectVCOFreq(unsigned long rate, int lockSpeed);
  int SelectVideoVCOFreq(unsigned long rate, int videoType, int allowed, int lockSpeed);
  int SelectWordclockVCOFreq(unsigned long rate, int wordclock, int allowed, int lockSpeed);
  // The range argument is ignored and no register is touched; the caller just gets 0 back. The
  // result pointer must not be null.
  void SetSampleRateRange(int, unsigned int* result) { *result = 0; }
  // Only stored: a TDIF sync already running keeps its reference, and the new value counts from
  // the next SelectTDIFSync. That method treats values below 1 as 1.
  void SetSpeedMultiplier(int m) { speedMultiplier = m; }

  int CurrentSource() const { return currentSource; }
  // A range switch changed the clock's dividers: the chase must resync. Clears it.
  int IsResyncRequested() {
    // The value is saved before the flag is cleared, since the clear would otherwise wipe the
    // answer. A request is handed out once, so a second place polling this method could take it
    // away from the chase.
    int const requested = rangeChanged;
    rangeChanged = 0;
    return requested;
  }
  // 0 no sync processor card, 1 the first generation, 2 the second.
  int SyncProcGeneration() const { return syncProcGeneration; }
  double ReferenceFrequency() const { return referenceFrequency; }
  double OutputFrequency() const { return outputFrequency; }
  int SpeedRange() const { return speedRange; }
  int LockSpeed() const { return lockSpeed; }

  // ---- sync sources ----
  int SelectSMPTESync(unsigned long rate, int smpteRate, int lockSpeed);
  int SelectSMPTEFreeSync(unsigned long rate, int smpteRate, int lockSpeed);
  void StartSMPTEIn();
  void SwitchSyncProcConfigToSMPTEIn();
  // Does nothing, so callers can switch to MIDI timecode in the same way as to SMPTE.
  void SwitchSyncProcConfigToMTCIn() {}
  int SelectVideoVSync(unsigned long rate, int videoType);
  int SelectSMPTEVideoVSync(unsigned long rate, int videoType) {
    return SelectVideoVSync(rate, videoType);
  }
  int SelectWordClockSync(unsigned long rate);
  int SelectVariableWordClockSync(unsigned long rate, unsigned long reference, int lockSpeed);
  int SelectBiphaseSync(unsigned long rate, unsigned long frequency, int lockSpeed);
  int SelectBiphaseFreeSync(unsigned long rate, unsigned long frequency, int lockSpeed);
  void StartBiphaseInFree();
  void RestartBiphaseAveraging();
  int SelectMorvuLinkSync(unsigned long rate);
  int SelectMTCSync(unsigned long rate, int smpteRate);
  void StartMTCIn();
  void RephaseSync(int on, int syncType);

  void SelectMorvuLinkMasterMode();
  void SelectMorvuLinkSlaveMode();
  void DisableMorvuLink();
  void PulseMorvuLinkReset();
  void ResetMorvuLinkSlaves();
  void EnableMorvuLinkResetNMI();
  // Measuring uses the same interrupt as the link reset, so either call has the effect of the
  // other.
  void EnableMorvuLinkMeasure() { EnableMorvuLinkResetNMI(); }
  int MorvuLinkResetAndHold();
  // The two boards of a 48-track machine start together.
  void W48SyncReset();

  // One bit decides what the BNC output carries: clear passes the input through, set puts out word
  // clock. Both calls name board 0; on board 1 the AES source routing pulses this same bit, so -1
  // would be wrong here.
  void SelectBNCOutLoopThru() { Clear(6, 0x10, 0); }
  void SelectBNCOutWordClock() { Set(6, 0x10, 0); }
  void EnableHybrids() { Set(7, 0x03, -1); }
  void DisableHybrids() { Clear(7, 0x03, -1); }
  void SetAnalogInputLevel(int level);
  void SetAnalogOutputLevel(int level);
  void EightBusMode(int on) { on ? Set(11, 0x40, -1) : Clear(11, 0x40, -1); }

  // ---- digital audio interfaces ----
  enum DigitalInFormat {
    // Each format is a separate bit, but the bits are tested in the order TDIF, AES multichannel,
    // ADAT, and the first match wins. With 0x0C, for example, the tracks are routed to TDIF
    // although the ADAT bit is set too.
    kFormatADAT = 0x04,
    kFormatTDIF = 0x08,
    kFormatAESMulti = 0x10,
    kFormatMADI = 0x20
  };
  int SelectAESSync();
  // The rate and timecode arguments are ignored; the clock comes from the AES input in the same
  // way as with plain AES sync.
  int SelectSMPTEDigitalSync(unsigned long, int, int) { return SelectAESSync(); }
  // The deselect calls share one body. They make no change to the input routing themselves, so the
  // routing stays until another format is selected or the tracks are routed again.
  void DeSelectAESSync() { SelectDefaultWatchdog(); }
  void DeSelectAESMultiSync() { SelectDefaultWatchdog(); }
  void DeSelectTDIFSync() { SelectDefaultWatchdog(); }
  void DeSelectADATSync() { SelectDefaultWatchdog(); }
  void DeSelectMADISync() { SelectDefaultWatchdog(); }
  void SelectAESIn(int) {}
  int SetAESSampleRate(unsigned long rate, int flag);
  int GetAESInFormat();
  int GetAESInStatus(int* rate, int* emphasis, int pair);
  int GetAESInLockStatus(int pair);
  void SelectAESStatusChannelPair(int pair);
  void SetAESTracks(int in1, int in2, int out1, int out2, int flag);
  void SetAESInputSource(int first, int last);
  void SetAESOutputSource(int first, int last);
  void ConfigureAESMulti(int pair);
  void WriteConfigureAESMulti();
  int SelectAESMultiSync();
  // AES multichannel and TDIF share the same indicator bits, so whichever of the two setters runs
  // last decides the rate and emphasis shown for both.
  int SetAESMultiSampleRate(unsigned long rate, int emphasis) {
    return SetDigitalOutIndicators(rate, emphasis);
  }

  int SelectTDIFSync(unsigned long rate, int clockSource);
  // The arguments ending in 48 are for the second board and the others for the first. They are
  // kept even while TDIF is not the active format, and reach the chip when it becomes so.
  void ConfigureTDIF(int samplePoint, int samplePoint48, int trackGroup, int trackGroup48,
                     int rephase, int rephase48);
  void WriteConfigureTDIF();
  int EnableTDIFOut();
  int SetTDIFSampleRate(unsigned long rate, int emphasis) {
    return SetDigitalOutIndicators(rate, emphasis);
  }
  // The emphasis pointer may be null when only the rate is wanted. A rate of 0 means the receiver
  // gave the one code that has no rate assigned.
  unsigned short GetTDIFInSampleRate(int* emphasis);

  int SelectADATSync(unsigned long rate);
  void ConfigureADAT(AdatParameters board0, AdatParameters board1);
  void WriteConfigureADAT();

  int SelectMADISync(unsigned long rate, int divisor);
  void ConfigureMADI(int channel);
  void WriteConfigureMADI();
  int EnableMADIOut();
  void SetMADISampleRate(unsigned long rate, int emphasis);
  unsigned long GetMADIInSampleRate(int* emphasis);

  void MultiTrackDigitalInFormat(int flags);
  void SetDigitalTracks(ChannelMaskTemplate<PhysicalChannelMaskType> mask);
  int SetDigitalOutIndicators(unsigned long rate, int emphasis);
  int DigitalInFormat() const { return digitalInFormat; }
  // Returns the mask as it was applied: if SetDigitalTracks got an invalid mask, this shows all
  // tracks instead.
  ChannelMaskTemplate<PhysicalChannelMaskType> GetDigitalTracks() const { return digitalTracks; }
  // The digital-input track preference the sync masters keep here.
  void DigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
    // Only remembered here. Routing follows SetDigitalTracks, which neither reads nor changes this
    // preference.
    digitalInTracksPref = mask;
  }
  ChannelMaskTemplate<LogicalChannelMaskType> DigitalInTracksPref() const {
    return digitalInTracksPref;
  }

  // ---- timecode input ----
  int ReadCurrentSMPTEInTime(SMPTE* value);
  // The reader's direction is 1 for forward and 2 for stopped. Any other value, such as 0,
  // therefore counts as playing but not forward, which is how reverse play shows up in these two
  // queries.
  int SMPTEInIsPlaying() const { return smpteIn->GetDirection() != 2; }
  int SMPTEInIsForward() const { return smpteIn->GetDirection() == 1; }
  int SMPTEInIsDropFrame() const { return smpteIn->GetDropFrameFlag(); }
  int SMPTEInIsColorFrame() const { return smpteIn->GetColorFrameFlag(); }
  int SMPTEInIsValid() const { return smpteIn->GetValidSpeedFlag(); }
  long long GetSMPTEInSysTimeStamp() const { return smpteIn->GetSysTimeStamp(); }
  long long GetSMPTEInPreviousSysTimeStamp() const { return smpteIn->GetPrevSysTimeStamp(); }
  int GetSMPTEInRate() const { return smpteIn->GetSMPTEInRate(); }
  void SMPTEInResetConsecutiveFramesCount() { smpteIn->ResetConsecutiveFramesCount(); }
  long SMPTEInConsecutiveFramesCount() const { return smpteIn->ConsecutiveFramesCount(); }
  int SMPTEInConsecutiveFrameErrors() const { return smpteIn->ConsecutiveFrameErrors(); }
  void SetSMPTETrigger();
  void HoldSMPTETrigger();
  void ClearSMPTETrigger();
  // Reduces the reader's trigger value to 0 or 1, so callers can compare it with 1.
  int DidSMPTETriggerHit() const { return smpteIn->GetTrigHit() != 0; }
  int ReadLatchedSMPTEInTime(SMPTE* value);
  void SetSMPTEIn() {}

  // ---- timecode output ----
  int SetSMPTEOutTime(SMPTE time, int direction, unsigned short boundary);
  int SetSMPTEOutRate(int code, unsigned long sampleRate);
  int SetSMPTEOutStep(signed char step);
  // Reads an atomic, so no lock is needed against a thread that changes the step.
  int GetSMPTEOutStep() const { return smpteOutStep; }
  int EnableSMPTEOut();
  int DisableSMPTEOut();
  int SetSMPTEOutForward(unsigned short forward);
  int EnableSMPTEOutInt();
  int DisableSMPTEOutInt();
  int GetLastFrameOutSysTime(long long* time) const;

  // ---- MIDI time code ----
  int SetMTCMIDIInPort(short port) const;
  int ReadCurrentMTCInTime(SMPTE* value);
  int ReadLatchedMTCInTime(SMPTE* value);
  int MTCInIsPlaying();
  int MTCInIsForward();
  // The MIDI timecode calls go through the receive table. As long as the default callbacks are in
  // place they answer 0, which a caller cannot tell from a genuine zero time stamp or count.
  long long GetMTCInSysTimeStamp() { return rx.timeStamp(); }
  long long GetMTCInPreviousSysTimeStamp() { return rx.prevTimeStamp(); }
  int SetMTCInRate(int code) { return rx.setRate(code); }
  int MTCInResetConsecutiveFramesCount() { return rx.resetConsecutive(); }
  long MTCInConsecutiveFramesCount() { return rx.consecutiveCount(); }
  int MTCInConsecutiveFrameErrors() { return rx.consecutiveErrors(); }
  void SetMTCTrigger();
  void ClearMTCTrigger();
  int DidMTCTriggerHit() { return rx.getTrigHit() != 0; }
  int SetMTCOutTime(SMPTE time, int direction, unsigned short flag);
  int SetMTCOutStep(short step);
  int SetMTCOutRate(int code);
  int SetMTCOutForward(unsigned short forward);
  int EnableMTCOut();
  int DisableMTCOut();
  int IsMTCOutEnabled() const;

  void ToggleSMPTFRM();
  void SetMIDIFRMtoDisabled();
  void SetMIDIFRMtoByteTriggered();
  // MIDI traffic runs over the machine control's MIDI serial port, not here.
  int ReadMIDIPort(short, TimedMIDIMessage*) { return 0; }
  // The message is dropped and 0 is returned.
  int WriteMIDIPort(short, MIDIMessage const&) { return 0; }
  int WriteMIDIPort(short, SystemExclusive const&);

  // ---- interrupts ----
  int HandleInterrupt(unsigned char flags, long long time, unsigned long status,
                      unsigned char* data);

  SMPTEIn* GetSMPTEIn() { return smpteIn; }
  SMPTEOut* GetSMPTEOut() { return smpteOut; }
  bool FreeBiphase() const { return freeBiphase != 0; }

 private:
  int Boards() const;
  // The header only declares this template, so calls belong in the source file that holds its
  // body; a call from elsewhere would normally fail to link.
  template <class F>
  int ForBoards(int board, F f);
  void SetLevel(int level, int bit, int reg);
  // Polls register 0 of a board after a status strobe: 0 ready, a receiver
  // error 1-7, or -1 when neither came within 25 ms.
  int PollAESStatus(int board);
  // The format goes straight to Printf and must take exactly three integers, in the order sample
  // point, track group, rephase flag.
  void WriteConfigureTDIFBoard(int board, int samplePoint, int trackGroup, int rephase,
                               char const* format);
  void RouteDigitalInput(ChannelMaskTemplate<PhysicalChannelMaskType> const& mask, int board);

  // One row per board, zero at the start whatever the chip holds. The shadow is needed because
  // some registers read back something else than was written: register 2 takes clock selection
  // bits but returns AES channel status. A write that bypassed this class would leave the shadow
  // stale, and the next masked change would undo it.
  uint32_t shadow[2][kRegisters] = {};
  int hardwareVersion = 0;
  int lockCount = 0;
  int glitchCount = 0;
  int dropoutFilter = 1000;
  int lastDog = -1;
  // The default and chase sources both start at 5.
  unsigned char savedNMISource = 0, defaultNMISource = 5, chaseNMISource = 5;
  int freeBiphase = 0;
  // The quarter-frame interrupt's thread counts and stamps them while the
  // controller's task sets the time code out (and its step) and reads them.
  std::atomic<long long> lastFrameOutTime{0};
  std::atomic<long> quarterFrameCount{0};

  // A count of 0 means that the interface is not there; EnableTDIFOut and EnableMADIOut then
  // return 0 without touching anything.
  int aesChannels = 0, tdifChannels = 0, adatChannels = 0, madiChannels = 0;
  int aesMax = 0, tdifMax = 0, adatMax = 0, madiMax = 0, analogMaxIn = 0, analogMaxOut = 0;
  int analogBits = 0;
  int analogCardID[6] = {};
  int syncIOInstalled = 0, syncProcGeneration = 0, biphaseInstalled = 0;

  long minVCO = 24000, maxVCO = 51000, max24TrackVCO = 51000;
  long videoMin = 25000, videoMax = 55000, wdclkMin = 25000, wdclkMax = 60000;
  long scrubMin = 1502, scrubMax = 51000;
  long watchdogLimit = 50000;

  // -1 stands for no source chosen yet and matches none of the special cases in the VCO limits.
  int currentSource = -1;
  int rangeArgument = 1;
  int lockSpeed = 0;
  double referenceFrequency = 0, outputFrequency = 0;
  int speedRange = 0;
  // Used as a divisor, so it starts at 1.
  int speedMultiplier = 1;
  int rangeChanged = 0;
  int lastRawDivide = 0, lastSpeedMode = 0;
  int previousSource = 0, newSource = 0;

  std::atomic<int> smpteOutStep{0};
  // Starts with no format bit set: Configure calls then only store their values, while track
  // routing falls through to its MADI branch.
  int digitalInFormat = 0;
  int aesMultiPair = 0;
  // Index 0 is the first board and index 1 the second.
  int tdifSamplePoint[2] = {}, tdifTrackGroup[2] = {}, tdifRephase[2] = {};
  AdatParameters adat[2];
  int madiChannel = 0;
  // Physical tracks as last routed. The preference below uses the logical mask type, so the two
  // cannot be mixed up without a compile error unless a conversion exists.
  ChannelMaskTemplate<PhysicalChannelMaskType> digitalTracks;
  ChannelMaskTemplate<LogicalChannelMaskType> digitalInTracksPref;
  // Starts null, yet both AES status queries wait on it unchecked, so it has to be created before
  // either is called. It keeps one query from changing the channel selection while another is
  // reading.
  RTXSemaphore* aesSem = nullptr;

  CallbacksRX rx;
  CallbacksTX tx;
  // Has no initial value here, so it must be assigned before it is called.
  int (*update)();

  // The inline timecode queries above dereference this without a check; it must stay valid for as
  // long as they may be called.
  SMPTEIn* smpteIn;
  SMPTEOut* smpteOut;
  MIDIParser* parser;
};

extern Kelchip* thePB9;
