// The machine the sync card tests boot: a private machine root holding the
// card's FPGA image, the shared capture log with debug output on, and Virtual
// time that runs on whenever every thread (this one too) waits. With a clock
// chip, also the simulated chip on one board and the Kelchip object over it,
// which opens the card itself. Restore() puts the process back as it was.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Drivers/sync/Kelchip.h"
#include "tests/support/TestLog.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"
#include "sim/spc/ClockChip.h"
#include "sim/spc/SyncCard.h"
#include "tests/support/TempMachineRoot.h"

namespace testsupport {

class SimCardMachine {
 public:
  // The root (tag names its folder) with an FPGA image of `ruvipWords`
  // words; false when either cannot be made.
  bool Make(char const* tag, size_t ruvipWords) {
    char const* boot = getenv("MORVU_BOOT");
    if (boot != nullptr) savedBoot = boot, hadBoot = true;
    if (!root.Make(tag)) return false;
    std::filesystem::create_directories(Drivers());
    if (!sim::spc::WriteFile(Drivers() + "/ruvip.bin", sim::spc::MakeRuvipImage(ruvipWords)))
      return false;
    Log()->Clear();
    savedDebug = RTXDebug::DebugFlag();
    RTXDebug::DebugFlag(1);
    platform::Clock::Get().SetVirtual();
    platform::Clock::Get().SetAutoAdvance(true);
    return true;
  }

  // Installs the card and the clock chip and starts the Kelchip object on
  // them (which boots the card); null when it does not come up.
  Kelchip* StartKelchip(sim::spc::SyncCardConfig const& config = {}) {
    chip = sim::spc::InstallClockChip();
    Kelchip::SetRegisterAccess({&ChipRead, &ChipWrite, &OneBoard, nullptr, nullptr});
    if (sim::spc::InstallSyncCard(config) != B_OK) return nullptr;
    card = sim::spc::InstalledSyncCard();
    pb9 = Kelchip::Create();
    if (pb9 != nullptr && pb9->Initialize() != 0) return nullptr;
    return pb9;
  }

  // The caller has shut down what it booted itself.
  void Restore() {
    // The card's interrupt thread ends within one 100 ms wait: let time run.
    platform::Clock::Get().SetAutoAdvance(true);
    if (pb9 != nullptr) {
      pb9->Shutdown();
      delete pb9;
      pb9 = nullptr;
    }
    card.reset();
    sim::spc::RemoveSyncCard();
    if (chip) {
      chip.reset();
      sim::spc::RemoveClockChip();
      Kelchip::SetRegisterAccess({nullptr, nullptr, nullptr, nullptr, nullptr});
    }
    for (int p = 4; p <= 7; ++p) RTXCommPort::InstallPort(p, nullptr);  // the card installed them
    platform::Clock::Get().SetAutoAdvance(false);
    platform::Clock::Get().SetReal();
    RTXDebug::DebugFlag(savedDebug);
    root.Remove();
    if (hadBoot)
      setenv("MORVU_BOOT", savedBoot.c_str(), 1);
    else
      unsetenv("MORVU_BOOT");
    platform::HostPaths::SetRoot("");
  }

  std::string Drivers() const { return root.Path("home/morvu/drivers"); }

  platform::CountedScope counted;  // Virtual time moves only when this thread waits too
  TempMachineRoot root;
  std::shared_ptr<sim::spc::ClockChip> chip;
  std::shared_ptr<sim::spc::SyncCard> card;
  Kelchip* pb9 = nullptr;

 private:
  static int ChipRead(int reg, int* value, int board) {
    return sim::spc::InstalledClockChip()->Read(reg, board, value);
  }
  static int ChipWrite(int reg, int value, int board) {
    return sim::spc::InstalledClockChip()->Write(reg, board, value);
  }
  static int OneBoard() { return 1; }

  std::string savedBoot;
  bool hadBoot = false;
  int savedDebug = 0;
};

}  // namespace testsupport
