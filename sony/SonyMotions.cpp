// The transport task's motions: one 9-pin command turned into controller
// commands, each inside CalledFromMC and the panel's busy blink.
#include <cmath>
#include <cstdlib>

#include "Drivers/sync/SMPTE.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RunningAverage.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "engine/QD6.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "sony/SonyPackets.h"
#include "sony/SonyTransceiver.h"

namespace {

// Motions here open a 9-pin scope, clear slip or shuttle state that would clash with them, and
// then call the controller. Two speeds outlive the command that set them: slipSpeed, which
// VarForward stores and SlipSpeed() hands out while playing, and a shuttle ramp that
// SetShuttleSpeed starts and TickShuttleSpeed moves on at each call. Play also stamps its
// finishing time, and Stop and CueToSMPTE consult that stamp so as not to follow it too closely.
// The arm and sync commands at the end change settings and leave both speeds alone.
constexpr long long kPunchGapMicros = 9999;
constexpr long long kSnoozeMicros = 10000;
constexpr int kRampLimit = 80000;

// The controller calls of one motion: the 9-pin scope and the busy blink.
struct MotionFrame {
  // Members are built in this order and destroyed in reverse, so the 9-pin scope is open before
  // the blink starts and closes after it ends.
  CalledFromMC mc;
  ControllerBusyBlock busy{nullptr};
};

bool Rolling(Controller::StateType s) {
  return s == Controller::kPlaying || s == Controller::kRecording;
}

}  // namespace

// The speed is logarithmic, 32 steps to a factor of ten: 32 gives 0.1, 64 gives 1.0 and 96 gives
// 10. A second byte interpolates linearly to the next step, so 64 with 128 gives about 1.037. A
// first byte of 0 means standstill, not 0.01, whatever the second holds.
double SonyTransportPacket::Speed(int n1, int n2, bool twoBytes) {
  if (n1 == 0) return 0.0;
  auto s = [](int n) { return std::pow(10.0, n / 32.0 - 2.0); };
  if (!twoBytes) return s(n1);
  return s(n1) + (s(n1 + 1) - s(n1)) * n2 / 256.0;
}

// Turns the speed into samples per second, cut toward zero and negative for reverse. Speed 1.0 at
// 48000 gives 48000 or -48000.
int SonyTransportPacket::SpeedRate(int forward) const {
  double const speed = Speed(Data(0), Data(1), DataCount() >= 2);
  int const rate = static_cast<int>(speed * theController->SampleRate());
  return forward != 0 ? rate : -rate;
}

void SonyTransportPacket::SnoozeAfterPlay() {
  long long const now = RTXSystem::Time();
  // Zero means there is no play to wait for. Clearing the stamp after the sleep makes one play
  // cost at most one snooze.
  if (lastPlayTime != 0 && now - lastPlayTime <= kPunchGapMicros) {
    RTXTask::Sleepus(kSnoozeMicros);
    lastPlayTime = 0;
    Printf(SONYDBG, "***Sony: Snoozed between punch-out and pause");
  }
}

// Called once a MotionFrame is open, so that controller calls made by CheckVarispeedMode already
// run inside the 9-pin scope. The result of that check is not passed on, so the motion continues
// even after it stopped the transport.
void SonyTransportPacket::Frame(bool checkVarispeed, bool zeroSlip, bool resetShuttle) {
  if (checkVarispeed) CheckVarispeedMode();
  if (zeroSlip) slipSpeed = 0;
  if (resetShuttle) ResetShuttleSpeed();
}

// Does nothing unless the song runs at varispeed and the preference is 0. Then it either stops the
// transport and returns 1, when the synchronizer is none of 1, 2 or 8 and the low two lock bits
// equal 1, or switches varispeed off and returns 0.
int SonyTransportPacket::CheckVarispeedMode() {
  Controller* c = theController;
  ::Song* song = c->Song();
  if (song == nullptr || song->VariSpeedFlag() == 0 || c->Prefs()->SonyVarispeedMode() != 0)
    return 0;
  int const kind = theQD6 != nullptr ? theQD6->GetSynchronizer() : 0;
  if (kind != 1 && kind != 2 && kind != 8 && (c->SyncLockFlag() & 3) == 1) {
    c->Stop();
    return 1;
  }
  // The lock indication is held off around the varispeed switch by this call and its counterpart
  // below, so both have to stay on either side of it.
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(1, 0);
  c->VariSpeedFlag(0);
  if (theQD6 != nullptr) theQD6->DisablePLLLockInd(0, 7);
  return 0;
}

