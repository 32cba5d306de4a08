// The link as a network master: its slave table, ID timers and lock
// reports on their own, then on real loopback sockets against the tests'
// MNC master script playing a slave (it knows only the wire format): the
// scan that configures it, the linked broadcasts it hears, and the waits
// for its completion. Also the DHCP re-open of the receive socket, TCP
// reception, and a serial-link master's slaves in the status reply.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "MorvuSwitches.h"
#include "RTXSemaphore.h"
#include "RTXSocket.h"
#include "control/inc/ControllerLink.h"
#include "netlink/tests/NetworkLinkFixture.h"
#include "netlink/tests/UdpSockets.h"
#include "tests/support/LinePeer.h"

namespace netlinktest {
namespace network_link_master_test {
namespace {

using Clock = std::chrono::steady_clock;

// A UDP port free on the address just now.
unsigned short FreePort(char const* address) {
  int const fd = BoundUdp(address, 0);
  unsigned short const port = fd >= 0 ? PortOf(fd) : 0;
  if (fd >= 0) ::close(fd);
  return port;
}

template <class Done>
bool WaitReal(Done done, int ms = 5000) {
  auto const end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// ---- the table, the timers and the lock reports, without sockets ----------

TEST_F(NetworkLinkTest, TheSlaveTableKeepsIDsInOrderAndMapsTracksToUnits) {
  for (int id : {5, 2, 7, 2, 0, 8}) link->InsertActiveSlave(id);
  struct Case {
    int position, id;
  } const positions[] = {{0, -1}, {1, 2}, {2, 5}, {3, 7}, {4, 0}, {7, 0}, {8, -1}};
  for (Case const& c : positions) EXPECT_EQ(link->ActiveSlave(c.position), c.id) << c.position;

  for (int id : {2, 5, 7}) link->StoreNumPhysicalTracksForSlave(id, 24);
  link->StoreNumLogicalTracksForSlave(2, 12);
  EXPECT_EQ(Lines("NLINK: Found slave #2 :  ID = 5  #Physical Tracks = 24"), 1);
  EXPECT_EQ(link->ActiveSlaveNumPhysicalTracks(1), 24);
  EXPECT_EQ(link->PhysicalToLogicalTrackCount(0), 2);
  EXPECT_EQ(link->PhysicalToLogicalTrackCount(1), 0) << "no logical count yet";

  // Tracks of the linked system: this unit's first, then each slave's.
  controller->NetworkLinkFlag(0, 0);
  Settle();
  int onUnit = 0;
  EXPECT_EQ(link->WhichSlave(30, onUnit), 0) << "the link is off";
  EXPECT_EQ(onUnit, -1);
  controller->NetworkLinkFlag(1, 0);
  Settle();
  int const own = controller->NumPhysicalTracks();
  struct Track {
    int track, id, onUnit;
  } const tracks[] = {{0, 0, -1},       {own - 1, 0, -1},  {own, 2, 0},       {own + 6, 2, 6},
                      {own + 24, 5, 0}, {own + 71, 7, 23}, {own + 72, 0, -1}, {-1, 0, -1}};
  for (Track const& t : tracks) {
    EXPECT_EQ(link->WhichSlave(t.track, onUnit), t.id) << t.track;
    EXPECT_EQ(onUnit, t.onUnit) << t.track;
  }
  EXPECT_EQ(link->CumulativeNumPhysicalSlaveTracks(1), -1) << "no slave registered by a scan";

  // Tracks 25-48 of a mask become the slaves' tracks 1-24.
  NetworkLinkTask::PhysMask upper;
  upper.SetTrack(24);
  upper.SetTrack(29);
  upper.SetTrack(3);
  link->FromTracksMask(upper);
  EXPECT_EQ(link->FromTracks().Mask(0), 0x21u);
  EXPECT_EQ(link->FromTracks().Mask(1), 0u);

  link->ResetSlaveStatus();
  EXPECT_EQ(link->ActiveSlave(1), 0);
}

TEST_F(NetworkLinkTest, AnUnconfirmedIDRequestIsRetriedTwiceWithANewTagThenGivenUp) {
  link->TransmitIDTimeout();
  std::vector<Reply> const sent = Replies();
  ASSERT_EQ(sent.size(), 1u);
  Reader r = sent[0].Read();
  EXPECT_TRUE(r.SumsToZero());
  EXPECT_EQ(r.Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
  EXPECT_EQ(r.Tag(), 0u) << "the tag travels in the payload";
  EXPECT_EQ(r.U(1), 1u) << "link ID";
  unsigned short const tag = link->UniqueTag();
  EXPECT_EQ(r.U(2), tag);
  EXPECT_EQ(r.U(4), static_cast<unsigned long>(theQD6->FixedCueMicroSecs()));
  EXPECT_EQ(r.U(4), static_cast<unsigned long>(controller->MaxProjectSampleRate()));
  EXPECT_EQ(r.U(1), static_cast<unsigned long>(controller->NumPhysicalTracks()));

  // No confirmation within 97 ticks: a retry with the tag cleared.
  StepTicks(96);
  Settle();
  EXPECT_EQ(Lines("NLNK: No ID confirmation!"), 0);
  StepTicks(2);
  Settle();
  EXPECT_EQ(Lines("NLNK: No ID confirmation!"), 1);
  EXPECT_EQ(link->UniqueTag(), 0);
  EXPECT_EQ(link->IDRetries(), 1);
  link->ConfirmIDTimeout();
  EXPECT_EQ(Lines("NLNK: No ID confirmation!"), 2);
  link->ConfirmIDTimeout();
  EXPECT_EQ(Lines("Too many Transmit ID retries! I GIVE UP!"), 1);
  EXPECT_EQ(link->IDRequestState(), 0);
  // The next request draws a new tag.
  link->TransmitIDTimeout();
  EXPECT_NE(link->UniqueTag(), 0);
  EXPECT_EQ(Replies().size(), 1u);
}

TEST_F(NetworkLinkTest, LockReportsAskForRealignmentOnceAndRamChecksNameTheOperation) {
  // A slave, not soloed: losing lock logs once and asks for realignment.
  link->LocalLockedFlag(0);
  link->LocalLockedFlag(0);
  EXPECT_EQ(Lines("Slave is not locked!"), 1);
  EXPECT_EQ(link->RealignFlag(), 1);
  link->LocalLockedFlag(1);
  link->LocalLockedFlag(0);
  EXPECT_EQ(Lines("Slave is not locked!"), 2);

  // A master only while its own realignment is asked for.
  link->RealignSlaves();
  EXPECT_EQ(link->RealignFlag(), 0);
  EXPECT_EQ(link->LocalLockedFlag(), 1);
  controller->NetworkLinkFlag(1, 0);
  Settle();
  link->SelectMasterMode();
  ASSERT_TRUE(link->IsMaster());
  link->LocalLockedFlag(0);
  EXPECT_EQ(link->RealignFlag(), 0);
  EXPECT_EQ(Lines("Master is not locked!"), 0);
  link->LocalLockedFlag(1);
  link->MasterRealignFlag(1);
  link->LocalLockedFlag(0);
  EXPECT_EQ(Lines("Master is not locked!"), 1);
  EXPECT_EQ(link->RealignFlag(), 1);

  EXPECT_EQ(link->RAMCheck(3, "DELETE"), 1);
  EXPECT_EQ(Lines("NetworkLink::RAMCheck(): CAN'T DELETE     : NO FREE RAM!"), 1);
  EXPECT_EQ(link->RAMCheck(3, "A VERY LONG OPERATION"), 1);
  EXPECT_EQ(Lines("NetworkLink::RAMCheck(): CAN'T A VERY LON : NO FREE RAM!"), 1);
  EXPECT_EQ(link->RAMCheck(0, "DELETE"), 0);
  EXPECT_EQ(link->RAMCheck(4, "DELETE"), 0);
}

TEST_F(NetworkLinkTest, ASlavesAnswerBeforeTheWaitLooksCountsForThatWaitAndNoLater) {
  controller->NetworkLinkFlag(1, 0);
  Settle();
  link->SelectMasterMode();
  ASSERT_TRUE(link->IsMaster());
  Send(mncp::kBroadcast, mncp::kRequestSlaveID,
       Join({{3, 0x34, 0x12}, U32(1000000), U32(48000), {18}}));
  ASSERT_EQ(link->SlaveCount(), 1);
  Replies();
  auto status = [&](int unit, int reported) {
    Send(0, mncp::kSlaveStatus,
         {static_cast<unsigned char>(unit), 0x34, 0x12, static_cast<unsigned char>(reported)});
  };
  // A wait on a task of its own; `answer` runs once its count is set, the
  // task held before its broadcast as a loaded host holds it.
  auto wait = [&](std::function<void()> const& answer, int ticks) {
    int result = -1;
    std::atomic<bool> done{false};
    std::unique_ptr<RTXTask> task;
    {
      RTXSemaphoreBlock held(link->GetSyncSem());
      task.reset(rtxtest::MakeTask("TST:Master", [&](RTXTask*) {
        result = link->WaitForSlaves(5, 0);
        done.store(true);
      }));
      EXPECT_EQ(task->Schedule(), B_OK);
      EXPECT_TRUE(WaitReal([&] { return link->OutstandingSlaves() == 1; }));
      answer();
    }
    for (int i = 0; i < ticks && !done.load(); ++i) {
      Settle();
      StepTicks(1);
    }
    Settle();
    EXPECT_TRUE(done.load()) << "the wait did not end";
    task.reset();
    Replies();
    return result;
  };
  // The failure and the completion came before the wait looked: it fails.
  EXPECT_EQ(wait(
                [&] {
                  status(3, 4);
                  status(3, 5);
                },
                10),
            43);
  // That completion does not end the next wait: nobody completes it.
  EXPECT_EQ(wait([] {}, 6 * 291), 38);
  EXPECT_EQ(wait([&] { status(3, 5); }, 10), 0);
}

// ---- a master on loopback, the script as its slave -------------------------

constexpr char kMasterUnit[] = "127.0.0.64";
constexpr char kSlaveUnit[] = "127.0.0.65";

class NetworkLinkMasterTest : public controltest::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    controller->Prefs()->NetworkControlFlag(1);
    controller->NetworkLinkFlag(1, 0);
    Settle();
    // The master hears on the port its slaves answer to and sends to the
    // port they listen on: the slave's ports swapped.
    masterPort = FreePort(kMasterUnit);
    slavePort = FreePort(kSlaveUnit);
    ASSERT_NE(masterPort, 0);
    ASSERT_NE(slavePort, 0);
    slave = std::make_unique<e2e::LinePeer>(
        "netlink/tests/mnc_master.py",
        std::vector<std::string>{"--bind", kSlaveUnit, "--port", std::to_string(slavePort)}, 20000);
    ASSERT_TRUE(slave->Ok());
    // Answered once the script listens.
    ASSERT_EQ(slave->Ask("timeout 10000"), "ok");
    link = std::make_unique<NetworkLinkTask>(masterPort, slavePort, kMasterUnit);
    ASSERT_EQ(link->GetNetFlag(), 1);
    link->SlaveNetwork(Address(kSlaveUnit));
    transmitter = std::make_unique<NetworkLinkTransmitter>(link.get());
    receiver = std::make_unique<NetworkLinkReceiver>(link.get());
    ASSERT_EQ(receiver->Schedule(), B_OK);
    ASSERT_EQ(transmitter->Schedule(), B_OK);
    link->SelectMasterMode();
    ASSERT_TRUE(link->IsMaster());
    // The receiver binds its socket on its own task: the slave's first
    // answer must find it.
    ASSERT_TRUE(WaitReal([&] { return link->ReceiveSocket()->GetListenInitialized(); }));
  }
  void TearDown() override {
    receiver.reset();
    transmitter.reset();
    link.reset();
    slave.reset();
    NetworkLinkBlock::inCommandFlag.store(0);
    TransportTest::TearDown();
  }
  // The slave's packet to the master's port.
  std::string SlaveSends(unsigned dest, unsigned long command, unsigned tag,
                         std::string const& data) {
    return slave->Ask("sendto " + std::string(kMasterUnit) + " " + std::to_string(masterPort) +
                      " " + std::to_string(dest) + " " + std::to_string(command) + " 0 " +
                      std::to_string(tag) + " " + data);
  }
  // An operation of the master on a task of its own while the virtual
  // clock stands, then moved a tick at a time until it ends.
  struct Running {
    std::unique_ptr<RTXTask> task;
    std::atomic<bool> done{false};
    int result = -1;
  };
  void Start(Running& run, std::function<int()> operation) {
    run.task.reset(rtxtest::MakeTask("TST:Master", [&run, operation](RTXTask*) {
      run.result = operation();
      run.done.store(true);
    }));
    ASSERT_EQ(run.task->Schedule(), B_OK);
  }
  void Finish(Running& run, int maxTicks) {
    for (int i = 0; i < maxTicks && !run.done.load(); ++i) {
      Settle();
      StepTicks(1);
    }
    Settle();
    EXPECT_TRUE(run.done.load()) << "the operation did not end";
    run.task.reset();
  }
  // One configuration: the scan heard, the slaves' requests (tag, ID)
  // sent; the answers the slave heard.
  std::string Configure(std::vector<std::pair<unsigned, int>> const& requests, int* result) {
    Running run;
    Start(run, [this] { return link->ConfigureSlaves(); });
    std::string heard = slave->Ask("hear 5000 1");
    for (auto const& [tag, id] : requests) {
      char data[64];
      // ID, tag, cue time, project rate, physical tracks.
      std::snprintf(data, sizeof data, "%02x %02x %02x w:1000000 w:48000 18", id, tag & 0xFF,
                    tag >> 8);
      SlaveSends(255, mncp::kRequestSlaveID, 0, data);
      heard += " || " + slave->Ask("hear 5000 1");
    }
    Finish(run, 2000);
    *result = run.result;
    return heard;
  }

  unsigned short masterPort = 0;
  unsigned short slavePort = 0;
  std::unique_ptr<e2e::LinePeer> slave;
  std::unique_ptr<NetworkLinkTask> link;
  std::unique_ptr<NetworkLinkTransmitter> transmitter;
  std::unique_ptr<NetworkLinkReceiver> receiver;
};

TEST_F(NetworkLinkMasterTest, TheScanRegistersTheSlavesThatRequestAnID) {
  int result = -1;
  // Nobody answers: 44 after a second of silence.
  EXPECT_EQ(Configure({}, &result), "0 dest=255 tag=0 data=006c00");
  EXPECT_EQ(result, 44);
  EXPECT_EQ(Lines("0 slaves configured"), 1);

  // Two units: each granted by its ID's bit and its tag, the table in ID
  // order with their track counts; the scan counter has moved on.
  EXPECT_EQ(Configure({{0x1234, 3}, {0x0101, 1}}, &result),
            "0 dest=255 tag=0 data=016c00 || 3 dest=4 tag=4660 data=- || 3 dest=1 tag=257 data=-");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(link->SlaveCount(), 2);
  EXPECT_EQ(link->ActiveSlave(1), 1);
  EXPECT_EQ(link->ActiveSlave(2), 3);
  EXPECT_EQ(link->ActiveSlaveNumPhysicalTracks(2), 24);
  EXPECT_EQ(link->CumulativeNumPhysicalSlaveTracks(2), 24);

  // A second unit claiming ID 3: declared a duplicate, the scan answers 39.
  EXPECT_EQ(
      Configure({{0x1234, 3}, {0x4321, 3}}, &result),
      "0 dest=255 tag=0 data=026c00 || 3 dest=4 tag=4660 data=- || 4 dest=4 tag=17185 data=-");
  EXPECT_EQ(result, 39);
  EXPECT_EQ(link->SlaveCount(), 1);
  // An ID outside 1 to 7 is not registered.
  EXPECT_EQ(Configure({{0x5555, 9}}, &result).substr(0, 31), "0 dest=255 tag=0 data=036c00 ||");
  EXPECT_EQ(result, 44);
}

TEST_F(NetworkLinkMasterTest, TheLinkedOperationsReachTheSlaveAndTheWaitEndsOnItsCompletion) {
  int result = -1;
  Configure({{0x1234, 3}}, &result);
  ASSERT_EQ(result, 0);
  controller->Song()->Name("X");  // nothing of the song travels

  // Outside a link command every operation is broadcast; inside one, and
  // on a unit that is not master, nothing is.
  NetworkLinkBlock::inCommandFlag.store(1);
  EXPECT_EQ(link->Nothing(), 0);
  EXPECT_EQ(link->DeleteProject(9), 0);
  NetworkLinkBlock::inCommandFlag.store(0);
  EXPECT_EQ(link->Nothing(), 0);
  EXPECT_EQ(link->Unmount(2), 0);
  EXPECT_EQ(link->NameProject(5, "TAKES"), 0);
  EXPECT_EQ(link->NameTrack(3, 1, "BASS"), 0);
  EXPECT_EQ(link->DeleteProject(5), 0);
  link->SelectSlaveMode();
  EXPECT_EQ(link->Nothing(), 0);
  EXPECT_EQ(link->MinHeadroom(), 0) << "a slave on a single-processor engine";
  link->SelectMasterMode();
  EXPECT_EQ(slave->Ask("hear 1500"),
            "7 dest=255 tag=0 data=- | 29 dest=255 tag=0 data=02 | "
            "20 dest=255 tag=0 data=050554414b4553 | 21 dest=255 tag=0 data=03010442415353 | "
            "25 dest=255 tag=0 data=05");

  int const rate = controller->SampleRate();
  EXPECT_EQ(link->MinHeadroom(), rate / 10);
  EXPECT_EQ(link->MinHeadroomTicks(), 29);
  int const viewable = controller->NumViewableTracks();
  EXPECT_EQ(link->SlaveToMasterTrack(3, 2), viewable + 2);
  EXPECT_EQ(link->SlaveToMasterTrack(4, 2), 0);
  link->StoreNumLogicalTracksForSlave(3, 24);
  int onUnit = -1;
  EXPECT_EQ(link->GetSlaveIDFromTrack(viewable + 5, &onUnit), 3);
  EXPECT_EQ(onUnit, 5);
  EXPECT_EQ(link->GetSlaveIDFromTrack(viewable + 24, &onUnit), 0);
  link->SlaveTrackName("KICK");
  EXPECT_STREQ(link->SlaveTrackNameBuffer(), "KICK");

  // The poll goes out at once, addressed by the slave's ID bit, its
  // counter moving on.
  EXPECT_EQ(transmitter->PollSlave(3), 0);
  EXPECT_EQ(transmitter->PollSlave(3), 0);
  EXPECT_EQ(slave->Ask("hear 5000 2"), "11 dest=4 tag=0 data=0000 | 11 dest=4 tag=0 data=0100");

  // WAIT_FOR_SLAVES: the slave's status 5 ends the wait.
  auto wait = [&](int seconds, std::vector<int> const& statuses, int unit, int ticks) {
    Running run;
    Start(run, [this, seconds] { return link->WaitForSlaves(seconds, 0); });
    std::string const heard = slave->Ask("hear 5000 1");
    EXPECT_EQ(heard, "8 dest=255 tag=0 data=-");
    EXPECT_EQ(link->OutstandingSlaves(), 1);
    for (int status : statuses) {
      char data[32];
      std::snprintf(data, sizeof data, "%02x 34 12 %02x", unit, status);
      SlaveSends(0, mncp::kSlaveStatus, 0, data);
    }
    if (!statuses.empty() && unit == 3) {
      EXPECT_TRUE(WaitReal([&] { return run.done.load(); }));
    }
    Finish(run, ticks);
    return run.result;
  };
  EXPECT_EQ(wait(5, {5}, 3, 10), 0);
  EXPECT_EQ(wait(5, {4, 5}, 3, 10), 43) << "the slave failed a command before it";
  // A unit the scan did not register is not waited for; after the
  // time-out the wait gives up.
  EXPECT_EQ(wait(5, {5}, 7, 6 * 291), 38);
  EXPECT_EQ(Lines("NLNK: Timeout waiting for command complete"), 1);
  EXPECT_EQ(link->OutstandingSlaves(), 0);
  // 60 seconds stand for an hour.
  {
    Running run;
    Start(run, [this] { return link->WaitForSlaves(60, 0); });
    EXPECT_EQ(slave->Ask("hear 5000 1"), "8 dest=255 tag=0 data=-");
    for (int i = 0; i < 61 * 291; i += 291) {
      Settle();
      StepTicks(291);
    }
    Settle();
    EXPECT_FALSE(run.done.load()) << "still waiting after 61 s";
    SlaveSends(0, mncp::kSlaveStatus, 0, "03 34 12 05");
    EXPECT_TRUE(WaitReal([&] { return run.done.load(); }));
    Finish(run, 10);
    EXPECT_EQ(run.result, 0);
  }
}

// ---- the receive socket on a new DHCP address, and TCP reception ----------

TEST_F(NetworkLinkTest, TheReceiveSocketMovesToTheNewDHCPAddressOnlyWhenItChanged) {
  unsigned short const port = FreePort("127.0.0.66");
  auto unit = std::make_unique<NetworkLinkTask>(port, port, "127.0.0.66");
  ASSERT_EQ(unit->GetNetFlag(), 1);
  EXPECT_FALSE(unit->ResetReceiveSocket("127.0.0.67")) << "the sockets are not up yet";
  unit->SetSocketsInitializedFlag(1);
  EXPECT_FALSE(unit->ResetReceiveSocket("127.0.0.67")) << "the receive socket does not listen";
  // The receiver's first listen binds the socket and waits for a datagram.
  int const sender = BoundUdp("127.0.0.1", 0);
  ASSERT_GE(sender, 0);
  auto send = [&](char const* to, Bytes const& bytes) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, to, &a.sin_addr);
    ASSERT_EQ(
        ::sendto(sender, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a),
        static_cast<ssize_t>(bytes.size()));
  };
  Bytes const stub = {1, 2, 3};
  std::atomic<bool> listening{false};
  std::unique_ptr<RTXTask> listener(rtxtest::MakeTask("NLR:Listen", [&](RTXTask*) {
    unit->ReceiveSocket()->ListenForConnection();
    listening.store(true);
  }));
  ASSERT_EQ(listener->Schedule(), B_OK);
  EXPECT_TRUE(WaitReal([&] {
    send("127.0.0.66", stub);
    return listening.load();
  }));
  listener.reset();
  NetworkLinkReceiver receiver(unit.get());
  for (char const* same : {"", "0.0.0.0", "127.0.0.66"}) {
    EXPECT_FALSE(unit->ResetReceiveSocket(same)) << same;
    EXPECT_EQ(unit->LocalAddress(), "127.0.0.66");
  }
  EXPECT_FALSE(unit->DHCPresetReceiveSocket()) << "no DHCP on this machine";
  ASSERT_TRUE(unit->ResetReceiveSocket("127.0.0.67"));
  EXPECT_EQ(unit->LocalAddress(), "127.0.0.67");
  EXPECT_EQ(Lines("Network recv socket support type 1 is re-initialzed because of DHCP."), 1);

