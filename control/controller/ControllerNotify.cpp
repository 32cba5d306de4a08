// What the engine reports back (called on the controller task from inside
// the engine's tick), and the lamp animation.
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "control/inc/SongLock.h"
#include "control/inc/Animator.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {

// Turns reports from the engine and ticks of the lamp timer into transport moves, lamp states and
// song downloads. The Async methods answer engine events by running Do commands, raising
// asyncPausedFlag around the stops and around the locates at the end of tape. AnimationTimer only
// steps the flash phases, AnimationTick draws from them, and SynkenBlinken restarts them from a
// shared counter. DownloadChanges stands apart: it hands the regions of changed tracks to the
// engine and then locates.
constexpr unsigned kRecordLamp = 51;

}  // namespace

void Controller::AsyncReady() {
  // Copied before DoStop runs, so the choice below follows the cycle setting as it stood when the
  // report came in.
  int const cycling = cycleFlag;
  if (state != kJogging) {
    asyncPausedFlag = 1;
    DoStop();
    asyncPausedFlag = 0;
  }
  if (cycling != 0) {
    // Cycling takes precedence: the jump to the next locate is considered only with cycling off,
    // theatre action 2 and no valid pause point.
    DoCycle(&cycleIn, &cycleOut);
  } else if (theSong != nullptr && theSong->TheatreModeAction() == 2 && pausePoint.IsInvalid()) {
    SampleNumber point;
    DoNextLocPoint(&point, 1, 1);
    Printf("***Jumping to next locate: %09llx",
           static_cast<unsigned long long>(static_cast<long long>(point)));
    if (!point.IsInvalid()) {
      // Pre-roll is applied only to a valid point; when there is no next locate the transport
      // stays where it stopped.
      point = ApplyPreRoll(point);
      DoGotoSample(&point, 1);
    }
  }
}

void Controller::EngineState(int type, int sendArm) {
  // The report arrives as a plain int, so it is checked before the cast. A value outside kStopped
  // to kJogging is logged and changes neither the state nor the transport display.
  if (type < kStopped || type > kJogging) {
    Printf("Controller::EngineState(): bad state %d", type);
    return;
  }
  State(static_cast<StateType>(type), sendArm);
  UpdateTransport();
}

void Controller::AsyncGo() {
  if (recordOnChaseFlag == 0) return;
  Printf("Achieved chase, so punch in now!");
  DoRecord(kNow);
  // With the preference at 0 the first achieved chase uses up the flag and later ones do nothing.
  // With the preference on, the flag stays set and each chase punches in again.
  if (thePrefs != nullptr && thePrefs->RecordOnChaseFlag() == 0) {
    Printf("***Record-on-chase done once--turning off***");
    recordOnChaseFlag = 0;
  }
}

namespace {

// An unarmed track gets 0, an armed track in the engine's arm mask gets 1, and an armed track
// outside it gets the current flash phase. The engine's mask is physical, so it is converted
// before the logical track loop.
void PunchLamps(Controller* c, int recordOn) {
  if (theQD6 == nullptr) return;
  Controller::LogMask const recording = c->Physical2LogicalMask(theQD6->ArmMask());
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    c->UpdateArmLight(t, c->Arm(t) == 0 ? 0 : recording.Track(t) != 0 ? 1 : c->FlashFlag());
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(kRecordLamp, recordOn);
}

}  // namespace

void Controller::AsyncPunchIn() {
  PunchLamps(this, 1);
  // The record lamp is marked for blinking when the engine has no armed track at the punch;
  // without an engine it is not.
  blinkRecordFlag = theQD6 != nullptr && theQD6->ArmMask().IsZero() ? 1 : 0;
}

void Controller::AsyncPunchOut() {
  PunchLamps(this, 0);
  blinkRecordFlag = theQD6 != nullptr && theQD6->ArmMask().IsZero() ? 1 : 0;
}

