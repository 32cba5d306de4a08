// The network link's track commands: arming, solo, mute, names, input and
// output routing, auto-input and the digital input. Tracks are numbered
// from 1 on the wire and from 0 here.
#include <cstdio>
#include <cstring>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetlinkShared.h"

namespace {

using namespace mncp;
using LogMask = Controller::LogMask;
using PhysMask = Controller::PhysMask;

// Number of entries in a routing table, and so the most bytes a routing command has read from it.
constexpr int kRoutes = 24;

// Digital format bits of the preference.
enum : int {
  // Kept apart from the other bits: it can stand beside a multichannel format, so ADAT with S/PDIF
  // is 4 + 1 = 5.
  kSpdif = 1,
  kTwoChannel = 2,
  kAdat = 4,
  kTdif = 8,
  kAesMulti = 16,
  kMadi = 32,
};

// Tells whether the audio engine has this track, counted from 0. Without an engine no track counts
// as present.
bool EngineTrack(int track) {
  return theQD6 != nullptr && theQD6->InstalledAudioTracksMask().Track(track) != 0;
}

// Brings the arming of all tracks to the wanted mask by comparing each track's present state with
// it. A track that already matches is left alone.
void ArmTracks(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  LogMask wanted;
  if (!ReadTrackMask(packet, &wanted)) {
    Printf("MNC COMMAND ERROR: No logical track arm mask given");
    r.Fail(kFieldMissing);
    return;
  }
  LogMask armed, monitor;
  c->GetArmStatus(&armed, &monitor);
  ControllerLink const& link = ControllerLink::Get();
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
    // WhichSlave returns 0 for a track of this unit, otherwise the slave's number, and puts the
    // track's number on that slave here. The -1 shows when none was filled in.
    int slaveTrack = -1;
    int const slave = link.WhichSlave(t, slaveTrack);
    int isArmed = armed.Track(t);
    if (slave != 0) {
      if (slave < 0 || slaveTrack < 0) {
        Printf("MNC COMMAND ERROR: Multi track arm could not determine slaveID");
        // Only this track is skipped; the remaining ones are still handled and the command is not
        // failed.
        continue;
      }
      // A slave's track is armed there: its own status says so, the
      // controller's mask holds only this unit's arming.
      isArmed = c->Physical2LogicalMask(link.SlaveArmMask(slave)).Track(slaveTrack);
    }
    // TrackArm is given no target state and is used for arming and disarming alike, so it must be
    // called only where the two states differ.
    if (isArmed != wanted.Track(t)) c->TrackArm(t);
  }
}

// Changes one track, or all of them for the value 255, in a copy of the current mute mask, so that
// the other tracks keep their state. The value 5 addresses track 4 here.
void Mute(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r, bool mute) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No track given (%s)", mute ? "MUTE_AUDIO" : "UNMUTE_AUDIO");
    r.Fail(kFieldMissing);
    return;
  }
  unsigned const value = packet->GetData8();
  LogMask mask;
  c->GetMuteStatus(&mask);
  if (value == 255) {
    if (mute)
      mask.SetAllTracks();
    else
      mask.ClearAllTracks();
  } else {
    int const track = static_cast<int>(value) - 1;
    if (track < 0 || track >= c->NumLogicalTracks(0)) {
      Printf("MNC COMMAND ERROR: The given track number %u is invalid", value);
      r.Fail(kTrackInvalid);
    } else if (mute) {
      mask.SetTrack(track);
    } else {
      mask.ClearTrack(track);
    }
  }
  int const result = c->MuteTracks(&mask);
  // A non-zero result is reported as an error only when unmuting.
  if (!mute && result != 0) r.error = 1;
}

void SetSoloTracks(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  LogMask wanted;
  if (!ReadTrackMask(packet, &wanted)) {
    Printf("MNC COMMAND ERROR: No logical track solo mask given");
    r.Fail(kFieldMissing);
    return;
  }
  LogMask current;
  c->GetSoloStatus(&current);
  // An unchanged selection ends here without touching the controller.
  if (current == wanted) return;
  PhysMask physical = c->Logical2PhysicalMask(wanted);
  // The wanted mask is in logical tracks while the controller takes physical ones. The second
  // argument is 1 just when no track is left in solo.
  if (c->SetSoloMask(&physical, wanted.IsZero() ? 1 : 0) != 0) r.error = 1;
}

