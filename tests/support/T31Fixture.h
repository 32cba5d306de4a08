// A driver on simulated boards: a private machine root with the firmware
// containers in the program's "drivers" folder, Virtual time that runs on by
// itself while every thread waits, and the engine's five callbacks recorded.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Drivers/t31lib/T31.h"
#include "tests/support/BoardCallbacksRestore.h"
#include "platform/kernel/Clock.h"
#include "sim/t31/Board.h"
#include "sim/t31/Firmware.h"
#include "tests/support/TempMachineRoot.h"

struct T31Calls {
  struct Recorded {
    int track;
    Playlist entry;
    bool onDisk;
  };
  std::vector<int> done, moreClusters, errors;
  std::vector<std::pair<int, int>> moreLists;
  std::vector<Recorded> recorded;
  std::vector<bool> goingAtDone;  // board 0's state when each done arrived
  void Clear() { *this = T31Calls(); }
};

inline T31Calls t31Calls;

class T31Fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    char const* boot = std::getenv("MORVU_BOOT");
    if (boot != nullptr) savedBoot = boot, hadBoot = true;
    ASSERT_TRUE(root.Make("t31"));
    ASSERT_TRUE(sim::t31::WriteFirmwareImages(Drivers()));
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    counted = new platform::CountedScope();
    t31Calls.Clear();
  }

  void TearDown() override {
    if (theJR37 != nullptr) {
      theJR37->Shutdown();
      delete theJR37;
    }
    sim::t31::UninstallBoards();
    delete counted;
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
    root.Remove();
    if (hadBoot)
      setenv("MORVU_BOOT", savedBoot.c_str(), 1);
    else
      unsetenv("MORVU_BOOT");
    cardCount = 0;
  }

  std::string Drivers() const { return root.Path("home/morvu/drivers"); }
  void WriteImage(char const* name, std::vector<uint8_t> const& data) const {
    root.WriteFile(std::string("home/morvu/drivers/") + name,
                   std::string(data.begin(), data.end()));
  }

  // Installs the boards and brings the driver up; the status of Initialize.
  int Start(sim::t31::BoardConfig config = {}) {
    EXPECT_EQ(sim::t31::InstallBoards(config), B_OK);
    T31::Create();
    theJR37->InstallCallbackFunctions(&Done, &MoreLists, &MoreClusters, &Recorded, &Error);
    return theJR37->Initialize();
  }

  static sim::t31::Board& Board(int i) { return *sim::t31::InstalledBoard(i); }

  // Lets Virtual time run for `us`, then drains the messages.
  static void Run(bigtime_t us) {
    platform::Clock::Get().Step(us);
    ASSERT_EQ(theJR37->ReadCommandBuffer(), 0);
  }

  // A go sent one second ahead: not going a millisecond before its sample,
  // going with one "done" on it.
  static void ExpectGoesOneSecondLater() {
    Run(999000);
    EXPECT_FALSE(Board(0).Going());
    EXPECT_TRUE(t31Calls.done.empty());
    Run(1000);
    EXPECT_TRUE(Board(0).Going());
    EXPECT_EQ(t31Calls.done, std::vector<int>{65});
  }

  // Records every command the boards accept from now on.
  void Observe() {
    for (int b = 0; b < 2; ++b) {
      if (!sim::t31::InstalledBoard(b)) continue;
      Board(b).SetCommandObserver([this, b](std::vector<uint32_t> const& w) {
        sent.push_back({b, w});
      });
    }
  }

  static void Done(unsigned char code) {
    t31Calls.done.push_back(code);
    t31Calls.goingAtDone.push_back(Board(0).Going());
  }
  static void MoreLists(unsigned char track, unsigned char forward) {
    t31Calls.moreLists.push_back({track, forward});
  }
  static void MoreClusters(unsigned char group) { t31Calls.moreClusters.push_back(group); }
  static void Recorded(unsigned char track, Playlist* entry) {
    bool const onDisk = entry->IsSilent() || Board(0).Store()->Has(entry->Cluster().ID());
    t31Calls.recorded.push_back({track, *entry, onDisk});
  }
  static void Error(unsigned char code) { t31Calls.errors.push_back(code); }

  struct Sent {
    int board;
    std::vector<uint32_t> words;
  };
  std::vector<Sent> sent;
  testsupport::TempMachineRoot root;
  platform::CountedScope* counted = nullptr;
  std::string savedBoot;
  bool hadBoot = false;
};
