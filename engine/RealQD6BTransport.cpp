// The hardware engine's transport: cueing, rolling, pausing, seeking and
// jogging the boards and the disks together.
#include <cstdlib>
#include <mutex>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "engine/RealQD6B.h"
#include "engine/EngineShared.h"

bool RealQD6B::IsRolling() const {
  return status.load() == 4 || pausingMode.load() != NoPausing ||
         (theSynchronizer != nullptr && theSynchronizer->IsPlaying() != 0);
}

void RealQD6B::FakeCue(SampleNumber at, int speed) {
  if (status.load() != 4 && pausingMode.load() == NoPausing) QD6::FakeCue(at, speed);
}

// Keeps the direction and hands it to both drivers without touching the play streams; SetDirection
// and SetJogDirection add the disk update each needs. Only the storage result reaches the caller.
int RealQD6B::ForceDirection(int d) {
  direction = static_cast<uint8_t>(d);
  if (theAudio != nullptr) theAudio->Direction(static_cast<unsigned char>(d));
  if (theStorage == nullptr) return 0;
  return Logged(theStorage->Direction(static_cast<unsigned char>(d)), "Audio Direction");
}

// A full turn: once the boards have the new direction, each valid track's play stream is turned at
// the current sample, then the disks are updated for all tracks. The first failure skips the rest.
// SetJogDirection leaves the streams out and passes an empty mask.
int RealQD6B::SetDirection(int d) {
  int result = ForceDirection(d);
  for (int t = 0; t < NumTracks() && result == 0; ++t)
    if (IsValidAudioTrack(t) != 0 && playStreamHooks.changeDir != nullptr)
      result = playStreamHooks.changeDir(t, CurSample(), direction);
  if (result == 0 && theStorage != nullptr)
    result = Logged(theStorage->ScrubbingUpdate(PhysMask::AllTracks()),
                    "Storage ScrubbingUpdate for ChangeDir");
  return result;
}

int RealQD6B::SetJogDirection(int d) {
  int result = ForceDirection(d);
  if (result == 0 && theStorage != nullptr)
    result =
        Logged(theStorage->ScrubbingUpdate(PhysMask()), "Storage ScrubbingUpdate for JogChangeDir");
  return result;
}

// Runs as a chain on result: the first failure skips the remaining board steps, but the clean-up
// after them still runs, so EndCue matches BeginCue and the direction found on entry is put back
// on failure too.
int RealQD6B::Cue(SampleNumber at) {
  int const d = GetDirection();
  if (d != 1) SetDirection(1);  // every cue is done forwards
  BeginCue(at, CurSample(), RTXSystem::Time());
  int result = QD6::Cue(at);
  if (result == 0 && theStorage != nullptr) {
    assignedPlayMask.ClearAllTracks();
    result = Logged(theStorage->AssignChannels(PhysMask(), PhysMask(), 0),
                    "Storage AssignChannels for Cue");
  }
  if (result == 0 && theStorage != nullptr)
    result = Logged(theStorage->ResetSCSIQueue(), "Storage Reset SCSI Queue");
  cueingMask.ClearAllTracks();
  // All valid tracks are put on the mask before the second loop cues the first one, so a board
  // that asks early takes off a bit that is already there.
  for (int t = 0; t < NumTracks() && result == 0; ++t) {
    if (IsValidAudioTrack(t) == 0) continue;
    cueingMask.SetTrack(t);
    if (playStreamHooks.initCue != nullptr) result = playStreamHooks.initCue(t, at, direction);
  }
  // Without play streams the boards are only asked to request lists.
  for (int t = 0; t < NumTracks() && result == 0; ++t)
    if (IsValidAudioTrack(t) != 0)
      result = playStreamHooks.cue != nullptr ? playStreamHooks.cue(t) : CuePlayStream(t, 0, 0);
  // The boards ask for each track's play lists, which takes it off the mask.
  PhysMask const orgMask = cueingMask;
  long long const start = RTXSystem::Time();
  while (result == 0 && !cueingMask.IsZero()) {
    ++M_PollWhileCueingFlag;
    result = PollWhileWaiting(start);
    --M_PollWhileCueingFlag;
    if (result != 0)
      Printf("CUEING TIMEOUT: orgMask=%08xH curMask=%08xH", static_cast<unsigned>(orgMask.Mask(0)),
             static_cast<unsigned>(cueingMask.Mask(0)));
  }
  if (result == 0 && theAudio != nullptr) {
    theAudio->SetSampleCount(at, FirstValidSample(), LastValidSample());
    if (theStorage != nullptr)
      result = Logged(theStorage->SetSampleCount(at, FirstValidSample(), LastValidSample()),
                      "Audio SetSampleCount");
  }
  if (result == 0) {
    Printf("Cue complete");
    SetCurSample(at);
    Notify(at);
  }
  // The boards' settling after a cue; simulated boards follow at once.
  Audio::Settle(29LL * RTXTask::kTickMicros);
  StopSMPTEOut(SampleNumber::Invalid());
  // PauseAndWait cues again when this is not zero, so clearing it here keeps that re-cue from
  // repeating.
  slipCueSample = SampleNumber(0);
  delayedSlipMask.ClearAllTracks();
  for (int& a : slipAmounts) a = 0;
  if (d != 1) SetDirection(d);
  EndCue();
  return result;
}

