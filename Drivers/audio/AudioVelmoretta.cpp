// The audio device over the DSP boards, and the bring-up that chooses
// between it and the default device.
#include "Drivers/audio/AudioVelmoretta.h"

#include <utility>

#include "Drivers/sync/Kelchip.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/t31lib/T31.h"
#include "RTXDebug.h"

// Chooses the audio device at start-up, then carries out its operations by forwarding them to one
// of three global objects: theJR37, thePB9 or theSPC. Create looks for boards, starts the clock
// chip if no chip object exists, and stores the first non-zero status in the device it returns.
// Most forwarding goes through OnBoard and OnChip, which test the pointer on each call and give a
// fallback when it is null. The hardware register and version methods instead pick their target by
// a space number.
Audio* Audio::Create(int forcedChoice) {
  int status = 0;
  // Detection gets status by address, so a failure it reports is already in place when the chip's
  // own status is considered.
  bool const board = T31BoardsFound(&status);
  if (board) Printf("Audio: Velmoretta found\n");
  if (thePB9 == nullptr) {
    int const chip = Kelchip::Create()->Initialize();
    // The earlier failure wins: 3 from the boards and 5 from the chip leaves 3, while 0 and 5
    // gives 5.
    if (status == 0) status = chip;
  }
  // A forced choice overrides detection: 1 gives the board's device even when no board was found,
  // 2 gives the default even when one was, and 0 follows what was found.
  int const choice = forcedChoice != 0 ? forcedChoice : (board ? 1 : 0);
  Audio* device = nullptr;
  if (choice == 1) {
    device = new AudioVelmoretta();
    Printf("Audio: Using Velmoretta\n");
  } else {
    device = new Audio();
    Printf("Audio: Using default (no sound cards found)\n");
  }
  // A failed bring-up does not stop the device from being made; the caller learns of it from
  // Initialize or CreateStatus. By now the Audio constructor has already set theAudio.
  device->CreateStatus(status);
  return device;
}

namespace {

// The driver's answer, or `fallback` when there is no board driver.
template <typename F>
auto OnBoard(decltype(std::declval<F>()(std::declval<T31&>())) fallback, F f) {
  // F is deduced from the lambda alone. The fallback takes the type that the lambda returns for a
  // T31, so a literal such as 0 is converted to it on entry and both arms of the conditional
  // agree.
  return theJR37 != nullptr ? f(*theJR37) : fallback;
}

// The same pattern for the clock chip: the lambda runs only when thePB9 is set, and the pointer is
// looked up again on each call.
template <typename F>
auto OnChip(decltype(std::declval<F>()(std::declval<Kelchip&>())) fallback, F f) {
  return thePB9 != nullptr ? f(*thePB9) : fallback;
}

}  // namespace

// Without a board driver this is 0, not the base device's 24, and IsTrackValid then refuses every
// track.
int AudioVelmoretta::NumTracks() const {
  return OnBoard(0, [](T31& t) { return t.NumTracks(); });
}

// Audio::Settle asks this through theAudio before it sleeps; with no driver the answer is false,
// so the settling time is slept in full.
bool AudioVelmoretta::SettlesAtOnce() const {
  return theJR37 != nullptr && theJR37->SettlesAtOnce();
}

// Tracks count from 0: with 24 tracks, 0 to 23 pass while -1 and 24 fail.
int AudioVelmoretta::IsTrackValid(int track) const { return track >= 0 && track < NumTracks(); }

int AudioVelmoretta::DelayChainSamples() const {
  return OnBoard(0, [](T31& t) { return t.DelayChainSamples(); });
}

AudioVelmoretta::Mask AudioVelmoretta::PlayTracks() const {
  return OnBoard(Mask(), [](T31& t) { return t.PlayTracks(); });
}

AudioVelmoretta::Mask AudioVelmoretta::RecordTracks() const {
  return OnBoard(Mask(), [](T31& t) { return t.RecordTracks(); });
}

