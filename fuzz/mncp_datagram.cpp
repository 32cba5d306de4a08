// Feeds one UDP datagram to the network link's MNCP decoder, as the
// receiver does with every datagram: a packet is taken only when the
// datagram is exactly one packet whose bytes sum to 0, and reading its
// payload field by field never passes the checksum byte, whatever length
// the header announces. The same bytes then go, made one well-formed
// packet to this unit (the first four bytes the command, the fifth the
// flags, the rest the payload), from a master that holds the unit's grant,
// to the link task's command handlers on a controller in Virtual time.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "RTXQueue.h"
#include "fuzz/LinkSlave.h"
#include "netlink/NetworkLinkPacket.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetworkLinkTasks.h"
#include "tests/support/MncpWire.h"

namespace {

constexpr unsigned short kMasterPort = 40000;

struct Unit {
  Unit() {
    slave = std::make_unique<linkfuzz::Slave>();
    slave->controller->Prefs()->NetworkControlFlag(1);
    slave->controller->Prefs()->MorvuLinkID(1);
    link = std::make_unique<NetworkLinkTask>(0, 0, "127.0.0.1");
    tx = std::make_unique<NetworkLinkTransmitter>(link.get());
    in_addr a{};
    inet_pton(AF_INET, "127.0.0.1", &a);
    from = a.s_addr;
    // The scan, the unit's request and the grant.
    Send(mncptest::Wire(mncp::kBroadcast, mncp::kScanAllSlaves, {}));
    for (mncptest::Bytes const& reply : Drain()) {
      mncptest::Reader r(reply);
      if (r.Command() == mncp::kRequestSlaveID) tag = static_cast<unsigned short>(r.Tag());
    }
    Send(mncptest::Wire(1, mncp::kGrantSlaveID, {}, 0, tag));
    Drain();
  }
  void Send(mncptest::Bytes const& datagram) {
    linkfuzz::WhileTimeRuns([&] {
      link->HandleDatagram(datagram.data(), datagram.size(), from, kMasterPort);
      while (link->Step()) {
      }
    });
  }
  std::vector<mncptest::Bytes> Drain() {
    std::vector<mncptest::Bytes> out;
    RTXMessage message;
    while (RTXQueue::ReceiveMessage(tx->PacketQueue(), message, -1) == 0) {
      std::unique_ptr<NetworkLinkPacket> p(NetworkLinkTask::MessagePacket(message));
      if (!p) continue;
      p->ComputeChecksum();
      out.emplace_back(p->Data(), p->Data() + p->PacketSize());
    }
    return out;
  }

  std::unique_ptr<linkfuzz::Slave> slave;
  std::unique_ptr<NetworkLinkTask> link;
  std::unique_ptr<NetworkLinkTransmitter> tx;
  uint32_t from = 0;
  unsigned short tag = 0;
};

Unit* M_unit = nullptr;

void RunCommand(uint8_t const* data, size_t size) {
  if (size < 5) return;
  if (M_unit == nullptr) M_unit = new Unit;
  unsigned long const command = static_cast<unsigned long>(data[0]) | data[1] << 8 | data[2] << 16 |
                                static_cast<unsigned long>(data[3]) << 24;
  mncptest::Bytes const payload(data + 5, data + size);
  M_unit->Send(mncptest::Wire(1, command, payload, data[4], M_unit->tag));
  for (mncptest::Bytes const& reply : M_unit->Drain())
    if (!mncptest::Reader(reply).SumsToZero()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  RunCommand(data, size);
  NetworkLinkPacket packet;
  NetworkLinkPacket::Outcome const outcome = packet.Decode(data, size, nullptr);
  if (outcome != NetworkLinkPacket::kComplete) {
    if (!packet.ErrorFlag()) std::abort();
    return 0;
  }
  if (static_cast<size_t>(packet.PacketSize()) != size) std::abort();
  unsigned sum = 0;
  for (size_t i = 0; i < size; ++i) sum += data[i];
  if ((sum & 0xFF) != 0) std::abort();
  // The command readers: fields while bytes remain, a counted string.
  int fields = 0;
  while (packet.MoreBytes()) {
    unsigned char const count = packet.GetData8();
    char text[256];
    int got = 0;
    while (got < count && packet.MoreBytes()) text[got++] = static_cast<char>(packet.GetData8());
    if (got > count || packet.StreamCount() >= packet.PacketSize()) std::abort();
    if (got > 0 && text[got - 1] != static_cast<char>(packet.Data8(packet.StreamCount() - 1)))
      std::abort();
    fields++;
  }
  // A copy is the same packet.
  NetworkLinkPacket const copy(packet);
  if (copy.PacketSize() != packet.PacketSize() || copy.Command() != packet.Command()) std::abort();
  return fields >= 0 ? 0 : 1;
}
