// Stop, play and record, and the engine-level pause, start and cue beneath
// them. The machine link's share is asked of ControllerLink; a unit alone
// answers as no master and no slave.
#include <algorithm>
#include <optional>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "model/NPEData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "iface/SonyTransport.h"
#include "engine/WaveFormCache.h"

namespace {

// Set while DoStopAt runs and cleared at its end. DoPauseQD6 reads it in between and answers an
// immediate pause with 0, since the stop under way already does that work.
int calledFromStop = 0;

// Synchronisers under which the transport rolls without a clock lock.
bool RollsUnlocked(int sync) { return sync == 1 || sync == 2 || sync == 8; }

// Crossfade length in milliseconds: callers multiply it by a rate per second and divide by 1000.
// It falls back to 5 when there is no controller, system or NPE to ask.
int PlayXfadeTime() {
  ::System* system = theController != nullptr ? theController->System() : nullptr;
  return system != nullptr && system->NPE() != nullptr ? system->NPE()->PlayXfadeTime() : 5;
}

}  // namespace

// The sense is inverted: 1 means the transport must refuse and 0 means it may go on. Exactly 96000
// Hz still passes. Callers that may run repeatedly, such as SyncShuttleTick, pass 0 so that the
// message is not put up each time.
int Controller::CheckCapabilities(int showMessage) {
  if (theFileSystem == nullptr || theFileSystem->MirrorActive() == 0) return 0;
  if (theSong == nullptr || theSong->SampleRate() <= 96000) return 0;
  if (showMessage != 0) ControllerBusy::Get().Message("DUAL DISK CAN'T ", "PLAY OVER 96KHZ ", 0);
  return 1;
}

// Works only for synchroniser 3, from a transport that is not rolling and with varispeed off;
// otherwise it returns 0 and leaves goTime alone. DoPlay and DoRecord give up on a non-zero
// answer.
int Controller::AlignStartToVideoFrame(char const* command, int dir, unsigned long* goTime,
                                       int frames) {
  if (theQD6 == nullptr || theQD6->GetSynchronizer() != 3) return 0;
  if (state == kPlaying || state == kRecording) return 0;
  if (theSong != nullptr && theSong->VariSpeedFlag() != 0) return 0;
  int const answer =
      theQD6->GetFrameBoundary(dir, goTime, curSample, 0xFFFFFFFF, 0xFFFFFFFF, frames);
  SampleNumber const before = curSample;
  SampleNumber position = before;
  if (theAudio != nullptr) theAudio->AdjustCueAndGoBoundary(&position, goTime, 0);
  // The audio device may move the cue position to a boundary of its own. The transport is slipped
  // by the difference: from 48000 to 48010 gives a slip of 10 samples.
  if (position != before)
    DoSlipDelta(static_cast<int>(position.Sample() - before.Sample()), dir, nullptr);
  if (answer != 0) Printf("%s::Failed GetFrameBoundary", command);
  return answer;
}

// Strict at the mark-in, and false unless both marks are valid and in order. With marks at 1000
// and 2000, position 999 is before the window and 1000 is not.
bool Controller::BeforeWindow() const {
  SampleNumber const in = MarkIn(), out = MarkOut();
  return !in.IsInvalid() && !out.IsInvalid() && in < out && curSample.load() < in;
}

// Both ends count as inside, so with marks at 1000 and 2000 either mark is in the window. Reversed
// marks need no test of their own, because no position can satisfy both comparisons.
bool Controller::InsideWindow() const {
  SampleNumber const in = MarkIn(), out = MarkOut();
  SampleNumber const at = curSample;
  return !at.IsInvalid() && !in.IsInvalid() && !out.IsInvalid() && in <= at && at <= out;
}

