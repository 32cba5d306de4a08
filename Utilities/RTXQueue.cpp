// Bounded queues of fixed 16-byte messages between tasks.
#include "RTXQueue.h"

#include "RTXDebug.h"
#include "RTXPool.h"
#include "platform/kernel/OS.h"

RTXBeResPool* RTXQueue::queuePool = nullptr;

namespace {

// Shares its time-out rule with Read: 0 blocks without limit, a negative value only tries, and a
// positive one is passed on as microseconds.
status_t Write(port_id port, RTXMessage const& message, int timeout) {
  if (timeout == 0) return write_port(port, 0, &message, sizeof message);
  bigtime_t t = timeout < 0 ? 0 : static_cast<bigtime_t>(timeout);
  return write_port_etc(port, 0, &message, sizeof message, B_RELATIVE_TIMEOUT, t);
}

// Returns the number of bytes read or a negative status. The port's message code is read but
// dropped, as Write sends 0 for it.
ssize_t Read(port_id port, RTXMessage& message, int timeout) {
  int32 code = 0;
  if (timeout == 0) return read_port(port, &code, &message, sizeof message);
  bigtime_t t = timeout < 0 ? 0 : static_cast<bigtime_t>(timeout);
  return read_port_etc(port, &code, &message, sizeof message, B_RELATIVE_TIMEOUT, t);
}

}  // namespace

RTXQueue::RTXQueue(char const* name, unsigned long capacity)
    : portID(create_port(static_cast<int32>(capacity), name != nullptr ? name : "RTXQueue")),
      name(name) {
  if (portID >= 0 && queuePool != nullptr) {
    queuePool->ClaimID(portID, this);
    // ClaimID does not tell when it refuses an id, so the entry is read back. Otherwise the
    // destructor could free an entry that belongs to another queue.
    registered = queuePool->Find(portID) == this;
  }
}

RTXQueue::~RTXQueue() {
  // Closed first: draining makes room, and a sender blocked on a full queue
  // must fail, not slip its message in before the port goes.
  if (portID >= 0) close_port(portID);
  RTXQueue::ConsumeAll();
  // The entry leaves the pool before the port is deleted, so a port id handed out anew is not
  // still mapped to this object.
  if (registered && queuePool != nullptr) queuePool->FreeID(portID);
  registered = false;
  if (portID >= 0) delete_port(portID);
}

int RTXQueue::SendMessage(RTXQueue* queue, RTXMessage const& message, int timeout) {
  if (queue == nullptr) {
    RTXDebug::Report(B_BAD_PORT_ID, "RTXQueue::SendMessage", nullptr);
    return B_BAD_PORT_ID;
  }
  return queue->SendMessage(message, timeout);
}

int RTXQueue::SendMessage(RTXMessage const& message, int timeout) {
  // A blocked sender wakes when the queue is deleted: this object may be gone
  // by then, so nothing of it is read after the write.
  char const* const queueName = name;
  status_t st = Write(portID, message, timeout);
  // A full queue met by a polling sender is an ordinary outcome and stays quiet. An expired
  // positive time-out is reported.
  if (st != B_OK && st != B_WOULD_BLOCK) RTXDebug::Report(st, "RTXQueue::SendMessage", queueName);
  return st;
}

int RTXQueue::ReceiveMessage(RTXQueue* queue, RTXMessage& message, int timeout) {
  if (queue == nullptr) return B_BAD_PORT_ID;
  return queue->ReceiveMessage(message, timeout);
}

int RTXQueue::ReceiveMessage(RTXMessage& message, int timeout) {
  ssize_t r = Read(portID, message, timeout);
  // The byte count is folded to 0 here, whereas ReceiveBeMessage passes it on, so a full message
  // gives 16 there.
  return r >= 0 ? 0 : static_cast<int>(r);
}

int RTXQueue::ReceiveBeMessage(RTXQueue* queue, RTXMessage& message, int timeout) {
  if (queue == nullptr) return B_BAD_PORT_ID;
  return queue->ReceiveBeMessage(message, timeout);
}

int RTXQueue::ReceiveBeMessage(RTXMessage& message, int timeout) {
  return static_cast<int>(Read(portID, message, timeout));
}

