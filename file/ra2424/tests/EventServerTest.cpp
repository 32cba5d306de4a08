/*
 * Runs event servers against a controlled clock, then checks the single-instance, reference-count
 * and error-output helpers. A test queues heap events with AddEvent, and the server's own thread
 * hands them to ProcessEvent, which records or counts them and deletes them. Gate events hold that
 * thread inside ProcessEvent so the queue can be inspected while it is busy. Sleeping gives the
 * other threads their turn, so a test settles before it looks at results.
 */
#include "file/ra2424/EventServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include <cstring>
#include <functional>
#include <memory>
#include <unistd.h>

#include "file/ra2424/Global.h"
#include "file/ra2424/MrError.h"
#include "file/ra2424/RefCount.h"
#include "file/ra2424/tests/TlTestSupport.h"

namespace {

// Shared by the tests and raised on server threads, hence atomic. A test that reads it sets it to
// zero first, because events of earlier tests counted too.
std::atomic<int> gEventsDeleted{0};

struct Ev {
  explicit Ev(int v) : value(v) {}
  ~Ev() { ++gEventsDeleted; }
  int value;
};

// Processes events in order; each may be held up on a gate event.
struct Server : EventServer<Ev> {
  explicit Server(SimpleThreadPriority p = kSimplePriority1) : EventServer<Ev>(p) {}
  // Terminate belongs in the derived destructor: once it has finished, the gate, the lock and the
  // ProcessEvent override are gone, and a thread still running would use them.
  ~Server() override { Terminate(); }
  void ProcessEvent(Ev* e) override {
    // Negative values wait for the gate. The wait comes before the lock is taken, so Seen() does
    // not block while an event is held.
    if (e->value < 0) gate.wait(TL_WAIT_FOREVER);
    {
      std::lock_guard<std::mutex> g(m);
      seen.push_back(e->value);
      passOf.push_back(passes);
    }
    // An event accepted by the server is the handler's to delete.
    delete e;
  }
  void ProcessTrigger() override { ++triggers; }
  std::vector<int> Seen() {
    std::lock_guard<std::mutex> g(m);
    return seen;
  }
  std::mutex m;
  std::vector<int> seen;
  std::vector<int> passOf;
  std::atomic<int> passes{0};
  std::atomic<int> triggers{0};
  CEvent gate;
};

struct Limited : InterfaceServer<Ev> {
  explicit Limited(unsigned long limit) : InterfaceServer<Ev>(kSimplePriority0, limit) {}
  ~Limited() override { Terminate(); }
  void ProcessEvent(Ev* e) override {
    // Holds every event whatever its value, so a test has to set the gate again for each one.
    gate.wait(TL_WAIT_FOREVER);
    ++done;
    delete e;
  }
  CEvent gate;
  std::atomic<int> done{0};
};

// A platform thread calling a function.
struct Producer {
  explicit Producer(std::function<void()> f) : fn(std::move(f)) {
    // The thread is spawned suspended and resumed only after id is stored, so fn, finished and id
    // are all ready before Entry runs.
    id = spawn_thread(Entry, "producer", B_NORMAL_PRIORITY, this);
    resume_thread(id);
  }
  // Joins the thread. Declare a Producer after the variables its function captures by reference,
  // so that they outlive the call.
  ~Producer() { wait_for_thread(id, nullptr); }
  static status_t Entry(void* p) {
    static_cast<Producer*>(p)->fn();
    // Set after the function returns, so false means the call is still blocked or has not run.
    static_cast<Producer*>(p)->finished = true;
    return B_OK;
  }
  std::function<void()> fn;
  std::atomic<bool> finished{false};
  thread_id id;
};

void Settle() { OsInterface::Sleep(1); }  // lets every server thread run to its next wait

using EventServers = VirtualTimeTest;

TEST_F(EventServers, EventsAddedWhileBusyRunInOrderInOnePass) {
  Server s;
  s.Start();
  EXPECT_FALSE(s.Busy());
  ASSERT_TRUE(s.AddEvent(new Ev(-1)));  // holds the thread in ProcessEvent
  Settle();
  EXPECT_TRUE(s.Busy());
  s.AddEvent(new Ev(1));
  s.AddEvent(new Ev(2));
  s.AddEvent(new Ev(3));
  // Three, not four: the held event has already left the queue, though the server still counts as
  // busy.
  EXPECT_EQ(s.GetNumEventsPending(), 3);
  s.gate.set();
  while (s.Busy()) OsInterface::Sleep(5);
  EXPECT_EQ(s.Seen(), (std::vector<int>{-1, 1, 2, 3}));
  EXPECT_EQ(s.GetNumEventsPending(), 0);
  // Adding events alone must not lead to ProcessTrigger.
  EXPECT_EQ(s.triggers.load(), 0);
}

TEST_F(EventServers, TriggerCallsProcessTriggerThenDrains) {
  Server s;
  s.Start();
  s.Trigger();
  Settle();
  EXPECT_EQ(s.triggers.load(), 1);
  // AddEvent wakes the thread without the trigger flag.
  s.AddEvent(new Ev(5));
  Settle();
  EXPECT_EQ(s.triggers.load(), 1);
  EXPECT_EQ(s.Seen(), (std::vector<int>{5}));

  // Leaves ProcessTrigger at the base version, to show that a trigger without a handler does no
  // harm to the event queued after it.
  struct Plain : EventServer<Ev> {
    Plain() : EventServer<Ev>(kSimplePriority1) {}
    ~Plain() override { Terminate(); }
    void ProcessEvent(Ev* e) override {
      ++n;
      delete e;
    }
    std::atomic<int> n{0};
  } plain;
  plain.Start();
  plain.Trigger();  // the empty ProcessTrigger
  plain.AddEvent(new Ev(1));
  Settle();
  EXPECT_EQ(plain.n.load(), 1);
  EXPECT_FALSE(plain.Busy());
}

TEST_F(EventServers, BoundedQueueBlocksTheProducerUntilOneIsTaken) {
  Limited s(4);
  s.Start();
  s.AddEvent(new Ev(0));  // taken at once, held in ProcessEvent
  Settle();
  // The limit counts waiting events only. Event 0 is out of the queue, so 1 to 4 fill it and the
  // fifth has to wait.
  for (int i = 1; i <= 4; ++i) s.AddEvent(new Ev(i));
  EXPECT_EQ(s.GetNumEventsPending(), 4);
  Producer p([&] { s.AddEvent(new Ev(5)); });
  OsInterface::Sleep(500);
  EXPECT_FALSE(p.finished.load());  // still waiting in 50 ms steps
  EXPECT_EQ(s.GetNumEventsPending(), 4);
  s.gate.set();  // the first finishes, the next is taken out
  // A little longer than one 50 ms step, so the waiting producer has looked at the queue again.
  OsInterface::Sleep(60);
  EXPECT_TRUE(p.finished.load());
  // One event was taken and the producer's was added: 4 - 1 + 1.
  EXPECT_EQ(s.GetNumEventsPending(), 4);
  for (int i = 0; i < 5; ++i) {
    s.gate.set();
    // Lets the server use up this signal before the next is set; two in a row could count as one.
    Settle();
  }
  while (s.Busy()) {
    s.gate.set();
    OsInterface::Sleep(5);
  }
  // Event 0, the four that filled the queue and the producer's one.
  EXPECT_EQ(s.done.load(), 6);
}

TEST_F(EventServers, FullQueueOfAStoppedServerDoesNotHangTheProducer) {
  gEventsDeleted = 0;
  auto* s = new Limited(1);
  s->AddEvent(new Ev(1));  // queue full; the thread will never run
  s->Terminate();
  Producer p([&] { s->AddEvent(new Ev(2)); });
  OsInterface::Sleep(200);
  EXPECT_TRUE(p.finished.load());  // returned instead of waiting for ever
  delete s;
  // Both events are gone once the server is, including the one offered to the full queue.
  EXPECT_EQ(gEventsDeleted.load(), 2);
}

TEST_F(EventServers, DeletingAServerDeletesQueuedEventsUnprocessed) {
  gEventsDeleted = 0;
  auto* s = new Server;
  s->AddEvent(new Ev(1));  // never started: alive, so queued
  s->AddEvent(new Ev(2));
  EXPECT_EQ(s->GetNumEventsPending(), 2);
  delete s;
  EXPECT_EQ(gEventsDeleted.load(), 2);
}

TEST_F(EventServers, AddEventAfterTheThreadEndedLeavesTheEventWithTheCaller) {
  gEventsDeleted = 0;
  Server s;
  s.Start();
  // Read before Terminate, so the check below does not depend on what the server reports
  // afterwards.
  thread_id id = s.GetThreadId();
  s.Terminate();
  EXPECT_FALSE(s.IsRunning());
  EXPECT_TRUE(ThreadEnded(id));
  // On the stack on purpose: a server that kept or deleted a refused event would break here.
  Ev e(1);
  EXPECT_FALSE(s.AddEvent(&e));
  EXPECT_EQ(s.GetNumEventsPending(), 0);
  // Checked while e is still alive, since its own destructor raises the counter at the end of the
  // test.
  EXPECT_EQ(gEventsDeleted.load(), 0);
}

TEST_F(EventServers, QueueLockRunsHoldersAtPriorityNinety) {
  struct Probe : EventServer<Ev> {
    Probe() : EventServer<Ev>(kSimplePriority0) {}
    ~Probe() override { Terminate(); }
    void ProcessEvent(Ev* e) override {
      // Samples the priority of the server thread itself, from inside the handler.
      during = PriorityOf(find_thread(nullptr));
      delete e;
    }
    int32 Ceiling() { return mQueueLock->GetOsSpecificPriorityMutexData()->mCeiling; }
    std::atomic<int32> during{-1};
  } p;
  EXPECT_EQ(p.Ceiling(), 90);
  p.Start();
  EXPECT_EQ(PriorityOf(p.GetThreadId()), 1);
  p.AddEvent(new Ev(1));
  Settle();
  // The thread's own priority of 1 rather than the lock's 90.
  EXPECT_EQ(p.during.load(), 1);                    // not held while an event is processed
  EXPECT_EQ(PriorityOf(find_thread(nullptr)), 10);  // the producer was put back
}

// ---- Global ------------------------------------------------------------------

struct Single : Global<Single> {
  Single() { ++made; }
  static inline std::atomic<int> made{0};
};

TEST_F(EventServers, GlobalPointerMakesOneInstanceForRacingThreads) {
  std::atomic<Single*> a{nullptr}, b{nullptr};
  {
    // Both producers are joined at the end of this block, so a and b are set before they are
    // compared.
    Producer p1([&] { a = Global<Single>::GlobalPointer(); });
    Producer p2([&] { b = Global<Single>::GlobalPointer(); });
  }
  ASSERT_NE(a.load(), nullptr);
  EXPECT_EQ(a.load(), b.load());
  EXPECT_EQ(Single::made.load(), 1);
  EXPECT_EQ(Global<Single>::GlobalPointer(), a.load());
}

// A type of its own has its own instance, independent of the one made for Single.
struct Direct : Global<Direct> {};

TEST(Global, FirstConstructedBecomesTheInstanceAndADestroyedOneIsReplaced) {
  Direct* first = new Direct;
  Direct* second = new Direct;
  EXPECT_EQ(Global<Direct>::GlobalPointer(), first);
  // Deleting an object that is not the instance must leave the instance alone.
  delete second;
  EXPECT_EQ(Global<Direct>::GlobalPointer(), first);
  delete first;
  // Only checked for null and for being stable; comparing it with first would prove nothing, as
  // the allocator may reuse the address.
  Direct* fresh = Global<Direct>::GlobalPointer();  // not the deleted one
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(Global<Direct>::GlobalPointer(), fresh);
  delete fresh;
}

// ---- reference counts --------------------------------------------------------

struct Counted : RefCount {
  explicit Counted(int* deleted) : deleted(deleted) {}
  ~Counted() override { ++*deleted; }
  // Points outside the object, so the count can be read after the object has deleted itself.
  int* deleted;
};

struct Shared : BaseProtectedRefCount {
  Shared(CMutex* m, std::atomic<int>* deleted) : BaseProtectedRefCount(m), deleted(deleted) {}
  ~Shared() override { ++*deleted; }
  std::atomic<int>* deleted;
};

TEST(RefCount, DeletesOnTheDropFromOneToZero) {
  int deleted = 0;
  Counted* c = new Counted(&deleted);
  c->vIncRefCount();
  c->vIncRefCount();
  c->vDecRefCount();
  EXPECT_EQ(deleted, 0);
  // The count went 0, 1, 2, 1 and now reaches 0, which deletes the object; c must not be used
  // after this.
  c->vDecRefCount();
  EXPECT_EQ(deleted, 1);

  Counted never(&deleted);
  // Going from 0 to -1 is not a drop to zero, so nothing is deleted. That matters here, as the
  // object is on the stack.
  never.vDecRefCount();
  EXPECT_EQ(never.GetRefCount(), -1);
  EXPECT_EQ(deleted, 1);
}

TEST_F(EventServers, ProtectedCountIsDestroyedOnceUnderRacingReleases) {
  PriorityMutex lock(nullptr, kSimplePriority5);
  std::atomic<int> deleted{0};
  for (int round = 0; round < 20; ++round) {
    Shared* s = new Shared(&lock, &deleted);
    // All eight references are taken before any thread starts, so the count cannot reach zero
    // until the last release.
    for (int i = 0; i < 8; ++i) s->vIncRefCount();
    {
      std::vector<std::unique_ptr<Producer>> ps;
      for (int i = 0; i < 8; ++i)
        ps.push_back(std::make_unique<Producer>([s] { s->vDecRefCount(); }));
    }
    // The counter adds up over the rounds: a double delete would put it above round + 1, a missed
    // one below.
    EXPECT_EQ(deleted.load(), round + 1);
  }
}

// ---- MrError -----------------------------------------------------------------

TEST(MrError, RaiseWritesOneErrorLine) {
  MrError* e = Global<MrError>::GlobalPointer();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(Global<MrError>::GlobalPointer(), e);
  // Types 0 and 2 put "ERROR: " before the text; 3 and 9 print the text alone.
  struct Case {
    MrErrorType type;
    const char* out;
  } cases[] = {{kMrError0, "ERROR: disk gone\n"},
               {kMrError2, "ERROR: disk gone\n"},
               {kMrError3, "disk gone\n"},
               {kMrError9, "disk gone\n"}};
  for (const Case& c : cases) {
    // The error output: standard output carries the terminal's LCD copy.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    e->Raise(c.type, "disk gone");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.out);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
  }
  ::testing::internal::CaptureStderr();
  e->Raise(kMrError2, 1);
  e->Raise(kMrError3, 99);  // outside the table: empty text
  // The second newline is the entire output for code 99, whose type adds no prefix.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "ERROR: System Shut Down    \n\n");
}

TEST(MrError, CodeTexts) {
  EXPECT_STREQ(MrError::MapErrorCodeToString(1), "System Shut Down    ");
  EXPECT_STREQ(MrError::MapErrorCodeToString(22), "Lynx Defer Overflow ");
  EXPECT_STREQ(MrError::MapErrorCodeToString(30), MrError::MapErrorCodeToString(16));
  EXPECT_STREQ(MrError::MapErrorCodeToString(43), "No Error            ");
  // Valid codes run from 1 to 43; the neighbours on both sides give null, so a caller must check
  // before using the text.
  EXPECT_EQ(MrError::MapErrorCodeToString(0), nullptr);
  EXPECT_EQ(MrError::MapErrorCodeToString(44), nullptr);
  for (int code = 1; code <= 43; ++code)
    EXPECT_EQ(std::string(MrError::MapErrorCodeToString(code)).size(), 20u);
}

bool AskWith(const char* input) {
  // The input has to be in place before YesNo starts reading.
  AnswerConsole(input);
  return Global<MrError>::GlobalPointer()->YesNo("Delete the track");
}

TEST(MrError, YesNoAsksUntilYesOrNo) {
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(AskWith("maybe Yes\n"));
  // The question appears once, although "maybe" comes before the answer.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Delete the track,  <Y>es or <N>o\n");
  EXPECT_FALSE(AskWith("nope\n"));
  // Running out of input counts as no, so a missing answer never confirms the deletion.
  EXPECT_FALSE(AskWith(""));        // end of input
  EXPECT_FALSE(AskWith("what\n"));  // then end of input
}

}  // namespace
