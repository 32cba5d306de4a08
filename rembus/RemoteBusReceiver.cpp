// The receiving half of the remote bus.
#include "rembus/RemoteBusReceiver.h"

#include <cstdlib>
#include <cstring>

#include "ChannelMask.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXTimer.h"
#include "RunningAverage.h"
#include "MorvuSwitches.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusLink.h"
#include "rembus/RemoteBusTransmitter.h"

int32_t REMBUS_curWheel = 0;
int32_t REMBUS_curWheelVelocity = 0;
int32_t REMBUS_remoteConnected = 0;
int32_t REMBUS_mouseJogFlag = 0;
int32_t MORVU_useMouseJogFlag = 0;

RemoteBusReceiver* theRemoteBusReceiver = nullptr;
RemoteBusReceiver* theRemoteBusReceiver2 = nullptr;
// Static, so every decoder adds to the same position; the pair state below is shared in the same
// way.
std::atomic<int32_t> WheelDecoder::tickCount{0};
std::atomic<int> WheelDecoder::pairCount{0};
std::atomic<int> WheelDecoder::pairDelta{0};

namespace {

// The hooks are stored with release and loaded with acquire, so a thread that sees a pointer also
// sees what was written before it was installed.
std::atomic<RemoteBusEventHook> M_eventHook{nullptr};
std::atomic<RemoteBusLink const*> M_link{nullptr};
std::atomic<RemoteBusResetHook> M_resetHook{nullptr};

void ResetFilters() {
  if (RemoteBusResetHook hook = M_resetHook.load(std::memory_order_acquire)) hook();
}

// Without a hook the event is dropped. The hook's result is ignored here; REMBUS_QueueEvent
// returns it.
void Queue(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit) {
  if (RemoteBusEventHook hook = M_eventHook.load(std::memory_order_acquire))
    hook(type, button, p3, p4, limit);
}

constexpr int kWheelLimit = 20;

// Row = key byte after the header, column = bit; 0 = no key.
unsigned short const M_FPButtonMasks[6][8] = {
    {1, 2, 3, 4, 5, 6, 7, 0},      {9, 10, 11, 12, 13, 14, 15, 0},  {17, 18, 19, 20, 21, 22, 23, 0},
    {59, 60, 55, 58, 57, 0, 0, 0}, {61, 62, 63, 64, 65, 66, 67, 0}, {8, 16, 24, 0, 68, 0, 0, 0}};

// The table for the short packet; KP4Packet::AutoDetect switches to it when 19 bytes make a
// complete packet.
unsigned short const M_KP4ButtonMasks[16][8] = {
    {82, 71, 2, 18, 124, 108, 62, 0},       {53, 54, 49, 52, 51, 150, 151, 0},
    {69, 70, 85, 73, 91, 102, 64, 0},       {81, 8, 7, 6, 5, 4, 3, 0},
    {9, 24, 23, 22, 21, 20, 19, 0},         {127, 133, 134, 107, 119, 137, 122, 0},
    {121, 140, 120, 132, 131, 145, 146, 0}, {110, 111, 112, 97, 109, 66, 99, 0},
    {72, 80, 10, 139, 142, 148, 106, 0},    {84, 65, 68, 98, 103, 94, 90, 0},
    {92, 74, 75, 76, 77, 78, 79, 0},        {1, 16, 15, 14, 13, 12, 11, 0},
    {17, 135, 141, 123, 136, 138, 143, 0},  {125, 126, 128, 129, 130, 99, 144, 0},
    {116, 117, 118, 147, 113, 114, 115, 0}, {100, 101, 63, 86, 87, 104, 105, 0}};

// The "Standard" map; REMBUS_CustomKeymap rewrites four cells groups.
unsigned short M_KP4IIButtonMasks[24][8] = {
    {8, 16, 147, 24, 32, 97, 40, 0},        {53, 54, 49, 52, 51, 6, 7, 0},
    {9, 10, 11, 12, 13, 14, 15, 0},         {100, 62, 101, 63, 116, 117, 118, 0},
    {17, 18, 19, 20, 21, 22, 23, 0},        {25, 26, 27, 28, 29, 30, 31, 0},
    {113, 114, 115, 148, 110, 111, 112, 0}, {33, 34, 35, 36, 37, 38, 39, 0},
    {48, 136, 402, 433, 119, 522, 103, 0},  {41, 42, 43, 44, 45, 46, 47, 0},
    {109, 90, 66, 99, 135, 141, 123, 0},    {395, 396, 397, 398, 399, 400, 401, 0},
    {93, 411, 488, 490, 394, 431, 432, 0},  {138, 143, 139, 127, 133, 134, 107, 0},
    {91, 413, 414, 415, 417, 416, 418, 0},  {420, 421, 422, 423, 424, 425, 427, 0},
    {130, 72, 102, 131, 489, 106, 5, 0},    {137, 122, 124, 125, 126, 128, 129, 0},
    {82, 84, 65, 68, 98, 103, 94, 0},       {69, 70, 85, 151, 88, 429, 92, 0},
    {99, 144, 142, 121, 140, 120, 132, 0},  {64, 71, 73, 74, 75, 81, 77, 0},
    {79, 80, 517, 86, 87, 104, 105, 0},     {145, 146, 108, 1, 2, 3, 4, 0}};

// Kept so that the key map can be applied again each time a KP-4 is detected.
int M_customKeymap = 0;
int M_remoteAbsent = 0;
int M_screenConnected = 0;

}  // namespace

