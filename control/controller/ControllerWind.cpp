// Winding, shuttle and jog. Winding is the controller's own: the engine
// stays paused while the tick moves the position at the wind rate, and it is
// cued where the wind ends. Shuttle and jog set the engine's seek speed in
// samples a second, positive forwards.
#include <cstdint>
#include <cstdlib>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "ValueMap.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/ControllerWheel.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "iface/SonyTransport.h"
#include "control/ControlShared.h"

namespace {

constexpr unsigned kShuttleLamp = 150;
constexpr unsigned kJogLamp = 151;

// Stands in while no wheel is installed, so Get can return a reference without the callers testing
// for null.
ControllerWheel loneWheel;
ControllerWheel* installedWheel = nullptr;

// The base audio device's largest jog factor; the boards' device offers more.
int MaxJogFactor() { return 1; }

// Such a slave takes its transport from the master, so WindSample leaves its position alone and
// DoScrub does not stop it first.
bool SlaveNotSoloed() {
  ControllerLink const& link = ControllerLink::Get();
  return link.IsSlave() && !link.IsSoloed();
}

}  // namespace

ControllerWheel& ControllerWheel::Get() {
  return installedWheel != nullptr ? *installedWheel : loneWheel;
}
// Keeps the pointer only, so the wheel must outlive its use here. Installing null goes back to the
// lone wheel.
void ControllerWheel::Install(ControllerWheel* wheel) { installedWheel = wheel; }

long ControllerWheel::WheelLong(long speed, long minimum, long maximum, long exact) {
  return Map::WheelLong(speed, minimum, maximum, exact);
}

// ---- winding ----

namespace {

// Samples a second. At 48000 Hz and the fallback wind rate of 8, factor 1 gives 384333 and factor
// 3 gives 1152333.
SampleNumber WindRateOf(Controller const* c, int factor) {
  long long const rate = c->SampleRate();
  int const wind = c->Prefs() != nullptr ? c->Prefs()->WindRate() : 8;
  return SampleNumber(rate * wind * factor + 333);
}

}  // namespace

int Controller::Wind(int dir) {
  long long const now = RTXSystem::Time();
  SampleNumber rate = WindRateOf(this, 1);
  // A second press in the same direction within 499999 of the clock's units triples the rate: a
  // gap of 300000 does, 600000 falls back to the single rate. The old direction has to be compared
  // before it is overwritten below.
  if (state != kWinding)
    DoStop();
  else if (direction == dir && now - lastWindPressTime <= 499999)
    rate = WindRateOf(this, 3);
  windRate = rate;
  direction = dir;
  syncShuttlingFlag = 0;
  State(kWinding, 0);
  if (theQD6 != nullptr) theQD6->FastWind(static_cast<unsigned long>(rate.Sample()), dir);
  // Stored on each press, so further quick presses stay at the triple rate and do not build on it.
  lastWindPressTime = now;
  return 0;
}

int Controller::DoRewind() { return Wind(0); }
int Controller::DoFastForward() { return Wind(1); }

void Controller::WindSample() {
  if (SlaveNotSoloed() || theQD6 == nullptr) return;
  // The distance for one timer tick: a rate of 384333 at 1000 ticks a second moves 384 samples.
  long long const step = windRate.load().Sample() / MORVU_timerFreq;
  SampleNumber const here = curSample;
  SampleNumber limit;
  bool atLimit;
  if (direction != 0) {
    limit = theQD6->LastValidSample();
    atLimit = here.Sample() + step > limit.Sample();
  } else {
    limit = theQD6->FirstValidSample();
    atLimit = here.Sample() - step < limit.Sample();
  }
  // The limit is tested before moving, so a step that would pass the end is not taken; the
  // transport goes to the limit itself through DoGotoSample.
  if (!atLimit) {
    SampleNumber at(here.Sample() + (direction != 0 ? step : -step));
    if (theAudio != nullptr) at = theAudio->CueBoundary(at, direction != 0 ? 1 : 0);
    curSample = at;
    if (windLinkCount == 0) ControllerLink::Get().SynchronousWind(at, direction);
    return;
  }
  SonyMachCtrlScope sony(SonyTransceiverEnabled());
  DoGotoSample(&limit, 0);
}

// ---- shuttle and jog ----

