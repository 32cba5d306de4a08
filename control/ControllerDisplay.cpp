// The controller's side of the front panel: it writes the counter and status
// lines, the lamps and the meters into the display model. A part of the
// display is refreshed only while its bit of the update mask is set.
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "model/LocatePoint.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "rembus/Display.h"

namespace {

// Button codes of the lamps.
enum : unsigned {
  kPlay = 49,
  kRevPlay = 50,
  kRecord = 51,
  kStop = 52,
  kRewind = 53,
  kFastFwd = 54,
  kPlayFP = 55,
  kRewindFP = 59,
  kJog = 151,
  // This code and the three after kJog are bases: track n, from 1 to 48, has its lamp at base + n.
  // The rows adjoin without overlapping: 188 to 235, 236 to 283, 284 to 331 and 332 to 379.
  kInput = 187,
  kSolo = 235,
  kArm = 283,
  kEdit = 331,
};

LED* Lamps() { return theDisplay != nullptr ? theDisplay->Led() : nullptr; }
LCD* Screen() { return theDisplay != nullptr ? theDisplay->Lcd() : nullptr; }

}  // namespace

// Sets or clears the given bits and leaves the others. When the track lamps' bit goes from set to
// clear, their lamps and the edit row are put out once, as later refreshes skip them and would
// leave them lit; while a track is being named they are left alone.
void Controller::UpdateMask(unsigned long flags, int set) {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  uint32_t const old = updateMask;
  if (set != 0)
    updateMask |= static_cast<uint32_t>(flags);
  else
    updateMask &= ~static_cast<uint32_t>(flags);
  LED* led = Lamps();
  if (set == 0 && (flags & kUpdateTrackLamps) != 0 && (old & kUpdateTrackLamps) != 0 &&
      namingTrackFlag == 0 && led != nullptr) {
    for (unsigned t = 1; t <= 48; t++) {
      led->ButtonLight(t, 0);
      led->ButtonLight(kEdit + t, 0);
    }
  }
}

// The transport and LCD parts test their own bits and take panelLock themselves; the lock is
// recursive, so they may also be called with it held.
void Controller::Update() {
  UpdateTransport();
  UpdateLCD();
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateTrackLamps) != 0) UpdateArmLights();
}

void Controller::ShowSMPTE(SampleNumber sample) {
  LCD* lcd = Screen();
  SampleCounter* counter = Counter();
  // Checked before the screen, so a bad mode is reported even when there is no display.
  if (displayMode < 0 || displayMode > 2 || counter == nullptr) {
    AssertFailedLine("displayMode in 0 to 2 and a counter", __FILE__, __LINE__, 0);
    return;
  }
  if (lcd == nullptr) return;
  char text[SampleCounter::kTextSize] = {};
  counter->Format(text, sample.Unbias(), 1, 0);
  // The link and 9-pin tags belong to the link; alone they are blank.
  char tag[3] = "  ";
  if (ControllerLink::Get().IsMaster()) tag[1] = 'M';
  char line[SampleCounter::kTextSize + 4];
  // The time is padded to 14 columns and the two tag characters follow, so the M of a master lands
  // in the last of 16 columns.
  std::snprintf(line, sizeof line, "%-14s%s", text, tag);
  lcd->WriteString(0, 0, line, 1);
}

void Controller::ShowDisplay(int id, char const* name, char const* label) {
  LCD* lcd = Screen();
  if (lcd == nullptr) return;
  if (label == nullptr) label = "LOC";
  char prefix[24];
  // A numbered point 5 gives "LOC:05 ", a reserved one its reserved name, and any other id blanks
  // of the same width as two digits and a space.
  if (id > 0)
    std::snprintf(prefix, sizeof prefix, "%s:%02d ", label, id);
  else if (::Song::IsReservedName(id))
    std::snprintf(prefix, sizeof prefix, "%s:%s ", label, ::Song::ReservedName(id));
  else
    std::snprintf(prefix, sizeof prefix, "%s:   ", label);
  lcd->WriteString(0, 1, prefix, 1);
  char field[12];
  // Cut and padded to exactly ten characters, so a short name wipes out what a longer one left on
  // the line.
  std::snprintf(field, sizeof field, "%-10.10s", name != nullptr ? name : "");
  lcd->WriteString(static_cast<int>(std::strlen(prefix)), 1, field, 1);
}

void Controller::ShowDisplay(LocatePoint* point, char const* label) {
  if (point == nullptr)
    ShowDisplay(0, "", label);
  else
    ShowDisplay(point->ID(), point->Name(), label);
}

void Controller::UpdateDisplay() {
  LocatePoint* point = theSong != nullptr ? theSong->NearestPoint(curSample) : nullptr;
  ShowDisplay(point, nullptr);
}

