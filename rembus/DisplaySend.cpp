// The packets of one transmitter cycle, built from the display model.
#include <cstring>

#include "MorvuSwitches.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"

namespace {

constexpr int kLampBytes = 6;
constexpr int kBridgeLampBytes = 16;
constexpr int kLcdBytes = 32;
constexpr int kMeterTracks = 24;

// Front-panel lamps, byte by bit: up to two button codes share a lamp.
struct Lamp {
  unsigned short a, b;
};
Lamp const M_FPLightToButton[kLampBytes][7] = {
    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}},
    {{9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}},
    {{17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}},
    {{59, 53}, {60, 54}, {55, 49}, {58, 52}, {57, 51}, {0, 0}, {0, 0}},
    {{97, 61}, {62, 0}, {63, 0}, {64, 0}, {65, 0}, {66, 0}, {67, 98}},
    {{8, 0}, {16, 0}, {24, 0}, {0, 0}, {68, 0}, {0, 0}, {0, 0}}};

bool IsTrackCode(unsigned code) { return code >= 1 && code <= 24; }

// A lamp is lit when its bit is 0.
void FillLamps(LED const& led, unsigned char* out, bool tracks25to48) {
  for (int byte = 0; byte < kLampBytes; ++byte) {
    unsigned char bits = 0x7F;
    for (int bit = 0; bit < 7; ++bit) {
      Lamp const& l = M_FPLightToButton[byte][bit];
      bool lit;
      if (tracks25to48)
        lit = IsTrackCode(l.a) && led.IsLit(l.a + 24);
      else
        lit = (l.a != 0 && led.IsLit(l.a)) || (l.b != 0 && led.IsLit(l.b));
      if (lit) bits &= static_cast<unsigned char>(~(1u << bit));
    }
    out[byte] = bits;
  }
}

int Packet(RemoteBusTransmitter* tx, unsigned char header, unsigned char const* data, unsigned n) {
  if (int const r = tx->SendByte(header)) return r;
  return tx->SendData(data, n);
}

}  // namespace

int Display::Send(RemoteBusTransmitter* tx) {
  unsigned char data[3 * kMeterTracks];
  LED* lamps = LedLocal();
  FillLamps(*lamps, data, false);
  if (int const r = Packet(tx, 0xC1, data, kLampBytes)) return r;
  if (theRemoteBusReceiver != nullptr && theRemoteBusReceiver->IsDeviceConnected(kp4Address)) {
    // The KP-4's own lamp layout is not mapped yet: its keys stay dark.
    unsigned const n = MORVU_kp4ManlyFlag ? 17 : 9;
    std::memset(data, 0x7F, n);
    if (int const r = Packet(tx, kp4Address | 0x01, data, n)) return r;
    if (timecode[0] != kNoTimecode) {
      for (int i = 0; i < kTimecodeBytes; ++i) data[i] = timecode[i] & 0x7F;
      timecode[0] = kNoTimecode;
      if (int const r = Packet(tx, kp4Address | 0x06, data, kTimecodeBytes)) return r;
    }
  }
  std::memset(data, 0x7F, kBridgeLampBytes);
  if (int const r = Packet(tx, 0xC5, data, kBridgeLampBytes)) return r;
  FillLamps(*lamps, data, true);
  if (int const r = Packet(tx, 0xA1, data, kLampBytes)) return r;
  std::memset(data, 0x7F, kBridgeLampBytes);
  if (int const r = Packet(tx, 0xA5, data, kBridgeLampBytes)) return r;
  char const* text = lcd.Text();
  for (int i = 0; i < kLcdBytes; ++i) data[i] = static_cast<unsigned char>(text[i]) & 0x7F;
  if (int const r = Packet(tx, kp4Address | 0x40 | 0x02, data, kLcdBytes)) return r;
  // The meters' levels are not kept in the model yet: no segment lit.
  std::memset(data, 0, sizeof data);
  if (bitmaskFlag) {
    for (unsigned char header : {0xC4, 0xA4}) {
      if (int const r = tx->SendByte(header)) return r;
      for (int i = 0; i < 3 * kMeterTracks; ++i)
        if (int const r = tx->SendByte(data[i])) return r;
    }
  } else {
    for (unsigned char header : {0xC3, 0xA3})
      if (int const r = Packet(tx, header, data, 2 * kMeterTracks)) return r;
  }
  return 0;
}
