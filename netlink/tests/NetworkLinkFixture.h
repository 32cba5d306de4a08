// The network link's tests: the link and its transmitter (neither scheduled:
// the test is their task) on the transport tests' controller, network
// control on. Datagrams go in as the receiver hands them over, with the
// sender's address; replies are taken from the transmitter's queue.
#pragma once

#include <arpa/inet.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "RTXQueue.h"
#include "tests/support/TransportFixture.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetworkLinkTasks.h"
#include "tests/support/MncpWire.h"

namespace netlinktest {

using mncptest::Bytes;
using mncptest::Reader;
using mncptest::Wire;

inline uint32_t Address(char const* dotted) {
  in_addr a{};
  inet_pton(AF_INET, dotted, &a);
  return a.s_addr;
}

struct Reply {
  Bytes bytes;
  uint32_t to = 0;
  Reader Read() const { return Reader(bytes); }
  unsigned long Command() const { return Read().Command(); }
};

class NetworkLinkTest : public controltest::TransportTest {
 protected:
  static constexpr unsigned short kMasterPort = 40000;

  void SetUp() override {
    TransportTest::SetUp();
    controller->Prefs()->NetworkControlFlag(1);
    controller->Prefs()->MorvuLinkID(1);
    link = std::make_unique<NetworkLinkTask>(0, 0, "127.0.0.1");
    transmitter = std::make_unique<NetworkLinkTransmitter>(link.get());
  }
  void TearDown() override {
    transmitter.reset();
    link.reset();
    MORVU_MNCDebugFlag = 0;
    TransportTest::TearDown();
  }

