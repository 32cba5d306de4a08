// The lamp image: button codes to lights of each surface, kept in the byte
// layout the bus sends.
#include <atomic>
#include <cstring>

#include "MorvuSwitches.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"

namespace {

constexpr unsigned kShift = 103;
constexpr unsigned kPlay = 49;
constexpr unsigned kStop = 52;
// On a KP-4II SHIFT has a second lamp.
constexpr int kSecondShiftLight = 14 * 7 + 6;
// Lamps are active low: a 0 bit is lit. Seven 1 bits are a dark byte, and bit 7 stays clear
// because it marks a header on the bus.
constexpr unsigned char kDark = 0x7F;

// Front-panel lamps by byte and bit; two codes may share a light. Byte 6 is
// the shift layer of byte 4.
unsigned short const M_FPLightToButton[LED::kFPSize][7][2] = {
    {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}},
    {{9, 0}, {10, 0}, {11, 0}, {12, 0}, {13, 0}, {14, 0}, {15, 0}},
    {{17, 0}, {18, 0}, {19, 0}, {20, 0}, {21, 0}, {22, 0}, {23, 0}},
    {{59, 53}, {60, 54}, {55, 49}, {58, 52}, {57, 51}, {0, 0}, {0, 0}},
    {{97, 61}, {62, 0}, {63, 0}, {64, 0}, {65, 0}, {66, 0}, {67, 98}},
    {{8, 0}, {16, 0}, {24, 0}, {0, 0}, {68, 0}, {0, 0}, {0, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {69, 0}, {70, 0}, {0, 0}, {72, 0}},
    {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}};

// Row is the byte and column the bit, so a light's number is row * 7 + column; 0 marks a place
// without a code.
unsigned short const M_KP4LightToButton[LED::kKP4Size][7] = {{1, 2, 3, 4, 5, 6, 7},
                                                             {9, 10, 11, 12, 13, 14, 15},
                                                             {17, 18, 19, 20, 21, 22, 23},
                                                             {53, 54, 49, 52, 51, 150, 151},
                                                             {82, 84, 65, 68, 98, 103, 94},
                                                             {90, 72, 69, 70, 85, 0, 0},
                                                             {8, 16, 24, 0, 0, 0, 0},
                                                             {158, 157, 156, 155, 154, 160, 159},
                                                             {166, 165, 168, 164, 163, 162, 167}};

// The second SHIFT lamp (byte 14 bit 6) is lit with the first.
unsigned short const M_KP4IILightToButton[LED::kKP4IISize][7] = {
    {1, 2, 3, 4, 5, 6, 7},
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
    {0, 0, 0, 402, 433, 522, 0},
    {158, 157, 156, 155, 154, 160, 159},
    {166, 165, 168, 164, 163, 162, 167}};

// Meter bridges: four groups of 24 from light 28 g (SOLO, INPUT, ARM, EDIT).
unsigned short const M_MBGroupCodes[4] = {236, 188, 284, 332};
// Each entry is the code of the group's first track; the other 23 tracks follow on consecutive
// codes.
unsigned short const M_MB48GroupCodes[4] = {260, 212, 308, 356};

// Indexed by the digit. Bit i drives code firstCode + i, so 0x06 for the digit 1 lights firstCode
// + 1 and firstCode + 2.
unsigned char const M_DigitMask[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};

// The codes of the serialised form in their order, as runs first..last.
unsigned short const M_CommonRuns[][2] = {
    {1, 7},     {9, 15},    {17, 23},   {53, 54},   {49, 49},   {52, 52},   {51, 51},   {150, 151},
    {82, 82},   {84, 84},   {65, 65},   {68, 68},   {98, 98},   {103, 103}, {94, 94},   {90, 90},
    {72, 72},   {69, 70},   {85, 85},   {8, 8},     {16, 16},   {24, 24},   {154, 160}, {162, 168},
    {88, 88},   {25, 48},   {395, 402}, {93, 93},   {411, 411}, {488, 488}, {490, 490}, {394, 394},
    {431, 433}, {91, 91},   {413, 415}, {417, 417}, {416, 416}, {418, 418}, {522, 522}, {420, 425},
    {427, 427}, {59, 60},   {55, 55},   {58, 58},   {57, 57},   {97, 97},   {61, 64},   {66, 67},
    {236, 259}, {188, 211}, {284, 307}, {332, 355}, {260, 283}, {212, 235}, {308, 331}, {356, 379}};

// Code to light per surface, -1 none; built once.
struct Maps {
  short fp[LED::kCodes];
  // The front-panel layout used again for tracks 25-48; codes outside that range have no light
  // here.
  short fp48[LED::kCodes];
  // The other code of a front-panel light two codes share, 0 none.
  unsigned short fpPartner[LED::kCodes];
  short kp4[LED::kCodes];
  short kp4ii[LED::kCodes];
  short kp4iiSwapped[LED::kCodes];  // PLAY and STOP lamps traded
  short mb[LED::kCodes];
  short mb48[LED::kCodes];
  // Position in the serialised form to code. Positions count from 1; entry 0 is a filler.
  unsigned short common[LED::kCommonCodes + 1];

