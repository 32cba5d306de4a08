// The sync and machine-control screens on the simulated machine, from the
// main screen's keys: a source chosen on the panel switches the
// synchroniser, which sets the clock chip's source; timecode chosen as the
// source chases the timecode the sync card reads off a rolling tape, and
// CHASE from the panel stops and restarts that chase; MIDI time code chosen
// so chases what python3-mido sends on the MIDI line. MACHINE CONTROL
// switches the 9-pin slave, whose transport commands an edit controller
// then finds obeyed (they are answered always), and MIDI Machine Control. Time runs whenever every
// thread waits, so each step waits a bounded number of runtime ticks for the screen it expects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "Drivers/sync/SyncMaster.h"
#include "Drivers/sync/Synchronize.h"
#include "control/inc/ContCommand.h"
#include "control/inc/Controller.h"
#include "tests/support/ControllerChaseMachine.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/settings/MachineControlDialogs.h"
#include "dialog/settings/SyncDialogs.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "Drivers/uart/RTXUART.h"
#include "iface/MIDIControl.h"
#include "iface/MorvuEvent.h"
#include "midi/MIDIReceiver.h"
#include "dialog/settings/tests/MtcPeer.h"
#include "tests/support/NinePinFixture.h"
#include "dialog/tests/LcdRow.h"

namespace sync_chase_dialogs_test {

namespace {

constexpr unsigned kExtSync = 98;
constexpr unsigned kChase = 94;
constexpr unsigned kTimecodeFormat = 520;

using dialogtest::Pad;
using dialogtest::Plain;

unsigned Letter(char c) { return 119u + static_cast<unsigned>(c - 'A'); }

class SyncChaseTest : public chasetest::ControllerChaseTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(StartController());
    sync = theSynchronizer;
    // As the program starts: the preferences, an empty project and its
    // settings, on the controller's task while it ticks.
    ContFunctionCommand load("LoadStartupRecords", [this] {
      controller->LoadStartupRecords();
      return 0;
    });
    controller->SendCommand(&load, 0);
    manager = new DialogManager;
    ASSERT_EQ(manager->Schedule(), B_OK);
    RTXTask::Sleep(1);
    // The start-up check would mount disks: these tests begin after it. The
    // dialog task's own tick leaves it, as the time runs on.
    ASSERT_EQ(manager->CallOnDialogTask([] {
      theDialogManager->PopDialogs(1);
      theDialogManager->ResetPriority();
      return 0;
    }),
              0);
    RTXTask::Sleep(20);
  }
  void TearDown() override {
    PrintLogOnFailure({"SYNC: M:", "SMPTEIN", "MoreLists", "Receive MIDI Byte"});
    StopTasks();
    StopMachine();
  }
  void StopTasks() {
    if (card) card->StopTimecode();
    // Ends the dialog task before it deletes what is left on its stack.
    delete manager;
    manager = nullptr;
    StopController();
  }

  std::string Row(int row) const { return display->Lcd()->Line(row); }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }
  // Runtime ticks go by until the condition holds, at most the given number.
  bool Until(std::function<bool()> const& done, int most = 600) {
    for (int i = 0; i < most && !done(); ++i) RTXTask::Sleep(1);
    return done();
  }
  void Key(unsigned code) {
    ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kPress, code), 0), 1);
    ASSERT_EQ(manager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, code), 0), 1);
    RTXTask::Sleep(2);
  }
  void Screen(std::string const& row0, std::string const& row1) {
    std::string const want0 = Pad(row0), want1 = Pad(row1);
    Until([&] { return Plain(Row(0), row0) == want0 && Plain(Row(1), row1) == want1; }, 200);
    dialogtest::ExpectRows(row0, row1, Row(0), Row(1));
  }
  void BackOnMain() {
    EXPECT_TRUE(Until([&] { return OnMain(); }, 1200)) << "still in a screen";
  }
  // ENTER on a screen that goes back to the main screen.
  void EnterToMain() {
    Key(Buttons::ENTER);
    BackOnMain();
  }
  bool SyncingTo(int synchronizer) {
    return Until([&] { return engine->GetSynchronizer() == synchronizer; });
  }

  DialogManager* manager = nullptr;
};

}  // namespace

