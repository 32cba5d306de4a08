/*
 * Checks who gets a semaphore, mutex or event and when, mostly by letting the test thread hold it
 * while a task tries for it, and then checks the scoped blocks. The conventions differ by class. A
 * semaphore takes -1 for one try, 0 for no limit and microseconds otherwise; an event does the
 * same but reports a failed try as B_TIMED_OUT. A mutex takes 0 for one try and counts in
 * milliseconds. Tasks store results in atomics, which the test reads after Settle() or after
 * stepping the clock.
 */
#include <atomic>
#include <vector>

#include "RTXMutex.h"
#include "Utilities/tests/TimedWait.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "RTXTask.h"

namespace rtx_semaphore_test {
using rtxtest::MakeTask;
using rtxtest::RuntimeTest;

namespace {

class RTXSemaphoreTest : public RuntimeTest {};

TEST_F(RTXSemaphoreTest, OwnerReentersAndMustSignalAsOftenBeforeOthersGetIt) {
  RTXSemaphore sem("TestSem");
  ASSERT_EQ(sem.Wait(0), 0);
  // The owner now holds it twice, so two signals are needed before another task can get it.
  EXPECT_EQ(sem.Wait(-1), 0);  // re-entry never waits
  EXPECT_EQ(sem.TaskID(), find_thread(nullptr));

  // Another task's one try, without waiting; it hands back what it got.
  std::atomic<int> result{1};
  std::vector<RTXTask*> others;
  // Makes a new task for each try, since the test thread is the owner and would simply re-enter.
  // The tasks are kept in the vector and deleted at the end of the test.
  auto tryFromAnother = [&](char const* name) {
    result = 1;
    others.push_back(MakeTask(name, [&](RTXTask*) {
      result = sem.Wait(-1);
      // Gives back what the try took, so a successful try leaves the semaphore free.
      if (result == 0) sem.Signal();
    }));
    EXPECT_EQ(others.back()->Schedule(), B_OK);
    Settle();
    return result.load();
  };
  EXPECT_EQ(tryFromAnother("OTH:Other"), B_WOULD_BLOCK);
  EXPECT_EQ(sem.Signal(), 0);  // still held once
  // The hold count goes 2, 1, 0: the tries at 2 and at 1 are refused, and the third, at 0,
  // succeeds.
  EXPECT_EQ(tryFromAnother("OTH:Second"), B_WOULD_BLOCK);
  EXPECT_EQ(sem.Signal(), 0);
  // An owner of 0 means that nobody holds it.
  EXPECT_EQ(sem.TaskID(), 0);
  EXPECT_EQ(tryFromAnother("OTH:Third"), 0);
  for (RTXTask* task : others) delete task;
}

TEST_F(RTXSemaphoreTest, TimedWaitFailsExactlyAtItsTimeout) {
  RTXSemaphore sem("TestSem");
  ASSERT_EQ(sem.Wait(0), 0);
  // The wait has to run in another task, because here the test thread is the owner and would not
  // wait at all.
  EXPECT_EQ(rtxtest::EndsAtItsTimeOut("WAI:Waiter", 1000, [&] { return sem.Wait(1000); }),
            B_TIMED_OUT);
  sem.Signal();
}

TEST_F(RTXSemaphoreTest, ForeverWaiterGetsItWhenReleased) {
  RTXSemaphore sem("TestSem");
  ASSERT_EQ(sem.Wait(0), 0);
  std::atomic<int> result{1};
  std::atomic<int> holder{0};
  auto* waiter = MakeTask("WAI:Waiter", [&](RTXTask*) {
    result = sem.Wait(0);
    // Read before the signal, since the owner goes back to 0 with the last release.
    holder = sem.TaskID();
    sem.Signal();
  });
  waiter->Schedule();
  Settle();
  StepMicros(10'000'000);
  EXPECT_EQ(result.load(), 1);
  sem.Signal();
  Settle();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(holder.load(), waiter->ID());
  delete waiter;
}

TEST_F(RTXSemaphoreTest, BlockSignalsOnlyWhenItLocked) {
  RTXSemaphore sem("TestSem");
  {
    RTXSemaphoreBlock block(&sem);
    // The flag is 0 when the block got the semaphore. Otherwise it holds the status of the failed
    // wait, or 1 when there was no semaphore to wait for.
    EXPECT_EQ(block.NotLockedFlag(), 0);
    EXPECT_EQ(sem.TaskID(), find_thread(nullptr));
  }
  EXPECT_EQ(sem.TaskID(), 0);

  // Held by another task: the block times out and must not release it.
  auto* holder = MakeTask("HLD:Holder", [&](RTXTask* self) {
    sem.Wait(0);
    while (!self->StopFlag()) snooze(1000);
    sem.Signal();
  });
  holder->Schedule();
  Settle();
  int blockStatus = 0;
  {
    // The inner scope makes the destructor run before the owner is checked below. A block that
    // signalled regardless of its flag would be caught there.
    RTXSemaphoreBlock block(&sem, -1);
    blockStatus = block.NotLockedFlag();
  }
  EXPECT_EQ(blockStatus, B_WOULD_BLOCK);
  EXPECT_EQ(sem.TaskID(), holder->ID());
  RTXSemaphoreBlock probe(&sem, -1);
  EXPECT_EQ(probe.NotLockedFlag(), B_WOULD_BLOCK);

  // A null semaphore is accepted: nothing is locked, and there is nothing to release at the end of
  // the scope.
  RTXSemaphoreBlock none(nullptr);
  EXPECT_EQ(none.NotLockedFlag(), 1);
  // The holder looks at the flag between naps of 1000 microseconds, so the clock has to pass one
  // more nap before it signals and ends. Only then can it be deleted, and the semaphore go out of
  // scope.
  holder->StopFlag(1);
  StepMicros(1000);
  delete holder;
}

TEST_F(RTXSemaphoreTest, DeletedUnderAWaiterFailsTheWaitAndTheBlockDoesNotSignal) {
  auto* sem = new RTXSemaphore("Doomed");
  ASSERT_EQ(sem->Wait(0), 0);
  std::atomic<int> result{1};
  std::atomic<int> blockStatus{1};
  auto* waiter = MakeTask("WAI:Waiter", [&](RTXTask*) {
    // This block outlives the semaphore, as its destructor runs after the delete below. Its
    // nonzero flag is what keeps it from signalling a dead object.
    RTXSemaphoreBlock block(sem);
    blockStatus = block.NotLockedFlag();
    result = 0;
  });
  waiter->Schedule();
  Settle();
  // Taken while the object exists, for the lookup after the delete.
  int id = sem->ID();
  EXPECT_EQ(RTXSemaphore::GetSemaphore(id), sem);
  delete sem;  // the waiter's block must not touch it afterwards
  Settle();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(blockStatus.load(), B_BAD_SEM_ID);
  EXPECT_EQ(RTXSemaphore::GetSemaphore(id), nullptr);
  delete waiter;
}

TEST_F(RTXSemaphoreTest, FindSuspendedTaskNamesTheHoldersSemaphore) {
  RTXSemaphore sem("HeldSem");
  std::atomic<int> phase{0};
  auto* holder = MakeTask("HLD:Holder", [&](RTXTask* self) {
    sem.Wait(0);
    phase = 1;
    while (!self->StopFlag()) snooze(1000);
    sem.Signal();
  });
  holder->Schedule();
  Settle();
  // Phase 1 proves that the holder is past its Wait(), so the lookup below cannot run too early.
  ASSERT_EQ(phase.load(), 1);
  // The lookup goes by the owner: this task is napping with the semaphore in hand, not waiting for
  // it.
  EXPECT_EQ(RTXSemaphore::FindSuspendedTask(holder->ID()), &sem);
  EXPECT_EQ(RTXSemaphore::FindSuspendedTask(999999), nullptr);
  holder->StopFlag(1);
  StepMicros(1000);
  delete holder;
}

// ---- RTXMutex ----------------------------------------------------------------------

TEST_F(RTXSemaphoreTest, MutexRecursionFollowsItsFlag) {
  // The flag reads the other way round from what one might expect: true makes a mutex that its
  // owner cannot lock twice, false a recursive one.
  RTXMutex plain(true);
  ASSERT_EQ(plain.Lock(), 0);
  // -2 is the mutex's answer both to a failed single try and to a time-out, where a semaphore
  // tells the two apart.
  EXPECT_EQ(plain.Lock(0), -2);  // non-recursive: the owner waits like anyone
  EXPECT_EQ(plain.Unlock(), 0);
  EXPECT_EQ(plain.Lock(0), 0);
  EXPECT_EQ(plain.Unlock(), 0);

  RTXMutex recursive(false);
  ASSERT_EQ(recursive.Lock(0), 0);
  EXPECT_EQ(recursive.Lock(0), 0);
  // Two locks less one unlock leaves one, so the other task's try below must fail.
  EXPECT_EQ(recursive.Unlock(), 0);
  std::atomic<int> result{1};
  auto* other = MakeTask("OTH:Other", [&](RTXTask*) {
    result = recursive.Lock(0);
    if (result == 0) recursive.Unlock();
  });
  other->Schedule();
  Settle();
  EXPECT_EQ(result.load(), -2);  // still held once
  delete other;
  EXPECT_EQ(recursive.Unlock(), 0);
  auto* again = MakeTask("OTH:Again", [&](RTXTask*) {
    result = recursive.Lock(0);
    if (result == 0) recursive.Unlock();
  });
  again->Schedule();
  Settle();
  EXPECT_EQ(result.load(), 0);
  delete again;
}

TEST_F(RTXSemaphoreTest, MutexTimeoutIsInMilliseconds) {
  RTXMutex mutex(false);
  ASSERT_EQ(mutex.Lock(), 0);
  // The lock is given 5 milliseconds while the helper is told 5000 microseconds. A limit read in
  // the wrong unit would end at another time.
  EXPECT_EQ(rtxtest::EndsAtItsTimeOut("WAI:Waiter", 5000, [&] { return mutex.Lock(5); }), -2);
  mutex.Unlock();
}

TEST_F(RTXSemaphoreTest, AtomicCounters) {
  long v = 0;
  // Both calls return the value after the change, not the one before it.
  EXPECT_EQ(RTXMutex::AtomicIncrement(&v), 1);
  EXPECT_EQ(RTXMutex::AtomicIncrement(&v), 2);
  EXPECT_EQ(RTXMutex::AtomicDecrement(&v), 1);
  EXPECT_EQ(v, 1);
}

// ---- RTXEvent --------------------------------------------------------------------------

TEST_F(RTXSemaphoreTest, EventCountsSignalsButKeepsOnlyTheLastValue) {
  RTXEvent event("TestEvent", false, false);
  EXPECT_FALSE(event.State());
  EXPECT_EQ(event.Signal(0, 5), 0);
  EXPECT_EQ(event.Signal(0, 7), 0);
  unsigned int a = 0, b = 0;
  // Two signals allow two waits, but there is one place for the value: the 7 overwrote the 5
  // before anyone read it, so both waits return 7. A caller that needs every value cannot rely on
  // the event alone.
  EXPECT_EQ(event.Wait(0, 0, &a, -1), 0);
  EXPECT_EQ(event.Wait(0, 0, &b, -1), 0);
  EXPECT_EQ(a, 7u);
  EXPECT_EQ(b, 7u);
  EXPECT_EQ(event.Wait(-1), B_TIMED_OUT);
  EXPECT_EQ(RTXEvent::GetEvent(event.ID()), &event);
}

TEST_F(RTXSemaphoreTest, EventCreatedSignalledSatisfiesTheFirstWait) {
  RTXEvent event("Ready", false, true);
  // The last constructor argument sets the starting state, which counts as one signal: the first
  // wait uses it up and the second finds nothing.
  EXPECT_TRUE(event.State());
  EXPECT_EQ(event.Wait(-1), 0);
  EXPECT_EQ(event.Wait(-1), B_TIMED_OUT);
}

TEST_F(RTXSemaphoreTest, EventWakesAWaiterWithTheValue) {
  RTXEvent event("Reply");
  std::atomic<int> result{1};
  std::atomic<unsigned> value{0};
  auto* waiter = MakeTask("WAI:Waiter", [&](RTXTask*) {
    unsigned int v = 0;
    // The time-out is the last argument of this form, and 0 waits until a signal comes.
    result = event.Wait(0, 0, &v, 0);
    value = v;
  });
  waiter->Schedule();
  Settle();
  EXPECT_EQ(result.load(), 1);
  event.Signal(0, 0x8001);
  Settle();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(value.load(), 0x8001u);
  delete waiter;

  // Timed wait: B_TIMED_OUT at its time-out, not before.
  EXPECT_EQ(rtxtest::EndsAtItsTimeOut("WAI:Timed", 2000, [&] { return event.Wait(2000); }),
            B_TIMED_OUT);
}

TEST_F(RTXSemaphoreTest, DestroyedEventIsUnregistered) {
  auto* event = new RTXEvent("Gone");
  int id = event->ID();
  EXPECT_EQ(RTXEvent::GetEvent(id), event);
  delete event;
  EXPECT_EQ(RTXEvent::GetEvent(id), nullptr);
}

// ---- scoped blocks -----------------------------------------------------------------------

TEST_F(RTXSemaphoreTest, ScopedBlocksRestoreWhatTheyChanged) {
  // Compared with the value at the start, as the counter is shared and need not be 0. The two
  // nested blocks add one each, so it is a count and not a flag.
  int before = RTXBLOCK_Count.load();
  {
    RTXNoPreemptionBlock a;
    RTXNoPreemptionBlock b;
    EXPECT_EQ(RTXBLOCK_Count.load(), before + 2);
  }
  EXPECT_EQ(RTXBLOCK_Count.load(), before);

  // Starts from a known 0, so that the level going to 1 and back is a real change.
  RTXDebug::TraceLevel(0);
  {
    RTXTraceBlock trace(1);
    EXPECT_EQ(RTXDebug::TraceLevel(), 1);
  }
  EXPECT_EQ(RTXDebug::TraceLevel(), 0);

  {
    // Logs a "+" line when it is made and the matching "-" line when its scope ends.
    RTXDebugBlock block("Inner");
    EXPECT_EQ(log->Count("+ Inner"), 1);
    EXPECT_EQ(log->Count("- Inner"), 0);
  }
  EXPECT_EQ(log->Count("- Inner"), 1);
}

TEST_F(RTXSemaphoreTest, TaskPriorityBlockRaisesTheCallingTaskForItsScope) {
  std::atomic<int> inside{-1}, after{-1}, platformInside{-1};
  auto* task = MakeTask(
      "PRI:Prio",
      [&](RTXTask* self) {
        {
          // The block is given no task: it acts on the one that runs it, so it has to be made
          // inside the task's own function.
          RTXTaskPriorityBlock block(30);
          inside = self->Priority();
          thread_info info;
          // Asks the platform as well, because the task object could report 30 without the thread
          // having changed.
          if (get_thread_info(self->ID(), &info) == B_OK) platformInside = info.priority;
        }
        after = self->Priority();
      },
      12);
  task->Schedule();
  Settle();
  EXPECT_EQ(inside.load(), 30);
  EXPECT_EQ(platformInside.load(), 30);
  EXPECT_EQ(after.load(), 12);
  delete task;
}

}  // namespace

}  // namespace rtx_semaphore_test