  Maps() {
    // 0 is a real light (byte 0, bit 0), so "no light" has to be -1, which SetLight and GetLight
    // reject by range.
    for (short* m : {fp, fp48, kp4, kp4ii, kp4iiSwapped, mb, mb48})
      for (unsigned c = 0; c < LED::kCodes; ++c) m[c] = -1;
    for (unsigned short& p : fpPartner) p = 0;
    for (int byte = 0; byte < LED::kFPSize; ++byte)
      for (int bit = 0; bit < 7; ++bit) {
        short const light = static_cast<short>(byte * 7 + bit);
        unsigned short const a = M_FPLightToButton[byte][bit][0];
        unsigned short const b = M_FPLightToButton[byte][bit][1];
        // 0 is the filler in the tables, so it must not become a code with a light.
        if (a != 0) fp[a] = light;
        if (b != 0) {
          fp[b] = light;
          // The link is kept in both directions, so whichever of the two codes changes, Light
          // finds the other one.
          fpPartner[a] = b;
          fpPartner[b] = a;
        }
        unsigned short const track = M_FPLightToButton[byte][bit][0];
        // Track 1 has light 0, so code 25 gets light 0 on the 48-track panel as well.
        if (track >= 1 && track <= 24) fp48[track + 24] = light;
      }
    for (int byte = 0; byte < LED::kKP4Size; ++byte)
      for (int bit = 0; bit < 7; ++bit)
        if (unsigned short const code = M_KP4LightToButton[byte][bit]) kp4[code] = byte * 7 + bit;
    for (int byte = 0; byte < LED::kKP4IISize; ++byte)
      for (int bit = 0; bit < 7; ++bit)
        if (unsigned short const code = M_KP4IILightToButton[byte][bit])
          kp4ii[code] = kp4iiSwapped[code] = static_cast<short>(byte * 7 + bit);
    // PLAY has light 51 (byte 7, bit 2) and STOP light 52, so here PLAY gets 52 and STOP 51. Both
    // values are read from kp4ii, which stays unswapped, so the first assignment can't spoil the
    // second.
    kp4iiSwapped[kPlay] = kp4ii[kStop];
    kp4iiSwapped[kStop] = kp4ii[kPlay];
    for (int g = 0; g < 4; ++g)
      for (int t = 0; t < 24; ++t) {
        // A group takes four whole bytes, 28 lights, of which the last four stay unused. The fifth
        // track of group 2 is code 284 + 4 = 288 and light 56 + 4 = 60.
        mb[M_MBGroupCodes[g] + t] = static_cast<short>(28 * g + t);
        mb48[M_MB48GroupCodes[g] + t] = static_cast<short>(28 * g + t);
      }
    int n = 0;
    common[n++] = 0;
    // The check on n keeps the runs from writing past the array if they ever hold more than
    // kCommonCodes codes.
    for (auto const& run : M_CommonRuns)
      for (unsigned c = run[0]; c <= run[1] && n <= LED::kCommonCodes; ++c)
        common[n++] = static_cast<unsigned short>(c);
  }
};

// Built on the first call, so an LED constructed during static initialisation already finds the
// maps complete.
Maps const& M_maps() {
  static Maps const maps;
  return maps;
}

// What the next Reset of an image uses.
std::atomic<short const*> M_kp4Map{nullptr};
// Belongs to M_kp4Map: Init sets both, and Reset copies both into the image.
std::atomic<int> M_kp4Size{LED::kKP4IISize};
// The number last given to DISPLAY_CustomLEDmap; 1 and 3 trade the PLAY and STOP lamps.
std::atomic<int> M_ledMap{0};

}  // namespace

