// One MNCP packet, the unit of the network remote control: a 15-byte header
// (destination ID, u32 command, three version bytes, u16 tag, flags, u32
// length), the payload and one checksum byte that makes the sum of every byte
// 0 modulo 256; all values little-endian, one packet a UDP datagram.
//
// Besides the wire bytes a packet remembers the peer it came from or goes
// to, so that a reply always leaves for the sender it answers.
#pragma once

#include <cstddef>
#include <cstdint>

class ErrorTimer;

// The protocol version this recorder speaks and the versions it accepts.
namespace mncp {

constexpr int kMajorVersion = 1;
constexpr int kMinorVersion = 8;
constexpr int kCurrentVersion = 108;
// major x 100 + minor, or 99 for anything outside 1.00 to 1.08.
int NumericVersion(unsigned major, unsigned minor, unsigned build);
bool VersionCompatible(unsigned major, unsigned minor, unsigned build);

// The command codes.
enum Command : unsigned long {
  kScanAllSlaves = 0,
  kSlaveAck = 1,
  kRequestSlaveID = 2,
  kGrantSlaveID = 3,
  kDuplicateSlaveID = 4,
  kConfigureMode = 5,
  kModePacket = 6,
  kNothing = 7,
  kWaitForSlaves = 8,
  kResetAndHold = 9,
  kMorvuLink = 10,
  kPollSlaves = 11,
  kSlaveStatus = 12,
  kRecord = 13,
  kPlay = 14,
  kRewind = 15,
  kFastForward = 16,
  kStop = 17,
  kNewProject = 18,
  kGotoProject = 19,
  kNameProject = 20,
  kNameTrack = 21,
  kNameTracks = 22,
  kSetTime = 23,
  kSetDate = 24,
  kDeleteProject = 25,
  kShutdown = 26,
  kEraseAllDisks = 27,
  kMountDisk = 28,
  kUnmountDisk = 29,
  kArmTracks = 30,
  kTrackArm = 31,
  kSetParameter = 32,
  kBandwidthTest = 33,
  kBandwidthTest2 = 34,
  kEnterTime = 35,
  kSlaveReturnData = 36,
  kMuteAudio = 37,
  kUnmuteAudio = 38,
  kSetSoloTracks = 39,
  kTrackSolo = 40,
  kSetSyncOptions = 41,
  kSetSyncOffset = 42,
  kSync = 43,
  kChase = 44,
  kMarkLoc = 45,
  kEditLoc = 46,
  kRecallLoc = 47,
  kMarkIn = 48,
  kMarkOut = 49,
  kMarkSync = 50,
  kEditSlaves = 51,
  kRouteInput = 52,
  kRouteOutput = 53,
  kGetProjects = 54,
  kScanVolumes = 55,
  kSelectVolume = 56,
  kListVolume = 57,
  kChdirVolume = 58,
  kSelectFile = 59,
  kFileImport = 60,
  kCdMediaPresent = 61,
  kCdPlay = 62,
  kCdStop = 63,
  kCdPause = 64,
  kCdResume = 65,
  kCdGetTrackRange = 66,
  kAutoInput = 67,
  kDigInFormat = 68,
  kDigInTracks = 69,
  kCdPlayFromTo = 70,
  kCdLoopFrom = 71,
  kPlayClip = 72,
  kStopClip = 73,
  kReadNotes = 74,
  kWriteNote = 75,
  kNewBatch = 76,
  kBatchComplete = 77,
  kRunBatch = 78,
  kAbortBatch = 79,
  kClipVolume = 80,
  kCommandBatched = 81,
  kClipProgress = 82,
  kArchiverProgress = 83,
  kBatchProgress = 84,
  kListChunk = 85,
  kWavHeader = 86,
};
constexpr unsigned long kCommandCount = 87;
// The name of a code, "?UnknownNlinkCmd?" above 86.
char const* CommandName(unsigned long command);

// Flag bits of a command and of a status reply.
constexpr unsigned char kFlagAck = 1;
constexpr unsigned char kFlagReturnData = 2;
constexpr unsigned char kFlagMeters = 4;
constexpr unsigned char kFlagLamps = 8;
constexpr unsigned char kFlagLcd = 16;
constexpr unsigned char kFlagTrackNames = 32;

constexpr unsigned char kBroadcast = 0xFF;

}  // namespace mncp

class NetworkLinkPacket {
 public:
  static constexpr int kHeaderSize = 15;
  static constexpr int kBufferSize = 1490;
  static constexpr int kMaxLength = kBufferSize - kHeaderSize;  // payload + checksum

