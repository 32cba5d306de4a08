// The controller's periodic work, between the commands of other tasks, and
// the current position.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SMPTE.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/ControllerRecorders.h"
#include "control/inc/ControllerWheel.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "iface/NetworkLink.h"
#include "rembus/Display.h"
#include "iface/SonyTransport.h"
#include "control/ControlShared.h"

namespace {

// Runs the controller's recurring jobs from DoTick, one after another, and keeps the position that
// other code reads. The tick drives chase, jog, shuttle and slip, lifts timed mutes, saves the
// state after a quiet spell, lets a link master follow its slaves' recording, and watches for a
// sync mark trigger. These jobs share the transport state and remember the last tick in member
// flags, so edges such as busy to quiet show up only if those flags are updated at the end of each
// pass. GetCurSample and CurSample are the reading and writing sides of the position.
bool FirstTracks(Controller::PhysMask const& mask) { return mask.Mask(0) != 0; }

}  // namespace

int Controller::DoTick() {
  ControllerLink& link = ControllerLink::Get();
  if (state == kRecording && theQD6->LeastRecSeconds(theQD6->ArmMask()) == 0) AsyncOutOfSpace();
  theQD6->Tick();
  // Chasing ends by itself once both of these lock bits are clear. This comes before the automatic
  // start below, which requires the flag to be zero.
  if (slaveChaseFlag != 0 && (syncLockFlag & 0x0C) == 0) slaveChaseFlag = 0;

  // Chasing starts by itself when a 9-pin controller's master plays.
  if (SonyTransceiverEnabled() && slaveChaseFlag == 0 && timecodeReference != 0 &&
      MasterChaseRefIsPlaying() && thePrefs->SonyAutoChaseMode() == 0) {
    // Mode 3 starts chasing from any transport state, while mode 2 leaves a machine that is
    // playing or recording alone. The rechase mode is set before the chase flag in both cases.
    int const mode = thePrefs->SonyChaseMode();
    if (mode == 3) {
      Printf("MIsPlaying: %02x  MIsMoving: %02x  MChaseRefValid: %02x",
             static_cast<unsigned>(theSynchronizer->MasterIsPlaying()),
             static_cast<unsigned>(theSynchronizer->MasterIsMoving()),
             static_cast<unsigned>(theSynchronizer->MasterChaseRefIsValid()));
      DoRechaseMode(1);
      DoSlaveChaseFlag(1);
    } else if (mode == 2 && state != kPlaying && state != kRecording) {
      DoRechaseMode(0);
      DoSlaveChaseFlag(1);
    }
  }

  if ((jogFlag != 0 || syncJogFlag != 0) && syncShuttlingFlag == 0) JogTick();
  SyncShuttleTick();
  int const slip = theSonyTransport != nullptr ? theSonyTransport->SlipSpeed() : 0;
  if (slip != 0 && state == kPlaying) SlipSpeedTick(slip, 1);
  // Timed mutes end here, so one can last up to a tick longer than asked.
  if (theQD6->MuteAudio() != 0 && RTXSystem::Time() > muteAudioEndTime) DoMuteAudio(0, kForever);

  if (state == kWinding) {
    WindSample();
    // The count runs from 0 to one below the link's jog interval while winding, and starts again
    // from 0 after each wind.
    if (++windLinkCount >= MORVU_mvlinkJogTick) windLinkCount = 0;
  } else {
    windLinkCount = 0;
  }

  QuietPeriodSave();

  // The mask is rebuilt from the song on each tick, before SlipAudio, so a track whose slip went
  // back to zero drops out.
  slippedTracksMask = PhysMask();
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (theSong->SlipSample(t) != 0) slippedTracksMask.SetTrack(t);
  SlipAudio();

  bool const broadcastMaster = link.IsMaster() && link.IsBroadcastMode();
  if (link.SlaveCancelledAutopunchFlag() != 0 && broadcastMaster &&
      thePrefs->AutoPunchFlag() != 0 && state == kRecording) {
    // Armed and recording count the master's own first tracks or any the slaves report, but
    // blinking needs both sides to blink. The cancel is obeyed when nothing records or blinks, or
    // when the lamps blink with no track armed. Otherwise the request stays set and is looked at
    // again next tick.
    bool const armed = FirstTracks(ArmMask()) || link.CombinedSlaveTracksArmedFlag();
    bool const recording = FirstTracks(theQD6->ArmMask()) || link.CombinedSlaveRecordingFlag();
    bool const blinking = blinkRecordFlag != 0 && link.CombinedSlaveBlinkRecordFlag();
    if ((!recording && !blinking) || (blinking && !armed)) {
      Printf(0, "Controller::DoTick(): Master received slave request to cancel autopunch!");
      Printf(0, "Controller::DoTick(): blinkRecordFlag = %d", blinkRecordFlag.load());
      Printf(0, "Controller::DoTick(): ANDED _blinkRecordFlag = %d", blinking ? 1 : 0);
      State(kPlaying, 1);
      link.SlaveCancelledAutopunchFlag(0);
    }
  }
  if (broadcastMaster) FollowSlaves();

  if (syncMarkTriggerWaitingFlag != 0) {
    // The trigger is polled on the first of every ten ticks while it is armed, and the count moves
    // on each tick.
    if (triggerCount % 10 == 0) WatchTrigger();
    triggerCount++;
  }
  if (tickFilter % 100 == 0 && tracks49_96Flag != 0 && IsCompactGroupingOnAndAllowed())
    Tracks49_96Light(0);
  tickFilter++;
  return 0;
}