// Chooses the KP-4 layout from the model flag and the lamp map. It changes no image; an image
// takes up the choice in its own Reset. The swap exists for the KP-4II only.
void LED::Init() {
  Maps const& maps = M_maps();
  bool const manly = MORVU_kp4ManlyFlag != 0;
  int const map = M_ledMap.load();
  bool const swapped = map == 1 || map == 3;
  M_kp4Map.store(!manly ? maps.kp4 : swapped ? maps.kp4iiSwapped : maps.kp4ii);
  M_kp4Size.store(manly ? kKP4IISize : kKP4Size);
}

LED::LED() { Reset(); }

// Goes through the assignment so that the source is copied under its lock.
LED::LED(LED const& other) { *this = other; }

LED& LED::operator=(LED const& other) {
  if (this == &other) return *this;
  // Takes both locks together without deadlock, even when two threads assign a pair of images to
  // each other in opposite directions.
  std::scoped_lock hold(lock, other.lock);
  shiftFlag.store(other.ShiftFlag(), std::memory_order_relaxed);
  std::memcpy(requested, other.requested, sizeof requested);
  std::memcpy(fp, other.fp, sizeof fp);
  std::memcpy(kp4, other.kp4, sizeof kp4);
  std::memcpy(mb, other.mb, sizeof mb);
  std::memcpy(fp48, other.fp48, sizeof fp48);
  std::memcpy(mb48, other.mb48, sizeof mb48);
  // The size and map travel with the kp4 bytes, since those bytes can only be read with the layout
  // they were written in.
  kp4Size = other.kp4Size;
  kp4Map = other.kp4Map;
  return *this;
}

// The lamps to light again come from the states asked for, not read back
// from the buffers: a light two codes share would light both codes again.
void LED::Reset() {
  // The mutex is recursive because Clear holds it while it calls this method.
  std::lock_guard<std::recursive_mutex> hold(lock);
  Init();
  // The image keeps its own map and size until the next Reset, so a change of model can't mix two
  // layouts in one buffer.
  kp4Map = M_kp4Map.load();
  kp4Size = M_kp4Size.load();
  std::memset(fp, kDark, sizeof fp);
  std::memset(kp4, kDark, sizeof kp4);
  std::memset(mb, kDark, sizeof mb);
  std::memset(fp48, kDark, sizeof fp48);
  std::memset(mb48, kDark, sizeof mb48);
  // Every buffer is dark at this point. Light places each requested code through the maps just
  // loaded, which is how lit lamps move to a new layout.
  for (unsigned c = 0; c < kCodes; ++c)
    if (requested[c] != 0) Light(c, 1);
}

void LED::Clear() {
  std::lock_guard<std::recursive_mutex> hold(lock);
  // This has to come before Reset, which would otherwise light the old requests again.
  std::memset(requested, 0, sizeof requested);
  Reset();
}