// The mark is chosen by code: -1 is the mark-in, -2 the mark-out, and another value gives an
// invalid sample and so a refusal. The distance is measured from the engine's hardware position,
// not from curSample.
bool Controller::IsPunchingAllowed(int mark, unsigned int ms) const {
  SampleNumber const at = mark == -1 ? MarkIn() : mark == -2 ? MarkOut() : SampleNumber::Invalid();
  if (at.IsInvalid() || theQD6 == nullptr) return false;
  SampleNumber hardware = theQD6->CurSample();
  unsigned long counter = 0;
  long long time = 0;
  theQD6->GetHardwareSample(&hardware, &counter, &time, 0);
  // This stands when the mark is not ahead of the hardware. The callers here ask for 200 or 600 ms
  // and the comparison below is strict, so a mark already passed is refused.
  long long distance = 200;
  if (at > hardware) {
    long const rate =
        theSong != nullptr && theSong->SampleRate() > 0 ? theSong->SampleRate() : 48000;
    // Samples to whole milliseconds: at 48000 Hz a mark 9600 samples ahead is 200 ms away and
    // fails a margin of 200, while 9648 samples give 201 and pass.
    distance = (static_cast<long long>(at) - static_cast<long long>(hardware)) * 1000 / rate;
  }
  return distance > static_cast<long long>(ms) || distance > 0xFFFFFFFFLL;
}

int Controller::DoStop() {
  SampleNumber now = SampleNumber::Immediate();
  return DoStopAt(&now);
}

// A null pointer means stop at once. The sample is copied, so a position moved by the link does
// not reach the caller. The result comes from the engine's Cue or Pause and stays 0 when neither
// was needed.
int Controller::DoStopAt(SampleNumber* at) {
  calledFromStop = 1;
  internalSyncFallbackFlag = 0;
  ControllerLink& link = ControllerLink::Get();
  // A stop from anywhere but the 9-pin controller takes the transport back
  // from it.
  if (SONY_CalledFromMachCtrl == 0 && SonyTransceiverEnabled() && theSonyTransport != nullptr)
    theSonyTransport->Override(1);
  bool const broadcastMaster = link.IsMaster() && link.IsBroadcastMode();
  // A linked master leaving shuttle or jog lets the slaves settle first.
  if (broadcastMaster && GetShuttleSpeed() != 0 && (state == kShuttling || state == kJogging)) {
    // Converts a count of timer ticks into task ticks. A timer frequency that is not positive
    // gives no wait instead of a division by zero.
    RTXTask::Sleep(
        MORVU_timerFreq > 0 ? MORVU_mvlinkJogTick * RTXTask::kTicksPerSecond / MORVU_timerFreq : 0);
    DoShuttleToSeekSpeed(0, kNow);
    RTXTask::Sleep(29);
    Printf("DoStop: stl speed=%08x cur=%09llx", static_cast<unsigned>(GetShuttleSpeed()),
           static_cast<unsigned long long>(curSample.load().Sample()));
  }
  // Must be read before blinkRecordFlag is cleared below, because PunchPending depends on that
  // flag and BroadcastRecordAfterStop needs the earlier answer.
  bool const punchPending = PunchPending();
  SampleNumber stop = at != nullptr ? *at : SampleNumber::Immediate();
  Printf("***Stopped--turning off record-on-chase");
  recordOnChaseFlag = 0;
  // The crossfade wait, the wait for slaves and the choice between Cue and Pause all depend on the
  // state before the stop, which State(kStopped, 1) replaces.
  StateType const old = state;
  Printf("***STOP SEND: Current = %09llx, stop  = %09llx",
         static_cast<unsigned long long>(curSample.load().Sample()),
         static_cast<unsigned long long>(static_cast<long long>(stop)));
  // The slaves stop where this unit does; the link may move the position.
  link.SynchronousStop(&stop);
  // Held in an optional so that the block can end before the method does. SynchronousStop comes
  // before it, and WaitForSlaves and SendAutoMarkInOut come after the reset.
  std::optional<MorvuLinkBlock> scope;
  scope.emplace();
  link.AutoMarkInOutBlockFlag(1);
  // An asynchronous pause overrides both the position asked for and the one that the link chose.
  if (asyncPausedFlag != 0) stop = SampleNumber::Immediate();
  jogFlag = 0;
  shuttleFlag = 0;
  cycleFlag = 0;
  pausePoint = SampleNumber::Invalid();
  blinkRecordFlag = 0;
  syncShuttlingFlag = 0;

  int result = 0;
  // The engine is already paused during a wind, so it is cued at the place reached instead of
  // being paused. An immediate stop has no position of its own and takes curSample.
  if (old == kWinding) {
    SampleNumber const sample = stop.IsImmediate() ? curSample.load() : stop;
    State(kStopped, 1);
    SampleNumber const cue = theAudio != nullptr ? theAudio->CueBoundary(sample, 0) : sample;
    if (theQD6 != nullptr) result = theQD6->Cue(cue);
  } else if (old != kStopped || (theQD6 != nullptr && theQD6->DelayedGoFlag() != 0)) {
    Printf("***STOP EXEC: Current=%09llx stop=%09llx state=%d",
           static_cast<unsigned long long>(curSample.load().Sample()),
           static_cast<unsigned long long>(static_cast<long long>(stop)), static_cast<int>(old));
    if (theQD6 != nullptr) result = theQD6->Pause(stop, 1);
    syncJogFlag = 0;
    // The engine may have set the state while it paused: keep the one
    // before for the mark-out.
    link.AutoMarkInOutPrevState(static_cast<int>(prevState));
    State(kStopped, 1);
    AutoMarkOut(curSample);
    // Let the punch-out crossfade complete.
    if (old == kRecording) RTXTask::Sleep(PlayXfadeTime() * RTXTask::kTicksPerSecond / 1000 + 1);
  }
  // A stop ends the chase unless 9-pin control is enabled and has not been overridden. The
  // Override(1) near the top is therefore made before this test.
  bool const machCtrlOwns = SonyTransceiverEnabled() &&
                            (theSonyTransport == nullptr || theSonyTransport->Override() == 0);
  if (slaveChaseFlag != 0 && !machCtrlOwns) DoSlaveChaseFlag(0);
  // The pass's regions go into the song.
  AsyncNewRegions();
  BroadcastRecordAfterStop(punchPending);
  scope.reset();
  // After a stop out of shuttle or jog that the engine took, the slaves
  // need not be waited for.
  if (result != 0 || (old != kShuttling && old != kJogging))
    link.WaitForSlaves(old == kWinding ? 6 : 120, 0);
  SendAutoMarkInOut();
  UpdateTransport();
  // The recorded stretches drawn in red become the song's regions.
  if (theGrafix != nullptr) {
    ChannelMaskTemplate<LogicalChannelMaskType> all;
    all.SetAllTracks();
    theGrafix->ChangeTracks(all);
  }

  // The pass's files go to the disk as the transport stops (their headers,
  // entries and links): a crash in the save that follows finds each take
  // there whole, not only as far as the crash-recovery copies' last second.
  if (doPlayOpenVol != 0 && theQD6 != nullptr)
    for (int v = 0; v < 10; ++v)
      if (FileVolume* volume = theQD6->Volume(v)) volume->Update(1);

  // The volume that OpenForCrashRecovery opened is closed only when nothing is marked dirty.
  // Otherwise doPlayOpenVol stays set, so the next start does not open it again and a later stop
  // can close it.
  if (MORVU_useCFTFlag != 0 && dirtyMask == 0 && doPlayOpenVol != 0 && MORVU_stressFlag == 0) {
    FileVolume* volume = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
    if (volume != nullptr) volume->CloseForCFT();
    doPlayOpenVol = 0;
    Printf("CFT: DoStop closing the volume");
  }
  // This is the method's single exit. An early return added above would leave the flag set, and
  // DoPauseQD6 would go on ignoring immediate pauses.
  calledFromStop = 0;
  return result;
}