void Controller::AppendKeylogFromTick() {
  if (AppendKeylog() != 0) Printf("Controller::AppendKeylog:Problem appending Keylog!\n");
}

namespace {

// A delay the countdown cannot hold (a preference from a link master or a
// damaged file) waits as long as it can; a negative one not at all.
int32_t SaveDelayTicks(int seconds) {
  // The multiplication is done in 64 bits so that the clamp sees the true value. At 100 ticks a
  // second, 30000000 seconds would be 3000000000 ticks, which is held at 2147483647.
  long long const ticks = static_cast<long long>(seconds) * MORVU_timerFreq;
  return static_cast<int32_t>(std::clamp<long long>(ticks, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

// Saves once the machine has been quiet for the set delay, and again after each further delay. Any
// busy tick clears the countdown, the first quiet tick loads it, and later ones count it down.
// With a delay of 3 ticks, quiet tick 1 loads 3, ticks 2 to 4 count to 0, and tick 5 saves and
// loads it again.
void Controller::QuietPeriodSave() {
  ControllerLink& link = ControllerLink::Get();
  ControllerRecorders const& recorders = ControllerRecorders::Get();
  bool const busy = state != kStopped || theQD6->DelayedGoFlag() != 0 ||
                    !ControllerWheel::Get().IsMainDialogOnTop() || syncJogFlag != 0 ||
                    !theQD6->CanSaveState() || !NetworkLink::Get().CanSaveState();
  int32_t const delay = SaveDelayTicks(thePrefs->SaveStateDelay());
  if (busy) {
    saveStateCountdown = 0;
  } else if (wasBusyFlag != 0) {
    saveStateCountdown = delay;
  } else if (saveStateCountdown != 0) {
    // A changed keylog is written during the countdown and does not wait for the full save.
    if (recorders.KeylogActive() && recorders.KeylogDirty()) AppendKeylogFromTick();
    saveStateCountdown--;
  } else {
    // A slave that is not soloed skips this save, while its keylog and macros below are still
    // written.
    if (dirtyMask != 0 && (!link.IsSlave() || link.IsSoloed())) {
      // The chase flag and the 9-pin override are read before the save so that they can be put
      // back after it.
      int const chasing = slaveChaseFlag;
      int const override = theSonyTransport != nullptr ? theSonyTransport->Override() : 1;
      // The link's save is requested before the local one and waited for after it. The inner scope
      // ends the link block before that wait.
      link.SaveState();
      {
        MorvuLinkBlock scope;
        DoSaveState(0);
      }
      link.WaitForSlaves(8, 0);
      if (chasing != 0) DoSlaveChaseFlag(1);
      if (override == 0 && theSonyTransport != nullptr) theSonyTransport->Override(0);
    }
    if (recorders.KeylogActive()) AppendKeylogFromTick();
    if (recorders.MacrosDirty() && SaveMacros(1) != 0)
      Printf("Controller::SaveMacros:Problem saving macros!\n");
    saveStateCountdown = delay;
  }
  // This must come last, because the test above needs the value of the previous tick to see the
  // change from busy to quiet.
  wasBusyFlag = busy ? 1 : 0;
}

// Turns a change in the slaves' recording into a change of the master's own state, as long as the
// master records nothing itself. It works on edges, comparing this tick's flags with those stored
// by the last one.
void Controller::FollowSlaves() {
  ControllerLink const& link = ControllerLink::Get();
  int const masterRecording = FirstTracks(theQD6->ArmMask()) ? 1 : 0;
  int const slaveRecording = link.CombinedSlaveRecordingFlag() ? 1 : 0;
  // The marks are locate points a dialog adds under the song lock; the tick
  // never waits for it: while it is held the changes are seen next tick.
  TriedSongLock song;
  // Returning here leaves the stored flags as they were, so an edge that falls in this tick is
  // still found once the lock is free.
  if (!song.Held()) return;
  SampleNumber const in = MarkIn(), out = MarkOut();
  song.Release();
  SampleNumber const at = curSample;
  // Both marks belong to the range. With auto punch on, a missing mark or position counts as
  // outside, and then neither change below is made.
  bool const inside = !at.IsInvalid() && !in.IsInvalid() && !out.IsInvalid() &&
                      in.Sample() <= at.Sample() && at.Sample() <= out.Sample();
  bool const outside = thePrefs->AutoPunchFlag() != 0 && !inside;
  // When the slaves stop recording, the master falls back to play, but only in arm mode 1 and in
  // forward play.
  if (!outside && masterWasRecording == 0 && masterRecording == 0 && slaveWasRecording != 0 &&
      slaveRecording == 0 && thePrefs->ArmMode() == 1 && theQD6->GetDirection() == 1 &&
      state == kRecording) {
    State(kPlaying, 1);
    Printf(0, "Controller::DoTick(): State set to PLAY!!");
  } else if (!outside && masterWasRecording == 0 && masterRecording == 0 &&
             slaveWasRecording == 0 && slaveRecording != 0 && IsInstantRecordMode()) {
    State(kRecording, 0);
    Printf(0, "Controller::DoTick(): State set to RECORD!!");
  }
  // Stored after both tests, which need the old values.
  masterWasRecording = masterRecording;
  slaveWasRecording = slaveRecording;
}

void Controller::WatchTrigger() {
  // The preference holds logical tracks and the engine's thresholds are read per physical track,
  // so the mask is converted first.
  PhysMask const tracks = thePrefs->SyncMarkTriggerAllTracksFlag() != 0
                              ? theQD6->InstalledStorageTracksMask()
                              : Logical2PhysicalMask(thePrefs->SyncMarkTriggerTracksPref());
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    if (tracks.Track(t) == 0) continue;
    SampleNumber const crossing(static_cast<long long>(theQD6->GetThresholdSample(t)));
    if (crossing.IsInvalid()) continue;
    SampleNumber least = crossing;
    // The member takes part in the comparison, so it ends as the earliest crossing of the chosen
    // tracks or an earlier value it already held.
    if (!thresholdSample.IsInvalid() && thresholdSample.Sample() < least.Sample())
      least = thresholdSample;
    thresholdSample = least;
  }
  if (thresholdSample.IsInvalid()) return;
  SyncMarkTriggerWaitingFlag(0);  // disarms it, with its lamp
  SMPTE const time(SyncTimecodeRate(), static_cast<unsigned long>(theSong->SampleRate()),
                   thresholdSample.Unbias(), 1);
  Printf("Trigger Time=%02d:%02d:%02d:%02d.%02d Sample=%09llx", time.GetHours(), time.GetMinutes(),
         time.GetSeconds(), time.GetFrames(), time.GetSubFrames(),
         static_cast<unsigned long long>(thresholdSample.Sample()));
  // The reference mark gets the sample as the engine gave it, while the timecode above is made
  // from the unbiased one.
  MarkRef(thresholdSample);
  lastLocateID = -3;
  DoDirtyState(1);
  if (theGrafix != nullptr) theGrafix->ChangePoints();
  if (theDisplay != nullptr) {
    unsigned const fields[5] = {time.GetHours(), time.GetMinutes(), time.GetSeconds(),
                                time.GetFrames(), time.GetSubFrames()};
    for (int i = 0; i < 5; i++)
      theDisplay->ClapperTimeCode(i, static_cast<unsigned char>(fields[i] & 0x7F));
  }
}

int Controller::DoDirtyState(unsigned int bits) {
  // Bits are only added here. The quiet save asks just whether the mask is nonzero.
  dirtyMask |= bits;
  return 0;
}

void Controller::ResetIdle() {
  // Starts a running countdown afresh. One that stands at zero is left there, so this does not put
  // off a save that is already due.
  if (saveStateCountdown != 0 && state == kStopped)
    saveStateCountdown = SaveDelayTicks(thePrefs->SaveStateDelay());
}

void Controller::CurSample(SampleNumber sample) {
  if (sample.Sample() < SampleNumber::ZeroBias().Sample())
    Printf("CUR = %09llx", static_cast<unsigned long long>(sample.Sample()));
  ControllerLink const& link = ControllerLink::Get();
  // While winding, the stored position belongs to the wind and reports from elsewhere are dropped.
  // A linked slave that is not soloed still takes them. A sample below the zero bias is logged but
  // stored all the same.
  if (state != kWinding || (link.IsSlave() && !link.IsSoloed())) curSample = sample;
}

// Gives position, counter and system time as one set, from the hardware while the tape moves and
// from the stored position when stopped or winding. Each output pointer may be null.
int Controller::GetCurSample(SampleNumber* sample, unsigned long* counter,
                             long long* systemTime) const {
  SampleNumber at = curSample;
  unsigned long count = 0;
  long long time = 0;
  bool stored = state == kStopped || state == kWinding;
  if (!stored) {
    theQD6->GetHardwareSample(&at, &count, &time, 0);
    SampleNumber const cur = curSample;
    // A hardware position more than a twentieth of a second from the stored one, 2400 samples at
    // 48000, is rejected. Counter and time are then read again to go with the stored position.
    if (std::llabs(at.Sample() - cur.Sample()) > SampleRate() / 20) {
      Printf("GetCurSample inaccurate: cur = %09llx, hw = %09llx",
             static_cast<unsigned long long>(cur.Sample()),
             static_cast<unsigned long long>(at.Sample()));
      stored = true;
    }
  }
  if (stored) {
    at = curSample;
    theQD6->ReadLastCounter(&count);
    time = RTXSystem::Time();
  }
  // A 9-pin controller reading the timecode output sees a cue move.
  if (state != kPlaying && state != kRecording) {
    if (theQD6->CueAndGoFlag() != 0 && thePrefs->SonyFakeSmpteOutCueAndGo() != 0) {
      // The position is counted back from the cue target by the time left. For a target of 100000
      // with 1200 counts to go, it is 98800 forward and 101200 in reverse, and it reaches the
      // target as the go falls due.
      long long const d = QD6::SubtractCounters(theQD6->DelayedGoCount(), count);
      long long const target = theQD6->CueSample().Sample();
      at = SampleNumber(theQD6->DelayedGoDirection() == 1 ? target - d : target + d);
    } else if (theQD6->CueFlag() != 0 && thePrefs->SonyFakeSmpteOutCue() != 0) {
      long long const start = theQD6->CueStartSample().Sample();
      long long const target = theQD6->CueSample().Sample();
      // The plain cue is shown as a straight line in milliseconds. From 10000 to 34000 over 500
      // ms, the position after 125 ms is 16000. A zero span or equal ends keep the stored
      // position.
      long long const elapsed = (RTXSystem::Time() - theQD6->CueStartSysTime()) / 1000;
      long long const span = theQD6->FixedCueMicroSecs() / 1000;
      if (span != 0 && target > start)
        at = SampleNumber(start + (target - start) * elapsed / span);
      else if (span != 0 && target < start)
        at = SampleNumber(start - (start - target) * elapsed / span);
    }
  }
  if (sample != nullptr) *sample = at;
  if (counter != nullptr) *counter = count;
  if (systemTime != nullptr) *systemTime = time;
  return 0;
}

int Controller::SlipSpeedTick(int speed, int mute) {
  ControllerLink const& link = ControllerLink::Get();
  // A linked slave in broadcast mode makes no speed slips of its own.
  if (morvuLinkFlag != 0 && link.IsSlave() && link.IsBroadcastMode()) return 0;
  long long const now = RTXSystem::Time();
  bool const chasing = slaveChaseFlag != 0 || theQD6->GetSynchronizer() == 3;
  // A chasing machine waits out this time after its go, and any machine leaves a quarter of a
  // second between slips.
  if (chasing && now - theQD6->DelayedGoSysTime() <= 83332) return 0;
  if (now - lastSlipSysTime <= 250000) return 0;
  double const r = static_cast<double>(theSong->SampleRate());
  double const a = std::abs(speed);
  int frames = 0;
  // The speed is compared with the sample rate, and the further off it is, the more frames are
  // slipped, up to 4 either way. At 48000 a speed of 60000 is 1.25 times the rate and gives 2
  // frames, 3200 samples at 30 frames a second. The order matters, as the widest band must be
  // tested first.
  if (a > 1.5 * r)
    frames = 4;
  else if (a > 1.33 * r)
    frames = 3;
  else if (a > 1.2 * r)
    frames = 2;
  else if (a > r)
    frames = 1;
  else if (a < 0.5 * r)
    frames = -4;
  else if (a < 0.66 * r)
    frames = -3;
  else if (a < 0.8 * r)
    frames = -2;
  else if (a < r)
    frames = -1;
  int const sign = speed < 0 ? -1 : 1;
  double const frequency = GetExactSMPTEFrequency(SyncTimecodeRate());
  long long delta = sign * static_cast<long long>(frames * r / frequency);
  if (chasing) {
    unsigned long counter = 0;
    SampleNumber at(0);
    theQD6->ReadSyncTime(&counter, &at);
    SMPTE const time(SyncTimecodeRate(), static_cast<unsigned long>(r), at, 1);
    int const s = time.GetSubFrames();
    // While chasing, the slip also takes up the part of a frame by which the sync time is off,
    // towards the nearer frame edge. At 1600 samples a frame and positive speed, subframe 80 adds
    // 320 samples and subframe 30 takes away 480.
    if (s > 50)
      delta += sign * static_cast<long long>((100 - s) * r / frequency / 100);
    else if (s > 0)
      delta -= sign * static_cast<long long>(s * r / frequency / 100);
  }
  if (mute != 0) DoMuteAudio(1, 500000);
  if (theAudio != nullptr) delta = theAudio->EditBoundary(SampleNumber(delta), 0).Sample();
  int const result = DoSlipDelta(static_cast<int>(delta), direction, nullptr);
  // Only a slip that worked starts the quarter second pause, so a failed one may be tried again on
  // the next tick.
  if (result == 0) lastSlipSysTime = now;
  return result;
}
