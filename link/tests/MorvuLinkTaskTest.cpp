// The link task without its thread: the slave table and track mapping, the
// status exchange between a slave's answer and the master's copy, the
// dispatcher's gate, the tick's lost slaves and the transmitter's polling,
// on the transport tests' controller in Virtual time. Both roles are played
// by the one link of the process, switched between the steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "RTXQueue.h"
#include "RTXSystem.h"
#include "tests/support/TransportFixture.h"
#include "engine/QD6.h"
#include "iface/Archiver.h"
#include "iface/MorvuLinkBlock.h"
#include "model/NPEData.h"
#include "model/Song.h"
#include "iface/MorvuLink.h"
#include "tests/support/FramePort.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"
#include "link/MorvuLinkTransmitter.h"
#include "rembus/RemoteBusLink.h"
#include "rembus/RemoteBusReceiver.h"

namespace morvu_link_task_test {

namespace {

using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;

using linktest::FramePort;

// How long time may run, in real time, for a call on another thread that
// sleeps or waits on the clock: a tick count ran out on a loaded machine
// before that thread had begun its wait, which then never ended.
constexpr auto kStepBound = std::chrono::seconds(120);

class LinkTaskTest : public controltest::TransportTest {
 protected:
  // Time runs a tick at a time until `done`; false when the bound passed.
  template <class Done>
  bool StepUntil(Done done) {
    auto const deadline = std::chrono::steady_clock::now() + kStepBound;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      StepTicks(1);
    }
    return true;
  }
  // No quiet-period save within a case: its wait for the slaves holds the
  // link's sync semaphore while the clock stands between steps, so a send
  // from the test's thread (a mark) waited on it for ever, and a wait for
  // the slaves on another thread until the step bound ran out. How many
  // ticks a case runs, and so whether the save came, hung on the load.
  void BeforeStart() override { controller->Prefs()->SaveStateDelay(24 * 3600); }
  void SetUp() override {
    TransportTest::SetUp();
    link = std::make_unique<MorvuLinkTask>();
    tx = std::make_unique<MorvuLinkTransmitter>(&port);
    // The first tick saves at once when there is something to save: here,
    // with the link idle, so that it waits for no slave.
    StepTicks(1);
  }
  void TearDown() override {
    // The controller's tick calls the link (its quiet-period save waits for
    // the slaves, 8 s at most): the link stops waiting for slaves, a wait begun runs out
    // on the clock, and the controller goes before the link.
    link->Polling(0);
    link->SelectIdleMode();
    StepTicks(10 * 291);
    delete controller;
    controller = nullptr;
    tx.reset();
    link.reset();
    TransportTest::TearDown();
  }
  // The link on: a slave's switch (the master's would scan), then the role.
  // The slave's switch waits on the engine's clock: time runs meanwhile.
  void LinkOn(bool master) {
    std::atomic<int> result{-1};
    std::thread command([&] { result = controller->MorvuLinkFlag(1, 0); });
    EXPECT_TRUE(StepUntil([&] { return result.load() >= 0; }));
    command.join();
    ASSERT_EQ(result.load(), 0);
    ASSERT_NE(controller->MorvuLinkFlag(), 0);
    if (master) link->SelectMasterMode();
  }
  // What the link queued for sending, sent.
  std::vector<std::vector<unsigned char>> Sent() {
    RTXMessage m{};
    while (tx->Queue()->ReceiveMessage(m, -1) == 0) tx->Turn(MorvuLinkTransmitter::PacketOf(m));
    return port.Frames();
  }
  // A frame off the line, as the receiver's assembler hands it on.
  void Receive(std::vector<unsigned char> const& frame) {
    MorvuLinkPacket p;
    for (unsigned char b : frame) p.AddByte(b, nullptr);
  }
  static std::vector<unsigned char> Framed(MorvuLinkPacket p) {
    p.ComputeChecksum();
    return std::vector<unsigned char>(p.Data(), p.Data() + p.PacketSize());
  }
  static std::vector<unsigned char> Poll(int unit, bool meters) {
    MorvuLinkPacket p(static_cast<unsigned char>(unit), mvlink::kPollSlave);
    p.SetData8(0x33);
    p.SetData8(meters ? 1 : 0);
    return Framed(p);
  }

  // A received command carried out in the link task (here on a thread of
  // its own while time runs): its result, and the link status it leaves.
  int Execute(MorvuLinkPacket p) {
    p.ComputeChecksum();
    MorvuLinkPacket received;
    for (int i = 0; i < p.PacketSize(); ++i) received.Data()[i] = p.Data()[i];
    std::atomic<int> result{-99};
    std::atomic<bool> done{false};
    std::thread task([&] {
      result = link->ProcessPacket(received);
      link->Status(result != 0 ? MorvuLinkTask::kFailed : MorvuLinkTask::kDone);
      done = true;
    });
    EXPECT_TRUE(StepUntil([&] { return done.load(); }));
    task.join();
    return result.load();
  }
  // A packet that waits for nothing, handled on the test's thread with the
  // clock standing: a scan's timed wait cannot run out while it is handled.
  int ExecuteNow(MorvuLinkPacket p) {
    p.ComputeChecksum();
    MorvuLinkPacket received;
    for (int i = 0; i < p.PacketSize(); ++i) received.Data()[i] = p.Data()[i];
    int const result = link->ProcessPacket(received);
    link->Status(result != 0 ? MorvuLinkTask::kFailed : MorvuLinkTask::kDone);
    return result;
  }
  // The master in broadcast mode with unit 1 on the link.
  void MasterWithOneSlave() {
    LinkOn(true);
    link->SlaveActive(1, true);
    link->InsertActiveSlave(1);
    link->StoreNumLogicalTracksForSlave(1, 24);
    link->Polling(1);
  }
  unsigned long Counter() {
    unsigned long c = 0;
    theQD6->ReadCounter(&c);
    return c & 0xFFFFFF;
  }
  static unsigned long Word(std::vector<unsigned char> const& f, size_t at) {
    return f[at] | f[at + 1] << 8 | f[at + 2] << 16 | static_cast<unsigned long>(f[at + 3]) << 24;
  }