// Whether an automatic punch was waiting: on a linked master every slave's
// too.
bool Controller::PunchPending() const {
  ControllerLink& link = ControllerLink::Get();
  int const autoPunch = thePrefs != nullptr ? thePrefs->AutoPunchFlag() : 0;
  // StartRecord raises blinkRecordFlag when it sets up a punch-in that is still ahead, so
  // preference and flag together mean waiting and not yet punched.
  return autoPunch != 0 && blinkRecordFlag != 0 &&
         (!(link.IsMaster() && link.IsBroadcastMode()) || link.CombinedSlaveBlinkRecordFlag());
}

// The automatic mark-in or mark-out that the link holds goes to the slaves
// as a locate point; then the link forgets it.
void Controller::SendAutoMarkInOut() {
  ControllerLink& link = ControllerLink::Get();
  if (link.AutoMarkInOutPendingFlag() != 0)
    link.SetParameterSampleNumber(22, link.AutoMarkInOutSampleCount(),
                                  static_cast<unsigned long>(link.AutoMarkInOutLocatePointID()),
                                  nullptr);
  // Runs even when nothing was pending, since the transport methods also count on it to end the
  // hold they began with AutoMarkInOutBlockFlag(1).
  link.AutoMarkInOutReset();
}

// A record start that the master broadcast and that this pass did not use
// is consumed, so that its undo level is not left waiting.
void Controller::BroadcastRecordAfterStop(bool punchPending) {
  // The first two cases are an automatic punch given up before the mark-in with nothing armed on
  // this unit, seen from the master and from a slave. The last is a pass that left no new regions.
  ControllerLink& link = ControllerLink::Get();
  SampleNumber const in = MarkIn();
  SampleNumber const at = curSample;
  bool const beforeIn = !in.IsInvalid() && !at.IsInvalid() && at < in;
  bool const noneArmedHere = ArmMask().Mask(0) == 0;
  if (link.IsMaster() && link.UnconsumedBroadcastRecord() && punchPending && beforeIn &&
      link.CombinedSlaveTracksArmedFlag() && noneArmedHere) {
    link.ConsumeBroadcastRecord();
  } else if (link.IsSlave() && link.IsBroadcastMode() && punchPending && beforeIn &&
             noneArmedHere) {
    link.ConsumeBroadcastRecord();
    Printf("SDB: Master cancelled autopunch -- UNDO consumed");
  } else if (theQD6 != nullptr && theQD6->IsNewRegions() == 0 && link.UnconsumedBroadcastRecord()) {
    // The undo level is set up again before the record is consumed; the link's
    // UnconsumedBroadcastRecord is what led here, so consuming comes last.
    InitUndo(1);
    link.ConsumeBroadcastRecord();
  }
}