int REMBUS_QueueEvent(unsigned type, unsigned button, unsigned p3, unsigned p4, int limit) {
  RemoteBusEventHook hook = M_eventHook.load(std::memory_order_acquire);
  return hook != nullptr ? hook(type, button, p3, p4, limit) : 0;
}

void REMBUS_EventHook(RemoteBusEventHook hook) {
  M_eventHook.store(hook, std::memory_order_release);
}

void REMBUS_ResetHook(RemoteBusResetHook hook) {
  M_resetHook.store(hook, std::memory_order_release);
}

void REMBUS_LinkHook(RemoteBusLink const* link) { M_link.store(link, std::memory_order_release); }

RemoteBusLink const* REMBUS_Link() { return M_link.load(std::memory_order_acquire); }

// A missing link or role function counts as kAlone, so keys and wheel are handled locally.
RemoteBusLink::Role REMBUS_LinkRole() {
  RemoteBusLink const* link = REMBUS_Link();
  return link != nullptr && link->role != nullptr ? link->role() : RemoteBusLink::kAlone;
}

// Rewrites the KP-4II table in place. The decoder points at that table, so the next key already
// uses the new map. A number outside 0-3 gives the standard layout.
int REMBUS_CustomKeymap(int map) {
  static char const* const names[] = {"Standard", "MCI Transport", "MCI Locator",
                                      "MCD Transport & Locator"};
  Printf("Using %s keymap\n", map >= 0 && map < 4 ? names[map] : "Unknown");
  bool const locator = map == 2 || map == 3;
  bool const transport = map == 1 || map == 3;
  unsigned short const sevenEightNine[3] = {116, 117, 118};
  unsigned short const oneTwoThree[3] = {110, 111, 112};
  for (int i = 0; i < 3; ++i) {
    // Rows 3 and 6 trade their codes in columns 4 to 6. Both are written in either case, so the
    // result doesn't depend on the map set before.
    M_KP4IIButtonMasks[3][4 + i] = locator ? oneTwoThree[i] : sevenEightNine[i];
    M_KP4IIButtonMasks[6][4 + i] = locator ? sevenEightNine[i] : oneTwoThree[i];
  }
  M_KP4IIButtonMasks[1][2] = transport ? 52 : 49;
  M_KP4IIButtonMasks[1][3] = transport ? 49 : 52;
  M_customKeymap = map;
  // The lamps have to follow, since maps 1 and 3 have just traded the PLAY and STOP keys.
  DISPLAY_CustomLEDmap(map);
  return map;
}

// -1 leaves that setting as it was. The mouse takes over the jog only when the remote is absent
// and a screen is connected.
void REMBUS_ConfigureMouseJog(int remoteConnected, int screenConnected) {
  if (remoteConnected != -1) M_remoteAbsent = remoteConnected == 0;
  if (screenConnected != -1) M_screenConnected = screenConnected != 0;
  MORVU_useMouseJogFlag = M_remoteAbsent && M_screenConnected;
  Printf("Mouse jog %s\n", MORVU_useMouseJogFlag ? "enabled" : "disabled");
}

// ---- wheel -------------------------------------------------------------------

WheelDecoder::WheelDecoder() : average(new RunningAverage(MORVU_jogWheelFilter)) {}

