// The process-wide track manager thread: a sleep loop every 1000 ms whose
// periodic work is done by the track layer.
#pragma once

#include "file/ra2424/Global.h"
#include "file/ra2424/OsThread.h"

class TrackManager : public Global<TrackManager>, public SleepyLoop {
 public:
  TrackManager();
  ~TrackManager() override;
  void DoLoopStuff() override;
};

// The track manager as the start-up keeps it; null before.
extern TrackManager* trackMan;