TEST_F(SyncChaseTest, TheChosenSourceSetsTheClockChipAndTimecodeIsChased) {
  // Word clock: the chip takes its reference from the word-clock input.
  Key(kExtSync);
  Screen("SYNC REFERENCE:", "INTERNAL");
  Key(Letter('W'));
  EXPECT_EQ(Row(1).substr(0, 9), "WORDCLK: ");
  EnterToMain();
  EXPECT_TRUE(SyncingTo(4));
  EXPECT_EQ(controller->SyncSource(), 4);
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);
  EXPECT_EQ(chip->Source(), 4);
  EXPECT_EQ(controller->Prefs()->StartUpSyncMode(), 1);

  // SMPTE at the project's rate (30 frames, non-drop): the letter key goes
  // past S/PDIF to it. Timecode is chased as soon as it is synced to.
  controller->SmpteRate(5);
  Key(kExtSync);
  Screen("SYNC REFERENCE:", "WORDCLK: 48 kHz");
  Key(Letter('S'));
  Screen("SYNC REFERENCE:", "S/PDIF 2CH SYNC");
  Key(Letter('S'));
  Screen("SYNC REFERENCE:", "SMPTE: 30");
  EnterToMain();
  EXPECT_TRUE(SyncingTo(1));
  EXPECT_EQ(controller->Prefs()->SlaveSync(), 1);
  EXPECT_EQ(controller->Prefs()->StartUpSyncMode(), 0)
      << "timecode is chased, not synced, at power-up";
  EXPECT_EQ(controller->TimecodeReference(), 1);
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);

  Roll(1.0);
  ASSERT_TRUE(Until([&] { return controller->SyncLockFlag() == 10; }, 1200)) << "no chase lock";
  EXPECT_TRUE(engine->IsGoing());
  for (int i = 0; i < 100; ++i) RTXTask::Sleep(4);
  EXPECT_EQ(controller->SyncLockFlag(), 10);
  EXPECT_LE(std::fabs(Error()), 8.0 * sync->Master()->tolerance * SYNC_thresholdAdjust);

  // CHASE on the panel ends the chase, and starts it again.
  Key(kChase);
  EXPECT_TRUE(Until([&] { return controller->SlaveChaseFlag() == 0; }));
  EXPECT_TRUE(Until([&] { return !engine->IsGoing(); }));
  Key(kChase);
  EXPECT_TRUE(Until([&] { return controller->SyncLockFlag() == 10; }, 1200)) << "no lock again";
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);

  // EXT SYNC twice: the first opens the screen, the second at once switches
  // external sync off with the source kept; for timecode that ends the chase.
  Key(kExtSync);
  Key(kExtSync);
  BackOnMain();
  EXPECT_TRUE(Until([&] { return controller->SlaveSyncFlag() == 0; }));
  EXPECT_EQ(controller->SyncSource(), 1);
  EXPECT_EQ(controller->SlaveChaseFlag(), 0);
  EXPECT_TRUE(Until([&] { return !engine->IsGoing(); }));
}

TEST_F(SyncChaseTest, TheTimecodeFormatFollowsIntoTheRunningSync) {
  // SMPTE sync on, then the format changed to MTC: accepting the rate
  // (changed or not) moves the sync to MTC.
  controller->Prefs()->SlaveSync(1);
  ASSERT_EQ(controller->SlaveSyncFlag(1), 0);
  ASSERT_TRUE(SyncingTo(1));
  Key(kTimecodeFormat);
  Screen("TC FORMAT:", "  SMPTE   MTC");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  Screen("TC RATE:      ^", "  30ND    30DF");
  EnterToMain();
  EXPECT_EQ(controller->SyncTimecodeSource(), 2);
  EXPECT_EQ(controller->Song()->PosSource(), 2);
  EXPECT_EQ(controller->Prefs()->PosSource(), 2);
  EXPECT_TRUE(SyncingTo(2));
  EXPECT_EQ(controller->SyncSource(), 2);
  EXPECT_EQ(controller->TimecodeReference(), 2);
  EXPECT_EQ(controller->SlaveSyncFlag(), 1);
  EXPECT_EQ(engine->GetTimecodeSource(), 2) << "the chase reads MIDI time code";
}

