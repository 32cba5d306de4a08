// One track's play stream: the boards know no regions or files, only lists of cluster stretches.
#include "PlayStream.h"

#include <cstdio>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "engine/PlayStreamHooks.h"
#include "engine/QD6.h"
#include "engine/RealQD6B.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Region.h"

namespace {

SampleNumber FirstWrap() {
  return theQD6 != nullptr ? theQD6->FirstWrapSample() : SampleNumber(-0x2000000LL);
}
SampleNumber LastWrap() {
  return theQD6 != nullptr ? theQD6->LastWrapSample()
                           : SampleNumber(4147200000LL - 1 + 0x2000000LL);
}
long long FirstValid() { return theQD6 != nullptr ? theQD6->FirstValidSample().Sample() : 0; }
long long LastValid() {
  return theQD6 != nullptr ? theQD6->LastValidSample().Sample() : 4147200000LL - 1;
}

// The stress test's tables: a counter per track, a volume and a cycle size
// per disk group.
unsigned long M_stressCounter[PlayStream::kTracks];
FileVolume* M_stressVolume[QD6::kErrorGroups];
unsigned long M_stressCycle[QD6::kErrorGroups];

int TracksPerDisk() { return theQD6 != nullptr ? theQD6->TracksPerDisk() : 8; }
int GroupOf(int track) { return track / TracksPerDisk(); }

// Every track of a group walks its own slice of the volume's logical
// clusters, cycle after cycle, skipping bad ones.
unsigned long M_StressCluster(int track) {
  int const g = GroupOf(track);
  FileVolume* const volume = g >= 0 && g < QD6::kErrorGroups ? M_stressVolume[g] : nullptr;
  if (volume == nullptr || M_stressCycle[g] == 0) return M_stressCounter[track];
  unsigned long result = 0;
  do {
    result = M_stressCounter[track] + volume->FirstLogicalCluster() +
             static_cast<unsigned long>(track % TracksPerDisk()) * M_stressCycle[g];
    M_stressCounter[track] = (M_stressCounter[track] + 1) % M_stressCycle[g];
  } while (volume->IsBadCluster(result));
  return result;
}

void M_StressInit(int track, SampleNumber position, long long spc) {
  if (track == 0) {
    if (MORVU_stressSize == 0)
      MORVU_stressSize = static_cast<int32_t>(RegionList::MinSamplesPerCluster());
    for (auto& c : M_stressCounter) c = 0;
    for (int g = 0; g < QD6::kErrorGroups; ++g) {
      M_stressVolume[g] = nullptr;
      M_stressCycle[g] = 0;
      int const v = theQD6 != nullptr ? theQD6->Group2Volume(g) : -1;
      FileVolume* const volume = v != -1 ? theQD6->Volume(v) : nullptr;
      if (volume == nullptr) continue;
      M_stressVolume[g] = volume;
      M_stressCycle[g] = volume->NumLogicalClusters() / static_cast<unsigned long>(TracksPerDisk());
      Printf("Stress(%d): CycleSize=%06xH BadClusterCount=%06xH", g,
             static_cast<unsigned>(M_stressCycle[g]),
             static_cast<unsigned>(volume->BadClusterCount()));
    }
  }
  position += 3 * spc;
  long long const n = position.Unbias().Sample() / spc;
  if (track == 0)
    Printf("StressStart: Cue=%09llxH Offset=%06xH StressSize=%06xH",
           static_cast<unsigned long long>(position.Sample()), static_cast<unsigned>(n),
           static_cast<unsigned>(MORVU_stressSize));
  for (long long i = 0; i < n; ++i) M_StressCluster(track);
}

void M_StressPlaylist(int track, Playlist* entry) {
  entry->MakeSilent(static_cast<unsigned long>(MORVU_stressSize));
  if (track % TracksPerDisk() >= MORVU_stressTracks) return;
  int const g = GroupOf(track);
  if (g < 0 || g >= QD6::kErrorGroups) return;
  unsigned long const c = M_StressCluster(track);
  FileVolume* const volume = M_stressVolume[g];
  if (c == 0 || volume == nullptr) return;
  entry->Cluster(volume->RawAudioCluster(c));
  entry->InSample(0);
  entry->OutSample(static_cast<unsigned long>(MORVU_stressSize));
}

bool Debugged(int track) { return MORVU_playDebug.Track(track) != 0; }

void M_DumpPlaylist(Playlist const& entry, int track, char const* tag) {
  if (!Debugged(track)) return;
  if (entry.IsSilent()) {
    Printf("%s(%02x): SILENCE=%08xH", tag, track, static_cast<unsigned>(entry.SampleCount()));
    return;
  }
  ClusterID const raw = entry.Cluster();
  ClusterID const logical = theQD6 != nullptr ? theQD6->Logical(raw) : raw;
  Printf("%s(%02x): CLUST=%08xH(%08xH) IN=%06xH OUT=%06xH", tag, track,
         static_cast<unsigned>(raw.ID()), static_cast<unsigned>(logical.ID()),
         static_cast<unsigned>(entry.InSample()), static_cast<unsigned>(entry.OutSample()));
}

PlayStream M_streams[PlayStream::kTracks];

bool IsTrack(int t) { return t >= 0 && t < PlayStream::kTracks; }

int HookInitCue(int t, SampleNumber target, int dir) {
  return IsTrack(t) ? M_streams[t].InitCue(target, dir) : 0;
}
int HookCue(int t) { return IsTrack(t) ? M_streams[t].Cue() : 0; }
int HookMoreLists(int t, int first) { return IsTrack(t) ? M_streams[t].MoreLists(first) : 0; }
int HookChangeDir(int t, SampleNumber cue, int dir) {
  return IsTrack(t) ? M_streams[t].ChangeDir(cue, dir) : 0;
}
int HookReload(int t) { return IsTrack(t) ? M_streams[t].Reload() : 0; }
int HookSlip(int t, int n) { return IsTrack(t) ? M_streams[t].Slip(n) : 0; }
void HookRegionList(int t, RegionList* list) {
  if (IsTrack(t)) M_streams[t].RegionList(list);
}

struct Binder {
  Binder() {
    for (int t = 0; t < PlayStream::kTracks; ++t) M_streams[t].Track(t);
  }
} const M_binder;

}  // namespace

