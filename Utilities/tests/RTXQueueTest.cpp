/*
 * Checks RTXQueue and RTXCombQueue against a clock that the tests step by hand. A call that may
 * block runs in a task, which stores its status in an atomic preset to 1, so a value still at 1
 * means the call has not returned. Settle() comes before the test reads what a task stored, and
 * StepMicros() moves the clock up to a time-out. For sends and single-queue receives, -1 makes one
 * try, 0 waits without limit and a positive number is a limit in microseconds. The two-queue
 * receive differs: there -1 waits too.
 */
#include <atomic>
#include <cstring>

#include "Utilities/tests/TimedWait.h"
#include "tests/support/RTXRuntimeFixture.h"

namespace rtx_queue_test {

using rtxtest::MakeTask;
using rtxtest::RuntimeTest;

namespace {

RTXMessage Msg(uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
  return RTXMessage{{a, b, c, d}};
}

class RTXQueueTest : public RuntimeTest {};

TEST_F(RTXQueueTest, MessagesArriveOnceInOrderByteForByte) {
  RTXQueue queue("Orders", 16);
  EXPECT_EQ(queue.QueueSize(), 16);
  EXPECT_EQ(RTXQueue::GetQueue(queue.ID()), &queue);
  // The four words vary in different bytes, so a swapped or cut word shows up. For i = 1 they are
  // 1, 0xDEADBEEE, 0x01000000 and 0xFFFFFFFE.
  for (uint32_t i = 0; i < 10; ++i)
    ASSERT_EQ(RTXQueue::SendMessage(&queue, Msg(i, 0xDEADBEEF ^ i, i << 24, ~i), -1), 0);
  EXPECT_EQ(queue.MessageCount(), 10);
  for (uint32_t i = 0; i < 10; ++i) {
    RTXMessage got{};
    ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
    RTXMessage want = Msg(i, 0xDEADBEEF ^ i, i << 24, ~i);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
  }
  RTXMessage none{};
  EXPECT_EQ(queue.ReceiveMessage(none, -1), B_WOULD_BLOCK);
  EXPECT_EQ(queue.MessageCount(), 0);

  queue.SendMessage(Msg(1), -1);
  // This variant reports success as a byte count, 16 for four 32-bit words, where ReceiveMessage
  // reports 0.
  EXPECT_EQ(RTXQueue::ReceiveBeMessage(&queue, none, -1), 16);
  // The B_WOULD_BLOCK above must not have been logged either: polling an empty queue is a normal
  // outcome.
  EXPECT_EQ(log->Count("RTXQueue"), 0);
}

TEST_F(RTXQueueTest, FullQueueWouldBlockSilentlyAndTimesOutWithAReport) {
  RTXQueue queue("Tiny", 1);
  ASSERT_EQ(queue.SendMessage(Msg(1), -1), 0);
  EXPECT_EQ(queue.SendMessage(Msg(2), -1), B_WOULD_BLOCK);
  EXPECT_EQ(log->Count("RTXQueue::SendMessage"), 0);

  // The queue still holds message 1, so this send can end only by its time-out.
  EXPECT_EQ(rtxtest::EndsAtItsTimeOut("SND:Sender", 1000,
                                      [&] { return queue.SendMessage(Msg(3), 1000); }),
            B_TIMED_OUT);
  // The report carries the queue's name, which is what tells one full queue from another in the
  // log.
  EXPECT_EQ(log->Count("B_TIMED_OUT: RTXQueue::SendMessage [Tiny]"), 1);

  RTXMessage got{};
  ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
  EXPECT_EQ(got.word[0], 1u);  // the refused messages never went in
  EXPECT_EQ(queue.ReceiveMessage(got, -1), B_WOULD_BLOCK);
}

TEST_F(RTXQueueTest, SendWithoutTimeoutWaitsForRoom) {
  RTXQueue queue("Tiny", 1);
  queue.SendMessage(Msg(1), 0);
  std::atomic<int> result{1};
  auto* sender = MakeTask("SND:Sender", [&](RTXTask*) { result = queue.SendMessage(Msg(2), 0); });
  sender->Schedule();
  Settle();
  // Five seconds of clock time pass and the sender is still waiting, so 0 is no limit and not a
  // single try.
  StepMicros(5'000'000);
  EXPECT_EQ(result.load(), 1);
  RTXMessage got{};
  // Taking message 1 frees the only slot, and that alone must let the blocked send finish with 0.
  ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
  Settle();
  EXPECT_EQ(result.load(), 0);
  ASSERT_EQ(queue.ReceiveMessage(got, -1), 0);
  EXPECT_EQ(got.word[0], 2u);
  delete sender;
}

TEST_F(RTXQueueTest, ReceiveTimesOutAndWakesOnASend) {
  RTXQueue queue("Inbox", 8);
  std::atomic<int> result{1};
  std::atomic<uint32_t> word{0};
  auto* receiver = MakeTask("RCV:Receiver", [&](RTXTask*) {
    RTXMessage m{};
    result = queue.ReceiveMessage(m, 2000);
    if (result == B_TIMED_OUT) {
      // The 2 is the test's own mark between two waits: 1 is the first wait, 2 the second, 0 a
      // message received.
      result = 2;
      result = queue.ReceiveMessage(m, 0);
      word = m.word[3];
    }
  });
  receiver->Schedule();
  Settle();
  // 1999 + 1 = 2000, so the two steps pin the time-out to the exact microsecond.
  StepMicros(1999);
  EXPECT_EQ(result.load(), 1);
  StepMicros(1);
  EXPECT_EQ(result.load(), 2);  // timed out, now waiting for ever
  queue.SendMessage(Msg(0, 0, 0, 77), 0);
  Settle();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(word.load(), 77u);
  delete receiver;
}

TEST_F(RTXQueueTest, DeletedQueueFailsItsWaitersAndIsUnregistered) {
  auto* queue = new RTXQueue("Doomed", 1);
  auto* full = new RTXQueue("DoomedFull", 1);
  // Filled to its size of 1 so that a sender has to wait on it, while the empty queue makes a
  // receiver wait. Deletion is thus tried on both kinds of waiter.
  full->SendMessage(Msg(9), 0);
  // Read before the delete, because the lookup at the end needs the number when the object is
  // gone.
  int id = queue->ID();
  std::atomic<int> received{1}, sent{1};
  auto* receiver = MakeTask("RCV:Receiver", [&](RTXTask*) {
    RTXMessage m{};
    received = queue->ReceiveMessage(m, 0);
  });
  auto* sender = MakeTask("SND:Sender", [&](RTXTask*) { sent = full->SendMessage(Msg(10), 0); });
  receiver->Schedule();
  sender->Schedule();
  Settle();
  EXPECT_EQ(received.load(), 1);
  EXPECT_EQ(sent.load(), 1);
  delete queue;
  delete full;
  // The tasks must get to run and leave their calls before their results are read and the tasks
  // deleted.
  Settle();
  EXPECT_EQ(received.load(), B_BAD_PORT_ID);
  EXPECT_EQ(sent.load(), B_BAD_PORT_ID);
  EXPECT_EQ(log->Count("RTXQueue::SendMessage [DoomedFull]"), 1);
  EXPECT_EQ(RTXQueue::GetQueue(id), nullptr);
  delete receiver;
  delete sender;
}

TEST_F(RTXQueueTest, ConsumeAllEmptiesTheQueue) {
  RTXQueue queue("Five", 8);
  for (uint32_t i = 0; i < 5; ++i) queue.SendMessage(Msg(i), -1);
  EXPECT_EQ(queue.ConsumeAll(), 0);
  EXPECT_EQ(queue.MessageCount(), 0);
  // An empty queue is no error: consuming nothing also returns 0.
  EXPECT_EQ(queue.ConsumeAll(), 0);
}

TEST_F(RTXQueueTest, TwoQueueReceiveTakesTheSecondQueueFirstAndPolls) {
  RTXQueue buttons("Buttons", 8), ticks("Ticks", 8);
  buttons.SendMessage(Msg(1), -1);
  ticks.SendMessage(Msg(2), -1);
  RTXMessage m{};
  // Message 2 was sent last but comes out first, so the argument position decides and not the time
  // of arrival.
  ASSERT_EQ(RTXQueue::ReceiveCTMessage(&buttons, &ticks, m, 0), 0);
  EXPECT_EQ(m.word[0], 2u);
  ASSERT_EQ(RTXQueue::ReceiveCTMessage(&buttons, &ticks, m, 0), 0);
  EXPECT_EQ(m.word[0], 1u);

  // Both empty: the receiver polls every 3 ms.
  std::atomic<int> result{1};
  std::atomic<uint32_t> word{0};
  auto* receiver = MakeTask("DLG:Dialogs", [&](RTXTask*) {
    RTXMessage got{};
    result = RTXQueue::ReceiveCTMessage(&buttons, &ticks, got, -1);
    word = got.word[0];
  });
  receiver->Schedule();
  Settle();
  // This uses up the first poll, at 3000, with both queues empty. The message sent next is seen
  // only at the second poll, at 6000, which is why 2999 more microseconds are still too few.
  StepMicros(3000);
  EXPECT_EQ(result.load(), 1);
  buttons.SendMessage(Msg(5), -1);
  StepMicros(2999);
  EXPECT_EQ(result.load(), 1);  // still asleep between polls
  StepMicros(1);
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(word.load(), 5u);
  delete receiver;
}

TEST_F(RTXQueueTest, CombQueueCountsTickMessages) {
  RTXCombQueue queue(0x77, "Comb");
  EXPECT_EQ(queue.QueueSize(), 512);
  queue.AddTick();
  // A message is a tick when its second word equals the number given to the constructor, here
  // 0x77. AddTick() does the counting and sending adds nothing, so the count is 1 after both
  // sends, and receiving the tick takes it to 0.
  queue.SendMessage(Msg(0, 0x77), -1);
  queue.SendMessage(Msg(0, 0x10), -1);
  EXPECT_EQ(queue.TickMessageCount(), 1);
  RTXMessage m{};
  ASSERT_EQ(queue.ReceiveMessage(m, -1), 0);
  EXPECT_EQ(queue.TickMessageCount(), 0);
  ASSERT_EQ(queue.ReceiveMessage(m, -1), 0);
  EXPECT_EQ(queue.TickMessageCount(), 0);
  queue.SendMessage(Msg(0, 0x77), -1);  // a tick that was not counted never goes below 0
  ASSERT_EQ(queue.ReceiveMessage(m, -1), 0);
  EXPECT_EQ(queue.TickMessageCount(), 0);

  // The count is set to 3 with only one tick queued. Subtracting the consumed tick would leave 2,
  // so ConsumeAll() has to clear the count outright.
  queue.TickMessageCount(3);
  queue.SendMessage(Msg(0, 0x77), -1);
  queue.ConsumeAll();
  EXPECT_EQ(queue.TickMessageCount(), 0);
  EXPECT_EQ(queue.MessageCount(), 0);
}

TEST_F(RTXQueueTest, MessageCountOfAMissingQueueIsReported) {
  // The static form takes a null queue and answers with a status and one log entry, so callers can
  // pass on a failed lookup.
  EXPECT_EQ(RTXQueue::MessageCount(nullptr), B_BAD_PORT_ID);
  EXPECT_EQ(log->Count("RTXQueue::MessageCount"), 1);
  EXPECT_EQ(RTXQueue::GetQueue(123456), nullptr);
}

}  // namespace

}  // namespace rtx_queue_test