void TrackSolo(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No track solo flag given");
    r.Fail(kFieldMissing);
    return;
  }
  int const flag = packet->GetData8();
  if (flag == c->TrackSoloFlag()) return;
  // A negative result is the controller's refusal, which is answered as the transport rolling.
  if (c->TrackSolo(flag, -1) < 0) {
    Printf("MNC COMMAND ERROR: Multi track solo cannot operate while recording");
    r.Fail(kTransportRolling, true);
  }
}

// One group of a naming command: track, length, name. False on a failure
// (the code is set).
bool NameOneTrack(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r, bool many) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No logical track given for naming");
    r.Fail(kFieldMissing);
    return false;
  }
  int const track = packet->GetData8();
  if (!packet->MoreBytes()) {
    Printf(many ? "MNC COMMAND ERROR: No track name size value given for track %d"
                : "MNC COMMAND ERROR: No track name given for track %d",
           track);
    r.Fail(kFieldMissing);
    return false;
  }
  int const length = packet->GetData8();
  // Checked before the name is read, so a bad length consumes no name bytes. The start of a
  // following group is then unknown, which is why the caller stops.
  if (length < 1 || length > kMaxNameChars) {
    if (many)
      Printf("MNC COMMAND ERROR: Invalid string size for track %d, expecting 1-16 but received %d",
             track, length);
    else
      Printf("MNC COMMAND ERROR: Invalid string size, expecting 1-16 but received %d", length);
    r.Fail(kStringSize);
    return false;
  }
  std::string const name = ReadBytes(packet, static_cast<unsigned long>(length));
  ControllerLink& link = ControllerLink::Get();
  // Applies to tracks beyond those this unit can show. The track is still counted from 1: with 24
  // viewable tracks, 25 is the first to qualify, and WhichSlave is asked about 24.
  if (many && link.IsMaster() && link.IsBroadcastMode() && track > c->NumViewableTracks()) {
    int slaveTrack = track - 1;
    int const slave = link.WhichSlave(track - 1, slaveTrack);
    if (slave > 0) link.SlaveTrackName(slave, slaveTrack, name.c_str());
  }
  // Done for a slave's track as well, so the master's song holds the name too.
  c->Song()->TrackName(track - 1, name.c_str());
  if (theGrafix != nullptr) theGrafix->ChangeNames();
  return true;
}

void NameTracks(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r, bool many) {
  if (!many) {
    if (NameOneTrack(c, packet, r, false)) c->DirtyState(1);
    return;
  }
  // The test comes last so that a packet without any group is still read once and reported as a
  // missing field.
  do {
    if (!NameOneTrack(c, packet, r, true)) break;
  } while (packet->MoreBytes());
  // Set even after a failure, because the groups before the bad one have already been applied.
  c->DirtyState(1);
}

