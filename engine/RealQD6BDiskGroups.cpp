// The hardware engine's disk groups: which tracks each group records, the
// volume it records to, and how much recording time is left on it.
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "engine/RealQD6B.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "engine/EngineShared.h"

namespace {

// Stands for no limit: as the largest 32-bit value it loses every minimum taken below, and it
// comes back unchanged when no group counts.
constexpr unsigned long kNone = 0xFFFFFFFF;

int Count(RealQD6B::PhysMask mask) {
  int n = 0;
  // Relies on Track() giving exactly 1 for a set track.
  for (int t = 0; t < BaseChannelMask::kTracks; ++t) n += mask.Track(t);
  return n;
}

}  // namespace

// Switches the track layout and rebuilds everything derived from it. FillDiskTables runs before
// the tables are queried, and SetAllTracksMask runs last because it combines the new group masks.
int RealQD6B::ConfigDisks(int mode) {
  Printf("ConfigDisks = %s", ConfigName(mode));
  diskMode = mode;
  FillDiskTables(mode);
  MORVU_stressTracks = TracksPerDisk();
  FileVolume* const system =
      theFileSystem != nullptr ? theFileSystem->Volume(FileSystem::kBootID) : nullptr;
  if (system != nullptr && !system->IsMounted()) system->Mount(0);
  QD6::ConfigDisks(mode);
  // Without this, tracks from the previous mode would stay in their old groups.
  for (auto& m : groupMasks) m.ClearAllTracks();
  // Eight groups of consecutive tracks; groups 8 and 9 stay empty here.
  for (int g = 0; g < 8; ++g) {
    for (int t = 0; t < BaseChannelMask::kTracks; ++t)
      if (Track2Group(t) == g) groupMasks[g].SetTrack(t);
    Printf("QD6::ConfigDisks: Group%xMask=%06lx %06lx", g, groupMasks[g].Mask(0),
           groupMasks[g].Mask(1));
  }
  SetAllTracksMask();
  return 0;
}

// Derives storageTracks from the groups that have a volume. It must run again whenever a group
// mask or an installed flag changes, as ConfigDisks and SetGroupVolume do.
void RealQD6B::SetAllTracksMask() {
  PhysMask mask;
  for (int g = 0; g < kGroups; ++g)
    if (groups[g].installed != 0) mask |= groupMasks[g];
  storageTracks = mask;
  Printf("SetAllTracksMask = %06lx %06lx", mask.Mask(0), mask.Mask(1));
}

// Puts a volume on a group, or takes it off when volume is null: the group then reads as not
// installed, with volume -1 and no space. Returns -1 for a bad group number, changing nothing.
int RealQD6B::SetGroupVolume(int group, int volumeId, FileVolume* volume) {
  if (!IsGroup(group)) return -1;
  DiskGroup& d = groups[group];
  d.installed = volume != nullptr ? 1 : 0;
  d.volume = volume != nullptr ? volumeId : -1;
  d.freeKBytes = 0;
  d.totalKBytes = 0;
  if (volume != nullptr) {
    long long const free = volume->FreeKBytes(1);
    long long const total = volume->Capacity() / 1024;
    // A negative size becomes 0; cast straight to unsigned it would look like a huge amount of
    // space.
    d.freeKBytes = free > 0 ? static_cast<unsigned long>(free) : 0;
    d.totalKBytes = total > 0 ? static_cast<unsigned long>(total) : 0;
  }
  clusterStreams[group].Reset();
  clusterStreams[group].Volume(volume);
  SetAllTracksMask();
  return 0;
}

// Refreshes free space only, since the total is set when the volume is assigned. The volume
// pointer comes from the cluster stream, as the group itself keeps only an id.
void RealQD6B::UpdateGroupSpace() {
  for (int g = 0; g < kGroups; ++g) {
    FileVolume* const v = clusterStreams[g].Volume();
    if (groups[g].installed == 0 || v == nullptr) continue;
    long long const free = v->FreeKBytes(1);
    groups[g].freeKBytes = free > 0 ? static_cast<unsigned long>(free) : 0;
  }
}

