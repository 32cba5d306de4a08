// Reference counts: an object deletes itself when its count drops from 1 to 0.
#pragma once

#include <cstdint>

#include "file/ra2424/OsMutex.h"

class RefCount {
 public:
  RefCount() : mCount(0) {}
  RefCount(const RefCount&) = delete;
  RefCount& operator=(const RefCount&) = delete;
  virtual ~RefCount() {}
  virtual void Destroy() { delete this; }
  virtual void vIncRefCount() { ++mCount; }
  // Destroys on the step from 1 to 0; a count below 1 only goes down.
  virtual void vDecRefCount() {
    int32_t before = mCount--;
    if (before == 1) Destroy();
  }
  int32_t GetRefCount() const { return mCount; }

 protected:
  int32_t mCount;
};

// Count changes under a lock handed in by the owner (shared by many objects).
class BaseProtectedRefCount : public RefCount {
 public:
  explicit BaseProtectedRefCount(CMutex* lock) : mLock(lock) {}
  void vIncRefCount() override;
  void vDecRefCount() override;

 protected:
  CMutex* mLock;  // not owned
};

template <class M>
class ProtectedRefCountTemplate : public BaseProtectedRefCount {
 public:
  explicit ProtectedRefCountTemplate(M* lock) : BaseProtectedRefCount(lock) {}
};

class ProtectedRefCount : public ProtectedRefCountTemplate<CMutex> {
 public:
  explicit ProtectedRefCount(CMutex* lock) : ProtectedRefCountTemplate<CMutex>(lock) {}
};

class PriorityProtectedRefCount : public ProtectedRefCountTemplate<PriorityMutex> {
 public:
  explicit PriorityProtectedRefCount(PriorityMutex* lock)
      : ProtectedRefCountTemplate<PriorityMutex>(lock) {}
};
