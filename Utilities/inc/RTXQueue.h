// Bounded queues of fixed 16-byte messages between tasks, and the queue
// timers that post a stored message on expiry. Time-outs are microseconds:
// 0 waits for ever, -1 does not wait.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXTimer.h"

class RTXBeResPool;

// Four 32-bit words copied whole; sender and receiver agree on the layout.
// Only the second word has a meaning here: RTXCombQueue reads it as the code.
struct RTXMessage {
  uint32_t word[4];
};
static_assert(sizeof(RTXMessage) == 16, "a queue message is 16 bytes");

class RTXQueue {
 public:
  RTXQueue(char const* name, unsigned long capacity);
  // Empties, unregisters and deletes the port; a task blocked on it then
  // gets B_BAD_PORT_ID.
  virtual ~RTXQueue();

  RTXQueue(RTXQueue const&) = delete;
  RTXQueue& operator=(RTXQueue const&) = delete;

  // 0, B_WOULD_BLOCK (full, -1), B_TIMED_OUT, B_BAD_PORT_ID; all but
  // B_WOULD_BLOCK are reported.
  static int SendMessage(RTXQueue* queue, RTXMessage const& message, int timeout);
  virtual int SendMessage(RTXMessage const& message, int timeout);
  // 0 or the platform status; nothing is logged.
  static int ReceiveMessage(RTXQueue* queue, RTXMessage& message, int timeout);
  virtual int ReceiveMessage(RTXMessage& message, int timeout);
  // The platform's raw result: 16 on success.
  static int ReceiveBeMessage(RTXQueue* queue, RTXMessage& message, int timeout);
  virtual int ReceiveBeMessage(RTXMessage& message, int timeout);
  virtual int ConsumeAll();

  // A message from either queue, the second tried first; polls every 3 ms
  // until one arrives or a queue fails. The time-out is not used.
  static int ReceiveCTMessage(RTXQueue* first, RTXQueue* second, RTXMessage& message, int timeout);

  static int MessageCount(RTXQueue* queue);
  int MessageCount();
  int QueueSize();
  int ID() const { return portID; }
  char const* Name() const { return name; }

  static RTXQueue* GetQueue(int id);
  static void* FindSuspendedTask(int, int*) { return nullptr; }

  static void Init();
  static void Quit();

 private:
  int32_t portID;
  char const* name;
  bool registered = false;

  static RTXBeResPool* queuePool;
};

// A 512-message queue that counts the tick messages waiting in it.
class RTXCombQueue : public RTXQueue {
 public:
  RTXCombQueue(int tickCode, char const* name);

  using RTXQueue::ReceiveMessage;
  using RTXQueue::SendMessage;
  int SendMessage(RTXMessage const& message, int timeout) override;
  int ReceiveMessage(RTXMessage& message, int timeout) override;
  int ConsumeAll() override;

  int TickMessageCount() const { return tickCount.load(); }
  void TickMessageCount(int count) { tickCount.store(count); }
  void AddTick() { tickCount.fetch_add(1); }

 private:
  std::atomic<int32_t> tickCount{0};
  int32_t tickCode;
};

// Posts its message on expiry (waiting for room); with onlyIfEmpty nothing
// is posted while the queue holds any message.
class RTXQueueTimer : public RTXTimer {
 public:
  RTXQueueTimer(RTXQueue* queue, RTXMessage const& message, int ticks, int periodic,
                int onlyIfEmpty);
  void Tick() override;

 private:
  RTXQueue* queue;
  RTXMessage message;
  int32_t onlyIfEmpty;
};

class RTXCombQueueTimer : public RTXTimer {
 public:
  RTXCombQueueTimer(RTXCombQueue* queue, RTXMessage const& message, int ticks, int periodic,
                    int onlyIfEmpty);
  void Tick() override;

 private:
  RTXCombQueue* queue;
  RTXMessage message;
  int32_t onlyIfEmpty;
};