PlayStream& PlayStream::OfTrack(int t) { return M_streams[IsTrack(t) ? t : 0]; }

void PlayStream::InstallEngineHooks(bool on) {
  // The lists the streams point at belong to the song of the controller
  // that installs or removes the hooks: none survives the change.
  for (PlayStream& s : M_streams) s.RegionList(nullptr);
  PlayStreamHooks hooks;
  if (on) {
    hooks.initCue = &HookInitCue;
    hooks.cue = &HookCue;
    hooks.moreLists = &HookMoreLists;
    hooks.changeDir = &HookChangeDir;
    hooks.reload = &HookReload;
    hooks.slip = &HookSlip;
    hooks.regionList = &HookRegionList;
  }
  RealQD6B::playStreamHooks = hooks;
}

PlayStream::PlayStream() { Reset(); }

PlayStream::~PlayStream() { delete ownFile; }

long long PlayStream::Spc() const {
  long long const spc = static_cast<long long>(
      FileSystem::SamplesPerCluster(static_cast<unsigned>(FileSystem::ByteRatio())));
  return spc > 0 ? spc : 1;
}

void PlayStream::Check(bool ok, char const* text, int line) const {
  if (!ok) AssertFailedLine(text, "control/ctlpstrm", line, 0);
}

void PlayStream::HostPlayError() const {
  if (theQD6 != nullptr) theQD6->IncErrorHostPlay(theQD6->Track2Group(track));
}

void PlayStream::ResetWalk() {
  listPosition = nullptr;
  nextRegion = nullptr;
  currentRegion = nullptr;
  currentCluster = 0;
  clusterOffset = 0;
  samplesLeft = Spc();
  silenceCue = 0;
}

void PlayStream::DropFile() {
  delete ownFile;
  ownFile = nullptr;
  ownFileID = 0;
}

void PlayStream::Reset() {
  DropFile();
  regionList = nullptr;
  for (Playlist& l : lists) l = Playlist();
  direction = 1;
  fillPosition = SampleNumber(0);
  cueTarget = SampleNumber(0);
  cueStart = SampleNumber(0);
  ResetWalk();
  cueIndex = 0;
  cueOffset = 0;
  ResetState();
}

void PlayStream::RegionList(::RegionList* list) {
  Reset();
  regionList = list;
}

// ---- the ring of fill positions, one per batch ----

