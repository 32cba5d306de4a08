// MMC commands carried out on a controller whose engine notes every
// transport call: the transport commands in each state, locates to a time
// and to the general-purpose fields, track record-ready and the sync mark.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "MidiFixture.h"
#include "model/Prefs.h"
#include "model/Song.h"
#include "RTXCommPort.h"
#include "rembus/RemoteBusReceiver.h"

namespace miditest {
namespace {

using controltest::At;
using controltest::Calls;
using controltest::kNow;

class MachineControlTest : public MidiTest<controltest::TransportTest> {
 protected:
  void SetUp() override {
    MidiTest::SetUp();
    recorder->Mount();
    controller->SyncTimecodeRate(1);  // 25 frames: whole seconds are exact
  }
  void TearDown() override {
    if (controller->State() != Controller::kStopped) StopWhileTimeRuns();
    MidiTest::TearDown();
  }
  // One command as the receiver hands it over.
  void Command(int command, std::vector<int> data = {}) {
    MIDIMachineControlPacket* packet = nullptr;
    if (command & 0x40) {
      packet = new MIDIMachineControlPacket(static_cast<int>(data.size()));
      for (int b : data) packet->PutByte(static_cast<unsigned char>(b));
    }
    mmc->Process(static_cast<unsigned char>(command), static_cast<int>(data.size()), packet);
  }
  void Record() {
    if (controller->ArmMask().Track(0) == 0) controller->TrackArm(0);
    ASSERT_EQ(controller->Record(kNow), 0);
    ASSERT_EQ(controller->State(), Controller::kRecording);
  }
};

TEST_F(MachineControlTest, TransportCommands) {
  struct Case {
    int command;
    Controller::StateType state;
    Calls calls;    // the first engine calls
    int direction;  // the controller's: 1 forward, 0 backward
  } const cases[] = {
      {0x02, Controller::kPlaying, {"Go FOR"}, 1}, {0x01, Controller::kStopped, {"Pause"}, 1},
      {0x03, Controller::kPlaying, {"Go FOR"}, 1}, {0x01, Controller::kStopped, {"Pause"}, 1},
      {0x04, Controller::kWinding, {}, 1},         {0x01, Controller::kStopped, {}, 1},
      {0x05, Controller::kWinding, {}, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.command);
    recorder->calls.clear();
    Command(c.command);
    EXPECT_EQ(controller->State(), c.state);
    EXPECT_EQ(controller->Direction(), c.direction);
    recorder->calls.resize(std::min(recorder->calls.size(), c.calls.size()));
    EXPECT_EQ(recorder->calls, c.calls);
  }
  if (controller->State() == Controller::kWinding) controller->Stop();
  // Play turns varispeed off first; reset does nothing.
  controller->Song()->VariSpeedFlag(1);
  Command(0x02);
  EXPECT_EQ(controller->Song()->VariSpeedFlag(), 0);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  recorder->calls.clear();
  Command(0x0D);
  EXPECT_TRUE(recorder->calls.empty());
  Command(0x22);
  EXPECT_TRUE(log->Has("MMC Unknown Command: 22"));
}

TEST_F(MachineControlTest, PunchInAndOut) {
  // RECORD EXIT while playing does nothing; PLAY while recording neither.
  Command(0x02);
  recorder->calls.clear();
  Command(0x07);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  EXPECT_TRUE(recorder->calls.empty());
  controller->Stop();
  Record();
  recorder->calls.clear();
  Command(0x02);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_TRUE(recorder->calls.empty());
  // RECORD EXIT punches out and plays on.
  Command(0x07);
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  // RECORD STROBE punches the armed tracks in again.
  Command(0x06);
  EXPECT_EQ(controller->State(), Controller::kRecording);
}

TEST_F(MachineControlTest, LocateToATime) {
  controller->Song()->PreRollFlag(0);
  Command(0x44, {0x01, 0x61, 0x00, 0x00, 0x00, 0x00});  // 01:00:00:00, rate bits set
  EXPECT_EQ(controller->CurSample(), At(3600));
  Command(0x44, {0x01, 0x00, 0x00, 0x0A, 0x0C, 0x32});  // 00:00:10:12.50 at 25
  EXPECT_EQ(controller->CurSample(), At(10.5));
  controller->Song()->PreRollFlag(1);
  controller->Song()->PreRoll(2);
  Command(0x44, {0x01, 0x21, 0x00, 0x00, 0x00, 0x00});
  EXPECT_EQ(controller->CurSample(), At(3598)) << "less the pre-roll";
  // Malformed forms move nothing.
  Command(0x44, {0x01, 0x21, 0x00, 0x00});
  Command(0x44, {0x02, 0x08});
  mmc->Process(0x44, 6, nullptr);
  EXPECT_EQ(controller->CurSample(), At(3598));
  EXPECT_TRUE(log->Has("MMC Locate 1 length 4 unknown"));
  EXPECT_TRUE(log->Has("MMC Locate 2 length 2 unknown"));
  EXPECT_TRUE(log->Has("MMC Command 44 missing 6 byte data packet"));
}

// Events the dialogs would get.
std::mutex eventsLock;
std::vector<std::pair<unsigned, unsigned>> events;
int KeepEvent(unsigned type, unsigned button, unsigned, unsigned, int) {
  std::lock_guard<std::mutex> guard(eventsLock);
  events.emplace_back(type, button);
  return 0;
}

TEST_F(MachineControlTest, LocateToAGeneralPurposeField) {
  controller->Song()->PreRollFlag(0);
  Prefs* prefs = controller->Prefs();
  prefs->MMCLocateAssign(0, 395);  // MACRO 1
  prefs->MMCLocateAssign(1, MIDIMachineControl::kAssignSyncMark);
  events.clear();
  REMBUS_EventHook(&KeepEvent);
  SampleNumber const before = controller->CurSample();
  Command(0x44, {0x00, 0x08});
  REMBUS_EventHook(nullptr);
  EXPECT_EQ(events, (std::vector<std::pair<unsigned, unsigned>>{{1, 395}, {2, 395}}));
  EXPECT_EQ(controller->CurSample(), before) << "a key instead of a locate";

  // WRITE GP0 sets the sync mark; LOCATE GP1 goes there.
  Command(0x40, {0x08, 0x00, 0x00, 0x14, 0x00, 0x00});  // 00:00:20:00
  EXPECT_EQ(controller->MarkRef(), At(20));
  Command(0x44, {0x00, 0x09});
  EXPECT_EQ(controller->CurSample(), At(20));
  // MOVE GP0 from the current time.
  Command(0x44, {0x01, 0x00, 0x00, 0x05, 0x00, 0x00});
  Command(0x4C, {0x08, 0x01});
  EXPECT_EQ(controller->MarkRef(), At(5));
  Command(0x4C, {0x08, 0x02});
  EXPECT_TRUE(log->Has("MMC Move 2 from 2 to 8 unknown"));
  EXPECT_EQ(controller->MarkRef(), At(5));
  Command(0x44, {0x00, 0x10});
  EXPECT_TRUE(log->Has("MMC Locate point 10 not defined"));
}

TEST_F(MachineControlTest, TrackRecordReady) {
  // Tracks 1-9 while stopped: armed at once.
  Command(0x40, {0x4F, 0x05, 0x60, 0x7F, 0x00, 0x00, 0x00});
  EXPECT_EQ(controller->ArmMask().Mask(0), 0x1FFu);
  EXPECT_EQ(controller->ArmMask().Mask(1), 0u);
  EXPECT_FALSE(mmc->PendingRecordReady().IsValid());
  // Tracks 2, 10 and 48 (the last byte's bit 3).
  Command(0x40, {0x4F, 0x08, 0x40, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08});
  EXPECT_EQ(controller->ArmMask().Mask(0), 0x202u);
  EXPECT_EQ(controller->ArmMask().Mask(1), 0x800000u);
  Command(0x40, {0x4F, 0x00});
  EXPECT_TRUE(log->Has("MCC track arm with 0 bitmaps can't be processed"));

  // While recording the tracks only monitor, and wait for the next strobe.
  Command(0x40, {0x4F, 0x01, 0x20});
  Record();
  recorder->calls.clear();
  Command(0x40, {0x4F, 0x02, 0x00, 0x03});  // tracks 3 and 4
  EXPECT_TRUE(mmc->PendingRecordReady().IsValid());
  EXPECT_EQ(mmc->PendingRecordReady().Mask(0), 0xCu);
  EXPECT_EQ(controller->ArmMask().Mask(0), 0xDu) << "shown armed for monitoring";
  EXPECT_TRUE(recorder->calls.empty()) << "nothing punched in yet";
  Command(0x07);  // punch out
  ASSERT_EQ(controller->State(), Controller::kPlaying);
  Command(0x06);
  EXPECT_EQ(controller->State(), Controller::kRecording);
  EXPECT_EQ(controller->ArmMask().Mask(0) & 0xCu, 0xCu) << "tracks 3 and 4 armed by the strobe";
  EXPECT_FALSE(mmc->PendingRecordReady().IsValid());

  // A field that runs past the data, and an unknown one, end the loop.
  Command(0x40, {0x4F, 0x09, 0x60});
  Command(0x40, {0x02, 0x4F, 0x01, 0x60});
  EXPECT_TRUE(log->Has("MMC: Write 4f 2 + 9 > 3"));
  EXPECT_TRUE(log->Has("MMC: Write Unknown Field: 2"));
  EXPECT_EQ(controller->ArmMask().Mask(0) & 0xCu, 0xCu);
}

// The whole road as the program runs it: bytes on the MIDI port, the
// receiver task, the machine-control queue and task, the controller.
TEST_F(MachineControlTest, TasksCarryMMCFromThePortToTheController) {
  setenv("MORVU_SERIAL_PORTS", "", 1);
  RTXCommPort::Init();
  auto* port = dynamic_cast<RTXDummyPort*>(RTXCommPort::GetPort(6, 19, 3, 0, 0));
  ASSERT_NE(port, nullptr);
  port->Reset();
  receiver = std::make_unique<MIDIReceiver>(port);
  receiver->EnableMMC(1);
  ASSERT_EQ(receiver->Schedule(), B_OK);
  ASSERT_EQ(mmc->Schedule(), B_OK);
  auto send = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) ASSERT_EQ(port->ReceiverAdd(static_cast<unsigned short>(0x0100 | b)), 0);
    for (int i = 0; i < 20 && port->ReceiveCount() > 0; ++i) StepTicks(1);
    StepTicks(2);
  };
  send({0xF0, 0x7F, 0x7F, 0x06, 0x02, 0xF7});
  EXPECT_EQ(controller->State(), Controller::kPlaying);
  send({0xF8, 0xF0, 0x7F, 0x7F, 0x06, 0x01, 0xF7});
  EXPECT_EQ(controller->State(), Controller::kStopped);
  send({0xF0, 0x7F, 0x7F, 0x06, 0x44, 0x06, 0x01, 0x00, 0x00, 0x07, 0x00, 0x00, 0xF7});
  EXPECT_EQ(controller->CurSample(), At(7));
  receiver.reset();
  mmc.reset();
  RTXCommPort::Quit();
}

}  // namespace
}  // namespace miditest