namespace {

// Repeated calls do nothing once openFlag is set, so each start may call this. The flag stays 0
// when there is no engine or volume, and the next start tries again.
void OpenForCrashRecovery(std::atomic<int32_t>& openFlag, char const* line) {
  if (MORVU_useCFTFlag == 0 || openFlag != 0 || MORVU_stressFlag != 0 || theQD6 == nullptr) return;
  FileVolume* volume = theQD6->SaveVolume();
  if (volume == nullptr) return;
  volume->OpenForCFT();
  openFlag = 1;
  Printf("%s", line);
}

}  // namespace

// A return of 1 is a refusal, either by the sample rate or by the link. Otherwise the result is
// that of the last engine, stop or locate call made on the way.
int Controller::DoPlay(int dir, unsigned long goTime) {
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T PLAY at this sample rate");
    return 1;
  }
  int result = 0;
  // A change of direction forces a restart in any state. A recording transport asked to play the
  // other way is therefore stopped first and reaches the restart branch below, not the punch-out.
  bool restart = theQD6 == nullptr || dir != theQD6->GetDirection();
  if (state != kRecording) {
    // Only bits 2 and 3 are compared: a flag of 8 or 9 restarts a playing transport, while 12 has
    // both bits set and does not.
    if (state != kPlaying || (syncLockFlag & 0x0C) == 8) restart = true;
    if (cycleFlag != 0) {
      Printf("***Turning off cycle***");
      long const rate = theSong != nullptr ? theSong->SampleRate() : 48000;
      // Keeps the pause point clear of the last valid sample. At 48000 Hz with a 5 ms crossfade
      // the margin is 240 + 1200 = 1440 samples; at low rates the floor of 1360 takes over.
      long long const margin = std::max<long long>(rate * PlayXfadeTime() / 1000 + 1200, 1360);
      if (theQD6 != nullptr) {
        SampleNumber at(static_cast<long long>(theQD6->LastValidSample()) - margin);
        DoPauseQD6(&at, 0);
      }
      cycleFlag = 0;
      pausePoint = SampleNumber::Invalid();
    }
    // Theatre mode: each play stops at the next locate point, after the post-roll.
    if (theSong != nullptr && theSong->TheatreModeAction() != 0 && dir == 1 &&
        pausePoint.IsInvalid()) {
      SampleNumber next;
      result = DoNextLocPoint(&next, 1, 0);
      Printf("***Pausing at next locate: %09llx", static_cast<unsigned long long>(next.Sample()));
      // With no further locate point nothing is scheduled and the play runs on.
      if (!next.IsInvalid()) {
        SampleNumber at = ApplyPostRoll(next);
        DoPauseQD6(&at, 0);
      }
    }
  }
  if (goTime == kNow) {
    int const sync = theQD6 != nullptr ? theQD6->GetSynchronizer() : 0;
    Printf("DoPlay: currentSync=%d lockFlag=%d", sync, static_cast<int>(syncLockFlag));
    // When the two low bits of syncLockFlag equal 1, a start becomes a stop, unless the
    // synchroniser is one that rolls without a lock. The caller gets the stop's result.
    if (!RollsUnlocked(sync) && (syncLockFlag & 3) == 1) return DoStop();
    if (restart) DoStop();
    OpenForCrashRecovery(doPlayOpenVol, "CFT: DoPlay opening the volume");
    ControllerLink const& link = ControllerLink::Get();
    // The frame count is handed to GetFrameBoundary: a broadcasting master asks for 6 and another
    // unit for 5. DoRecord raises the master's figure to 8 when automatic punching is on.
    int const frames = link.IsMaster() && link.IsBroadcastMode() ? 6 : 5;
    int const aligned = AlignStartToVideoFrame("DoPlay", dir, &goTime, frames);
    if (aligned != 0) return aligned;
  } else {
    // A start on a counter value (a linked slave's) records and plays on
    // the same volume as one at once.
    OpenForCrashRecovery(doPlayOpenVol, "CFT: DoPlay opening the volume");
  }
  if (theQD6 != nullptr) theQD6->IsMultiProcessorUnaligned();
  ControllerLink& link = ControllerLink::Get();
  // The slaves start on the same counter value: the link may choose it.
  if (link.SynchronousPlay(dir, &goTime, abortRecordFlag != 0 ? 1 : 0) == 1) return 1;
  std::optional<MorvuLinkBlock> scope;
  scope.emplace();
  link.AutoMarkInOutBlockFlag(1);
  direction = dir;
  syncShuttlingFlag = 0;
  if (state == kRecording) {
    // PLAY while recording punches out.
    bool const punchPending = PunchPending();
    link.AutoMarkInOutPreOrPostAutoPunchFlag(punchPending ? 1 : 0);
    PunchOutToPlaying();
    SampleNumber const in = MarkIn();
    SampleNumber const at = curSample;
    bool const beforeIn = !in.IsInvalid() && !at.IsInvalid() && at < in;
    if (link.IsMaster() && link.UnconsumedBroadcastRecord() && punchPending && beforeIn &&
        link.CombinedSlaveTracksArmedFlag() && ArmMask().Mask(0) == 0)
      link.ConsumeBroadcastRecord();
  } else if (restart) {
    // Tested again because the frame alignment and the link both receive goTime by pointer and may
    // have turned an immediate start into one on a counter value. Such a start waits in the
    // stopped state. A play in the same direction without a restart sends no Go.
    if (goTime == kNow) {
      State(kPlaying, 1);
    } else if (state != kStopped) {
      Printf("DoPlay: Switch to PAUSE from state=%d for delayed go's", static_cast<int>(state));
      State(kStopped, 0);
    }
    if (theQD6 != nullptr) result = theQD6->Go(direction, goTime);
  }
  scope.reset();
  SendAutoMarkInOut();
  UpdateTransport();
  return result;
}

