// The track library's volume manager thread: a sleep loop whose periodic
// work (device and volume detection) is done by the volume layer.
#pragma once

#include "file/ra2424/OsThread.h"

class VolumeManager : public SleepyLoop {
 public:
  // The system creates it once with a period of 5000 ms.
  static VolumeManager* Creator(unsigned long periodMs);
  ~VolumeManager() override;
  void DoLoopStuff() override;

 protected:
  explicit VolumeManager(unsigned long periodMs);
};