// A light outside the buffer, including -1, is ignored, so callers can pass map entries unchecked.
// Light 59 is byte 8, bit 3, and turning it on clears that bit.
void LED::SetLight(unsigned char* buffer, int size, int light, int on) {
  if (light < 0 || light >= size * 7) return;
  unsigned char const bit = static_cast<unsigned char>(1u << (light % 7));
  if (on != 0)
    buffer[light / 7] &= static_cast<unsigned char>(~bit);
  else
    buffer[light / 7] |= bit;
}

int LED::GetLight(unsigned char const* buffer, int size, int light) {
  if (light < 0 || light >= size * 7) return 0;
  return (buffer[light / 7] & (1u << (light % 7))) == 0 ? 1 : 0;
}

// Writes one code to every surface that has a light for it. The caller holds the lock and has
// checked that code is below kCodes.
void LED::Light(unsigned code, int on) {
  Maps const& maps = M_maps();
  // A light that two codes share stays lit while either is on.
  unsigned const partner = maps.fpPartner[code];
  // Codes 59 and 53 share light 21: turning 53 off leaves it lit while 59 is still requested.
  SetLight(fp, kFPSize, maps.fp[code], on || (partner != 0 && requested[partner] != 0));
  SetLight(kp4, kp4Size, kp4Map[code], on);
  if (code == kShift && kp4Size == kKP4IISize) SetLight(kp4, kp4Size, kSecondShiftLight, on);
  SetLight(mb, kMBSize, maps.mb[code], on);
  SetLight(fp48, kFPSize, maps.fp48[code], on);
  SetLight(mb48, kMBSize, maps.mb48[code], on);
}

void LED::ButtonLight(unsigned code, int on) {
  if (code >= kCodes) return;
  std::lock_guard<std::recursive_mutex> hold(lock);
  // The request is recorded even for a code without a light on the present surfaces, so a later
  // Reset can show it on another layout.
  requested[code] = on != 0 ? 1 : 0;
  Light(code, on != 0 ? 1 : 0);
}

// Reads the lamp itself, on the first surface that has the code. For a light two codes share it
// returns 1 if either is on; IsLit tells the codes apart.
int LED::ButtonLight(unsigned code) const {
  if (code >= kCodes) return 0;
  Maps const& maps = M_maps();
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (maps.fp[code] >= 0) return GetLight(fp, kFPSize, maps.fp[code]);
  if (kp4Map[code] >= 0) return GetLight(kp4, kp4Size, kp4Map[code]);
  if (maps.mb[code] >= 0) return GetLight(mb, kMBSize, maps.mb[code]);
  if (maps.fp48[code] >= 0) return GetLight(fp48, kFPSize, maps.fp48[code]);
  if (maps.mb48[code] >= 0) return GetLight(mb48, kMBSize, maps.mb48[code]);
  return 0;
}

bool LED::IsLit(unsigned code) const {
  if (code >= kCodes) return false;
  std::lock_guard<std::recursive_mutex> hold(lock);
  return requested[code] != 0;
}

// These set or read a lamp by its place, not by its code. The setter leaves requested alone, so
// the next Reset drops the change and CopyTo doesn't see it.
#define MORVU_LED_SURFACE(Name, buffer, size)         \
  void LED::Name(int light, int on) {                 \
    std::lock_guard<std::recursive_mutex> hold(lock); \
    SetLight(buffer, size, light, on);                \
  }                                                   \
  int LED::Name(int light) const {                    \
    std::lock_guard<std::recursive_mutex> hold(lock); \
    return GetLight(buffer, size, light);             \
  }
MORVU_LED_SURFACE(FPLight, fp, kFPSize)
MORVU_LED_SURFACE(KP4Light, kp4, kp4Size)
MORVU_LED_SURFACE(MBLight, mb, kMBSize)
MORVU_LED_SURFACE(FP48Light, fp48, kFPSize)
MORVU_LED_SURFACE(MB48Light, mb48, kMBSize)
#undef MORVU_LED_SURFACE