SampleNumber AudioVelmoretta::EditBoundary(SampleNumber sample, int mode) const {
  // Capturing by reference is fine because OnBoard calls the lambda before it returns. With no
  // driver the caller gets its own position back.
  return OnBoard(sample, [&](T31& t) { return t.EditBoundary(sample, mode); });
}

SampleNumber AudioVelmoretta::CueBoundary(SampleNumber sample, int mode) const {
  return OnBoard(sample, [&](T31& t) { return t.CueBoundary(sample, mode); });
}

unsigned long AudioVelmoretta::GoBoundary(unsigned long counter, int mode) const {
  return OnBoard(counter, [&](T31& t) { return t.GoBoundary(counter, mode); });
}

// Both values are changed in place, so with no driver they stay as the caller set them.
void AudioVelmoretta::AdjustCueAndGoBoundary(SampleNumber* sample, unsigned long* counter,
                                             int mode) const {
  if (theJR37 != nullptr) theJR37->AdjustCueAndGoBoundary(sample, counter, mode);
}

// The fallbacks of this method and the next two are the base device's 1, 1 and 1000 rather than 0.
int AudioVelmoretta::InterleaveFactor(unsigned long sampleRate) const {
  return OnBoard(1, [&](T31& t) { return t.InterleaveFactor(sampleRate); });
}

int AudioVelmoretta::MaxJogFactor() const {
  return OnBoard(1, [](T31& t) { return t.MaxJogFactor(); });
}

int AudioVelmoretta::CounterFrequencyAdjustment() const {
  return OnBoard(1000, [](T31& t) { return t.CounterFrequencyAdjustment(); });
}

int AudioVelmoretta::PreFadeNonSeamlessPunch() const {
  return OnBoard(false, [](T31& t) { return t.PreFadeNonSeamlessPunch(); });
}

int AudioVelmoretta::ReadCommandBuffer() {
  return OnBoard(0, [](T31& t) { return t.ReadCommandBuffer(); });
}

// The board number goes to the driver as given. With no driver the outputs are not written, so the
// caller should set them beforehand.
int AudioVelmoretta::GetStatus(SampleNumber* position, unsigned long* a, long long* time,
                               int board) {
  return OnBoard(0, [&](T31& t) { return t.GetStatus(position, a, time, board); });
}

// The last argument is ignored and the driver is passed 0 in its place, unlike the shorter
// overload, which hands its board number on.
int AudioVelmoretta::GetStatus(unsigned short* state, SampleNumber* position,
                               unsigned short* headroom, long* meters, unsigned long* a,
                               unsigned long* b, Mask* flags, int) {
  return OnBoard(
      0, [&](T31& t) { return t.GetStatus(state, position, headroom, meters, a, b, flags, 0); });
}

SampleNumber AudioVelmoretta::GetThresholdSample(int track) {
  return OnBoard(SampleNumber(), [&](T31& t) { return t.GetThresholdSample(track); });
}

int AudioVelmoretta::SetThresholdLevel(unsigned long level) {
  return OnBoard(0, [&](T31& t) { return t.SetThresholdLevel(level); });
}

void AudioVelmoretta::SetSyncMarkTriggerMode(int mode) {
  if (theJR37 != nullptr) theJR37->SetSyncMarkTriggerMode(mode);
}

// From here through GetMaximumVCOFreq the answers come from the chip object, not the board driver:
// they are 0 when thePB9 is null, even if theJR37 exists.
int AudioVelmoretta::InstalledAESChannels() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledChannelsAES(); });
}

int AudioVelmoretta::InstalledTDIFChannels() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledChannelsTDIF(); });
}

int AudioVelmoretta::InstalledADATChannels() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledChannelsADAT(); });
}

int AudioVelmoretta::InstalledMADIChannels() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledChannelsMADI(); });
}

int AudioVelmoretta::InstalledAnalogBits() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledAnalogBits(); });
}

int AudioVelmoretta::InstalledMaxSampleRateAES() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateAES(); });
}

int AudioVelmoretta::InstalledMaxSampleRateTDIF() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateTDIF(); });
}

