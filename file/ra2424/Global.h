// Global<T>: the first T constructed becomes the process-wide instance;
// GlobalPointer() creates one on first use.
#pragma once

#include <atomic>

#include "file/ra2424/OsMutex.h"

template <class T>
class Global {
 public:
  Global() {
    T* expected = nullptr;
    sGlobPtr.compare_exchange_strong(expected, static_cast<T*>(this));
  }
  // A destroyed instance is forgotten, so a later GlobalPointer() makes a new
  // one instead of handing out a dangling pointer.
  virtual ~Global() {
    T* self = static_cast<T*>(this);
    sGlobPtr.compare_exchange_strong(self, nullptr);
  }

  static T* GlobalPointer() {
    if (T* p = sGlobPtr.load()) return p;
    CCriticalSection& cs = GlobCritSec();
    cs.Enter();
    if (!sGlobPtr.load()) {
      T* made = new T;  // its Global() registers it
      T* expected = nullptr;
      sGlobPtr.compare_exchange_strong(expected, made);
    }
    T* p = sGlobPtr.load();
    cs.Leave();
    return p;
  }

 private:
  // Built on first use, so a GlobalPointer() from another static initialiser
  // never finds it unbuilt.
  static CCriticalSection& GlobCritSec() {
    static CCriticalSection sGlobCritSec;
    return sGlobCritSec;
  }

  static inline std::atomic<T*> sGlobPtr{nullptr};
};