// Reads one byte per track, in track order, into a table and stores the table only when all bytes
// were accepted. Output bytes 3, 0 give routes[0] = 2 and routes[1] = -1, provided the engine has
// track 2.
void Route(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r, bool input) {
  int routes[kRoutes];
  // Each track starts out routed to its own number, so a short packet puts the tracks it leaves
  // out back to that, not to their earlier routing.
  for (int i = 0; i < kRoutes; ++i) routes[i] = i;
  for (int i = 0; i < kRoutes && packet->MoreBytes(); ++i) {
    unsigned const value = packet->GetData8();
    int const to = static_cast<int>(value) - 1;
    if (input) {
      // Input has no "none" value: a 0 byte becomes -1 and is refused, whereas for output it
      // disconnects the track.
      if (to < 0 || to >= c->NumLogicalTracks(0)) {
        Printf(
            "MNC COMMAND ERROR: The given input channel value %u is outside of the valid "
            "range [1-%u]",
            value, static_cast<unsigned>(c->NumLogicalTracks(0)));
        r.Fail(kInputRouteInvalid);
        break;
      }
      // For a track the engine lacks, the byte is checked and used up but the entry stays as it
      // was, which keeps later bytes in line with their tracks.
      if (EngineTrack(i)) routes[i] = to;
    } else if (value == 0) {
      routes[i] = -1;
    } else if (EngineTrack(to)) {
      routes[i] = to;
    } else {
      Printf("MNC COMMAND ERROR: The given track number %u is outside of the valid range [0-%u]",
             value, static_cast<unsigned>(c->NumLogicalTracks(0)));
      r.Fail(kTrackInvalid);
      break;
    }
  }
  // Nothing has been written to the song yet, so a bad byte anywhere leaves the whole routing
  // unchanged.
  if (r.code != 0) return;
  for (int i = 0; i < kRoutes; ++i) {
    if (input)
      c->Song()->InputRouting(i, routes[i]);
    else
      c->Song()->OutputRouting(i, routes[i]);
  }
  // Called after the song holds all the new routes, so that the controller does not work from a
  // half-changed table.
  c->IORouting();
  r.dirty = 1;
}

void AutoInput(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: Expecting a mode, enable or disable. (%s)", "AUTO_INPUT");
    r.Fail(kFieldMissing);
    return;
  }
  int const value = packet->GetData8();
  if (value != 0 && value != 1) {
    Printf("MNC COMMAND ERROR: Expecting an on/off flag where 1=on and 0=off but received %d (%s)",
           value, "AUTO_INPUT");
    r.Fail(kValueOutOfRange);
    return;
  }
  // The preference counts as on for any non-zero value, so it is reduced to 0 or 1 before the
  // comparison. An equal value does not mark anything dirty.
  if (value != (c->Prefs()->AutoInputFlag() != 0 ? 1 : 0)) {
    c->AutoInputFlag(value);
    r.dirty = 1;
  }
}

// Builds the new format in a local value and stores it only if no check failed. Choices 0, 1, 2
// and 6 need an installed card of their kind, and choice 0 needs a second byte for the track bank.
void DigInFormat(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: Expecting a digital input format. (%s)", "DIG_IN_FORMAT");
    r.Fail(kFieldMissing);
    return;
  }
  // Only the S/PDIF bit survives from the old format; the multichannel bit is chosen anew below.
  // Choices 3 and 4 replace this value altogether, giving 3 and 2.
  int format = c->Prefs()->DigitalFormat() & kSpdif;
  unsigned const choice = packet->GetData8();
  switch (choice) {
    case 0: {
      if (Channels(&Audio::InstalledTDIFChannels) == 0) {
        Printf("MNC COMMAND ERROR: No TDIF card installed");
        r.Fail(kNoTdifCard);
        break;
      }
      if (!packet->MoreBytes()) {
        Printf(
            "MNC COMMAND ERROR: Expecting a track bank from which to frame when digital input "
            "format is TDIF (i.e. Tracks 1-8, 9-16, or 17-24). (%s)",
            "DIG_IN_FORMAT");
        r.Fail(kFieldMissing);
        break;
      }
      unsigned const bank = packet->GetData8();
      int group = 1;
      if (bank <= 2) {
        // Banks count from 0 on the wire and groups from 1 in the preferences, so bank 2, tracks
        // 17-24, is group 3.
        group = static_cast<int>(bank) + 1;
      } else {
        Printf("MNC COMMAND ERROR: The given track bank '%u' is invalid. (%s)", bank,
               "DIG_IN_FORMAT");
        r.Fail(kTdifBankInvalid);
      }
      c->Prefs()->TdifTrackGroup(group);
      // Set here because a new bank under an unchanged TDIF format would not show in the
      // comparison of formats below.
      r.dirty = 1;
      format |= kTdif;
      break;
    }
    case 1:
      if (Channels(&Audio::InstalledADATChannels) == 0) {
        Printf("MNC COMMAND ERROR: No ADAT card installed");
        r.Fail(kNoAdatCard);
      }
      format |= kAdat;
      break;
    case 2:
      if (Channels(&Audio::InstalledAESChannels) == 0) {
        Printf("MNC COMMAND ERROR: No AES Multi-channel card installed");
        r.Fail(kNoAesCard);
      }
      format |= kAesMulti;
      break;
    case 3: format = kTwoChannel | kSpdif; break;
    case 4: format = kTwoChannel; break;
    case 6:
      if (Channels(&Audio::InstalledMADIChannels) == 0) {
        Printf("MNC COMMAND ERROR: No MADI card installed");
        r.Fail(kNoMadiCard);
      }
      format |= kMadi;
      break;
    // Any other choice, such as 5, leaves just the S/PDIF bit, or 0 if it was not set.
    default: break;  // no multichannel input
  }
  // A missing card or field ends here, with the stored format unchanged.
  if (r.code != 0) return;
  c->SetPrefs();
  if (format != c->Prefs()->DigitalFormat()) {
    c->Prefs()->DigitalFormat(format);
    c->SetDigitalIO();
    r.dirty = 1;
  }
}

