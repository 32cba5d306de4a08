// The logical and physical track spaces: at high sample rates one logical
// track takes 2 or 4 of the engine's channels.
#include "Drivers/audio/Audio.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "control/inc/ControllerLink.h"
#include "model/Prefs.h"
#include "model/Song.h"

// Converts track masks and counts between the two track spaces, with the factor from
// PhysicalTracksPerLogicalTrack behind nearly all of it. Going to physical tracks sets each
// channel of a logical track, and going back sets a logical track only when its whole group is
// present. The link joins in where slaves add tracks to the master's, and ControllerLink::Get
// supplies a default link until another is installed. The later methods use these conversions to
// decide which tracks are valid, whether a copy is a bounce, and when grouping is allowed.
int Controller::PhysicalTracksPerLogicalTrack(int rate) const {
  long r = rate;
  // A rate of 0 asks for the song's own rate, or 48000 when there is no song.
  if (r == 0) r = theSong != nullptr ? theSong->SampleRate() : 48000;
  return theAudio != nullptr ? theAudio->InterleaveFactor(static_cast<unsigned long>(r)) : 1;
}

Controller::PhysMask Controller::Logical2PhysicalMask(LogMask mask) const {
  int const f = PhysicalTracksPerLogicalTrack(0);
  // With any factor other than 2 or 4 the two spaces match, so the mask words are copied as they
  // are.
  if (f != 2 && f != 4) return PhysMask(mask.Mask(0), mask.Mask(1));
  PhysMask out;
  for (int i = 0; i < BaseChannelMask::kTracks / f; i++) {
    if (!mask.Track(i)) continue;
    // Logical track 3 becomes channels 6 and 7 at factor 2, and channels 12 to 15 at factor 4.
    for (int c = 0; c < f; c++) out.SetTrack(i * f + c);
  }
  return out;
}

namespace {

// Output tracks from n channels grouped by f, from channel first on: a
// track is set only when all its channels are.
void Group(Controller::LogMask& out, int& next, Controller::PhysMask const& in, int first, int n,
           int f) {
  // The output index moves on even when a group is incomplete, so later tracks keep their numbers.
  // Channels left over at the end that cannot fill a group are ignored.
  for (int c = first; c + f <= first + n && next < BaseChannelMask::kTracks; c += f, next++) {
    bool all = true;
    for (int k = 0; k < f; k++) all = all && in.Track(c + k);
    if (all) out.SetTrack(next);
  }
}

}  // namespace

Controller::LogMask Controller::Physical2LogicalMask(PhysMask mask) const {
  int const f = PhysicalTracksPerLogicalTrack(0);
  if (f != 2 && f != 4) return LogMask(mask.Mask(0), mask.Mask(1));
  LogMask out;
  int next = 0;
  Group(out, next, mask, 0, BaseChannelMask::kTracks, f);
  return out;
}

namespace {
ControllerLink loneLink;
ControllerLink* installedLink = nullptr;
}  // namespace

ControllerLink& ControllerLink::Get() {
  // Callers always get a usable link, so they need no null check.
  return installedLink != nullptr ? *installedLink : loneLink;
}
// Only the pointer is kept, so the link must outlive its use here. Installing null brings the
// default link back.
void ControllerLink::Install(ControllerLink* link) { installedLink = link; }

// Packs up to four banks of channels into one logical mask, two banks from each physical mask,
// each with its own factor. If a word held 32 channels, a first bank at factor 2 would fill tracks
// 0 to 15 and the next bank would start at 16. A bank with any factor but 1, 2 or 4 adds nothing
// and takes up no numbers.
Controller::LogMask Controller::Physical2LogicalMask(PhysMask first, PhysMask second, int f0,
                                                     int f1, int f2, int f3) const {
  LogMask out;
  int next = 0;
  PhysMask const* masks[4] = {&first, &first, &second, &second};
  int const factors[4] = {f0, f1, f2, f3};
  for (int g = 0; g < 4 && next < BaseChannelMask::kTracks; g++) {
    int const base = (g % 2) * BaseChannelMask::kTracksPerWord;
    int const f = factors[g];
    if (f == 2 || f == 4) {
      Group(out, next, *masks[g], base, BaseChannelMask::kTracksPerWord, f);
    } else if (f == 1) {
      // At factor 1 the bank's length is the number of tracks its unit really has, this unit for
      // the first bank and a slave for the others. It is held between zero and one word, so the
      // next bank follows on without a gap.
      int n = g == 0 ? NumLogicalTracks(0) : ControllerLink::Get().ActiveSlaveNumLogicalTracks(g);
      if (n > BaseChannelMask::kTracksPerWord) n = BaseChannelMask::kTracksPerWord;
      Group(out, next, *masks[g], base, n < 0 ? 0 : n, 1);
    }
  }
  return out;
}

