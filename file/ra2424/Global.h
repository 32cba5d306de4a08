// Global<T>: the first T constructed becomes the process-wide instance;
// GlobalPointer() creates one on first use.
#pragma once

#include <atomic>

#include "file/ra2424/OsMutex.h"

template <class T>
class Global {
 public:
  // The base is registered, not a T: while it is constructed or destroyed
  // `this` is no T yet (or any more), and only a whole one is cast down.
  Global() {
    Global* expected = nullptr;
    sGlobPtr.compare_exchange_strong(expected, this);
  }
  // A destroyed instance is forgotten, so a later GlobalPointer() makes a new
  // one instead of handing out a dangling pointer.
  virtual ~Global() {
    Global* self = this;
    sGlobPtr.compare_exchange_strong(self, nullptr);
  }

  // The instance when there is one; never makes one.
  static T* ExistingPointer() { return static_cast<T*>(sGlobPtr.load()); }

  static T* GlobalPointer() {
    if (Global* p = sGlobPtr.load()) return static_cast<T*>(p);
    CCriticalSection& cs = GlobCritSec();
    cs.Enter();
    if (!sGlobPtr.load()) {
      T* made = new T;  // its Global() registers it
      Global* expected = nullptr;
      sGlobPtr.compare_exchange_strong(expected, made);
    }
    Global* p = sGlobPtr.load();
    cs.Leave();
    return static_cast<T*>(p);
  }

 private:
  // Built on first use, so a GlobalPointer() from another static initialiser
  // never finds it unbuilt.
  static CCriticalSection& GlobCritSec() {
    static CCriticalSection sGlobCritSec;
    return sGlobCritSec;
  }

  static inline std::atomic<Global*> sGlobPtr{nullptr};
};