  FramePort port;
  std::unique_ptr<MorvuLinkTask> link;
  std::unique_ptr<MorvuLinkTransmitter> tx;
};

TEST_F(LinkTaskTest, TheSlaveTableStaysSortedAndMapsTracksToUnits) {
  link->SlaveActive(1, true);
  link->SlaveActive(3, true);
  link->FindLowestActiveSlave();
  link->StoreNumPhysicalTracksForSlave(3, 24, 1);
  link->StoreNumLogicalTracksForSlave(3, 24);
  link->SlaveActive(2, true);
  link->InsertActiveSlave(2);
  link->InsertActiveSlave(2);  // already there: nothing changes
  MorvuLinkTask::SlaveEntry e[4];
  for (int i = 0; i < 4; ++i) ASSERT_EQ(link->LowestActiveSlave(i, &e[i]), 0);
  EXPECT_EQ(e[0].unit, 1);
  EXPECT_EQ(e[1].unit, 2);
  EXPECT_EQ((std::vector<int>{e[1].physical, e[1].logical, e[1].interleave}),
            (std::vector<int>{0, 0, 1}));
  EXPECT_EQ((std::vector<int>{e[2].unit, e[2].physical, e[2].logical}),
            (std::vector<int>{3, 24, 24}))
      << "unit 3 moved up with its counts";
  EXPECT_EQ(e[3].unit, 0);
  EXPECT_EQ(link->LowestActiveSlave(7, &e[0]), 1);
  EXPECT_EQ(link->ActiveSlave(0), -1);
  EXPECT_EQ(link->ActiveSlave(8), -1);
  EXPECT_EQ(link->ActiveSlave(4), 0);
  EXPECT_EQ(theMorvuLink->ActiveSlave(2), 2) << "the layers below see the same table";

  // Off, the link maps nothing.
  int out = 0;
  EXPECT_EQ(link->WhichSlave(30, out), 0);
  EXPECT_EQ(link->ActiveSlaveNumPhysicalTracks(1), -1);

  LinkOn(true);
  link->ResetSlaveStatus();
  for (int u : {1, 2}) {
    link->SlaveActive(u, true);
    link->InsertActiveSlave(u);
    link->StoreNumPhysicalTracksForSlave(u, 24, 1);
  }
  // The slaves' tracks follow those the master shows of its own.
  int const own = controller->NumViewableTracks();
  struct {
    int track, unit, out;
  } const cases[] = {
      {own + 6, 1, 6}, {10, 0, -1}, {own + 30, 2, 6}, {own + 48, 0, -1}, {-1, 0, -1}};
  for (auto const& c : cases) {
    EXPECT_EQ(link->WhichSlave(c.track, out), c.unit) << c.track;
    EXPECT_EQ(out, c.out) << c.track;
  }
  EXPECT_EQ(link->CumulativeNumPhysicalSlaveTracks(2), 24);
  EXPECT_EQ(link->CumulativeNumPhysicalSlaveTracks(3), -1);
}

// A one-board master holds 24 tracks, its engine's masks 48 wide: track 25
// of the linked system is the slave's track 1, and a track key for it goes
// to the slave.
TEST_F(LinkTaskTest, AOneBoardMastersTrack25IsArmedOnItsSlave) {
  MasterWithOneSlave();
  link->StoreNumPhysicalTracksForSlave(1, 48, 1);
  ControllerLink::PhysMask own;
  for (int t = 0; t < 24; ++t) own.SetTrack(t);
  theQD6->InstalledTracksMask(own);
  ASSERT_EQ(controller->NumPhysicalTracks(), 24);
  int out = -1;
  EXPECT_EQ(link->WhichSlave(24, out), 1);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(link->WhichSlave(23, out), 0) << "the master's own";
  int handled = 0;
  link->TrackArm(25, &handled);
  EXPECT_EQ(handled, 1);
  auto const frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], 1) << "to the slave";
  EXPECT_EQ(frames[0][1], mvlink::kTrackArm);
  EXPECT_EQ(frames[0][3], 1) << "its track 2";
  handled = 1;
  link->TrackArm(3, &handled);
  EXPECT_EQ(handled, 0) << "the master arms its own";
  EXPECT_TRUE(Sent().empty());
}

// The network link's status reply shows the slaves' tracks where the
// display shows them: by default the first slave above this unit's own.
TEST_F(LinkTaskTest, TheSlavesMasksGoWhereTheDisplayShowsThem) {
  LinkOn(true);
  for (int u : {1, 2, 3}) {
    link->SlaveActive(u, true);
    link->InsertActiveSlave(u);
    for (int k = 0; k < MorvuLinkSlaveStatus::kMasks; ++k)
      link->SlaveStatus(u).SetMask(k, static_cast<uint32_t>(u << 8 | k));
  }
  auto place = [&] {
    ControllerLink::PhysMask first[ControllerLink::kSlaveMaskKinds];
    ControllerLink::PhysMask second[ControllerLink::kSlaveMaskKinds];
    first[0].Mask(0, 0xAAAA);
    link->GetSlaveTrackMasks(first, second);
    std::vector<unsigned long> words;
    for (int k : {MorvuLinkSlaveStatus::kArm, MorvuLinkSlaveStatus::kEdit})
      for (auto const* set : {first, second})
        words.push_back(set[k].Mask(0)), words.push_back(set[k].Mask(1));
    return words;
  };
  // first[arm] 0-23, 24-47, second[arm] ..., then the same for edit.
  EXPECT_EQ(place(), (std::vector<unsigned long>{0xAAAA, 0, 0x100, 0, 0, 0, 0x109, 0}));
  for (int u : {1, 2, 3}) link->StoreNumPhysicalTracksForSlave(u, 24, 1);
  int32_t const manly = MORVU_kp4ManlyFlag;
  MORVU_kp4ManlyFlag = 1;
  controller->ToggleTracks49_96Flag(0);
  Settle();
  MORVU_kp4ManlyFlag = manly;
  ASSERT_NE(controller->Tracks49_96Flag(), 0);
  EXPECT_EQ(place(), (std::vector<unsigned long>{0x200, 0, 0x300, 0, 0x209, 0, 0x309, 0}))
      << "tracks 49-96: the second and third slaves";
}