namespace {

struct MtcRate {
  int code;       // the project's timecode rate
  int type, fps;  // what mido sends
  double speed;   // the sender's speed against its nominal rate
  char const* rateRow;
  char const* label;
};

std::ostream& operator<<(std::ostream& out, MtcRate const& r) {
  return out << r.fps << " fps at " << r.speed;
}

// The recorder's MIDI in: the sync card's UART at 31250 baud 8N1 and the
// receiver task on it, whose functions the synchroniser reads.
class MtcChaseTest : public SyncChaseTest, public ::testing::WithParamInterface<MtcRate> {
 protected:
  void SetUp() override {
    SyncChaseTest::SetUp();
    if (HasFatalFailure()) return;
    // The port system as the program starts it, none of the host's lines.
    setenv("MORVU_SERIAL_PORTS", "", 1);
    RTXCommPort::Init();
    ports = true;
    port = RTX16550Port::New16550Fast(6);
    port->BaudRate(19);
    port->DataBits(3);
    port->ParityLevel(0);
    port->StopBits(0);
    port->Reset();
    MIDIReceiver::ResetReader();
    receiver = new MIDIReceiver(port);
    ASSERT_EQ(receiver->Schedule(), B_OK);
    ASSERT_TRUE(peer.Start(card->UartFarEnd(sim::spc::SyncCard::kMidiPort))) << "python3-mido";
  }
  void TearDown() override {
    roll.reset();
    peer.Stop();
    delete receiver;
    receiver = nullptr;
    if (ports) RTXCommPort::Quit();  // and the port with it
    port = nullptr;
    SyncChaseTest::TearDown();
  }

  bool ports = false;
  RTXCommPort* port = nullptr;
  MIDIReceiver* receiver = nullptr;
  miditest::MtcPeer peer;
  std::unique_ptr<miditest::MtcRoll> roll;
};

}  // namespace

TEST_P(MtcChaseTest, AChaseFromThePanelLocksToMidiTimeCode) {
  MtcRate const r = GetParam();
  controller->SmpteRate(r.code);
  // The timecode format first: MTC is refused while it is SMPTE.
  Key(kTimecodeFormat);
  Screen("TC FORMAT:", "  SMPTE   MTC");
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  EXPECT_TRUE(Until([&] { return Row(0).rfind("TC RATE:", 0) == 0; }));
  std::string rates = Row(1);
  for (size_t i = 0; i < rates.size(); i++)
    if (rates[i] == '\x7F') rates[i] = r.rateRow[i];  // the cursor on the rate
  EXPECT_EQ(rates, Pad(r.rateRow));
  EnterToMain();
  EXPECT_EQ(controller->SyncTimecodeSource(), 2);

  Key(kExtSync);
  Screen("SYNC REFERENCE:", "INTERNAL");
  for (int i = 0; i < 3 && Row(1).rfind("MTC", 0) != 0; ++i) Key(Letter('M'));
  Screen("SYNC REFERENCE:", r.label);
  EnterToMain();
  EXPECT_TRUE(SyncingTo(2));
  EXPECT_EQ(controller->SyncSource(), 2);
  EXPECT_EQ(controller->TimecodeReference(), 2);
  EXPECT_EQ(controller->SlaveChaseFlag(), 1);

  // MTC rolls from 01:00:00:00. The chase waits a second for the PLL, then
  // claims the trigger, latches a time, cues and measures: locked
  // within three seconds.
  bigtime_t const start = Now();
  roll = std::make_unique<miditest::MtcRoll>(peer, card, r.type, r.fps, 3600L * r.fps, r.speed);
  ASSERT_TRUE(Until([&] { return controller->SyncLockFlag() == 10 || roll->Failed(); }, 1500));
  ASSERT_FALSE(roll->Failed()) << "mido stopped answering";
  EXPECT_EQ(controller->SyncLockFlag(), 10);
  EXPECT_LT(Now() - start, 3000000);
  EXPECT_TRUE(engine->IsGoing());
  EXPECT_EQ(chip->Source(), 2) << "the clock follows the card's MTC freewheel";

  // It stays locked, the board where the sender is, its clock at the
  // sender's speed (with the nudge the chase applies).
  for (int i = 0; i < 100; ++i) RTXTask::Sleep(4);
  EXPECT_EQ(controller->SyncLockFlag(), 10);
  EXPECT_NEAR(card->MtcQuarterFrameRate(), 4 * r.fps * r.speed, 1e-3);
  EXPECT_LE(std::fabs(roll->Position(48000) - Board()), 8.0 * sync->Master()->tolerance);
  EXPECT_NEAR(chip->SampleRateHz(), sync->NudgeFreq() * r.speed, 0.5);
  roll->Stop();
  EXPECT_FALSE(roll->Failed());
}

INSTANTIATE_TEST_SUITE_P(Rates, MtcChaseTest,
                         ::testing::Values(MtcRate{1, 1, 25, 1.0, "   24      25   ", "MTC: 25"},
                                           MtcRate{5, 3, 30, 1.001, "  30ND    30DF  ", "MTC: 30"},
                                           MtcRate{0, 0, 24, 0.999, "   24      25   ",
                                                   "MTC: 24"}));

