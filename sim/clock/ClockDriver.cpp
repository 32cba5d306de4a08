// The recorder's real-time clock driver, simulated.
#include "sim/clock/ClockDriver.h"

#include <mutex>

namespace sim {

// A zero or negative tick falls back to the default, which also keeps the division in Read away
// from zero.
ClockDriver::ClockDriver(bigtime_t tickMicros) : tick_(tickMicros > 0 ? tickMicros : kTickMicros) {}

status_t ClockDriver::Open(platform::DeviceFile& file) {
  std::unique_lock<platform::DeviceMutex> lk(Mutex());
  bigtime_t now = platform::Clock::Get().Now();
  openedAt_.store(now);
  // The file owns its grid through the cookie until Free deletes it.
  file.cookie = new Grid{now + tick_};
  return B_OK;
}

void ClockDriver::Free(platform::DeviceFile& file) {
  std::unique_lock<platform::DeviceMutex> lk(Mutex());
  delete static_cast<Grid*>(file.cookie);
  file.cookie = nullptr;
}

ssize_t ClockDriver::Read(platform::DeviceFile& file, off_t, void*, size_t) {
  std::unique_lock<platform::DeviceMutex> lk(Mutex());
  auto* grid = static_cast<Grid*>(file.cookie);
  if (grid == nullptr) return B_FILE_ERROR;
  platform::Clock& clock = platform::Clock::Get();
  bigtime_t now = clock.Now();
  if (now < grid->next) {
    // Nothing ever makes the predicate true: only the deadline or a close end the wait.
    status_t st = WaitFor(lk, file, grid->next, [] { return false; });
    if (st != B_TIMED_OUT) return st == B_OK ? B_ERROR : st;
    now = clock.Now();
  }
  // A late reader skips the wait above, so a close has to be checked here as well.
  if (file.Closed()) return B_FILE_ERROR;
  // If five ticks pass during one wait, this read finds 4 behind and the next ones 3, 2, 1 and 0,
  // so four count as caught up.
  int64_t behind = (now - grid->next) / tick_;  // whole ticks past this one's time
  if (behind > kMaxCatchUp) {
    // Skipping whole ticks keeps the grid's phase. At 390 behind, 99 are dropped and 291 remain,
    // so 292 reads return at once, this one included.
    int64_t skip = behind - kMaxCatchUp;
    grid->next += skip * tick_;
    dropped_.fetch_add(static_cast<uint64_t>(skip));
    behind = kMaxCatchUp;
  }
  if (behind > 0) caughtUp_.fetch_add(1);
  grid->next += tick_;
  ticks_.fetch_add(1);
  return 0;
}

namespace {

std::mutex gRegisteredLock;
std::shared_ptr<ClockDriver> gRegistered;

}  // namespace

status_t RegisterClockDriver() {
  std::lock_guard<std::mutex> lk(gRegisteredLock);
  auto driver = std::make_shared<ClockDriver>();
  status_t st = platform::DeviceRegistry::Get().Register(ClockDriver::kPath, driver);
  // Stored only on success, so a refused second registration leaves the first driver in place.
  if (st == B_OK) gRegistered = driver;
  return st;
}

status_t UnregisterClockDriver() {
  std::lock_guard<std::mutex> lk(gRegisteredLock);
  status_t st = platform::DeviceRegistry::Get().Unregister(ClockDriver::kPath);
  gRegistered.reset();
  return st;
}

std::shared_ptr<ClockDriver> RegisteredClockDriver() {
  std::lock_guard<std::mutex> lk(gRegisteredLock);
  return gRegistered;
}

}  // namespace sim