TEST_F(LinkTaskTest, EachSlaveLearnsItsFirstTrackAndTheViewableTracksStopAt96) {
  LinkOn(true);
  int const counts[] = {24, 16, 24, 24};
  for (int u = 1; u <= 4; ++u) {
    link->SlaveActive(u, true);
    link->InsertActiveSlave(u);
    link->StoreNumLogicalTracksForSlave(u, counts[u - 1]);
  }
  int const own = controller->NumViewableTracks();
  link->SetSlavesFirstTrack();
  auto const frames = Sent();
  ASSERT_EQ(frames.size(), 4u);
  int first = own;
  for (int u = 1; u <= 4; ++u) {
    auto const& f = frames[static_cast<size_t>(u - 1)];
    EXPECT_EQ(f[0], u);
    EXPECT_EQ(f[1], mvlink::kSetParameter);
    EXPECT_EQ(f[3], 55);
    EXPECT_EQ(f[4] | f[5] << 8, first) << u;
    EXPECT_EQ(f[8], counts[u - 1]) << u;
    first += counts[u - 1];
  }
  EXPECT_EQ(link->LinkViewableTracks(), first > 96 ? 96 : first);
  EXPECT_EQ(link->LinkViewableTracks(), 96) << own << " of the master's own and 88 more";
  int out = -1;
  EXPECT_EQ(link->GetSlaveIDFromTrack(own + 30, out), 2);
  EXPECT_EQ(out, 6);
}

// A slave's answer with its track count can be lost on a shared line: the
// master asks again instead of mapping the slave's tracks on a count of 0.
TEST_F(LinkTaskTest, ASlaveWhoseTrackCountIsLostIsAskedAgainBeforeItsTracksAreMapped) {
  LinkOn(true);
  link->SlaveActive(1, true);
  link->InsertActiveSlave(1);
  std::atomic<bool> done{false};
  std::thread master([&] {
    link->ConfigureBroadcastMode();
    done = true;
  });
  int requests = 0;
  std::vector<std::vector<unsigned char>> mapped;
  for (int i = 0; i < 40000 && !done.load(); ++i) {
    StepTicks(1);
    for (auto const& f : Sent()) {
      if (f[1] == mvlink::kLogicalTrackCount && ++requests == 2) {
        // The second request is answered: status idle, flag 0x08 and the count.
        MorvuLinkPacket a(0, mvlink::kSlaveStatus);
        a.SetData8(0x33);
        a.SetData8(1);
        a.SetData8(MorvuLinkTask::kIdle);
        a.SetData8(0x08);
        a.SetData8(40);
        Receive(Framed(a));
      }
      if (f[1] == mvlink::kSetParameter && f[3] == 55) mapped.push_back(f);
    }
  }
  master.join();
  for (auto const& f : Sent())
    if (f[1] == mvlink::kSetParameter && f[3] == 55) mapped.push_back(f);
  EXPECT_EQ(requests, 2) << "asked again once, then answered";
  ASSERT_EQ(mapped.size(), 1u);
  EXPECT_EQ(mapped[0][0], 1);
  EXPECT_EQ(mapped[0][8], 40) << "mapped on the count the slave gave";
  EXPECT_EQ(link->ActiveSlaveNumLogicalTracks(1), 40);
}

TEST_F(LinkTaskTest, ASlavesStatusReachesTheMastersCopyAndACompletionIsReportedOnce) {
  LinkOn(false);
  link->Status(MorvuLinkTask::kDone);
  link->RealignCounter(0x123456);
  link->RealignSample(0x7654321);
  Receive(Poll(1, true));
  auto answers = Sent();
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(link->Status(), MorvuLinkTask::kIdle) << "reported: done with";
  Receive(Poll(1, false));
  auto const second = Sent();
  ASSERT_EQ(second.size(), 1u);
  std::vector<unsigned char> const& a = answers[0];
  EXPECT_EQ(a[0], 0) << "to the master";
  EXPECT_EQ(a[1], mvlink::kSlaveStatus);
  EXPECT_EQ(a[3], 0x33) << "the poll counter echoed";
  EXPECT_EQ(a[4], 1) << "the unit";
  EXPECT_EQ(a[5] & 0x1F, MorvuLinkTask::kDone);
  EXPECT_EQ(second[0][5] & 0x1F, MorvuLinkTask::kIdle) << "and idle on the next poll";
  EXPECT_EQ(a[2], 2 + 4 + 30 + 48 + 8) << "masks, meters and the realignment data";
  EXPECT_EQ(second[0][2], 2 + 4 + 30) << "the latched values go with one answer only";

  // The master takes the answer: the slave becomes active while the
  // transmitter waits for it, and the realignment gives the bias.
  link->SelectMasterMode();
  link->RealignCounter(0x123450);
  tx->WaitingForAckFlag(1);
  Receive(a);
  EXPECT_TRUE(link->SlaveActive(1));
  EXPECT_EQ(link->SlaveCount(), 1);
  EXPECT_EQ(link->ActiveSlave(1), 1);
  EXPECT_EQ(link->SlaveStatus(1).Status() & 0x1F, static_cast<unsigned>(MorvuLinkTask::kDone));
  EXPECT_EQ(link->SlaveStatus(1).ScanCount(), 1u);
  int const flag = theMorvuLink->RealignMessageFlag();
  EXPECT_EQ(flag & 0xFF, 1);
  EXPECT_EQ(flag >> 8, -6) << "the master's counter is 6 behind the slave's";
}

// A failed command and the master's wait marker queued right behind it,
// both carried out before the next poll: the failure is reported first and
// the marker's completion at the poll after, so the master's wait ends in
// "command failed" rather than in success.
TEST_F(LinkTaskTest, AFailureIsReportedBeforeTheWaitMarkerBehindIt) {
  LinkOn(false);
  auto statusOfNextPoll = [&] {
    Receive(Poll(1, false));
    auto const answers = Sent();
    return answers.size() == 1 ? answers[0][5] & 0x1F : -1;
  };
  link->Handle(1, new MorvuLinkPacket(0, 70));  // unknown: refused
  ASSERT_EQ(link->Status(), MorvuLinkTask::kFailed);
  MorvuLinkPacket const marker(0, mvlink::kWaitForSlaves);
  Receive(Framed(marker));  // queued by the dispatcher
  link->Handle(1, new MorvuLinkPacket(marker));
  MorvuLinkPacket const cleared(0, mvlink::kClearLocates);
  link->Handle(1, new MorvuLinkPacket(cleared));
  EXPECT_EQ(statusOfNextPoll(), MorvuLinkTask::kFailed);
  EXPECT_EQ(statusOfNextPoll(), MorvuLinkTask::kWaitDone);
  EXPECT_EQ(statusOfNextPoll(), MorvuLinkTask::kIdle);

  // Without a failure the marker's completion goes with the next poll.
  link->Handle(1, new MorvuLinkPacket(cleared));
  link->Handle(1, new MorvuLinkPacket(marker));
  EXPECT_EQ(statusOfNextPoll(), MorvuLinkTask::kWaitDone);
  EXPECT_EQ(statusOfNextPoll(), MorvuLinkTask::kIdle);
}

