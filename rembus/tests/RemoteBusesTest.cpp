// The buses as the program starts them, running on their own tasks against
// simulated panels on real pseudo-terminals: mode 2 serves two panels from
// one display model.
#include <chrono>
#include <functional>
#include <thread>

#include "rembus/RemoteBuses.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace {

class BusesTest : public RuntimeFixture {
 protected:
  BusesTest() : RuntimeFixture("buses") {}
  void TearDown() override {
    {
      // The tasks leave at their next read time-out or pause.
      platform::CountedScope counted;
      platform::Clock::Get().SetAutoAdvance(true);
      REMBUS_StopBuses();
      platform::Clock::Get().SetAutoAdvance(false);
    }
    REMBUS_EventHook(nullptr);
    for (auto& p : panels) p->Stop();
    Stop();
    unsetenv("MORVU_SERIAL_PORTS");
    RuntimeFixture::TearDown();
  }
  void Begin(std::string const& ports) {
    setenv("MORVU_SERIAL_PORTS", ports.c_str(), 1);
    ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
    Start();
    REMBUS_EventHook(Capture);
    presses = 0;
  }
  // The buses run in bus time, the panels in real time: moves the clock a
  // cycle at a time until the condition holds (at most 5 s of real time).
  bool RunUntil(std::function<bool()> const& done) {
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      platform::Clock::Get().Step(40000);
      Settle();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  static int Capture(unsigned type, unsigned button, unsigned, unsigned, int) {
    if (type == 1 && button == 1) presses++;
    return 1;
  }
  std::vector<std::unique_ptr<sim::Panel>> panels;
  static inline std::atomic<int> presses{0};
};

TEST_F(BusesTest, ModeTwoServesTwoPanelsWithOneModel) {
  panels.push_back(std::make_unique<sim::Panel>());
  panels.push_back(std::make_unique<sim::Panel>(0));
  ASSERT_TRUE(panels[0]->Ok() && panels[1]->Ok());
  Begin(panels[0]->SlavePath() + ":" + panels[1]->SlavePath());
  for (auto& p : panels) p->Start();
  ASSERT_EQ(REMBUS_StartBuses(2), 0);
  ASSERT_NE(theDisplay, nullptr) << "built for the buses";
  ASSERT_NE(theRemoteBusTransmitter2, nullptr);
  ASSERT_NE(theRemoteBusReceiver2, nullptr);
  theDisplay->Lcd()->WriteString(0, 0, "TWO BUSES", 0);
  EXPECT_TRUE(RunUntil([&] {
    return panels[0]->LcdLine(0) == "TWO BUSES       " &&
           panels[1]->LcdLine(0) == "TWO BUSES       ";
  }));
  EXPECT_EQ(panels[0]->LineSpeed(), 57600u);
  EXPECT_EQ(panels[1]->LineSpeed(), 57600u);
  // A key on the second bus's panel reaches the same dialogs.
  panels[1]->Press(1);
  EXPECT_TRUE(RunUntil([] { return presses.load() == 1; }));
}

TEST_F(BusesTest, ModeOneUsesTheSecondPortAndAMissingPortFailsCleanly) {
  panels.push_back(std::make_unique<sim::Panel>(0));
  ASSERT_TRUE(panels[0]->Ok());
  Begin(machine.root + "/no-such-tty:" + panels[0]->SlavePath());
  EXPECT_NE(REMBUS_StartBuses(0), 0) << "port 0 cannot be opened";
  EXPECT_EQ(theRemoteBusTransmitter, nullptr) << "nothing is left running";
  EXPECT_EQ(theRemoteBusReceiver, nullptr);
  EXPECT_EQ(theDisplay, nullptr);
  panels[0]->Start();
  ASSERT_EQ(REMBUS_StartBuses(1), 0);
  panels[0]->Press(1);
  EXPECT_TRUE(RunUntil([] { return presses.load() == 1; }));
}

}  // namespace