int RealQD6B::Go(int dir, unsigned long startCount) {
  int result = 0;
  if (dir != GetDirection()) result = SetDirection(dir);
  if (result == 0) GoWithLimits(startCount);
  return QD6::Go(dir, startCount);
}

int RealQD6B::GoWithLimits(unsigned long startCount) {
  if (theAudio == nullptr) return 0;
  // The play crossfade, in samples, and at least an edit grid of 160.
  long long m = static_cast<long long>(PlayXfadeMs()) * static_cast<long long>(SampleRate()) / 1000;
  long long const grid = Low32(theAudio->EditBoundary(SampleNumber(160), 0));
  if (m < grid) m = grid;
  // Room needed before the end of the material. A 10 ms crossfade at 48000 is 480 samples and
  // gives 1680 before the move to an edit boundary; a 1 ms one, 48 samples, is first raised to the
  // grid.
  long long const margin = Low32(theAudio->EditBoundary(SampleNumber(m + 1200), 0));
  QD6Listener* const listener = QD6::Listener();
  SampleNumber const cur = CurSample();
  if (GetDirection() == 1) {
    // Too close to the last sample for a start, so the boards are left alone and 0 is returned.
    // Exactly at the end the listener just hears that the engine is ready; elsewhere in the margin
    // the end-of-tape mode is set, which PauseAndWait later finishes. Reverse does the same at the
    // first sample.
    if (cur >= LastValidSample() - margin) {
      if (cur == theAudio->CueBoundary(LastValidSample(), 0)) {
        if (listener != nullptr) listener->EngineReady();
      } else {
        SetEndOfTapeMode(Wait4Tick, "GoForward SLAM!");
      }
      return 0;
    }
  } else if (FirstValidSample() + margin >= cur) {
    if (cur == FirstValidSample()) {
      if (listener != nullptr) listener->EngineReady();
    } else {
      SetEndOfTapeMode(Wait4Tick, "GoReverse SLAM!");
    }
    return 0;
  }
  int result;
  // The stop is armed before Go, so the boards already know where to halt when they start. A
  // pending stop takes the place of the limit.
  if (PendingStopSample().IsInvalid()) {
    SampleNumber const limit = GetDirection() == 1 ? SampleNumber(LastValidSample() - margin)
                                                   : SampleNumber(FirstValidSample() + margin);
    result = Logged(theAudio->Pause(limit), "Audio Pause( limit )");
  } else {
    result = Logged(theAudio->Pause(PendingStopSample()), "Audio Pause( delayed )");
  }
  if (result == 0) {
    StartSMPTEOut();
    CheckCounterHeadroom(&startCount, "GO", nullptr);
    result = Logged(theAudio->Go(startCount), "Audio Go");
  }
  if (result == 0) {
    SetDelayedGo(GetDirection(), startCount);
    SetDelayedGoFlag(1);
  }
  return result;
}