WheelDecoder::~WheelDecoder() { delete average; }

void WheelDecoder::Process(unsigned char oldCount, unsigned char newCount) {
  // The first count has nothing to be compared with. SlavePacket saves it as the previous packet
  // afterwards, so movement is measured from the next one.
  if (firstPacket) {
    firstPacket = 0;
    return;
  }
  // A falling counter gives positive ticks. With lastDelta 0, a step from 2 to 126 is -124 and
  // becomes 4. With lastDelta 50, a step from 100 to 30 stays 70, being only 20 away from the last
  // movement, and is then limited to 63.
  int delta = oldCount - newCount;
  // The 7-bit counter is unwrapped toward the last movement.
  if (oldCount > newCount && std::abs(delta - lastDelta) > 63) delta -= 128;
  if (oldCount < newCount && std::abs(delta - lastDelta) > 63) delta += 128;
  if (delta < -64) delta = -64;
  if (delta > 63) delta = 63;
  Wheel(delta);
}

void WheelDecoder::Wheel(int ticks) {
  // A typed "/JOGW" takes effect on the next packet.
  int const window = MORVU_jogWheelFilter > 0 ? MORVU_jogWheelFilter : 1;
  if (window != average->WindowSize()) {
    delete average;
    average = new RunningAverage(window);
  }
  average->NewSample(ticks);
  // fetch_add returns the old count, so ticks is added again to get the total after this packet.
  // The position advances in every role, including those that queue nothing.
  int32_t const total = tickCount.fetch_add(ticks) + ticks;
  int const now = average->Average();
  RemoteBusLink::Role const role = REMBUS_LinkRole();
  if (role == RemoteBusLink::kSlave) {
    // The master's wheel drives a slave.
  } else if (role == RemoteBusLink::kMasterSolo) {
    // Every second packet's sum goes to the soloed unit, and one message
    // more after the wheel stops.
    pairCount.store(pairCount.load() ^ 1);
    if (pairCount.load() == 0) {
      pairDelta.store(ticks);
    } else {
      pairDelta.fetch_add(ticks);
      int const delta = pairDelta.load();
      // Movements of 3 and -3 sum to 0, but lastDelta is still 3, so the message goes out. Once
      // all four values are 0, nothing more is sent.
      if (delta != 0 || lastDelta != 0 || now != 0 || lastAverageSent != 0) {
        RemoteBusLink const* link = REMBUS_Link();
        if (link != nullptr && link->sendWheel != nullptr)
          link->sendWheel(static_cast<signed char>(delta), static_cast<signed char>(now), total);
        lastAverageSent = now;
      }
    }
  } else if (!REMBUS_mouseJogFlag) {
    REMBUS_curWheelVelocity = now;
    REMBUS_curWheel = total;
    // One zero-movement event follows each movement.
    if (ticks != 0 || lastDelta != 0)
      Queue(3, 0, static_cast<unsigned>(total), static_cast<unsigned>(ticks), kWheelLimit);
  }
  // The first packet after the master turns to solo mode goes out even
  // without movement.
  if (role == RemoteBusLink::kMaster) lastAverageSent = 1;
  // Used by the next packet twice: to unwrap the counter and to queue the one event that reports
  // the stop.
  lastDelta = ticks;
}

// ---- decoders ----------------------------------------------------------------

SlavePacket::SlavePacket(unsigned char header, int length, char const* name)
    : header(header),
      length(length),
      receive(new unsigned char[length]()),
      previous(new unsigned char[length]),
      name(name),
      expectedLength(length) {
  // A key bit is 1 while the key is up, so the first packet reports only the keys that are held
  // down.
  std::memset(previous, 0x7F, length);
}

SlavePacket::~SlavePacket() {
  delete[] receive;
  delete[] previous;
}

// Called when this decoder's header arrives. The header itself comes in through AddByte next and
// becomes receive[0].
void SlavePacket::Reset() {
  if (remaining != 0) ++cutPackets;  // the open packet never closed
  sum = 0;
  remaining = expectedLength;
  write = receive;
}

