// Feeds bytes from a 9-pin line to the slave's packet assembler and
// dispatch (no recorder behind it: every reply is built and dropped), and
// decodes the time data of each packet from every data byte on. The
// assembler must return to idle on every checksum byte and never write past
// its buffer, whatever count the first byte announces.
#include <cstdint>
#include <cstdlib>

#include "Drivers/sync/SMPTE.h"
#include "sony/SonyPackets.h"

namespace {

// The slave's packet, with the time decoded whenever a packet is complete.
class Probe : public SonySlavePacket {
 public:
  Probe() : SonySlavePacket(nullptr) {}
  void Process() override {
    for (int pos = -1; pos <= DataCount() + 1; ++pos) {
      SMPTE time;
      GetSMPTETime(time, pos);
      if (!time.IsValid()) std::abort();
    }
    SonySlavePacket::Process();
    processed++;
  }
  int processed = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  Probe packet;
  for (size_t i = 0; i < size; ++i) {
    int const before = packet.GetState();
    packet.AddByte(data[i], nullptr);
    if (before == DataPacket::kChecksum && packet.GetState() != DataPacket::kIdle) std::abort();
    if (packet.DataCount() > 15) std::abort();
  }
  packet.Reset();
  if (packet.GetState() != DataPacket::kIdle) std::abort();
  return 0;
}
