// One simulated DSP board, firmware running, with a disk image at a SCSI id,
// in Virtual time that runs on whenever every thread waits, and the board
// driver made over it (its callbacks and initialisation are the test's).
// Stop() puts the process back. SimBoardTest is the fixture of such a test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Drivers/t31lib/T31.h"
#include "tests/support/BoardCallbacksRestore.h"
#include "platform/kernel/Clock.h"
#include "sim/machine/Machine.h"
#include "tests/support/TempMachineRoot.h"

namespace testsupport {

struct SimBoardMachine {
  // The board's model and output come from config; the disk image is
  // "audio1.img" in the root, 256 MB.
  void Start(char const* tag, unsigned disk, sim::MachineConfig config) {
    ASSERT_TRUE(root.Make(tag));
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    config.board.cards = 1;
    config.board.preloaded = true;
    config.scsi[disk] = {
        sim::MachineConfig::ScsiTarget::kDisk, root.Path("audio1.img"), 256LL << 20, "", {}};
    std::string error;
    ASSERT_EQ(sim::Machine::Build(config, &error), B_OK) << error;
    T31::Create();
  }
  // The driver's callbacks (the done and play-list ones do nothing here),
  // then its initialisation. Callers check HasFatalFailure() after it.
  void StartDriver(T31::MoreClustersFn moreClusters, T31::RecordedFn recorded, T31::ErrorFn error) {
    theJR37->InstallCallbackFunctions([](unsigned char) {}, [](unsigned char, unsigned char) {},
                                      moreClusters, recorded, error);
    ASSERT_EQ(theJR37->Initialize(), 0);
  }
  // One batch of 64 free clusters of the disk, numbered on from *next.
  static void GiveClusters(unsigned disk, unsigned long* next, int first) {
    ClusterID free[64];
    for (auto& c : free) c = ClusterID(disk, (*next)++);
    theJR37->MoreClusters(disk, free, first);
  }
  void Stop() {
    if (theJR37 != nullptr) {
      theJR37->Shutdown();
      delete theJR37;
    }
    sim::Machine::Teardown();
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
    root.Remove();
  }

  TempMachineRoot root;
};

// A test on one board whose driver reports to plain functions: they write
// into `heard`, a Heard of the test's own, made new for every test.
template <class Heard, class Base = ::testing::Test>
class SimBoardTest : public Base {
 public:
  static inline Heard* heard = nullptr;

 protected:
  // A fresh Heard, the machine (see SimBoardMachine::Start), then the driver.
  void StartBoard(char const* tag, unsigned disk, sim::MachineConfig config,
                  T31::MoreClustersFn moreClusters, T31::RecordedFn recorded, T31::ErrorFn error) {
    heard = new Heard;
    machine.Start(tag, disk, std::move(config));
    if (::testing::Test::HasFatalFailure()) return;
    machine.StartDriver(moreClusters, recorded, error);
  }
  void TearDown() override {
    machine.Stop();
    delete heard;
    heard = nullptr;
  }

  SimBoardMachine machine;
};

}  // namespace testsupport
