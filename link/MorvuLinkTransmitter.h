// The machine link's transmitter task: sends every queued packet and, on a
// master, polls the active slaves in turn, re-polls one that does not
// answer and declares it lost after the poll time-out.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "RTXTask.h"

class MorvuLinkPacket;
class RTXCommPort;
class RTXQueue;
struct RTXMessage;

class MorvuLinkTransmitter : public RTXTask {
 public:
  static constexpr unsigned char kPriority = 115;
  static constexpr int kQueueSize = 512;
  // The wait after a packet was sent (about 36 a second).
  static constexpr int kBusyWait = 27777;
  static constexpr int64_t kPollTimeout = 1000000;

  explicit MorvuLinkTransmitter(RTXCommPort* port);
  ~MorvuLinkTransmitter() override;

  void Main() override;
  // One turn of the loop with what the wait brought (null: it ran out; the
  // packet is sent and deleted); the next wait in microseconds (0 without
  // limit, -1 none).
  int Turn(MorvuLinkPacket* packet);

  // Queues a heap packet (taken over: deleted after sending or when it is
  // refused). With a nonzero limit, refused when that many already wait.
  // 1 when queued.
  int QueueEvent(MorvuLinkPacket* packet, int limit);
  // Writes the bytes at once; the port's status (0 sent). Frames written
  // from two tasks never interleave.
  int SendData(unsigned char const* bytes, int count);
  // Waits without limit for room in the port's transmit ring: link packets
  // are never cut short. 0 when queued, -1 when the port refused it.
  int SendByte(unsigned char byte);
  // POLL_SLAVE to the unit, sent at once; the port's status.
  int PollSlave(int unit);

  int PollID() const { return pollID.load(); }
  int WaitingForAckFlag() const { return waiting.load(); }
  void WaitingForAckFlag(int flag) { waiting.store(flag); }
  int PollTimeoutID() const { return pollTimeoutID.load(); }
  void PollTimeoutID(int unit) { pollTimeoutID.store(unit); }
  void PollSysTimeout(int64_t micros) { pollTimeout.store(micros); }
  int64_t PollSysTimeout() const { return pollTimeout.load(); }
  RTXQueue* Queue() const { return queue; }
  // The packet a message of the transmit queue carries.
  static MorvuLinkPacket* PacketOf(RTXMessage const& message);
  // Queues the message that carries packet unless the queue holds limit
  // messages (0: no limit); a packet not queued is deleted, and dumped with
  // full when the queue refused it. 1 when queued.
  static int QueuePacket(RTXQueue* queue, RTXMessage const& message, MorvuLinkPacket* packet,
                         int limit, char const* full);

 private:
  // The poll step of a wait that ran out while polling is on.
  void PollStep();

  RTXCommPort* port;
  RTXQueue* queue;
  std::atomic<int> pollID{0};
  std::atomic<int> waiting{0};
  int64_t pollTime = 0;
  std::atomic<int> pollTimeoutID{-1};
  std::atomic<int64_t> pollTimeout{kPollTimeout};
  std::atomic<int64_t> lastSend{0};
  int lastTenths = 0;
  unsigned char pollCounter = 0;
  std::mutex sending;
  std::atomic<bool> running{false};
};

// The link's transmitter; null when there is none.
extern MorvuLinkTransmitter* theMorvuLinkTransmitter;
