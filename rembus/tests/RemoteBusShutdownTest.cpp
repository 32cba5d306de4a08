// Ending the remote bus's tasks: neither waits out a read time-out of a
// silent bus, and the transmitter is resumed only when it was stopped.
#include <atomic>
#include <string>

#include "RTXDebug.h"
#include "platform/kernel/Clock.h"
#include "tests/support/Pty.h"
#include "rembus/tests/RemoteBusFixture.h"

namespace remote_bus_shutdown_test {
using rbustest::RemoteBusTest;

namespace {

// Deletes the task on a thread of its own while the Virtual clock stands
// still: true when the delete came back without any bus time passing. If
// it did not, time runs on until it does, so the test ends either way.
template <class Task>
bool DeletedWithoutWaiting(Task*& task) {
  std::atomic<bool> done{false};
  Task* doomed = task;
  task = nullptr;
  thread_id deleter = StartPlatformThread([&] {
    delete doomed;
    done = true;
    return B_OK;
  });
  EXPECT_TRUE(platform::Clock::Get().WaitIdle());
  bool const quick = done;
  for (int i = 0; i < 4 && !done; ++i) {
    platform::Clock::Get().Step(2'000'000);
    EXPECT_TRUE(platform::Clock::Get().WaitIdle());
  }
  JoinPlatformThread(deleter);
  return quick;
}

}  // namespace

TEST_F(RemoteBusTest, TheReceiverOfASilentBusEndsWithoutWaitingOutItsRead) {
  OpenPanel();
  panel->Silent(true);
  ASSERT_EQ(rx->Schedule(), B_OK);
  Settle();  // inside its read, which only bus time would end
  EXPECT_TRUE(DeletedWithoutWaiting(rx));
  // The line was closed under the read: that is no idle bus.
  EXPECT_EQ(LogText().find("Idle Remote Bus!"), std::string::npos);
}

TEST_F(RemoteBusTest, TheReceiverOfAPortWithoutADeviceEndsAtOnceAndOtherwiseTimesOut) {
  setenv("MORVU_SERIAL_PORTS", "/nonexistent/morvu-rbus", 1);
  ASSERT_EQ(sim::RegisterClockDriver(), B_OK);
  Start();
  port = RTXCommPort::GetSimplePort(0, kBaud57600, 3, 0, 0);
  ASSERT_FALSE(port->HasDevice());
  rx = new RemoteBusReceiver(port);
  ASSERT_EQ(rx->Schedule(), B_OK);
  Settle();
  // Without a device it still sees an idle bus after the time-out.
  platform::Clock::Get().Step(RemoteBusReceiver::kNoDeviceWait);
  Settle();
  EXPECT_GE(rx->IdleCount(), 1);
  EXPECT_NE(LogText().find("Idle Remote Bus!"), std::string::npos);
  EXPECT_TRUE(DeletedWithoutWaiting(rx));
  Stop();
}

TEST_F(RemoteBusTest, TheTransmitterIsResumedAtItsEndOnlyWhenItWasStopped) {
  OpenPanel();
  for (bool stopped : {false, true}) {
    SCOPED_TRACE(stopped);
    if (tx == nullptr) tx = new RemoteBusTransmitter(port);
    ASSERT_EQ(tx->Schedule(), B_OK);
    StepTicks(2);
    if (stopped) {
      ASSERT_EQ(tx->Stop(), B_OK);  // as for a rate change
    }
    Settle();
    DeletedWithoutWaiting(tx);  // it leaves at the end of its cycle's sleep
    EXPECT_EQ(tx, nullptr);
    EXPECT_EQ(LogText().find("RTXTask::Start"), std::string::npos);
  }
}

}  // namespace remote_bus_shutdown_test