int SonyTransportPacket::Play(int forward, int mute, int hasTime) {
  Controller* c = theController;
  SampleNumber start = SampleNumber::Immediate();
  if (hasTime != 0) {
    SMPTE time;
    GetSMPTETime(time, 1);
    start = time.GetSample(static_cast<unsigned long>(c->SampleRate())).Bias();
    Printf(SONYDBG, "***Sony: Play from %02d:%02d:%02d:%02d.%02d = sample %09llx", time.GetHours(),
           time.GetMinutes(), time.GetSeconds(), time.GetFrames(), time.GetSubFrames(),
           static_cast<unsigned long long>(start.Sample()));
  }
  MotionFrame const frame;
  Frame(true, true, true);
  Prefs const* prefs = c->Prefs();
  int const chaseMode = prefs->SonyChaseMode();
  // When all these conditions hold, the play command only turns chasing on and no SyncPlay is
  // issued.
  if ((chaseMode == 2 || chaseMode == 3) && c->SlaveChaseFlag() == 0 &&
      c->TimecodeReference() != 0 && prefs->SonyAutoChaseMode() == 1) {
    c->RechaseMode(1);
    c->SlaveChaseFlag(1);
  } else {
    // Timed to the command's arrival: the counter then, not now.
    unsigned long counter = 0;
    if (theQD6 != nullptr) theQD6->ReadCounter(&counter);
    // Microseconds since arrival become samples: 2000 at a rate of 48000 are 96, which is then
    // taken off the hardware counter. The result is kept to 24 bits.
    long long const delay =
        (RTXSystem::Time() - arrivalTime) * static_cast<long long>(c->SampleRate()) / 1000000;
    receivedCount = static_cast<unsigned long>(
        QD6::SubtractCounters(counter, static_cast<unsigned long>(delay)) & 0xFFFFFF);
    if (prefs->SonyID() == 5) {
      c->MuteAudio(mute, static_cast<unsigned long>(-1));
      // Only this branch mutes and hands on the start time; the other one passes no start even if
      // the command carried one.
      c->SyncPlay(forward, receivedCount, &receivedSample, 1, hasTime != 0 ? &start : nullptr);
    } else {
      c->SyncPlay(forward, receivedCount, &receivedSample, 5, nullptr);
    }
  }
  lastPlayArrival = arrivalTime;
  // Taken after the controller calls, so the gap SnoozeAfterPlay measures begins where the play
  // ended and not where its command arrived.
  lastPlayTime = RTXSystem::Time();
  return 0;
}

int SonyTransportPacket::Record() {
  MotionFrame const frame;
  Frame(true, true, true);
  return theController->Record(static_cast<unsigned long>(-1));
}

int SonyTransportPacket::Stop() {
  MotionFrame const frame;
  // Varispeed is left as it is here, unlike in the motions that start the transport.
  Frame(false, true, true);
  theController->AbortSyncJog();
  // The wait has to come before the controller's Stop, because its purpose is to separate that
  // call from a play just made.
  SnoozeAfterPlay();
  return theController->Stop();
}

int SonyTransportPacket::FastForward() {
  MotionFrame const frame;
  // The two results are added, so 0 comes back when both calls return 0.
  Frame(true, true, true);
  // The second call at once is a double press: the fast rate.
  return theController->FastForward() + theController->FastForward();
}

int SonyTransportPacket::Rewind() {
  MotionFrame const frame;
  Frame(true, true, true);
  return theController->Rewind() + theController->Rewind();
}

int SonyTransportPacket::VarForward(int forward) {
  Controller* c = theController;
  int const rate = SpeedRate(forward);
  int result = 0;
  MotionFrame const frame;
  CheckVarispeedMode();
  // A shuttle is ended first: its ramp is reset and the transport is given the new rate as a jog,
  // before direction and state are looked at below.
  if (c->State() == Controller::kShuttling) {
    ResetShuttleSpeed();
    result = c->SyncJog(0, rate, static_cast<unsigned long>(-1));
  }
  // A transport running the other way is stopped, so that the next test sees it not playing and
  // starts it in the wanted direction.
  if (c->Direction() != (forward != 0 ? 1 : 0)) c->Stop();
  if (c->State() != Controller::kPlaying) {
    result = Play(forward, 0, 0);
    if (result != 0) PrintError(result, "Can't Play");
  }
  // Must follow Play, whose Frame call sets slipSpeed back to 0.
  slipSpeed = rate;
  c->UpdateTransport();
  return result;
}

