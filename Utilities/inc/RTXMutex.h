// A second recursive lock, with millisecond time-outs, for the string class,
// the socket layer and the multiple-object waits. Construction throws when
// the platform refuses the semaphore.
#pragma once

#include <atomic>
#include <cstdint>

class RTXMutex {
 public:
  static constexpr unsigned long kForever = 0xFFFFFFFFUL;

  explicit RTXMutex(bool nonRecursive = false);
  virtual ~RTXMutex();

  RTXMutex(RTXMutex const&) = delete;
  RTXMutex& operator=(RTXMutex const&) = delete;

  // Milliseconds: 0xFFFFFFFF waits for ever, 0 does not wait.
  // 0 locked, -2 time-out (or busy with 0), -1 any other failure.
  virtual int Lock(unsigned long timeoutMs = kForever);
  // 0, or -1 when the platform refused the release.
  virtual int Unlock();

  static long AtomicIncrement(long* value);
  static long AtomicDecrement(long* value);

 private:
  int32_t semID;
  std::atomic<int32_t> owner{0};
  int32_t count = 0;
  bool nonRecursive;
};
