// The process-wide server that destroys sound data (and runs space-reclaim
// requests) on its own thread, so releasing the last reference returns at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "file/ra2424/EventServer.h"
#include "file/ra2424/Global.h"
#include "file/ra2424/editlists/SoundData.h"

class SoundDataStore;

// A space-reclaim request for one track of a machine's sound document;
// owns the store and deletes it with itself.
class ReclaimEvent {
 public:
  ReclaimEvent(SoundDataStore* store, uint16_t track, uint32_t machine)
      : mStore(store), mTrack(track), mMachine(machine) {}
  ReclaimEvent(const ReclaimEvent&) = delete;
  ReclaimEvent& operator=(const ReclaimEvent&) = delete;
  virtual ~ReclaimEvent();
  SoundDataStore* GetStore() const { return mStore; }
  uint16_t GetTrack() const { return mTrack; }
  uint32_t GetMachine() const { return mMachine; }

 private:
  SoundDataStore* mStore;
  uint16_t mTrack;
  uint32_t mMachine;
};

class DestructorEvent {
 public:
  enum { kReclaim = 0, kDestroy = 1 };
  explicit DestructorEvent(SoundData* sound) : mKind(kDestroy), mObject(sound) {}
  explicit DestructorEvent(ReclaimEvent* reclaim) : mKind(kReclaim), mObject(reclaim) {}
  DestructorEvent(const DestructorEvent&) = delete;
  DestructorEvent& operator=(const DestructorEvent&) = delete;
  // Destroys what the event carries.
  ~DestructorEvent();

  int32_t GetKind() const { return mKind; }
  void* GetObject() const { return mObject; }

 private:
  int32_t mKind;
  void* mObject;
};

class SoundDataDestructor : public Global<SoundDataDestructor>,
                            public EventServer<DestructorEvent> {
 public:
  SoundDataDestructor();
  ~SoundDataDestructor() override;
  void ProcessEvent(DestructorEvent* event) override;
  // With the flag set, deletions go to the server thread.
  void SetAutoReclaim(unsigned char on) { mAutoReclaim = on; }
  unsigned char GetAutoReclaim() const { return mAutoReclaim; }
  // The last reference to the sound went: delete it now, or queue it.
  void DisposeSoundData(SoundData* sound);

 private:
  std::atomic<unsigned char> mAutoReclaim{0};
};