  // A datagram from the sender; then every command it handed to the task is
  // run, as the task would.
  void Datagram(Bytes const& bytes, uint32_t from = Address("127.0.0.1")) {
    link->HandleDatagram(bytes.data(), bytes.size(), from, kMasterPort);
  }
  void Send(unsigned char dest, unsigned long command, Bytes const& payload = {},
            unsigned char flags = 0, unsigned short tag = 0, uint32_t from = Address("127.0.0.1")) {
    Datagram(Wire(dest, command, payload, flags, tag), from);
  }
  void Run() {
    while (link->Step()) {
    }
  }
  // The replies queued so far, taken.
  std::vector<Reply> Replies() {
    std::vector<Reply> out;
    RTXMessage message;
    while (RTXQueue::ReceiveMessage(transmitter->PacketQueue(), message, -1) == 0) {
      std::unique_ptr<NetworkLinkPacket> p(NetworkLinkTask::MessagePacket(message));
      if (!p) continue;
      p->ComputeChecksum();  // as the transmitter does before it sends
      out.push_back({Bytes(p->Data(), p->Data() + p->PacketSize()), p->PeerAddress()});
    }
    return out;
  }
  // The scan, the unit's request and the grant, from the master at `from`;
  // the unit's tag.
  unsigned short Grant(uint32_t from = Address("127.0.0.1")) {
    Send(mncp::kBroadcast, mncp::kScanAllSlaves, {}, 0, 0, from);
    Run();
    std::vector<Reply> const request = Replies();
    EXPECT_EQ(request.size(), 1u);
    if (request.size() != 1) return 0;
    Reader r = request[0].Read();
    EXPECT_EQ(r.Command(), static_cast<unsigned long>(mncp::kRequestSlaveID));
    unsigned short const tag = static_cast<unsigned short>(r.Tag());
    Send(1, mncp::kGrantSlaveID, {}, 0, tag, from);
    std::vector<Reply> const ack = Replies();
    EXPECT_EQ(ack.size(), 1u);
    if (ack.size() == 1) {
      EXPECT_EQ(ack[0].Command(), static_cast<unsigned long>(mncp::kSlaveAck));
    }
    return tag;
  }
  // A command with return data requested; its return code (-1 no reply).
  long Command(unsigned long command, Bytes const& payload = {},
               uint32_t from = Address("127.0.0.1")) {
    Send(1, command, payload, mncp::kFlagReturnData, 0, from);
    Run();
    for (Reply const& reply : Replies()) {
      Reader r = reply.Read();
      if (r.Command() != mncp::kSlaveReturnData) continue;
      r.U(1);
      if (r.U(4) != command) continue;
      unsigned long const type = r.U(4);
      r.U(4);
      long const code = static_cast<long>(r.U(4));
      if (type == 2) second = static_cast<long>(r.U(4));
      return code;
    }
    return -1;
  }
  // Command, run on a task of its own while the clock moves: for the
  // commands whose controller work sleeps.
  long TimedCommand(unsigned long command, Bytes const& payload = {}) {
    long code = -2;
    std::atomic<bool> done{false};
    std::unique_ptr<RTXTask> sender(rtxtest::MakeTask("SND:Master", [&](RTXTask*) {
      code = Command(command, payload);
      done.store(true);
    }));
    EXPECT_EQ(sender->Schedule(), B_OK);
    for (int i = 0; i < 1000 && !done.load(); ++i) {
      Settle();
      StepTicks(10);
    }
    Settle();
    EXPECT_TRUE(done.load()) << "command " << command << " did not end";
    return code;
  }
  // Every return-data packet that answers the command, positioned after the
  // common reply header (link ID, command, type).
  std::vector<Reader> Answers(unsigned long command, Bytes const& payload = {}) {
    Send(1, command, payload, mncp::kFlagReturnData);
    Run();
    std::vector<Reader> out;
    for (Reply const& reply : Replies()) {
      Reader r = reply.Read();
      if (r.Command() != mncp::kSlaveReturnData) continue;
      r.U(1);
      if (r.U(4) != command) continue;
      type = static_cast<long>(r.U(4));
      out.push_back(r);
    }
    return out;
  }
  // One paged list reply packet (types 5, 9, 10, 11) read whole.
  struct Page {
    unsigned long bytes = 0, code = 0, context = 0, entries = 0, total = 0, number = 0, count = 0;
    std::vector<std::string> texts;
    std::vector<unsigned long> kinds;
  };
  static Page ReadPage(Reader r) {
    Page p;
    p.bytes = r.U(4), p.code = r.U(4), p.context = r.U(4), p.entries = r.U(4);
    p.total = r.U(4), p.number = r.U(4), p.count = r.U(4);
    for (unsigned long i = 0; i < p.entries; ++i) {
      p.kinds.push_back(r.U(4));
      Bytes const text = r.Take(static_cast<int>(r.U(4)));
      p.texts.emplace_back(text.begin(), text.end());
    }
    return p;
  }
  // A counted string: its length byte and its bytes.
  static Bytes Counted(std::string const& text) {
    Bytes b;
    b.reserve(text.size() + 1);
    b.push_back(static_cast<unsigned char>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
    return b;
  }
  static Bytes U32(unsigned long v) {
    return {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
            static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (Bytes const& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
  }

  // The status reply to a poll with the flags.
  Reader Poll(unsigned char flags = 0, uint32_t from = Address("127.0.0.1")) {
    Send(1, mncp::kPollSlaves, {}, flags, 0, from);
    std::vector<Reply> const replies = Replies();
    for (Reply const& reply : replies)
      if (reply.Command() == mncp::kSlaveStatus) return reply.Read();
    return Reader({});
  }

  std::unique_ptr<NetworkLinkTask> link;
  std::unique_ptr<NetworkLinkTransmitter> transmitter;
  long second = 0;
  long type = 0;
};

// The same with a master on 127.0.0.1 holding the grant.
// A command the recorder refuses: what it is, and the code of its answer.
struct Refusal {
  char const* what;
  unsigned long command;
  Bytes payload;
  long code;
};

class GrantedLinkTest : public NetworkLinkTest {
 protected:
  void SetUp() override {
    NetworkLinkTest::SetUp();
    Grant();
  }
};

}  // namespace netlinktest