int SonyTransportPacket::SlipSpeed() {
  // A play from rest starts at a counter value a little later; until then
  // the slip waits for it rather than ending.
  bool const starting =
      theQD6 != nullptr && (theQD6->DelayedGoFlag() != 0 || theQD6->CueAndGoFlag() != 0);
  // Clears the stored slip as well as returning 0, so an old slip does not come back with the next
  // play.
  if (theController == nullptr || (theController->State() != Controller::kPlaying && !starting)) {
    slipSpeed = 0;
    return 0;
  }
  return slipSpeed.load();
}

int SonyTransportPacket::ShuttleForRev(int jog, int forward) {
  Controller* c = theController;
  int const rate = SpeedRate(forward);
  Printf(SONYDBG, "Shuttle Speed:%d", rate);
  MotionFrame const frame;
  // The shuttle state is kept, since each command of a running shuttle only moves the ramp's
  // target.
  Frame(true, true, false);
  if (c->SlaveChaseFlag() == 0) {
    SetShuttleSpeed(rate);
  } else if (std::abs(rate) > (theQD6 != nullptr ? theQD6->MaxScrubRate() : 0)) {
    c->ShuttleSpeed(rate, jog);
  }
  c->UpdateTransport();
  return 0;
}

void SonyTransportPacket::SetShuttleSpeed(int speed) {
  // The target is stored before the state is tested, so a ramp already under way picks it up at
  // its next tick without starting over.
  shuttleTarget.store(speed);
  if (shuttleActive.load() != kShuttleOff) return;
  Controller* c = theController;
  int start = 0;
  if (c != nullptr && Rolling(c->State()))
    start = c->Direction() == 1 ? c->SampleRate() : -c->SampleRate();
  // The start value has to be in place before the state changes, because TickShuttleSpeed reads it
  // as soon as it sees kShuttleStarting. The ramp begins at plus or minus the sample rate when
  // rolling, otherwise at 0.
  shuttleStart.store(start);
  shuttleActive.store(kShuttleStarting);
}

int SonyTransportPacket::TickShuttleSpeed() {
  int32_t state = shuttleActive.load();
  if (state == kShuttleStarting) {
    average->Average(shuttleStart.load());
    // A reset in between stays a reset.
    if (shuttleActive.compare_exchange_strong(state, kShuttleRunning)) state = kShuttleRunning;
  }
  if (state != kShuttleRunning) {
    // -1 is what callers get while no shuttle is running.
    shuttleSpeed = -1;
    return shuttleSpeed;
  }
  int32_t const target = shuttleTarget.load();
  // Targets up to 80000 either way are fed in as one new sample and approached over several ticks.
  // Zero and anything faster go in directly: 48000 ramps, 96000 does not.
  if (target != 0 && std::abs(target) <= kRampLimit)
    average->NewSample(target);
  else
    average->Average(target);
  shuttleSpeed = average->Average();
  return shuttleSpeed;
}

int SonyTransportPacket::Preroll() {
  Controller* c = theController;
  SampleNumber const in = c->MarkIn();
  // Without a mark there is nowhere to go: the pending cue is dropped and CueComplete is not
  // called.
  if (in.IsInvalid()) {
    CuePendingDelete();
    return 0;
  }
  SampleNumber target = c->ApplyPreRoll(in);
  int result = 0;
  {
    MotionFrame const frame;
    Frame(true, true, true);
    result = c->GotoSample(&target, 0);
  }
  // Called after the inner block has closed the scope and ended the blink, and whatever result
  // GotoSample gave.
  CueComplete(arrivalTime);
  return result;
}

int SonyTransportPacket::CueToSMPTE() {
  Controller* c = theController;
  SMPTE time;
  GetSMPTETime(time, 0);
  SampleNumber target = time.GetSample(static_cast<unsigned long>(c->SampleRate())).Bias();
  int result = 0;
  {
    MotionFrame const frame;
    Frame(true, true, true);
    SnoozeAfterPlay();
    result = c->GotoSampleWithSlip(&target);
  }
  CueComplete(arrivalTime);
  return result;
}