int Controller::DoRecord(unsigned long goTime) {
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T RECORD at this sample rate");
    return 1;
  }
  int const autoPunch = thePrefs != nullptr ? thePrefs->AutoPunchFlag() : 0;
  // A master needs a longer lead. With the mark-in 400 ms ahead, a rolling unit that is not a
  // master accepts the record and a master ignores it.
  unsigned const margin = ControllerLink::Get().IsMaster() ? 600 : 200;
  if ((state == kPlaying || state == kRecording) && autoPunch != 0 && BeforeWindow() &&
      !IsPunchingAllowed(-1, margin)) {
    Printf("SDB: Controller::DoRecord(): REC button press ignored...too close to MARK IN");
    return 1;
  }
  // Unlike the mark-in test this applies in any state, because a record begun from a stop inside
  // the window also needs room before the punch-out.
  if (autoPunch != 0 && InsideWindow() && !IsPunchingAllowed(-2, margin)) {
    Printf("SDB: Controller::DoRecord(): REC button press ignored...too close to MARK OUT");
    return 1;
  }
  int result = 0;
  if (goTime == kNow) {
    // While chasing without lock the request is only remembered and reported as 0. A stop before
    // lock is reached clears recordOnChaseFlag again.
    if (slaveChaseFlag != 0 && (syncLockFlag & 0x0C) != 8) {
      recordOnChaseFlag = 1;
      Printf("Will record when chasing timecode...");
      return 0;
    }
    int const sync = theQD6 != nullptr ? theQD6->GetSynchronizer() : 0;
    if (!RollsUnlocked(sync) && (syncLockFlag & 3) == 1) return DoStop();
    // A rolling transport is left running, so that a record during play punches in on the fly.
    if (state != kPlaying && state != kRecording) DoStop();
    OpenForCrashRecovery(doPlayOpenVol, "CFT: DoRecord opening the volume");
    ControllerLink const& link = ControllerLink::Get();
    int const frames = !link.IsMaster() || !link.IsBroadcastMode() ? 5 : autoPunch != 0 ? 8 : 6;
    int const aligned = AlignStartToVideoFrame("DoRecord", 1, &goTime, frames);
    if (aligned != 0) return aligned;
  } else {
    OpenForCrashRecovery(doPlayOpenVol, "CFT: DoRecord opening the volume");
  }
  if (theQD6 != nullptr) theQD6->IsMultiProcessorUnaligned();
  LogMask armed, monitor;
  GetArmStatus(&armed, &monitor);
  ControllerLink& link = ControllerLink::Get();
  if (link.SynchronousRecord(&goTime, armed) == 1) return 1;
  std::optional<MorvuLinkBlock> scope;
  scope.emplace();
  link.AutoMarkInOutBlockFlag(1);
  syncShuttlingFlag = 0;
  // A record refused here still ends the block, or later marks would wait
  // for a transport action that never ends.
  auto refused = [&] {
    scope.reset();
    SendAutoMarkInOut();
    return result;
  };
  if (theQD6 == nullptr || theQD6->LeastRecSeconds(ArmMask()) == 0) return refused();
  // The limit is in kilobytes: 2048 refuses the record when less than 2 MB is free. Zero or a
  // negative limit turns the test off.
  if (MORVU_lowMemLimit > 0 &&
      static_cast<unsigned long>(MORVU_lowMemLimit) > RTXMemory::AvailableMemory() / 1024)
    return refused();
  if (state == kPlaying) {
    if (theQD6->GetDirection() == 1) StartRecord(armed);  // no record while playing backwards
  } else if (state == kRecording) {
    StartRecord(armed);
  } else {
    direction = 1;
    // The state and the punch points are set before Go, so that they are in place when the engine
    // begins to roll.
    StartRecord(armed);
    result = theQD6->Go(1, goTime);
  }
  scope.reset();
  SendAutoMarkInOut();
  UpdateTransport();
  return result;
}

