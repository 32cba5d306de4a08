// Syncing to an external clock and chasing an external position: the
// switches, the engine's lock reports, the sync loss while recording, sync
// jog and slipping.
#include <cstdlib>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerBusy.h"
#include "control/inc/ControllerLink.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/LocatePoint.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {

// Timecode, MIDI timecode and internal without lock indicator: syncing and
// chasing are one.

}  // namespace

// The source chosen in the preferences, which can differ from the synchronizer the engine is
// running on; the methods below compare the two to decide whether to switch. Needs thePrefs to
// exist.
int Controller::SyncSource() const { return thePrefs->SlaveSync(); }

// Starts or stops chasing and returns 1 if that is refused. What happens depends on the engine's
// present synchronizer first, then on the preferred source, then on whether there is a timecode
// reference.
int Controller::DoSlaveChaseFlag(int on) {
  // The sync processor card holds the chase synchroniser.
  if (theSynchronizer == nullptr) {
    cantChaseFlag = 1;
    Printf("CAN'T CHASE: No sync processor installed");
    return 1;
  }
  if (theGrafix != nullptr) theGrafix->SyncDrift(0);
  if (on != 0 && CheckCapabilities(1) == 1) {
    Printf("CAN'T CHASE at this sample rate");
    return 1;
  }
  int const old = slaveChaseFlag;
  int const s = theQD6->GetSynchronizer();
  int const src = SyncSource();
  // On a positional source the sync flag follows the chase flag, and the transport is stopped
  // before either changes.
  if (Positional(s)) {
    if (state != kStopped) DoStop();
    slaveChaseFlag = slaveSyncFlag = on;
    Printf("%s chasing (and syncing)", on != 0 ? "Start" : "Stop");
  } else if (on != 0 && Positional(src)) {
    Printf("Start syncing and chasing (special case)");
    // The engine is not yet on the preferred positional source. DoSlaveSyncFlag may switch it, and
    // SwitchSynchronizer then calls back here with the engine on the new source, which takes the
    // first branch.
    DoSlaveSyncFlag(1);
    return 0;
  } else if (timecodeReference != 0) {
    if (state != kStopped) DoStop();
    slaveChaseFlag = on;
    Printf("%s chasing", on != 0 ? "Start" : "Stop");
  } else {
    slaveChaseFlag = 0;
    Printf("Not chasing (internal sync)");
  }
  if (theQD6->GetTimecodeSource() != timecodeReference)
    theQD6->SetSynchronizerChase(timecodeReference);
  // The engine hears about chasing only when the flag has really changed, which is why the old
  // value is taken before the branches.
  if (slaveChaseFlag != old) theQD6->Chase(slaveChaseFlag);
  return 0;
}

// Short form of DoSlaveChaseFlag: it neither stops the transport nor checks the sample rate, and
// it passes the flag to the engine even if it is unchanged.
int Controller::DoQuickSlaveChaseFlag(int on) {
  if (theSynchronizer == nullptr) {
    cantChaseFlag = 1;
    Printf("CAN'T CHASE: No sync processor installed");
    return 1;
  }
  slaveChaseFlag = on;
  if (Positional(theQD6->GetSynchronizer())) slaveSyncFlag = on;
  theQD6->Chase(on);
  return 0;
}

int Controller::DoRechaseMode(int mode) { return theQD6->RechaseMode(mode); }

// The transport is stopped and the lock state reset while the old source is still selected, then
// the monitors are muted around the switch. Chasing is set afterwards because DoSlaveChaseFlag
// reads the synchronizer from the engine.
void Controller::SwitchSynchronizer(int code, char const* caller) {
  DoStop();
  AsyncLockFlag(1);
  theQD6->MonitorMute(0);
  theQD6->SetSynchronizer(code);
  theQD6->MonitorRestore();
  if (slaveSyncFlag != 0 && Positional(code)) DoSlaveChaseFlag(1);
  if (slaveSyncFlag == 0) DoSlaveChaseFlag(0);
  Printf(0, "DEBUGGING CLICKS: call DigitalAssign from Controller::%s syncFlag=%02x", caller,
         static_cast<unsigned>(slaveSyncFlag));
  DoDigitalAssign();
}

