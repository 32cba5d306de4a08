// The recording engine object: what the rest of the machine asks of it.
#include "engine/QD6.h"

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "file/filelib/records/FileSystem.h"
#include "engine/EngineShared.h"

// Serves as the engine for a machine without boards, where most requests are logged, their last
// value is kept, and 0 is returned as success. Positions and directions go on to the listener, and
// clock settings go to theSynchronizer and audio settings to theAudio when those exist. A rate
// change is the longest path: it rebuilds the valid range, passes the rates on, recomputes the
// installed tracks, then chooses the playback tracks and resets the play speed. Most methods are
// virtual, so a hardware engine installed in theQD6 can replace them while callers stay the same.
QD6* theQD6 = nullptr;

// Tests each track against Track2Group rather than computing a range, so it follows the current
// tracks-per-disk value. With 8 tracks per disk, group 1 yields tracks 8 to 15 counted from 0; a
// group that no track maps to yields an empty mask.
ChannelMaskTemplate<PhysicalChannelMaskType> QD6::GroupMask(int group) const {
  ChannelMaskTemplate<PhysicalChannelMaskType> mask;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (Track2Group(t) == group) mask.SetTrack(t);
  }
  return mask;
}

void QD6::Create() {
  if (theQD6 == nullptr) theQD6 = new QD6;
}

void QD6::Quit() {
  delete theQD6;
  theQD6 = nullptr;
}

void QD6::Initialize() {
  if (NewSynch() == 0) AssertFailedLine("aSynchronizer", __FILE__, __LINE__, 0);
  // Everything below uses theSynchronizer without a further check, so a failed creation has to end
  // here.
  if (theSynchronizer == nullptr) return;
  // The synchroniser starts with its own defaults; the engine's stored
  // settings are what the controller compares its own with.
  theSynchronizer->SetTimecodeSource(timecodeSource);
  theSynchronizer->SelectSyncMaster(synchronizer);
  Printf("TDIF: %sPRESENT", theSynchronizer->EnableTDIFOut() != 0 ? "" : "NOT ");
  Printf("MADI: %sPRESENT", theSynchronizer->EnableMADIOut() != 0 ? "" : "NOT ");
}

void QD6::ShowDebugStatus() {
  RTXDebug::Printf("QD6: %d tracks, disk config %d", NumTracks(), static_cast<int>(diskConfig));
}

int QD6::ReadLastCounter(unsigned long* counter) {
  if (counter != nullptr) *counter = 0;
  return 0;
}

int32_t QD6_FakeFlag = 0;

// The names are static storage, so the caller must not free the result. The bound of 6 has to
// follow the table when a name is added.
char const* QD6::ConfigName(int mode) {
  static char const* const kNames[] = {"INT",      "EXT",    "INT+EXT", "RIDAZ-8",
                                       "SPAN ALL", "CUSTOM", "MORVU 48"};
  return mode >= 0 && mode <= 6 ? kNames[mode] : "UNKNOWN";
}

int QD6::ConfigDisks(int config) {
  diskConfig = config;
  return 0;
}

int QD6::TrackCount(ChannelMaskTemplate<LogicalChannelMaskType> mask) {
  int n = 0;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) n += mask.Track(t);
  return n;
}

// ---- transport: the board-less engine only keeps what it was told ----

namespace {
// Kept at file scope rather than in the object, so the registration outlives Quit and holds for
// the next engine created. Whoever installs a listener must clear it before destroying it.
QD6Listener* listener = nullptr;
}  // namespace

void QD6::Listener(QD6Listener* l) { listener = l; }
QD6Listener* QD6::Listener() { return listener; }

int QD6::Cue(SampleNumber at) {
  Printf("Cue: %09llx", static_cast<unsigned long long>(static_cast<long long>(at)));
  curSample = at;
  if (listener != nullptr) listener->EngineSample(at);
  return 0;
}

// goTime is only logged: the state becomes rolling at once, even for a start meant for a later
// counter value. The listener hears the direction before the state changes.
int QD6::Go(int direction, unsigned long goTime) {
  Printf("Go: %s %08lx", direction == 1 ? "FOR" : "REV", goTime);
  if (listener != nullptr) listener->EngineDirection(direction);
  State(kRolling);
  return 0;
}