void PlayStream::ResetState() {
  stateIndex = 0;
  stateCount = 0;
  SampleNumber const initial = direction == 1 ? SampleNumber(0) : SampleNumber(4294967295LL);
  for (SampleNumber& s : states) s = initial;
  if (Debugged(track)) Printf("ResetState(%02x): CLEAR ALL", track);
}

void PlayStream::SetState() {
  stateIndex = (stateIndex + kStates - 1) % kStates;
  states[stateIndex] = fillPosition;
  if (stateCount < kStates) ++stateCount;
}

SampleNumber PlayStream::LastState(unsigned int n) const {
  return states[(static_cast<unsigned>(stateIndex) + n) % kStates];
}

void PlayStream::BiasLastState(long count) { states[stateIndex] += count; }

SampleNumber PlayStream::FindState(SampleNumber) const {
  Check(stateCount >= kFindIndex + 1, "lastCount >= ( FIND_INDEX + 1 )", __LINE__);
  return LastState(kFindIndex);
}

// ---- cueing ----

int PlayStream::InitCue(SampleNumber target, int dir) {
  direction = dir;
  long long const spc = Spc();
  bool const forward = direction == 1;
  if (MORVU_stressFlag != 0)
    target = forward ? QD6::AddOffset(target, SampleNumber(3 * spc), FirstWrap(), LastWrap())
                     : QD6::SubtractOffset(target, SampleNumber(3 * spc), FirstWrap(), LastWrap());
  cueTarget = target;
  SampleNumber const start =
      forward ? QD6::SubtractOffset(target, SampleNumber(3 * spc), FirstWrap(), LastWrap())
              : QD6::AddOffset(target, SampleNumber(3 * spc), FirstWrap(), LastWrap());
  fillPosition = cueStart = start;
  ResetWalk();
  ResetState();
  // A file opened before the cue may be of a volume since remounted.
  DropFile();
  if (forward)
    CueForward(start);
  else
    CueReverse(start);
  FillCache(1);
  return MoreLists(1);
}

void PlayStream::CueForward(SampleNumber target) {
  long long const spc = Spc();
  long long const t = target.Sample();
  long long s = FirstValid() - 3 * spc;
  if (regionList != nullptr) {
    bool first = true;
    for (::RegionList::Position pos = regionList->GetHeadPosition(); pos != nullptr;) {
      ::RegionList::Position const p = pos;
      Region* const r = regionList->GetNext(pos);
      currentRegion = r;
      long long const start = r->StartSample().Sample();
      if (JR37_ztmFlag != 0 && first) {
        long long const m = ((start - s) % spc + spc) % spc;
        s -= spc - m;
      }
      first = false;
      if (r->EndSample().Sample() >= t) {
        if (t < start) {
          nextRegion = r;
          currentRegion = nullptr;
          listPosition = p;
          long long const aligned = s + ((t - s) / spc) * spc;
          fillPosition = cueStart = SampleNumber(aligned);
          CueSilence(SampleNumber(aligned));
        } else {
          listPosition = pos;
          SampleNumber const aligned = r->AudibleClusterStart(target);
          fillPosition = cueStart = aligned;
          CueRegion(aligned);
        }
        return;
      }
      s = r->EndSample().Sample() + 1;
    }
  }
  long long const aligned = s + ((t - s) / spc) * spc;
  fillPosition = cueStart = SampleNumber(aligned);
  CueSilence(SampleNumber(aligned));
}

