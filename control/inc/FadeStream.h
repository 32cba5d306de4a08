// One side of a crossfade: a cursor over one region list from the start of
// the join, which knows the size of the next source piece, when its side has
// become silent or regular enough for the crossfade to end, and turns its
// role round at the switch point of a paste-like join.
//
#pragma once

#include "Playlist.h"
#include "SampleNumber.h"
#include "model/RegionList.h"

class AudioFile;
class Fade;
class Region;

class FadeStream {
 public:
  FadeStream(int track, int input, SampleNumber fadeStart, SampleNumber fadeEnd,
             SampleNumber switchStart, SampleNumber switchEnd, RegionList const* list,
             SampleNumber start, SampleNumber end, int aligned);
  ~FadeStream();
  FadeStream(FadeStream const&) = delete;
  FadeStream& operator=(FadeStream const&) = delete;

  SampleNumber CurSample() const { return curSample; }
  SampleNumber ClusterSamples() const { return clusterSamples; }
  SampleNumber Samples() const { return samples; }
  ::Region* Region() const { return region; }
  SampleNumber LastFadedSample() const { return lastFaded; }
  RegionList const* List() const { return list; }
  Playlist* Prev() const { return prev; }
  int InputFlag() const { return input; }
  int AlignedFlag() const { return aligned; }
  int ActiveFlag() const { return active; }

  // Prepares the next source chunk (the part of the piece inside one source
  // cluster); 28 when a region's file has no audio.
  int NextClusterChunk(int initFlag);
  // Queues this side's part of the fade's current cluster; portion gets how
  // far into it this side reached when it queued something.
  int FadeClusterChunk(Fade* fade, SampleNumber* portion);
  // The source piece that begins at pos, cut to one cluster.
  SampleNumber NextClusterSize(SampleNumber pos) const;
  // The in side fades out from the switch on, the out side back in.
  void SwitchContext();
  int IsSilentPast(SampleNumber silencePoint) const;
  int IsCompliant() const;
  void Dump(char const* text) const;

 private:
  int track;
  RegionList const* list;
  SampleNumber fadeStart, fadeEnd;
  SampleNumber switchStart, switchEnd;
  SampleNumber lastFaded;
  ::Region* region = nullptr;
  RegionList::Position context = nullptr;
  SampleNumber samples;
  SampleNumber clusterSamples;
  SampleNumber curSample;
  SampleNumber clusterStart;
  unsigned long cluster = 0;
  ::AudioFile* audioFile = nullptr;
  // A file this side opened itself, for a region that holds none.
  ::AudioFile* ownFile = nullptr;
  unsigned long ownFileID = 0;
  int active = 0;
  int aligned;
  int input;
  Playlist* prev;
};