  // A datagram to the old address finds nobody (it would count as cut
  // short); the scan sent to the new one after it is the one that arrives.
  // What reached the old socket went with it.
  send("127.0.0.66", stub);
  send("127.0.0.67", Wire(mncp::kBroadcast, mncp::kScanAllSlaves, {}));
  ASSERT_TRUE(receiver.ReceiveUDPPacket());
  EXPECT_EQ(unit->Counts().datagrams.load(), 1u);
  EXPECT_EQ(unit->Counts().accepted.load(), 1u);
  ::close(sender);
}

TEST_F(NetworkLinkTest, TCPReceptionReadsAtMost256BytesAndOnlyLogsThem) {
  int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  socklen_t n = sizeof a;
  getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n);
  int const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int const accepted = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(accepted, 0);

  NetworkLinkReceiver receiver(link.get());
  MORVU_MNCDebug3Flag = 1;
  std::string const hello = "HELLO\x01 after";
  ASSERT_EQ(::send(client, hello.data(), hello.size(), 0), static_cast<ssize_t>(hello.size()));
  EXPECT_EQ(receiver.ReceiveTCPIPPacket(accepted), static_cast<int>(hello.size()));
  EXPECT_EQ(Lines("NetworkLinkReceiver::ReceiveTCPIPPacket(): Data Received=HELLO : len=12"), 1);
  std::string const many(300, 'x');
  ASSERT_EQ(::send(client, many.data(), many.size(), 0), 300);
  int total = 0, reads = 0;
  while (total < 300) {
    int const got = receiver.ReceiveTCPIPPacket(accepted);
    ASSERT_GT(got, 0);
    EXPECT_LE(got, 256);
    total += got;
    ++reads;
  }
  EXPECT_GE(reads, 2);
  ::close(client);
  EXPECT_EQ(receiver.ReceiveTCPIPPacket(accepted), 0) << "the end of the stream";
  EXPECT_EQ(link->Counts().datagrams.load(), 0u) << "nothing reached the link";
  MORVU_MNCDebug3Flag = 0;
  ::close(accepted);
  ::close(listener);
}

