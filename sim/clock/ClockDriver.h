// The recorder's real-time clock driver, simulated: a zero-length read
// returns once per system tick (3437 µs, 291 Hz).
//
// Each open keeps its own absolute grid of tick times, starting one tick
// after the open. A read waits on platform::Clock for the next grid time, so
// Real mode sleeps to an absolute deadline (no drift) and Virtual mode
// returns once per Step of a tick. A reader that comes back late gets the
// ticks it missed at once, one per read, so the count of ticks delivered
// keeps up with elapsed time; those are counted as caught up. A reader more
// than kMaxCatchUp ticks behind skips the rest, counted as dropped. Closing
// the descriptor fails a blocked read.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/devfs/DeviceRegistry.h"
#include "platform/kernel/Clock.h"

namespace sim {

class ClockDriver : public platform::DeviceHandler {
 public:
  static constexpr bigtime_t kTickMicros = platform::kSystemTickMicros;
  static constexpr char const* kPath = "/dev/misc/morvu/MorvuRTC";
  // About one second of ticks.
  static constexpr int64_t kMaxCatchUp = 291;

  explicit ClockDriver(bigtime_t tickMicros = kTickMicros);

  status_t Open(platform::DeviceFile& file) override;
  void Free(platform::DeviceFile& file) override;
  ssize_t Read(platform::DeviceFile& file, off_t pos, void* buffer, size_t length) override;

  // Reads completed on time or late, over all opens.
  uint64_t Ticks() const { return ticks_.load(); }
  // Ticks delivered at once because their time had already passed.
  uint64_t CaughtUp() const { return caughtUp_.load(); }
  // Ticks skipped by a reader too far behind.
  uint64_t Dropped() const { return dropped_.load(); }
  bigtime_t TickMicros() const { return tick_; }
  // Clock time of the latest open: that reader's tick k is due k ticks later.
  bigtime_t OpenedAt() const { return openedAt_.load(); }

 private:
  struct Grid {
    bigtime_t next;
  };

  bigtime_t tick_;
  std::atomic<uint64_t> ticks_{0};
  std::atomic<uint64_t> caughtUp_{0};
  std::atomic<uint64_t> dropped_{0};
  std::atomic<bigtime_t> openedAt_{0};
};

// Registers a fresh clock driver at ClockDriver::kPath (B_FILE_EXISTS when
// one is registered already).
status_t RegisterClockDriver();
// Files already open stay served until closed.
status_t UnregisterClockDriver();
// The registered driver, or null.
std::shared_ptr<ClockDriver> RegisteredClockDriver();

}  // namespace sim
