// The sync, machine-control and I/O screens over the simulated sync card's
// synchroniser and a board whose installed interface cards the test sets.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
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

class SyncSettingsTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    std::string const drivers = machine.root + "/home/morvu/drivers";
    std::filesystem::create_directories(drivers);
    ASSERT_TRUE(sim::spc::WriteFile(drivers + "/ruvip.bin", sim::spc::MakeRuvipImage(2048)));
    ASSERT_EQ(sim::spc::InstallSyncCard(sim::spc::SyncCardConfig{}), B_OK);
    spc = SyncProcInterface::Create();
    {
      // Booting the card waits on its configuration: time runs meanwhile.
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      int const booted = spc->Initialize();
      platform::Clock::Get().SetAutoAdvance(false);
      ASSERT_EQ(booted, 0);
    }
    sync = std::make_unique<Synchronize>();
    savedAudio = theAudio;
    theAudio = &audio;
  }
  void TearDown() override {
    // Back before the controller goes, which leaves the global as it found it.
    theAudio = savedAudio;
    ScriptTest::TearDown();
    sync.reset();
    {
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      spc->Shutdown();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    delete spc;
    sim::spc::RemoveSyncCard();
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  ::Song* Song() const { return controller->Song(); }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }
  // Both rows, the cursor block read as the character it stands on.
  void Screen(std::string const& row0, std::string const& row1) {
    std::string const want0 = Pad(row0), want1 = Pad(row1);
    std::string got0 = Row0(), got1 = Row1();
    for (size_t i = 0; i < 16; i++) {
      if (got0[i] == '\x7F') got0[i] = want0[i];
      if (got1[i] == '\x7F') got1[i] = want1[i];
    }
    EXPECT_EQ(got0, want0);
    EXPECT_EQ(got1, want1);
  }
  // A controller command from a thread of its own while the clock moves (a
  // sync switch waits on the controller's task); its result.
  int Command(std::function<int()> command) {
    std::atomic<int> result{-1000};
    std::thread sender([&] { result = command(); });
    for (int i = 0; i < 2000 && result.load() == -1000; ++i) StepTicks(1);
    sender.join();
    return result.load();
  }
  // Runtime ticks until the first row reads the text (or the main screen is
  // back, for an empty text), at most a thousand.
  void UntilRow0(std::string const& text) {
    for (int i = 0; i < 1000; i++) {
      if (text.empty() ? OnMain() : Row0() == Pad(text)) break;
      StepTicks(1);
    }
  }
  // Opened on the dialog task, as a menu entry or key does.
  void OpenOnTask(std::function<Dialog*()> make) {
    Probe* probe = Open("probe");
    probe->steps[Buttons::ENTER] = [make](Probe*, unsigned) {
      theDialogManager->PushDialog(make());
      return 0;
    };
    Key(Buttons::ENTER);
  }

  CardsAudio audio;
  Audio* savedAudio = nullptr;
  SyncProcInterface* spc = nullptr;
  std::unique_ptr<Synchronize> sync;
};

}  // namespace synctest
