// Feeds bytes from a machine-link line to the frame assembler and, while it
// is in error, to the rephaser, as the link's receiver does. Every frame
// handed on must be well formed (length 2 to 126, bytes summing to 0), and
// reading its data past the end must stay inside the frame. The frames
// handed on then go, as the link task takes them, to a slave's command
// handlers.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz/LinkSlave.h"
#include "link/MorvuLinkPacket.h"

namespace {

// Frames of one input that reach the slave; the rest only pass the
// framing checks (each command costs the slave ticks of Virtual time).
constexpr size_t kFramesRun = 8;

std::vector<MorvuLinkPacket>* M_frames = nullptr;
linkfuzz::Slave* M_slave = nullptr;

void Check(MorvuLinkPacket& packet) {
  int const length = packet.Length();
  if (length < 1 || length > MorvuLinkPacket::kMaxLength) std::abort();
  unsigned sum = 0;
  for (int i = 0; i < packet.PacketSize(); ++i) sum += packet.Data()[i];
  if (length >= 2 && (sum & 0xFF) != 0) std::abort();
  packet.GetCommand();
  unsigned char out[200];
  packet.GetData(out, static_cast<int>(sizeof out));
  if (packet.DataLeft() != 0) std::abort();
  // A copy is what the link task gets.
  MorvuLinkPacket copy(packet);
  if (copy.Length() != packet.Length() || copy.Command() != packet.Command()) std::abort();
  if (M_frames->size() < kFramesRun) M_frames->push_back(copy);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  if (M_slave == nullptr) {
    M_slave = new linkfuzz::Slave;
    M_frames = new std::vector<MorvuLinkPacket>;
  }
  M_frames->clear();
  MorvuLinkPacket::InstallDispatcher(&Check);
  MorvuLinkPacket packet;
  MorvuLinkRephaser rephaser;
  for (size_t i = 0; i < size; ++i) {
    if (packet.ErrorFlag() == 0) {
      packet.AddByte(data[i], nullptr);
      if (packet.ErrorFlag() != 0) rephaser.Reset();
    } else {
      rephaser.AddByte(data[i]);
      if (rephaser.InPhaseFlag() != 0) {
        rephaser.Reset();
        packet.Reset();
      }
    }
  }
  MorvuLinkPacket::InstallDispatcher(nullptr);
  for (MorvuLinkPacket const& frame : *M_frames) M_slave->Deliver(frame);
  return 0;
}