TEST_F(LinkTaskTest, TheDispatcherRefusesWhatTheLinkCannotTakeYet) {
  // Off: a transport command is refused, configuration passes to the task.
  MorvuLinkPacket play(0, mvlink::kSynchronousPlay);
  Receive(Framed(play));
  EXPECT_EQ(link->Status(), MorvuLinkTask::kIdle);
  MorvuLinkPacket scan(0, mvlink::kScanAllSlaves);
  scan.SetData8(0);
  scan.SetData16(static_cast<unsigned>(MorvuLinkTask::CurrentVersion()));
  Receive(Framed(scan));
  EXPECT_EQ(link->Status(), MorvuLinkTask::kQueued);
  // For another unit: dropped without a word.
  link->Status(MorvuLinkTask::kIdle);
  LinkOn(false);
  Receive(Poll(5, false));
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(link->Status(), MorvuLinkTask::kIdle);
}

TEST_F(LinkTaskTest, APolledSlaveThatFallsSilentIsRepolledThenDroppedByTheTick) {
  LinkOn(true);
  for (int u : {2, 5}) {
    link->SlaveActive(u, true);
    link->InsertActiveSlave(u);
  }
  link->Polling(1);
  EXPECT_EQ(tx->Turn(nullptr), 33333) << "30 polls a second";
  auto frames = port.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], 2);
  EXPECT_EQ(frames[0][1], mvlink::kPollSlave);
  EXPECT_EQ(tx->WaitingForAckFlag(), 1);
  // A tenth of the time-out: polled again; then again at each tenth.
  StepMicros(100000);
  tx->Turn(nullptr);
  EXPECT_EQ(port.Frames().size(), 1u);
  tx->Turn(nullptr);
  EXPECT_TRUE(port.Frames().empty()) << "once a tenth";
  StepMicros(900000);
  tx->Turn(nullptr);
  EXPECT_EQ(tx->PollTimeoutID(), 2);
  EXPECT_EQ(tx->WaitingForAckFlag(), 0);
  // The tick drops it and tells the user; the next poll is unit 5's.
  link->Tick();
  EXPECT_FALSE(link->SlaveActive(2));
  EXPECT_EQ(link->SlaveCount(), 1);
  EXPECT_EQ(theMorvuLink->TimeoutMask(), 2);
  EXPECT_EQ(tx->PollTimeoutID(), -1);
  tx->Turn(nullptr);
  frames = port.Frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][0], 5);
}

// The start count and stop position the master sends are the ones it uses
// itself, far enough ahead for the slaves; inside a link command nothing
// goes out.
TEST_F(LinkTaskTest, TheMastersTransportCommandsCarryTheCountAndPositionItUses) {
  MasterWithOneSlave();
  ASSERT_EQ(controller->SampleRate(), 48000);
  unsigned long start = controltest::kNow;
  ASSERT_EQ(link->SynchronousPlay(1, &start, 1), 0);
  EXPECT_GE(QD6::SubtractCounters(start, Counter()), 4800) << "a tenth of a second ahead";
  auto frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], mvlink::kSynchronousPlay);
  EXPECT_EQ(frames[0][2], 2 + 6);
  EXPECT_EQ(frames[0][3], 1) << "forward";
  EXPECT_EQ(Word(frames[0], 4), start);
  EXPECT_EQ(frames[0][8], 1) << "the abort-record flag";

  // Too close: refused, nothing sent; the headroom itself is enough.
  unsigned long close = (Counter() + 4000) & 0xFFFFFF;
  EXPECT_EQ(link->SynchronousPlay(1, &close, 0), 1);
  EXPECT_TRUE(Sent().empty());
  unsigned long enough = (Counter() + 4800) & 0xFFFFFF;
  EXPECT_EQ(link->SynchronousPlay(1, &enough, 0), 0);
  EXPECT_EQ(Sent().size(), 1u);
  {
    MorvuLinkBlock scope;
    unsigned long inside = controltest::kNow;
    link->SynchronousPlay(1, &inside, 0);
    EXPECT_EQ(link->WaitForSlaves(2, 0), 0);
    EXPECT_TRUE(Sent().empty()) << "a nested operation is not forwarded";
  }

  // A stop at once from playing forward: the headroom ahead, the caller's
  // position moved to it.
  SampleNumber const cur = controller->CurSample();
  SampleNumber stop = SampleNumber::Immediate();
  link->SynchronousStop(&stop);
  EXPECT_GE(stop.Sample() - cur.Sample(), 4800);
  frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][1], mvlink::kSynchronousStop);
  EXPECT_EQ(Word(frames[0], 3), static_cast<unsigned long>(stop.Sample() & 0xFFFFFFFF));
  EXPECT_EQ(frames[0][7], static_cast<unsigned>(stop.Sample() >> 32));

  // Positions and offsets on the wire.
  link->PauseQD6(SampleNumber::Immediate(), 1);
  link->SlipDelta(-17, 1);
  link->MoveAudio(SampleNumber(-40));
  frames = Sent();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(Word(frames[0], 3), 0xFFFFFFFFul);
  EXPECT_EQ(frames[0][8], 0xFF) << "Immediate keeps its high byte";
  EXPECT_EQ(static_cast<int32_t>(Word(frames[1], 3)), -1) << "-17 samples in units of 16";
  EXPECT_EQ(static_cast<int32_t>(Word(frames[2], 3)), -2);
}