int AudioVelmoretta::InstalledMaxSampleRateADAT() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateADAT(); });
}

int AudioVelmoretta::InstalledMaxSampleRateMADI() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateMADI(); });
}

int AudioVelmoretta::InstalledMaxSampleRateAnalogIn() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateAnalogIn(); });
}

int AudioVelmoretta::InstalledMaxSampleRateAnalogOut() {
  return OnChip(0, [](Kelchip& k) { return k.InstalledMaxSampleRateAnalogOut(); });
}

int AudioVelmoretta::Is48kHzCapable() {
  return OnChip(false, [](Kelchip& k) { return k.Is48kHzCapable(); });
}

int AudioVelmoretta::Is96kHzCapable() {
  return OnChip(false, [](Kelchip& k) { return k.Is96kHzCapable(); });
}

int AudioVelmoretta::Is192kHzCapable() {
  return OnChip(false, [](Kelchip& k) { return k.Is192kHzCapable(); });
}

unsigned long AudioVelmoretta::GetMinimumVCOFreq() {
  return OnChip(0L, [](Kelchip& k) { return k.GetMinimumVCOFreq(); });
}

unsigned long AudioVelmoretta::GetMaximum24TrackVCOFreq() {
  return OnChip(0L, [](Kelchip& k) { return k.GetMaximum24TrackVCOFreq(); });
}

unsigned long AudioVelmoretta::GetMinimumScrubFreq() {
  return OnChip(0L, [](Kelchip& k) { return k.GetMinimumScrubFreq(); });
}

unsigned long AudioVelmoretta::GetMaximumScrubFreq() {
  return OnChip(0L, [](Kelchip& k) { return k.GetMaximumScrubFreq(); });
}

unsigned long AudioVelmoretta::GetMaximumVCOFreq() {
  return OnChip(0L, [](Kelchip& k) { return k.GetMaximumVCOFreq(); });
}

int AudioVelmoretta::SetPlaybackTracks(int count, int live, Mask tracks) {
  return OnBoard(0, [&](T31& t) { return t.SetPlaybackTracks(count, live, tracks); });
}

int AudioVelmoretta::SetSampleCount(SampleNumber start, SampleNumber end, SampleNumber length) {
  return OnBoard(0, [&](T31& t) { return t.SetSampleCount(start, end, length); });
}

int AudioVelmoretta::Direction(unsigned char forward) {
  return OnBoard(0, [&](T31& t) { return t.Direction(forward); });
}

int AudioVelmoretta::XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1,
                               unsigned long b2, unsigned long c1, unsigned long c2) {
  return OnBoard(0, [&](T31& t) { return t.XfadeTime(a1, a2, b1, b2, c1, c2); });
}

int AudioVelmoretta::CancelAutoPunch() {
  return OnBoard(0, [](T31& t) { return t.CancelAutoPunch(); });
}

int AudioVelmoretta::ResetAndHold() {
  return OnBoard(0, [](T31& t) { return t.ResetAndHold(); });
}

int AudioVelmoretta::WriteVerify(int on) {
  return OnBoard(0, [&](T31& t) { return t.WriteVerify(on); });
}

int AudioVelmoretta::SampleSize(int bits) {
  // The qualified call stores the size in the base class first, so Audio's SampleSize() reports it
  // even with no driver. This class's overload hides that one, so read the size through an Audio
  // pointer or reference.
  Audio::SampleSize(bits);
  return OnBoard(0, [&](T31& t) { return t.SampleSize(bits); });
}

int AudioVelmoretta::EnableCompensation(int on) {
  return OnBoard(0, [&](T31& t) { return t.EnableCompensation(on); });
}

int AudioVelmoretta::EnableCompression(int on) {
  return OnBoard(0, [&](T31& t) { return t.EnableCompression(on); });
}

// Any non-zero value disables the chip's hybrids and 0 enables them again. The result is 0 with or
// without a chip, as it is for the two analog level setters and EightBusMode.
int AudioVelmoretta::MuteAnalogIO(int mute) {
  if (thePB9 != nullptr) mute ? thePB9->DisableHybrids() : thePB9->EnableHybrids();
  return 0;
}

