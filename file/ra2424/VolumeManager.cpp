#include "file/ra2424/VolumeManager.h"

VolumeManager::VolumeManager(unsigned long periodMs) : SleepyLoop(periodMs, kSimplePriority1) {}

VolumeManager::~VolumeManager() {
  // Stop the thread before this object's part is gone: its loop calls us.
  if (IsRunning()) Terminate();
}

VolumeManager* VolumeManager::Creator(unsigned long periodMs) {
  return new VolumeManager(periodMs);
}

void VolumeManager::DoLoopStuff() {
  // Periodic volume detection belongs to the volume layer and is added there.
}