// Sets the sync flag, works out which synchronizer the engine should run on and switches if it
// differs. A link slave that is not soloed also has its arms cleared, with a copy kept for later.
int Controller::DoSlaveSyncFlag(int on) {
  if (on != 0 && CheckCapabilities(1) == 1) {
    Printf("CAN'T SYNC at this sample rate");
    return 1;
  }
  ControllerLink const& link = ControllerLink::Get();
  bool const unsoloed = link.IsSlave() && !link.IsSoloed();
  // The copy is taken once and held until it is restored. A second call would otherwise save the
  // mask that the slave branch below has just emptied.
  if (restoreSlaveArmMaskFlag == 0 && (on != 0 || (morvuLinkFlag != 0 && unsoloed))) {
    armMaskCopy = ArmMask();
    Printf(0, "Controller::DoSlaveSyncFlag(): Slave arm mask copied.");
    restoreSlaveArmMaskFlag = 1;
    Printf("Controller::DoSlaveSyncFlag(): restoreSlaveArmMaskFlag=%d", restoreSlaveArmMaskFlag);
  }
  slaveSyncFlag = on;
  int src = SyncSource();
  if (src == 8 && on == 0) {
    SampleNumber offset = theSong->SyncOffset();
    DoSyncOffset(&offset, theSong->SyncSignFlag());
  }
  // Such a slave uses source 7 whatever its preferences say, and it is disarmed through an empty
  // mask.
  if (unsoloed) {
    src = 7;
    LogMask none;
    DoMultiTrackArm(&none, BaseChannelMask::kTracks);
    Printf(0, "Controller::DoSlaveSyncFlag(): Slave tracks have been reset!");
  }
  int const engine = theQD6->GetSynchronizer();
  int n;
  if (Positional(src)) {
    // Three outcomes for a positional source: fall back to 0, change just the chase flag because
    // the engine is already on the source or on 7, or switch to the source.
    if ((engine == 7 && morvuLinkFlag == 0) || (engine == 0 && on == 0)) {
      n = 0;
    } else if (engine == src || engine == 7) {
      return DoSlaveChaseFlag(slaveSyncFlag), 0;
    } else {
      n = src;
    }
  } else if (src == 0 && thePrefs->DigitalFormat() < 2) {
    slaveSyncFlag = 0;
    n = 0;
  } else {
    n = on != 0 ? src : 0;
  }
  Printf("%s syncing to %d", on != 0 ? "Start" : "Stop", on != 0 ? n : engine);
  // Switching stops the transport, so it is skipped when the engine already runs on the wanted
  // source.
  if (n != engine) SwitchSynchronizer(n, "DoSyncSlave");
  if (restoreSlaveArmMaskFlag != 0 && on == 0 && morvuLinkFlag != 0 && unsoloed) {
    // The copy holds physical tracks and DoMultiTrackArm expects logical ones.
    LogMask armed = Physical2LogicalMask(armMaskCopy);
    DoMultiTrackArm(&armed, BaseChannelMask::kTracks);
    restoreSlaveArmMaskFlag = 0;
    Printf(0, "MorvuLink::ProcessPacket(): Restored slave track arm mask");
    Printf(0, "MorvuLink::ProcessPacket(): restoreSlaveArmMaskFlag=%d", restoreSlaveArmMaskFlag);
  }
  return 0;
}

// Quick form of DoSlaveSyncFlag: the source is switched without stopping the transport first, and
// the arm mask is neither copied nor cleared.
int Controller::DoQuickSlaveSyncFlag(int on) {
  slaveSyncFlag = on;
  int const engine = theQD6->GetSynchronizer();
  int src = SyncSource();
  Printf(0, "Bulloo!!  new:%d  old:%d", src, engine);
  if (src == 0) slaveSyncFlag = 0;
  if (Positional(src) && src == engine) return DoSlaveChaseFlag(slaveSyncFlag), 0;
  if (!Positional(src) && on == 0) src = 0;
  if (src != engine) {
    AsyncLockFlag(1);
    theQD6->MonitorMute(0);
    theQD6->SetSynchronizer(src);
    theQD6->MonitorRestore();
    if (slaveSyncFlag != 0) DoSlaveChaseFlag(1);
    Printf("DEBUGGING CLICKS: call DigitalAssign from Controller::DoQuickSyncSlave syncFlag=%02x",
           static_cast<unsigned>(slaveSyncFlag));
    DoDigitalAssign();
  }
  return 0;
}

