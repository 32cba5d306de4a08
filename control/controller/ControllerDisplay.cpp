// The controller's side of the front panel: it writes the counter and status
// lines, the lamps and the meters into the display model. A part of the
// display is refreshed only while its bit of the update mask is set.
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/MorvuLinkBlock.h"
#include "model/LocatePoint.h"
#include "model/SampleCounter.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "rembus/Display.h"
#include "iface/SonyTransport.h"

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
  kTrackSolo = 84,
  kJog = 151,
  // The track rows are addressed as base plus track number counted from 1, so the first arm lamp
  // is 284. The bases lie 48 apart, and a base number itself is the last lamp of the row before
  // it.
  kInput = 187,
  kSolo = 235,
  kArm = 283,
  kEdit = 331,
  kMacro1 = 395,
  kZoomSolo = 427,
};

// Where the macro player tells whether a macro plays (1) or records (2).
int (*macroState)() = nullptr;

// Both return null without a display, and the callers test for that.
LED* Lamps() { return theDisplay != nullptr ? theDisplay->Led() : nullptr; }
LCD* Screen() { return theDisplay != nullptr ? theDisplay->Lcd() : nullptr; }

}  // namespace

// Sets or clears the bits that decide which parts of the panel are refreshed.
void Controller::UpdateMask(unsigned long flags, int set) {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  uint32_t const old = updateMask;
  if (set != 0)
    updateMask |= static_cast<uint32_t>(flags);
  else
    updateMask &= ~static_cast<uint32_t>(flags);
  LED* led = Lamps();
  // Once the track lamps are no longer refreshed nothing would clear them, so they are darkened
  // here. The old mask limits this to the moment of switching off, and in naming mode the lamps
  // are left alone.
  if (set == 0 && (flags & kUpdateTrackLamps) != 0 && (old & kUpdateTrackLamps) != 0 &&
      namingTrackFlag == 0 && led != nullptr) {
    for (unsigned t = 1; t <= BaseChannelMask::kTracks; t++) {
      led->ButtonLight(t, 0);
      led->ButtonLight(kEdit + t, 0);
    }
  }
}

// One refresh pass. The parts test their own update bits, and the arm lamps are tested here
// because UpdateArmLights does not look at the mask.
void Controller::Update() {
  UpdateTransport();
  UpdateLCD();
  UpdateMacroLights();
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateTrackLamps) != 0) UpdateArmLights();
}

void Controller::MacroStateSource(int (*source)()) { macroState = source; }

void Controller::UpdateMacroLights() {
  LED* led = Lamps();
  if (led == nullptr || MORVU_kp4ManlyFlag == 0 || (updateMask & kUpdateMacros) == 0) return;
  int const macro = macroState != nullptr ? macroState() : 0;
  // State 2 flashes and state 1 is steady on the eight macro lamps, 395 to 402. Without a source
  // they are dark.
  int const on = macro == 2 ? fastFlashFlag.load() : macro == 1 ? 1 : 0;
  for (unsigned k = 0; k < 8; k++) led->ButtonLight(kMacro1 + k, on);
}

