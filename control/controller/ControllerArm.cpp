// Track arming, input monitoring and record safe. The controller's arm mask
// is the set of armed tracks; the engine's record and monitor masks change
// only through Arm, PunchIn, PunchOut and CancelAutoPunch.
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {

constexpr unsigned kRecSafeLamp = 82;
constexpr unsigned kAutoInputLamp = 65;

// Without preferences, arming runs as arm mode 0 with auto input on and auto punch off.
int ArmModeOf(::Prefs const* p) { return p != nullptr ? p->ArmMode() : 0; }
int AutoInputOf(::Prefs const* p) { return p != nullptr ? p->AutoInputFlag() : 1; }
int AutoPunchOf(::Prefs const* p) { return p != nullptr ? p->AutoPunchFlag() : 0; }

Controller::LogMask OneTrack(int track) {
  Controller::LogMask m;
  m.SetTrack(track);
  return m;
}

void ResetPeak(int track) {
  if (theDisplay != nullptr) theDisplay->Meters()->ResetPeak(track);
}

}  // namespace

int Controller::Arm(int track) const { return Physical2LogicalMask(ArmMask()).Track(track); }

// Either pointer may be null. With auto input off, word 1 of the monitor mask is replaced by word
// 1 of the arm mask before both are translated to logical tracks.
void Controller::GetArmStatus(LogMask* arm, LogMask* monitor) const {
  PhysMask a = ArmMask();
  PhysMask m = theQD6 != nullptr ? theQD6->MonitorMask() : PhysMask();
  if (AutoInputOf(thePrefs) == 0) m.Mask(1, a.Mask(1));
  if (arm != nullptr) *arm = Physical2LogicalMask(a);
  if (monitor != nullptr) *monitor = Physical2LogicalMask(m);
}

// Punches one logical track in now.
void Controller::PunchOneTrackIn(int track, bool inside) {
  PhysMask const one = Logical2PhysicalMask(OneTrack(track));
  // The track is added to what the engine already records and monitors, so tracks that are running
  // carry on. The engine pointer is used unchecked because ArmOneTrack returns early without an
  // engine.
  PhysMask record = theQD6->ArmMask() | one;
  PhysMask monitor = theQD6->MonitorMask() | one;
  bool const withOut = AutoPunchOf(thePrefs) != 0 && inside && IsPunchingAllowed(-2, 200);
  State(kRecording, 0);
  AutoMarkIn(curSample);
  theQD6->Arm(record, monitor, SampleNumber::Immediate());
  if (withOut) theQD6->PunchOut(AutoInputOf(thePrefs) != 0 ? PhysMask() : ArmMask(), MarkOut());
}

// Toggles one logical track. An armed track is normally disarmed, but if instant record is
// rolling, the engine is not yet recording the track and auto punch does not hold it back, the
// press punches it in and leaves it armed.
void Controller::ArmOneTrack(int track) {
  if (theQD6 == nullptr) return;
  bool const rolling = IsInstantRecordMode();
  bool const inside = InsideWindow();
  bool const outsideAuto = AutoPunchOf(thePrefs) != 0 && !inside;
  // A punch is pending while auto punch is on, the position is before the window and
  // blinkRecordFlag is set. The state can then be kRecording with no track recording in the
  // engine.
  bool const pendingPunch = AutoPunchOf(thePrefs) != 0 && BeforeWindow() && blinkRecordFlag != 0;
  PhysMask const one = Logical2PhysicalMask(OneTrack(track));
  LogMask const engineRecord = Physical2LogicalMask(theQD6->ArmMask());
  int const autoInput = AutoInputOf(thePrefs);

  if (Arm(track) != 0) {
    if (rolling && engineRecord.Track(track) == 0 && !outsideAuto) {
      PunchOneTrackIn(track, inside);
      return;
    }
    // The controller's mask changes first because the check further down asks which tracks are
    // still armed.
    SetArmMask(ArmMask() & ~one);
    if (state == kRecording) {
      theQD6->Arm(theQD6->ArmMask() & ~one, theQD6->MonitorMask() & ~one,
                  SampleNumber::Immediate());
      bool const anyArmed = ArmMask().Mask(0) != 0;
      bool const anyRecording = theQD6->ArmMask().Mask(0) != 0;
      // Without a pending punch, recording ends when the engine records no track; with one, it
      // ends when no track is armed. With tracks 1 and 2 armed before the window, disarming 1
      // keeps the punch for 2.
      if ((!anyRecording && !pendingPunch) || (pendingPunch && !anyArmed)) {
        Printf("ArmOneTrack(): CANCELLING AUTOPUNCH!!!");
        PunchOutToPlaying();
      }
    } else {
      SendArmCommand(0);
    }
    return;
  }

  SetArmMask(ArmMask() | one);
  // The new arm mask already holds the track, so giving the punch-in and punch-out again makes it
  // part of the waiting punch.
  if (pendingPunch && state == kRecording && IsPunchingAllowed(-1, 200)) {
    theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
    LogMask armed;
    GetArmStatus(&armed, nullptr);
    if (armed.Mask(0) != 0) {
      theQD6->PunchIn(ArmMask(), MarkIn());
      theQD6->PunchOut(autoInput != 0 ? PhysMask() : ArmMask(), MarkOut());
    }
  } else if (state != kRecording || ArmModeOf(thePrefs) != 0) {
    // Reached when not recording, or with a non-zero arm mode. A blinking recording just gets its
    // present masks again, a transport not in instant record or outside the auto punch window gets
    // the arm command, and otherwise the track punches in at once.
    if (state == kRecording && blinkRecordFlag != 0)
      theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
    else if (!rolling || outsideAuto)
      SendArmCommand(0);
    else
      PunchOneTrackIn(track, inside);
  } else if (autoInput == 0) {
    // "9-PIN" while recording: the input is heard, it records from the next punch.
    theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask() | one, SampleNumber::Immediate());
  } else if (blinkRecordFlag != 0) {
    // Arm mode 0 with auto input on: the track joins the controller's arm mask, while the engine's
    // record and monitor masks keep their tracks.
    theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
  }
}