// Takes a lock report. Bits 0 and 1 are the lock state and bits 2 and 3 the chase state: 0x0A is
// lock 2 with chase 8. On synchronizer 0 the lock bits are dropped, so the same report becomes
// 0x08. An unchanged report does nothing.
void Controller::AsyncLockFlag(int flags) {
  int const code = theQD6->GetSynchronizer();
  if (code == 0) flags &= 0x0C;
  if (flags == syncLockFlag) return;
  int const oldLock = syncLockFlag & 3;
  int const oldChase = syncLockFlag & 0x0C;
  syncLockFlag = flags;
  int const lock = flags & 3;
  int const chase = flags & 0x0C;
  // The time is taken on entering lock 2, so a later report that changes just the chase bits does
  // not restart it.
  if (lock == 2 && oldLock != 2) lockTime = RTXSystem::Time();
  if (lock != 2) lockTime = 0;
  bool assigned = false;
  // Lock 2 was lost while recording and the preferences say to go on. The state is set to 1 and
  // the engine moved to synchronizer 0, whose next report has lock bits 0; leaving lock 1 then
  // clears the fallback flag below.
  if (oldLock == 2 && lock != 2 && thePrefs->LostSyncRecordFlag() != 0 && state == kRecording) {
    Printf("Lost sync while recording!  Keep going on Internal...");
    internalSyncFallbackFlag = 1;
    lostSyncFlag = 1;
    syncLockFlag = 1;
    LostSyncHandler();
  } else {
    // Entering lock 1 on a source that is not positional stops playing or recording and mutes the
    // monitors.
    if (lock == 1 && oldLock != 1 && !Positional(code)) {
      if (state == kPlaying || state == kRecording) {
        Printf("DoStop was called in AsyncLockflag");
        DoStop();
      }
      theQD6->MonitorMute(0);
    }
    // Leaving lock 1, the digital assignment is made before the arm command goes out.
    if (oldLock == 1 && lock != 1 && !Positional(code)) {
      Printf(0,
             "DEBUGGING CLICKS: BEFORE ARM call DigitalAssign from Controller::AsyncLockFlag "
             "syncLockFlag=%02x",
             static_cast<unsigned>(syncLockFlag.load()));
      DoDigitalAssign();
      assigned = true;
      SendArmCommand(1);
      if (internalSyncFallbackFlag != 0) {
        Printf("Locked on Internal sync");
        internalSyncFallbackFlag = 0;
      }
    }
  }
  // Chase going from 4 to 8 starts the transport. If recording on chase is wanted, the digital
  // assignment has to be in place before the start.
  if (oldChase == 4 && chase == 8) {
    if (recordOnChaseFlag != 0) {
      Printf(
          "DEBUGGING CLICKS: BEFORE ASYNCGO call DigitalAssign from Controller::AsyncLockFlag "
          "syncLockFlag=%02x",
          static_cast<unsigned>(syncLockFlag));
      DoDigitalAssign();
      assigned = true;
    }
    AsyncGo();
  }
  // Read again because the fallback above may have replaced the reported flags.
  int const nowLock = syncLockFlag & 3;
  int const nowChase = syncLockFlag & 0x0C;
  Light(kExtSyncLamp, nowLock == 2);
  Light(kChaseLamp, nowChase == 8);
  int const src = SyncSource();
  bool const vari =
      (nowLock == 0 || (src == 3 && slaveSyncFlag == 1)) && theSong->VariSpeedFlag() != 0;
  bool const rechase = thePrefs->RechaseFlag() == 2 && nowChase == 8 &&
                       !(slaveSyncFlag != 0 && src != 0 && src != 3 && src != 4);
  Light(kVariSpeedLamp, vari || rechase);
  // A report that changes the lock state needs a digital assignment, but not a second one if a
  // branch above has made it.
  if (!assigned && nowLock != oldLock) {
    Printf("DEBUGGING CLICKS: call DigitalAssign from Controller::AsyncLockFlag syncLockFlag=%02x",
           static_cast<unsigned>(syncLockFlag));
    DoDigitalAssign();
  }
}

