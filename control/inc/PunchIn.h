// The merge after a recording pass: the regions the engine queued during the
// pass are gathered punch by punch (one uninterrupted pass on one track) and
// laid over the track's material, crossfaded at the punch points unless the
// pass was seamless there. One undo level (RECORD) holds every track the
// pass changed. An abandoned pass reaches the song not at all.
//
// Runs on the controller task under the display's song semaphore.
#pragma once

#include "ChannelMask.h"

class EditUndo;
class FileMap;
class Region;
class RegionList;

// What the merge needs of the controller beyond the edit host.
class PunchHost {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  virtual ~PunchHost() = default;
  virtual int AbortRecordFlag() = 0;
  virtual void AbortRecordFlag(int flag) = 0;
  // The controller's changed-track mask (tracks whose lists the engine must
  // take again).
  virtual PhysMask ChangedTracks() = 0;
  // The display told that the logical tracks of these physical ones changed.
  virtual void ShowTracks(PhysMask tracks) = 0;
  // The audio files the record streams made in the pass; null for none.
  virtual FileMap* RecordedFiles() = 0;
};

class PunchIn {
 public:
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

  PunchIn(PunchHost* punch, EditUndo* undo) : punch(punch), undo(undo) {}

  // Takes every region the engine holds and merges it, or drops them all
  // when the pass was abandoned.
  void Merge();

  // The crossfade count of a punch time (ms) at the per-channel rate: 5 ms
  // above 96 kHz on an engine that plays 24 tracks.
  static long long PunchCount(int milliseconds, int rate, int playbackTracks);

  // A region that starts or ends inside a cluster of its file, at an end
  // where the track is silent for the rest of that cluster, grows into that
  // silence to the cluster's edge, so that its piece there keeps the region
  // rules. True when it grew; the file is not touched.
  static bool RoundOut(Region* r, RegionList const* track, bool atStart, bool atEnd);
  // The folder entry of a region's file grown to cover the region; the
  // wave header keeps the audio's own length.
  static void CoverFile(Region const* r);
  // Whether the pieces laid on the track as they are keep the region rules.
  static bool KeepsRules(RegionList const* track, RegionList const* pieces);

 private:
  void Abort();

  PunchHost* punch;
  EditUndo* undo;
};