void Controller::ShowSMPTE(SampleNumber sample) {
  // A rate change recalculates the counters under the panel's lock.
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  LCD* lcd = Screen();
  SampleCounter* counter = Counter();
  if (displayMode < 0 || displayMode > 2 || counter == nullptr) {
    AssertFailedLine("displayMode in 0 to 2 and a counter", __FILE__, __LINE__, 0);
    return;
  }
  if (lcd == nullptr) return;
  char text[SampleCounter::kTextSize] = {};
  // Positions are held with a bias, which is taken off before formatting.
  counter->Format(text, sample.Unbias(), 1, 0);
  // The link's tag, then the 9-pin's; a soloed unit or an overridden 9-pin
  // transport blinks its letter.
  char tag[3] = "  ";
  ControllerLink const& link = ControllerLink::Get();
  bool linkTag = false;
  bool const soloShown = !link.IsSoloed() || flashFlag != 0;
  if (link.IsMaster()) {
    linkTag = true;
    if (soloShown) tag[1] = 'M';
  } else if (link.IsSlave()) {
    linkTag = true;
    if (soloShown) {
      int const id = thePrefs != nullptr ? thePrefs->MorvuLinkID() : 0;
      char digits[12];
      std::snprintf(digits, sizeof digits, "%2d", id);
      tag[0] = digits[0];
      tag[1] = digits[1];
    }
  }
  if (SonyTransceiverEnabled()) {
    bool const overridden = theSonyTransport != nullptr && theSonyTransport->Override() != 0;
    // The S takes the column the link leaves free: a master with the 9-pin enabled shows SM, and a
    // unit without the link shows a blank and S.
    if (!overridden || flashFlag != 0) tag[linkTag ? 0 : 1] = 'S';
  }
  char line[SampleCounter::kTextSize + 4];
  // Fourteen columns of counter and two of tag fill the 16 columns of the line.
  std::snprintf(line, sizeof line, "%-14s%s", text, tag);
  lcd->WriteString(0, 0, line, 1);
}

void Controller::ShowExtSMPTE() {
  LCD* lcd = Screen();
  SampleCounter* counter = Counter();
  if (lcd == nullptr || counter == nullptr || theQD6 == nullptr) return;
  char text[SampleCounter::kTextSize] = {};
  counter->Format(text, theQD6->SubtractSyncOffset(curSample).Unbias(), 1, 0);
  char line[SampleCounter::kTextSize + 4];
  std::snprintf(line, sizeof line, "%-14s %s", text, theQD6->SyncSignFlag() != 0 ? "-" : "+");
  lcd->WriteString(0, 1, line, 1);
}

// Writes a locate point to the status line. Numbered points show as LOC:05, reserved ones with
// their name, and any other id leaves the place blank. A null label means LOC.
void Controller::ShowDisplay(int id, char const* name, char const* label) {
  LCD* lcd = Screen();
  if (lcd == nullptr) return;
  if (label == nullptr) label = "LOC";
  char prefix[24];
  if (id > 0)
    std::snprintf(prefix, sizeof prefix, "%s:%02d ", label, id);
  else if (::Song::IsReservedName(id))
    std::snprintf(prefix, sizeof prefix, "%s:%s ", label, ::Song::ReservedName(id));
  else
    std::snprintf(prefix, sizeof prefix, "%s:   ", label);
  lcd->WriteString(0, 1, prefix, 1);
  char field[12];
  // Padding and cutting to ten characters wipes what a longer name left behind.
  std::snprintf(field, sizeof field, "%-10.10s", name != nullptr ? name : "");
  lcd->WriteString(static_cast<int>(std::strlen(prefix)), 1, field, 1);
}

// A missing point is shown as id 0 with an empty name.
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

// The disk mode's name between stars, centred on the 16 columns.
void Controller::DiskModeText(char* text) const {
  char name[24];
  int const single = thePrefs != nullptr ? thePrefs->SingleDiskConfigID() : -1;
  if (diskConfig == 4 && single >= 0)
    std::snprintf(name, sizeof name, "SINGLE: %d", single);
  else
    std::snprintf(name, sizeof name, "%s", QD6::ConfigName(diskConfig));
  int const length = static_cast<int>(std::strlen(name));
  // SINGLE: 2 has 9 characters, so 2 blanks go before it and the name is padded to 12; with the
  // stars that makes 16. A name over 14 characters gets no blanks and is cut by the copy below.
  int const left = length < 14 ? (14 - length) / 2 : 0;
  char line[48];
  std::snprintf(line, sizeof line, "*%*s%-*s*", left, "", 14 - left, name);
  std::memcpy(text, line, LCD::kColumns);
  text[LCD::kColumns] = 0;
}