// ---- a serial-link master's slaves in the status reply ---------------------

class SlaveMasksLink : public ControllerLink {
 public:
  bool IsMaster() const override { return true; }
  bool IsBroadcastMode() const override { return true; }
  int ConfigureSlaves() override { return 0; }
  void GetSlaveTrackMasks(PhysMask* first, PhysMask* second) const override {
    (void)first;
    second[0].Mask(0, 0x5);  // arm
    second[1].Mask(0, 0x1);  // record
    second[3].Mask(0, 0x2);  // solo
    second[6].Mask(0, 0x7);  // mute: not in the reply's masks
    second[9].Mask(0, 0x4);  // edit
  }
};

TEST_F(NetworkLinkTest, ASerialLinkMastersSlaveShowsAsTracks25To48) {
  Grant();
  Reader alone = Poll();
  alone.Take(35);
  EXPECT_EQ(alone.U(3), 0u);
  EXPECT_EQ(alone.U(3), 0u) << "arm 25-48 without a link";

  SlaveMasksLink serial;
  ControllerLink::Install(&serial);
  controller->MorvuLinkFlag(1, 1);
  Settle();
  ASSERT_EQ(controller->MorvuLinkFlag(), 1);
  Reader r = Poll();
  r.U(1), r.U(2), r.U(1);
  EXPECT_EQ(r.U(1), 3u) << "link flags: the serial link's master";
  r.Take(30);
  unsigned long masks[8];
  for (unsigned long& m : masks) m = r.U(3);
  EXPECT_EQ(masks[1], 0x5u) << "arm";
  EXPECT_EQ(masks[3], 0x1u) << "record";
  EXPECT_EQ(masks[5], 0x2u) << "solo";
  EXPECT_EQ(masks[7], 0x4u) << "edit";
  EXPECT_EQ(masks[0] | masks[2] | masks[4] | masks[6], 0u) << "this unit's own tracks";
  controller->MorvuLinkFlag(0, 0);
  Settle();
  ControllerLink::Install(nullptr);
}

}  // namespace
}  // namespace network_link_master_test
}  // namespace netlinktest
