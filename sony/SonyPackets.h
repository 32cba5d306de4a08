// The packets of the 9-pin slave. On the wire a packet is CMD1 (command
// group in the high nibble, data count in the low one), CMD2, 0 to 15 data
// bytes and a checksum byte, the low 8 bits of the sum of the others.
//
// DataPacket assembles one packet byte by byte; SonySlavePacket (the
// transceiver's) answers it at once and queues the commands that move the
// transport as SonyPacket copies; SonyTransportPacket (the transport task's)
// carries one such copy out through the controller.
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "CPtrList.h"
#include "RTXSemaphore.h"
#include "SampleNumber.h"

class ErrorTimer;
class RunningAverage;
class RTXQueue;
class SMPTE;
class SonyTransceiver;
struct RTXMessage;

// Packet dumps and most 9-pin log lines appear only while this is non-zero.
extern int32_t SONYDBG;

// Where a packet came in: the receiver's count and the engine's sample then.
class SonyArrival {
 public:
  unsigned long ReceivedCount() const { return receivedCount; }
  void ReceivedCount(unsigned long c) { receivedCount = c; }
  SampleNumber ReceivedSample() const { return receivedSample; }
  void ReceivedSample(SampleNumber s) { receivedSample = s; }

 protected:
  unsigned long receivedCount = 0;
  SampleNumber receivedSample;
};

class DataPacket : public SonyArrival {
 public:
  static constexpr int kBufferSize = 256;
  enum State { kIdle = 0, kCollecting = 1, kChecksum = 2 };

  DataPacket();
  virtual ~DataPacket() = default;
  DataPacket(DataPacket const&) = delete;
  DataPacket& operator=(DataPacket const&) = delete;

  // A complete packet whose checksum matched.
  virtual void Process() = 0;
  virtual void ChecksumError() = 0;
  // The time whose frames byte is data byte `pos`; bytes the packet does
  // not carry count as 0.
  virtual void GetSMPTETime(SMPTE& time, int pos);

  void Reset();
  void AddByte(unsigned char byte, ErrorTimer* errors);
  int GetState() const { return state; }
  void Dump(char const* label) const;

  unsigned char Cmd1() const { return buffer[0]; }
  unsigned char Cmd2() const { return buffer[1]; }
  int DataCount() const { return buffer[0] & 0x0F; }
  // Data byte i (0 past the packet's data).
  unsigned char Data(int i) const { return i >= 0 && i < DataCount() ? buffer[2 + i] : 0; }
  unsigned char* Buffer() { return buffer; }
  unsigned char const* Buffer() const { return buffer; }
  long long ArrivalTime() const { return arrivalTime; }
  void ArrivalTime(long long t) { arrivalTime = t; }

 protected:
  uint8_t checksum = 0;
  int32_t outstanding = 0;
  int32_t state = kIdle;
  unsigned char* cursor;
  unsigned char buffer[kBufferSize] = {};
  long long arrivalTime = 0;
};

// One command on its way to the transport task: CMD1, CMD2 and the data,
// with the three stamps of its arrival.
class SonyPacket : public SonyArrival {
 public:
  static constexpr int kBytes = 32;
  SonyPacket(unsigned char cmd1 = 0, unsigned char cmd2 = 0);

  void SetData8(unsigned char b) {
    if (index >= 0 && index < kBytes) bytes[index] = b;
    ++index;
  }
  unsigned char GetData8() { return index >= 0 && index < kBytes ? bytes[index++] : 0; }
  void StreamCount(int i) { index = i; }
  int StreamCount() const { return index; }
  unsigned char Data8(int at) const { return at >= 0 && at < kBytes ? bytes[at] : 0; }
  void Data8(int at, unsigned char b) {
    if (at >= 0 && at < kBytes) bytes[at] = b;
  }
  unsigned char Cmd1() {
    index = 1;
    return bytes[0];
  }
  unsigned char Cmd2() {
    index = 2;
    return bytes[1];
  }
  int DataLength() const { return bytes[0] & 0x0F; }
  int PacketLength() const { return DataLength() + 2; }
  long long SysTimestamp() const { return sysTimestamp; }
  void SysTimestamp(long long t) { sysTimestamp = t; }

 private:
  int32_t index = 0;
  unsigned char bytes[kBytes] = {};
  long long sysTimestamp = 0;
};

class SonySlavePacket : public DataPacket {
 public:
  explicit SonySlavePacket(SonyTransceiver* transceiver);
  ~SonySlavePacket() override;

  void Process() override;
  void ChecksumError() override;

  // `length` counts every byte, the checksum's too: 3 to 18. Fills in the
  // data count and the checksum; the port's result, 1 for a bad length.
  int SendResponse(unsigned char* bytes, int length);
  int SendAck();
  int SendNak(unsigned char bits);

  // The replies and presets the transceiver carries out itself.
  int SendType();
  int SendTimecodeGen(unsigned char request);
  int SendSMPTEPos(unsigned char request);
  int SendSenseData(unsigned char cmd2, unsigned char request);
  int SendStatus(unsigned char request);
  void SetInOutPoints(int in);
  void SetPreRoll();
  void SetPostRoll();
  // Five bytes of an unbiased position: frames, seconds, minutes, hours in
  // BCD, then the eightieths of a frame.
  static void SetSMPTETime(unsigned char* out, SampleNumber position);

