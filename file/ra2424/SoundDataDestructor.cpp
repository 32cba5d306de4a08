#include "file/ra2424/SoundDataDestructor.h"

DestructorEvent::~DestructorEvent() {
  if (mKind == kDestroy)
    delete static_cast<SoundData*>(mObject);
  else if (mKind == kReclaim)
    delete static_cast<ReclaimEvent*>(mObject);
}

SoundDataDestructor::SoundDataDestructor() : EventServer<DestructorEvent>(kSimplePriority1) {}

SoundDataDestructor::~SoundDataDestructor() {
  // Finish what was handed over before this object's part is gone.
  while (IsRunning() && mStarted && Busy()) OsInterface::Sleep(5);
  Terminate();
}

void SoundDataDestructor::ProcessEvent(DestructorEvent* event) {
  // A reclaim request's work on the sound-data store is added by the
  // sound-data layer; in every case the event goes, with what it carries.
  delete event;
}
