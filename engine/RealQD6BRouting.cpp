// The hardware engine's settings that reach the boards: input and output
// routing, the 2-channel digital slots, what is heard (solo, zoom solo,
// audio mute, track mute), crossfade lengths, write verification and the
// sample format. Each keeps the base's value first or last as the boards
// need it.
#include <cstdint>

#include "ChannelMask.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"
#include "engine/EngineShared.h"

namespace {

// What the last digital routing was made of, to tell a change.
struct DigitalRoutingSeen {
  // The slots start at 0 while an unused slot is stored as -1, so a first call that finds no
  // digital tracks already counts as a change.
  int routing = 0;
  int inL = 0, inR = 0, outL = 0, outR = 0;
  ChannelMaskTemplate<LogicalChannelMaskType> pref;
};
DigitalRoutingSeen lastRouting;

}  // namespace

// Takes the mute flag as an argument because MuteAudio(int) needs the mask for a value the base
// does not hold yet. With tracks 1 to 4 soloed and 3 to 6 monitored, the result is 1 to 4 unmuted
// and only 3 and 4 muted.
QD6::PhysMask RealQD6B::AudibleMask(int muted, PhysMask monitor) const {
  PhysMask audible = SoloMask();
  if (muted != 0) audible &= monitor;
  return audible;
}

QD6::PhysMask RealQD6B::MonitorMaskSent(PhysMask monitor) const {
  ArmingSource const& source = Arming();
  int const state = source.controllerState != nullptr ? source.controllerState() : 0;
  if (source.muteIOOnStop != nullptr && source.muteIOOnStop() != 0 && (state == 0 || state == 3)) {
    PhysMask const none;
    Printf("***tempMonitorMask=%06lx %06lx", none.Mask(0), none.Mask(1));
    return none;
  }
  return monitor;
}

int RealQD6B::SetTrackSolo(PhysMask mask) {
  QD6::SetTrackSolo(mask);
  if (theAudio == nullptr) return 0;
  return Logged(theAudio->Arm(SampleNumber::Immediate(), ArmMask(), MonitorMaskSent(MonitorMask()),
                              AudibleMask(MuteAudio(), MonitorMask())),
                "Audio Arm for TrackSolo");
}

// Zoom solo on gives the zoom mask, off with a track solo gives AudibleMask's answer, and off
// without one gives the installed tracks. While audio is muted, each case comes down to the soloed
// tracks that are also monitored. The base records the change even when soloZoomAudio keeps the
// boards out of it.
int RealQD6B::SetZoomTrackSolo(PhysMask mask, int on) {
  QD6::SetZoomTrackSolo(mask, on);
  if (ioHooks.soloZoomAudio == nullptr || ioHooks.soloZoomAudio() == 0) return 0;
  PhysMask heard;
  bool const trackSolo = ioHooks.trackSoloFlag != nullptr && ioHooks.trackSoloFlag() != 0;
  if (on != 0)
    heard = MuteAudio() != 0 ? SoloMask() & MonitorMask() : ZoomSoloMask();
  else if (trackSolo)
    heard = AudibleMask(MuteAudio(), MonitorMask());
  else
    heard = MuteAudio() != 0 ? SoloMask() & MonitorMask() : InstalledAudioTracksMask();
  if (theAudio == nullptr) return 0;
  return Logged(
      theAudio->Arm(SampleNumber::Immediate(), ArmMask(), MonitorMaskSent(MonitorMask()), heard),
      "Audio Arm for ZoomTrackSolo");
}

// The base gets the new value last, since the comparison needs the old one; telling it first would
// hide the change from the boards.
int RealQD6B::MuteAudio(int on) {
  if (on != MuteAudio() && theAudio != nullptr)
    Logged(theAudio->Arm(SampleNumber::Immediate(), ArmMask(), MonitorMaskSent(MonitorMask()),
                         AudibleMask(on, MonitorMask())),
           "Audio MuteAudio");
  QD6::MuteAudio(on);
  return 0;
}

// Muting takes tracks out of what the disks play but leaves assignedPlayMask alone, so a later
// call with a smaller mask can bring them back. The base is told last because the comparison needs
// the old mask.
void RealQD6B::MuteTracksMask(PhysMask mask) {
  if (mask != MuteTracksMask() && theStorage != nullptr)
    Logged(theStorage->AssignChannels(assignedPlayMask & ~mask,
                                      theAudio != nullptr ? theAudio->RecordTracks() : PhysMask(),
                                      AutoPunchInSample().IsInvalid() ? 0 : 1),
           "Storage AssignChannels for Mute");
  QD6::MuteTracksMask(mask);
}

int RealQD6B::SetIORouting() {
  int inputs[24];
  int outputs[28];
  for (int t = 0; t < 24; ++t) {
    inputs[t] = ioHooks.inputRouting != nullptr ? ioHooks.inputRouting(t) : t;
    outputs[t] = ioHooks.outputRouting != nullptr ? ioHooks.outputRouting(t) : t;
  }
  // Sources 24 to 27 are the four digital slots and replace what the hook gave for that track; an
  // unused slot, -1, fails the range test. With digitalInTracks at 4, 5, -1, -1, inputs[4] becomes
  // 24 and inputs[5] becomes 25.
  for (int k = 0; k < 4; ++k) {
    if (digitalInTracks[k] >= 0 && digitalInTracks[k] < 24) inputs[digitalInTracks[k]] = 24 + k;
    outputs[24 + k] = digitalOutTracks[k];
  }
  if (theAudio == nullptr) return 0;
  return theAudio->IORouting(inputs, outputs);
}

