// One MNCP packet, the unit of the network remote control.
#include "netlink/NetworkLinkPacket.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTimer.h"

namespace mncp {

// Builds outgoing packets and takes incoming datagrams apart, both in one fixed buffer. A sender
// constructs a packet, appends payload with the SetData calls and ends with ComputeChecksum, which
// derives the length from the stream position; whatever is appended later is not covered by it. A
// receiver calls Decode, which checks the size against the length field and runs the bytes through
// AddByte; the GetData calls then read the payload. Writing and reading share the stream position,
// while AddByte keeps its own in writeAt. A failure sets the error flag, which then stays set
// until Reset or an assignment.
int NumericVersion(unsigned major, unsigned minor, unsigned build) {
  (void)build;
  unsigned long const n = static_cast<unsigned long>(major) * 100 + minor;
  // Version 1.8 gives 108 and passes, while 1.9 gives 109 and becomes 99. Every accepted number is
  // at least 100, so 99 cannot be mistaken for a version, and VersionCompatible relies on that.
  return n < 100 || n > static_cast<unsigned long>(kCurrentVersion) ? 99 : static_cast<int>(n);
}

bool VersionCompatible(unsigned major, unsigned minor, unsigned build) {
  return NumericVersion(major, minor, build) != 99;
}

namespace {

// The index is the command code, so the order must follow the Command enum. One name too many
// fails to compile, but a missing one would leave a null pointer in the last place.
char const* const M_CommandNames[kCommandCount] = {
    "SCAN_ALL_SLAVES",
    "SLAVE_ACK",
    "REQUEST_SLAVE_ID",
    "GRANT_SLAVE_ID",
    "DUPLICATE_SLAVE_ID",
    "CONFIGURE_MODE",
    "MODE_PACKET",
    "NOTHING",
    "WAIT_FOR_SLAVES",
    "RESET_AND_HOLD",
    "MORVULINK",
    "POLL_SLAVES",
    "SLAVE_STATUS",
    "RECORD",
    "PLAY",
    "REWIND",
    "FAST_FORWARD",
    "STOP",
    "NEW_PROJECT",
    "GOTO_PROJECT",
    "NAME_PROJECT",
    "NAME_TRACK",
    "NAME_TRACKS",
    "SET_TIME",
    "SET_DATE",
    "DELETE_PROJECT",
    "SHUTDOWN",
    "ERASE_ALL_DISKS",
    "MOUNT_DISK",
    "UNMOUNT_DISK",
    "ARM_TRACKS",
    "TRACK_ARM",
    "SET_PARAMETER",
    "BANDWIDTH_TEST",
    "BANDWIDTH_TEST2",
    "ENTER_TIME",
    "SLAVE_RETURN_DATA",
    "MUTE_AUDIO",
    "UNMUTE_AUDIO",
    "SET_SOLO_TRACKS",
    "TRACK_SOLO",
    "SET_SYNC_OPTIONS",
    "SET_SYNC_OFFSET",
    "SYNC",
    "CHASE",
    "MARK_LOC",
    "EDIT_LOC",
    "RECALL_LOC",
    "MARK_IN",
    "MARK_OUT",
    "MARK_SYNC",
    "EDIT_SLAVES",
    "ROUTE_INPUT",
    "ROUTE_OUTPUT",
    "GET_PROJECTS",
    "SCAN_VOLUMES",
    "SELECT_VOLUME",
    "LIST_VOLUME",
    "CHDIR_VOLUME",
    "SELECT_FILE",
    "FILE_IMPORT",
    "CD_MEDIA_PRESENT",
    "CD_PLAY",
    "CD_STOP",
    "CD_PAUSE",
    "CD_RESUME",
    "CD_GET_TRACK_RANGE",
    "AUTO_INPUT",
    "DIG_IN_FORMAT",
    "DIG_IN_TRACKS",
    "CD_PLAY_FROM_TO",
    "CD_LOOP_FROM",
    "PLAY_CLIP",
    "STOP_CLIP",
    "READ_NOTES",
    "WRITE_NOTE",
    "NEW_BATCH",
    "BATCH_COMPLETE",
    "RUN_BATCH",
    "ABORT_BATCH",
    "CLIP_VOLUME",
    "COMMAND_BATCHED",
    "CLIP_PROGRESS",
    "ARCHIVER_PROGRESS",
    "BATCH_PROGRESS",
    "LIST_CHUNK",
    "WAV_HEADER",
};

}  // namespace

char const* CommandName(unsigned long command) {
  return command < kCommandCount ? M_CommandNames[command] : "?UnknownNlinkCmd?";
}

}  // namespace mncp

NetworkLinkPacket::NetworkLinkPacket(unsigned char destID, unsigned long command,
                                     unsigned short tag)
    : NetworkLinkPacket(destID, command, mncp::kMajorVersion, mncp::kMinorVersion, 0, tag) {}