namespace {

// The MIDI receiver's switch, as the receiver installs it.
int mmc = 0;
void EnableMMC(int on) { mmc = on; }
int MMCEnabled() { return mmc; }

class NinePinPanelTest : public SyncChaseTest {
 protected:
  static constexpr unsigned kMachineControl = 521;
  // The controller's tasks read the transceiver from their start to their end.
  void BeforeStart() override { transceiver = std::make_unique<SonyTransceiver>(&port); }
  void SetUp() override {
    SyncChaseTest::SetUp();
    transport = std::make_unique<SonyTransportTask>();
    transceiver->Enable(0);
    mmc = 0;
    MIDI_InstallMMCSwitch(&EnableMMC, &MMCEnabled);
  }
  void TearDown() override {
    MIDI_InstallMMCSwitch(nullptr, nullptr);
    PrintLogOnFailure({"SYNC: M:", "SMPTEIN", "MoreLists", "Receive MIDI Byte"});
    transport.reset();
    StopTasks();
    transceiver.reset();
    SONYDBG = 0;
    StopMachine();
  }
  ::Prefs* Prefs() const { return controller->Prefs(); }
  // A packet with its checksum, fed as it comes off the line; the reply.
  std::string Send(std::string const& hex) {
    for (unsigned char b : ninepintest::FromHex(ninepintest::Framed(hex)))
      transceiver->Received(0x100 | b);
    return port.Take();
  }
  int Queued() const { return transport->TransportQueue()->MessageCount(); }

  ninepintest::CapturePort port;
  std::unique_ptr<SonyTransceiver> transceiver;
  std::unique_ptr<SonyTransportTask> transport;
};

}  // namespace

TEST_F(NinePinPanelTest, TheNinePinSlaveObeysOnlyOnceSwitchedOnFromThePanel) {
  // Off: PLAY is answered but goes nowhere.
  EXPECT_EQ(Send("20 01"), "10 01 11");
  EXPECT_EQ(Queued(), 0);

  Key(kMachineControl);
  Screen("ENABLE 9-PIN?", "    NO    YES");
  Key(Buttons::ENTER);
  Screen("9-PIN CONTROL", "MODE ENABLED");
  EXPECT_EQ(transceiver->IsEnabled(), 1);
  EXPECT_EQ(Prefs()->SonyEnableFlag(), 1);
  EXPECT_NE(controller->DirtyMask() & 4, 0u);
  BackOnMain();  // after two seconds, with the question

  EXPECT_EQ(Send("20 01"), "10 01 11");
  EXPECT_EQ(Queued(), 1) << "PLAY goes to the transport";

  // With the slave on, the question is to switch it off, whatever the type.
  Prefs()->MachineCtrlType(1);
  Key(kMachineControl);
  Screen("DISABLE 9-PIN?", "    NO    YES");
  Key(Buttons::ENTER);
  Screen("9-PIN CONTROL", "MODE DISABLED");
  EnterToMain();
  EXPECT_EQ(transceiver->IsEnabled(), 0);
  EXPECT_EQ(Prefs()->SonyEnableFlag(), 0);
  EXPECT_EQ(Send("20 01"), "10 01 11");
  EXPECT_EQ(Queued(), 1) << "nothing more after the switch-off";

  // NO changes nothing.
  Key(kMachineControl);
  Key(Buttons::LEFT);
  EnterToMain();
  EXPECT_EQ(mmc, 0);
}

TEST_F(NinePinPanelTest, TheTypeChoosesWhatIsOfferedAndMmcIsSwitched) {
  Prefs()->MachineCtrlType(0);
  manager->PushDialog(new MachineControlTypeDialog(0));
  RTXTask::Sleep(2);
  Screen("MACH CTRL TYPE:", "  9-PIN   MMC");
  Key(Buttons::RIGHT);
  EnterToMain();
  EXPECT_EQ(Prefs()->MachineCtrlType(), 1);
  EXPECT_EQ(mmc, 0) << "choosing the type switches nothing";
  EXPECT_EQ(transceiver->IsEnabled(), 0);

  Key(kMachineControl);
  Screen("ENABLE MMC?", "    NO    YES");
  Key(Buttons::ENTER);
  Screen("MMC CONTROL", "MODE ENABLED");
  BackOnMain();
  EXPECT_EQ(mmc, 1);
  EXPECT_EQ(Prefs()->MMCEnableFlag(), 1);

  Key(kMachineControl);
  Screen("DISABLE MMC?", "    NO    YES");
  Key(Buttons::ENTER);
  Screen("MMC CONTROL", "MODE DISABLED");
  EXPECT_EQ(mmc, 0);
  EXPECT_EQ(Prefs()->MMCEnableFlag(), 0);
  Key(Buttons::ENTER);
}

}  // namespace sync_chase_dialogs_test