void PlayStream::CueReverse(SampleNumber target) {
  long long const spc = Spc();
  long long const t = target.Sample();
  long long e = LastValid() + 1;
  if (regionList != nullptr) {
    bool first = true;
    for (::RegionList::Position pos = regionList->GetTailPosition(); pos != nullptr;) {
      ::RegionList::Position const p = pos;
      Region* const r = regionList->GetPrev(pos);
      currentRegion = r;
      long long const end = r->EndSample().Sample();
      if (JR37_ztmFlag != 0 && first) e += spc - (((e - end) % spc + spc) % spc);
      first = false;
      if (r->StartSample().Sample() < t) {
        if (end < t - 1) {
          nextRegion = r;
          currentRegion = nullptr;
          listPosition = p;
          long long const k = end + 1;
          long long const w = (t - k - 1) / spc;
          long long aligned = k + (w + 1) * spc;
          if (JR37_ztmFlag == 0) {
            long long grid = (e - k) / spc;
            if (grid < 2) grid = 1;
            if (w >= grid - 1) aligned = e;
          }
          if (aligned > e) aligned = e;
          fillPosition = cueStart = SampleNumber(aligned);
          CueSilence(SampleNumber(aligned));
          silenceCue = aligned == e ? 1 : 0;
        } else {
          listPosition = pos;
          SampleNumber const last(t - 1);
          if (Debugged(track))
            Printf("REV(%02x): CUE=%09llx CS=%09llx ACS=%09llx CE=%09llx ACE=%09llx", track,
                   static_cast<unsigned long long>(last.Sample()),
                   static_cast<unsigned long long>(r->ClusterStart(last).Sample()),
                   static_cast<unsigned long long>(r->AudibleClusterStart(last).Sample()),
                   static_cast<unsigned long long>(r->ClusterEnd(last).Sample()),
                   static_cast<unsigned long long>(r->AudibleClusterEnd(last).Sample()));
          SampleNumber const aligned = SampleNumber(r->AudibleClusterEnd(last).Sample() + 1);
          fillPosition = cueStart = aligned;
          CueRegion(aligned);
        }
        return;
      }
      e = r->StartSample().Sample();
    }
  }
  long long const first = FirstValid();
  long long aligned = first + ((t - first - 1) / spc + 1) * spc;
  if (aligned > e) aligned = e;
  fillPosition = cueStart = SampleNumber(aligned);
  CueSilence(SampleNumber(aligned));
  silenceCue = aligned == e ? 1 : 0;
}

AudioFile* PlayStream::FileOf(Region const* region) {
  if (region->AudioFile() != nullptr) return region->AudioFile();
  if (ownFile == nullptr || ownFileID != region->File().ID()) {
    delete ownFile;
    ownFile = theQD6 != nullptr ? theQD6->GetFile(region->File()) : nullptr;
    ownFileID = region->File().ID();
  }
  return ownFile;
}

void PlayStream::CueRegion(SampleNumber target) {
  silenceCue = 0;
  Region* const r = currentRegion;
  long long const spc = Spc();
  long long const t = target.Sample();
  long long offset = 0;
  if (direction == 1) {
    samplesLeft = r->EndSample().Sample() - t + 1;
    offset = r->Sample2Offset(target).Sample();
  } else {
    samplesLeft = t - r->StartSample().Sample();
    offset = r->Sample2Offset(SampleNumber(t - 1)).Sample();
  }
  unsigned long const k = static_cast<unsigned long>(offset / spc);
  clusterOffset = offset % spc;
  AudioFile* const f = FileOf(r);
  unsigned long const first = f != nullptr ? f->FirstAudioCluster() : 0;
  if (f != nullptr && first != 0) {
    currentCluster = first;
    unsigned long const c = f->NextCluster(first, k);
    if (f->IsValidCluster(c) != 0) {
      currentCluster = c;
      return;
    }
    Printf("PlayStream::CueRegion(%02x): BAD CLUSTER=%06x FIRST=%06x OFFSET=%06x", track,
           static_cast<unsigned>(c), static_cast<unsigned>(first), static_cast<unsigned>(k));
  } else {
    Printf("PlayStream::CueRegion(%02x): INVALID FILE=%08x", track,
           static_cast<unsigned>(r->File().ID()));
  }
  HostPlayError();
  currentCluster = 0;
}

void PlayStream::CueSilence(SampleNumber target) {
  silenceCue = 1;
  long long const spc = Spc();
  long long const t = target.Sample();
  if (direction == 1) {
    if (nextRegion != nullptr) {
      samplesLeft = nextRegion->StartSample().Sample() - t;
    } else {
      samplesLeft = LastWrap().Sample() - t + 1;
      if (JR37_ztmFlag != 0) samplesLeft += spc - samplesLeft % spc;
    }
  } else {
    if (nextRegion != nullptr) {
      samplesLeft = t - 1 - nextRegion->EndSample().Sample();
    } else {
      samplesLeft = t - FirstWrap().Sample();
      if (JR37_ztmFlag != 0) samplesLeft += spc - samplesLeft % spc;
    }
  }
  Check(samplesLeft != 0, "samplesLeft", __LINE__);
}

// ---- filling ----