// Collects the packet and passes it to Process once it is complete and its sum is 0 modulo 128. An
// idle front panel sends 0xC0 and six bytes of 0x7F, 954 in all, so its last byte must be 70 to
// make 1024.
void SlavePacket::AddByte(unsigned char byte, ErrorTimer* errors) {
  if (remaining == 0) {
    ++protocolErrors;
    if (errors != nullptr) errors->Error(ErrorTimer::kProtocol);
    return;
  }
  *write++ = byte;
  --remaining;
  sum += byte;
  // While the model is unknown, a valid sum at the shorter length ends the packet early. For the
  // KP-4 that is 8 bytes before the full 27, after 19.
  if (detecting && remaining == shortLengthOffset && (sum & 0x7F) == 0) {
    AutoDetect(length - shortLengthOffset);
    // Closes the packet, so the next header doesn't count it as cut.
    remaining = 0;
    Process();
    std::memcpy(previous, receive, length);
    return;
  }
  if (remaining != 0) return;
  if ((sum & 0x7F) != 0) {
    // The last good packet stays the reference: nothing is lost or invented.
    ++checksumErrors;
    if (errors != nullptr) errors->Error(ErrorTimer::kChecksum);
    return;
  }
  // Detection comes before Process because it chooses the table and the number of key bytes that
  // Process uses.
  if (detecting) AutoDetect(length);
  Process();
  // Copied only after Process, which compares the new packet with the previous one.
  std::memcpy(previous, receive, length);
}

// Counts good packets; IsDeviceConnected returns this number.
void SlavePacket::Process() { ++packetCount; }

namespace {

// A slave's keys answer the master's questions: accept, yes, no, cancel;
// the record-safe keys, SHIFT and the track keys keep their meaning.
unsigned SlaveKey(unsigned button) {
  switch (button) {
    case 58:
    case 99: return 174;  // LINK ACCEPT
    case 59:
    case 63:
    case 100: return 173;  // LINK NO
    case 60:
    case 62:
    case 101: return 172;  // LINK YES
    case 61:
    case 102: return 171;  // LINK CANCEL
    case 82:
    case 83:
    case 103: return button;
    default: return button >= 1 && button <= BaseChannelMask::kTracks ? button : 0;
  }
}

}  // namespace

void SlavePacket::SendButton(unsigned button, unsigned type) {
  switch (REMBUS_LinkRole()) {
    case RemoteBusLink::kSlave: Queue(type, SlaveKey(button), 0, 0, 0); return;
    case RemoteBusLink::kMasterSolo:
      // The role can only be kMasterSolo when a link is installed, so the link itself isn't
      // checked. Without a sendButton function the key is dropped, not handled locally.
      if (RemoteBusLink const* link = REMBUS_Link(); link->sendButton != nullptr)
        link->sendButton(type, button);
      return;
    default: Queue(type, button, 0, 0, 0);
  }
}

// A count of zero means "not connected" until the next good packet.
void SlavePacket::ResetAutoDetect() { packetCount = 0; }

void SlavePacket::AutoDetect(int) {}

ButtonPacket::ButtonPacket(unsigned char header, int length, char const* name, int keyBytes,
                           unsigned short const (*table)[8])
    : SlavePacket(header, length, name), keyBytes(keyBytes), table(table) {}

// Sends one event for each key bit that changed. If the first key byte of the front panel goes
// from 0x7F to 0x7D, bit 1 has fallen, and code 2 is sent with type 1. When the bit returns, type
// 2 follows.
void ButtonPacket::Process() {
  SlavePacket::Process();
  for (int k = 0; k < keyBytes; ++k) {
    unsigned const now = receive[1 + k];
    unsigned const changed = (now ^ previous[1 + k]) & 0x7F;
    if (changed == 0) continue;
    for (int bit = 0; bit < 7; ++bit) {
      if (!(changed & (1u << bit)) || table[k][bit] == 0) continue;
      SendButton(table[k][bit], (now & (1u << bit)) ? 2 : 1);
    }
  }
}

// Eight bytes: the header, six key bytes and the checksum.
FPPacket::FPPacket() : ButtonPacket(0xC0, 8, "FP", 6, M_FPButtonMasks) {}

// 27 bytes: the header, 24 key bytes, the wheel count and the checksum. The older model has 16 key
// bytes and so 19 in all.
KP4Packet::KP4Packet(WheelDecoder* wheel)
    : ButtonPacket(0x90, 27, "KP4", 24, M_KP4IIButtonMasks), wheel(wheel) {}

void KP4Packet::Process() {
  ButtonPacket::Process();
  // The wheel count follows the key bytes, at index 25 or 17 depending on the model detected.
  if (wheel != nullptr) wheel->Process(previous[keyBytes + 1], receive[keyBytes + 1]);
}