int Controller::DoScrub(int mode) {
  // A mode of 0 means shuttle; another value means jog and is kept in jogFlag.
  ControllerLink& link = ControllerLink::Get();
  if (SONY_CalledFromMachCtrl != 0 && SonyTransceiverEnabled() && slaveChaseFlag != 0) return 0;
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T SCRUB at this sample rate");
    return 1;
  }
  // A unit held by the synchroniser does not scrub. The caller still gets 0, and cantScrubFlag
  // records the refusal.
  if ((syncLockFlag & 0x0C) != 0 && !link.IsSlave()) {
    cantScrubFlag = 1;
    return 0;
  }
  // A unit already scrubbing only drops to speed zero; one in another state needs a full stop
  // before the engine can go into seek.
  if (!SlaveNotSoloed()) {
    if (state == kShuttling || state == kJogging)
      DoShuttleToSeekSpeed(0, kNow);
    else
      DoStop();
  }
  link.ScrubState(mode);
  {
    MorvuLinkBlock scope;
    if (state != kShuttling && state != kJogging && theQD6 != nullptr) {
      // Monitoring is muted before the engine enters seek, except under track solo. The speed is
      // then set to zero so that scrubbing begins at rest.
      if (trackSoloFlag == 0) theQD6->MonitorMute(0);
      theQD6->Seek();
      DoShuttleToSeekSpeed(0, kNow);
    }
    syncJogFlag = 0;
    syncShuttlingFlag = 0;
    if (mode == 0) {
      State(kShuttling, 1);
      ShuttleFlag(1);
      // Zero makes the first wheel movement in DoShuttle start at the engine's minimum rate.
      shuttleVelocity = 0;
    } else {
      State(kJogging, 1);
      JogFlag(mode);
    }
  }
  link.WaitForSlaves(2, 0);
  return 0;
}

// The sample rate, cut to the engine's own maximum, in samples a second. With MaxJogFactor() at 1,
// the jog rate preference does not raise it.
int Controller::MaxScrubSpeed() const {
  long max = SampleRate();
  if (thePrefs != nullptr && thePrefs->MaxJogRateFlag() != 0) max *= MaxJogFactor();
  if (theQD6 != nullptr && max > theQD6->MaxScrubRate()) max = theQD6->MaxScrubRate();
  return static_cast<int>(max);
}

int Controller::DoShuttle(int movement, unsigned int unused) {
  (void)unused;
  if (CheckCapabilities(1) == 1) {
    Printf("CAN'T SHUTTLE at this sample rate");
    return 1;
  }
  ControllerLink const& link = ControllerLink::Get();
  // Multiplies by 111/73 and rounds up: a jog tick of 10 gives 1182 / 73 = 16, so a linked master
  // acts on one call in 16. The movements in between are summed and added to that call.
  int const period = (MORVU_mvlinkJogTick * 111 + 72) / 73;
  int const call = period > 0 ? shuttleCalls++ % period : 0;
  if (morvuLinkFlag != 0 && link.IsBroadcastMode() && (call != 0 || link.IsSlave())) {
    sumMovement += movement;
    return 0;
  }
  movement += sumMovement;
  sumMovement = 0;
  if (movement == 0) return 0;
  int const max = MaxScrubSpeed();
  int const minRate = theQD6 != nullptr ? theQD6->MinScrubRate() : 0;
  // From rest the first movement jumps to the minimum rate in its direction, as the engine takes
  // nothing slower. Later movements change the velocity already reached.
  if (shuttleVelocity != 0) {
    shuttleVelocity += static_cast<int32_t>(ControllerWheel::WheelLong(movement, -max, max, 0));
    if (movement > 0) {
      if (shuttleVelocity > max) shuttleVelocity = max;
      // A reversal stops at zero instead of crossing it. With a minimum of 100, a speed of -150
      // and a new velocity of 250, the velocity becomes 0 and the next movement starts afresh.
      if (shuttleSpeed <= -minRate && shuttleVelocity >= minRate) shuttleVelocity = 0;
    } else {
      if (shuttleVelocity < -max) shuttleVelocity = -max;
      if (shuttleSpeed >= minRate && shuttleVelocity <= -minRate) shuttleVelocity = 0;
    }
  } else {
    shuttleVelocity = movement > 0 ? minRate : -minRate;
  }
  DoShuttleToSeekSpeed(shuttleVelocity, kNow);
  UpdateTransport();
  return 0;
}