int RealQD6B::Pause(SampleNumber at, int now) {
  if (at.IsImmediate() || now != 0) {
    // SetVCO acts only in the seeking state, so the jog is brought to zero here, before the stop
    // and the base's Pause.
    if (State() == kSeeking) {
      QD6::SeekSpeed(0, 0xFFFFFFFF);
      SetVCO(0xFFFFFFFF);
    }
    PauseAndWait(at);
  } else if (theAudio != nullptr) {
    Logged(theAudio->Pause(at), "Audio Pause( delayed )");
  }
  return QD6::Pause(at, now);
}

// Waits in two stages under one time limit counted from start: first for pausingMode to leave
// Wait4Done, driven by polling, then for pauseEvent. Giving up in either stage clears
// pauseEventWanted and resets the mode, and the clean-up below still runs.
int RealQD6B::PauseAndWait(SampleNumber at) {
  smpteOutDelay = 0;
  // A signal left over from a wait that gave up must not end this one.
  while (pauseEvent->Wait(-1) == 0) {
  }
  // A stop at a given sample is kept only while a delayed go is flagged; otherwise it becomes
  // immediate.
  if (at.IsImmediate() || DelayedGoFlag() == 0)
    at = SampleNumber::Immediate();
  else
    CheckSampleHeadroom(&at, "PAUSE-n-WAIT");
  int result = theAudio != nullptr ? Logged(theAudio->Pause(at), "Audio Pause") : 0;
  long long const start = RTXSystem::Time();
  pauseEventWanted.store(1);
  SetPausingMode(Wait4Done, "Start PauseAndWait");
  while (result == 0 && pausingMode.load() == Wait4Done) {
    result = PollWhileWaiting(start);
    if (result != 0) {
      Printf("PAUSING TIMEOUT");
      SetPausingMode(NoPausing, "PauseAndWait timeout");
      pauseEventWanted.store(0);
    }
  }
  if (result == 0) {
    if (M_pauseDebugFlag != 0) Printf("Waiting for pauseEvent");
    // The status poll signals once the boards are no longer going; a poll
    // that never sees that gives up like every other wait.
    long long const left = kWaitGiveUpMicros - (RTXSystem::Time() - start);
    // At least 1 is passed even when the limit has run out, because a negative value is what the
    // draining loop above uses.
    int const wait = pauseEvent->Wait(static_cast<int>(left > 1 ? left : 1));
    if (wait != 0) {
      Printf("PAUSING TIMEOUT");
      pauseEventWanted.store(0);
      SetPausingMode(NoPausing, "PauseAndWait timeout");
      result = -1;
    } else if (M_pauseDebugFlag != 0) {
      Printf("pauseEvent signal is received");
    }
  }
  if (endOfTapeMode.load() == Wait4Tick) {
    SetEndOfTapeMode(NoPausing, "PauseAndWait normal completion");
    if (QD6::Listener() != nullptr) QD6::Listener()->EngineState(0, 1);
    if (QD6::Listener() != nullptr) QD6::Listener()->EngineNewRegions();
    Notify(CurSample());
  }
  bool punched = false;
  if (theStorage != nullptr && theAudio != nullptr) {
    // Read and cleared under one lock, so a track punched out afterwards stays on the mask for the
    // next stop; the driver call is made outside the lock.
    std::lock_guard<std::mutex> guard(punchedOutLock);
    punched = !punchedOutMask.IsZero();
    punchedOutMask.ClearAllTracks();
  }
  if (punched)
    Logged(theStorage->AssignChannels(theAudio->PlayTracks(), PhysMask(), 0),
           "Storage AssignChannels for PauseAndWait");
  if (result == 0) StopSMPTEOut(SampleNumber::Invalid());
  CueAndGoFlag(0);
  SetDelayedGoFlag(0);
  // A slip-and-cue the stop overtook is completed by a re-cue.
  if (slipCueSample.Sample() != 0) Cue(CurSample());
  return result;
}

