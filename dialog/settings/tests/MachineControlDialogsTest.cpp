// The machine-control and machine-link screens without a sync processor
// (the switching itself is shown on the simulated machine, in
// SyncChaseDialogsTest): the refusal, the link screens' solo and ID, what
// a master's configuration of this unit came to, and the start-up wait.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SyncSettingsFixture.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/settings/LinkDialogs.h"
#include "dialog/settings/MachineControlDialogs.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkTask.h"
#include "tests/support/NinePinFixture.h"

namespace machine_control_dialogs_test {

using namespace synctest;

namespace {

constexpr unsigned kMachineControl = 521;

// Fixture for the sync screens with a transceiver on a capture port. It starts disabled, so a test
// can tell whether a dialog enabled it.
class MachineControlTest : public SyncSettingsTest {
 protected:
  void SetUp() override {
    SyncSettingsTest::SetUp();
    transceiver = std::make_unique<SonyTransceiver>(&port);
    transport = std::make_unique<SonyTransportTask>();
    transceiver->Enable(0);
  }
  // Undone in reverse order of SetUp: the transport goes first, then the transceiver, which was
  // given the address of port and so must not outlive it. SONYDBG is a global and is cleared so
  // that no later test inherits it.
  void TearDown() override {
    transport.reset();
    transceiver.reset();
    SONYDBG = 0;
    SyncSettingsTest::TearDown();
  }
  ninepintest::CapturePort port;
  std::unique_ptr<SonyTransceiver> transceiver;
  std::unique_ptr<SonyTransportTask> transport;
};

}  // namespace

TEST_F(MachineControlTest, WithoutTheSyncProcessorNothingIsSwitched) {
  // The global is put back by hand on the last line. The checks in between are EXPECTs, which
  // carry on after a failure; an ASSERT here would leave the test with the pointer still null for
  // those that follow.
  Synchronize* const saved = theSynchronizer;
  theSynchronizer = nullptr;
  Keys({kMachineControl, Buttons::ENTER});
  Screen("SYNC PROCESSOR", "NOT INSTALLED");
  EXPECT_EQ(Logged("CAN'T ENABLE MACHINE CONTROL: No sync processor installed"), 1);
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain()) << "the message closes the question too";
  EXPECT_EQ(transceiver->IsEnabled(), 0);
  theSynchronizer = saved;
}

// ---- the machine link ---------------------------------------------------------

namespace {

class LinkScreensTest : public SyncSettingsTest {
 protected:
  void SetUp() override {
    SyncSettingsTest::SetUp();
    link = std::make_unique<MorvuLinkTask>();
  }
  // Dialogs left open, as after a failed check, are popped and settled while the link still
  // exists. The count is simply far larger than any stack a test builds.
  void TearDown() override {
    manager->PopDialogs(1 << 20);
    Settle();
    link->SelectIdleMode();
    link.reset();
    SyncSettingsTest::TearDown();
  }
  std::unique_ptr<MorvuLinkTask> link;
};

}  // namespace

TEST_F(LinkScreensTest, SoloAndIdNeedTheLinkInTheRightState) {
  // Link off: no solo; the ID may be changed.
  Opened(new MorvuLinkSoloDialog(0), "NOT MORVULINK-ED", "CAN'T SOLO UNIT");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  Prefs()->MorvuLinkID(1);
  Opened(new MorvuLinkSlaveIDDialog(0), "MORVULINK SLAVE", "ID: 01");
  Keys({Digit(0), Digit(3)});
  Screen("MORVULINK SLAVE", "ID: 03");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->MorvuLinkID(), 3);
  // Only the bit of value 4 is tested, since other bits of the mask may be set as well.
  EXPECT_NE(controller->DirtyMask() & 4, 0u);
}

TEST_F(LinkScreensTest, ASlaveShowsWhatTheMastersConfigurationCameTo) {
  MorvuLink* const state = theMorvuLink;
  ASSERT_NE(state, nullptr);
  Prefs()->MorvuLinkID(3);
  // The master never finishes: five seconds, then the time-out.
  state->ConfigureSlavesFlag(1);
  OpenOnTask([] { return new MorvuLinkSlaveDialog(1); });
  // 1400 ticks and then 55 more bracket the time-out: the flag must still be up at tick 1400 and
  // down by tick 1455. A change to the wait has to move both numbers.
  StepTicks(1400);
  EXPECT_EQ(state->ConfigureSlavesFlag(), 1) << "still waiting";
  StepTicks(55);
  Screen("LINK TIMEOUT", "PRESS ANY BUTTON");
  EXPECT_EQ(state->ConfigureSlavesFlag(), 0) << "not pushed again";
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());

  // Another unit holds ID 3: the slave may choose another at once.
  link->DuplicateSlaveCount(1);
  OpenOnTask([] { return new MorvuLinkSlaveDialog(1); });
  Screen("DUPLICATE ID 03!", "PRESS ANY BUTTON");
  // Already zero while the message is still up, so the next dialog opened does not report the same
  // duplicate again.
  EXPECT_EQ(link->DuplicateSlaveCount(), 0);
  Key(Buttons::ENTER);
  Screen("MORVULINK SLAVE", "ID: 03");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());

  // A negative count takes the other branch: the software mismatch is reported instead of a
  // duplicate ID.
  link->DuplicateSlaveCount(-1);
  OpenOnTask([] { return new MorvuLinkSlaveDialog(1); });
  Screen("INCOMPATIBLE S/W", "ON MASTER UNIT");
  Key(Buttons::ENTER);
  EXPECT_TRUE(OnMain());
}

TEST_F(LinkScreensTest, TheStartUpWaitIsCancelledOnlyByCancel) {
  // Set to 1 first, so that the 0 read at the end can only come from the CANCEL.
  Prefs()->StartUpLinkMode(1);
  Opened(new MorvuLinkStartUpDialog(0), " WAIT FOR LINK", "   OR CANCEL");
  Keys({Buttons::ENTER, Digit(5)});
  EXPECT_EQ(typeid(*manager->CurDialog()), typeid(MorvuLinkStartUpDialog)) << "other keys ignored";
  // One tick redraws the second row with a plus sign in the first and last of its 16 columns; the
  // words stay where they were.
  DialogTicks(1);
  EXPECT_EQ(Row1(), "+  OR CANCEL   +");
  Key(Buttons::CANCEL);
  EXPECT_TRUE(OnMain());
  EXPECT_EQ(Prefs()->StartUpLinkMode(), 0);
}

}  // namespace machine_control_dialogs_test