NetworkLinkPacket::NetworkLinkPacket(unsigned char destID, unsigned long command,
                                     unsigned char major, unsigned char minor, unsigned char build,
                                     unsigned short tag) {
  // Reset has to come first: it zeroes the whole buffer and with it any header field already set.
  Reset();
  DestID(destID);
  Command(command);
  SetSWversion(major, minor, build);
  UniqueTag(tag);
  Flags(0);
}

NetworkLinkPacket::NetworkLinkPacket(NetworkLinkPacket const& other) { *this = other; }

// Takes the peer, the stream position and the receive state along with the bytes, so a copy
// carries on where the source stands. The copy constructor relies on this, and a member added to
// the class must be added here too.
NetworkLinkPacket& NetworkLinkPacket::operator=(NetworkLinkPacket const& other) {
  if (this == &other) return *this;
  stream = other.stream;
  expectedSize = other.expectedSize;
  bytesToCome = other.bytesToCome;
  runningSum = other.runningSum;
  writeAt = other.writeAt;
  std::memcpy(buffer, other.buffer, sizeof buffer);
  errorFlag = other.errorFlag;
  complete = other.complete;
  peerAddress = other.peerAddress;
  peerPort = other.peerPort;
  return *this;
}

// Puts the stream position at byte 15, the first of the payload. The peer address and port are
// left alone, so a packet used for another Decode keeps its peer until Peer is called.
void NetworkLinkPacket::Reset() {
  stream = kHeaderSize;
  expectedSize = kBufferSize;
  bytesToCome = kBufferSize;
  runningSum = 0;
  writeAt = 0;
  std::memset(buffer, 0, sizeof buffer);
  errorFlag = 0;
  complete = false;
}

void NetworkLinkPacket::SetSWversion(unsigned major, unsigned minor, unsigned build) {
  buffer[5] = static_cast<unsigned char>(major);
  buffer[6] = static_cast<unsigned char>(minor);
  buffer[7] = static_cast<unsigned char>(build);
}

// After a refusal the header still holds the old length, and PacketSize goes on using that.
void NetworkLinkPacket::Length(unsigned long length) {
  if (length > static_cast<unsigned long>(kMaxLength)) {
    Printf("NPKT: Command length=%04lxH exceeds data size", length);
    errorFlag = 1;
    return;
  }
  Data32(11, length);
}

// The checksum byte needs the last place of the buffer.
bool NetworkLinkPacket::Room(int count) {
  // With the stream at 1485 a four-byte write ends at 1489 and fits; at 1486 it is refused, as it
  // would take the checksum's place.
  if (count >= 0 && stream + count <= kBufferSize - 1) return true;
  errorFlag = 1;
  return false;
}

void NetworkLinkPacket::SetData8(unsigned char value) {
  if (!Room(1)) return;
  buffer[stream++] = value;
}

void NetworkLinkPacket::SetData16(unsigned short value) {
  if (!Room(2)) return;
  Data16(stream, value);
  stream += 2;
}

void NetworkLinkPacket::SetData24(unsigned long value) {
  if (!Room(3)) return;
  Data24(stream, value);
  stream += 3;
}

// Like the other writers, stores the value whole or not at all; a refused write leaves the stream
// position where it was.
void NetworkLinkPacket::SetData32(unsigned long value) {
  if (!Room(4)) return;
  Data32(stream, value);
  stream += 4;
}

// An empty or null source is ignored without setting the error flag, while a block that does not
// fit is dropped whole and sets it.
void NetworkLinkPacket::SetData(void const* bytes, int count) {
  if (count <= 0 || bytes == nullptr || !Room(count)) return;
  std::memcpy(buffer + stream, bytes, static_cast<size_t>(count));
  stream += count;
}

void NetworkLinkPacket::SetData(void const* bytes, int count, unsigned mode) {
  if (mode != 1) return SetData(bytes, count);
  if (bytes == nullptr || count <= 0) return;
  std::memcpy(buffer, bytes, static_cast<size_t>(std::min(count, kBufferSize)));
}

// The bound here is the buffer, not the announced length, so a caller asks MoreBytes to learn
// whether payload is left.
unsigned char NetworkLinkPacket::GetData8() {
  if (stream + 1 > kBufferSize) return 0;
  return buffer[stream++];
}

unsigned short NetworkLinkPacket::GetData16() {
  if (stream + 2 > kBufferSize) return 0;
  unsigned short const v = static_cast<unsigned short>(Data16(stream));
  stream += 2;
  return v;
}

unsigned long NetworkLinkPacket::GetData24() {
  if (stream + 3 > kBufferSize) return 0;
  unsigned long const v = Data24(stream);
  stream += 3;
  return v;
}