// Carries a recording on without the external clock: sync and chase are dropped, the engine goes
// to synchronizer 0 and the place is marked with a locate point.
void Controller::LostSyncHandler() {
  ControllerBusyBlock busy(nullptr);
  slaveSyncFlag = 0;
  theQD6->SetSynchronizer(0);
  if (slaveChaseFlag != 0) {
    if (theGrafix != nullptr) theGrafix->SyncDrift(0);
    slaveChaseFlag = 0;
  }
  int const id = theSong->NextFreePoint();
  // The mark is left out if there is no free point or there are more than 98 user points; the
  // fallback itself has been done by then.
  if (id > 0 && theSong->NumUserPoints() <= 98) {
    SampleNumber const here = curSample;
    SampleNumber const at = theAudio != nullptr ? theAudio->EditBoundary(here, 0) : here;
    MarkPoint(at, id, "LostSync");
    LocatePoint* nearest = theSong->NearestPoint(at);
    lastLocateID = nearest != nullptr ? nearest->ID() : id;
    DoDirtyState(1);
  }
}

// Only the sign of dir counts: it gives plus or minus one sample rate, or 0. Repeating the current
// on value does nothing.
int Controller::DoSyncJog(int on, int dir, unsigned long goCount) {
  long const speed = dir > 0 ? SampleRate() : dir < 0 ? -SampleRate() : 0;
  if (on == syncJogFlag) return 0;
  syncJogFlag = on;
  ControllerLink& link = ControllerLink::Get();
  int const linkSpeed = syncJogFlag != 0 && syncShuttlingFlag == 0 ? 1 : 0;
  if (on != 0) {
    Printf(SYNC_lumaDebugFlag, "Entering sync jog mode ...");
    StateType const was = state;
    State(kShuttling, 1);
    if (was == kRecording) {
      int const xfade = theSystem != nullptr && theSystem->NPE() != nullptr
                            ? theSystem->NPE()->PunchXfadeTime()
                            : 5;
      // Leaving record, the punch crossfade must end before the jog starts. The division rounds
      // down and 1 is added, so even a tiny crossfade waits 5 ticks; at 1000 ticks a second, 5 ms
      // would give (5 + 1) * 5 = 30.
      RTXTask::Sleep((xfade * RTXTask::kTicksPerSecond / 1000 + 1) * 5);
    }
    link.SyncJog(syncJogFlag, linkSpeed, static_cast<int>(speed), &goCount);
    MorvuLinkBlock scope;
    theQD6->SyncJog(syncJogFlag, static_cast<int>(speed), goCount);
    JogInit();
    DoShuttleToSeekSpeed(speed, kNow);
  } else {
    Printf(SYNC_lumaDebugFlag, "Leaving sync jog mode, released to PLL ...");
    Printf(SYNC_lumaDebugFlag, "---------Alert: SyncJog to Play not working---------");
    link.SyncJog(syncJogFlag, linkSpeed, static_cast<int>(speed), &goCount);
    {
      // The inner scope ends the link block before the state goes back to playing.
      MorvuLinkBlock scope;
      theQD6->SyncJog(syncJogFlag, static_cast<int>(speed), goCount);
    }
    State(kPlaying, 1);
    syncShuttlingFlag = 0;
  }
  return 0;
}

// Unlike leaving through DoSyncJog, this pauses the engine and ends in kStopped. Outside sync jog
// it does nothing.
int Controller::DoAbortSyncJog() {
  if (syncJogFlag == 0) return 0;
  syncJogFlag = 0;
  syncShuttlingFlag = 0;
  Printf(SYNC_lumaDebugFlag, "Aborting sync jog mode...");
  ControllerLink::Get().AbortSyncJog();
  MorvuLinkBlock scope;
  theQD6->AbortSyncJog(kNow);
  SampleNumber now = SampleNumber::Immediate();
  DoPauseQD6(&now, 1);
  State(kStopped, 0);
  return 0;
}

