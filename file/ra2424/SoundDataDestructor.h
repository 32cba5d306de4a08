// The process-wide server that destroys sound data (and runs space-reclaim
// requests) on its own thread, so releasing the last reference returns at once.
#pragma once

#include <cstdint>

#include "file/ra2424/EventServer.h"
#include "file/ra2424/Global.h"
#include "file/ra2424/SoundData.h"

// A space-reclaim request; the sound-data layer gives it its content.
class ReclaimEvent {
 public:
  virtual ~ReclaimEvent() {}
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
};