void Controller::UpdateLCD() {
  LCD* lcd = Screen();
  if (lcd == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  // The counter line shows one thing at a time: the remaining-time caption first, then the low
  // disk warning, then the time itself.
  if ((updateMask & kUpdateCounter) != 0) {
    if (displayTimeRemaining != 0)
      lcd->WriteString(0, 0, displayMode == 2 ? "RECORD FEET LEFT" : "RECORD TIME LEFT", 1);
    else if (lowDiskFlag != 0)
      lcd->WriteString(0, 0, "*LOW DISK SPACE*", 1);
    else
      UpdateSMPTE();
  }
  if ((updateMask & kUpdateStatus) == 0) return;
  bool const mounted = theQD6 != nullptr && theQD6->MountedFlag() != 0;
  char const* fallback = "*   UNKNOWN    *";
  if (MORVU_stationFlag != 0 && !mounted && alertPhase != 0) fallback = "NO DISKS MOUNTED";
  // The alerts take turns by alertPhase: lost sync shows in phase 2 and slow disk in phase 1,
  // ahead even of the missing disks, so two alerts raised together are both seen and neither hides
  // the normal line for good.
  if (lostSyncFlag != 0 && alertPhase == 2) {
    lcd->WriteString(0, 1, "*  LOST  SYNC  *", 1);
  } else if (slowDiskFlag != 0 && alertPhase == 1) {
    lcd->WriteString(0, 1, "*  SLOW  DISK  *", 1);
  } else if (!mounted) {
    lcd->WriteString(0, 1, alertPhase == 0 ? fallback : "NO DISKS MOUNTED", 1);
  } else if (lowDiskFlag != 0 && displayMode != 2 && theQD6 != nullptr) {
    // The time left for the armed tracks: up to 60 it is given in seconds, above that in whole
    // minutes rounded down, so 150 shows as "02 MIN REMAINING".
    int const seconds = theQD6->LeastRecSeconds(armMask);
    char text[40];
    if (seconds <= 60)
      std::snprintf(text, sizeof text, "%02d SEC REMAINING", seconds);
    else
      std::snprintf(text, sizeof text, "%02d MIN REMAINING", seconds / 60);
    lcd->WriteString(0, 1, text, 1);
  } else if (MORVU_stressFlag != 0 && alertPhase == 0) {
    lcd->WriteString(0, 1, "* STRESS TEST! *", 1);
  } else {
    UpdateDisplay();
    // Written after the point's name and over its end, from column 11. The dark half of the flash
    // writes blanks, so the covered letters do not show through between flashes.
    if (MORVU_errorFlag != 0 && theQD6 != nullptr && theQD6->ErrorAssert() != 0)
      lcd->WriteString(11, 1, flashFlag != 0 ? "!ERR!" : "     ", 1);
  }
}

void Controller::UpdateTransport() const {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateTransport) == 0) return;
  int const speed =
      state == kWinding ? static_cast<int>(static_cast<long long>(windRate)) : shuttleSpeed;
  UpdateTransport(state, speed, direction);
}

// Direction 0 is reverse and 1 forward. Speed counts only for shuttling and jogging, where its
// sign picks the lamp: -3 lights rewind, 0 lights stop.
void Controller::UpdateTransport(StateType type, int speed, int dir) const {
  LED* led = Lamps();
  if (led == nullptr) return;
  // All six start at 0 and are all written after the switch, so lamps lit by the previous state go
  // out.
  int rewind = 0, fastFwd = 0, revPlay = 0, play = 0, stop = 0, record = 0;
  switch (type) {
    case kPlaying:
      rewind = revPlay = dir == 0;
      play = 1;
      led->ButtonLight(kRewindFP, dir == 0);
      led->ButtonLight(kPlayFP, 1);
      break;
    case kRecording:
      play = 1;
      // Steady while recording, unless blinkRecordFlag makes it follow the flash.
      record = blinkRecordFlag != 0 ? flashFlag : 1;
      break;
    case kWinding:
      rewind = dir == 0;
      fastFwd = dir == 1;
      break;
    case kShuttling:
    case kJogging:
      rewind = speed < 0;
      fastFwd = speed > 0;
      stop = speed == 0;
      break;
    default:
      stop = 1;
      // With the transport in none of the states above, a flashing record lamp shows that
      // recordOnChaseFlag is set.
      record = recordOnChaseFlag != 0 ? flashFlag : 0;
      break;
  }
  led->ButtonLight(kRewind, rewind);
  led->ButtonLight(kFastFwd, fastFwd);
  led->ButtonLight(kRevPlay, revPlay);
  led->ButtonLight(kPlay, play);
  led->ButtonLight(kStop, stop);
  led->ButtonLight(kRecord, record);
  if (MORVU_kp4ManlyFlag != 0)
    led->ButtonLight(kJog, type == kShuttling ? flashFlag : type == kJogging ? 1 : 0);
}

