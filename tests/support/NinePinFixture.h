// The 9-pin slave's tests: the transceiver and the transport task (neither
// scheduled: the test is their task) on the transport tests' controller,
// with a port that keeps every reply.
#pragma once

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "RTXCommPort.h"
#include "RTXQueue.h"
#include "RTXSystem.h"
#include "tests/support/TransportFixture.h"
#include "sony/SonyPackets.h"
#include "sony/SonyTransceiver.h"
#include "sony/SonyTransportTask.h"

namespace ninepintest {

inline std::vector<unsigned char> FromHex(std::string const& hex) {
  std::istringstream in(hex);
  std::vector<unsigned char> bytes;
  std::string w;
  while (in >> w) bytes.push_back(static_cast<unsigned char>(std::stoul(w, nullptr, 16)));
  return bytes;
}

inline std::string ToHex(std::vector<unsigned char> const& bytes) {
  std::string out;
  char b[4];
  for (unsigned char c : bytes) {
    std::snprintf(b, sizeof b, "%02x", c);
    if (!out.empty()) out += ' ';
    out += b;
  }
  return out;
}

// The hex bytes with the checksum the wire adds.
inline std::string Framed(std::string const& hex) {
  std::vector<unsigned char> bytes = FromHex(hex);
  unsigned sum = 0;
  for (unsigned char c : bytes) sum += c;
  bytes.push_back(static_cast<unsigned char>(sum));
  return ToHex(bytes);
}

class CapturePort : public RTXDummyPort {
 public:
  CapturePort() : RTXDummyPort(7) {}
  int SendData(void const* data, int length, int timeout) override {
    lastTimeout = timeout;
    if (refuse) return -1;
    auto const* b = static_cast<unsigned char const*>(data);
    sent.insert(sent.end(), b, b + length);
    return 0;
  }
  std::string Take() {
    std::string const out = ToHex(sent);
    sent.clear();
    return out;
  }
  std::vector<unsigned char> sent;
  bool refuse = false;
  int lastTimeout = 99;
};

class NinePinTest : public controltest::TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    transceiver = std::make_unique<SonyTransceiver>(&port);
    transport = std::make_unique<SonyTransportTask>();
  }
  void TearDown() override {
    transport.reset();
    transceiver.reset();
    SONYDBG = 0;
    TransportTest::TearDown();
  }
  // Bytes as they come off the line, and the replies they drew.
  std::string Feed(std::string const& hex) {
    for (unsigned char b : FromHex(hex)) transceiver->Received(0x100 | b);
    return port.Take();
  }
  // A packet with its checksum.
  std::string Send(std::string const& hex) { return Feed(Framed(hex)); }
  SonySlavePacket* Slave() const { return transceiver->SonySlave(); }
  SonyTransportPacket* Packet() const { return transport->TransportSlave(); }
  int Queued() const { return transport->TransportQueue()->MessageCount(); }
  // The commands waiting in the transport's process list, as hex, taken.
  std::string TakeProcessList() {
    std::string out;
    while (!Packet()->IsProcessListEmpty()) {
      Packet()->GetNextProcessCommand();
      std::vector<unsigned char> bytes(Packet()->Buffer(),
                                       Packet()->Buffer() + Packet()->DataCount() + 2);
      out += (out.empty() ? "" : " | ") + ToHex(bytes);
    }
    return out;
  }
  // The queued commands as hex, taken through the process list.
  std::string TakeQueued() {
    Packet()->CopyQueueToProcessList(transport->TransportQueue());
    return TakeProcessList();
  }
  // Runs one command on the transport packet as the transport task does.
  void Execute(std::string const& hex) {
    std::vector<unsigned char> const bytes = FromHex(hex);
    auto* copy = new SonyPacket;
    for (unsigned char b : bytes) copy->SetData8(b);
    copy->SysTimestamp(RTXSystem::Time());
    RTXMessage message{};
    SonyTransportTask::PacketMessage(&message, copy);
    Packet()->CopyMsgToProcessList(&message);
    ASSERT_EQ(Packet()->GetNextProcessCommand(), 0);
    Packet()->Process();
  }

  CapturePort port;
  std::unique_ptr<SonyTransceiver> transceiver;
  std::unique_ptr<SonyTransportTask> transport;
};

}  // namespace ninepintest