// Takes a logical track and returns 0 whether or not the press had an effect. The link is asked
// before the local checks, so a track held by another unit never reaches them.
int Controller::DoTrackArm(int track) {
  if (recSafeFlag != 0) return 0;
  // A track another unit holds is armed there.
  int handled = 0;
  ControllerLink::Get().TrackArm(track, &handled);
  if (handled != 0) return 0;
  if (ValidAudioTracks().Track(track) == 0) return 0;
  if (Physical2LogicalMask(offlineMask).Track(track) != 0) return 0;
  ArmOneTrack(track);
  ResetPeak(track);
  // The lamp is read back from the arm mask, since the press may have armed the track, disarmed it
  // or punched it in while it stayed armed.
  UpdateArmLight(track, Arm(track));
  return 0;
}

int Controller::DoTrackInput(int track) { return DoTrackArm(track); }

// The record mask is passed back unchanged, so switching the monitoring does not punch anything in
// or out. Returns 1 if just the armed tracks were asked for and none is armed.
int Controller::DoMonitorInputsFlag(int on, int all) {
  if (theQD6 == nullptr) return 0;
  if (on == 0) {
    SendArmCommand(0);
  } else if (all != 0) {
    theQD6->Arm(theQD6->ArmMask(), theQD6->InstalledAudioTracksMask() & ~offlineMask,
                SampleNumber::Immediate());
  } else {
    if (ArmMask().IsZero()) return 1;
    theQD6->Arm(theQD6->ArmMask(), ArmMask(), SampleNumber::Immediate());
  }
  return 0;
}

// Replaces the arm mask instead of adding to it. With tracks 1 and 2 armed, a mask of 2 and 3
// leaves 2 and 3 armed, and just track 3 has its peak reset.
int Controller::DoMultiTrackArm(LogMask* mask, int mode) {
  (void)mode;
  if (recSafeFlag != 0 || mask == nullptr || theQD6 == nullptr) return 0;
  PhysMask const requested = Logical2PhysicalMask(*mask);
  PhysMask const allowed = theQD6->InstalledStorageTracksMask() & ~offlineMask;
  PhysMask const old = ArmMask();
  SetArmMask(requested & allowed);
  if (state != kRecording) {
    SendArmCommand(0);
  } else {
    // While the record lamp blinks, tracks that already record may stay but no new one starts.
    // Without the blink, the requested tracks go into record at once.
    PhysMask record = theQD6->ArmMask() & requested;
    if (blinkRecordFlag == 0) record = requested;
    PhysMask const monitor = AutoInputOf(thePrefs) == 0 ? requested : record;
    theQD6->Arm(record & allowed, monitor & allowed, SampleNumber::Immediate());
  }
  LogMask const newly = Physical2LogicalMask(ArmMask() & ~old);
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (newly.Track(t) != 0) ResetPeak(t);
  UpdateArmLights();
  return 0;
}