void Controller::AsyncEndOfTape(int playing) {
  if (theQD6 == nullptr) return;
  if (playing != 0 && slaveChaseFlag != 0) {
    asyncPausedFlag = 1;
    // A chasing machine that runs off the tape waits at the end it will enter from: the first
    // valid sample when playing forward, otherwise the last. Chase is set again only after that
    // locate.
    SampleNumber at =
        theQD6->GetDirection() == 1 ? theQD6->FirstValidSample() : theQD6->LastValidSample();
    DoGotoSample(&at, 0);
    asyncPausedFlag = 0;
    DoSlaveChaseFlag(1);
  } else if (playing != 0) {
    asyncPausedFlag = 1;
    SampleNumber at = curSample;
    DoGotoSample(&at, 0);
    asyncPausedFlag = 0;
  } else {
    // A wind, shuttle or jog ran out: rest there, still seeking.
    theQD6->Cue(curSample);
    theQD6->Seek();
    DoShuttleToSeekSpeed(0, kNow);
    UpdateTransport();
  }
}

void Controller::AsyncOutOfSpace() {
  asyncPausedFlag = 1;
  DoStop();
  asyncPausedFlag = 0;
  // Raised before DoSaveState, so the flag is already set while the state is saved.
  diskFullPunchOutFlag = 1;
  DoSaveState(0);
}

void Controller::AnimationTimer() {
  // Reloading with 5 and counting down to 0 makes the flag toggle on every sixth call, a full
  // flash in twelve.
  if (flashCountdown == 0) {
    flashCountdown = 5;
    flashFlag = !flashFlag;
  } else {
    flashCountdown--;
  }
  // The period is seven calls: the flag is 1 after the reload and the next four calls, then drops
  // when the countdown is found at 2 and stays 0 for two calls.
  if (pulseCountdown == 0) {
    pulseCountdown = 6;
    pulseFlag = 1;
  } else {
    if (pulseCountdown == 2) pulseFlag = 0;
    pulseCountdown--;
  }
  if (fastFlashCountdown == 0) {
    fastFlashCountdown = 1;
    fastFlashFlag = !fastFlashFlag;
  } else {
    fastFlashCountdown--;
  }
}

void Controller::AnimationTick() {
  int const lowMinutes = thePrefs != nullptr ? thePrefs->DiskLowMinutes() : 0;
  // The preference is in minutes and the engine answers in seconds, so 5 minutes compares as 300.
  // Requiring alertPhase 0 raises the flag for one flash period in four, which makes the warning
  // intermittent.
  lowDiskFlag = state == kRecording && alertPhase == 0 && theQD6 != nullptr &&
                        theQD6->LeastRecSeconds(ArmMask()) <= lowMinutes * 60
                    ? 1
                    : 0;
  // Lamps are written only when the phase has changed since the last tick, and alertPhase moves on
  // only as the flash turns on.
  if (flashFlag != oldFlashFlag) {
    if (flashFlag != 0) alertPhase = (alertPhase + 1) % 4;
    LED* led = theDisplay != nullptr ? theDisplay->Led() : nullptr;
    if (led != nullptr) {
      // Each two-bit field flashes its lamp only at the value 1: a syncLockFlag of 5 flashes both
      // lamps, 3 flashes neither.
      if ((syncLockFlag & 3) == 1) led->ButtonLight(kExtSyncLamp, flashFlag);
      if ((syncLockFlag & 0x0C) == 4) led->ButtonLight(kChaseLamp, flashFlag);
      if (syncMarkTriggerWaitingFlag != 0) led->ButtonLight(kMarkRefLamp, flashFlag);
    }
    oldFlashFlag = flashFlag;
  }
  // The counter, the locate name, the meters' track map and the lamp masks
  // read the song, which a load or a mount replaces under the song lock:
  // this task only tries it, with the panel lock already held so that it
  // never waits while holding the song; while the song is held those keep
  // what they showed.
  auto withSong = [this](void (Controller::*update)()) {
    std::lock_guard<std::recursive_mutex> panel(panelLock);
    TriedSongLock const song;
    if (song.Held()) (this->*update)();
  };
  withSong(&Controller::UpdateLCD);
  UpdateTransport();
  withSong(&Controller::UpdateMeters);
  withSong(&Controller::UpdateTrackAndMeterBridgeLights);
  AnimateProjectLamps();
}

