// The disk screens over the audio disk fixture: a screen waited for, the
// question answered, a message dismissed, the way back to the main
// screen, an engine of the test's own kind.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialog/edit/tests/AudioDiskFixture.h"

namespace disktest {

class DiskDialogTest : public AudioDiskTest {
 protected:
  // Until the first row reads row0; then both rows as given.
  void Then(std::string row0, std::string row1) {
    Until(row0);
    Screen(std::move(row0), std::move(row1));
  }
  // The question on the screen answered YES.
  void Yes(std::string row0, std::string row1) {
    Then(std::move(row0), std::move(row1));
    Key(Letter('Y'));
    Key(Buttons::ENTER);
  }
  // ENTER on the screen, once shown: a question or a choice taken as it
  // stands, a message dismissed.
  void Accept(std::string row0, std::string row1) {
    Then(std::move(row0), std::move(row1));
    Key(Buttons::ENTER);
  }
  // The message on the screen, dismissed.
  void Dismiss(std::string row0) { Accept(std::move(row0), "PRESS ANY BUTTON"); }
  // ENTER on the screen refused with the message; the screen stays as it was.
  void Refused(std::string const& row0, std::string const& row1, std::string message0,
               std::string message1) {
    Screen(row0, row1);
    Key(Buttons::ENTER);
    Accept(std::move(message0), std::move(message1));
    Screen(row0, row1);
  }
  // Project 2 ("TAKES") saved with each file a take from 0 on a track of its
  // own (file id, clusters), the first one placed whole on track 0.
  void SavedTakes(std::vector<std::pair<unsigned long, int>> const& takes) {
    Current(2, "TAKES");
    for (size_t t = 0; t < takes.size(); t++)
      Recorded(2, static_cast<int>(t), takes[t].first, 0, takes[t].second);
    Place(0, takes[0].first, 0, 0, takes[0].second);
    ASSERT_EQ(controller->SaveProject(2, 1, 0), 0) << log->Text();
  }
  // Dialog ticks until the main screen is back.
  void Home() {
    for (int i = 0; i < 400 && !OnMain(); i++) DialogTicks(1);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  // A blank drive of the size (as truncate reads it) at the id.
  void BlankDrive(unsigned id, char const* size) {
    std::string const path = machine.temp + "/disk" + std::to_string(id) + ".img";
    ASSERT_TRUE(Run("/usr/bin/truncate", {"-s", size, path}));
    SCSI::InstallDevice(id, new sim::ImageTarget(id, path));
  }
  // The bus scanned as the machine scans it.
  static void ScanBus() {
    ClockRunning([] { SCSI::Scan(); });
  }
};

// A fixture whose engine is the test's own kind: `engine` is the disk
// engine and the recorder alike.
template <class E, class Base = DiskDialogTest>
class WithEngine : public Base {
 protected:
  controltest::CountingEngine* MakeEngine() override {
    engine = new E;
    this->disk = engine;
    this->recorder = engine;
    return engine;
  }
  E* engine = nullptr;
};

}  // namespace disktest