int Controller::NumPhysicalTracks() const { return theQD6 != nullptr ? theQD6->NumTracks() : 0; }

int Controller::NumLogicalTracks(int rate) const {
  int const f = PhysicalTracksPerLogicalTrack(rate);
  int n = NumPhysicalTracks() / f;
  // The extra division applies only when the rate itself does not group channels: 48 channels with
  // an sdqFactor of 2 give 24 tracks.
  if (f == 1 && sdqFactor > 1) n /= sdqFactor;
  return n;
}

int Controller::DisplayTrack(int track) const { return track * PhysicalTracksPerLogicalTrack(0); }

Controller::LogMask Controller::LocalValidTracks() const {
  return theQD6 != nullptr ? Physical2LogicalMask(theQD6->InstalledStorageTracksMask()) : LogMask();
}

// Without the machine link the combined masks are this unit's own. A
// linked master adds the tracks past those it shows of its own that a
// slave holds, as the link maps them, so that edits and the edit
// parameters keep the slaves' tracks.
Controller::LogMask Controller::ValidTracks() const {
  LogMask mask = LocalValidTracks();
  ControllerLink const& link = ControllerLink::Get();
  if (!link.IsMaster() || !link.IsBroadcastMode()) return mask;
  for (int t = 0; t < BaseChannelMask::kTracks; t++) {
    int slaveTrack = -1;
    // Tracks of the master's own are not looked up, so the slaves only fill in numbers it leaves
    // free.
    if (!mask.Track(t) && link.WhichSlave(t, slaveTrack) != 0 && slaveTrack >= 0) mask.SetTrack(t);
  }
  return mask;
}

Controller::LogMask Controller::ValidAudioTracks() const {
  return theQD6 != nullptr ? Physical2LogicalMask(theQD6->InstalledAudioTracksMask()) : LogMask();
}

// Pairs the first source channel with the first destination channel, the second with the second,
// and so on until either mask runs out. Sources 1 and 2 onto 1 and 5 skip the pair 1 and 1, then
// need 2 and 5 to be in the same group. One pair across groups makes the answer false, and so does
// having no pair of different channels.
bool Controller::IsTrackBounce(LogMask source, LogMask destination) const {
  if (theQD6 == nullptr) return false;
  PhysMask const from = Logical2PhysicalMask(source), to = Logical2PhysicalMask(destination);
  int s = -1, d = -1;
  bool any = false;
  for (;;) {
    do s++;
    while (s < BaseChannelMask::kTracks && from.Track(s) == 0);
    do d++;
    while (d < BaseChannelMask::kTracks && to.Track(d) == 0);
    if (s >= BaseChannelMask::kTracks || d >= BaseChannelMask::kTracks) break;
    if (s == d) continue;
    if (theQD6->Track2Group(s) != theQD6->Track2Group(d)) return false;
    any = true;
  }
  return any;
}

int Controller::RequestMoreTracks() const {
  if (theQD6 == nullptr) return 0;
  int const n = QD6::TrackCount(Physical2LogicalMask(theQD6->InstalledAudioTracksMask()));
  // The count is in logical tracks, and anything above 24 is reported as 0.
  return n <= 24 ? n : 0;
}

int Controller::VlmPlusAddZoomLevels() const {
  if (displayMode != 0 || PhysicalTracksPerLogicalTrack(0) != 1) return 0;
  long const rate = theSong != nullptr ? theSong->SampleRate() : 48000;
  // Zoom levels are added only at factor 1 in display mode 0: one above 48000 up to 96000, two
  // above that up to 192000.
  if (rate > 48000 && rate <= 96000) return 1;
  if (rate > 96000 && rate <= 192000) return 2;
  return 0;
}

bool Controller::IsTrackArmGroupingAllowed(int mode) const {
  ControllerLink const& link = ControllerLink::Get();
  long const rate = theSong != nullptr ? theSong->SampleRate() : 48000;
  if (mode == 0) return link.IsMaster() && rate <= 48000;
  if (mode != 1 || !link.IsMaster()) return false;
  int const f = PhysicalTracksPerLogicalTrack(0);
  if (f > 1) return true;
  // Any one of the three link entries that groups channels is enough, even when this unit's own
  // factor is 1.
  for (int k = 0; k <= 2; k++)
    if (link.PhysicalToLogicalTrackCount(k) > 1) return true;
  return sdqFactor > 1;
}

bool Controller::IsCompactGroupingOnAndAllowed() const {
  return IsTrackArmGroupingAllowed(1) && thePrefs != nullptr && thePrefs->TrkArmGrouping() == 1;
}