// One disk group's recording time left: its letter and number of units,
// the number blank in the dark phase while the group records.
void Controller::M_FormatGroup(char* text, int group, PhysMask armed, int blink) const {
  long k = theQD6->RecKsamples(group, armed);
  // With -1 for the armed tracks, the time is worked out as if logical track 0 were armed, and the
  // number does not blink.
  if (k == -1) {
    LogMask first;
    first.SetTrack(0);
    k = theQD6->RecKsamples(group, Logical2PhysicalMask(first));
    blink = 0;
  }
  char units[SampleCounter::kTextSize] = {};
  SampleCounter* counter = Counter();
  int const count =
      counter != nullptr ? counter->Samples2Units(static_cast<unsigned long>(k), units) : 0;
  // Disk configuration 4 has a single figure with its units, so there is no group letter and no
  // blinking.
  if (diskConfig == 4) {
    std::snprintf(text, kGroupText, "%s REMAIN", units);
    return;
  }
  std::snprintf(text, kGroupText, "%c%03d", 'A' + group, count);
  // The digits are overwritten with blanks instead of being left out, so the groups keep their
  // width and the line does not jump.
  if (blink != 0)
    for (char* c = text + 1; *c != 0; c++) *c = ' ';
}

void Controller::TimeRemainingLine(LCD* lcd) const {
  char line[3 * kGroupText + 20] = {};
  if (diskConfig == 4) {
    M_FormatGroup(line, 0, ArmMask(), flashFlag);
  } else {
    char groups[3][kGroupText];
    int total = 0;
    for (int g = 0; g < 3; g++) {
      M_FormatGroup(groups[g], g, ArmMask(), flashFlag);
      total += static_cast<int>(std::strlen(groups[g]));
    }
    // Shares the free columns between the two gaps, the odd one going to the first. Groups of 5, 4
    // and 4 characters leave 3 columns, split 2 and 1. If the groups fill the line there are no
    // gaps, and the end is cut off below.
    int const spare = total <= 15 ? 16 - total : 0;
    int const second = spare / 2, first = spare - second;
    std::snprintf(line, sizeof line, "%s%*s%s%*s%s", groups[0], first, "", groups[1], second, "",
                  groups[2]);
  }
  line[LCD::kColumns] = 0;
  lcd->WriteString(0, 1, line, 1);
}

