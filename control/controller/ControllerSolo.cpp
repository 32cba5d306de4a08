// Solo, zoom solo, the edit selection and mute. Masks given to the engine
// are physical, masks callers see are logical; the engine's solo mask names
// the tracks heard, so all tracks means no solo.
#include <cstdint>
#include <limits>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/TrackSelector.h"
#include "rembus/Display.h"
#include "control/ControlShared.h"

namespace {

// Keeps the solo, zoom solo and edit selections as physical masks and passes them to the engine,
// the linked units and the lamps. A track press goes through a selector, and the mask is rebuilt
// from what the selector then holds. DoTrackSolo and DoZoomTrackSolo switch a stored mask in and
// out of force without erasing it, while the two solo mask setters replace it directly and leave
// the selector alone. Mutes are kept in the engine itself and read back from there.
constexpr unsigned kTrackSoloLamp = 84;
constexpr unsigned kZoomSoloLamp = 427;

Controller::PhysMask AllTracks() { return QD6::AllTracks(); }

}  // namespace

int Controller::Solo(int track) const { return Physical2LogicalMask(soloMask).Track(track); }
int Controller::ZoomSolo(int track) const {
  return Physical2LogicalMask(zoomSoloMask).Track(track);
}
int Controller::Offline(int track) const { return Physical2LogicalMask(offlineMask).Track(track); }

void Controller::GetSoloStatus(LogMask* out) const {
  if (out != nullptr) *out = Physical2LogicalMask(soloMask);
}
void Controller::GetMuteStatus(LogMask* out) const {
  // Without an engine the caller's mask is left untouched, so it should hold a sensible value
  // beforehand.
  if (out != nullptr && theQD6 != nullptr) *out = Physical2LogicalMask(theQD6->MuteTracksMask());
}
void Controller::GetOfflineStatus(LogMask* out) const {
  if (out != nullptr) *out = Physical2LogicalMask(offlineMask);
}

int Controller::DoSoloMode(int mode) {
  // Only the three modes exist; another would be kept in the preferences.
  if (!InRange(mode, 0, 2, "Solo mode")) return 1;
  ControllerLink::Get().SetParameter(35, static_cast<unsigned long>(mode), 0, nullptr);
  MorvuLinkBlock scope;
  if (thePrefs != nullptr) thePrefs->SoloMode(mode);
  soloSelector->Mode(mode);
  // Mode 2 drops the stored solo mask and lets every track be heard at once.
  if (mode == 2) {
    soloMask = PhysMask();
    if (theQD6 != nullptr) theQD6->SetTrackSolo(AllTracks());
  }
  return 0;
}

int Controller::DoTrackSolo(int on, int nothingSelected) {
  // Passing -1 asks for the answer to be worked out here from the selector; 0 or 1 is taken as
  // given.
  if (nothingSelected == -1) nothingSelected = soloSelector->SelectedTracks().IsZero() ? 1 : 0;
  ControllerLink::Get().SetParameter(18, static_cast<unsigned long>(on),
                                     static_cast<unsigned long>(nothingSelected), nullptr);
  MorvuLinkBlock scope;
  // A recording unit keeps its solo state, engine mask and lamps as they were, and -1 tells the
  // caller so.
  if (state == kRecording) return -1;
  trackSoloFlag = on;
  if (on != 0) {
    // With nothing selected the engine keeps its mask, since an empty one would name no track as
    // heard.
    if (nothingSelected == 0 && theQD6 != nullptr) theQD6->SetTrackSolo(soloMask);
    UpdateSoloLights();
  } else {
    // Only the engine's mask is opened up. soloMask keeps the selection, so switching solo on
    // again brings the same tracks back.
    if (theQD6 != nullptr) theQD6->SetTrackSolo(AllTracks());
    UpdateArmLights();
  }
  Light(kTrackSoloLamp, trackSoloFlag);
  return 0;
}

int Controller::DoZoomTrackSolo(int on, int nothingSelected) {
  if (nothingSelected == -1) nothingSelected = zoomSoloSelector->SelectedTracks().IsZero() ? 1 : 0;
  ControllerLink::Get().SetParameter(19, static_cast<unsigned long>(on),
                                     static_cast<unsigned long>(nothingSelected), nullptr);
  MorvuLinkBlock scope;
  if (state == kRecording) return 0;
  zoomTrackSoloFlag = on;
  if (on != 0) {
    // The engine and the vertical zoom change only when there is a selection to zoom to, but the
    // mode itself and its lamp come on either way.
    if (nothingSelected == 0) {
      if (theQD6 != nullptr) theQD6->SetZoomTrackSolo(zoomSoloMask, on);
      if (theGrafix != nullptr) theGrafix->VertZoomSolo(1);
    }
    UpdateSoloLights();
    if (theGrafix != nullptr) theGrafix->ZoomSolo(1);
  } else {
    if (theQD6 != nullptr) theQD6->SetZoomTrackSolo(AllTracks(), 0);
    if (theGrafix != nullptr) theGrafix->VertZoomSolo(0);
    UpdateArmLights();
    if (theGrafix != nullptr) theGrafix->ZoomSolo(0);
  }
  // Unless MORVU_kp4ManlyFlag is set, zoom solo shows on the same lamp as track solo, so that lamp
  // holds whichever of the two was written last.
  Light(MORVU_kp4ManlyFlag != 0 ? kZoomSoloLamp : kTrackSoloLamp, zoomTrackSoloFlag);
  return 0;
}