void KP4Packet::ResetAutoDetect() {
  packetCount = 0;
  // Runs on every time-out and every skipped turn, so the announcements below are made only when
  // detection starts anew.
  if (detecting) return;
  detecting = 1;
  REMBUS_remoteConnected = 0;
  // 27 - 19 = 8 bytes are still open when a short packet would be complete.
  shortLengthOffset = length - 19;
  expectedLength = length;
  Printf("Auto detecting KP4 ...\n");
  REMBUS_ConfigureMouseJog(0, -1);
}

// Takes the length that gave a valid sum, 27 or 19, and sets the decoder, the lamps and the wheel
// for that model. It runs before the packet is processed.
void KP4Packet::AutoDetect(int n) {
  detecting = 0;
  shortLengthOffset = 0;
  REMBUS_remoteConnected = 1;
  expectedLength = n;
  // Must be set before the resets below, because LED::Init chooses the lamp layout from it.
  MORVU_kp4ManlyFlag = n == 27;
  Printf("Auto detecting KP4 %s\n", n == 27 ? "II" : "I");
  REMBUS_ConfigureMouseJog(1, -1);
  if (n == 27) {
    table = M_KP4IIButtonMasks;
    keyBytes = 24;
  } else {
    table = M_KP4ButtonMasks;
    keyBytes = 16;
  }
  // Bytes saved under the other layout would give false key changes; with all keys up, only keys
  // held now are reported.
  std::memset(previous, 0x7F, length);
  // The lamp buffers follow the model, here and for every linked unit.
  if (theDisplay != nullptr) theDisplay->Reset();
  if (RemoteBusLink const* link = REMBUS_Link(); link != nullptr && link->unitLed != nullptr)
    for (int unit = 0; unit < RemoteBusLink::kUnits; ++unit)
      if (LED* led = link->unitLed(unit)) led->Reset();
  // The counter went on while the remote was away (or was never seen): its
  // first byte is no movement.
  if (wheel != nullptr) wheel->Restart();
  ResetFilters();
  REMBUS_CustomKeymap(M_customKeymap);
}

// ---- receiver ----------------------------------------------------------------

RemoteBusReceiver::RemoteBusReceiver(RTXSimpleCommPort* port)
    : RTXTask("RBR:RemoteBusReceiver", 80, 20, 1024),
      port(port),
      wake(create_sem(0, "RBR:Wake")),
      errorTimer(new ErrorTimer(MORVU_rbusFlag, "RemBUS")),
      wheel(new WheelDecoder) {
  errorTimer->Schedule();
  // The wheel has to exist by now, as Reset hands it to the new KP-4 decoder.
  Reset();
  if (theRemoteBusReceiver == nullptr)
    theRemoteBusReceiver = this;
  else
    theRemoteBusReceiver2 = this;
}

RemoteBusReceiver::~RemoteBusReceiver() {
  // The loop must be gone before the decoders it feeds.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // Set before the loop is woken, so that it sees the flag and ends instead of handling a
    // time-out.
    StopFlag(1);
    // Woken rather than waited for: a silent bus would hold its read for
    // the whole time-out. Closing the line ends the read (and the
    // transmitter's use of it: the bus goes with the receiver).
    if (wake >= 0) release_sem(wake);
    if (port != nullptr) port->Close();
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  if (wake >= 0) delete_sem(wake);
  delete errorTimer;
  for (SlavePacket*& d : decoders) {
    delete d;
    d = nullptr;
  }
  delete wheel;
  // Each global is cleared only if it points to this receiver, so the other one stays reachable.
  if (theRemoteBusReceiver == this) theRemoteBusReceiver = nullptr;
  if (theRemoteBusReceiver2 == this) theRemoteBusReceiver2 = nullptr;
}

void RemoteBusReceiver::Reset() {
  for (SlavePacket*& d : decoders) {
    if (d != nullptr) {
      // The counts of the old decoders are saved before they are deleted, so the totals don't fall
      // back after a Reset.
      retiredChecksum += d->ChecksumErrors();
      retiredProtocol += d->ProtocolErrors();
      retiredCut += d->CutPackets();
    }
    delete d;
  }
  decoders[0] = new FPPacket;
  decoders[1] = new KP4Packet(wheel);
  for (SlavePacket* d : decoders) d->ResetAutoDetect();
  current = 0;
  if (theDisplay != nullptr) theDisplay->Reset();
  ResetFilters();
}