void Controller::UpdateLCD() {
  LCD* lcd = Screen();
  if (lcd == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(panelLock);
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
  char fallback[LCD::kColumns + 1];
  // Later texts replace earlier ones: the disk mode, then the failed hardware, then the missing
  // disks of a station.
  DiskModeText(fallback);
  if (QD6_FakeFlag != 0) std::snprintf(fallback, sizeof fallback, "*HW INIT FAILED*");
  if (MORVU_stationFlag != 0 && !mounted && alertPhase != 0)
    std::snprintf(fallback, sizeof fallback, "NO DISKS MOUNTED");
  // Lost sync has phase 2 and slow disk phase 1, so both warnings can take turns. In the other
  // phases the branches below have the line.
  if (lostSyncFlag != 0 && alertPhase == 2) {
    lcd->WriteString(0, 1, "*  LOST  SYNC  *", 1);
  } else if (slowDiskFlag != 0 && alertPhase == 1) {
    lcd->WriteString(0, 1, "*  SLOW  DISK  *", 1);
  } else if (!mounted) {
    lcd->WriteString(0, 1, alertPhase == 0 ? fallback : "NO DISKS MOUNTED", 1);
  } else if (displayTimeRemaining != 0 && theQD6 != nullptr) {
    TimeRemainingLine(lcd);
  } else if (lowDiskFlag != 0 && displayMode == 2 && theQD6 != nullptr && Counter() != nullptr) {
    char units[SampleCounter::kTextSize];
    long const feet = Counter()->Samples2Units(theQD6->LeastRecKsamples(ArmMask()), units);
    char text[40];
    std::snprintf(text, sizeof text, "%03ld FT REMAINING", feet);
    lcd->WriteString(0, 1, text, 1);
  } else if (lowDiskFlag != 0 && displayMode != 2 && theQD6 != nullptr) {
    int const seconds = theQD6->LeastRecSeconds(ArmMask());
    char text[40];
    // Up to 60 seconds are shown as seconds. Above that, whole minutes are rounded down, so 90
    // seconds show as 01 MIN.
    if (seconds <= 60)
      std::snprintf(text, sizeof text, "%02d SEC REMAINING", seconds);
    else
      std::snprintf(text, sizeof text, "%02d MIN REMAINING", seconds / 60);
    lcd->WriteString(0, 1, text, 1);
  } else if (MORVU_stressFlag != 0 && alertPhase == 0) {
    lcd->WriteString(0, 1, "* STRESS TEST! *", 1);
  } else {
    // The external position fills the whole line, so the return also skips the error mark.
    if (syncDisplay == 128) {
      ShowExtSMPTE();
      return;
    }
    UpdateDisplay();
    if (MORVU_errorFlag != 0 && theQD6 != nullptr && theQD6->ErrorAssert() != 0)
      lcd->WriteString(11, 1, flashFlag != 0 ? "!ERR!" : "     ", 1);
  }
}

void Controller::UpdateTransport() const {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateTransport) == 0) return;
  // Chasing on the internal clock, the lamps follow the simulated cue.
  if (theQD6 != nullptr && theQD6->GetSynchronizer() == 8 && slaveChaseFlag != 0) {
    int const c = fakeCueSpeed;
    StateType type = state;
    // The simulated speed picks the state: 0 is stopped, 1 or -1 playing, 2 or -2 winding. A speed
    // of -2 lights rewind. Other speeds keep the real state, and so does recording.
    if (state != kRecording) {
      if (c == 0)
        type = kStopped;
      else if (c == 1 || c == -1)
        type = kPlaying;
      else if (c == 2 || c == -2)
        type = kWinding;
    }
    UpdateTransport(type, c, c >= 0 ? 1 : 0);
    return;
  }
  // The speed matters for the lamps only in shuttle and jog; play and wind go by the direction.
  int const speed = state == kWinding ? static_cast<int>(static_cast<long long>(windRate.load()))
                                      : shuttleSpeed.load();
  UpdateTransport(state, speed, direction);
}

void Controller::UpdateTransport(StateType type, int speed, int dir) const {
  LED* led = Lamps();
  if (led == nullptr) return;
  int rewind = 0, fastFwd = 0, revPlay = 0, play = 0, stop = 0, record = 0;
  switch (type) {
    case kPlaying:
      // Playing backwards lights rewind and reverse play together with play.
      rewind = revPlay = dir == 0;
      play = 1;
      break;
    case kRecording:
      play = 1;
      // The record lamp blinks only while this unit and the link's slaves both wait for the punch;
      // otherwise it is steady.
      record = blinkRecordFlag != 0 && ControllerLink::Get().CombinedSlaveBlinkRecordFlag()
                   ? flashFlag.load()
                   : 1;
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
      // In a stop, a flashing record lamp shows that recording will begin with the chase.
      record = recordOnChaseFlag != 0 ? flashFlag.load() : 0;
      break;
  }
  // The front panel's own PLAY and REWIND follow play only; lit and never
  // cleared, they would stay on after the stop.
  led->ButtonLight(kRewindFP, type == kPlaying && dir == 0);
  led->ButtonLight(kPlayFP, type == kPlaying);
  led->ButtonLight(kRewind, rewind);
  led->ButtonLight(kFastFwd, fastFwd);
  led->ButtonLight(kRevPlay, revPlay);
  led->ButtonLight(kPlay, play);
  led->ButtonLight(kStop, stop);
  led->ButtonLight(kRecord, record);
  if (MORVU_kp4ManlyFlag != 0)
    led->ButtonLight(kJog, type == kShuttling ? flashFlag.load() : type == kJogging ? 1 : 0);
}