// Works on the arm mask and sends the engine nothing. Tracks the engine is recording are merged
// in, so leaving them out of the request does not disarm them unless they are offline or not
// installed.
int Controller::DoMultiTrackMonitor(LogMask* mask, int unused) {
  (void)unused;
  if (mask == nullptr || theQD6 == nullptr) return 0;
  PhysMask const old = ArmMask();
  SetArmMask((Logical2PhysicalMask(*mask) | theQD6->ArmMask()) &
             (theQD6->InstalledStorageTracksMask() & ~offlineMask));
  LogMask const newly = Physical2LogicalMask(ArmMask() & ~old);
  for (int t = 0; t < BaseChannelMask::kTracks; t++)
    if (newly.Track(t) != 0) ResetPeak(t);
  UpdateTrackAndMeterBridgeLights();
  return 0;
}

// Clears the arms only if exactly the installed, online tracks are armed; from a partial selection
// the first press arms the rest and the second clears them.
int Controller::DoArmAll() {
  if (recSafeFlag != 0 || theQD6 == nullptr) return 0;
  PhysMask const all = theQD6->InstalledAudioTracksMask() & ~offlineMask;
  int const armMode = ArmModeOf(thePrefs);
  if (ArmMask() == all) {
    SetArmMask(PhysMask());
    if (state == kRecording) {
      PunchOutToPlaying();
    } else {
      SendArmCommand(0);
    }
  } else {
    SetArmMask(all);
    if (state != kRecording || armMode != 0) {
      if (state == kRecording && blinkRecordFlag != 0) {
        theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
      } else if (state == kPlaying && theQD6->GetDirection() == 1 && armMode == 1) {
        State(kRecording, 1);
        AutoMarkIn(curSample);
      } else {
        SendArmCommand(0);
      }
    } else if (AutoInputOf(thePrefs) == 0) {
      theQD6->Arm(theQD6->ArmMask(), ArmMask(), SampleNumber::Immediate());
    } else if (blinkRecordFlag != 0) {
      theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
    }
  }
  UpdateArmLights();
  ResetPeaks();
  return 0;
}

// Common way out of recording for disarming and clearing. The pending punch is cancelled and the
// blink flag dropped before the state returns to playing.
void Controller::PunchOutToPlaying() {
  if (theQD6 != nullptr) theQD6->CancelAutoPunch();
  blinkRecordFlag = 0;
  State(kPlaying, 1);
  AutoMarkOut(curSample);
}

int Controller::DoRecClear() {
  SetArmMask(PhysMask());
  if (state == kRecording) {
    PunchOutToPlaying();
  } else {
    SendArmCommand(0);
  }
  UpdateArmLights();
  ResetPeaks();
  return 0;
}

int Controller::DoRecSafeFlag(int on) {
  // A repeated switch-on must stop here, or the saved mask would be overwritten by the one
  // DoRecClear has emptied.
  if (on == recSafeFlag) return 0;
  if (state != kRecording) {
    if (on != 0) {
      recSafeMask = ArmMask();
      DoRecClear();
    } else {
      // The mask is set directly because recSafeFlag is still on at this point and DoMultiTrackArm
      // would refuse.
      SetArmMask(recSafeMask);
      SendArmCommand(0);
      UpdateArmLights();
      ResetPeaks();
    }
  }
  recSafeFlag = on;
  Light(kRecSafeLamp, on);
  return 0;
}

int Controller::DoAutoInputFlag(int on) {
  if (thePrefs != nullptr) thePrefs->AutoInputFlag(on);
  Light(kAutoInputLamp, AutoInputOf(thePrefs));
  if (theQD6 == nullptr) return 0;
  // While recording, auto input on monitors the tracks being recorded, and off monitors the armed
  // ones. Otherwise the arm command is sent, after the preference has been stored.
  if (state == kRecording)
    theQD6->Arm(theQD6->ArmMask(), on != 0 ? theQD6->ArmMask() : ArmMask(),
                SampleNumber::Immediate());
  else
    SendArmCommand(0);
  return 0;
}

// ---- the link's tracks 49-96 ----

void Controller::Tracks49_96Light(int on) {
  tracks49_96Flag = on;
  Light(431, on);
}

int Controller::DoToggleTracks49_96Flag(int off) {
  ControllerLink const& link = ControllerLink::Get();
  int slaveTrack = 0;
  // Calling again with off at 0 switches the lamps back, as the flag must be clear to turn on. It
  // also needs a broadcasting master and a slave that holds the first track past this unit's own.
  bool const on =
      off == 0 && MORVU_kp4ManlyFlag != 0 && link.IsMaster() && link.IsBroadcastMode() &&
      link.WhichSlave(BaseChannelMask::kTracks, slaveTrack) != 0 && tracks49_96Flag == 0;
  Tracks49_96Light(on ? 1 : 0);
  Printf("***Turning Tracks 49-96 flag %s", on ? "on" : "off");
  return 0;
}