int AudioVelmoretta::SetAnalogInputLevel(int level) {
  if (thePB9 != nullptr) thePB9->SetAnalogInputLevel(level);
  return 0;
}

int AudioVelmoretta::SetAnalogOutputLevel(int level) {
  if (thePB9 != nullptr) thePB9->SetAnalogOutputLevel(level);
  return 0;
}

int AudioVelmoretta::IORouting(int* inputs, int* outputs) {
  return OnBoard(0, [&](T31& t) { return t.IORouting(inputs, outputs); });
}

int AudioVelmoretta::EightBusMode(int on) {
  if (thePB9 != nullptr) thePB9->EightBusMode(on);
  return 0;
}

// The multiplier is handed to the chip before the range. A null result is allowed, since scratch
// then takes its place; with no chip, *result is left untouched.
int AudioVelmoretta::SetSampleRate(int range, int speedMultiplier, unsigned int* result) {
  if (thePB9 == nullptr) return 0;
  thePB9->SetSpeedMultiplier(speedMultiplier);
  unsigned int scratch = 0;
  thePB9->SetSampleRateRange(range, result != nullptr ? result : &scratch);
  return 0;
}

int AudioVelmoretta::SelectVCOFreq(unsigned long rate, int lockSpeed) {
  // Only the low 16 bits of the chip's answer are kept: 0x12345 comes back as 0x2345. The result
  // is therefore never negative.
  return OnChip(0, [&](Kelchip& k) { return k.SelectVCOFreq(rate, lockSpeed) & 0xFFFF; });
}

// From here through StartSMPTE the arguments go to the driver unchanged and its status comes back.
// A 0 is also the answer with no driver, so it does not prove that the boards acted.
int AudioVelmoretta::Cue(unsigned char track, unsigned char listIndex, unsigned long offset) {
  return OnBoard(0, [&](T31& t) { return t.Cue(track, listIndex, offset); });
}

int AudioVelmoretta::Arm(SampleNumber at, Mask first, Mask second, Mask third) {
  return OnBoard(0, [&](T31& t) { return t.Arm(at, first, second, third); });
}

int AudioVelmoretta::Go(unsigned long counter) {
  return OnBoard(0, [&](T31& t) { return t.Go(counter); });
}

int AudioVelmoretta::Pause(SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.Pause(at); });
}

int AudioVelmoretta::Jog(unsigned long factor, unsigned long counter) {
  return OnBoard(0, [&](T31& t) { return t.Jog(factor, counter); });
}

int AudioVelmoretta::ScrubbingUpdate(Mask tracks) {
  return OnBoard(0, [&](T31& t) { return t.ScrubbingUpdate(tracks); });
}

int AudioVelmoretta::Slip(Mask tracks, int amount, unsigned short* result) {
  return OnBoard(0, [&](T31& t) { return t.Slip(tracks, amount, result); });
}

int AudioVelmoretta::SlipAndCue(Mask tracks, SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.SlipAndCue(tracks, at); });
}

// Without a driver *counter is not written, so give it a value before the call.
int AudioVelmoretta::ReadCounter(unsigned long* counter) {
  return OnBoard(0, [&](T31& t) { return t.ReadCounter(counter); });
}

int AudioVelmoretta::GetSyncTime(unsigned long* time, SampleNumber* at) {
  return OnBoard(0, [&](T31& t) { return t.GetSyncTime(time, at); });
}

int AudioVelmoretta::StartSMPTEOut(SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.StartSMPTEOut(at); });
}

int AudioVelmoretta::StartSMPTE(int on) {
  return OnBoard(0, [&](T31& t) { return t.StartSMPTE(on); });
}

void AudioVelmoretta::DebugHardwareRegisters() {
  if (thePB9 != nullptr) thePB9->DebugKelchipRegisters(0, 23);
}

