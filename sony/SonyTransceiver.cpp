// The 9-pin slave's receiving task: reads the 9-pin port.
#include "sony/SonyTransceiver.h"

#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXPortTask.h"
#include "RTXTimer.h"
#include "iface/SonyTransport.h"
#include "sony/SonyPackets.h"

SonyTransceiver* theSonyTransceiver = nullptr;

namespace {

bool TransceiverEnabled() {
  return theSonyTransceiver != nullptr && theSonyTransceiver->IsEnabled() != 0;
}

void TransceiverEnable(int on) {
  if (theSonyTransceiver != nullptr) theSonyTransceiver->Enable(on);
}

// The NAK bits of the line errors, in the order they are tested; 0 sends none.
struct LineError {
  int status;
  int kind;
  unsigned char nak;
};
constexpr LineError kLineErrors[] = {
    {0x02, ErrorTimer::kSlowISR, 0},
    {0x04, ErrorTimer::kParity, 0x10},
    {0x08, ErrorTimer::kFraming, 0x40},
    {0x10, -1, 0},
    {0x20, -1, 0},
    {0x40, -1, 0},
    {0x80, ErrorTimer::kSlowTask, 0x20},
};

constexpr unsigned char kNakTimeout = 0x80;

}  // namespace

SonyTransceiver::SonyTransceiver(RTXCommPort* port)
    : RTXTask("SXC:SonyTransceiver", kPriority, 0, 1024),
      port(port),
      errorTimer(new ErrorTimer(1, "Sony")),
      slave(nullptr) {
  errorTimer->Schedule();
  status[0] &= static_cast<unsigned char>(~0x01);
  theSonyTransceiver = this;
  slave = new SonySlavePacket(this);
  SonyInstallTransceiverEnabled(&TransceiverEnabled);
  SonyInstallTransceiverEnable(&TransceiverEnable);
}

SonyTransceiver::~SonyTransceiver() {
  // The thread goes first: it is the only one that uses the packet.
  RTXStopPortTask(*this, port, running);
  if (theSonyTransceiver == this) {
    theSonyTransceiver = nullptr;
    SonyInstallTransceiverEnable(nullptr);
  }
  delete slave;
  delete errorTimer;
}

void SonyTransceiver::Main() {
  if (port == nullptr) {
    Stop();
    return;
  }
  RTXPortTaskRunning const body(running);
  // Off until the preferences say otherwise; they may have been recalled
  // before this task first ran, and what they set stands.
  {
    SonyLockBlock const hold(this);
    if (enabled == 0) Enable(0);
  }
  // Stale input goes; taken without waiting, so that a body asked to stop
  // before it ever ran never waits on the port.
  while (StopFlag() == 0 && port->Receive(-1) != 0) {
  }
  while (StopFlag() == 0) Received(port->Receive(ReceiveTimeout()));
}

// Between packets the time-out would only reset an assembler that is reset
// already: the loop sleeps until a byte comes (or the task is woken to stop).
int SonyTransceiver::ReceiveTimeout() const {
  return slave->GetState() == DataPacket::kIdle ? 0 : kByteTimeout;
}

void SonyTransceiver::Received(int word) {
  if (word == 0) {
    if (slave->GetState() == DataPacket::kCollecting) slave->SendNak(kNakTimeout);
    slave->Reset();
    return;
  }
  int const line = (word >> 8) & 0xFF;
  if (line == 0x01) {
    slave->AddByte(static_cast<unsigned char>(word & 0xFF), errorTimer);
    return;
  }
  bool found = false;
  for (LineError const& e : kLineErrors) {
    if ((line & e.status) == 0) continue;
    if (e.kind >= 0) errorTimer->Error(e.kind);
    if (e.nak != 0) slave->SendNak(e.nak);
    found = true;
    break;
  }
  if (!found) errorTimer->Error(ErrorTimer::kUnknown);
  slave->Reset();
}

void SonyTransceiver::Enable(int on) {
  SonyLockBlock const hold(this);
  if (on != 0) {
    if (enabled != 0) return;
    enabled = 1;
    Printf("Starting SONY !!");
    SONYDBG = 1;
    Status(0, 0, 0);
  } else {
    enabled = 0;
    Printf("Disabling SONY !!");
    SONYDBG = 0;
    Status(0, 0, 1);
  }
}

int SonyTransceiver::SendData(void const* bytes, unsigned int count) {
  if (port == nullptr) return 1;
  // Never waits: a reply the ring cannot take now would come too late, and
  // a master that stops reading must not stop the receiving.
  return port->SendData(bytes, static_cast<int>(count), -1);
}

void SonyTransceiver::Status(int byte, int bit, int set) {
  if (byte < 0 || byte >= kStatusBytes || bit < 0 || bit > 7) return;
  SonyLockBlock const hold(this);
  unsigned char const mask = static_cast<unsigned char>(1u << bit);
  if (set != 0)
    status[byte] |= mask;
  else
    status[byte] &= static_cast<unsigned char>(~mask);
}

// Read under the lock too: the transport task writes the bytes while the
// transceiver's thread reads them for a sense reply.
int SonyTransceiver::Status(int byte, int bit) const {
  if (byte < 0 || byte >= kStatusBytes || bit < 0 || bit > 7) return 0;
  SonyLockBlock const hold(this);
  return status[byte] & (1u << bit);
}

int SonyTransceiver::Status(int byte) const {
  if (byte < 0 || byte >= kStatusBytes) return 0;
  SonyLockBlock const hold(this);
  return status[byte];
}

void SonyTransceiver::Status(char, int byte, unsigned char value) { StatusByte(byte, value); }

void SonyTransceiver::StatusByte(int byte, unsigned char value) {
  if (byte < 0 || byte >= kStatusBytes) return;
  SonyLockBlock const hold(this);
  status[byte] = value;
}