// Chooses between recording now, waiting for the mark-in and only playing. It sets the state and
// the engine's punches but does not start the transport; DoRecord does that when it was standing.
void Controller::StartRecord(LogMask armed) {
  int const autoPunch = thePrefs != nullptr ? thePrefs->AutoPunchFlag() : 0;
  int const autoInput = thePrefs != nullptr ? thePrefs->AutoInputFlag() : 0;
  bool const pendingPunchIn = autoPunch != 0 && BeforeWindow();
  bool const inside = InsideWindow();
  bool const outsideWithAutoPunch = autoPunch != 0 && !inside;
  ControllerLink const& link = ControllerLink::Get();
  bool const armedHere = armed.Mask(0) != 0;
  // A 9-pin record command records whatever is armed, here or on the link.
  bool const fromMachineControl = SONY_CalledFromMachCtrl != 0 && SonyTransceiverEnabled();
  bool const something = armedHere || link.CombinedSlaveTracksArmedFlag() ||
                         link.UnconsumedBroadcastRecord() || fromMachineControl;
  // Empty with automatic input on and the armed tracks without it, the same choice that
  // SendArmCommand makes for monitoring during play.
  PhysMask const punchOutMask = autoInput != 0 ? PhysMask() : ArmMask();
  if (trackSoloFlag != 0 || !something || theQD6 == nullptr || theQD6->MountedFlag() == 0) {
    State(kPlaying, 1);
  } else if (pendingPunchIn) {
    blinkRecordFlag = 1;
    // Only this unit's own armed tracks are punched by its engine.
    if (armedHere) {
      theQD6->PunchIn(ArmMask(), MarkIn());
      theQD6->PunchOut(punchOutMask, MarkOut());
      if (waveFormCache.Active() != 0) waveFormCache.SetAutoPunchInOut(1, MarkIn(), MarkOut());
    }
    State(kPlaying, 1);
    State(kRecording, 0);
  } else if (!outsideWithAutoPunch) {
    // The live waveform starts where the take does.
    if (waveFormCache.Active() != 0) waveFormCache.SetCurSampleIndex(curSample);
    State(kRecording, 1);
    AutoMarkIn(curSample);
    // The mark-in is already behind, so only the punch-out is left to schedule, and only when it
    // lies more than 200 ms ahead.
    if (autoPunch != 0 && inside && IsPunchingAllowed(-2, 200))
      theQD6->PunchOut(punchOutMask, MarkOut());
  } else {
    State(kPlaying, 1);
  }
}