void Controller::UpdateArmLight(int track, int on) {
  LED* led = Lamps();
  if (led == nullptr || track < 0 || track >= BaseChannelMask::kTracks) return;
  // A track has two arm lamps, one on its track key and one in the arm row, and they change
  // together.
  led->ButtonLight(static_cast<unsigned>(track + 1), on);
  led->ButtonLight(static_cast<unsigned>(kArm + track + 1), on);
}

void Controller::UpdateArmLights() {
  // The track keys show the solo state while either solo mode is on, so the arms must not
  // overwrite them.
  if (trackSoloFlag != 0 || zoomTrackSoloFlag != 0) return;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) UpdateArmLight(t, Arm(t));
}

void Controller::UpdateSoloLights() {
  if (trackSoloFlag == 0 && zoomTrackSoloFlag == 0) return;
  LED* led = Lamps();
  if (led == nullptr) return;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    // With both solo modes on, the track solo is the one shown here.
    int const on = trackSoloFlag != 0 ? Solo(t) : ZoomSolo(t);
    led->ButtonLight(static_cast<unsigned>(t + 1), on);
    led->ButtonLight(static_cast<unsigned>(kSolo + t + 1), on);
  }
}

// Naming borrows the track keys and the edit row. Entering darkens them, and the refreshes leave
// them alone while the flag is set. Leaving just clears the flag, so the next refresh brings the
// normal lamps back.
void Controller::SlaveTrackNameMode(bool done) {
  namingTrackFlag = done ? 0 : 1;
  LED* led = Lamps();
  if (done || led == nullptr) return;
  for (unsigned t = 1; t <= BaseChannelMask::kTracks; t++) {
    led->ButtonLight(t, 0);
    led->ButtonLight(kEdit + t, 0);
  }
}

void Controller::SlaveTrackNameButtonLight(int track) {
  LED* led = Lamps();
  if (led == nullptr || track < 0 || track >= BaseChannelMask::kTracks) return;
  led->ButtonLight(static_cast<unsigned>(track + 1), 1);
  led->ButtonLight(static_cast<unsigned>(kEdit + track + 1), 1);
}

// The lamp masks of one unit, logical.
struct Controller::LampMasks {
  LogMask arm, solo, zoom, recording, monitor, muted, edit;
};

// Translates the engine's and the controller's physical masks to logical tracks once per refresh.
// Needs an engine; the caller checks for one.
Controller::LampMasks Controller::OwnLampMasks() const {
  LampMasks m;
  m.arm = Physical2LogicalMask(ArmMask());
  m.recording = Physical2LogicalMask(theQD6->ArmMask());
  // Solo and monitor show only what the engine lets through.
  m.monitor = Physical2LogicalMask(theQD6->MonitorMask() & ~theQD6->MuteTracksMask());
  m.muted = Physical2LogicalMask(theQD6->MuteTracksMask());
  // A solo mask may still hold tracks while its mode is off, so an empty one is used then.
  m.solo = trackSoloFlag != 0 ? Physical2LogicalMask(soloMask) : LogMask();
  m.zoom = zoomTrackSoloFlag != 0 ? Physical2LogicalMask(zoomSoloMask) : LogMask();
  m.edit = Physical2LogicalMask(physEditMask);
  return m;
}

void Controller::UpdateTrackLights(LED* led, LampMasks const& masks) {
  TrackLamps(led, masks, false, true);
}

void Controller::UpdateMeterBridgeLights(LED* led, LampMasks const& masks) {
  TrackLamps(led, masks, true, false);
}