// A slave executes each command through the controller; a command it does
// not know, or one only the packet layer handles, fails with 42 and the
// status the master's wait turns into 43.
TEST_F(LinkTaskTest, ASlaveCarriesOutTheMastersCommandsAndRefusesUnknownOnes) {
  LinkOn(false);
  for (int command : {70, int{mvlink::kHeartbeat}, int{mvlink::kPollSlave}}) {
    EXPECT_EQ(Execute(MorvuLinkPacket(0, static_cast<unsigned char>(command))), 42) << command;
    EXPECT_EQ(link->Status(), MorvuLinkTask::kFailed);
  }

  // A locate point from the master: MARK OUT by its id -2.
  SampleNumber const out = controltest::At(12.5);
  MorvuLinkPacket mark(0, mvlink::kSetParameter);
  mark.SetData8(22);
  mark.SetData32(static_cast<unsigned long>(out.Sample() & 0xFFFFFFFF));
  mark.SetData8(0xFE);
  char const name[10] = {};
  mark.SetData(name, 10);
  mark.SetData8(static_cast<unsigned>(out.Sample() >> 32));
  EXPECT_EQ(Execute(mark), 0);
  EXPECT_EQ(controller->MarkOut(), out);

  struct {
    int param;
    unsigned long value;
  } const settings[] = {{29, 200}, {55, 96}, {70, 1}, {54, 0xECEC0001}};
  for (auto const& k : settings) {
    MorvuLinkPacket p(0, mvlink::kSetParameter);
    p.SetData8(static_cast<unsigned>(k.param));
    p.SetData32(k.value);
    if (k.param == 55) p.SetData32(48);
    EXPECT_EQ(Execute(p), 0) << k.param << ": success, known or not";
  }
  // Offsets in units of 16 samples beyond what an int of samples holds
  // are taken at its limits.
  for (unsigned long units : {0x9D9D9D9Dul, 0x7FFFFFFFul}) {
    MorvuLinkPacket slip(0, mvlink::kSlipDelta);
    slip.SetData32(units);
    slip.SetData8(1);
    EXPECT_EQ(Execute(slip), 0) << units;
  }
  int const most = RTXMemory::InstalledMemory() <= 16UL * 1024 * 1024 ? 10 : 99;
  EXPECT_EQ(controller->Song()->UndoDimension(), most);
  EXPECT_EQ(link->FirstTrack(), 0) << "a first track past 95 is the first";
  EXPECT_EQ(link->LinkViewableTracks(), 48);

  // A start count passes through the realign bias (24 bits, past the
  // wrap), and the engine is started on it.
  link->RealignBias(3);
  EXPECT_EQ(link->Realign(0xFFFFFE, "PLAY"), 1ul);
  MorvuLinkPacket play(0, mvlink::kSynchronousPlay);
  play.SetData8(1);
  play.SetData32((Counter() + 0x2000) & 0xFFFFFF);  // no flags byte: a short frame is whole
  recorder->calls.clear();
  EXPECT_EQ(Execute(play), 0);
  EXPECT_NE(std::find(recorder->calls.begin(), recorder->calls.end(), "Go FOR"),
            recorder->calls.end());
  link->RealignBias(0);

  // A cue of the slaves locates; a track arm of one byte only arms.
  SampleNumber const there = controltest::At(4);
  MorvuLinkPacket cue(0, mvlink::kCueSlaves);
  cue.SetData32(static_cast<unsigned long>(there.Sample() & 0xFFFFFFFF));
  EXPECT_EQ(Execute(cue), 0);
  EXPECT_EQ(controller->CurSample(), there);
  MorvuLinkPacket arm(0, mvlink::kTrackArm);
  arm.SetData8(3);
  EXPECT_EQ(Execute(arm), 0);
  EXPECT_NE(controller->ArmMask().Track(3), 0);
  EXPECT_EQ(controller->MarkIn().IsInvalid(), true) << "no marker: the marks stay";
}

// MARK IN, MARK OUT and the reference mark go to the slaves as locate
// points; a mark made while a transport action is in hand goes at its end,
// and a removed mark sends nothing. A slave carrying the frames out holds
// the master's marks.
TEST_F(LinkTaskTest, TheMastersMarksReachItsSlaves) {
  MasterWithOneSlave();
  ASSERT_TRUE(link->IsBroadcastMode());
  Sent();
  auto marks = [&] {
    std::vector<std::vector<unsigned char>> out;
    for (auto& f : Sent())
      if (f[1] == mvlink::kSetParameter && f[3] == 22) out.push_back(f);
    return out;
  };
  SampleNumber const in = controltest::At(2), out = controltest::At(6.5), ref = controltest::At(3);
  controller->MarkIn(in);
  controller->MarkOut(out);
  controller->MarkRef(ref);
  std::vector<std::vector<unsigned char>> frames = marks();
  ASSERT_EQ(frames.size(), 3u);
  // The id byte after the low word: 0xFF IN, 0xFE OUT, 0xFD the reference.
  unsigned char const ids[] = {0xFF, 0xFE, 0xFD};
  SampleNumber const at[] = {in, out, ref};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(frames[i][8], ids[i]) << i;
    EXPECT_EQ(Word(frames[i], 4), static_cast<unsigned long>(at[i].Sample() & 0xFFFFFFFF)) << i;
  }

  controller->MarkIn(SampleNumber::Invalid());
  EXPECT_TRUE(marks().empty()) << "a removal is the master's own";
  controller->MarkIn(in);
  frames.push_back(marks().at(0));

  // During a transport action MARK OUT waits; the reference mark does not.
  SampleNumber const later = controltest::At(8);
  link->AutoMarkInOutBlockFlag(1);
  controller->MarkOut(later);
  controller->MarkRef(controltest::At(4));
  std::vector<std::vector<unsigned char>> const during = marks();
  ASSERT_EQ(during.size(), 1u);
  EXPECT_EQ(during[0][8], 0xFD);
  EXPECT_NE(link->AutoMarkInOutPendingFlag(), 0);
  std::atomic<bool> stopped{false};
  std::thread stop([&] {
    controller->Stop();
    stopped = true;
  });
  EXPECT_TRUE(StepUntil([&] { return stopped.load(); }));
  stop.join();
  ASSERT_TRUE(stopped.load());
  std::vector<std::vector<unsigned char>> after = marks();
  ASSERT_EQ(after.size(), 1u) << "the stop sends what waited";
  EXPECT_EQ(after[0][8], 0xFE);
  EXPECT_EQ(Word(after[0], 4), static_cast<unsigned long>(later.Sample() & 0xFFFFFFFF));
  EXPECT_EQ(link->AutoMarkInOutBlockFlag(), 0);
  EXPECT_EQ(link->AutoMarkInOutPendingFlag(), 0);
  frames.push_back(during[0]);
  frames.push_back(after[0]);

  // The slave, its marks elsewhere, takes the frames in order.
  controller->MarkIn(controltest::At(1));
  controller->MarkOut(controltest::At(9));
  controller->MarkRef(controltest::At(5));
  link->SelectSlaveMode();
  for (auto const& f : frames) {
    MorvuLinkPacket p;
    std::copy(f.begin(), f.end(), p.Data());
    p.StreamCount(f[2] + 1u);
    EXPECT_EQ(Execute(p), 0);
  }
  EXPECT_EQ(controller->MarkIn(), in);
  EXPECT_EQ(controller->MarkOut(), later);
  EXPECT_EQ(controller->MarkRef(), controltest::At(4));
}