int Controller::DoShuttleSpeed(int speed, int unused) {
  (void)unused;
  if (CheckCapabilities(0) == 1) {
    Printf("CAN'T SHUTTLE SPEED at this sample rate");
    return 1;
  }
  int const minRate = theQD6 != nullptr ? theQD6->MinScrubRate() : 0;
  int const maxRate = theQD6 != nullptr ? theQD6->MaxScrubRate() : 0;
  // Speeds within the engine's range are scrubbed. Faster ones, and those asked for during a
  // chase, fall through to winding, where WindSample moves the position.
  if (std::abs(speed) <= maxRate && slaveChaseFlag == 0) {
    if (state != kShuttling && state != kJogging) {
      DoScrub(0);
    } else if ((shuttleSpeed <= -minRate && speed >= minRate) ||
               (shuttleSpeed >= minRate && speed <= -minRate)) {
      DoShuttleToSeekSpeed(0, kNow);
    }
    return DoShuttleToSeekSpeed(speed, kNow);
  }
  if (slaveChaseFlag != 0 && MasterChaseRefIsPlaying()) {
    Printf("Ignored shuttle command");
    return 0;
  }
  if (slaveChaseFlag != 0 && state != kStopped && state != kWinding) {
    Printf("Ignore shuttle command until PAUSED");
    return 0;
  }
  if ((speed == 0 || SONY_LastState != 3) && state != kStopped) {
    if (slaveChaseFlag != 0) {
      // The chase is switched off around the stop because DoStopAt would otherwise drop it for
      // good through DoSlaveChaseFlag(0).
      DoQuickSlaveChaseFlag(0);
      DoStop();
      DoQuickSlaveChaseFlag(1);
    } else {
      DoStop();
    }
  }
  if (speed != 0) {
    windRate = SampleNumber(std::abs(speed));
    direction = speed > 0 ? 1 : 0;
    State(kWinding, 0);
    shuttleSpeed = speed;
  }
  return 0;
}

int Controller::DoShuttleToSeekSpeed(long speed, unsigned long goTime) {
  int const minRate = theQD6 != nullptr ? theQD6->MinScrubRate() : 0;
  long const maxRate = theQD6 != nullptr ? theQD6->MaxScrubRate() : 0;
  // Speeds below the engine's minimum count as standing still, except in a synchronised jog, where
  // JogTick relies on very slow speeds getting through.
  if (syncJogFlag == 0 && std::labs(speed) < minRate) speed = 0;
  long stored = speed;
  // Only the speed remembered in shuttleSpeed is clamped. Without an engine the maximum is 0, so
  // the remembered speed is 0 as well.
  if (stored > maxRate) stored = maxRate;
  if (stored < -maxRate) stored = -maxRate;
  shuttleSpeed = static_cast<int32_t>(stored);
  RTXSemaphore* draw = theGrafix != nullptr ? theGrafix->DrawSem() : nullptr;
  // Drawing is held off while the speed changes. The semaphore is signalled later only if this
  // wait succeeded, so its count stays balanced.
  bool const taken = draw != nullptr && draw->Wait(-1) == 0;
  ControllerLink::Get().ScrubSpeed(speed, syncJogFlag != 0 && syncShuttlingFlag == 0 ? 1 : 0,
                                   &goTime);
  {
    MorvuLinkBlock scope;
    if (theQD6 != nullptr) theQD6->SeekSpeed(speed, goTime);
  }
  if (taken) draw->Signal();
  // Zero counts as forwards.
  direction = speed >= 0 ? 1 : 0;
  return 0;
}

int Controller::DoJog(int a, unsigned int b) {
  (void)a, (void)b;
  return 0;
}

// Shuttle and jog exclude each other: turning one on clears the other's flag and lamp. Setting the
// value already held does nothing.
void Controller::ShuttleFlag(int on) {
  if (on == shuttleFlag) return;
  shuttleFlag = on;
  Light(kShuttleLamp, on);
  if (on != 0 && jogFlag != 0) {
    jogFlag = 0;
    Light(kJogLamp, 0);
  }
}

void Controller::JogFlag(int on) {
  if (on == jogFlag) return;
  jogFlag = on;
  Light(kJogLamp, on);
  if (on != 0) {
    if (shuttleFlag != 0) {
      shuttleFlag = 0;
      Light(kShuttleLamp, 0);
    }
    // Reached only when the flag changes to a non-zero value, so repeating the same jog mode does
    // not move the jog's starting point.
    JogInit();
  }
}