// Draws the meter bridge rows, the track keys or both from one set of masks, so the two share the
// same arm lamp logic.
void Controller::TrackLamps(LED* led, LampMasks const& m, bool meterBridge, bool trackKeys) {
  // Before the punch-in every armed track blinks; while recording those
  // that record are lit.
  bool const armsBlink =
      state != kRecording ||
      (blinkRecordFlag != 0 && ControllerLink::Get().CombinedSlaveBlinkRecordFlag());
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    unsigned const n = static_cast<unsigned>(t + 1);
    int armLamp = 0;
    if (m.arm.Track(t) != 0)
      armLamp = armsBlink || m.recording.Track(t) == 0 ? flashFlag.load() : 1;
    if (meterBridge) {
      led->ButtonLight(kArm + n, editFlag == 2 ? 0 : armLamp);
      // A muted track flashes fast in the solo row, ahead of either solo display.
      int const soloLamp = m.muted.Track(t) != 0    ? fastFlashFlag.load()
                           : zoomTrackSoloFlag != 0 ? m.zoom.Track(t)
                                                    : m.solo.Track(t);
      led->ButtonLight(kSolo + n, soloLamp);
      led->ButtonLight(kInput + n, m.monitor.Track(t));
      if (namingTrackFlag == 0)
        led->ButtonLight(kEdit + n,
                         editFlag == 1 && m.edit.Track(t) != 0 ? fastFlashFlag.load() : 0);
    }
    if (trackKeys && namingTrackFlag == 0) {
      // A track key has one lamp for several modes. Edit flag 2 wins and darkens it, then come
      // edit flag 1, zoom solo and track solo; the arm state shows when none of these is on.
      int lamp = armLamp;
      if (editFlag == 2)
        lamp = 0;
      else if (editFlag == 1)
        lamp = m.edit.Track(t) != 0 ? fastFlashFlag.load() : 0;
      else if (zoomTrackSoloFlag != 0)
        lamp = m.zoom.Track(t) != 0 ? pulseFlag.load() : 0;
      else if (trackSoloFlag != 0)
        lamp = m.solo.Track(t) != 0 ? fastFlashFlag.load() : 0;
      led->ButtonLight(n, lamp);
    }
  }
}

// This unit's masks; the link's slaves add theirs when the link exists.
// While the link's tracks 49-96 are shown, this unit's own lamps go to the
// second lamp image.
void Controller::UpdateTrackAndMeterBridgeLights() {
  LED* led = Lamps();
  if (led == nullptr || theQD6 == nullptr) return;
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  LampMasks const own = OwnLampMasks();
  // While the other tracks are shown, the main image is drawn with empty masks here, which clears
  // this unit's lamps from it.
  LampMasks const shown = tracks49_96Flag != 0 ? LampMasks() : own;
  bool const trackKeys = (updateMask & kUpdateTrackLamps) != 0;
  if ((updateMask & kUpdateMeterBridge) != 0) UpdateMeterBridgeLights(led, shown);
  if (!trackKeys) return;
  unsigned const soloKey = MORVU_kp4ManlyFlag != 0 ? kZoomSolo : kTrackSolo;
  // Zoom solo has priority for the solo key and pulses, while track solo flashes fast. With
  // neither on, this refresh does not touch the key.
  if (zoomTrackSoloFlag != 0)
    led->ButtonLight(soloKey, pulseFlag);
  else if (trackSoloFlag != 0)
    led->ButtonLight(kTrackSolo, fastFlashFlag);
  UpdateTrackLights(led, shown);
  if (tracks49_96Flag != 0 && theDisplay != nullptr) UpdateTrackLights(theDisplay->LedLocal(), own);
}

void Controller::UpdateMeters() {
  std::lock_guard<std::recursive_mutex> hold(panelLock);
  if ((updateMask & kUpdateMeters) == 0 || theDisplay == nullptr) return;
  ControllerLink const& link = ControllerLink::Get();
  int n = BaseChannelMask::kTracks;
  int const installed = RequestMoreTracks();
  // A broadcasting master also pulses the meters of the additional tracks, provided
  // RequestMoreTracks gives a count; otherwise this unit's own number is used.
  if (morvuLinkFlag != 0 && link.IsMaster() && link.IsBroadcastMode() && installed != 0)
    n = installed;
  theDisplay->Meters()->PulseMeters(n);
}

void Controller::ResetPeaks() {
  // The link is told first, outside the link block; this unit's own meters are then reset inside
  // it.
  ControllerLink::Get().ResetPeaks();
  if (theDisplay == nullptr) return;
  MorvuLinkBlock scope;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) theDisplay->Meters()->ResetPeak(t);
}