void DigInTracks(Controller* c, NetworkLinkPacket* packet, NetworkLinkResult& r) {
  LogMask mask;
  if (!ReadTrackMask(packet, &mask)) {
    Printf("MNC COMMAND ERROR: No logical track selection mask given");
    r.Fail(kFieldMissing);
    return;
  }
  if (mask.IsZero()) {
    Printf("MNC COMMAND ERROR: Must be at least 1 track selected for digital input");
    r.Fail(kDigitalTracksInvalid);
    return;
  }
  // S/PDIF alone does not count as a selected format: 1 gives 0 here and is refused, while 3
  // leaves 2 and passes.
  if ((c->Prefs()->DigitalFormat() & ~kSpdif) == 0) {
    Printf(
        "MNC COMMAND ERROR: Digital input tracks is not applicable when no digital input "
        "format is selected");
    r.Fail(kNoDigitalFormat);
    return;
  }
  if (!mask.IsValid()) {
    Printf("MNC COMMAND ERROR: The given track selection mask for digital input is invalid");
    r.Fail(kDigitalTracksInvalid);
    return;
  }
  // The full set of valid tracks is kept as a flag and the stored track selection is not
  // overwritten. A partial set stores the mask and clears the flag, so readers have to look at the
  // flag first.
  if (mask == c->ValidAudioTracks()) {
    c->Song()->DigitalInAllTracksFlag(1);
  } else {
    c->Song()->DigitalInTracksPref(mask);
    c->Song()->DigitalInAllTracksFlag(0);
  }
  c->SetDigitalIO();
  r.dirty = 1;
}

}  // namespace

// The result tells only whether the command is one of these, not whether it worked: a failed
// command also returns true and leaves its outcome in r. On false no data has been read from the
// packet, so another handler can still take it.
bool NetworkLinkTask::TrackCommand(NetworkLinkPacket* packet, Result& r) {
  Controller* const c = theController;
  switch (packet->Command()) {
    case kTrackArm:
      if (!packet->MoreBytes()) {
        Printf("MNC COMMAND ERROR: No logical track given");
        r.Fail(kFieldMissing);
      } else {
        // The track's present state is not looked at here, unlike in ArmTracks, which compares
        // first.
        c->TrackArm(static_cast<int>(packet->GetData8()) - 1);
      }
      return true;
    case kArmTracks: ArmTracks(c, packet, r); return true;
    case kMuteAudio: Mute(c, packet, r, true); return true;
    case kUnmuteAudio: Mute(c, packet, r, false); return true;
    case kSetSoloTracks: SetSoloTracks(c, packet, r); return true;
    case kTrackSolo: TrackSolo(c, packet, r); return true;
    case kNameTrack: NameTracks(c, packet, r, false); return true;
    case kNameTracks: NameTracks(c, packet, r, true); return true;
    case kRouteInput: Route(c, packet, r, true); return true;
    case kRouteOutput: Route(c, packet, r, false); return true;
    case kAutoInput: AutoInput(c, packet, r); return true;
    case kDigInFormat: DigInFormat(c, packet, r); return true;
    case kDigInTracks: DigInTracks(c, packet, r); return true;
    default: return false;
  }
}
