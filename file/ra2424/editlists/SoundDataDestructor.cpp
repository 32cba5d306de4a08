// The process-wide server that destroys sound data (and runs space reclaims) on its own thread.
#include "file/ra2424/editlists/SoundDataDestructor.h"

#include "file/ra2424/tracks/SoundDocument.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/tracks/TrackObj.h"

ReclaimEvent::~ReclaimEvent() { delete mStore; }

DestructorEvent::~DestructorEvent() {
  if (mKind == kDestroy)
    delete static_cast<SoundData*>(mObject);
  else if (mKind == kReclaim)
    delete static_cast<ReclaimEvent*>(mObject);
}

namespace {
// Takes the sound's own registry entry away; its data set stays until the
// sound is deleted.
void Unregister(SoundData* sound) {
  if (!SoundDataCreator::sSoundDataTable || !SoundDataCreator::sSndTabResource) return;
  CMutexHold hold(SoundDataCreator::sSndTabResource);
  for (TwHashTableIterator it(SoundDataCreator::sSoundDataTable); it.Current(); it.Advance()) {
    auto* e = static_cast<SoundDataTableEntry*>(it.Current());
    if (e->GetSound() == sound) {
      SoundDataCreator::sSoundDataTable->Remove(e);
      delete e;
      return;
    }
  }
}
}  // namespace

SoundDataDestructor::SoundDataDestructor() : EventServer<DestructorEvent>(kSimplePriority1) {}

SoundDataDestructor::~SoundDataDestructor() {
  // Finish what was handed over before this object's part is gone.
  while (IsRunning() && mStarted && Busy()) OsInterface::Sleep(5);
  Terminate();
}

void SoundDataDestructor::DisposeSoundData(SoundData* sound) {
  if (!sound) return;
  if (mAutoReclaim) {
    // Out of the registry now: a lookup before the server gets to it opens
    // the file afresh instead of handing out the sound being deleted.
    Unregister(sound);
    auto* event = new DestructorEvent(sound);
    if (AddEvent(event)) return;
    // The server is not running: the event stays ours, the sound goes now.
    delete event;
    return;
  }
  delete sound;
}

void SoundDataDestructor::ProcessEvent(DestructorEvent* event) {
  if (event->GetKind() == DestructorEvent::kReclaim) {
    auto* request = static_cast<ReclaimEvent*>(event->GetObject());
    // Never reclaim while the track is being written out.
    for (;;) {
      SoundDocument* doc = TrackManager::GetSoundDoc(request->GetMachine());
      if (!doc || !doc->TrackIsBeingSaved(request->GetTrack())) break;
      OsInterface::Sleep(10);
    }
    if (request->GetStore()) request->GetStore()->ReclaimUnusedSpace();
  }
  delete event;
}

// The last reference of a user sound: through the process-wide destructor.
// Before the start-up has made one nothing can be deferred, so the sound
// goes at once without making a server on some releasing thread.
void UserSoundData::Destroy() {
  if (SoundDataDestructor* d = SoundDataDestructor::ExistingPointer())
    d->DisposeSoundData(this);
  else
    delete this;
}
