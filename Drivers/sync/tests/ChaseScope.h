// For a chase test over scripted references: Virtual time from one second
// on, and the shared capture log with debug output and one module switch on.
// Its end puts all of it back and shows the log of a failed test. Also the
// scripted references of those tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdio>

#include "Drivers/sync/SyncMaster.h"
#include "tests/support/TestLog.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"

namespace testsupport {

class ChaseScope {
 public:
  explicit ChaseScope(int32_t* moduleSwitch)
      : moduleSwitch_(moduleSwitch),
        savedSwitch_(*moduleSwitch),
        savedDebug_(RTXDebug::DebugFlag()) {
    platform::Clock::Get().SetVirtual(1000000);
    Log()->Clear();
    RTXDebug::DebugFlag(1);
    *moduleSwitch_ = 1;
  }
  ~ChaseScope() {
    platform::Clock::Get().SetReal();
    *moduleSwitch_ = savedSwitch_;
    RTXDebug::DebugFlag(savedDebug_);
    if (::testing::Test::HasFailure()) printf("%s\n", Log()->Text().c_str());
  }
  ChaseScope(ChaseScope const&) = delete;
  ChaseScope& operator=(ChaseScope const&) = delete;

 private:
  int32_t* moduleSwitch_;
  int32_t savedSwitch_;
  int savedDebug_;
};

// A scripted reference whose trigger, once armed, latches its own position
// and the transport's at the next 30 fps frame edge. The transport has
// At(time), latched and latchedAt.
template <class Transport>
class FrameLatchingMaster : public SyncMaster {
 public:
  explicit FrameLatchingMaster(Transport* t) : transport(t) {}
  // The reference's position at a time.
  virtual double At(long long t) const = 0;
  // Whether frames come in to latch on.
  virtual bool Latches() { return true; }

  SampleNumber GetCurrentTime() override {
    return SampleNumber(std::llround(At(platform::Clock::Get().Now())));
  }
  SampleNumber GetLatchedTime() override { return SampleNumber(std::llround(latched)); }
  void SetTrigger() override { armedAt = platform::Clock::Get().Now(); }
  void ClearTrigger() override { armedAt = -1; }
  int DidTriggerHit() override {
    if (armedAt < 0 || !Latches()) return 0;
    long long const frame = 1000000 / 30;
    long long const edge = (armedAt / frame + 1) * frame;
    if (platform::Clock::Get().Now() < edge) return 0;
    latched = At(edge);
    transport->latched = transport->At(edge);
    transport->latchedAt = edge;
    return 1;
  }

  Transport* transport;
  long long armedAt = -1;
  double latched = 0;
};

}  // namespace testsupport
