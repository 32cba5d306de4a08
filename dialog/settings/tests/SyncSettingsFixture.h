// The sync, machine-control and I/O screens over the simulated sync card's
// synchroniser and a board whose installed interface cards the test sets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Drivers/audio/Audio.h"
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/sync/Synchronize.h"
#include "dialog/tests/ScriptFixture.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "platform/kernel/Clock.h"
#include "sim/spc/SyncCard.h"
#include "dialog/tests/LcdRow.h"
#include "dialog/settings/tests/ScreenSteps.h"

namespace synctest {

using namespace dialogtest;

using dialogtest::Pad;

class CardsAudio : public Audio {
 public:
  int InstalledADATChannels() override { return adat; }
  int InstalledTDIFChannels() override { return tdif; }
  int InstalledMADIChannels() override { return madi; }
  int InstalledAESChannels() override { return aes; }
  int adat = 0, tdif = 0, madi = 0, aes = 0;
};

// The simulated sync card booted with its synchroniser, and the board the
// screens ask about in place of the engine's.
class SyncCardTest : public ScreenSteps<ScriptTest> {
 protected:
  // From a derived SetUp, after ScriptTest::SetUp.
  void StartCard(sim::spc::SyncCardConfig const& config, Audio* board) {
    savedAudio = theAudio;
    std::filesystem::create_directories(Drivers());
    ASSERT_TRUE(sim::spc::WriteFile(Drivers() + "/ruvip.bin", sim::spc::MakeRuvipImage(2048)));
    ASSERT_EQ(sim::spc::InstallSyncCard(config), B_OK);
    spc = SyncProcInterface::Create();
    // Booting the card waits on its configuration: time runs meanwhile.
    int booted = -1;
    ClockRunning([&] { booted = spc->Initialize(); });
    ASSERT_EQ(booted, 0);
    sync = std::make_unique<Synchronize>();
    theAudio = board;
  }
  void TearDown() override {
    // Back before the controller goes, which leaves the global as it found it.
    theAudio = savedAudio;
    ScriptTest::TearDown();
    sync.reset();
    // The card's interrupt thread ends within one of its waits.
    if (spc != nullptr) ClockRunning([&] { spc->Shutdown(); });
    delete spc;
    sim::spc::RemoveSyncCard();
  }
  std::string Drivers() const { return machine.root + "/home/morvu/drivers"; }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }
  // Opened on the dialog task, as a menu entry or key does.
  void OpenOnTask(std::function<Dialog*()> make) {
    Probe* probe = Open("probe");
    probe->steps[Buttons::ENTER] = [make](Probe*, unsigned) {
      theDialogManager->PushDialog(make());
      return 0;
    };
    Key(Buttons::ENTER);
  }

  Audio* savedAudio = nullptr;
  SyncProcInterface* spc = nullptr;
  std::unique_ptr<Synchronize> sync;
};

class SyncSettingsTest : public SyncCardTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartCard(sim::spc::SyncCardConfig{}, &audio));
  }
  ::Song* Song() const { return controller->Song(); }
  // A controller command from a thread of its own while the clock moves (a
  // sync switch waits on the controller's task); its result.
  int Command(std::function<int()> command) {
    int result = -1000;
    WhileTicking([&] { result = command(); });
    return result;
  }
  // Runtime ticks until the first row reads the text (or the main screen is
  // back, for an empty text), at most a thousand.
  void UntilRow0(std::string const& text) {
    for (int i = 0; i < 1000; i++) {
      if (text.empty() ? OnMain() : Row0() == Pad(text)) break;
      StepTicks(1);
    }
  }
  // ENTER on a screen that closes: whether the main screen is back.
  bool EnterToMain() {
    Key(Buttons::ENTER);
    UntilRow0("");
    return OnMain();
  }

  CardsAudio audio;
};

}  // namespace synctest