int QD6::Pause(SampleNumber at, int stopNow) {
  Printf("Pause: %09llx", static_cast<unsigned long long>(static_cast<long long>(at)));
  // Only a stop made now cancels the automatic punches and marks the pending stop invalid. A later
  // stop leaves both the state and the punches as they are and just records the position.
  if (at.IsImmediate() || stopNow != 0) {
    State(kStopped);
    pendingStopSample = SampleNumber::Invalid();
    CancelAutoPunch();
  } else {
    pendingStopSample = at;
  }
  return 0;
}

int QD6::Seek() {
  Printf("Seek");
  State(kSeeking);
  return 0;
}

int QD6::SeekSpeed(long speed, unsigned long changeCount) {
  (void)changeCount;
  seekSpeed = speed;
  return 0;
}

int QD6::FastWind(unsigned long rate, int direction) {
  Printf("FastWind: %s %08lx", direction == 1 ? "FOR" : "REV", rate);
  return 0;
}

int QD6::SlipDelta(int delta, int goDirection, unsigned short* unused) {
  (void)unused;
  Printf("SlipDelta: %08x goDir:%d", static_cast<unsigned>(delta), goDirection);
  // The sum is made in 64 bits, so a negative delta moves back correctly. It is not wrapped into
  // the valid range, unlike the sync offset arithmetic.
  curSample = SampleNumber(static_cast<long long>(curSample.load()) + delta);
  if (listener != nullptr) listener->EngineSample(curSample);
  return 0;
}

void QD6::FakeCue(SampleNumber at, int speed) {
  (void)speed;
  curSample = at;
  if (listener != nullptr) listener->EngineSample(at);
}

int QD6::ReadCounter(unsigned long* counter) {
  if (counter != nullptr) *counter = 0;
  return 0;
}

int QD6::ReadSyncTime(unsigned long* counter, SampleNumber* sample) {
  if (counter != nullptr) *counter = 0;
  if (sample != nullptr) *sample = SampleNumber(0);
  return 0;
}

// Leaves all the outputs untouched yet returns 0, unlike ReadSyncTime, which zeroes its own. A
// caller must initialise them before the call.
int QD6::GetHardwareSample(SampleNumber* sample, unsigned long* counter, long long* time,
                           int flag) {
  (void)sample, (void)counter, (void)time, (void)flag;
  return 0;
}

int QD6::GetFrameBoundary(int direction, unsigned long* goTime, SampleNumber at, unsigned long a,
                          unsigned long b, int frames) {
  (void)direction, (void)goTime, (void)at, (void)a, (void)b, (void)frames;
  return 0;
}

// ---- arming and punching ----

int QD6::MuteAudio(int on) {
  Printf("MuteAudio = %d", on);
  muteAudio = on;
  return 0;
}

// ---- disks and settings ----

int QD6::Mount() {
  Printf("Mount");
  mountedFlag = 1;
  return 0;
}

int QD6::Unmount(int eject) {
  Printf("Unmount%s", eject != 0 ? ": [EJECT]" : "");
  mountedFlag = 0;
  return 0;
}

int QD6::SetAudioFormat(int code) {
  Printf("SetAudioFormat = %08x (B:S=%d:1)", static_cast<unsigned>(code), code == 2 ? 3 : 2);
  audioFormat = code;
  return 0;
}

// Stores nothing here. SetPlaybackTracks calls it when live record starts or ends, so an override
// sees those changes too.
int QD6::SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop) {
  Printf("SetXfadeTime: Play = %lu ms, RecStart = %lu, RecStop = %lu", play, recStart, recStop);
  return 0;
}

int QD6::SetVerifyFlag(int on) {
  Printf("SetVerifyFlag = %d", on);
  return 0;
}

int QD6::Sync(int on) {
  Printf("Sync: %d", on);
  return 0;
}

int QD6::SetBiphaseBus(int bus) {
  Printf("SetBiphaseBus = %d", bus);
  return 0;
}

int QD6::SetBiphaseRate(int rate) {
  Printf("SetBiphaseRate = %d", rate);
  return 0;
}

int QD6::SetBiphaseCounter(SampleNumber counter) {
  Printf("SetBiphaseCounter = %09llx",
         static_cast<unsigned long long>(static_cast<long long>(counter)));
  return 0;
}

int QD6::EraseAll() {
  Printf("EraseAll");
  return 0;
}

int QD6::ReclaimSpace() {
  Printf("ReclaimSpace");
  return 0;
}

