#include "file/ra2424/TrackManager.h"

TrackManager* trackMan = nullptr;

TrackManager::TrackManager() : SleepyLoop(1000, kSimplePriority1) {}

TrackManager::~TrackManager() {
  // Stop the thread before this object's part is gone: its loop calls us.
  if (IsRunning()) Terminate();
}

void TrackManager::DoLoopStuff() {
  // The track layer's periodic work is added there.
}

SoundDocument* TrackManager::GetSoundDoc(unsigned long machine) {
  return machine < kNumMachines ? sDocs[machine].load() : nullptr;
}

void TrackManager::SetSoundDoc(unsigned long machine, SoundDocument* doc) {
  if (machine < kNumMachines) sDocs[machine] = doc;
}

namespace {
unsigned long Next(std::atomic<unsigned long>& counter, unsigned long last) {
  unsigned long old = counter.load();
  unsigned long next = 0;
  do next = old >= last ? 0 : old + 1;
  while (!counter.compare_exchange_weak(old, next));
  return next;
}
}  // namespace

unsigned long TrackManager::GetNextTrackSeq() { return Next(sTrackSeq, 99999); }
unsigned long TrackManager::GetNextPunchSeq() { return Next(sPunchSeq, 9999); }