int Controller::DoSetTrackSolo(int track, int pressed) {
  if (ValidAudioTracks().Track(track) == 0) return -1;
  soloSelector->Select(track, pressed);
  // The selector decides what a press does to the other tracks, so the whole mask is taken from it
  // again rather than one bit being changed.
  soloMask = Logical2PhysicalMask(soloSelector->SelectedTracks());
  bool const empty = soloMask.IsZero();
  ControllerLink::Get().TrackSolo(soloMask, empty ? 1 : 0);
  // Releasing the last soloed track leaves soloMask empty, and the engine is then given all tracks
  // instead of silence.
  if (theQD6 != nullptr) theQD6->SetTrackSolo(empty ? AllTracks() : soloMask);
  UpdateSoloLights();
  return 0;
}

int Controller::DoSetZoomTrackSolo(int track, int pressed) {
  if (ValidAudioTracks().Track(track) == 0) return 0;
  zoomSoloSelector->Select(track, pressed);
  zoomSoloMask = Logical2PhysicalMask(zoomSoloSelector->SelectedTracks());
  bool const empty = zoomSoloMask.IsZero();
  ControllerLink::Get().ZoomTrackSolo(zoomSoloMask, empty ? 1 : 0);
  // The second argument says whether a zoom is in force: 0 goes with all tracks, 1 with a real
  // selection.
  if (theQD6 != nullptr) {
    if (empty)
      theQD6->SetZoomTrackSolo(AllTracks(), 0);
    else
      theQD6->SetZoomTrackSolo(zoomSoloMask, 1);
  }
  if (theGrafix != nullptr) theGrafix->VertZoomSolo(1);
  UpdateSoloLights();
  return 0;
}

// Takes a physical mask, null counting as empty. allWhenEmpty decides what an empty mask means to
// the engine: nonzero gives all tracks, zero passes the empty mask on so that none is named as
// heard.
int Controller::DoSetSoloMask(PhysMask* mask, int allWhenEmpty) {
  soloMask = mask != nullptr ? *mask : PhysMask();
  if (theQD6 != nullptr)
    theQD6->SetTrackSolo(soloMask.IsZero() && allWhenEmpty != 0 ? AllTracks() : soloMask);
  UpdateSoloLights();
  return 0;
}

// Follows the same rule as DoSetSoloMask, except that an empty mask passed on as it is still
// counts as a zoom in force.
int Controller::DoSetZoomSoloMask(PhysMask* mask, int allWhenEmpty) {
  zoomSoloMask = mask != nullptr ? *mask : PhysMask();
  if (theQD6 != nullptr) {
    if (zoomSoloMask.IsZero() && allWhenEmpty != 0)
      theQD6->SetZoomTrackSolo(AllTracks(), 0);
    else
      theQD6->SetZoomTrackSolo(zoomSoloMask, 1);
  }
  UpdateSoloLights();
  return 0;
}

int Controller::DoSetTrackEdit(int track) {
  ControllerLink const& link = ControllerLink::Get();
  int const logical = NumLogicalTracks(0);
  int const physical = NumPhysicalTracks();
  // The edit mask bit to toggle; it stays -1 when the track cannot be edited from here, and the
  // call then changes nothing.
  int bit = -1;
  if (link.IsMaster() && link.IsBroadcastMode()) {
    int slaveTrack = 0;
    // A holder of 0 is taken as no slave, and only tracks on the first active slave are accepted.
    int const holder = link.WhichSlave(track, slaveTrack);
    int const first = link.ActiveSlave(1);
    if (track < logical) {
      if (ValidTracks().Track(track) != 0) bit = track;
    } else if (IsCompactGroupingOnAndAllowed()) {
      if (holder != 0 && holder == first) bit = track;
    } else if (holder != 0 && track >= physical && holder == first &&
               !(tracks49_96Flag != 0 && track > physical)) {
      // Slave tracks are numbered from the physical count but their bits follow the master's
      // logical tracks. With 24 physical and 12 logical tracks, track 26 becomes bit 14.
      bit = track - (physical - logical);
    }
  } else if (ValidTracks().Track(track) != 0) {
    bit = track;
  }
  if (bit < 0 || bit >= BaseChannelMask::kTracks) return 0;
  // The toggle is made on a logical copy, and DoSetEditMask then stores and sends the whole mask.
  LogMask mask = EditMask();
  if (mask.Track(bit) != 0)
    mask.ClearTrack(bit);
  else
    mask.SetTrack(bit);
  return DoSetEditMask(&mask, 0);
}

int Controller::DoSetEditMask(LogMask* mask, int unit) {
  // A null mask clears the edit selection.
  physEditMask = Logical2PhysicalMask(mask != nullptr ? *mask : LogMask());
  ControllerLink::Get().EditMask(physEditMask, unit);
  return 0;
}

int Controller::DoSetEditFlag(int on) {
  ControllerLink::Get().SetParameter(30, static_cast<unsigned long>(on), 0, nullptr);
  MorvuLinkBlock scope;
  editFlag = on;
  return 0;
}

int Controller::DoMuteAudio(int mute, unsigned long duration) {
  ControllerLink::Get().MuteAudio(mute);
  if (theQD6 != nullptr) theQD6->MuteAudio(mute);
  // Only the end time is noted here; nothing in this method waits for it. The largest value stands
  // for no end, as the clock will not reach it.
  if (duration == kForever)
    muteAudioEndTime = std::numeric_limits<int64_t>::max();
  else
    muteAudioEndTime = RTXSystem::Time() + static_cast<int64_t>(duration);
  return 0;
}

int Controller::DoMuteTracks(LogMask* mask) {
  // Stopping first means curSample below is the resting position. The locate back to it follows
  // the new mute mask, and a null mask unmutes all tracks.
  DoStop();
  if (theQD6 != nullptr)
    theQD6->MuteTracksMask(Logical2PhysicalMask(mask != nullptr ? *mask : LogMask()));
  SampleNumber at = curSample;
  return DoGotoSample(&at, 0);
}