// Starts the seek standing still: with the base's speed at zero, SetVCO sends rate 0 before the
// board is put in jog mode.
int RealQD6B::Seek() {
  int result = QD6::Seek();
  QD6::SeekSpeed(0, 0xFFFFFFFF);
  SetVCO(0xFFFFFFFF);
  if (result == 0 && theAudio != nullptr)
    result = Logged(theAudio->Go(0xFFFFFFFE), "Audio Go");  // jog mode
  return result;
}

// Turns the seek speed into a ratio to the play speed with 24 fraction bits: 24000 against 48000
// gives 8388608, half of 1<<24. The sign is dropped, since the boards learn the direction through
// ForceDirection. Zero skips the clamp, or a stop would creep on at the least scrub rate.
int RealQD6B::SetVCO(unsigned long value) {
  if (State() != kSeeking || theAudio == nullptr) return 0;
  unsigned long const s = static_cast<unsigned long>(std::labs(QD6::SeekSpeed()));
  if (s == 0) {
    scrubRate = 0;
  } else {
    unsigned long const least = static_cast<unsigned long>(MinScrubRate());
    unsigned long const most = static_cast<unsigned long>(MaxScrubRate());
    unsigned long r = s < least ? least : s > most ? most : s;
    unsigned long long const rate =
        (static_cast<unsigned long long>(r) << 24) / (PlaySpeed() != 0 ? PlaySpeed() : 48000);
    unsigned long long const fastest =
        (static_cast<unsigned long long>(theAudio->MaxJogFactor()) << 24) - 16;
    scrubRate = static_cast<unsigned long>(rate < fastest ? rate : fastest);
  }
  CheckCounterHeadroom(&value, "SCRUB", nullptr);
  return Logged(theAudio->Jog(scrubRate, value), "Audio Jog");
}

// The direction may change only when starting from standstill; a caller that wants to reverse has
// to pass through zero, as SyncJog does, or the assertion fires.
int RealQD6B::SeekSpeed(long speed, unsigned long changeCount) {
  if (State() != kSeeking) AssertFailedLine("state == SEEK", __FILE__, __LINE__, 0);
  unsigned long const oldRate = static_cast<unsigned long>(std::labs(QD6::SeekSpeed()));
  int const result = QD6::SeekSpeed(speed, changeCount);
  unsigned long const newRate = static_cast<unsigned long>(std::labs(QD6::SeekSpeed()));
  int const newDirection = QD6::SeekSpeed() >= 0 ? 1 : 0;
  bool const turning = oldRate != 0 && newRate != 0 && newDirection != direction;
  if (turning)
    AssertFailedLine("!( oldRate && newRate && ( newDirection != curDirection ) )", __FILE__,
                     __LINE__, 0);
  if (turning || (oldRate == 0) != (newRate == 0))
    Printf(MORVU_syncDebugFlag, "SeekSpeed: oldRate=%08lxH[%s] newRate=%08lxH[%s]", oldRate,
           direction == 1 ? "FOR" : "REV", newRate, newDirection == 1 ? "FOR" : "REV");
  if (result == 0 && oldRate != 0 && newRate == 0) StopSMPTEOut(SampleNumber::Invalid());
  if (result == 0 && oldRate == 0 && newRate != 0 && theAudio != nullptr) {
    if (direction != newDirection) SetJogDirection(newDirection);
    long long const e = Low32(theAudio->EditBoundary(SampleNumber(320), 0));
    // With e at 320, a start within 400 samples of the end is refused, and any other start gets a
    // stop armed 320 samples before the end. The extra quarter keeps the starting point clear of
    // that stop.
    bool const atEnd = newDirection == 1 ? CurSample() > LastValidSample() - 5 * e / 4
                                         : CurSample() < FirstValidSample() + 5 * e / 4;
    if (atEnd) {
      QD6::SeekSpeed(0, changeCount);
    } else {
      SampleNumber const limit = newDirection == 1 ? SampleNumber(LastValidSample() - e)
                                                   : SampleNumber(FirstValidSample() + e);
      Logged(theAudio->Pause(limit), "Audio Pause( limit )");
    }
  }
  // Comes last, so the jog does not begin before its stop is armed; a refused start has put the
  // base's speed back to 0, which makes this send a standstill.
  SetVCO(changeCount);
  return result;
}