int SonyTransportPacket::ProgSpeed(int forward) {
  Controller* c = theController;
  progSpeed = 1;
  // The factor counts hundredths of a percent: a data byte of 100 gives 1000, logged as 10
  // percent.
  int factor = Data(0) * 10;
  if (forward == 0) factor = -factor;
  ::Song* song = c->Song();
  long const songRate = song != nullptr ? song->SampleRate() : 0;
  int result = 0;
  // From a byte of 200 upwards, forward only, the command is a jump: go two seconds ahead and play
  // on. Reverse factors are negative and never get here.
  if (factor > 1999 &&
      (songRate == 48000 || songRate == 47952 || songRate == 96000 || songRate == 95904)) {
    SonyTransceiver* t = theSonyTransceiver;
    // The flag makes a repeated command jump once. It is cleared at the end of an ordinary
    // varispeed command below.
    if (t != nullptr && t->LastVariSpeedFlag() != 0) return 0;
    Printf(SONYDBG, "Progspeed Percent:%d", factor / 100);
    if (t != nullptr) t->LastVariSpeedFlag(1);
    CalledFromMC const mc;
    int const rate = c->SyncTimecodeRate();
    unsigned long const sampleRate = static_cast<unsigned long>(c->SampleRate());
    // The position is unbiased for the time calculation and the target biased again before it goes
    // back to the controller.
    SMPTE time(rate, sampleRate, c->CurSample().Unbias(), 1);
    time.AddSecond(2);
    SampleNumber target = time.GetSample(sampleRate).Bias();
    result = c->GotoSample(&target, 0);
    if (result == 0) result = c->Play(c->Direction(), static_cast<unsigned long>(-1));
    return result;
  }
  if (MORVU_sonyDampFlag != 0) factor /= 2;
  Printf(SONYDBG, "Varispeed Percent:%d", factor / 100);
  if (theQD6 != nullptr) {
    int const low = c->FreqToFactor(theQD6->MinVariSpeedRate());
    int const high = c->FreqToFactor(theQD6->MaxVariSpeedRate());
    // The factor is held to the hardware's range after any halving; the percentage logged above is
    // the one before this limit.
    if (factor < low) factor = low;
    if (factor > high) factor = high;
  }
  if (c->Prefs()->VariSpeedUnits() != 0) c->Prefs()->VariSpeedUnits(0);
  CalledFromMC const mc;
  // Play comes before the flag test below because its varispeed check may switch varispeed off. It
  // runs forward for either sign, since the sign belongs to the factor.
  if (!Rolling(c->State())) {
    result = Play(1, 0, 0);
    if (result != 0) PrintError(result, "Can't Play");
  }
  if (song != nullptr && song->VariSpeedFlag() == 0) {
    // With varispeed off the factor goes into the song first, so it is already there when the flag
    // turns it on.
    song->VariSpeedFactor(factor);
    c->VariSpeedFlag(1);
  } else {
    c->VariSpeedFactor(factor);
  }
  if (theSonyTransceiver != nullptr) theSonyTransceiver->LastVariSpeedFlag(0);
  return result;
}

int SonyTransportPacket::Review(int kind) {
  MotionFrame const frame;
  Frame(true, true, true);
  return theController->PlaySnippet(kind);
}

int SonyTransportPacket::ArmSync() {
  int const n = DataCount();
  // The first data byte is kept as status byte 5 even when no track bytes follow or the preset
  // mode below skips the arming.
  if (n >= 1 && theSonyTransceiver != nullptr) theSonyTransceiver->StatusByte(5, Data(0));
  if (n < 2) return 0;
  Controller::LogMask mask;
  int count = 0;
  unsigned long low = 0, high = 0;
  // Up to three bytes make the first mask, lowest tracks first: 0x01 then 0x80 gives 0x8001. Bytes
  // not sent leave their bits 0, though the count stays 24.
  for (int i = 1; i <= (n - 1 < 3 ? n - 1 : 3); ++i)
    low |= static_cast<unsigned long>(Data(i)) << (8 * (i - 1));
  mask.Mask(0, low);
  count = 24;
  // Data bytes 4 to 6 fill the second mask the same way, and the count then covers all tracks.
  if (n >= 5) {
    for (int i = 4; i <= (n - 1 < 6 ? n - 1 : 6); ++i)
      high |= static_cast<unsigned long>(Data(i)) << (8 * (i - 4));
    mask.Mask(1, high);
    count = BaseChannelMask::kTracks;
  }
  if (theController->Prefs()->SonyEditPresetMode() != 0) return 0;
  CalledFromMC const mc;
  return theController->MultiTrackArm(&mask, count);
}

int SonyTransportPacket::SyncVideo() {
  Controller* c = theController;
  CalledFromMC const mc;
  // Quick sync is off while source, rate and reference change, and comes on again only when all
  // three are set.
  c->QuickSlaveSyncFlag(0);
  c->SyncSource(3);
  c->VideoRate(c->SyncVideoRef());
  // With no timecode reference, Play does not take its automatic chase branch.
  c->TimecodeReference(0);
  c->QuickSlaveSyncFlag(1);
  return 0;
}

int SonyTransportPacket::SyncInternal() {
  CalledFromMC const mc;
  // Only the flag is cleared; the source and video rate set by SyncVideo are not touched.
  theController->QuickSlaveSyncFlag(0);
  return 0;
}