// Ties the present wheel count to the present position. JogTick measures later movement from this
// pair, so calling this drops any distance still to be caught up.
void Controller::JogInit() {
  if (syncJogFlag != 0 && theQD6 != nullptr) {
    SampleNumber at;
    int dir = 0;
    theQD6->GetSyncJog(&at, &dir);
    jogStartWheel = static_cast<int32_t>(at.Sample() / MORVU_jogSamplesPerTick);
  } else {
    jogStartWheel = ControllerWheel::Get().Count();
  }
  jogHighGear = 0;
  jogStart = jogTarget = curSample;
  // Zero tells JogTick that there is no earlier error, so the first tick takes its own and the
  // rate-of-change term starts at nothing.
  lastJogTickTime = 0;
  lastJogError = 0;
  lastWheelVelocity = 0;
  jogBrakeFlag = 0;
  jogBrakeWheel = jogStartWheel;
}

void Controller::JogBrake() { jogBrakeFlag = 1; }

// A control loop: the wheel gives a target position, and the gap between it and curSample corrects
// the seek speed. A unit alone acts on every second call, a linked master once in
// MORVU_mvlinkJogTick calls, and a broadcast slave not at all.
void Controller::JogTick() {
  ControllerLink const& link = ControllerLink::Get();
  int const call = jogCalls++;
  if (morvuLinkFlag != 0 && link.IsBroadcastMode()) {
    if (link.IsSlave() || MORVU_mvlinkJogTick <= 0 || call % MORVU_mvlinkJogTick != 0) return;
  } else if (call % 2 != 0) {
    return;
  }
  ControllerWheel const& wheel = ControllerWheel::Get();
  // While the wheel is not driving the jog, the starting point is renewed on each tick, so that
  // its return causes no jump.
  if (syncJogFlag == 0 && !wheel.IsJogTransport()) {
    if (shuttleSpeed != 0) DoShuttleToSeekSpeed(0, kNow);
    JogInit();
    return;
  }
  long long const now = RTXSystem::Time();
  if (now - lastJogTickTime < 5000) {
    Printf("***Jog Tick Period = %lld", now - lastJogTickTime);
    return;
  }
  int count = wheel.Count();
  int velocity = wheel.Velocity();
  long const rate = SampleRate();
  bool const maxJog = thePrefs != nullptr && thePrefs->MaxJogRateFlag() != 0 && MaxJogFactor() >= 2;
  int factor = rate <= 48000 ? (maxJog ? 2 : 1) : rate <= 96000 ? (maxJog ? 4 : 2) : 4;
  // The factor grows with the sample rate, 1 up to 48 kHz, 2 up to 96 and 4 above, so that one
  // wheel count covers about the same time at each.
  long long const perCount = static_cast<long long>(MORVU_jogSamplesPerTick) * factor;
  SampleNumber syncAt;
  if (syncJogFlag != 0 && theQD6 != nullptr) {
    theQD6->GetSyncJog(&syncAt, &velocity);
    count = static_cast<int>(syncAt.Sample() / MORVU_jogSamplesPerTick);
  }
  long long offset = static_cast<long long>(count - jogStartWheel) * perCount;
  // A nudge stands for one wheel count but a fixed 112 samples, forwards for 1 and backwards for
  // other values; -1 means none is waiting. JogInit comes first so that the distance starts at the
  // present position.
  if (nudgeScrub != -1) {
    JogInit();
    velocity = 0;
    count = jogStartWheel + (nudgeScrub == 1 ? 1 : -1);
    offset = nudgeScrub == 1 ? 112 : -112;
    nudgeScrub = -1;
    lastJogTickTime = now;
  }
  // With the brake on and the wheel still at the count where it was set, the speed is left alone.
  // The first count away from it releases the brake.
  if (jogBrakeFlag != 0 && count == jogBrakeWheel) {
    jogTarget = SampleNumber(jogStart.Sample() + offset);
    int32_t const error = static_cast<int32_t>(jogTarget.Sample() - curSample.load().Sample());
    lastJogTickTime = now;
    lastJogError = error;
    return;
  }
  jogBrakeFlag = 0;
  jogTarget = syncJogFlag != 0 ? syncAt : SampleNumber(jogStart.Sample() + offset);
  int32_t error = static_cast<int32_t>(jogTarget.Sample() - curSample.load().Sample());
  if (lastJogTickTime == 0) lastJogError = error;

  bool stop = false;
  int gear = jogHighGear;
  bool leftCoarse = false;
  if (syncJogFlag == 0) {
    stop = (lastWheelVelocity <= 0 && velocity > 0) || (lastWheelVelocity > 0 && velocity <= 0) ||
           (velocity == 0 && shuttleSpeed != 0);
    int const speed = std::abs(velocity);
    // Two thresholds keep the gear from flickering. With a switch point of 100 and a deadband of
    // 10 it goes up at 110 and down at 90. Going up also needs enough travel since the brake.
    if (stop || velocity == 0) {
      gear = 0;
    } else if (gear == 1 && speed <= MORVU_jogRangeSwitch - MORVU_jogDeadband) {
      gear = 0;
    } else if (gear == 0 && speed >= MORVU_jogRangeSwitch + MORVU_jogDeadband &&
               std::abs(count - jogBrakeWheel) > MORVU_jogGearTicks) {
      gear = 1;
    }
    if (jogHighGear == 1 && gear == 0) {
      leftCoarse = true;
      long long const slip = static_cast<long long>(rate) * MORVU_jogSlipError / 100;
      // Read before JogInit, which sets lastWheelVelocity to zero.
      bool const forwards = lastWheelVelocity > 0;
      // If the transport still trails the slowing wheel by more than the allowed slip, the backlog
      // is dropped and a short, fixed run-out in the same direction replaces it.
      if ((forwards && error > slip) || (!forwards && error < -slip)) {
        JogInit();
        long long const d = (forwards ? 1 : -1) * static_cast<long long>(rate) *
                            MORVU_jogSlipLimit / MORVU_timerFreq;
        error = static_cast<int32_t>(d);
        jogStart = SampleNumber(jogStart.Sample() + d);
        jogTarget = SampleNumber(jogTarget.Sample() + d);
      }
    }
  }
  jogHighGear = gear;
  int const index = syncJogFlag != 0 ? 2 : gear;
  lastWheelVelocity = velocity;
  // One share follows the error and one its change since the last tick, both in percent. With A at
  // 50 and B at 20, an error of 200 after 100 gives 100 + 20 = 120, added to the old speed.
  int32_t const correction = static_cast<int32_t>(
      static_cast<long long>(MORVU_jogA[index]) * error / 100 +
      static_cast<long long>(MORVU_jogB[index]) * (error - lastJogError) / 100);
  int const oldSpeed = shuttleSpeed;
  long speed = stop ? 0 : static_cast<long>(oldSpeed) + correction;
  // A synchronised jog keeps creeping at 5 samples a second while the source moves, so it does not
  // stall or run against it. It stands only when the source does.
  if (syncJogFlag != 0) {
    if (velocity == 0)
      speed = 0;
    else if (velocity > 0 && speed <= 0)
      speed = 5;
    else if (velocity < 0 && speed > 0)
      speed = -5;
  }
  long const max = MaxScrubSpeed();
  int const minRate = theQD6 != nullptr ? theQD6->MinScrubRate() : 0;
  if (speed > max)
    speed = max;
  else if (speed < -max)
    speed = -max;
  else if (syncJogFlag == 0 && std::labs(speed) < minRate)
    speed = 0;
  // The direction never flips in one tick; the speed passes through zero first.
  if ((speed > 0 && oldSpeed < 0) || (speed < 0 && oldSpeed > 0)) speed = 0;
  bool const changed = (oldSpeed == 0) != (speed == 0) || (speed > 0) != (oldSpeed > 0);
  Printf("sE=%08xH dE=%08xH dS=%08xH sh=%05x:%05x sp=%5d:%5d", static_cast<unsigned>(error),
         static_cast<unsigned>(error - lastJogError), static_cast<unsigned>(correction),
         static_cast<unsigned>(oldSpeed) & 0xFFFFF, static_cast<unsigned>(speed) & 0xFFFFF,
         theQD6 != nullptr ? theQD6->CurrentVelocity() : 0, static_cast<int>(speed));
  if (changed || speed != oldSpeed) DoShuttleToSeekSpeed(speed, kNow);
  if (changed) UpdateTransport();
  if (syncJogFlag != 0 && speed == 0 && theQD6 != nullptr && theQD6->IsNewRegions() != 0) {
    // Standing still in a synchronised jog: the punches go into the song
    // while the engine pauses.
    Printf("SyncJog: Process punches");
    theQD6->Pause(SampleNumber::Immediate(), 1);
    NPEPunchIn();
    theQD6->Seek();
    if (slaveChaseFlag == 0) {
      Printf("SyncJog: Rechasing");
      DoSlaveChaseFlag(1);
    }
    Printf("SyncJog: Punches processed. chaseFlag=%d", static_cast<int>(slaveChaseFlag));
  }
  if (syncJogFlag == 0) {
    // After a stop out of high gear the rest of the distance is given up, and the jog begins again
    // from where the transport stands.
    if (stop && leftCoarse) {
      JogInit();
      error = 0;
    }
    // At rest the brake is set at this count, so the transport stays put until the wheel moves.
    if (shuttleSpeed == 0) {
      jogBrakeFlag = 1;
      jogBrakeWheel = count;
    }
    lastJogTickTime = now;
  }
  lastJogError = error;
}

