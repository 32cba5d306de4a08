// MIDI Machine Control: the commands the MIDI receiver took out of MMC
// messages for this recorder, carried out one at a time on the controller.
// The recorder only receives: no responses, status or handshaking.
#pragma once

#include <cstdint>

#include "ChannelMask.h"
#include "RTXQueue.h"
#include "RTXTask.h"
#include "SampleNumber.h"

// The data bytes of one command.
class MIDIMachineControlPacket {
 public:
  explicit MIDIMachineControlPacket(int capacity);
  ~MIDIMachineControlPacket();
  MIDIMachineControlPacket(MIDIMachineControlPacket const&) = delete;
  MIDIMachineControlPacket& operator=(MIDIMachineControlPacket const&) = delete;

  // Appends while there is room.
  void PutByte(unsigned char b);
  // 0 beyond the length.
  unsigned char GetByte(int index) const;
  // Null beyond the length.
  unsigned char const* GetPtr(int index) const;
  int Length() const { return length; }
  int Capacity() const { return capacity; }
  // "MMC data (%d bytes): " with up to ten bytes.
  void Dump() const;

 private:
  unsigned char* bytes;
  uint16_t capacity;
  uint16_t length = 0;
};

// A queued command: the command byte in word 0, the data count in word 2,
// the packet's address split over words 1 (high half) and 3 (low half).
RTXMessage MMC_Message(unsigned char command, int count, MIDIMachineControlPacket* packet);
MIDIMachineControlPacket* MMC_MessagePacket(RTXMessage const& message);

class MIDIMachineControl : public RTXTask {
 public:
  // MMC commands.
  enum : unsigned char {
    kStop = 0x01,
    kPlay = 0x02,
    kDeferredPlay = 0x03,
    kFastForward = 0x04,
    kRewind = 0x05,
    kRecordStrobe = 0x06,
    kRecordExit = 0x07,
    kReset = 0x0D,
    kWrite = 0x40,
    kLocate = 0x44,
    kMove = 0x4C,
  };
  // Locate assignments of the general-purpose fields.
  enum { kAssignSyncMark = 0, kAssignPrevious = 100, kAssignNext = 101 };

  // "MMC:MIDIMachineControl" with its queue "MIDI::MachineControl".
  MIDIMachineControl();
  ~MIDIMachineControl() override;

  void Main() override;
  RTXQueue* Queue() const { return queue; }

  // Carries out one command and deletes its packet.
  void Process(unsigned char command, int count, MIDIMachineControlPacket* packet);

  int Stop();
  int Play(int direction);
  int FastForward();
  int Rewind();
  int RecordStrobe();
  int RecordExit();
  int Reset() { return 0; }
  int Write(unsigned char name, int length, unsigned char const* data);
  int Locate(int sub, unsigned char const* data);
  int Move(unsigned char destination, unsigned char source);

  // The position of an MMC time field (hours, minutes, seconds, frames,
  // hundredths) at the controller's timecode and sample rates.
  static SampleNumber M_SetSample(unsigned char const* time);

  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;
  LogMask PendingRecordReady() const { return pending; }
  LogMask PreviousRecordReady() const { return previous; }

  static constexpr int kQueueSize = 512;

 private:
  void WriteFields(MIDIMachineControlPacket const& packet);
  // Varispeed off before a transport command.
  static void VariSpeedOff();

  RTXQueue* queue;
  LogMask pending;
  LogMask previous;
};

// The one machine-control task; null while there is none.
extern MIDIMachineControl* theMIDIMachineControl;