int QD6::MakePortable() {
  Printf("MakePortable");
  return 0;
}

// ---- sync offset and wrapping ----

int QD6::SetSyncOffset(SampleNumber offset, int negative) {
  Printf("SetSyncOffset = %c %09llx", negative != 0 ? '-' : '+',
         static_cast<unsigned long long>(static_cast<long long>(offset)));
  syncOffset = offset;
  syncSignFlag = negative;
  return 0;
}

// Both ends of the range are valid positions, hence the extra 1 when crossing. With range 0 to 99,
// at 95 and offset 10, room is 4 and the result is 0 + 10 - 4 - 1 = 5. It wraps once only, so the
// offset must not exceed the length of the range, or the result falls outside it.
SampleNumber QD6::AddOffset(SampleNumber at, SampleNumber offset, SampleNumber first,
                            SampleNumber last) {
  long long const room = static_cast<long long>(last) - static_cast<long long>(at);
  long long const o = offset;
  if (o > room) return SampleNumber(static_cast<long long>(first) + o - room - 1);
  return SampleNumber(static_cast<long long>(at) + o);
}

// The mirror of AddOffset, with the same limit of one wrap. With range 0 to 99, at 3 and offset
// 10, room is 3 and the result is 99 - 10 + 3 + 1 = 93.
SampleNumber QD6::SubtractOffset(SampleNumber at, SampleNumber offset, SampleNumber first,
                                 SampleNumber last) {
  long long const room = static_cast<long long>(at) - static_cast<long long>(first);
  long long const o = offset;
  if (o > room) return SampleNumber(static_cast<long long>(last) - o + room + 1);
  return SampleNumber(static_cast<long long>(at) - o);
}

namespace {

// The left shift drops the top byte and puts bit 23 in the sign position; the right shift brings
// the value back with its sign. 0xFFFFFF becomes -1 and 0x7FFFFF stays 8388607.
int32_t SignExtend24(uint32_t v) { return static_cast<int32_t>(v << 8) >> 8; }

}  // namespace

int32_t QD6::AddCounters(unsigned long a, unsigned long b) {
  return SignExtend24(static_cast<uint32_t>(a + b));
}

// Gives the right distance across a counter wrap, as long as the two are less than half the 24-bit
// range apart: 0x000005 minus 0xFFFFFE is 7, and the reverse is -7.
int32_t QD6::SubtractCounters(unsigned long a, unsigned long b) {
  return SignExtend24(static_cast<uint32_t>(a - b));
}

// ---- region lists, play speed, timecode rate ----

int QD6::SetRegionList(int track, ::RegionList* list) {
  // A track outside the range is ignored and still returns 0. The pointer is stored as given, so
  // the list must outlive its entry here or be replaced by null.
  if (track >= 0 && track < BaseChannelMask::kTracks) regionLists[track] = list;
  return 0;
}

int QD6::PlaySpeed(unsigned long frequency) {
  playSpeed = frequency;
  if (theSynchronizer != nullptr) theSynchronizer->SetPlaySpeed(frequency);
  return 0;
}

// Both locals are preset, so the outputs are defined without a synchroniser, and the sync offset
// is applied even then. The position is biased before the offset is added because SetSampleRate
// keeps the wrap limits biased.
SampleNumber QD6::GetSyncJog(SampleNumber* at, int* direction) const {
  SampleNumber position(0);
  int dir = 0;
  if (theSynchronizer != nullptr) theSynchronizer->GetSyncJog(&position, &dir);
  position = AddSyncOffset(position.Bias());
  if (at != nullptr) *at = position;
  if (direction != nullptr) *direction = dir;
  return position;
}

namespace {

int (*timecodeRate)() = nullptr;
QD6::PlaybackSettings (*playbackSettings)() = nullptr;

// The fallback 5 is the "30" entry of the name table in SetSMPTERate.
int TimecodeRate() { return timecodeRate != nullptr ? timecodeRate() : 5; }

// Without an audio device the position passes through unchanged, so range ends set before theAudio
// exists are not adjusted to its edit boundaries.
SampleNumber Edit(SampleNumber at) {
  return theAudio != nullptr ? theAudio->EditBoundary(at, 0) : at;
}

// The last frame of a timecode day, in samples at the rate.
SampleNumber Day(int code, unsigned long rate) {
  return Edit(SMPTE(23, 59, 59, 29, 99, code).GetSample(rate));
}

}  // namespace

