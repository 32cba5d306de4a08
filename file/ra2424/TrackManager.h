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

 private:
  static inline std::atomic<SoundDocument*> sDocs[kNumMachines] = {};
};

// The track manager as the start-up keeps it; null before.
extern TrackManager* trackMan;
