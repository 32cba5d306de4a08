// The MIDI tests' machine: a controller on the runtime in Virtual time (its
// preferences hold the MIDI device id), the MIDI receiver without a port and
// the machine-control task, whose queue the tests read or whose commands
// they carry out by hand.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Drivers/uart/RTXUART.h"
#include "tests/support/TransportFixture.h"
#include "midi/MIDIMachineControl.h"
#include "midi/MIDIReceiver.h"

namespace miditest {

// One command taken off the machine-control queue.
struct Queued {
  int command;
  std::vector<int> data;
  bool operator==(Queued const&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, Queued const& q) {
  out << std::hex << q.command << " [";
  for (int b : q.data) out << ' ' << b;
  return out << " ]" << std::dec;
}

// Everything queued for the machine-control task, in order; the queue is emptied.
inline std::vector<Queued> TakeQueued(MIDIMachineControl& mmc) {
  std::vector<Queued> out;
  RTXMessage m{};
  while (mmc.Queue()->ReceiveMessage(m, -1) == 0) {
    Queued q{static_cast<int>(m.word[0]), {}};
    std::unique_ptr<MIDIMachineControlPacket> packet(MMC_MessagePacket(m));
    EXPECT_EQ(static_cast<int>(m.word[2]), packet ? packet->Length() : 0);
    for (int i = 0; packet && i < packet->Length(); ++i) q.data.push_back(packet->GetByte(i));
    out.push_back(q);
  }
  return out;
}

// The sync card's MIDI UART (port 6) at 31250 baud 8N1, as the program opens it.
inline RTXCommPort* OpenMidiUart() {
  RTXCommPort* port = RTX16550Port::New16550Fast(6);
  port->BaudRate(19);
  port->DataBits(3);
  port->ParityLevel(0);
  port->StopBits(0);
  port->Reset();
  return port;
}

template <class Base>
class MidiTest : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    MIDIReceiver::ResetReader();
    mmc = std::make_unique<MIDIMachineControl>();
    receiver = std::make_unique<MIDIReceiver>(nullptr);
  }
  void TearDown() override {
    receiver.reset();
    mmc.reset();
    Base::TearDown();
  }

  void Feed(std::initializer_list<int> bytes) {
    for (int b : bytes) receiver->ReceiveByte(static_cast<unsigned char>(b));
  }
  // The eight quarter frames of a time, rising or falling.
  void FeedTime(int h, int m, int s, int f, int type, bool forward) {
    int const pieces[8] = {f & 0x0F,          0x10 | (f >> 4 & 1),
                           0x20 | (s & 0x0F), 0x30 | (s >> 4 & 3),
                           0x40 | (m & 0x0F), 0x50 | (m >> 4 & 3),
                           0x60 | (h & 0x0F), 0x70 | (type << 1 & 6) | (h >> 4 & 1)};
    for (int i = 0; i < 8; ++i) Feed({0xF1, pieces[forward ? i : 7 - i]});
  }
  std::string Current() const {
    auto const& t = MIDIReceiver::MTCIn_current;
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d:%02d", t.hours, t.minutes, t.seconds,
                  t.frames);
    return text;
  }
  std::vector<Queued> Drain() { return TakeQueued(*mmc); }

  std::unique_ptr<MIDIMachineControl> mmc;
  std::unique_ptr<MIDIReceiver> receiver;
};

}  // namespace miditest