namespace {

// The board's debug register spaces: 2 to 4, read and write codes each.
int DebugSpace(int space, bool write, int reg, unsigned long* value) {
  // Space 2 gives code 0 to read and 1 to write, space 3 gives 2 and 3, space 4 gives 4 and 5. A
  // space below 2 would wrap to a huge unsigned code, so callers select the space first.
  unsigned long const code = static_cast<unsigned long>(2 * (space - 2) + (write ? 1 : 0));
  return OnBoard(0, [&](T31& t) { return t.Debug(code, static_cast<unsigned long>(reg), value); });
}

}  // namespace

int AudioVelmoretta::ReadHardwareRegister(int space, int reg, int* value, int board) {
  // A null value ends the call with 0 before any space is looked at.
  if (value == nullptr) return 0;
  switch (space) {
    case 0:
      // The driver keeps 7 bits of the register: one past the chip's would
      // read another.
      if (reg < 0 || reg >= Kelchip::kRegisters) return -1;
      // Reads of this space go through the board driver, while WriteHardwareRegister uses the chip
      // object, so the two directions depend on different objects being present.
      return OnBoard(0, [&](T31& t) { return t.ReadKelchip(reg, value, board); });
    case 2:
    case 3:
    case 4: {
      // The driver works on an unsigned long, which can be wider than the caller's int, hence the
      // local copy. It starts from *value, so with no driver the caller's number comes back
      // unchanged.
      unsigned long v = static_cast<unsigned long>(*value);
      int const status = DebugSpace(space, false, reg, &v);
      *value = static_cast<int>(v);
      return status;
    }
    case 5: return theSPC != nullptr ? theSPC->ReadSPC(reg, value) : 0;
    case 6: return theSPC != nullptr ? theSPC->ReadMADI(reg, value) : 0;
    // Space 1 has a version but no registers here, so it ends up in this branch too, with *value
    // untouched.
    default: return 0;
  }
}

int AudioVelmoretta::WriteHardwareRegister(int space, int reg, int value, int board) {
  switch (space) {
    case 0: return thePB9 != nullptr ? thePB9->WriteKelchip(reg, value, board) : 0;
    case 2:
    case 3:
    case 4: {
      // The driver takes a pointer for writes as well; whatever it leaves in this copy is dropped
      // and only the status is returned.
      unsigned long v = static_cast<unsigned long>(value);
      return DebugSpace(space, true, reg, &v);
    }
    case 5: return theSPC != nullptr ? theSPC->WriteSPC(reg, value) : 0;
    case 6: return theSPC != nullptr ? theSPC->WriteMADI(reg, value) : 0;
    default: return 0;
  }
}

// Each version starts at 0, so a missing object and an unknown space both answer 0.
int AudioVelmoretta::ReadHardwareVersion(int space) {
  switch (space) {
    case 0: {
      // The chip's version register, as its initialisation read it.
      int version = 0;
      if (thePB9 != nullptr) thePB9->Read(7, &version, 0);
      // Just the low byte counts: 0x1A3 gives 0xA3. The MADI version below is cut the same way,
      // while the F-chip's already arrives as a byte.
      return version & 0xFF;
    }
    case 1: {
      unsigned char version = 0;
      if (theJR37 != nullptr) theJR37->GetFchipVersion(&version);
      return version;
    }
    case 6: {
      unsigned long version = 0;
      if (theSPC != nullptr) theSPC->GetMADIVersion(&version);
      return static_cast<int>(version & 0xFF);
    }
    default: return 0;
  }
}

int AudioVelmoretta::ProgramHardware(int space, char const* path) {
  // Only the MADI card can be programmed. For another space, or without theSPC, the path is not
  // used and 0 is returned.
  if (space != 6 || theSPC == nullptr) return 0;
  return theSPC->ProgramMADICard(path);
}

int AudioVelmoretta::ProgramHardwareStatus(int space) {
  // The same test as in ProgramHardware, so a 0 may also mean that there was no card object to
  // ask.
  if (space != 6 || theSPC == nullptr) return 0;
  return theSPC->ProgramMADIStatus();
}