void Controller::SyncShuttleTick() {
  if (CheckCapabilities(0) == 1) {
    Printf("CAN'T SYNC SHUTTLE TICK at this sample rate");
    return;
  }
  if (state != kWinding) wasHighSpeedWindingSysTime = 0;
  // Another action, such as a play or a stop, has cleared syncShuttlingFlag since the last tick.
  // The offered speed is reset so that the old shuttle does not take over again.
  if (wasSyncShuttling != 0 && syncShuttlingFlag == 0) {
    if (theSonyTransport != nullptr) theSonyTransport->ResetShuttleSpeed();
    wasSyncShuttling = 0;
    return;
  }
  int const offered = theSonyTransport != nullptr ? theSonyTransport->TickShuttleSpeed() : -1;
  // -1 means that no speed is offered, which is different from an offered speed of 0.
  if (offered == -1) {
    wasSyncShuttling = 0;
    syncShuttlingFlag = 0;
    return;
  }
  ControllerLink const& link = ControllerLink::Get();
  int const call = syncShuttleCalls++;
  if (morvuLinkFlag != 0 && link.IsBroadcastMode() &&
      (link.IsSlave() || MORVU_mvlinkJogTick <= 0 || call % MORVU_mvlinkJogTick != 0))
    return;
  long speed = offered;
  bool const reversal = (speed < 0 && direction == 1) || (speed > 0 && direction == 0);
  long long const now = RTXSystem::Time();
  long const rate = SampleRate();
  // Above 150000 samples a second the shuttle becomes a wind. Once winding it stays one at lower
  // speeds too, until something else changes the state.
  if (std::labs(speed) > 150000 || state == kWinding) {
    if (state != kWinding) {
      DoAbortSyncJog();
      DoStop();
    } else if (windRate.load().Sample() != 0 && speed == 0 &&
               now - wasHighSpeedWindingSysTime <= 499999) {
      // Coming to rest soon after a speed above 200000 moves the position on by 48000 samples. The
      // wind rate becomes zero just below, so this happens once.
      curSample = SampleNumber(curSample.load().Sample() + 48000);
    }
    if (std::labs(speed) > 200000) wasHighSpeedWindingSysTime = now;
    windRate = SampleNumber(std::labs(speed));
    direction = speed >= 0 ? 1 : 0;
    shuttleSpeed = static_cast<int32_t>(speed);
    State(kWinding, 0);
  } else if (syncJogFlag == 0 || syncShuttlingFlag == 0 || state != kShuttling) {
    // On the way into the synchronised jog only the sign of the offered speed counts; its size
    // becomes the sample rate. Later ticks follow the real speed up to that limit.
    speed = speed > 0 ? rate : speed < 0 ? -rate : 0;
    if (state != kPlaying && state != kRecording &&
        (state != kStopped || (theQD6 != nullptr && theQD6->DelayedGoFlag() != 0)))
      DoStop();
    if (syncShuttlingFlag == 0) DoMuteAudio(1, 1000000);
    bool const rolling = state == kPlaying || state == kRecording;
    // From a stop, or when a rolling transport has to turn round, the jog is entered at speed zero
    // and a later tick gives it its speed.
    if (state == kStopped || (rolling && reversal)) {
      DoSyncJog(1, 0, kNow);
      shuttleSpeed = 0;
    } else {
      DoSyncJog(1, static_cast<int>(speed), kNow);
      shuttleSpeed = static_cast<int32_t>(speed);
    }
  } else {
    int const minRate = theQD6 != nullptr ? theQD6->MinScrubRate() : 0;
    if ((shuttleSpeed <= -minRate && speed >= minRate) ||
        (shuttleSpeed >= minRate && speed <= -minRate)) {
      DoShuttleToSeekSpeed(0, kNow);
      shuttleSpeed = 0;
    } else {
      if (speed > rate) speed = rate;
      if (speed < -rate) speed = -rate;
      DoShuttleToSeekSpeed(speed, kNow);
    }
  }
  // The pair lets the next tick tell a shuttle that is still running from one that another action
  // ended.
  wasSyncShuttling = 1;
  syncShuttlingFlag = 1;
}