  // What became of a datagram given to Decode.
  enum Outcome {
    kComplete = 0,  // a whole packet with a good checksum
    kBadChecksum,   // the bytes do not sum to 0
    kBadLength,     // a length of 0 or one that would not fit the buffer
    kExcessBytes,   // more bytes than the length announced
    kTruncated,     // fewer bytes than the length announced
    kOverlong,      // a datagram larger than any packet
  };

  NetworkLinkPacket(unsigned char destID = 0, unsigned long command = 0, unsigned short tag = 0);
  NetworkLinkPacket(unsigned char destID, unsigned long command, unsigned char major,
                    unsigned char minor, unsigned char build, unsigned short tag);
  NetworkLinkPacket(NetworkLinkPacket const& other);
  NetworkLinkPacket& operator=(NetworkLinkPacket const& other);
  void Reset();

  // ---- header ----
  unsigned char DestID() const { return buffer[0]; }
  void DestID(unsigned char id) { buffer[0] = id; }
  bool IsBroadcast() const { return buffer[0] == mncp::kBroadcast; }
  unsigned long Command() const { return Data32(1); }
  void Command(unsigned long command) { Data32(1, command); }
  void SetSWversion(unsigned major, unsigned minor, unsigned build);
  unsigned char MajorVersion() const { return buffer[5]; }
  unsigned char MinorVersion() const { return buffer[6]; }
  unsigned char BuildVersion() const { return buffer[7]; }
  unsigned short UniqueTag() const { return static_cast<unsigned short>(Data16(8)); }
  void UniqueTag(unsigned short tag) { Data16(8, tag); }
  unsigned char Flags() const { return buffer[10]; }
  void Flags(unsigned char flags) { buffer[10] = flags; }
  void SetFlag(unsigned char bits) { buffer[10] = static_cast<unsigned char>(buffer[10] | bits); }
  unsigned long Length() const { return Data32(11); }
  // A length above kMaxLength is refused (logged, error flag set).
  void Length(unsigned long length);
  int PacketSize() const { return static_cast<int>(Length()) + kHeaderSize; }
  unsigned char const* Data() const { return buffer; }

  // ---- payload at the stream position; a write that would pass the last
  // payload byte is dropped and sets the error flag ----
  void SetData8(unsigned char value);
  void SetData16(unsigned short value);
  void SetData24(unsigned long value);
  void SetData32(unsigned long value);
  void SetData(void const* bytes, int count);
  // Mode 1 loads a whole datagram at the start of the buffer (at most the
  // buffer's size) without moving the stream position; else as above.
  void SetData(void const* bytes, int count, unsigned mode);

  // Reads past the end of the packet give 0 and leave the position there.
  unsigned char GetData8();
  unsigned short GetData16();
  unsigned long GetData24();
  unsigned long GetData32();
  void GetData(void* bytes, int count);
  // At least one payload byte remains before the checksum.
  bool MoreBytes() const { return stream + 1 < PacketSize(); }
  int StreamCount() const { return stream; }

  // Random access, not moving the stream position; out of the buffer: 0 and
  // nothing written.
  unsigned char Data8(int at) const;
  unsigned long Data16(int at) const;
  unsigned long Data24(int at) const;
  unsigned long Data32(int at) const;
  void Data8(int at, unsigned char value);
  void Data16(int at, unsigned short value);
  void Data24(int at, unsigned long value);
  void Data32(int at, unsigned long value);

  // Length := stream position - 14, then the checksum byte.
  void ComputeChecksum();

  // The assembler: the next byte of a datagram already loaded with SetData
  // in mode 1. 0, or 1 once the packet is complete (checksum checked).
  int AddByte(unsigned char byte, ErrorTimer* errors);
  // One datagram as one packet: resets, loads and assembles it. Every
  // failure is counted by the error timer (may be null).
  Outcome Decode(unsigned char const* bytes, size_t count, ErrorTimer* errors);

  bool ErrorFlag() const { return errorFlag != 0; }

  // The peer (IPv4 address in network order, port in host order); 0 none.
  uint32_t PeerAddress() const { return peerAddress; }
  unsigned short PeerPort() const { return peerPort; }
  void Peer(uint32_t address, unsigned short port) {
    peerAddress = address;
    peerPort = port;
  }

  // One log line for the packet; nothing for POLL_SLAVES and SLAVE_STATUS.
  void Dump(char const* title) const;

 private:
  bool Room(int count);

  int stream = kHeaderSize;
  int expectedSize = kBufferSize;
  int bytesToCome = kBufferSize;
  int runningSum = 0;
  int writeAt = 0;
  unsigned char buffer[kBufferSize];
  int errorFlag = 0;
  bool complete = false;
  uint32_t peerAddress = 0;
  unsigned short peerPort = 0;
};
