// One track's play stream: the boards know no regions or files, only lists
// of cluster stretches. For a cue position and a direction the stream finds
// the region or silence under the position, walks the regions and the gaps
// between them, and hands the board four play-list entries at a time. Gaps
// are cut on a grid of whole clusters anchored at the end of the earlier
// region + 1, in both directions.
//
// Runs on the controller task only (the engine's cue, direction, slip and
// reload operations and the board callbacks). Filling is per cluster and
// allocation-free apart from opening a region's file the first time.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "ClusterID.h"
#include "FileID.h"
#include "Playlist.h"
#include "SampleNumber.h"
#include "model/RegionList.h"

class AudioFile;
class Region;

class PlayStream {
 public:
  // Re-cues start from the batch sent before the one the board plays.
  static constexpr int kFindIndex = 2;
  static constexpr int kStates = 8;
  static constexpr int kTracks = BaseChannelMask::kTracks;

  PlayStream();
  ~PlayStream();
  PlayStream(PlayStream const&) = delete;
  PlayStream& operator=(PlayStream const&) = delete;

  // The engine's 48 streams, stream t for physical track t.
  static PlayStream& OfTrack(int track);
  // Installs (or removes) the engine's way to the 48 streams.
  static void InstallEngineHooks(bool on);

  void Track(int track) { this->track = track; }
  int Track() const { return track; }
  void Reset();
  // Reset, then the track's new list (not owned; null: none).
  void RegionList(::RegionList* list);
  ::RegionList* RegionList() const { return regionList; }

  void ResetState();
  void SetState();
  SampleNumber LastState(unsigned int n) const;
  void BiasLastState(long count);
  SampleNumber FindState(SampleNumber unused) const;
  int StateCount() const { return stateCount; }

  // Cues to a position in a direction (1 forward); the status of sending
  // the first batch.
  int InitCue(SampleNumber target, int direction);
  // Where the board starts in the first batch.
  int Cue();
  // Sends the current batch (first: the first after a cue), prepares the
  // next; the board's status.
  int MoreLists(int first);
  // Restarts in a new direction from the batch the board is playing.
  int ChangeDir(SampleNumber cue, int direction);
  // Rebuilds the prepared batch from the one before it; does not send.
  int Reload();
  // Moves the regions by minus the count; 0.
  int Slip(int sampleCount);

  Playlist const* Lists() const { return lists; }
  int Direction() const { return direction; }
  uint8_t CueIndex() const { return cueIndex; }
  uint32_t CueOffset() const { return cueOffset; }
  SampleNumber CueTarget() const { return cueTarget; }
  SampleNumber CueStart() const { return cueStart; }
  SampleNumber FillPosition() const { return fillPosition; }

  // The walk's steps.
  int FillCache(int stressStart);
  void FillPlaylist(Playlist* entry);
  void FillForward(Playlist* entry);
  void FillReverse(Playlist* entry);
  void CueForward(SampleNumber t);
  void CueReverse(SampleNumber t);
  void CueRegion(SampleNumber t);
  void CueSilence(SampleNumber t);
  void BiasCue();

 private:
  long long Spc() const;
  void ResetWalk();
  // The current region's file: its own, or one this stream opened.
  ::AudioFile* FileOf(Region const* region);
  void DropFile();
  void HostPlayError() const;
  void AwfulCue(int index, char const* way) const;
  void StepCluster(::AudioFile* f, unsigned long c, char const* fill, char const* from);
  void LastSilence(Playlist* entry);
  bool RegionSilence(Playlist* entry);
  void Check(bool ok, char const* text, int line) const;

  int track = 0;
  ::RegionList* regionList = nullptr;
  Playlist lists[4];
  int direction = 1;
  int silenceCue = 0;
  SampleNumber fillPosition;
  SampleNumber cueTarget;
  SampleNumber cueStart;
  ::RegionList::Position listPosition = nullptr;
  Region* nextRegion = nullptr;
  Region* currentRegion = nullptr;
  unsigned long currentCluster = 0;
  long long clusterOffset = 0;
  long long samplesLeft = 0;
  uint8_t cueIndex = 0;
  uint32_t cueOffset = 0;
  SampleNumber states[kStates];
  int stateIndex = 0;
  int stateCount = 0;
  ::AudioFile* ownFile = nullptr;
  unsigned long ownFileID = 0;
};