  void AddToTransportList();
  void SendTransportList();
  void FlushTransportList();
  bool IsTransportListEmpty();
  int TransportListCount();
  void UpdateStatus();
  // Recomputes the status bits the reply reports.
  void RecomputeStatus();

 private:
  void DispatchSystem();
  void DispatchTransport();
  void DispatchPreset();
  void DispatchSense();
  void DispatchExtended();
  void Unknown(char const* label);
  void ZeroWindRate();
  // The current position, dithered while cueing to play.
  SampleNumber ReportedPosition();

  SonyTransceiver* transceiver;
  CPtrList transportList{10};
  // The dither of the reported time: when it last moved, which way, and
  // by how many hundredths of a frame.
  long long ditherTime = 0;
  int32_t ditherUp = 0;
  int32_t ditherFactor = 0;
};

class SonyTransportPacket : public DataPacket {
 public:
  SonyTransportPacket();
  ~SonyTransportPacket() override;

  void Process() override;
  void ChecksumError() override {}

  // ---- the process list ----
  void CopyMsgToProcessList(RTXMessage* message);
  void CopyQueueToProcessList(RTXQueue* queue);
  int GetNextProcessCommand();
  void FilterProcessList();
  void FlushProcessList();
  bool IsProcessListEmpty() const { return processList.IsEmpty(); }
  int ProcessListCount() const { return processList.GetCount(); }

  int FilterTransportWhileChasing_Local();
  int FilterTransportWhileChasing_PlayCmd();
  int ExecuteTransportCommands();

  // ---- cue bookkeeping (the count under the transceiver's lock) ----
  void CuePendingAdd();
  void CuePendingDelete();
  void CuePendingAbort();
  void CueComplete(long long arrival);
  int CuePendingStatus() const;
  int CueUpCompleteStatus() const;
  void DisableCueCompleteStatus() { cueComplete = 0; }
  int PendingCues() const { return pendingCues; }

  unsigned char LastMotionCmd() const { return lastMotionCmd.load(); }
  int ProgFlag() const { return progSpeed; }

  // ---- the motions ----
  int Play(int forward, int mute, int hasTime);
  int Record();
  int Stop();
  int FastForward();
  int Rewind();
  int VarForward(int forward);
  int ShuttleForRev(int jog, int forward);
  void SetShuttleSpeed(int speed);
  int TickShuttleSpeed();
  void ResetShuttleSpeed() { shuttleActive.store(kShuttleOff); }
  // The controller's end of a shuttle it had taken up: one asked for since
  // and not yet taken up (a jog right after a stop) is the next motion's.
  void EndTakenShuttle() {
    int32_t running = kShuttleRunning;
    shuttleActive.compare_exchange_strong(running, kShuttleOff);
  }
  int SlipSpeed();
  int Preroll();
  int CueToSMPTE();
  int ProgSpeed(int forward);
  int Review(int kind);
  int CheckVarispeedMode();
  int ArmSync();
  int SyncVideo();
  int SyncInternal();

  // The samples per second the speed data of VAR, JOG and SHUTTLE ask for
  // (signed by direction).
  int SpeedRate(int forward) const;
  static double Speed(int n1, int n2, bool twoBytes);
  int ShuttleTarget() const { return shuttleTarget; }
  int ShuttleActive() const { return shuttleActive; }

 private:
  int ExecuteExtended();
  int ExecuteTransport();
  // The common frame's start: varispeed check, slip and shuttle reset.
  void Frame(bool checkVarispeed, bool zeroSlip, bool resetShuttle);
  void SnoozeAfterPlay();

  int32_t pendingCues = 0;
  int32_t cueComplete = 0;
  long long cueCompleteTime = 0;
  int32_t progSpeed = 0;
  // Set by the 9-pin line's thread, read by the controller's tick.
  std::atomic<unsigned char> lastMotionCmd{0xFF};
  long long lastMotionTime = 0;
  CPtrList processList{10};
  long long lastPlayArrival = 0;
  // When the last PLAY was carried out (0: none since a stop came close
  // after it).
  long long lastPlayTime = 0;
  // The 9-pin line's thread sets the target and starts or ends the ramp;
  // the controller's tick alone runs the average (a new ramp's start value
  // is handed to it with the state).
  enum ShuttleState { kShuttleOff = 0, kShuttleRunning = 1, kShuttleStarting = 2 };
  std::atomic<int32_t> shuttleTarget{0};
  std::atomic<int32_t> shuttleStart{0};
  int32_t shuttleSpeed = -1;
  // Set by the 9-pin line's thread, read and cleared by the controller's
  // tick as well.
  std::atomic<int32_t> slipSpeed{0};
  std::atomic<int32_t> shuttleActive{kShuttleOff};
  RunningAverage* average;
};

// The scope of a controller call made by the 9-pin transport: holds the
// controller's semaphore and counts itself in SONY_CalledFromMachCtrl.
class CalledFromMC {
 public:
  CalledFromMC();
  ~CalledFromMC();
  CalledFromMC(CalledFromMC const&) = delete;
  CalledFromMC& operator=(CalledFromMC const&) = delete;

 private:
  RTXSemaphoreBlock block;
};

// Whether a command code is one of codes.
inline bool IsOneOf(unsigned char code, std::initializer_list<unsigned char> codes) {
  for (unsigned char c : codes)
    if (c == code) return true;
  return false;
}