// The walk's next cluster of the current region, when the file's chain
// holds it; a broken chain plays silence to the region's end.
void PlayStream::StepCluster(::AudioFile* f, unsigned long c, char const* fill, char const* from) {
  if (f->IsValidCluster(c) != 0) {
    currentCluster = c;
    return;
  }
  Printf("PlayStream::%s(%02x): INVALID CLUSTER=%06x %s=%06x FILE=%08x", fill, track,
         static_cast<unsigned>(c), from, static_cast<unsigned>(currentCluster),
         static_cast<unsigned>(currentRegion->File().ID()));
  HostPlayError();
  currentCluster = 0;
}

// The last of a stretch of silence: what is left of it, never less than a
// region may be.
void PlayStream::LastSilence(Playlist* entry) {
  entry->MakeSilent(static_cast<unsigned long>(samplesLeft));
  Check(samplesLeft >= RegionList::MinSamplesPerCluster(),
        "samplesLeft >= RegionList::MinSamplesPerCluster()", __LINE__);
}

// Silence where a region's chain broke: a cluster's worth, or the last of
// it (true: the region is finished).
bool PlayStream::RegionSilence(Playlist* entry) {
  long long const spc = Spc();
  if (samplesLeft > spc) {
    samplesLeft -= spc;
    return false;
  }
  LastSilence(entry);
  return true;
}

int PlayStream::FillCache(int stressStart) {
  SetState();
  if (MORVU_stressFlag != 0 && stressStart != 0) M_StressInit(track, fillPosition, Spc());
  if (direction == 1)
    for (int i = 0; i < 4; ++i) FillPlaylist(&lists[i]);
  else
    for (int i = 3; i >= 0; --i) FillPlaylist(&lists[i]);
  return 0;
}

void PlayStream::FillPlaylist(Playlist* entry) {
  entry->MakeSilent(static_cast<unsigned long>(Spc()));
  if (MORVU_stressFlag != 0 && regionList != nullptr)
    M_StressPlaylist(track, entry);
  else if (direction == 1)
    FillForward(entry);
  else
    FillReverse(entry);
  long long const n = static_cast<long long>(entry->SampleCount());
  long long const f = fillPosition.Sample();
  if (direction == 1) {
    if (f + n <= LastWrap().Sample()) fillPosition = SampleNumber(f + n);
  } else if (f - n > FirstWrap().Sample() && f - n <= LastWrap().Sample()) {
    fillPosition = SampleNumber(f - n);
  }
}

void PlayStream::FillForward(Playlist* entry) {
  long long const spc = Spc();
  if (regionList == nullptr) return;
  if (currentRegion != nullptr) {
    bool finished = false;
    if (currentCluster != 0) {
      AudioFile* const f = FileOf(currentRegion);
      entry->Cluster(f->RawAudioCluster(currentCluster));
      entry->InSample(static_cast<unsigned long>(clusterOffset));
      if (clusterOffset + samplesLeft > spc) {
        entry->OutSample(static_cast<unsigned long>(spc));
        samplesLeft -= spc - clusterOffset;
        clusterOffset = 0;
        StepCluster(f, f->NextCluster(currentCluster, 1), "FillForward", "PREV");
      } else {
        entry->OutSample(static_cast<unsigned long>(clusterOffset + samplesLeft));
        finished = true;
      }
    } else {
      finished = RegionSilence(entry);
    }
    if (!finished) return;
    if (listPosition != nullptr) {
      long long const s = currentRegion->EndSample().Sample() + 1;
      ::RegionList::Position const p = listPosition;
      Region* const r = regionList->GetNext(listPosition);
      currentRegion = r;
      if (s < r->StartSample().Sample()) {
        nextRegion = r;
        currentRegion = nullptr;
        listPosition = p;
        CueSilence(SampleNumber(s));
      } else {
        CueRegion(SampleNumber(s));
      }
    } else {
      currentRegion = nullptr;
      nextRegion = nullptr;
      CueSilence(fillPosition);
    }
    return;
  }
  bool const ends = JR37_ztmFlag != 0
                        ? samplesLeft <= spc
                        : (silenceCue != 0 && samplesLeft < 2 * spc) || samplesLeft <= spc;
  if (ends) {
    LastSilence(entry);
    silenceCue = 0;
    if (nextRegion != nullptr) {
      currentRegion = regionList->GetNext(listPosition);
      nextRegion = nullptr;
      CueRegion(currentRegion->StartSample());
    }
  } else {
    samplesLeft -= spc;
  }
}