void LED::DigitLight(unsigned char digit, unsigned firstCode) {
  // A value of 10 or more gives an empty pattern and so blanks the digit.
  unsigned char const pattern = digit < 10 ? M_DigitMask[digit] : 0;
  // Held over all seven segments, so no other thread can see or send a half-drawn digit.
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (unsigned i = 0; i < 7; ++i) ButtonLight(firstCode + i, (pattern >> i) & 1);
}

void LED::DigitLightOff(unsigned firstCode) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (unsigned i = 0; i < 7; ++i) ButtonLight(firstCode + i, 0);
}

// Shows the last two decimal digits with a leading zero: 7 appears as 0 and 7, 123 as 2 and 3. A
// negative project blanks both digits.
void LED::DigitLight(int project) {
  std::lock_guard<std::recursive_mutex> hold(lock);
  if (project < 0) {
    DigitLightOff(kDigitA);
    DigitLightOff(kDigitB);
    return;
  }
  DigitLight(static_cast<unsigned char>((project / 10) % 10), kDigitA);
  DigitLight(static_cast<unsigned char>(project % 10), kDigitB);
}

// The sign isn't shown. For -47, mode 1 shows 7 on digit B, mode 2 shows 4 and 7, and mode 3 shows
// 7 on digit A; mode 0 blanks both. Any other mode leaves the digits as they are.
void LED::ScrollDigitLight(int value, int mode) {
  if (mode < 0 || mode > 3) return;
  std::lock_guard<std::recursive_mutex> hold(lock);
  int const magnitude = value < 0 ? -value : value;
  auto const units = static_cast<unsigned char>(magnitude % 10);
  auto const tens = static_cast<unsigned char>((magnitude / 10) % 10);
  switch (mode) {
    case 0:
      DigitLightOff(kDigitA);
      DigitLightOff(kDigitB);
      break;
    case 1:
      DigitLightOff(kDigitA);
      DigitLight(units, kDigitB);
      break;
    case 2:
      DigitLight(tens, kDigitA);
      DigitLight(units, kDigitB);
      break;
    default:
      DigitLight(units, kDigitA);
      DigitLightOff(kDigitB);
      break;
  }
}

// Gives 0 for a position outside 1 to kCommonCodes.
unsigned LED::CommonCode(int n) { return n >= 1 && n <= kCommonCodes ? M_maps().common[n] : 0; }

// Stores one bit for each position in the common list, not for each code, and takes it from the
// requests, so the result doesn't depend on the KP-4 model. Position 8 holds code 9 and goes to
// byte 1, bit 0. The caller provides DataSize() bytes.
void LED::CopyTo(void* data) const {
  auto* bytes = static_cast<unsigned char*>(data);
  std::memset(bytes, 0, static_cast<size_t>(DataSize()));
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (int n = 1; n <= kCommonCodes; ++n)
    if (requested[CommonCode(n)] != 0) bytes[n / 8] |= static_cast<unsigned char>(1u << (n % 8));
}

// The reverse of CopyTo. Clear bits turn their codes off; codes outside the common list keep their
// state.
void LED::CopyFrom(void const* data) {
  auto const* bytes = static_cast<unsigned char const*>(data);
  std::lock_guard<std::recursive_mutex> hold(lock);
  for (int n = 1; n <= kCommonCodes; ++n) ButtonLight(CommonCode(n), (bytes[n / 8] >> (n % 8)) & 1);
}

// The result is a snapshot kept inside the image, and the next call on the same image overwrites
// it.
unsigned char const* LED::KP4Data() const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  std::memcpy(kp4Copy, kp4, sizeof kp4Copy);
  return kp4Copy;
}

int LED::KP4Size() const {
  std::lock_guard<std::recursive_mutex> hold(lock);
  return kp4Size;
}

