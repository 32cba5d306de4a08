// The recording engine object, as far as the runtime needs it: the counter of
// failed assertions that the engine's error statistics include.
#pragma once

#include <atomic>
#include <cstdint>

class QD6 {
 public:
  QD6() = default;
  virtual ~QD6() = default;
  QD6(QD6 const&) = delete;
  QD6& operator=(QD6 const&) = delete;

  // One failed assertion, from any thread.
  void IncErrorAssert() { errorAssert.fetch_add(1, std::memory_order_relaxed); }
  int32_t ErrorAssert() const { return errorAssert.load(std::memory_order_relaxed); }

 private:
  std::atomic<int32_t> errorAssert{0};
};

// The engine; null until the controller has created it.
extern QD6* theQD6;