unsigned long NetworkLinkPacket::GetData32() {
  if (stream + 4 > kBufferSize) return 0;
  unsigned long const v = Data32(stream);
  stream += 4;
  return v;
}

void NetworkLinkPacket::GetData(void* bytes, int count) {
  if (count <= 0 || bytes == nullptr) return;
  // With the stream at 1480 and 20 bytes wanted, 10 are copied, the other 10 are zeroed and the
  // stream stops at 1490. The caller's memory is thus filled in full either way.
  int const n = std::min(count, kBufferSize - stream);
  if (n > 0) std::memcpy(bytes, buffer + stream, static_cast<size_t>(n));
  if (n < count)
    std::memset(static_cast<unsigned char*>(bytes) + std::max(n, 0), 0,
                static_cast<size_t>(count - std::max(n, 0)));
  stream += std::max(n, 0);
}

unsigned char NetworkLinkPacket::Data8(int at) const {
  return at >= 0 && at < kBufferSize ? buffer[at] : 0;
}

unsigned long NetworkLinkPacket::Data16(int at) const {
  if (at < 0 || at + 2 > kBufferSize) return 0;
  // Put together byte by byte, so the result depends neither on the host's byte order nor on
  // alignment: 34 12 reads as 0x1234.
  return static_cast<unsigned long>(buffer[at]) | static_cast<unsigned long>(buffer[at + 1]) << 8;
}

unsigned long NetworkLinkPacket::Data24(int at) const {
  if (at < 0 || at + 3 > kBufferSize) return 0;
  return Data16(at) | static_cast<unsigned long>(buffer[at + 2]) << 16;
}

unsigned long NetworkLinkPacket::Data32(int at) const {
  // Data24's own check is not enough: at 1487 it would pass, yet the fourth byte would lie at
  // 1490, behind the buffer.
  if (at < 0 || at + 4 > kBufferSize) return 0;
  return Data24(at) | static_cast<unsigned long>(buffer[at + 3]) << 24;
}

void NetworkLinkPacket::Data8(int at, unsigned char value) {
  if (at >= 0 && at < kBufferSize) buffer[at] = value;
}

void NetworkLinkPacket::Data16(int at, unsigned short value) {
  if (at < 0 || at + 2 > kBufferSize) return;
  buffer[at] = static_cast<unsigned char>(value);
  buffer[at + 1] = static_cast<unsigned char>(value >> 8);
}

void NetworkLinkPacket::Data24(int at, unsigned long value) {
  if (at < 0 || at + 3 > kBufferSize) return;
  Data16(at, static_cast<unsigned short>(value));
  buffer[at + 2] = static_cast<unsigned char>(value >> 16);
}

void NetworkLinkPacket::Data32(int at, unsigned long value) {
  // Checked before the lower bytes are stored, so a value crossing the end is not left half
  // written.
  if (at < 0 || at + 4 > kBufferSize) return;
  Data24(at, value);
  buffer[at + 3] = static_cast<unsigned char>(value >> 24);
}

void NetworkLinkPacket::ComputeChecksum() {
  // The length must be in place before the summing, because its four bytes are part of the sum. An
  // empty payload leaves the stream at 15 and gives length 1, the checksum byte alone, and a
  // packet of 16 bytes.
  Length(static_cast<unsigned long>(stream - (kHeaderSize - 1)));
  int const size = PacketSize();
  unsigned sum = 0;
  for (int i = 0; i < size - 1; ++i) sum += buffer[i];
  // For a sum of 0x123 this stores 0xDD, and 0x23 + 0xDD is 0x100, whose low byte is 0.
  buffer[size - 1] = static_cast<unsigned char>(-sum);
  Printf(MORVU_MNCDebug3Flag, "NPKT: CheckSum = %04x (%04u)  sum=%04x (%04u)", buffer[size - 1],
         buffer[size - 1], sum, sum);
}

