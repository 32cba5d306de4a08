// Tests that hold one task inside its step and show what another task's step
// does meanwhile: a wait with a deadline, a look at a lock's waiters, and a
// step run on a thread of its own.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "RTXSemaphore.h"
#include "platform/kernel/OS.h"

namespace testsupport {

// Waits, at most ten seconds, until the condition holds.
inline bool Eventually(std::function<bool()> const& condition) {
  auto const until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The same, with `step` run before each look and a pause after it: a clock
// the test drives by hand goes on while another process does its work.
inline bool Eventually(std::function<bool()> const& condition, std::function<void()> const& step,
                       std::chrono::milliseconds pause = std::chrono::milliseconds(2),
                       std::chrono::seconds within = std::chrono::seconds(10)) {
  auto const until = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    step();
    if (!condition()) std::this_thread::sleep_for(pause);
  }
  return true;
}

// Some task waits for the lock.
inline bool LockAwaited(RTXSemaphore* lock) {
  int32 count = 0;
  return lock != nullptr && get_sem_count(lock->ID(), &count) == B_OK && count < 0;
}

// A task's step, on a thread of its own; done once it returned.
class Step {
 public:
  explicit Step(std::function<void()> body)
      : thread([this, body] {
          body();
          done = true;
        }) {}
  ~Step() { thread.join(); }
  Step(Step const&) = delete;
  Step& operator=(Step const&) = delete;
  bool Done() const { return done; }

 private:
  std::atomic<bool> done{false};
  std::thread thread;
};

// Holds the task that reaches it once armed, until released.
class Hold {
 public:
  void Arm() { armed = true; }
  bool Reached() const { return reached; }
  void Release() { released = true; }
  void Here() {
    if (!armed.exchange(false)) return;
    reached = true;
    Eventually([this] { return released.load(); });
  }

 private:
  std::atomic<bool> armed{false};
  std::atomic<bool> reached{false};
  std::atomic<bool> released{false};
};

}  // namespace testsupport
