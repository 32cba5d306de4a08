// The MIDI input: MIDI time code assembled from quarter frames for the
// synchronizer to chase, and MIDI Machine Control commands taken out of
// universal real-time system-exclusive messages for the machine-control
// task. Every other MIDI message is ignored.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXTask.h"

class ErrorTimer;
class RTXCommPort;
class RTXSemaphore;
class SMPTE;
class SystemExclusive;

class MIDIReceiver : public RTXTask {
 public:
  // Hours, minutes, seconds, frames.
  struct MTCTime {
    unsigned char hours, minutes, seconds, frames;
  };

  // "MIR:MIDIReceiver"; installs the MTC functions in the synchronizer.
  explicit MIDIReceiver(RTXCommPort* port);
  ~MIDIReceiver() override;

  void Main() override;

  // One word of the port: the byte in the low half, the line status above.
  void ReceiveWord(int word);
  // One byte off the line, as if it came with a good line status.
  void ReceiveByte(unsigned char b) { ReceiveWord(0x0100 | b); }

  void EnableMMC(int on);
  int MMCEnabled() const { return mmcEnabled; }
  ErrorTimer* Errors() const { return errorTimer; }

  // ---- for the synchronizer ----
  static int GetMTCInTime(SMPTE* time);
  static int GetLatchedMTCInTime(SMPTE* time);
  static int IsMTCInForward();
  static int IsMTCInPlaying();
  static int SetMTCTriggerState(unsigned char state);
  static int SetMTCTriggerHit(unsigned char hit);
  static int GetMTCTriggerHit();
  static long long GetMTCInSysTimeStamp();
  static long long GetMTCInPreviousSysTimeStamp();
  static int SetMTCInRate(int rate);
  static int ResetConsecutiveFramesCount();
  static long ConsecutiveFramesCount();
  static int ConsecutiveFrameErrors();
  static void AddConsecutiveFrame();
  static void AddNonConsecutiveFrame();

  // The reader's state, one set for the program.
  static unsigned char receive_byte;
  static unsigned char status_byte;
  static unsigned char next_data_byte_number;
  static unsigned char MTCIn_frame[8];
  static unsigned char bytes_valid;
  static unsigned char MTCIn_message_type;
  static unsigned char MTCIn_message_type_previous;
  static int32_t MTCIn_message_type_direction;
  static int32_t MTCIn_message_type_step;
  static MTCTime MTCIn_current;
  static MTCTime MTCIn_latched;
  // The MIDI input's thread sets it with each full frame while the chase
  // on the controller's task asks whether the time code plays.
  static std::atomic<int32_t> MTCIn_direction;
  // Stamped by the MIDI input's thread, read by the chase on the engine's.
  static std::atomic<int64_t> MTCIn_sysTimestamp;
  static std::atomic<int64_t> MTCIn_previous_sysTimestamp;
  // The chase arms the trigger and sets the rate on the controller's task;
  // the MIDI input's thread steps the trigger and reads the rate.
  static std::atomic<unsigned char> MTCIn_trigger_state;
  static std::atomic<unsigned char> MTCIn_trigger_hit;
  static std::atomic<int32_t> expectedRate;
  // Counted by the MIDI input's thread, reset and read by the chase.
  static std::atomic<int32_t> consecutiveFrames;
  static RTXSemaphore* MTCInProtectionSem;

  // Back to the state of a fresh start (no time, no sequence, no trigger).
  static void ResetReader();

  // The most commands taken from one message, and the most zero bytes in a row.
  static constexpr int kMaxCommands = 384;
  static constexpr int kSysExCapacity = 64;

 private:
  void HandleMTCInMessage();
  void ProcessMTCInFrame();
  void ProcessSysex();

  RTXCommPort* port;
  ErrorTimer* errorTimer;
  SystemExclusive* systemExclusive;
  int32_t mmcEnabled = 0;
};

// The one receiver; null while there is none.
extern MIDIReceiver* theMIDIReceiver;