int NetworkLinkPacket::AddByte(unsigned char byte, ErrorTimer* errors) {
  // The length is read before its first byte passes through here, which works only because the
  // datagram was loaded into the buffer beforehand.
  if (writeAt == 11) {
    unsigned long const length = Data32(11);
    // Length 0 would leave the packet without its checksum byte.
    if (length > static_cast<unsigned long>(kMaxLength) || length == 0) {
      Printf("NPKT: Command length %02lxH exceeds data size", length);
      bytesToCome = 0;
      errorFlag = 1;
    } else {
      expectedSize = static_cast<int>(length) + kHeaderSize;
      // The 11 bytes already taken are subtracted. Length 1 makes a packet of 16 bytes, of which 5
      // are still to come: four of the length and the checksum.
      bytesToCome = expectedSize - 11;
    }
  }
  // The buffer's end is checked too: bytes fed without a loaded header
  // must not run past it.
  if (errorFlag != 0 || bytesToCome <= 0 || writeAt >= kBufferSize) {
    if (errors != nullptr) errors->Error(ErrorTimer::kProtocol);
    Printf("Protocol %02xH", byte);
    errorFlag = 1;
    return 0;
  }
  buffer[writeAt++] = byte;
  bytesToCome--;
  runningSum += byte;
  if (bytesToCome > 0 || writeAt < 12) {
    Printf(MORVU_MNCDebug3Flag,
           "NetworkLinkPacket::AddByte():  Not finished receiving packet. recCount=%u "
           "datasize=%u checkSum=%04x (%04u)",
           static_cast<unsigned>(writeAt), static_cast<unsigned>(expectedSize),
           static_cast<unsigned>(runningSum), static_cast<unsigned>(runningSum));
    return 0;
  }
  // The checksum byte is already in the sum, so a good packet leaves the low byte at 0.
  if ((runningSum & 0xFF) != 0) {
    if (errors != nullptr) errors->Error(ErrorTimer::kChecksum);
    Dump("CSUM");
    errorFlag = 1;
    return 0;
  }
  Printf(MORVU_MNCDebug3Flag, "Recd MNC Packet");
  Printf(MORVU_MNCDebug3Flag,
         "NetworkLinkPacket::AddByte():  Finished receiving packet!! recCount=%u datasize=%u "
         "checkSum=%04x (%04u)",
         static_cast<unsigned>(writeAt), static_cast<unsigned>(expectedSize),
         static_cast<unsigned>(runningSum), static_cast<unsigned>(runningSum));
  complete = true;
  return 1;
}

NetworkLinkPacket::Outcome NetworkLinkPacket::Decode(unsigned char const* bytes, size_t count,
                                                     ErrorTimer* errors) {
  Reset();
  // Each refusal before the assembly counts as one protocol error; a bad sum is counted by AddByte
  // instead.
  auto refuse = [&](Outcome outcome) {
    if (errors != nullptr) errors->Error(ErrorTimer::kProtocol);
    errorFlag = 1;
    return outcome;
  };
  if (count > static_cast<size_t>(kBufferSize)) return refuse(kOverlong);
  int const n = static_cast<int>(count);
  if (n < kHeaderSize + 1) return refuse(kTruncated);
  // AddByte writes the same bytes again, but needs the length field in place by the time it
  // reaches byte 11. The stream stays at 15, ready for the GetData calls.
  SetData(bytes, n, 1);
  unsigned long const length = Data32(11);
  if (length == 0 || length > static_cast<unsigned long>(kMaxLength)) {
    Printf("NPKT: Command length %02lxH exceeds data size", length);
    return refuse(kBadLength);
  }
  int const size = static_cast<int>(length) + kHeaderSize;
  // From here the datagram must match its length exactly, so the loop below ends on the checksum
  // byte and only the sum can still fail.
  if (n < size) return refuse(kTruncated);
  if (n > size) return refuse(kExcessBytes);
  for (int i = 0; i < n; ++i) AddByte(bytes[i], errors);
  return complete ? kComplete : kBadChecksum;
}

void NetworkLinkPacket::Dump(char const* title) const {
  unsigned long const command = Command();
  // This also silences the CSUM line that AddByte would log for these two commands.
  if (command == mncp::kPollSlaves || command == mncp::kSlaveStatus) return;
  char const* const name = mncp::CommandName(command);
  // An acknowledgement carries the slave ID in byte 15 and the command it answers at 16, so that
  // command is named here, not the acknowledgement itself.
  if (command == mncp::kSlaveAck) {
    Printf("%s: %03u %04lu %02u %02u %02u %05u %02u %04lu slaveID=%02u CMD=%04lu %s", title,
           DestID(), command, MajorVersion(), MinorVersion(), BuildVersion(), UniqueTag(), Flags(),
           Length(), Data8(15), Data32(16), mncp::CommandName(Data32(16)));
  } else if (command == mncp::kSlaveReturnData) {
    Printf(
        "%s:\t%03u %04lu %02u %02u %02u %05u %02u %04lu slaveID=%02u CMD=%04lu DT=%04lu "
        "DS=%04lu %s",
        title, DestID(), command, MajorVersion(), MinorVersion(), BuildVersion(), UniqueTag(),
        Flags(), Length(), Data8(15), Data32(16), Data32(20), Data32(24),
        mncp::CommandName(Data32(16)));
  } else {
    // Byte 15 is the first payload byte or, in a packet without payload, the checksum.
    Printf("%s: %03u %04lu %02u %02u %02u %05u %02u %04lu %02u %s", title, DestID(), command,
           MajorVersion(), MinorVersion(), BuildVersion(), UniqueTag(), Flags(), Length(),
           Data8(15), name);
  }
}
