// Feeds one UDP datagram to the network link's MNCP decoder, as the
// receiver does with every datagram: a packet is taken only when the
// datagram is exactly one packet whose bytes sum to 0, and reading its
// payload field by field never passes the checksum byte, whatever length
// the header announces.
#include <cstdint>
#include <cstdlib>

#include "netlink/NetworkLinkPacket.h"

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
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
