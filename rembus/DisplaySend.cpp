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

// KP-4 lamps: 9 bytes; digit A is codes 154-160, digit B 162-168.
unsigned short const M_KP4LightToButton[9][7] = {{1, 2, 3, 4, 5, 6, 7},
                                                 {9, 10, 11, 12, 13, 14, 15},
                                                 {17, 18, 19, 20, 21, 22, 23},
                                                 {53, 54, 49, 52, 51, 150, 151},
                                                 {82, 84, 65, 68, 98, 103, 94},
                                                 {90, 72, 69, 70, 85, 0, 0},
                                                 {8, 16, 24, 0, 0, 0, 0},
                                                 {158, 157, 156, 155, 154, 160, 159},
                                                 {166, 165, 168, 164, 163, 162, 167}};

// KP-4II lamps: 17 bytes; SHIFT has a second lamp at byte 14 bit 6. PLAY
// and STOP trade places under the transport key maps.
unsigned short M_KP4IILightToButton[17][7] = {{1, 2, 3, 4, 5, 6, 7},
                                              {9, 10, 11, 12, 13, 14, 15},
                                              {17, 18, 19, 20, 21, 22, 23},
                                              {25, 26, 27, 28, 29, 30, 31},
                                              {33, 34, 35, 36, 37, 38, 39},
                                              {41, 42, 43, 44, 45, 46, 47},
                                              {8, 16, 24, 32, 40, 48, 0},
                                              {53, 54, 49, 52, 51, 82, 84},
                                              {65, 68, 98, 103, 94, 72, 69},
                                              {70, 85, 151, 88, 0, 0, 0},
                                              {395, 396, 397, 398, 399, 400, 401},
                                              {93, 411, 488, 490, 394, 431, 432},
                                              {91, 413, 414, 415, 417, 416, 418},
                                              {420, 421, 422, 423, 424, 425, 427},
                                              {0, 0, 0, 402, 433, 522, 103},
                                              {158, 157, 156, 155, 154, 160, 159},
                                              {166, 165, 168, 164, 163, 162, 167}};

// Meter-bridge lamps: four groups of 24 from light 28 g; the first codes
// of SOLO, INPUT, ARM and EDIT for tracks 1-24 and 25-48.
unsigned short const M_MBGroupCodes[2][4] = {{236, 188, 284, 332}, {260, 212, 308, 356}};

template <size_t Bytes>
void FillTable(LED const& led, unsigned short const (&table)[Bytes][7], unsigned char* out) {
  for (size_t byte = 0; byte < Bytes; ++byte) {
    unsigned char bits = 0x7F;
    for (int bit = 0; bit < 7; ++bit)
      if (table[byte][bit] != 0 && led.IsLit(table[byte][bit]))
        bits &= static_cast<unsigned char>(~(1u << bit));
    out[byte] = bits;
  }
}

void FillBridge(LED const& led, int half, unsigned char* out) {
  std::memset(out, 0x7F, kBridgeLampBytes);
  for (int g = 0; g < 4; ++g)
    for (int t = 0; t < 24; ++t)
      if (led.IsLit(M_MBGroupCodes[half][g] + static_cast<unsigned>(t))) {
        int const light = 28 * g + t;
        out[light / 7] &= static_cast<unsigned char>(~(1u << (light % 7)));
      }
}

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

void DISPLAY_CustomLEDmap(int map) {
  bool const transport = map == 1 || map == 3;
  // PLAY's lamp is light 51 (byte 7 bit 2), STOP's light 52 (bit 3).
  M_KP4IILightToButton[7][2] = transport ? 52 : 49;
  M_KP4IILightToButton[7][3] = transport ? 49 : 52;
}

int Display::Send(RemoteBusTransmitter* tx) {
  unsigned char data[kLcdBytes];
  LED* lamps = LedLocal();
  FillLamps(*lamps, data, false);
  if (lamps->ShiftFlag()) {
    // MARK LOC, AUTO INPUT and EXT SYNC show AUTO PUNCH, CYCLE and AUTO
    // PLAY; the VARISPEED lamp is dark. The stored lamps stay.
    unsigned char shifted = 0x7F;
    if (lamps->IsLit(69)) shifted &= ~(1u << 3);
    if (lamps->IsLit(70)) shifted &= ~(1u << 4);
    if (lamps->IsLit(72)) shifted &= ~(1u << 6);
    data[4] = shifted;
    data[5] |= 1u << 4;
  }
  if (int const r = Packet(tx, 0xC1, data, kLampBytes)) return r;
  if (theRemoteBusReceiver != nullptr && theRemoteBusReceiver->IsDeviceConnected(kp4Address)) {
    unsigned const n = MORVU_kp4ManlyFlag ? 17 : 9;
    if (MORVU_kp4ManlyFlag)
      FillTable(*lamps, M_KP4IILightToButton, data);
    else
      FillTable(*lamps, M_KP4LightToButton, data);
    if (int const r = Packet(tx, kp4Address | 0x01, data, n)) return r;
    if (timecode[0] != kNoTimecode) {
      for (int i = 0; i < kTimecodeBytes; ++i) data[i] = timecode[i] & 0x7F;
      timecode[0] = kNoTimecode;
      if (int const r = Packet(tx, kp4Address | 0x06, data, kTimecodeBytes)) return r;
    }
  }
  FillBridge(*lamps, 0, data);
  if (int const r = Packet(tx, 0xC5, data, kBridgeLampBytes)) return r;
  FillLamps(*lamps, data, true);
  if (int const r = Packet(tx, 0xA1, data, kLampBytes)) return r;
  FillBridge(*lamps, 1, data);
  if (int const r = Packet(tx, 0xA5, data, kBridgeLampBytes)) return r;
  char const* text = lcd.Text();
  for (int i = 0; i < kLcdBytes; ++i) data[i] = static_cast<unsigned char>(text[i]) & 0x7F;
  if (int const r = Packet(tx, kp4Address | 0x40 | 0x02, data, kLcdBytes)) return r;
  int const halves[2][2] = {{0xC0, 0}, {0xA0, TrackMeters::kTracksPerHalf}};
  for (auto const& half : halves) {
    unsigned char const address = static_cast<unsigned char>(half[0]);
    int const first = half[1];
    if (bitmaskFlag) {
      if (int const r = tx->SendByte(address | 0x04)) return r;
      for (int position = 0; position < 3; ++position)
        for (int t = first; t < first + TrackMeters::kTracksPerHalf; ++t)
          if (int const r = tx->SendByte(meters.RawByte(t, position))) return r;
    } else {
      if (int const r = tx->SendByte(address | 0x03)) return r;
      if (int const r = tx->SendData(meters.PowerArray(first), TrackMeters::kTracksPerHalf))
        return r;
      if (int const r = tx->SendData(meters.PeakArray(first), TrackMeters::kTracksPerHalf))
        return r;
    }
  }
  return 0;
}