// The range uses the code passed in, but SetFreewheelFrames asks the registered source for its
// rate. The source must therefore already report the new code when this is called, or the
// freewheel time is computed at the old one.
int QD6::SetSMPTERate(int code) {
  static char const* const kNames[] = {"24",   "25", "29.97",  "29.97DF",
                                       "30DF", "30", "23.976", "23.976DF"};
  Printf("SetSMPTERate = %s", code >= 0 && code < 8 ? kNames[code] : "Unknown");
  unsigned long const rate = SongRate();
  SampleNumber const last = Day(code, rate).Bias();
  // Only the upper ends move, since the start of the range does not depend on the timecode rate.
  // The margin of 0x2000000 is 33554432 samples, about 699 seconds at 48 kHz.
  lastWrapSample = Edit(SampleNumber(last.Sample() + 0x2000000));
  lastValidSample = Edit(last);
  if (theSynchronizer != nullptr) theSynchronizer->SetSmpteRate(code);
  // The freewheel time is kept in frames: recompute it at the new rate.
  SetFreewheelFrames(freewheelFrames);
  if (theSynchronizer != nullptr) theSynchronizer->SetSMPTEOutRate(code, rate);
  return 0;
}

void QD6::TimecodeRateSource(int (*source)()) { timecodeRate = source; }

int QD6::TimecodeRateCode() { return TimecodeRate(); }

void QD6::PlaybackSettingsSource(PlaybackSettings (*source)()) { playbackSettings = source; }

unsigned long QD6::PlayXfadeMs() {
  return playbackSettings != nullptr ? playbackSettings().playXfade : 0;
}

// The SDQ factor is the whole quotient of the two rates, at least 1: 192000 over 48000 gives 4. An
// I/O rate of 0 also gives 1, which avoids a division by zero.
int QD6::SetSampleRate(unsigned long rate, unsigned long ioRate, unsigned int* status) {
  (void)status;
  Printf("SetSampleRate = %lu (%lu)", rate, ioRate);
  if (rate != 0) sampleRate = rate;
  int const code = TimecodeRate();
  // The valid range: from the song's zero to the last frame of a timecode
  // day, each end widened by half the bias for the play streams to wrap.
  SampleNumber const day = Day(code, rate);
  SampleNumber const first = SampleNumber(0).Bias();
  SampleNumber const last = day.Bias();
  firstWrapSample = Edit(SampleNumber(first.Sample() - 0x2000000));
  lastWrapSample = Edit(SampleNumber(last.Sample() + 0x2000000));
  firstValidSample = Edit(first);
  lastValidSample = Edit(last);
  // The I/O rate is the song rate over the SDQ factor.
  unsigned long const sdq = ioRate != 0 && rate / ioRate > 1 ? rate / ioRate : 1;
  if (theSynchronizer != nullptr) {
    theSynchronizer->SetSMPTEOutRate(code, rate);
    theSynchronizer->SetIOSampleRate(ioRate);
    theSynchronizer->SetSampleRate(rate);
  }
  if (theAudio != nullptr) {
    theAudio->SetSampleRate(static_cast<int>(ioRate), static_cast<int>(sdq), status);
    // Above 48 kHz each track takes SDQ-factor channels of the board.
    int const divisor = rate > 48000 && sdq > 1 ? static_cast<int>(sdq) : 1;
    ChannelMaskTemplate<PhysicalChannelMaskType> installed;
    // At 192 kHz with a factor of 4, a device with 48 channels yields 12 installed tracks. At 48
    // kHz and below the divisor is 1 and every channel counts as a track.
    for (int t = 0; t < theAudio->NumTracks() / divisor; t++) installed.SetTrack(t);
    installedTracks.store(installed, std::memory_order_relaxed);
    Printf("***InstalledAudioTracksMask = %06lx %06lx", installed.Mask(1), installed.Mask(0));
  }
  // Has to follow the store of the installed mask, which it reads to work out the offline tracks.
  SetPlaybackTracks(rate);
  return PlaySpeed(rate);
}

