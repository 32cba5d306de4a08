// A counting signal that carries one 32-bit value from signaller to waiter.
// Several signals before a wait are each consumed by one wait; only the last
// value is kept.
#pragma once

#include <atomic>
#include <cstdint>

class RTXBeResPool;

class RTXEvent {
 public:
  RTXEvent(char const* name = nullptr, bool unused = false, bool initiallySignalled = false);
  ~RTXEvent();

  RTXEvent(RTXEvent const&) = delete;
  RTXEvent& operator=(RTXEvent const&) = delete;

  // 0, or -1 when the release failed.
  int Signal(int unused = 0, unsigned int value = 0);
  // Time-out in microseconds: 0 for ever, -1 no wait. 0 (value stored through
  // valueOut when given), B_TIMED_OUT, or -1 for any other failure.
  int Wait(int timeout = 0);
  int Wait(int unused1, unsigned int unused2, unsigned int* valueOut, int timeout);

  bool State() const { return initialState; }
  int ID() const { return semID; }
  char const* Name() const { return name; }

  static RTXEvent* GetEvent(int id);
  static RTXEvent* FindSuspendedTask(int threadID);

  static void Init();
  static void Quit();

 private:
  int32_t semID;
  char const* name;
  std::atomic<uint32_t> value{0};
  bool initialState;
  [[maybe_unused]] bool flag;
  bool registered = false;

  static RTXBeResPool* eventPool;
};
