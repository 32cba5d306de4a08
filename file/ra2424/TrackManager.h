// The process-wide track manager thread: a sleep loop every 1000 ms whose
// periodic work is done by the track layer.
#pragma once

#include <atomic>

#include "file/ra2424/Global.h"
#include "file/ra2424/OsThread.h"

class SoundDocument;

class TrackManager : public Global<TrackManager>, public SleepyLoop {
 public:
  TrackManager();
  ~TrackManager() override;
  void DoLoopStuff() override;

  enum { kNumMachines = 2 };
  // The sound document of a machine, null when none is set.
  static SoundDocument* GetSoundDoc(unsigned long machine);
  static void SetSoundDoc(unsigned long machine, SoundDocument* doc);

  // The machine-wide track and punch numbers of projects that keep none:
  // the next track number wraps to 0 above 99999, the next punch above 9999.
  static unsigned long GetNextTrackSeq();
  static unsigned long GetNextPunchSeq();
  static unsigned long GetCurrTrackSeq() { return sTrackSeq.load(); }
  static unsigned long GetCurrPunchSeq() { return sPunchSeq.load(); }

 private:
  static inline std::atomic<SoundDocument*> sDocs[kNumMachines] = {};
  static inline std::atomic<unsigned long> sTrackSeq{0};
  static inline std::atomic<unsigned long> sPunchSeq{0};
};

// The track manager as the start-up keeps it; null before.
extern TrackManager* trackMan;
