// One frame of the serial machine link, the byte-by-byte assembler that builds it from the line.
#include "link/MorvuLinkPacket.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTimer.h"
#include "iface/MorvuLink.h"

namespace {

std::atomic<MorvuLinkPacket::Dispatcher> M_dispatcher{nullptr};

// The frame's bytes as hex, sixteen to a line.
void HexDump(char const* title, unsigned char const* bytes, int n) {
  Printf("%s: %d bytes", title, n);
  // Sixteen bytes at three characters each, plus the terminator. The blank after the last byte is
  // overwritten below.
  char line[16 * 3 + 1];
  for (int at = 0; at < n; at += 16) {
    int used = 0;
    for (int i = at; i < n && i < at + 16; ++i)
      used +=
          std::snprintf(line + used, sizeof line - static_cast<size_t>(used), "%02x ", bytes[i]);
    line[used > 0 ? used - 1 : 0] = '\0';
    Printf("  %04x: %s", at, line);
  }
}

}  // namespace

void MorvuLinkPacket::InstallDispatcher(Dispatcher d) { M_dispatcher.store(d); }

MorvuLinkPacket::MorvuLinkPacket(unsigned char destination, unsigned char command) {
  // The frame has no initialiser of its own. The length stays 0 until it is set, usually by
  // ComputeChecksum.
  std::memset(frame, 0, sizeof frame);
  frame[0] = destination;
  frame[1] = command;
}

MorvuLinkPacket::MorvuLinkPacket(MorvuLinkPacket const& other) { *this = other; }

MorvuLinkPacket& MorvuLinkPacket::operator=(MorvuLinkPacket const& other) {
  if (this == &other) return *this;
  // The stream and assembly positions are copied too, so a copy goes on reading or assembling
  // exactly where the original stood.
  streamCount = other.streamCount;
  remaining = other.remaining;
  sum = other.sum;
  write = other.write;
  std::memcpy(frame, other.frame, sizeof frame);
  errorFlag = other.errorFlag;
  return *this;
}

void MorvuLinkPacket::Reset() {
  write = 0;
  // A placeholder until the length byte arrives; it is large enough that the two bytes before it
  // cannot bring the count to zero.
  remaining = kFrameSize;
  sum = 0;
  errorFlag = 0;
}

void MorvuLinkPacket::Length(int n) {
  if ((n & 0xFF) < 127) {
    frame[2] = static_cast<unsigned char>(n);
    return;
  }
  Printf("MPKT: Command length=%02xH exceeds data size", n & 0xFF);
  errorFlag = 1;
}

int MorvuLinkPacket::DataLeft() const {
  // The length counts the three header bytes less one, so it is also the index of the last data
  // byte. With length 5 the data are at 3 to 5: three are left at stream count 3 and none at 6.
  int const left = static_cast<int>(frame[2]) + 1 - static_cast<int>(streamCount);
  return left > 0 ? left : 0;
}

unsigned MorvuLinkPacket::Byte(int index) const {
  // The checksum lies one past the length and reads as 0 here. So do fields just written with
  // SetData, until ComputeChecksum has set the length.
  return index >= 0 && index <= frame[2] && index < kFrameSize ? frame[index] : 0u;
}

void MorvuLinkPacket::Put(int index, unsigned char value) {
  if (index >= 0 && index < kFrameSize) frame[index] = value;
}

unsigned MorvuLinkPacket::Data8(int index) const { return Byte(index); }
// Put together byte by byte, so the host's byte order does not matter: 0x34 followed by 0x12 gives
// 0x1234. A field that runs past the frame's length has zeros for its missing high bytes.
unsigned MorvuLinkPacket::Data16(int index) const { return Byte(index) | Byte(index + 1) << 8; }
unsigned long MorvuLinkPacket::Data24(int index) const {
  return static_cast<unsigned long>(Data16(index)) | static_cast<unsigned long>(Byte(index + 2))
                                                         << 16;
}
unsigned long MorvuLinkPacket::Data32(int index) const {
  return Data24(index) | static_cast<unsigned long>(Byte(index + 3)) << 24;
}
void MorvuLinkPacket::Data8(int index, unsigned value) {
  Put(index, static_cast<unsigned char>(value));
}
void MorvuLinkPacket::Data16(int index, unsigned value) {
  Data8(index, value);
  Data8(index + 1, value >> 8);
}
void MorvuLinkPacket::Data24(int index, unsigned long value) {
  Data16(index, static_cast<unsigned>(value));
  Data8(index + 2, static_cast<unsigned>(value >> 16));
}
void MorvuLinkPacket::Data32(int index, unsigned long value) {
  Data24(index, value);
  Data8(index + 3, static_cast<unsigned>(value >> 24));
}