// The master's wait ends when every polled slave has worked through the
// marker; a failure a slave reported on the way, even before the wait
// began, makes it 43, and a slave that never answers makes it 38.
TEST_F(LinkTaskTest, TheWaitForTheSlavesReportsTheirFailureAndItsTimeOut) {
  MasterWithOneSlave();
  EXPECT_EQ(tx->Turn(nullptr), 33333);
  port.Frames();  // the poll of unit 1
  auto status = [&](int value) {
    MorvuLinkPacket p(0, mvlink::kSlaveStatus);
    p.SetData8(0x33);
    p.SetData8(1);
    p.SetData8(static_cast<unsigned>(value));
    p.SetData8(1);
    Receive(Framed(p));
  };
  // The wait on a thread of its own: once its marker is queued, `during`
  // plays the slave, then time runs until the wait ends.
  auto wait = [&](int seconds, auto during) {
    std::atomic<int> result{-1};
    std::thread master([&] { result = link->WaitForSlaves(seconds, 0); });
    auto const queued = std::chrono::steady_clock::now() + kStepBound;
    while (tx->Queue()->MessageCount() == 0 && result.load() < 0 &&
           std::chrono::steady_clock::now() < queued)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    during();
    EXPECT_TRUE(StepUntil([&] { return result.load() >= 0; }));
    master.join();
    Sent();
    return result.load();
  };
  status(MorvuLinkTask::kIdle);
  ASSERT_EQ(link->SlaveStatus(1).ScanCount(), 1u) << "the master takes the answer";
  EXPECT_EQ(wait(2, [&] { status(MorvuLinkTask::kWaitDone); }), 0);
  status(MorvuLinkTask::kFailed);  // a command that failed before the wait
  EXPECT_EQ(link->CommandErrorFlag(), 1);
  EXPECT_EQ(wait(2, [&] { status(MorvuLinkTask::kWaitDone); }), 43);
  EXPECT_EQ(wait(2, [] {}), 38);
}

// An edit reaches the slaves with its positions and parameters; a paste
// carries at most 11 points, the high bytes of all positions at the end. A
// slave whose undo step is not the master's refuses it.
TEST_F(LinkTaskTest, EditsAndUndoStepsGoToTheSlavesAsTheMasterMadeThem) {
  MasterWithOneSlave();
  NPEData npe;
  SampleNumber const from(0x123456789LL), to(0x0FEDCBA98LL);
  npe.FromStart(from);
  npe.FromEnd(SampleNumber(from.Sample() + 48000));
  npe.FromRef(from);
  npe.ToStart(to);
  for (int i = 0; i < 20; ++i) npe.AddPoint(SampleNumber(0x100000000LL + i * 1000), i % 3);
  ASSERT_EQ(npe.PointCount(), 20);
  PhysMask upper;
  upper.SetTrack(24 + 4);  // the slave's fifth track
  link->FromTracksMask(upper);
  link->ToTracksMask(upper);
  link->Edit(4, &npe);
  auto frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  std::vector<unsigned char> const& f = frames[0];
  EXPECT_EQ(f[1], mvlink::kEditSlaves);
  EXPECT_EQ(f[3], 4) << "paste";
  EXPECT_EQ(f[4] | f[5] << 8 | f[6] << 16, 1 << 4) << "the slave's own track 5";
  EXPECT_EQ(f[4 + 6] | f[5 + 6] << 8 | f[6 + 6] << 16, 1 << 4);
  size_t const fields = 3 + 1 + 12 + 1 + 16 + 2 + 4 + 2 + 4 + 2 + 4 + 4;
  EXPECT_EQ(Word(f, 3 + 1 + 12 + 1), 0x23456789ul) << "from start, low word";
  EXPECT_EQ(f[fields], 11) << "points sent";
  size_t const highs = fields + 1 + 11 * 5;
  EXPECT_EQ(f[highs], 1) << "from start's high byte";
  EXPECT_EQ(f[highs + 3], 0) << "to start's";
  EXPECT_EQ(f[highs + 4], 1) << "the first point's";
  EXPECT_EQ(f[2] + 2u, highs + 4 + 11 + 1) << "and nothing more but the checksum";
  link->Edit(4, &npe);
  frames = Sent();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0][4], 0) << "the slaves' masks are used up by the edit";

  // On a slave: an undo whose operation differs from the master's is not done.
  link->SelectSlaveMode();
  controller->Song()->UndoDimension(4);
  int const own = controller->Song()->UndoOperation(controller->Song()->UndoLevel());
  MorvuLinkPacket undo(0, mvlink::kUndoSlave);
  undo.SetData8(0);
  undo.SetData8(static_cast<unsigned>(own + 1));
  EXPECT_EQ(Execute(undo), -1);
  EXPECT_EQ(link->Status(), MorvuLinkTask::kFailed);
  controller->Song()->UndoDimension(0);
  EXPECT_EQ(Execute(undo), 0) << "no undo levels: nothing to do";
}

}  // namespace

namespace broadcast {

// SET_PARAMETER ids of broadcast mode's shared settings, -1 where the
// master waits for the slaves between two groups.
std::vector<int> const kGroups = {
    20, 21, 0,  1,  2,  -1, 3,  4,  5,  6,  7,  9,  10, 11, -1, 12, 13, 14, 15, 16, -1, 24, 25,
    26, 27, 29, -1, 28, 28, 58, -1, 31, 32, 33, 34, 35, -1, 36, 37, 38, 39, 40, -1, 41, 42, 43,
    44, 45, -1, 46, 47, 48, 49, 50, -1, 22, 22, 22, 51, 30, -1, 52, 53, 54, 56, 57, 59, -1};

}  // namespace broadcast