void PlayStream::FillReverse(Playlist* entry) {
  long long const spc = Spc();
  if (regionList == nullptr) return;
  if (currentRegion != nullptr) {
    bool finished = false;
    if (currentCluster != 0) {
      AudioFile* const f = FileOf(currentRegion);
      entry->Cluster(f->RawAudioCluster(currentCluster));
      entry->OutSample(static_cast<unsigned long>(clusterOffset + 1));
      if (clusterOffset + 1 < samplesLeft) {
        entry->InSample(0);
        samplesLeft -= clusterOffset + 1;
        clusterOffset = spc - 1;
        StepCluster(f, f->PrevCluster(currentCluster, 1), "FillReverse", "NEXT");
      } else {
        entry->InSample(static_cast<unsigned long>(clusterOffset - samplesLeft + 1));
        finished = true;
      }
    } else {
      finished = RegionSilence(entry);
    }
    if (!finished) return;
    if (listPosition == nullptr) {
      currentRegion = nullptr;
      nextRegion = nullptr;
      CueSilence(fillPosition);
      return;
    }
    long long const s = currentRegion->StartSample().Sample();
    ::RegionList::Position const p = listPosition;
    Region* const r = regionList->GetPrev(listPosition);
    currentRegion = r;
    if (r->EndSample().Sample() < s - 1) {
      nextRegion = r;
      currentRegion = nullptr;
      listPosition = p;
      CueSilence(SampleNumber(s));
    } else {
      CueRegion(SampleNumber(s));
    }
    return;
  }
  auto enterNext = [&] {
    if (nextRegion == nullptr) return;
    currentRegion = regionList->GetPrev(listPosition);
    nextRegion = nullptr;
    CueRegion(SampleNumber(currentRegion->EndSample().Sample() + 1));
  };
  if (samplesLeft <= spc) {
    LastSilence(entry);
    enterNext();
  } else if (silenceCue != 0) {
    // The odd remainder of the gap goes first, so that the rest lies on
    // whole clusters from the lower region's end.
    long long h = 0;
    if (JR37_ztmFlag != 0) {
      h = samplesLeft % spc;
      if (h == 0) h = spc;
      Check(h >= RegionList::MinSamplesPerCluster(),
            "hackSamples >= ( uint32 )RegionList::MinSamplesPerCluster()", __LINE__);
    } else {
      h = samplesLeft % spc + spc;
    }
    entry->MakeSilent(static_cast<unsigned long>(h));
    silenceCue = 0;
    samplesLeft -= h;
    Check(samplesLeft % spc == 0, "( samplesLeft % samplesPerCluster ) == 0", __LINE__);
    if (samplesLeft == 0) enterNext();
  } else {
    samplesLeft -= spc;
  }
}

// ---- sending ----

int PlayStream::MoreLists(int first) {
  cueIndex = 0;
  cueOffset = 0;
  if (first != 0) BiasCue();
  int const r = theQD6 != nullptr ? theQD6->SendMorePlaylists(track, lists, first) : 0;
  if (r != 0) {
    Printf("PlayStream::MoreLists( TR=%02xH CUE=%d ): [%04xH] Can't send more playlists", track,
           first, static_cast<unsigned>(r));
    return r;
  }
  if (Debugged(track)) {
    if (first != 0) Printf("PlayStream::MoreLists(%02x): CLEAR", track);
    for (Playlist const& l : lists) M_DumpPlaylist(l, track, "MoreLists");
  }
  FillCache(0);
  return r;
}

int PlayStream::Cue() {
  if (Debugged(track))
    Printf("PlayStream::CueTrack(%02x): INDEX=%1x OFFSET=%06x", track, cueIndex,
           static_cast<unsigned>(cueOffset));
  return theQD6 != nullptr ? theQD6->CuePlayStream(track, cueIndex, cueOffset) : 0;
}

// The target lies in an entry before the one the board cues from: the
// cue is off, and counted as a play error.
void PlayStream::AwfulCue(int index, char const* way) const {
  if (index == kFindIndex) return;
  Printf("PlayStream::BiasCue(%02x): AWFUL CUE %s!", track, way);
  HostPlayError();
}