void QD6::SetPlaybackTracks(unsigned long rate) {
  PlaybackSettings const settings =
      playbackSettings != nullptr ? playbackSettings() : PlaybackSettings();
  int tracks = 24;
  int live = 0;
  PhysMask mask(0xFFFFFF, 0);
  if (rate > 96000) {
    if (settings.liveRecord192 != 0) {
      live = 1;
    } else {
      // The board plays only 12 tracks at this rate.
      tracks = 12;
      mask = settings.tracksMode == 0   ? PhysMask(0xFFF, 0)
             : settings.tracksMode == 1 ? PhysMask(0xFFF000, 0)
                                        : settings.tracksMask;
    }
  }
  // Crossfades change only on entering or leaving live record, found by comparing with the old
  // flag; this must stay ahead of the assignment to liveRecord below.
  if (liveRecord == 0 && live == 1) {
    Printf("***Entering live record mode: Force short crossfades...");
    SetXfadeTime(settings.playXfade, 5, 5);
  } else if (liveRecord == 1 && live == 0) {
    Printf("***Leaving live record mode: Restore crossfades...");
    SetXfadeTime(settings.playXfade, settings.punchXfade, settings.donePunchXfade);
  }
  // An unchanged choice ends here, so the audio device and the listener are told only of real
  // changes.
  if (tracks == playbackTracks && live == liveRecord && mask == playbackMask) return;
  playbackTracks = tracks;
  liveRecord = live;
  playbackMask = mask;
  if (theAudio != nullptr) theAudio->SetPlaybackTracks(tracks, live, mask);
  // Offline means installed but not played. With 24 tracks installed and a mask of 0xFFF, the
  // offline mask is 0xFFF000.
  PhysMask offline;
  PhysMask const installed = InstalledAudioTracksMask();
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (installed.Track(t) != 0 && mask.Track(t) == 0) offline.SetTrack(t);
  Printf("OfflineMask = %06lx %06lx", offline.Mask(1), offline.Mask(0));
  if (Listener() != nullptr) Listener()->EngineOfflineMask(offline);
  // Saved bits outside the playback mask are lost for good: a later change to a wider mask does
  // not bring them back.
  savedArmMask = savedArmMask & mask;
  savedMonitorMask = savedMonitorMask & mask;
  SetChannelsPerDisk();
}

// ---- sync reference and chase ----

int QD6::SetSynchronizer(int type) {
  synchronizer.store(type, std::memory_order_relaxed);
  Printf("SetSynchronizer: %d", type);
  if (theSynchronizer != nullptr) {
    // Type 8 turns the lock indicator off and any other type turns it on, directly in the
    // synchroniser; pllLockDisabled keeps its own value.
    theSynchronizer->DisablePLLLockInd(type == 8 ? 1 : 0);
    theSynchronizer->SelectSyncMaster(type);
  }
  return 0;
}

int QD6::SetSynchronizerChase(int reference) {
  timecodeSource = reference;
  Printf("SetSynchronizerChase: %d", reference);
  if (theSynchronizer != nullptr) theSynchronizer->SetTimecodeSource(reference);
  return 0;
}

int QD6::Chase(int on) {
  Printf("Chase: %d", on);
  if (theSynchronizer == nullptr) return 0;
  // The state follows only when the synchroniser reports that it acted. The return is 0 either
  // way, so a caller learns the outcome from State().
  if (on != 0) {
    if (theSynchronizer->StartChasing() != 0) State(kRolling);
  } else if (theSynchronizer->StopChasing() != 0) {
    State(kStopped);
  }
  return 0;
}

int QD6::RechaseMode(int mode) {
  if (theSynchronizer != nullptr) theSynchronizer->RechaseMode(mode);
  return 0;
}

bool QD6::CanSaveState() const {
  return theSynchronizer == nullptr || theSynchronizer->CanSaveState() != 0;
}

// ---- synchroniser settings and the lock indicator ----

int QD6::SetFreewheelFrames(int frames) {
  Printf("SetFreewheelFrames = %d", frames);
  freewheelFrames = frames;
  // Multiplied as unsigned because signed overflow is undefined. The result stays positive up to
  // 2147 frames. At 30 frames a second, 30 frames give 30000000 / 30 = 1000000 microseconds.
  int32_t const micros = static_cast<int32_t>(static_cast<uint32_t>(frames) * 1000000u);
  double const fps = GetExactSMPTEFrequency(TimecodeRate());
  if (theSynchronizer != nullptr && fps > 0)
    theSynchronizer->SetMaxFreewheelMicroSecs(static_cast<int32_t>(micros / fps));
  return 0;
}