// Back from solo mode after an undo made there, the master's broadcast
// mode resets the slaves' undo and copies its settings group by group;
// a slave carrying out those frames ends with the master's settings.
TEST_F(LinkTaskTest, BroadcastModeCopiesTheMastersSettingsToTheSlaves) {
  MasterWithOneSlave();
  std::atomic<int> solo{-1};
  std::thread soloing([&] { solo = link->ConfigureSoloMode(0); });  // it sleeps on the clock
  EXPECT_TRUE(StepUntil([&] { return solo.load() >= 0; }));
  soloing.join();
  ASSERT_EQ(solo.load(), 0);
  ASSERT_TRUE(link->IsSoloed());
  link->Undo(0, 0);  // done on the soloed master alone
  Sent();

  Song* song = controller->Song();
  song->PreRoll(7);
  song->BeatsPerBar(3);
  song->SyncOffset(controltest::At(1.5));
  song->SyncSignFlag(1);
  controller->Prefs()->WindRate(5);
  controller->Prefs()->SoloZoomAudio(1);
  SampleNumber const in = controltest::At(2);
  controller->MarkIn(in);

  std::atomic<bool> done{false};
  std::thread master([&] {
    link->ConfigureBroadcastMode();
    done = true;
  });
  std::vector<std::vector<unsigned char>> frames;
  for (int i = 0; i < 200000 && !done.load(); ++i) {
    StepTicks(1);
    for (auto& f : Sent()) frames.push_back(f);
  }
  master.join();
  for (auto& f : Sent()) frames.push_back(f);
  ASSERT_TRUE(done.load());
  EXPECT_FALSE(link->IsSoloMode());

  // What went out, in order: the mode packet with the reset-undo flag, the
  // reset of the slaves' undo, the groups, then the mapping, the slaves'
  // track names, digital routing on and a cue.
  std::vector<int> ids;
  std::vector<std::vector<unsigned char>> settings;
  int modeAt = -1, resetAt = -1, firstGroupAt = -1, mappedAt = -1, namesAt = -1, routingAt = -1,
      cueAt = -1;
  bool counting = false;  // the groups are over
  for (size_t i = 0; i < frames.size(); ++i) {
    auto const& f = frames[i];
    int const at = static_cast<int>(i);
    if (f[1] == mvlink::kModePacket && modeAt < 0) {
      modeAt = at;
      EXPECT_EQ(f[3], 0xFF);
      EXPECT_EQ(f[8], 1) << "the undo made in solo mode is reset on the slaves";
    }
    if (f[1] == mvlink::kResetUndo && resetAt < 0) resetAt = at;
    if (f[1] == mvlink::kSetParameter && f[3] == 55) {
      if (mappedAt < 0) mappedAt = at;
      continue;
    }
    if (f[1] == mvlink::kTrackNameRequest && namesAt < 0) namesAt = at;
    if (f[1] == mvlink::kDigitalRouting) {
      routingAt = at;
      EXPECT_EQ(f[3], 1);
    }
    if (f[1] == mvlink::kCueSlaves) cueAt = at;
    if (f[1] == mvlink::kLogicalTrackCount) counting = true;
    if (counting) continue;
    if (f[1] == mvlink::kSetParameter) {
      if (firstGroupAt < 0) firstGroupAt = at;
      ids.push_back(f[3]);
      settings.push_back(f);
    } else if (f[1] == mvlink::kWaitForSlaves && firstGroupAt >= 0) {
      ids.push_back(-1);
    }
  }
  std::string seen;
  for (int id : ids) seen += std::to_string(id) + " ";
  EXPECT_EQ(ids, broadcast::kGroups) << seen;
  EXPECT_GE(modeAt, 0);
  EXPECT_GT(resetAt, modeAt);
  EXPECT_GT(firstGroupAt, resetAt);
  EXPECT_GT(mappedAt, firstGroupAt);
  EXPECT_GT(namesAt, mappedAt);
  EXPECT_GT(routingAt, namesAt);
  EXPECT_GT(cueAt, routingAt);

  // The same frames carried out on a slave whose settings differ.
  song->PreRoll(0);
  song->BeatsPerBar(4);
  song->SyncOffset(SampleNumber(0));
  song->SyncSignFlag(0);
  controller->Prefs()->WindRate(0);
  controller->Prefs()->SoloZoomAudio(0);
  controller->MarkIn(controltest::At(9));
  link->SelectSlaveMode();
  for (auto const& f : settings) {
    MorvuLinkPacket p;
    std::copy(f.begin(), f.end(), p.Data());
    p.StreamCount(f[2] + 1u);  // written up to its length
    EXPECT_EQ(Execute(p), 0) << static_cast<int>(f[3]);
  }
  EXPECT_EQ(song->PreRoll(), 7);
  EXPECT_EQ(song->BeatsPerBar(), 3);
  EXPECT_EQ(song->SyncOffset(), controltest::At(1.5));
  EXPECT_EQ(song->SyncSignFlag(), 1);
  EXPECT_EQ(controller->Prefs()->WindRate(), 5);
  EXPECT_EQ(controller->Prefs()->SoloZoomAudio(), 1);
  EXPECT_EQ(controller->MarkIn(), in);
}

namespace panel {

// Key codes of the panel: PLAY and STOP.
constexpr unsigned kPlay = 49;
constexpr unsigned kStop = 52;

struct Event {
  unsigned type, button, p3, p4;
  int limit;
};
std::mutex lock;
std::vector<Event> events;
int Take(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit) {
  std::lock_guard<std::mutex> hold(lock);
  events.push_back({type, button, p3, p4, limit});
  return 0;
}

}  // namespace panel