int RealQD6B::SetDigitalRouting(int routing) {
  int song[4] = {-1, -1, -1, -1};  // in left, in right, out left, out right
  if (ioHooks.aesTracks != nullptr) ioHooks.aesTracks(&song[0], &song[1], &song[2], &song[3]);
  int const tracks =
      ioHooks.numLogicalTracks != nullptr ? ioHooks.numLogicalTracks() : BaseChannelMask::kTracks;
  // Inputs need bit 0x02 of the routing, while outputs depend on the hook's tracks alone. A track
  // at or past the logical track count becomes -1, the mark for unused.
  int const inL = (routing & 0x02) != 0 && song[0] < tracks ? song[0] : -1;
  int const inR = (routing & 0x02) != 0 && song[1] < tracks ? song[1] : -1;
  int const outL = song[2] < tracks ? song[2] : -1;
  int const outR = song[3] < tracks ? song[3] : -1;
  ChannelMaskTemplate<LogicalChannelMaskType> const pref =
      ioHooks.digitalInTracksPref != nullptr ? ioHooks.digitalInTracksPref()
                                             : ChannelMaskTemplate<LogicalChannelMaskType>();
  bool const changed = routing != lastRouting.routing || pref != lastRouting.pref ||
                       inL != lastRouting.inL || inR != lastRouting.inR ||
                       outL != lastRouting.outL || outR != lastRouting.outR;
  lastRouting = {routing, inL, inR, outL, outR, pref};
  // Mute and restore hang on the same flag, so they stay paired; an unchanged routing is sent
  // again without touching the monitors.
  if (changed) MonitorMute(0);
  int const result = QD6::SetDigitalRouting(routing);

  int const per = TracksPerLogicalTrack();
  // Spreads logical tracks over the four slots. Left 2 and right 3 give 8, 9, 10, 11 with four
  // tracks per logical track, where right is not used; 4, 5, 6, 7 with two; and 2, 3, -1, -1
  // otherwise.
  auto fill = [per](int* table, int left, int right) {
    auto at = [](int source, int n) { return source < 0 ? -1 : source + n; };
    if (per == 4) {
      for (int k = 0; k < 4; ++k) table[k] = at(left < 0 ? -1 : left * 4, k);
    } else if (per == 2) {
      table[0] = at(left < 0 ? -1 : left * 2, 0);
      table[1] = at(left < 0 ? -1 : left * 2, 1);
      table[2] = at(right < 0 ? -1 : right * 2, 0);
      table[3] = at(right < 0 ? -1 : right * 2, 1);
    } else {
      table[0] = left;
      table[1] = right;
      table[2] = table[3] = -1;
    }
  };
  fill(digitalInTracks, inL, inR);
  fill(digitalOutTracks, outL, outR);
  Printf("SetDigitalRouting : 2-CH In L%d R%d, Out L%d R%d", inL, inR, outL, outR);
  if (result == 0) Logged(SetIORouting(), "Audio IORouting");
  if (changed) MonitorRestore();
  return 0;
}

int RealQD6B::SetXfadeTime(unsigned long play, unsigned long recStart, unsigned long recStop) {
  QD6::SetXfadeTime(play, recStart, recStop);
  unsigned long const songRate = SongRate();
  unsigned long rate = songRate;
  int const sdq = ioHooks.sdqFactor != nullptr ? ioHooks.sdqFactor() : 1;
  if (rate > 48000 && sdq > 1) rate /= static_cast<unsigned long>(sdq);
  // Milliseconds to samples, with a floor of 80, both moved to an edit boundary when there is a
  // board. At 48000, 10 ms gives 480 and 1 ms gives 48, which is raised to the floor.
  auto samples = [rate](unsigned long ms) {
    uint32_t const n = static_cast<uint32_t>(ms * rate / 1000);
    SampleNumber s(static_cast<long long>(n));
    SampleNumber least(80);
    if (theAudio != nullptr) {
      s = theAudio->EditBoundary(s, 0);
      least = theAudio->EditBoundary(least, 0);
    }
    unsigned long const value = static_cast<unsigned long>(s.Sample());
    unsigned long const floor = static_cast<unsigned long>(least.Sample());
    return value < floor ? floor : value;
  };
  xfadePlaySamples = samples(play);
  xfadeRecStartSamples = samples(recStart);
  xfadeRecStopSamples = samples(recStop);
  int status = 0;
  if (theAudio != nullptr)
    status =
        Logged(theAudio->XfadeTime(xfadePlaySamples, xfadePlaySamples, xfadeRecStartSamples,
                                   xfadeRecStartSamples, xfadeRecStopSamples, xfadeRecStopSamples),
               "Audio XfadeTime");
  // Twice the play crossfade in microseconds, plus one: 480 samples at 48000 give 20001. The song
  // rate is the divisor, so it must not be 0.
  minArmSysTime =
      2000000LL * static_cast<long long>(xfadePlaySamples) / static_cast<long long>(songRate) + 1;
  Printf("M_MinArmSysTime = %ld ms", static_cast<long>(minArmSysTime / 1000));
  return status;
}

int RealQD6B::SetVerifyFlag(int on) {
  QD6::SetVerifyFlag(on);
  if (theStorage == nullptr) return 0;
  return Logged(theStorage->WriteVerify(on), "Storage WriteVerify");
}

int RealQD6B::SetAudioFormat(int format) {
  // Format 1 becomes 0 before the base stores it, so the code below only has to tell 2, with
  // 24-bit samples, from the rest, with 16-bit ones.
  if (format == 1) {
    Printf("AC3 only supported on Dolby Drive. Switching to PCM16.");
    format = 0;
  }
  QD6::SetAudioFormat(format);
  SetChannelsPerDisk();
  FileSystem::ByteRatio(format == 2 ? 3 : 2);
  if (theAudio != nullptr) theAudio->SampleSize(format == 2 ? 24 : 16);
  return 0;
}
