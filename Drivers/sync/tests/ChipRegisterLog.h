// The clock chip's register access for the driver's tests: reads and writes
// reach the simulated chip, the reads counted and the writes kept in order;
// and the fixture that starts the driver on that chip alone.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "Drivers/sync/Kelchip.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/ClockChip.h"
#include "tests/support/TestLog.h"

namespace chiplog {

inline std::mutex lock;
inline std::vector<std::tuple<int, int, int>> writes;  // register, value, board
inline int reads = 0;
inline int boards = 1;

inline int Read(int reg, int* value, int board) {
  {
    std::lock_guard<std::mutex> lk(lock);
    ++reads;
  }
  return sim::spc::InstalledClockChip()->Read(reg, board, value);
}

inline int Write(int reg, int value, int board) {
  {
    std::lock_guard<std::mutex> lk(lock);
    writes.emplace_back(reg, value, board);
  }
  return sim::spc::InstalledClockChip()->Write(reg, board, value);
}

inline int Boards() { return boards; }

inline void Clear() {
  std::lock_guard<std::mutex> lk(lock);
  writes.clear();
  reads = 0;
}

}  // namespace chiplog

// The driver made and initialised on the simulated chip (no sync card
// installed: none found), with the debug output on and the clock virtual
// from `clockStart`; the last two hooks of its register access are the
// test's. All is put back afterwards.
class ChipDriverTest : public ::testing::Test {
 protected:
  explicit ChipDriverTest(bigtime_t clockStart, int (*resetAndHold)() = nullptr,
                          int (*accelerator)() = nullptr)
      : clockStart(clockStart), resetAndHold(resetAndHold), accelerator(accelerator) {}
  void SetUp() override {
    Log()->Clear();
    savedDebug = RTXDebug::DebugFlag();
    RTXDebug::DebugFlag(1);
    platform::Clock::Get().SetVirtual(clockStart);
    platform::Clock::Get().SetAutoAdvance(true);
    chip = sim::spc::InstallClockChip();
    chiplog::boards = 1;
    chiplog::Clear();
    Kelchip::SetRegisterAccess(
        {&chiplog::Read, &chiplog::Write, &chiplog::Boards, resetAndHold, accelerator});
    pb9 = Kelchip::Create();
    ASSERT_EQ(pb9->Initialize(), 0);
  }
  void TearDown() override {
    pb9->Shutdown();
    delete pb9;
    Kelchip::SetRegisterAccess({nullptr, nullptr, nullptr, nullptr, nullptr});
    sim::spc::RemoveClockChip();
    RTXDebug::DebugFlag(savedDebug);
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
  }
  int Reg(int r, int board = 0) {
    int v = -1;
    chip->Read(r, board, &v);
    return v;
  }

  bigtime_t const clockStart;
  int (*const resetAndHold)();
  int (*const accelerator)();
  platform::CountedScope counted;
  std::shared_ptr<sim::spc::ClockChip> chip;
  Kelchip* pb9 = nullptr;
  int savedDebug = 0;
};
