// The 9-pin slave's receiving task: reads the 9-pin port, assembles and
// checks the master's packets, answers each at once and hands the commands
// that move the transport to the transport task.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXMutex.h"
#include "RTXTask.h"

class ErrorTimer;
class RTXCommPort;
class SonySlavePacket;

class SonyTransceiver : public RTXTask {
 public:
  static constexpr unsigned char kPriority = 88;
  static constexpr int kStatusBytes = 31;
  // Ticks the receive loop waits for the next byte of a packet.
  static constexpr int kByteTimeout = 3;

  explicit SonyTransceiver(RTXCommPort* port);
  ~SonyTransceiver() override;

  void Main() override;
  // One step of the receive loop: a received word (0: the wait timed out).
  void Received(int word);
  // The receive loop's next wait: kByteTimeout within a packet, none (0)
  // between packets.
  int ReceiveTimeout() const;

  // Switches the slave on (it obeys the master) or off (it answers only).
  void Enable(int on);
  int IsEnabled() const { return enabled; }
  SonySlavePacket* SonySlave() const { return slave; }
  ErrorTimer* Errors() const { return errorTimer; }
  // The port's result, 0 on success; 1 without a port.
  int SendData(void const* bytes, unsigned int count);

  // Status byte `byte`, bit `bit` (0 to 7).
  void Status(int byte, int bit, int set);
  int Status(int byte, int bit) const;
  int Status(int byte) const;
  void Status(char unused, int byte, unsigned char value);
  void StatusByte(int byte, unsigned char value);

  int LastVariSpeedFlag() const { return lastVariSpeedFlag; }
  void LastVariSpeedFlag(int flag) { lastVariSpeedFlag = flag; }

  // The lock of what the transceiver shares with the transport task.
  void Lock() const { lock.Lock(); }
  void Unlock() const { lock.Unlock(); }

 private:
  RTXCommPort* port;
  ErrorTimer* errorTimer;
  SonySlavePacket* slave;
  // Set by the controller's task, read by the animation task.
  std::atomic<int32_t> enabled{0};
  unsigned char status[kStatusBytes] = {};
  int32_t lastVariSpeedFlag = 0;
  mutable RTXMutex lock;
  // While the body runs its receive loop.
  std::atomic<bool> running{false};
};

// Holds the transceiver's lock for a scope (nothing without a transceiver).
class SonyLockBlock {
 public:
  explicit SonyLockBlock(SonyTransceiver const* t) : t(t) {
    if (t != nullptr) t->Lock();
  }
  ~SonyLockBlock() {
    if (t != nullptr) t->Unlock();
  }
  SonyLockBlock(SonyLockBlock const&) = delete;
  SonyLockBlock& operator=(SonyLockBlock const&) = delete;

 private:
  SonyTransceiver const* t;
};

// The machine's transceiver; null when there is none. SonyTransceiverEnabled
// (iface/SonyTransport.h) answers for it.
extern SonyTransceiver* theSonyTransceiver;