// Solo mode hands the master's panel to the soloed slave: its keys and
// wheel go there as events, and the slave's lamps and LCD come back for the
// master's panel to show.
TEST_F(LinkTaskTest, InSoloModeTheMastersPanelDrivesTheSoloedSlave) {
  {
    std::lock_guard<std::mutex> hold(panel::lock);
    panel::events.clear();  // a repeated run starts from none
  }
  REMBUS_EventHook(&panel::Take);
  struct Unhook {
    ~Unhook() { REMBUS_EventHook(nullptr); }
  } const unhook;

  // The slave (unit 1) learns that it is soloed.
  LinkOn(false);
  MorvuLinkPacket solo(0, mvlink::kConfigureMode);
  solo.SetData8(1);
  solo.SetData32(0x2);
  ASSERT_EQ(Execute(solo), 0);
  ASSERT_TRUE(link->IsSoloed());
  link->Tick();
  EXPECT_EQ(theMorvuLink->UnitID(), 1) << "the display's fields follow the tick";
  EXPECT_TRUE(theMorvuLink->IsSoloed());
  EXPECT_EQ(REMBUS_LinkRole(), RemoteBusLink::kSlave);

  display->Lcd()->WriteString(0, 0, "SOLOED SLAVE    ", 0);
  display->Lcd()->WriteString(0, 1, "LINE TWO        ", 0);
  display->Led()->ButtonLight(panel::kPlay, 1);
  Sent();
  MorvuLinkPacket keys(1, mvlink::kButtonPacket);
  keys.SetData8(2);
  keys.SetData16(0x8000 | panel::kPlay);
  keys.SetData16(panel::kPlay);
  Receive(Framed(keys));
  MorvuLinkPacket wheel(1, mvlink::kJogPacket);
  wheel.SetData8(static_cast<unsigned>(-3) & 0xFF);
  wheel.SetData8(5);
  wheel.SetData32(1234);
  Receive(Framed(wheel));
  {
    std::lock_guard<std::mutex> hold(panel::lock);
    ASSERT_EQ(panel::events.size(), 3u);
    EXPECT_EQ(panel::events[0].type, 1u);
    EXPECT_EQ(panel::events[0].button, panel::kPlay);
    EXPECT_EQ(panel::events[1].type, 2u);
    EXPECT_EQ(panel::events[2].type, 3u);
    EXPECT_EQ(panel::events[2].p3, 1234u);
    EXPECT_EQ(static_cast<int>(panel::events[2].p4), -3);
    EXPECT_EQ(panel::events[2].limit, 20);
  }
  EXPECT_EQ(REMBUS_curWheel, 1234);
  EXPECT_EQ(REMBUS_curWheelVelocity, 5);
  // Its answer to the keys: the display; to the wheel, a heartbeat.
  auto const out = Sent();
  ASSERT_EQ(out.size(), 2u);
  std::vector<unsigned char> const shown = out[0].size() > out[1].size() ? out[0] : out[1];
  EXPECT_EQ(shown[1], mvlink::kDisplayPacket);
  EXPECT_EQ(shown[0], 0);

  // The master soloing unit 1 takes that display for its own panel.
  link->SelectMasterMode();
  link->SlaveActive(1, true);
  link->InsertActiveSlave(1);
  std::atomic<int> done{-1};
  std::thread soloing([&] { done = link->ConfigureSoloMode(1); });
  EXPECT_TRUE(StepUntil([&] { return done.load() >= 0; }));
  soloing.join();
  ASSERT_EQ(done.load(), 0);
  EXPECT_EQ(REMBUS_LinkRole(), RemoteBusLink::kMasterSolo);
  link->Tick();
  EXPECT_EQ(theMorvuLink->SoloID(), 1);
  EXPECT_TRUE(theMorvuLink->IsUnsoloed());
  display->Lcd()->Clear();
  display->Led()->Clear();
  MorvuLinkPacket back;
  std::copy(shown.begin(), shown.end(), back.Data());
  Receive(std::vector<unsigned char>(back.Data(), back.Data() + back.PacketSize()));
  RemoteBusLink const* hooks = REMBUS_Link();
  ASSERT_NE(hooks, nullptr);
  ASSERT_NE(hooks->soloLcd, nullptr);
  EXPECT_STREQ(hooks->soloLcd()->Line(0), "SOLOED SLAVE    ");
  EXPECT_STREQ(hooks->soloLcd()->Line(1), "LINE TWO        ");
  EXPECT_EQ(hooks->soloLed()->ButtonLight(panel::kPlay), 1);
  EXPECT_TRUE(hooks->soloLed()->IsLit(432)) << "the link lamp stands for the slave's";

  // Its keys go to the slave, queued until the transmitter sends them.
  ASSERT_NE(hooks->sendButton, nullptr);
  Sent();  // the mode change
  hooks->sendButton(1, panel::kStop);
  link->SendButtons();
  auto const sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][0], 1);
  EXPECT_EQ(sent[0][1], mvlink::kButtonPacket);
  EXPECT_EQ(sent[0][3], 1);
  EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 0x8000 | panel::kStop);
}

namespace {

class RunningArchiver : public Archiver {
 public:
  int State() const override { return kBackingUpFiles; }
};

}  // namespace

// A slave whose archiver runs does not join; a slave that cannot run the
// master's default rate lowers it, and the preferences are to be saved.
TEST_F(LinkTaskTest, TheScanHeedsTheArchiverAndTheSlowestSlavesRate) {
  MorvuLinkPacket scan(0, mvlink::kScanAllSlaves);
  scan.SetData8(0);
  scan.SetData16(static_cast<unsigned>(MorvuLinkTask::CurrentVersion()));
  {
    RunningArchiver archiver;
    ASSERT_EQ(theArchiver, &archiver);
    EXPECT_EQ(Execute(scan), 0);
    EXPECT_EQ(Lines("Can't MORVU link while the archiver is running!"), 1);
    EXPECT_EQ(theMorvuLink->ConfigureSlavesFlag(), 0) << "it asks for no unit number";
  }
  ASSERT_EQ(theArchiver, nullptr);

  controller->Prefs()->DefaultSampleRate(48000);
  Song::DefaultSampleRate(48000);
  LinkOn(true);
  controller->DoDirtyState(0);
  std::atomic<int> result{-99};
  std::thread master([&] { result = link->ConfigureSlaves(); });
  bool scanned = false;
  EXPECT_TRUE(StepUntil([&] {
    for (auto const& f : Sent()) scanned = scanned || f[1] == mvlink::kScanAllSlaves;
    return scanned;
  }));
  ASSERT_TRUE(scanned);
  MorvuLinkPacket request(0, mvlink::kRequestSlaveID);
  request.SetData8(1);
  request.SetData16(0x1234);
  request.SetData32(0);
  request.SetData32(44100);
  request.SetData8(48);
  request.SetData8(0);
  EXPECT_EQ(ExecuteNow(request), 0);
  EXPECT_TRUE(StepUntil([&] { return result.load() != -99; }));
  master.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(controller->Prefs()->DefaultSampleRate(), 44100);
  EXPECT_EQ(Song::DefaultSampleRate(), 44100);
  EXPECT_NE(controller->DirtyMask() & 4, 0u) << "the preferences are to be saved";
  Song::DefaultSampleRate(48000);
}

}  // namespace morvu_link_task_test