void MorvuLinkPacket::SetData8(unsigned value) {
  Data8(static_cast<int>(streamCount), value);
  // The count advances even when Put drops the byte, which is how ComputeChecksum notices an
  // overfull frame. With 124 data bytes it reaches 127 and the length is 126; one more byte makes
  // the length 127, which is refused.
  streamCount += 1;
}
void MorvuLinkPacket::SetData16(unsigned value) {
  Data16(static_cast<int>(streamCount), value);
  streamCount += 2;
}
void MorvuLinkPacket::SetData24(unsigned long value) {
  Data24(static_cast<int>(streamCount), value);
  streamCount += 3;
}
void MorvuLinkPacket::SetData32(unsigned long value) {
  Data32(static_cast<int>(streamCount), value);
  streamCount += 4;
}
void MorvuLinkPacket::SetData(void const* source, int n) {
  auto const* b = static_cast<unsigned char const*>(source);
  for (int i = 0; i < n; ++i) SetData8(b[i]);
}

unsigned MorvuLinkPacket::GetData8() {
  unsigned const v = Data8(static_cast<int>(streamCount));
  // Reading past the end gives 0 and still advances, so callers with optional fields have to ask
  // DataLeft first.
  streamCount += 1;
  return v;
}
unsigned MorvuLinkPacket::GetData16() {
  unsigned const v = Data16(static_cast<int>(streamCount));
  streamCount += 2;
  return v;
}
unsigned long MorvuLinkPacket::GetData24() {
  unsigned long const v = Data24(static_cast<int>(streamCount));
  streamCount += 3;
  return v;
}
unsigned long MorvuLinkPacket::GetData32() {
  unsigned long const v = Data32(static_cast<int>(streamCount));
  streamCount += 4;
  return v;
}
void MorvuLinkPacket::GetData(void* destination, int n) {
  auto* b = static_cast<unsigned char*>(destination);
  for (int i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(GetData8());
}

unsigned MorvuLinkPacket::GetCommand() {
  streamCount = 1;
  unsigned const command = frame[1];
  // Assembling a frame does not move the stream count, so a receiver calls this before the first
  // GetData.
  streamCount = kFirstData;
  return command;
}

void MorvuLinkPacket::ComputeChecksum() {
  // The stream count must stand just behind the last data byte. For destination 1, command 9 and
  // no data the length is 2, the sum 12 and the checksum 0xF4. A refused length leaves the frame
  // without a checksum.
  Length(static_cast<int>(streamCount) - 1);
  if (errorFlag != 0) return;
  unsigned total = 0;
  for (int i = 0; i <= frame[2]; ++i) total += frame[i];
  frame[frame[2] + 1] = static_cast<unsigned char>(0x100 - (total & 0xFF));
}

int MorvuLinkPacket::AddByte(unsigned char byte, ErrorTimer* errors) {
  // A frame is at most 128 bytes; past that (only after an error) the byte
  // is not stored.
  if (write < kFrameSize) frame[write] = byte;
  if (write == 2) {
    // The length byte is itself counted off below, leaving length - 1: the data and the checksum.
    // A length of 2 thus leaves one byte to come, four in the whole frame.
    remaining = byte;
    if (byte > kMaxLength) {
      Printf("MPKT: Command length %02xH exceeds data size", byte);
      remaining = 0;
      errorFlag = 1;
    }
  }
  // Once the error flag is set, each further byte ends here and is counted as a protocol error
  // until Reset is called.
  if (errorFlag != 0 || remaining == 0) {
    if (errors != nullptr) errors->Error(ErrorTimer::kProtocol);
    Printf("Protocol %02xH", byte);
    errorFlag = 1;
    return 0;
  }
  ++write;
  sum += byte;
  --remaining;
  if (remaining != 0) return 0;
  // The checksum byte is already in the sum, so a good frame comes to 0 in the low eight bits.
  if ((sum & 0xFF) == 0) {
    Dump("Recd Packet");
    Process();
    return 1;
  }
  if (errors != nullptr) errors->Error(ErrorTimer::kChecksum);
  if (MORVU_linkCommDebugFlag != 0)
    HexDump("CSUM", frame, write);
  else
    Printf("Checksum error");
  errorFlag = 1;
  return 0;
}

int MorvuLinkPacket::Process() {
  // The pointer is loaded once, so the test and the call see the same dispatcher. The dispatcher
  // gets this packet itself and must copy what it wants to keep, since the next frame is assembled
  // in it.
  if (Dispatcher const d = M_dispatcher.load()) d(*this);
  Reset();
  return 0;
}

void MorvuLinkPacket::Dump(char const* label) const { Dump(frame, label); }

void MorvuLinkPacket::Dump(unsigned char const* f, char const* label) {
  int const flag = MORVU_linkCommDebugFlag;
  if (flag <= 0) return;
  // Level 1 leaves out the polls and their status answers; a higher level shows them as well.
  if (flag == 1 && (f[1] == mvlink::kPollSlave || f[1] == mvlink::kSlaveStatus)) return;
  Printf("%s: %02x %02x %02x %02x %s", label, f[0], f[1], f[2], f[3], MorvuLink::CommandName(f[1]));
}

// ---- the rephaser ---------------------------------------------------------------------------

void MorvuLinkRephaser::Reset() {
  inPhase = 0;
  oldest = 0;
  held = 0;
  // The first AddByte wraps this to 0, the slot where oldest already points.
  newest = 255;
  std::memset(starts, 0, sizeof starts);
}

void MorvuLinkRephaser::AddByte(unsigned char byte) {
  // The indexes are single bytes, so they wrap at 256 together with the ring.
  newest = static_cast<unsigned char>(newest + 1);
  ring[newest] = byte;
  starts[newest] = 0;  // a candidate of the byte this one overwrites
  if (held == 256)
    oldest = static_cast<unsigned char>(oldest + 1);
  else
    ++held;
  if (held < 3) return;
  // Several candidate frames can be open at once, since a header may also turn up inside another
  // frame's data. Each adds the new byte to its own sum, and one that ends on a sum other than 0
  // is dropped while the rest go on.
  for (unsigned char at = oldest; at != newest; at = static_cast<unsigned char>(at + 1)) {
    if (starts[at] == 0) continue;
    sums[at] = static_cast<unsigned char>(sums[at] + byte);
    if (--needs[at] != 0) continue;
    if (sums[at] == 0) {
      inPhase = 1;
      return;
    }
    starts[at] = 0;
  }
  // The last three bytes are tried as a header only after the loop, so that the length byte is not
  // added twice. For 01 09 02 F4 the candidate starts at 02 with sum 12 and one byte needed, and
  // F4 brings the sum to 0.
  unsigned char const length = byte;
  unsigned char const command = ring[static_cast<unsigned char>(newest - 1)];
  unsigned char const destination = ring[static_cast<unsigned char>(newest - 2)];
  if (length >= 2 && length <= MorvuLinkPacket::kMaxLength && command <= mvlink::kLastCommand &&
      destination < mvlink::kNumUnits) {
    unsigned char const start = static_cast<unsigned char>(newest - 2);
    starts[start] = 1;
    sums[start] = static_cast<unsigned char>(destination + command + length);
    // At most 125 bytes are still needed, so a candidate is settled before the ring comes round to
    // its slot.
    needs[start] = static_cast<unsigned char>(length - 1);
  }
}