int RealQD6B::SyncJog(int on, int velocity, unsigned long changeCount) {
  Printf("SyncJog: flag=%d velocity=%08xH changeCount=%08lxH", on, static_cast<unsigned>(velocity),
         changeCount);
  // Filled in by CheckCounterHeadroom and slept off at the end: 9000 counts at 18000 a second make
  // half a second of ticks, plus one.
  unsigned long headroom = 0;
  CheckCounterHeadroom(&changeCount, "SYNCJOG", &headroom);
  if (on != 0) {
    if (IsGoing()) {
      if (theAudio != nullptr)
        Logged(theAudio->EnableCompensation(0), "Audio DisableCompensation for SyncJog");
      // The state is set ahead of SeekSpeed, which asserts on it, and of SetVCO, which ignores any
      // other. A change of sign then goes through zero first, so SeekSpeed does not see a direct
      // turn.
      QD6::State(kSeeking);
      if ((QD6::SeekSpeed() < 0) != (velocity < 0)) QD6::SeekSpeed(0, changeCount);
      SeekSpeed(velocity, changeCount);
    } else {
      Seek();
    }
    SetDelayedGoFlag(0);
  } else {
    if (theAudio != nullptr) {
      Logged(theAudio->EnableCompensation(1), "Audio EnableCompensation for SyncJog");
      Logged(theAudio->Jog(0xFFFFFFFF, changeCount), "Audio StopJog for SyncJog");
    }
    Printf(MORVU_syncDebugFlag, "RealQD6B::SyncJog: Disabling with last rate of %08xH",
           static_cast<unsigned>(QD6::SeekSpeed()));
    QD6::State(kRolling);
    SetDelayedGoFlag(1);
  }
  // The change takes effect at the counter: wait until it has.
  if (headroom != 0)
    RTXTask::Sleep(static_cast<int>(headroom * RTXTask::kTicksPerSecond / 18000 + 1));
  return 0;
}

void RealQD6B::AbortSyncJog(unsigned long count) {
  (void)count;
  State(kStopped);
}

// A sample already passed in the current direction is dropped silently; Immediate and the value
// one below it are both let through.
void RealQD6B::SetSMPTEOut(SampleNumber at) {
  bool const ahead = direction != 0 ? at > CurSample() : at < CurSample();
  bool const immediate =
      at.IsImmediate() || static_cast<long long>(at) == SampleNumber::Immediate().Sample() - 1;
  if ((ahead || immediate) && theAudio != nullptr)
    Logged(theAudio->StartSMPTEOut(at), "Audio StartSMPTEOut");
}

// Reverses SetVCO's scaling from the rate really sent, clamps included: 8388608 at a play speed of
// 48000 gives 24000, negative in reverse.
int RealQD6B::CurrentVelocity() {
  long long v;
  switch (State()) {
    case kStopped: return 0;
    case kRolling: v = static_cast<long long>(PlaySpeed()); break;
    case kSeeking:
      v = (static_cast<long long>(scrubRate) * static_cast<long long>(PlaySpeed())) >> 24;
      break;
    default: Printf("QD6::CurrentVelocity Unknown state"); return 0;
  }
  return static_cast<int>(direction == 0 ? -v : v);
}