namespace {

// A front panel's six bytes, copied under the lock. With the second-function
// layer shown, MARK LOC, AUTO INPUT and EXT SYNC show AUTO PUNCH, CYCLE and
// AUTO PLAY; VARISPEED shows the unused bit 4 of byte 7 (dark).
int SendPanel(RemoteBusTransmitter* tx, unsigned char address, LED const& led,
              std::recursive_mutex& lock, unsigned char const* lamps) {
  unsigned char data[6];
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::memcpy(data, lamps, 6);
    if (led.ShiftFlag() != 0) {
      data[4] = lamps[6];
      // Only bit 4 comes from byte 7; the other bits of byte 5 are the same in both layers.
      data[5] = static_cast<unsigned char>((lamps[5] & ~0x10u) | (lamps[7] & 0x10u));
    }
  }
  return tx->SendPacket(address | 0x01, data, 6);
}

}  // namespace

// The buffers are copied under the lock and written after it, so no task
// that lights a lamp waits for the serial line.
int LED::SendFP(RemoteBusTransmitter* tx, unsigned char address) {
  return SendPanel(tx, address, *this, lock, fp);
}

int LED::SendFP48(RemoteBusTransmitter* tx, unsigned char address) {
  return SendPanel(tx, address, *this, lock, fp48);
}

int LED::SendKP4(RemoteBusTransmitter* tx, unsigned char address) {
  unsigned char data[kKP4IISize];
  int n;
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    // Size and bytes are taken under one lock, so the packet length fits the layout even if a
    // Reset comes right after.
    n = kp4Size;
    std::memcpy(data, kp4, static_cast<size_t>(n));
  }
  if (int const r = tx->SendPacket(address | 0x01, data, static_cast<unsigned>(n))) return r;
  unsigned char timecode[Display::kTimecodeBytes];
  // The time code follows as a packet of its own, and only after the lamps were sent without
  // error.
  if (theDisplay != nullptr && theDisplay->TakeClapperTimeCode(timecode))
    return tx->SendPacket(address | 0x06, timecode, Display::kTimecodeBytes);
  return 0;
}

int LED::SendMB(RemoteBusTransmitter* tx, unsigned char address) {
  unsigned char data[kMBSize];
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::memcpy(data, mb, sizeof data);
  }
  return tx->SendPacket(address | 0x05, data, kMBSize);
}

int LED::SendMB48(RemoteBusTransmitter* tx, unsigned char address) {
  unsigned char data[kMBSize];
  {
    std::lock_guard<std::recursive_mutex> hold(lock);
    std::memcpy(data, mb48, sizeof data);
  }
  return tx->SendPacket(address | 0x05, data, kMBSize);
}

int LED::Send(RemoteBusTransmitter* tx) {
  if (int const r = SendFP(tx, 0xC0)) return r;
  // Without a display the KP-4 is taken to be at 0x90, the header its decoder in the receiver
  // answers to.
  unsigned char const kp4Address = theDisplay != nullptr ? theDisplay->Kp4Address() : 0x90;
  // The receiver returns its count of good packets, so the KP-4 gets no lamps until it has been
  // heard and none after it falls silent.
  if (theRemoteBusReceiver != nullptr && theRemoteBusReceiver->IsDeviceConnected(kp4Address))
    if (int const r = SendKP4(tx, kp4Address)) return r;
  if (int const r = SendMB(tx, 0xC0)) return r;
  if (int const r = SendFP48(tx, 0xA0)) return r;
  return SendMB48(tx, 0xA0);
}

void DISPLAY_CustomLEDmap(int map) {
  // Stored before the display is reset, because LED::Init reads the new value during an image's
  // Reset.
  int const was = M_ledMap.exchange(map);
  bool const swapped = map == 1 || map == 3;
  bool const wasSwapped = was == 1 || was == 3;
  // The lamps already lit move to their new places.
  if (swapped != wasSwapped && MORVU_kp4ManlyFlag != 0 && theDisplay != nullptr)
    theDisplay->Reset();
}