// Moves the running position by a number of samples. Returns 1 when the slip is refused; a slip of
// 0 samples succeeds without reaching the link or the engine. The link is told only after the
// checks have passed.
int Controller::DoSlipDelta(int samples, int dir, unsigned short* queued) {
  int a = 0, b = 0;
  bool const canSlip = theQD6->CheckSlip(PhysMask(), samples, &a, &b).IsZero();
  ControllerLink& link = ControllerLink::Get();
  if (theQD6->DelayedGoFlag() != 0 && state != kPlaying && state != kRecording) {
    Printf("DoSlipDelta: Delayed go pending. Abort slip.");
    return 1;
  }
  if ((state == kShuttling || state == kJogging) && theQD6->SeekSpeed() != 0) {
    Printf("DoSlipDelta: Non-zero speed jog/shuttle abort slip");
    return 1;
  }
  if (state == kRecording) {
    Printf("DoSlipDelta: Record abort slip");
    return 1;
  }
  if (link.IsMaster() && link.IsBroadcastMode() && theQD6->DelayedGoSysTime() != 0 &&
      RTXSystem::Time() - theQD6->DelayedGoSysTime() < 41666) {
    Printf("DoSlipDelta: MvLink Too soon to slip. Abort slip.");
    return 1;
  }
  if (!canSlip) {
    Printf("DoSlipDelta: Can't realtime slip this far");
    return 1;
  }
  if (samples == 0) return 0;
  link.SlipDelta(samples, dir);
  unsigned short local = 0;
  // The engine's answer is needed below even if the caller does not want it.
  if (queued == nullptr) queued = &local;
  int const result = theQD6->SlipDelta(samples, dir, queued);
  int const slipDir = samples >= 0 ? 1 : 0;
  unsigned long const speed = theQD6->PlaySpeed();
  // Slipping against the play direction waits for as long as the slipped samples take to play:
  // 4800 samples at a speed of 48000 wait a tenth of a second. The product is formed in 64 bits,
  // and a speed of 0 is excluded before the division.
  if (state == kPlaying && slipDir != direction && *queued != 0 && speed != 0)
    RTXTask::Sleep(static_cast<int>(static_cast<long long>(std::abs(samples)) *
                                    RTXTask::kTicksPerSecond / static_cast<long long>(speed)));
  return result;
}

// The position and speed are kept here as well as sent to the engine; UpdateTransport takes its
// lamps from this speed while chasing on synchronizer 8.
void Controller::FakeCue(SampleNumber at, int speed) {
  fakeCuePosition = at;
  fakeCueSpeed = speed;
  theQD6->FakeCue(at, speed);
}

// Works from a stop with no delayed go pending, or from shuttle or jog at zero speed; otherwise it
// returns 1. The distance is signed and is rounded to a cue boundary in its own direction.
int Controller::SlipToSample(SampleNumber target) {
  bool const stoppedFree = state == kStopped && theQD6->DelayedGoFlag() == 0;
  bool const scrubAtRest = (state == kShuttling || state == kJogging) && theQD6->SeekSpeed() == 0;
  if (!stoppedFree && !scrubAtRest) return 1;
  long long distance = target.Sample() - curSample.load().Sample();
  if (theAudio != nullptr)
    distance = theAudio->CueBoundary(SampleNumber(distance), distance >= 0 ? 1 : 0).Sample();
  unsigned short queued = 0;
  int const result = DoSlipDelta(static_cast<int>(distance), distance >= 0 ? 1 : 0, &queued);
  if (result == 0 && slaveSyncFlag != 0) {
    RTXTask::Sleep(12);
    // A queued slip waits for the link's headroom plus a quarter of the fixed cue time, since the
    // divisor is four million for microseconds: 400000 would add a tenth of a second.
    if (queued != 0)
      RTXTask::Sleep(
          ControllerLink::Get().MinHeadroomTicks() +
          static_cast<int>(theQD6->FixedCueMicroSecs() * RTXTask::kTicksPerSecond / 4000000));
  }
  return result;
}
