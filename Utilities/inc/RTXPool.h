// Registries of the runtime: small id pools (timers, serial ports) and maps
// from a platform id to the object that owns it (tasks, queues, semaphores,
// events). Every access, lookups and walks included, holds the pool's lock.
#pragma once

#include <cstdint>

#include "CMapWordToPtr.h"
#include "RTXSemaphore.h"

// A fixed set of ids 0 .. size-1 handed out lowest first.
class RTXPool {
 public:
  RTXPool(int size, char const* name);
  RTXPool(int size, RTXSemaphore* lock, char const* name);
  ~RTXPool();

  RTXPool(RTXPool const&) = delete;
  RTXPool& operator=(RTXPool const&) = delete;

  // The lowest free id, or -1 (logged) when none is free.
  int NextID();
  void FreeID(int id);
  void ClaimID(int id);
  bool IsValidID(int id) const { return id >= 0 && id < size; }

  int InUse() const { return count; }
  char const* Name() const { return name; }

 private:
  int32_t size;
  char const* name;
  int32_t count = 0;
  int32_t ownsLock;
  uint8_t* inUse;
  RTXSemaphore* lock;
};

// Platform id -> owning object. The objects are never destroyed by the pool.
class RTXBeResPool : public CMapWordToPtr {
 public:
  explicit RTXBeResPool(char const* name);
  RTXBeResPool(RTXSemaphore* lock, char const* name);
  ~RTXBeResPool();

  RTXBeResPool(RTXBeResPool const&) = delete;
  RTXBeResPool& operator=(RTXBeResPool const&) = delete;

  void ClaimID(int id, void* object);
  void FreeID(int id);
  bool IsValidID(int id) const;
  int Size() const;

  // The object registered under id, or null; taken under the lock.
  void* Find(int id) const;

  // Walks over the entries hold this lock (recursive, so the map's own
  // operations may be used inside).
  RTXSemaphore* Lock() const { return lock; }
  char const* Name() const { return name; }

 private:
  char const* name;
  RTXSemaphore* lock;
  bool ownsLock;
};

// The object registered under id in a class's registry, as that class; null
// before the class's Init and after its Quit.
template <class T>
T* RTXPoolFind(RTXBeResPool const* pool, int id) {
  return pool != nullptr ? static_cast<T*>(pool->Find(id)) : nullptr;
}

// Takes a class's registry away before deleting it, so a lookup meanwhile
// finds none rather than one being destroyed.
inline void RTXClosePool(RTXBeResPool*& pool) {
  RTXBeResPool* const closing = pool;
  pool = nullptr;
  delete closing;
}

// `visit(key, object)` on each entry of the pool, under its lock, until it
// answers true: the object it stopped at, or null.
template <class Visit>
void* RTXWalkPool(RTXBeResPool* pool, Visit visit) {
  RTXSemaphoreBlock block(pool->Lock());
  void* pos = pool->GetStartPosition();
  while (pos != nullptr) {
    unsigned long key = 0;
    void* object = nullptr;
    pool->GetNextAssoc(pos, key, object);
    if (visit(key, object)) return object;
  }
  return nullptr;
}

// The object of a pool keyed by platform semaphores whose semaphore the
// thread acquired last; null for none (or no pool).
void* RTXHeldByThread(RTXBeResPool* pool, int threadID);