// Serves the second queue ahead of the first in every round and sleeps 3 ms when both are empty.
// The last argument is ignored: the call ends only with a message or with an error other than
// B_WOULD_BLOCK.
int RTXQueue::ReceiveCTMessage(RTXQueue* first, RTXQueue* second, RTXMessage& message, int) {
  for (;;) {
    int st = ReceiveMessage(second, message, -1);
    if (st != B_WOULD_BLOCK) return st;
    st = ReceiveMessage(first, message, -1);
    if (st != B_WOULD_BLOCK) return st;
    snooze(3000);
  }
}

int RTXQueue::ConsumeAll() {
  // A queue that is not in the pool is not drained, yet the call still returns 0.
  if (!registered) return 0;
  RTXMessage dropped;
  // Polls with -1, so an empty port ends the loop instead of blocking it.
  while (Read(portID, dropped, -1) >= 0) {
  }
  return 0;
}

int RTXQueue::MessageCount(RTXQueue* queue) {
  if (queue == nullptr) {
    RTXDebug::Report(B_BAD_PORT_ID, "RTXQueue::MessageCount", nullptr);
    return B_BAD_PORT_ID;
  }
  return queue->MessageCount();
}

// May be negative: a failed query returns its status in place of a count, so callers should
// compare with > 0 rather than test for non-zero.
int RTXQueue::MessageCount() {
  ssize_t n = port_count(portID);
  if (n == B_BAD_PORT_ID) RTXDebug::Report(B_BAD_PORT_ID, "RTXQueue::MessageCount", name);
  return static_cast<int>(n);
}

int RTXQueue::QueueSize() {
  port_info info;
  status_t st = get_port_info(portID, &info);
  return st == B_OK ? info.capacity : st;
}

RTXQueue* RTXQueue::GetQueue(int id) { return RTXPoolFind<RTXQueue>(queuePool, id); }

void RTXQueue::Init() {
  if (queuePool == nullptr) queuePool = new RTXBeResPool("Queue");
}

void RTXQueue::Quit() { RTXClosePool(queuePool); }

// ---- RTXCombQueue ------------------------------------------------------------------

RTXCombQueue::RTXCombQueue(int tickCode, char const* name)
    : RTXQueue(name, 512), tickCode(tickCode) {}

int RTXCombQueue::SendMessage(RTXMessage const& message, int timeout) {
  return RTXQueue::SendMessage(message, timeout);
}

int RTXCombQueue::ReceiveMessage(RTXMessage& message, int timeout) {
  int st = RTXQueue::ReceiveMessage(message, timeout);
  // Only a message carrying the tick code in word[1] lowers the count; other traffic leaves it
  // alone.
  if (st == 0 && static_cast<int32_t>(message.word[1]) == tickCode) {
    int32_t n = tickCount.load();
    // A failed exchange reloads n, and the loop stops at zero. A tick received after ConsumeAll
    // has reset the count therefore cannot push it below zero.
    while (n > 0 && !tickCount.compare_exchange_weak(n, n - 1)) {
    }
  }
  return st;
}

int RTXCombQueue::ConsumeAll() {
  // The base class drains the port directly, without passing through ReceiveMessage above, so
  // dropped ticks would otherwise stay counted.
  tickCount.store(0);
  return RTXQueue::ConsumeAll();
}

// ---- queue timers --------------------------------------------------------------------

RTXQueueTimer::RTXQueueTimer(RTXQueue* queue, RTXMessage const& message, int ticks, int periodic,
                             int onlyIfEmpty)
    : RTXTimer(ticks, periodic), queue(queue), message(message), onlyIfEmpty(onlyIfEmpty) {}

void RTXQueueTimer::Tick() {
  if (queue == nullptr) return;
  if (onlyIfEmpty && queue->MessageCount() > 0) return;
  // Time-out 0 means that a full queue holds this call until there is room.
  queue->SendMessage(message, 0);
}

RTXCombQueueTimer::RTXCombQueueTimer(RTXCombQueue* queue, RTXMessage const& message, int ticks,
                                     int periodic, int onlyIfEmpty)
    : RTXTimer(ticks, periodic), queue(queue), message(message), onlyIfEmpty(onlyIfEmpty) {}

void RTXCombQueueTimer::Tick() {
  if (queue == nullptr) return;
  // Looks at outstanding ticks only, so other messages waiting in the queue do not suppress the
  // tick.
  if (onlyIfEmpty && queue->TickMessageCount() != 0) return;
  // Counted before it is sent: a fast receiver could otherwise take the message while the count is
  // still 0 and skip its decrement, leaving one tick counted too many.
  queue->AddTick();
  queue->SendMessage(message, 0);
}