int QD6::SetVideoRate(int rate) {
  Printf("SetVideoRate = %d", rate);
  videoRate = rate;
  if (theSynchronizer != nullptr) theSynchronizer->SetVideoRate(rate);
  return 0;
}

int QD6::SetSyncOutput(int output) {
  Printf("SetSyncOutput = %d", output);
  if (output != 0 && output != 1) return 0;
  syncOutput = output;
  if (theSynchronizer == nullptr) return 0;
  if (output == 0)
    theSynchronizer->SelectBNCOutWordClock();
  else
    theSynchronizer->SelectBNCOutLoopThru();
  return 0;
}

int QD6::SetSyncFrames(int frames) {
  Printf("SetSyncFrames = %d", frames);
  syncFrames = frames;
  if (theSynchronizer != nullptr) theSynchronizer->SetSyncFrames(frames);
  return 0;
}

int QD6::SetSMPTELockSpeed(int fast) {
  Printf("SetSMPTELockSpeed = %s", fast != 0 ? "FAST" : "SLOW");
  if (theSynchronizer != nullptr) theSynchronizer->SetSmpteLockSpeed(fast != 0 ? 3 : 1);
  return 0;
}

unsigned long QD6::MinVariSpeedRate() const {
  return theAudio != nullptr ? theAudio->GetMinimumVCOFreq() : 0;
}

unsigned long QD6::MaxVariSpeedRate() const {
  if (theAudio == nullptr) return 0;
  unsigned long const rate = SongRate();
  unsigned long limit;
  if (rate > 96000)
    limit = theAudio->GetMaximumVCOFreq();
  else if (theFileSystem != nullptr && theFileSystem->MirrorActive() != 0)
    limit = theAudio->GetMaximumVCOFreq() / 2;
  else
    limit = theAudio->GetMaximum24TrackVCOFreq();
  // Input and output converters must both exceed 48 kHz, so the slower side decides. Below, both
  // above 96 kHz lifts the cap altogether.
  bool const analog = theAudio->InstalledAnalogBits() != 0 &&
                      theAudio->InstalledMaxSampleRateAnalogIn() > 48000 &&
                      theAudio->InstalledMaxSampleRateAnalogOut() > 48000;
  if (analog) {
    if (theAudio->InstalledMaxSampleRateAnalogIn() > 96000 &&
        theAudio->InstalledMaxSampleRateAnalogOut() > 96000)
      return limit;
    // The caps here and below are 6.25 percent above 96000 and 48000. A board limit of 110000 at a
    // 96 kHz song is cut to 102000 when one converter side stops at 96 kHz.
    return rate <= 96000 && limit > 102000 ? 102000 : limit;
  }
  return rate <= 48000 && limit > 51000 ? 51000 : limit;
}

int QD6::DisablePLLLockInd(int disable, int seconds) {
  // With seconds given, disable is ignored and the indicator is left as it is. To blank it for a
  // while, disable it with 0 seconds first and set the time second, as the other order wipes the
  // deadline.
  if (seconds != 0) {
    int64_t deadline =
        RTXSystem::Time() + static_cast<int32_t>(static_cast<uint32_t>(seconds) * 1000000u);
    // Zero means no deadline, so a computed time of exactly 0 is stored as 1.
    lockIndDeadline.store(deadline != 0 ? deadline : 1);
    return 0;
  }
  // Clearing the deadline first keeps Tick from later overriding this explicit setting.
  lockIndDeadline.store(0);
  pllLockDisabled = disable;
  if (theSynchronizer != nullptr) theSynchronizer->DisablePLLLockInd(disable);
  return 0;
}

int QD6::HandleSync() {
  if (theSynchronizer == nullptr) return 0;
  int const flags = theSynchronizer->HandleSync();
  if (Listener() != nullptr) Listener()->EngineLockFlag(flags);
  return flags;
}

void QD6::Tick() {
  HandleSync();
  int64_t const deadline = lockIndDeadline.load();
  // The indicator returns on the first tick after the deadline, so its precision is that of the
  // tick. The deadline is cleared so that this happens once.
  if (deadline != 0 && RTXSystem::Time() > deadline) {
    lockIndDeadline.store(0);
    pllLockDisabled = 0;
    if (theSynchronizer != nullptr) theSynchronizer->DisablePLLLockInd(0);
  }
}