int RealQD6B::InstalledFlag(int group) const {
  return IsGroup(group) ? groups[group].installed : 0;
}
int RealQD6B::Group2Volume(int group) const { return IsGroup(group) ? groups[group].volume : -1; }
unsigned long RealQD6B::DiskFree(int group) const {
  return IsGroup(group) ? groups[group].freeKBytes.load() : 0;
}
unsigned long RealQD6B::DiskTotal(int group) const {
  return IsGroup(group) ? groups[group].totalKBytes.load() : 0;
}

unsigned long RealQD6B::SongRate() const { return ::SongRate(); }

// Recording time for one track in that much space. Both branches divide a sample count by the
// rate, the first with both scaled down by 1024.
long RealQD6B::Kbytes2Seconds(unsigned long kbytes) const {
  long const rate = static_cast<long>(SongRate());
  int32_t seconds;
  if (kbytes > 0x3FFFF) {
    // kbytes x 1024 no longer fits 32 bits: count kilo-samples instead.
    seconds = static_cast<int32_t>(FileSystem::Bytes2Samples(kbytes).Sample()) /
              static_cast<int32_t>(rate / 1024);
  } else {
    uint32_t const bytes = static_cast<uint32_t>(kbytes * 1024);
    seconds = static_cast<int32_t>(FileSystem::Bytes2Samples(bytes).Sample()) /
              static_cast<int32_t>(rate);
  }
  // A sample count too large for 32 signed bits can turn negative, and is then reported as 0.
  return seconds < 0 ? 0 : seconds;
}

unsigned long RealQD6B::TrackSeconds(int group) const {
  return static_cast<unsigned long>(Kbytes2Seconds(DiskFree(group)));
}

unsigned long RealQD6B::TrackKsamples(int group) const {
  // Passing kilobytes where bytes are expected yields units of 1024 samples.
  return static_cast<uint32_t>(FileSystem::Bytes2Samples(DiskFree(group)).Sample());
}

// Armed tracks in a group share its free space: 3600 seconds for one track becomes 900 with four
// armed. With none armed, or a bad group number, the answer is kNone.
unsigned long RealQD6B::RecSeconds(int group, PhysMask armed) const {
  int const n = Count(armed & (IsGroup(group) ? groupMasks[group] : PhysMask()));
  if (n == 0) return kNone;
  return static_cast<uint32_t>(TrackSeconds(group)) / static_cast<uint32_t>(n);
}

long RealQD6B::RecKsamples(int group, PhysMask armed) const {
  int const n = Count(armed & (IsGroup(group) ? groupMasks[group] : PhysMask()));
  if (n == 0) return -1;
  return static_cast<long>(static_cast<uint32_t>(TrackKsamples(group)) / static_cast<uint32_t>(n));
}

unsigned long RealQD6B::LeastTrackSeconds() const {
  uint32_t least = kNone;
  for (int g = 0; g < kGroups; ++g)
    if (groups[g].installed != 0 && static_cast<uint32_t>(TrackSeconds(g)) < least)
      least = static_cast<uint32_t>(TrackSeconds(g));
  return least;
}

// The group that fills first decides: with 900 and 600 seconds left and a third group unarmed, the
// result is 600. If no installed group has an armed track, kNone turns into -1 as an int.
int RealQD6B::LeastRecSeconds(PhysMask armed) const {
  uint32_t least = kNone;
  for (int g = 0; g < kGroups; ++g)
    if (groups[g].installed != 0 && static_cast<uint32_t>(RecSeconds(g, armed)) < least)
      least = static_cast<uint32_t>(RecSeconds(g, armed));
  return static_cast<int>(least);
}

unsigned long RealQD6B::LeastRecKsamples(PhysMask armed) const {
  uint32_t least = kNone;
  for (int g = 0; g < kGroups; ++g)
    if (groups[g].installed != 0 && static_cast<uint32_t>(RecKsamples(g, armed)) < least)
      least = static_cast<uint32_t>(RecKsamples(g, armed));
  return least;
}
