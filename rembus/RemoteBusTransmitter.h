// The sending half of the remote bus: the whole display model as a fixed
// series of packets, then a 36 ms pause, with the device polls placed by
// byte count so that each device has its reply length + 6 bytes to answer.
// A cycle's bytes reach the port in one write: the line carries the same
// stream, without a system call and a wake-up of the far end for each packet.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXTask.h"
#include "RTXTimer.h"

class RTXSimpleCommPort;

// Set at start-up on fast processors: a hanging write resets the bus
// through the sync card.
extern int32_t MORVU_rbusWatchdogFlag;

class RemoteBusWatchdogTimer : public RTXTimer {
 public:
  static constexpr long long kLimitMicros = 66600;
  RemoteBusWatchdogTimer() : RTXTimer(5, 1) {}
  void Tick() override;
  // Start time of the write in progress (µs), 0 none; one for every bus.
  static std::atomic<long long> writeStart;
};

class RemoteBusTransmitter : public RTXTask {
 public:
  static constexpr int kBufferSize = 512;
  static constexpr long long kSleepMicros = 36000;
  static constexpr int kPolls = 2;
  // Room for a whole cycle with its polls (bitmask meters: about 300 bytes).
  static constexpr unsigned kCycleSize = 1024;

  explicit RemoteBusTransmitter(RTXSimpleCommPort* port);
  ~RemoteBusTransmitter() override;

  void Main() override;
  // One cycle's packets, without the pause; the first failure's result.
  int SendCycle();
  void Reset();

  int SendByte(unsigned char byte);
  int SendData(void const* data, unsigned length);
  // A packet: its header byte, then its data.
  int SendPacket(unsigned char header, void const* data, unsigned length) {
    if (int const r = SendByte(header)) return r;
    return SendData(data, length);
  }
  void PacketizeByte(unsigned char byte);

  // Bytes written since construction, polls included.
  unsigned long BytesSent() const { return bytesSent.load(std::memory_order_relaxed); }

 private:
  struct Poll {
    unsigned char byte;
    int replyLength;
  };
  // The poll byte due before the next data byte, 0 when none.
  unsigned char NextPoll();
  int WriteWatched(void const* data, unsigned long length);
  // The gathered bytes of the cycle in one port write; 0 or its failure.
  int FlushCycle();

  RTXSimpleCommPort* port;
  int skipCount = 0;
  int pollIndex = 0;
  int pollCount = kPolls;
  Poll polls[kPolls] = {};
  unsigned char buffer[kBufferSize] = {};
  unsigned bufferLength = 0;
  // While a cycle is sent its writes gather here.
  bool gathering = false;
  unsigned char cycle[kCycleSize] = {};
  unsigned cycleLength = 0;
  std::atomic<unsigned long> bytesSent{0};
  RemoteBusWatchdogTimer* watchdog;
};

extern RemoteBusTransmitter* theRemoteBusTransmitter;
extern RemoteBusTransmitter* theRemoteBusTransmitter2;