// A null pointer means at once. While chasing, PauseAndWait is used and mode does not reach the
// engine. An immediate pause during a stop returns before the link hears of it.
int Controller::DoPauseQD6(SampleNumber* at, int mode) {
  SampleNumber const where = at != nullptr ? *at : SampleNumber::Immediate();
  if (calledFromStop != 0 && where.IsImmediate()) {
    Printf("***DoPauseQD6: Already stopped!");
    return 0;
  }
  ControllerLink::Get().PauseQD6(where, mode);
  if (theQD6 == nullptr) return 0;
  ControllerBusyBlock busy(nullptr);
  return slaveChaseFlag != 0 ? theQD6->PauseAndWait(where) : theQD6->Pause(where, mode);
}

int Controller::DoStartQD6(int dir, unsigned long goTime) {
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T START QD6 at this sample rate");
    return 1;
  }
  ControllerLink::Get().StartQD6(dir, goTime);
  // A start on a counter value is still pending when this method returns, so the state must not go
  // on claiming that the transport rolls. DoPlay keeps the same rule.
  if (goTime != kNow && state != kStopped) {
    Printf("DoStartQD6: Switch to PAUSE from state=%d for delayed go's", static_cast<int>(state));
    State(kStopped, 0);
  }
  return theQD6 != nullptr ? theQD6->Go(dir, goTime) : 0;
}

int Controller::DoCueQD6(SampleNumber* at) {
  if (at == nullptr) return 0;
  ControllerLink& link = ControllerLink::Get();
  link.CueQD6(*at);
  // A cue ends a wind; if the state stayed at kWinding, the wind would still count as running
  // after the engine had been placed.
  if (state == kWinding) State(kStopped, 0);
  int const result = theQD6 != nullptr ? theQD6->Cue(*at) : 0;
  link.WaitForSlaves(6, 0);
  return result;
}

int Controller::SendArmCommand(int force) {
  if (theQD6 == nullptr) return 0;
  int const autoInput = thePrefs != nullptr ? thePrefs->AutoInputFlag() : 0;
  // Tracks are armed for recording only in kRecording. With tracks 1 and 2 armed and the transport
  // stopped, record is empty and monitor holds both.
  PhysMask const record = state == kRecording ? ArmMask() : PhysMask();
  PhysMask monitor = ArmMask();
  if (state == kShuttling || state == kJogging || (state == kPlaying && autoInput != 0))
    monitor = PhysMask();
  if (thePrefs != nullptr && thePrefs->MuteIOOnStopFlag() != 0) force = 1;
  // Without the lock that the synchroniser needs, the monitors are muted and no arm command goes
  // out, even when force is set.
  if ((syncLockFlag & 3) == 1 && !RollsUnlocked(theQD6->GetSynchronizer()))
    return theQD6->MonitorMute(0);
  // Unchanged masks are not sent again unless forced, so repeated calls cost the engine nothing.
  if (force != 0 || record != theQD6->ArmMask() || monitor != theQD6->MonitorMask())
    return theQD6->Arm(record, monitor, SampleNumber::Immediate());
  return 0;
}

// Clears the flags alone. The lamps, the state and the engine are left as they are, unlike a
// change through ShuttleFlag or JogFlag.
void Controller::ResetTransport() {
  shuttleFlag = 0;
  jogFlag = 0;
  cycleFlag = 0;
}
