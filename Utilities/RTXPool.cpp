// Registries of the runtime: small id pools (timers, serial ports) and maps from platform ids.
#include "RTXPool.h"

#include <cstring>

#include "RTXDebug.h"
#include "RTXSemaphore.h"

// ---- RTXPool -------------------------------------------------------------------

RTXPool::RTXPool(int size, char const* name)
    : size(size < 0 ? 0 : size),
      name(name),
      ownsLock(1),
      inUse(new uint8_t[this->size > 0 ? this->size : 1]()),
      lock(new RTXSemaphore(name)) {}

// The lock is borrowed: it is not deleted with the pool and must outlive it. A negative size
// becomes 0, and one byte is still allocated.
RTXPool::RTXPool(int size, RTXSemaphore* lock, char const* name)
    : size(size < 0 ? 0 : size),
      name(name),
      ownsLock(0),
      inUse(new uint8_t[this->size > 0 ? this->size : 1]()),
      lock(lock) {}

RTXPool::~RTXPool() {
  delete[] inUse;
  if (ownsLock) delete lock;
}

// Hands out the lowest free id: with 0 and 1 taken it gives 2, and once 0 is freed it gives 0
// again. Returns -1 when all are taken.
int RTXPool::NextID() {
  RTXSemaphoreBlock block(lock);
  for (int id = 0; id < size; ++id) {
    if (!inUse[id]) {
      inUse[id] = 1;
      ++count;
      return id;
    }
  }
  Printf("%sPool out of IDs!", name ? name : "");
  return -1;
}

void RTXPool::FreeID(int id) {
  RTXSemaphoreBlock block(lock);
  // Freeing an id that is out of range or already free does nothing, so count cannot drop twice
  // for one id.
  if (IsValidID(id) && inUse[id]) {
    inUse[id] = 0;
    --count;
  }
}

void RTXPool::ClaimID(int id) {
  RTXSemaphoreBlock block(lock);
  if (!IsValidID(id)) {
    RTXDebug::Error("RTXPool::ClaimID(): Invalid ID=%02xH", id);
    return;
  }
  if (inUse[id]) {
    RTXDebug::Error("RTXPool::ClaimID(): ID in use!=%02xH", id);
    return;
  }
  inUse[id] = 1;
  ++count;
}

// ---- RTXBeResPool ----------------------------------------------------------------

RTXBeResPool::RTXBeResPool(char const* name)
    : CMapWordToPtr(10), name(name), lock(new RTXSemaphore(name)), ownsLock(true) {}

RTXBeResPool::RTXBeResPool(RTXSemaphore* lock, char const* name)
    : CMapWordToPtr(10), name(name), lock(lock), ownsLock(false) {}

RTXBeResPool::~RTXBeResPool() {
  {
    // The inner scope gives the lock back before it is deleted below; otherwise the block's
    // destructor would signal a destroyed semaphore.
    RTXSemaphoreBlock block(lock);
    RemoveAll();
  }
  if (ownsLock) delete lock;
}

// The first claimant keeps the id. A second claim is only logged, so a caller who needs to know
// must look the id up afterwards.
void RTXBeResPool::ClaimID(int id, void* object) {
  RTXSemaphoreBlock block(lock);
  void* existing = nullptr;
  if (Lookup(static_cast<unsigned long>(static_cast<uint32_t>(id)), existing)) {
    RTXDebug::Error("RTXPool::ClaimID(): ID in use!=%02xH", id);
    return;
  }
  // The key goes through uint32_t so that a negative id is not sign-extended. Claim, lookup and
  // removal must all convert alike, or an entry would not be found again.
  SetAt(static_cast<unsigned long>(static_cast<uint32_t>(id)), object);
}

void RTXBeResPool::FreeID(int id) {
  RTXSemaphoreBlock block(lock);
  RemoveKey(static_cast<unsigned long>(static_cast<uint32_t>(id)));
}

bool RTXBeResPool::IsValidID(int id) const {
  RTXSemaphoreBlock block(lock);
  void* existing = nullptr;
  return Lookup(static_cast<unsigned long>(static_cast<uint32_t>(id)), existing);
}

int RTXBeResPool::Size() const {
  RTXSemaphoreBlock block(lock);
  return GetCount();
}

// The lock covers the lookup only. The caller has to make sure that the object stays alive while
// the pointer is in use.
void* RTXBeResPool::Find(int id) const {
  RTXSemaphoreBlock block(lock);
  void* value = nullptr;
  if (!Lookup(static_cast<unsigned long>(static_cast<uint32_t>(id)), value)) return nullptr;
  return value;
}

// The pool's keys must be semaphore ids: each is asked for its latest holder, and the match is on
// the thread that last acquired it. An id whose query fails is no match.
void* RTXHeldByThread(RTXBeResPool* pool, int threadID) {
  if (pool == nullptr) return nullptr;
  return RTXWalkPool(pool, [threadID](unsigned long key, void*) {
    sem_info info;
    return get_sem_info(static_cast<sem_id>(key), &info) == B_OK && info.latest_holder == threadID;
  });
}