// The project number on the remote's two digits: three-digit numbers
// scroll, a new project per take blinks, otherwise it is drawn once.
void Controller::AnimateProjectLamps() {
  int const project = thePrefs != nullptr ? thePrefs->CurProject() : 0;
  bool const scrolling =
      project > 99 && (scrollProjectLEDCount != 0 ||
                       (thePrefs != nullptr && thePrefs->ScrollProjectLedFlag() == 1 &&
                        thePrefs->NewProjectPerTakeFlag() == 0));
  if (scrolling) {
    // The count runs 0 to 3, so a scroll step is drawn on every fourth call.
    if (projectAnimateCount == 0) AnimateProjectID(project, 2);
    projectAnimateCount = (projectAnimateCount + 1) % 4;
  } else if (thePrefs != nullptr && thePrefs->NewProjectPerTakeFlag() != 0) {
    AnimateProjectID(project, flashFlag != 0 ? 1 : 0);
    // Remembers that the digits were last drawn in the off phase, so that leaving the blinking
    // mode redraws them once instead of leaving them dark.
    projOffFlag = flashFlag == 0 ? 1 : 0;
  } else if (projOffFlag != 0) {
    AnimateProjectID(project, 1);
    projOffFlag = 0;
  }
}

void Controller::SynkenBlinken(unsigned long counter) {
  unsigned long now = 0;
  if (theQD6 != nullptr) theQD6->ReadCounter(&now);
  // The mask makes the difference right across a 24-bit wrap: from 0xFFFFF0 to 0x000010 gives
  // 0x20, or 32 samples.
  uint32_t const d = static_cast<uint32_t>(now - counter) & 0xFFFFFF;
  uint32_t const rate = static_cast<uint32_t>(theSong != nullptr ? theSong->SampleRate() : 48000);
  // 32-bit unsigned, as the counter is read on every unit alike.
  uint32_t const back = rate != 0 ? static_cast<uint32_t>(d * 1000000u) / rate : 0;
  // The elapsed samples become microseconds, 480 at 48000 Hz being 10000, and are taken off the
  // present time to find when the counter had the given value.
  long long const at = RTXSystem::Time() - back;
  // With countdowns and flags all at zero, the next AnimationTimer call turns all three flags on
  // together.
  flashCountdown = pulseCountdown = fastFlashCountdown = 0;
  flashFlag = pulseFlag = fastFlashFlag = 0;
  if (animator != nullptr && animator->Timer() != nullptr) animator->Timer()->SyncTime(at);
}

void Controller::DownloadChanges(SampleNumber at) {
  // Held to the end of the method, so the region lists, the song end and the locate all belong to
  // one state of the song.
  RTXSemaphoreBlock song(SongSem(), 0);
  if (theQD6 != nullptr) theQD6->ForceDirection(1);
  direction = 1;
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (changedTracksMask.Track(t) != 0 && theQD6 != nullptr && theSong != nullptr)
      theQD6->SetRegionList(t, theSong->RegionList(t));
  if (theSong != nullptr) songEnd = theSong->SongEnd();
  DoGotoSample(&at, 0);
  if (theGrafix != nullptr) theGrafix->ChangeTracks(Physical2LogicalMask(changedTracksMask));
  // Cleared last, because both the region loop and the redraw of the changed tracks read it.
  changedTracksMask = PhysMask();
}

void Controller::ScreenSaverLock(int on) {
  ControllerLink::Get().ScreenSaverLock(on != 0);
  MorvuLinkBlock scope;
  screenSaverLock = on;
  if (theGrafix == nullptr) return;
  if (on != 0)
    theGrafix->SetSaver();
  else
    theGrafix->ResetSaver();
}
