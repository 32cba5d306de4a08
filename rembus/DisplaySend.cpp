// The packets of one transmitter cycle, built from the display model.
#include <cstring>

#include "rembus/Display.h"
#include "rembus/RemoteBusLink.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"

namespace {

constexpr int kLcdBytes = 32;

struct Half {
  unsigned char address;
  int first;
};
// Tracks 1-24 go to the 24-track bridge, 25-48 to the 48-track one.
Half const kHalves[2] = {{0xC0, 0}, {0xA0, TrackMeters::kTracksPerHalf}};

}  // namespace

int LCD::Send(RemoteBusTransmitter* tx, unsigned char address) const {
  unsigned char data[kLcdBytes];
  char const* text = Text();
  // Bit 7 marks a header byte on this bus, so it is cleared in the text: a character 0xC1 goes out
  // as 0x41.
  for (int i = 0; i < kLcdBytes; ++i) data[i] = static_cast<unsigned char>(text[i]) & 0x7F;
  return tx->SendPacket(address | 0x02, data, kLcdBytes);
}

// Each half is one header (0xC3, then 0xA3), then all its power bytes, then all its peak bytes.
// The first non-zero result ends the send and is passed up, so the second half may not go out.
int TrackMeters::Send(RemoteBusTransmitter* tx) const {
  for (auto const& half : kHalves) {
    if (int const r = tx->SendByte(half.address | 0x03)) return r;
    unsigned char power[kTracksPerHalf], peak[kTracksPerHalf];
    for (int i = 0; i < kTracksPerHalf; ++i) {
      power[i] = shown[half.first + i];
      peak[i] = peaks[half.first + i];
    }
    if (int const r = tx->SendData(power, kTracksPerHalf)) return r;
    if (int const r = tx->SendData(peak, kTracksPerHalf)) return r;
  }
  return 0;
}

// Sends the raw bytes by position: byte 0 of all the half's tracks, then byte 1, then byte 2,
// rather than three bytes track by track.
int TrackMeters::SendBitmasks(RemoteBusTransmitter* tx) const {
  for (auto const& half : kHalves) {
    if (int const r = tx->SendByte(half.address | 0x04)) return r;
    for (int position = 0; position < 3; ++position)
      for (int t = half.first; t < half.first + kTracksPerHalf; ++t)
        if (int const r = tx->SendByte(RawByte(t, position))) return r;
  }
  return 0;
}

int Display::Send(RemoteBusTransmitter* tx) {
  // A master in solo mode shows the soloed unit's surfaces, meters as levels.
  RemoteBusLink const* link = REMBUS_Link();
  if (link != nullptr && REMBUS_LinkRole() == RemoteBusLink::kMasterSolo) {
    LED* soloLed = link->soloLed != nullptr ? link->soloLed() : nullptr;
    LCD* soloLcd = link->soloLcd != nullptr ? link->soloLcd() : nullptr;
    TrackMeters* soloMeters = link->soloMeters != nullptr ? link->soloMeters() : nullptr;
    // Each hook may be absent or return null, and each surface falls back to the local one
    // independently of the others.
    if (int const r = (soloLed != nullptr ? soloLed : LedLocal())->Send(tx)) return r;
    if (int const r = (soloLcd != nullptr ? soloLcd : &lcd)->Send(tx, kp4Address | 0x40)) return r;
    return (soloMeters != nullptr ? soloMeters : &meters)->Send(tx);
  }
  // Lamps, text and meters go in this order, and an error stops the rest of the cycle.
  if (int const r = LedLocal()->Send(tx)) return r;
  if (int const r = lcd.Send(tx, kp4Address | 0x40)) return r;
  return bitmaskFlag ? meters.SendBitmasks(tx) : meters.Send(tx);
}