void RemoteBusReceiver::Main() {
  if (port == nullptr) return;
  current = 0;
  idle = 0;
  while (StopFlag() == 0) ReceiveOnce();
}

long RemoteBusReceiver::ReceiveOnce() {
  if (!port->HasDevice()) {
    // The semaphore serves as a sleep the destructor can cut short. Without a device the time-outs
    // still run, so a requested baud rate is taken up.
    acquire_sem_etc(wake, 1, B_RELATIVE_TIMEOUT, kNoDeviceWait);
    if (StopFlag() == 0) TimeOut();
    return 0;
  }
  unsigned char buffer[kBufferSize];
  long want = port->WaitForInput();
  // At least one byte is asked for, even when none was reported, and never more than the buffer
  // holds.
  if (want < 1) want = 1;
  if (want > kBufferSize) want = kBufferSize;
  long const got = port->Read(buffer, static_cast<unsigned long>(want));
  if (got <= 0) {
    if (StopFlag() == 0) TimeOut();  // not the closed line of the shut-down
    return 0;
  }
  // Only what arrived: a short read leaves nothing to invent.
  HandleBytes(buffer, got);
  return got;
}

void RemoteBusReceiver::HandleBytes(unsigned char const* bytes, long count) {
  for (long i = 0; i < count; ++i) {
    // Any byte ends the idle state, so the next silence is reported again.
    idle = 0;
    Handle(bytes[i]);
  }
}

// A byte with bit 7 set selects the decoder with that header; the bytes after it go to the same
// decoder until another header matches.
void RemoteBusReceiver::Handle(unsigned char byte) {
  if (byte & 0x80) {
    for (int i = 0; i < kDecoders; ++i) {
      if (decoders[i]->HeaderByte() != byte) continue;
      // The decoders between the last answer and this one were skipped.
      for (int j = (current + 1) % kDecoders; j != i; j = (j + 1) % kDecoders)
        decoders[j]->ResetAutoDetect();
      current = i;
      decoders[i]->Reset();
      break;
    }
  }
  // The header goes through here too, as it is part of the sum. A header no decoder knows is
  // handed to the current decoder like any other byte.
  decoders[current]->AddByte(byte, errorTimer);
}

void RemoteBusReceiver::TimeOut() {
  ++idle;
  // Silence means that no device is there, so every decoder goes back to "not connected".
  for (SlavePacket* d : decoders) d->ResetAutoDetect();
  if (idle == 1) Printf("Idle Remote Bus! (Is it dead?)\n");
  int32_t const baud = MORVU_remoteBaudRate.load();
  if (baud == 0) return;
  Printf("Changing to baud rate of %d\n", baud);
  if (port != nullptr) {
    port->ClearInput();
    port->ClearOutput();
    port->SetDataRate(baud);  // any other rate gives 38400
  }
  // Zero means no change is requested; clearing it keeps the next time-out from setting the rate
  // again.
  MORVU_remoteBaudRate.store(0);
  Reset();
  // Started only after the new rate is set and the decoders are fresh.
  if (theRemoteBusTransmitter != nullptr) theRemoteBusTransmitter->Start();
}

// Returns the number of good packets since the last ResetAutoDetect, and 0 for a header no decoder
// has.
int RemoteBusReceiver::IsDeviceConnected(unsigned char header) const {
  for (SlavePacket* d : decoders)
    if (d != nullptr && d->HeaderByte() == header) return d->PacketCount();
  return 0;
}

// Takes ticks that are already a movement, so the unwrapping of the counter in Process is passed
// by.
void RemoteBusReceiver::RemoteWheel(int ticks) { wheel->Wheel(ticks); }

// Adds the counts of the present decoders to those saved from earlier ones.
unsigned RemoteBusReceiver::ChecksumErrors() const {
  unsigned n = retiredChecksum;
  for (SlavePacket* d : decoders) n += d->ChecksumErrors();
  return n;
}

unsigned RemoteBusReceiver::ProtocolErrors() const {
  unsigned n = retiredProtocol;
  for (SlavePacket* d : decoders) n += d->ProtocolErrors();
  return n;
}

unsigned RemoteBusReceiver::CutPackets() const {
  unsigned n = retiredCut;
  for (SlavePacket* d : decoders) n += d->CutPackets();
  return n;
}
