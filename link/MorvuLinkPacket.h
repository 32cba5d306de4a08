// One frame of the serial machine link, the byte-by-byte assembler that
// builds it from the line, and the rephaser that finds the frame boundaries
// again after an error.
//
// On the wire: destination, command, length (2 + data bytes, 2 to 126),
// the data (little-endian fields), and a checksum byte that makes the sum
// of every byte of the frame 0 modulo 256.
#pragma once

#include <cstdint>

class ErrorTimer;

class MorvuLinkPacket {
 public:
  static constexpr int kFrameSize = 128;
  static constexpr int kMaxLength = 126;
  static constexpr int kMaxData = kMaxLength - 2;
  static constexpr int kFirstData = 3;

  // What a good frame is handed to (the link's dispatcher); null: nothing.
  using Dispatcher = void (*)(MorvuLinkPacket& packet);
  static void InstallDispatcher(Dispatcher d);

  explicit MorvuLinkPacket(unsigned char destination = 0, unsigned char command = 0);
  MorvuLinkPacket(MorvuLinkPacket const& other);
  MorvuLinkPacket& operator=(MorvuLinkPacket const& other);

  // Ready for assembling a new frame; the stream count is kept.
  void Reset();

  unsigned char DestID() const { return frame[0]; }
  void DestID(unsigned char id) { frame[0] = id; }
  unsigned char Command() const { return frame[1]; }
  void Command(unsigned char code) { frame[1] = code; }
  unsigned char Length() const { return frame[2]; }
  // Refused (logged, error flag) from 127 on.
  void Length(int n);
  unsigned char PacketSize() const { return static_cast<unsigned char>(frame[2] + 2); }
  bool IsBroadcast() const { return frame[0] == 0; }
  unsigned char* Data() { return frame; }
  unsigned char const* Data() const { return frame; }
  unsigned StreamCount() const { return streamCount; }
  void StreamCount(unsigned n) { streamCount = n; }
  int ErrorFlag() const { return errorFlag; }
  // Data bytes of the frame from the stream count on (0 past its end).
  int DataLeft() const;

  void SetData8(unsigned value);
  void SetData16(unsigned value);
  void SetData24(unsigned long value);
  void SetData32(unsigned long value);
  void SetData(void const* source, int n);
  unsigned GetData8();
  unsigned GetData16();
  unsigned long GetData24();
  unsigned long GetData32();
  void GetData(void* destination, int n);

  // Random access at a frame index; the stream count stays. Reads past the
  // frame's length give 0, writes past the buffer are dropped.
  unsigned Data8(int index) const;
  unsigned Data16(int index) const;
  unsigned long Data24(int index) const;
  unsigned long Data32(int index) const;
  void Data8(int index, unsigned value);
  void Data16(int index, unsigned value);
  void Data24(int index, unsigned long value);
  void Data32(int index, unsigned long value);

  // The command; the stream count left at the first data byte.
  unsigned GetCommand();
  // The length from the stream count and the checksum behind the data.
  void ComputeChecksum();

  // One byte from the line. A byte that completes a good frame hands it to
  // the dispatcher (Process); a bad one sets the error flag. 1 when a good
  // frame was completed, 0 otherwise.
  int AddByte(unsigned char byte, ErrorTimer* errors);
  // The dispatcher's turn; the packet is reset afterwards. 0.
  int Process();

  void Dump(char const* label) const;
  static void Dump(unsigned char const* frame, char const* label);

 private:
  unsigned Byte(int index) const;
  void Put(int index, unsigned char value);

  uint32_t streamCount = kFirstData;
  int32_t remaining = kFrameSize;
  uint32_t sum = 0;
  int write = 0;
  unsigned char frame[kFrameSize];
  int32_t errorFlag = 0;
};

// Looks for the end of a well-formed frame among the bytes received after
// an error; once found, the next byte starts a frame.
class MorvuLinkRephaser {
 public:
  MorvuLinkRephaser() { Reset(); }
  void Reset();
  void AddByte(unsigned char byte);
  int InPhaseFlag() const { return inPhase; }

 private:
  unsigned char ring[256] = {};
  unsigned char sums[256] = {};
  unsigned char starts[256] = {};
  unsigned char needs[256] = {};
  unsigned char oldest = 0;
  unsigned char newest = 255;
  int32_t held = 0;
  int32_t inPhase = 0;
};

// The command codes of the link.
namespace mvlink {
enum Command : unsigned char {
  kScanAllSlaves = 0,
  kRequestSlaveID = 1,
  kGrantSlaveID = 2,
  kDuplicateSlaveID = 3,
  kConfigureMode = 4,
  kNothing = 5,
  kWaitForSlaves = 6,
  kResetAndHold = 7,
  kDisableLink = 8,
  kPollSlave = 9,
  kSlaveStatus = 10,
  kSynchronousStop = 11,
  kSynchronousPlay = 12,
  kSynchronousRecord = 13,
  kSynchronousWind = 14,
  kPauseQD6 = 15,
  kStartQD6 = 16,
  kCueQD6 = 17,
  kCueSlaves = 18,
  kScrubState = 19,
  kScrubSpeed = 20,
  kTrackArm = 21,
  kMultiTrackArm = 22,
  kTrackSolo = 23,
  kMuteAudio = 24,
  kEditSlaves = 25,
  kSetParameter = 26,
  kSaveState = 27,
  kClearLocates = 28,
  kSyncJog = 29,
  kSlipDelta = 30,
  kAbortSyncJog = 31,
  kShowPllLock = 32,
  kAlignmentCheck = 33,
  kAlignmentData = 34,
  kMount = 35,
  kShowDebugStatus = 36,
  kDigitalRouting = 37,
  kSynkenBlinken = 38,
  kDisplayPacket = 39,
  kJogPacket = 40,
  kButtonPacket = 41,
  kModePacket = 42,
  kDisablePacket = 43,
  kUndoSlave = 44,
  kResetUndo = 45,
  kHeartbeat = 46,
  kZoomTrackSolo = 47,
  kEditMask = 48,
  kNextLinkedProj = 49,
  kNameProject = 50,
  kCopyProject = 51,
  kDeleteProject = 52,
  kSwapProjects = 53,
  kMoveAudio = 54,
  kDigitalInTracks = 55,
  kNameTrack = 56,
  kTrackNameRequest = 57,
  kTrackEditLights = 58,
  kTrackEditLightOn = 59,
  kLogicalTrackCount = 60,
  kScreenSaverLock = 61,
  kCanSlavesFlatten = 62,
  kFlattenProjectFiles = 63,
  kTrackNotes = 64,
  kResetPeaks = 65,
  kLastCommand = 65,
};
constexpr int kNumUnits = 8;
constexpr int kNumSlaves = 7;
}  // namespace mvlink