void PlayStream::BiasCue() {
  int index = 0;
  long long offset = 0;
  long bias = 0;
  if (direction == 1) {
    Check(cueStart.Sample() < cueTarget.Sample(), "cueStart < cueTarget", __LINE__);
    uint32_t d = static_cast<uint32_t>(cueTarget.Sample() - cueStart.Sample());
    while (d != 0) {
      uint32_t const n = static_cast<uint32_t>(lists[index].SampleCount());
      if (n > d) {
        offset = d;
        AwfulCue(index, "FORWARD");
        break;
      }
      d -= n;
      if (index == kFindIndex) {
        // The batch is too short to reach the target: drop its head.
        M_DumpPlaylist(lists[0], track, "BiasCue( UNDERSHOOT )");
        bias += static_cast<long>(lists[0].SampleCount());
        lists[0] = lists[1];
        lists[1] = lists[2];
        lists[2] = lists[3];
        FillPlaylist(&lists[3]);
      } else {
        ++index;
      }
    }
  } else {
    Check(cueStart.Sample() > cueTarget.Sample(), "cueStart > cueTarget", __LINE__);
    uint32_t d = static_cast<uint32_t>(cueStart.Sample() - cueTarget.Sample());
    index = 3;
    while (d != 0) {
      uint32_t const n = static_cast<uint32_t>(lists[index].SampleCount());
      if (n >= d) {
        offset = n - d;
        AwfulCue(index, "REVERSE");
        break;
      }
      d -= n;
      if (index == kFindIndex) {
        M_DumpPlaylist(lists[3], track, "BiasCue( OVERSHOOT )");
        bias -= static_cast<long>(lists[3].SampleCount());
        lists[3] = lists[2];
        lists[2] = lists[1];
        lists[1] = lists[0];
        FillPlaylist(&lists[0]);
      } else {
        --index;
      }
      offset = 0;
    }
  }
  cueIndex = static_cast<uint8_t>(index);
  cueOffset = static_cast<uint32_t>(offset);
  BiasLastState(bias);
  if (Debugged(track))
    Printf("BiasState(%02x): [%d] CUE=%09llx", track, stateCount,
           static_cast<unsigned long long>(LastState(0).Sample()));
}

// ---- restarts ----

int PlayStream::ChangeDir(SampleNumber cue, int dir) {
  if (Debugged(track))
    Printf("ChangeDir(%02x)( CUE=%09llx, DIR=%d )", track,
           static_cast<unsigned long long>(cue.Sample()), dir);
  Check(stateCount >= kFindIndex + 1, "lastCount >= ( FIND_INDEX + 1 )", __LINE__);
  SampleNumber const s1 = LastState(1);
  SampleNumber const s2 = LastState(2);
  ResetWalk();
  ResetState();
  fillPosition = s1;
  SetState();
  fillPosition = s2;
  direction = dir;
  if (direction == 1)
    CueForward(s2);
  else
    CueReverse(s2);
  FillCache(0);
  return MoreLists(0);
}

int PlayStream::Reload() {
  Check(stateCount >= kFindIndex + 1, "lastCount >= ( FIND_INDEX + 1 )", __LINE__);
  SampleNumber const s2 = LastState(2);
  SampleNumber const s1 = LastState(1);
  SampleNumber const s0 = LastState(0);
  ResetWalk();
  ResetState();
  fillPosition = s2;
  SetState();
  fillPosition = s1;
  SetState();
  fillPosition = s0;
  if (direction == 1)
    CueForward(s0);
  else
    CueReverse(s0);
  // The cue lands on the cluster or silence grid, up to a cluster before s0
  // (after it in reverse), but the board has played up to s0 already: the
  // first entry starts there, or everything behind it would play late.
  long long const d =
      direction == 1 ? s0.Sample() - fillPosition.Sample() : fillPosition.Sample() - s0.Sample();
  int const status = FillCache(0);
  Playlist& first = lists[direction == 1 ? 0 : 3];
  if (d > 0 && d < static_cast<long long>(first.SampleCount())) {
    if (direction == 1 && !first.IsSilent())
      first.InSample(first.InSample() + static_cast<unsigned long>(d));
    else
      first.OutSample(first.OutSample() - static_cast<unsigned long>(d));
    BiasLastState(direction == 1 ? static_cast<long>(d) : -static_cast<long>(d));
  }
  return status;
}

int PlayStream::Slip(int sampleCount) {
  if (regionList == nullptr) return 0;
  regionList->MoveRegions(SampleNumber(-static_cast<long long>(sampleCount)));
  return 0;
}