// Tracks count from 0 and lamp codes from 1, so track 0 lights codes 1 and 284. A track outside 0
// to 47 is ignored.
void Controller::UpdateArmLight(int track, int on) {
  LED* led = Lamps();
  if (led == nullptr || track < 0 || track >= 48) return;
  led->ButtonLight(static_cast<unsigned>(track + 1), on);
  led->ButtonLight(static_cast<unsigned>(kArm + track + 1), on);
}

void Controller::UpdateArmLights() {
  // During a solo the track lamps show the soloed tracks, which the arm state would overwrite.
  if (trackSoloFlag != 0 || zoomTrackSoloFlag != 0) return;
  for (int t = 0; t < 48; t++) UpdateArmLight(t, Arm(t));
}

// This unit's masks only: the link's slaves add theirs when the link exists.
void Controller::UpdateTrackAndMeterBridgeLights() {
  LED* led = Lamps();
  if (led == nullptr || theQD6 == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  // The masks are kept by physical track but the lamps are numbered by logical track, so each mask
  // is translated before the loop reads it.
  LogMask const arm = Physical2LogicalMask(armMask);
  LogMask const recording = Physical2LogicalMask(theQD6->ArmMask());
  // Muted tracks are taken out while both masks are still physical, so a muted track's input lamp
  // is dark even if it is monitored.
  PhysMask const heard = theQD6->MonitorMask() & ~theQD6->MuteTracksMask();
  LogMask const monitor = Physical2LogicalMask(heard);
  LogMask const muted = Physical2LogicalMask(theQD6->MuteTracksMask());
  LogMask const solo = trackSoloFlag != 0 ? Physical2LogicalMask(soloMask) : LogMask();
  LogMask const zoom = zoomTrackSoloFlag != 0 ? Physical2LogicalMask(zoomSoloMask) : LogMask();
  LogMask const edit = Physical2LogicalMask(physEditMask);
  // Before the punch-in every armed track blinks; while recording those
  // that record are lit.
  bool const armsBlink = state != kRecording || blinkRecordFlag != 0;
  for (int t = 0; t < 48; t++) {
    unsigned const n = static_cast<unsigned>(t + 1);
    int armLamp = 0;
    // An armed track is lit steadily only if the engine's mask has it too, the unit is recording
    // and blinkRecordFlag is 0; otherwise it flashes.
    if (arm.Track(t) != 0) armLamp = armsBlink || recording.Track(t) == 0 ? flashFlag : 1;
    if ((updateMask & kUpdateMeterBridge) != 0) {
      led->ButtonLight(kArm + n, editFlag == 2 ? 0 : armLamp);
      // Mute goes before solo on this lamp, and a zoom solo before an ordinary one.
      int const soloLamp = muted.Track(t) != 0      ? fastFlashFlag
                           : zoomTrackSoloFlag != 0 ? zoom.Track(t)
                                                    : solo.Track(t);
      led->ButtonLight(kSolo + n, soloLamp);
      led->ButtonLight(kInput + n, monitor.Track(t));
      if (namingTrackFlag == 0)
        led->ButtonLight(kEdit + n, editFlag == 1 && edit.Track(t) != 0 ? fastFlashFlag : 0);
    }
    if ((updateMask & kUpdateTrackLamps) != 0 && namingTrackFlag == 0) {
      // One lamp serves several modes, and the first that applies wins: edit mode 2 darkens it,
      // edit mode 1 shows the edited tracks, then come zoom solo, solo and last the arm state.
      // Zoom solo pulses where solo flashes fast, so the two can be told apart.
      int lamp = armLamp;
      if (editFlag == 2)
        lamp = 0;
      else if (editFlag == 1)
        lamp = edit.Track(t) != 0 ? fastFlashFlag : 0;
      else if (zoomTrackSoloFlag != 0)
        lamp = zoom.Track(t) != 0 ? pulseFlag : 0;
      else if (trackSoloFlag != 0)
        lamp = solo.Track(t) != 0 ? fastFlashFlag : 0;
      led->ButtonLight(n, lamp);
    }
  }
}

void Controller::UpdateMeters() {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateMeters) == 0 || theDisplay == nullptr) return;
  theDisplay->Meters()->PulseMeters(48);
}

// Works whatever the update mask holds, so peaks are cleared even while the meters are not being
// refreshed.
void Controller::ResetPeaks() {
  if (theDisplay == nullptr) return;
  for (int t = 0; t < 48; t++) theDisplay->Meters()->ResetPeak(t);
}
