#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "platform/kernel/Core.h"
#include "platform/kernel/HostSchedule.h"

TEST(Thread, StartsSuspendedAndRunsAfterResume) {
  VirtualClock();
  std::atomic<bool> ran{false};
  thread_id t = Spawn(
      [&] {
        ran = true;
        return status_t(42);
      },
      "CTL:Controller", B_URGENT_DISPLAY_PRIORITY);
  ASSERT_GT(t, 0);
  Idle();
  EXPECT_FALSE(ran.load());
  thread_info info;
  ASSERT_EQ(get_thread_info(t, &info), B_OK);
  EXPECT_STREQ(info.name, "CTL:Controller");
  EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
  EXPECT_EQ(info.priority, B_URGENT_DISPLAY_PRIORITY);
  EXPECT_EQ(find_thread("CTL:Controller"), t);
  EXPECT_EQ(resume_thread(t), B_OK);
  EXPECT_EQ(Join(t), 42);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(get_thread_info(t, &info), B_BAD_THREAD_ID);
  EXPECT_EQ(resume_thread(t), B_BAD_THREAD_ID);
  EXPECT_EQ(find_thread("CTL:Controller"), B_NAME_NOT_FOUND);
}

TEST(Thread, WaitForThreadResumesASuspendedThread) {
  thread_id t = Spawn([] { return status_t(7); });
  EXPECT_EQ(Join(t), 7);
  EXPECT_EQ(wait_for_thread(t, nullptr), B_BAD_THREAD_ID);
}

TEST(Thread, SuspendParksAtNextPlatformCallAndResumeContinues) {
  auto& clock = VirtualClock();
  std::atomic<int> turns{0};
  std::atomic<bool> stop{false};
  thread_id t = Start([&] {
    while (!stop) {
      ++turns;
      snooze(1000);
    }
    return B_OK;
  });
  Idle();
  EXPECT_EQ(turns.load(), 1);
  EXPECT_EQ(suspend_thread(t), B_OK);
  thread_info info;
  get_thread_info(t, &info);
  EXPECT_EQ(info.state, B_THREAD_SUSPENDED);
  // The sleep ends, but the thread parks before it returns to its loop.
  clock.Step(5000);
  Idle();
  EXPECT_EQ(turns.load(), 1);
  EXPECT_EQ(resume_thread(t), B_OK);
  Idle();
  EXPECT_EQ(turns.load(), 2);
  EXPECT_EQ(resume_thread(t), B_BAD_THREAD_STATE);
  stop = true;
  clock.Step(1000);
  Join(t);
}

TEST(Thread, SuspendingItselfParksAtOnce) {
  VirtualClock();
  std::atomic<int> stage{0};
  thread_id t = Start([&] {
    stage = 1;
    suspend_thread(find_thread(nullptr));
    stage = 2;
    return B_OK;
  });
  Idle();
  EXPECT_EQ(stage.load(), 1);
  EXPECT_EQ(resume_thread(t), B_OK);
  Join(t);
  EXPECT_EQ(stage.load(), 2);
}

TEST(Thread, ExitThreadUnwindsAndReportsItsValue) {
  std::atomic<bool> destroyed{false};
  struct Guard {
    std::atomic<bool>* flag;
    ~Guard() { *flag = true; }
  };
  static std::atomic<int> callbackCalls;
  callbackCalls = 0;  // the test may run more than once
  thread_id t = Start([&] {
    on_exit_thread([](void* p) { ++*static_cast<std::atomic<int>*>(p); }, &callbackCalls);
    Guard g{&destroyed};
    exit_thread(-5);
    return B_OK;
  });
  EXPECT_EQ(Join(t), -5);
  EXPECT_TRUE(destroyed.load());
  EXPECT_EQ(callbackCalls.load(), 1);
}

TEST(Thread, KillEndsBlockedAndNeverStartedThreads) {
  VirtualClock();
  sem_id s = create_sem(0, "never");
  std::atomic<bool> after{false};
  thread_id blocked = Start([&] {
    acquire_sem(s);
    after = true;
    return B_OK;
  });
  // A thread killed before it starts never runs its entry: the body stays
  // the test's own.
  std::function<status_t()> neverBody = [&] {
    after = true;
    return B_OK;
  };
  thread_id never =
      spawn_thread([](void* p) { return (*static_cast<std::function<status_t()>*>(p))(); },
                   "test thread", B_NORMAL_PRIORITY, &neverBody);
  Idle();
  EXPECT_EQ(kill_thread(blocked), B_OK);
  EXPECT_EQ(kill_thread(never), B_OK);
  EXPECT_EQ(Join(blocked), B_INTERRUPTED);
  EXPECT_EQ(Join(never), B_INTERRUPTED);
  EXPECT_FALSE(after.load());
  EXPECT_EQ(kill_thread(blocked), B_BAD_THREAD_ID);
}

TEST(Thread, PriorityNameAndForeignThreads) {
  thread_id t = Spawn([] { return B_OK; }, "TL id 0", 10);
  EXPECT_EQ(set_thread_priority(t, 90), 10);
  EXPECT_EQ(set_thread_priority(t, 500), 90);  // clamped
  thread_info info;
  get_thread_info(t, &info);
  EXPECT_EQ(info.priority, B_REAL_TIME_PRIORITY);
  EXPECT_EQ(rename_thread(t, "a rather long thread name over 15"), B_OK);
  get_thread_info(t, &info);
  EXPECT_STREQ(info.name, "a rather long thread name over ");
  Join(t);

  // A thread the platform did not spawn gets a stable id of its own.
  thread_id mine = find_thread(nullptr);
  EXPECT_GT(mine, 0);
  EXPECT_EQ(find_thread(nullptr), mine);
  thread_id other = -1;
  std::thread([&] { other = find_thread(nullptr); }).join();
  EXPECT_GT(other, 0);
  EXPECT_NE(other, mine);
  ASSERT_EQ(get_thread_info(mine, &info), B_OK);
  EXPECT_EQ(info.state, B_THREAD_RUNNING);
  EXPECT_EQ(rename_thread(mine, "main"), B_OK);
  char host[16];
  pthread_getname_np(pthread_self(), host, sizeof host);
  EXPECT_STREQ(host, "main");
}

TEST(Thread, SnoozeStateIsAsleep) {
  VirtualClock();
  thread_id t = Start([] { return snooze(10); });
  Idle();
  thread_info info;
  get_thread_info(t, &info);
  EXPECT_EQ(info.state, B_THREAD_ASLEEP);
  platform::Clock::Get().Step(10);
  EXPECT_EQ(Join(t), B_OK);
}

namespace ThreadTest {

// The calling thread's host policy, without the reset-on-fork flag.
int HostPolicy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

// Whether this process may put a thread on the host's real-time scheduling.
bool HostAllowsRealTime() {
  bool allowed = false;
  std::thread([&] {
    sched_param sp{};
    sp.sched_priority = 1;
    allowed = pthread_setschedparam(pthread_self(), SCHED_FIFO, &sp) == 0;
  }).join();
  return allowed;
}

// A platform thread at a priority that tells, when asked, the host policy
// and priority it runs at.
class PolicyProbe {
 public:
  PolicyProbe(char const* name, int32 priority) {
    thread = Spawn(
        [this] {
          while (acquire_sem(ask) == B_OK && !stop.load()) {
            sched_param sp{};
            sched_getparam(0, &sp);
            policy = HostPolicy();
            host = sp.sched_priority;
            release_sem(told);
          }
          return B_OK;
        },
        name, priority);
    started = thread >= 0 && resume_thread(thread) == B_OK;
  }
  ~PolicyProbe() {
    stop = true;
    release_sem(ask);
    if (thread >= 0) Join(thread);
    delete_sem(ask);
    delete_sem(told);
  }
  PolicyProbe(PolicyProbe const&) = delete;
  PolicyProbe& operator=(PolicyProbe const&) = delete;

  int Policy() {
    policy = -1;
    release_sem(ask);
    EXPECT_EQ(acquire_sem(told), B_OK);
    return policy.load();
  }
  // Whether the thread runs: a probe that did not start answers nothing.
  bool Started() const { return started; }
  int HostPriority() const { return host.load(); }
  thread_id Thread() const { return thread; }

 private:
  sem_id ask = create_sem(0, "ask");
  sem_id told = create_sem(0, "told");
  std::atomic<int> policy{-1}, host{-1};
  std::atomic<bool> stop{false};
  thread_id thread = -1;
  bool started = false;
};

TEST(Thread, RealTimeSchedulingOnlyOnTheRealClock) {
  // A real-time thread that spins with virtual time would starve the
  // processes a test waits for; on the real clock it keeps its priority.
  auto& clock = VirtualClock();
  PolicyProbe probe("RT probe", B_REAL_TIME_PRIORITY);
  ASSERT_TRUE(probe.Started());
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "spawned on the virtual clock";
  clock.SetReal();
  int const real = HostAllowsRealTime() ? SCHED_FIFO : SCHED_OTHER;
  EXPECT_EQ(probe.Policy(), real) << "on the real clock";
  clock.SetScaled(2.0);
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "on a scaled clock";
  clock.SetReal();
  EXPECT_EQ(probe.Policy(), real);
  VirtualClock();
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "back on the virtual clock";
}

TEST(Thread, AThreadMadeByARealTimeThreadRunsAtItsOwnPriority) {
  // The host hands a new thread its maker's policy unless told otherwise.
  // Nor does a thread its code makes outside the platform (a std::thread),
  // for a real-time maker and for one above the normal band alike.
  VirtualClock().SetReal();
  for (int32 const priority : {int32(B_REAL_TIME_PRIORITY), int32(88)}) {
    std::atomic<int> makerPolicy{-1}, madePolicy{-1}, hostMadePolicy{-1};
    thread_id maker = Spawn(
        [&] {
          makerPolicy = HostPolicy();
          std::thread([&] { hostMadePolicy = HostPolicy(); }).join();
          thread_id made = Spawn(
              [&] {
                madePolicy = HostPolicy();
                return B_OK;
              },
              "made", B_NORMAL_PRIORITY);
          resume_thread(made);
          return Join(made);
        },
        "maker", priority);
    ASSERT_EQ(resume_thread(maker), B_OK);
    EXPECT_EQ(Join(maker), B_OK);
    int const raised = priority >= B_REAL_TIME_DISPLAY_PRIORITY ? SCHED_FIFO : SCHED_RR;
    EXPECT_EQ(makerPolicy.load(), HostAllowsRealTime() ? raised : SCHED_OTHER) << priority;
    EXPECT_EQ(madePolicy.load(), SCHED_OTHER) << priority;
    EXPECT_EQ(hostMadePolicy.load(), SCHED_OTHER) << priority;
  }
  VirtualClock();
}

TEST(Thread, PrioritiesKeepTheirOrderOnTheHost) {
  // A higher priority never lands below a lower one; the normal band stays
  // normal, every time-sharing priority above it sits below every real-time
  // one, and each real-time step is a step of its own.
  using platform::kernel::HostScheduleOf;
  auto rank = [](int32 p) {
    auto const s = HostScheduleOf(p);
    return s.policy == SCHED_OTHER ? 0 : s.priority;
  };
  for (int32 p = B_LOW_PRIORITY; p < B_REAL_TIME_PRIORITY; ++p)
    EXPECT_LE(rank(p), rank(p + 1)) << "priority " << p;
  for (int32 p : {B_LOW_PRIORITY, B_NORMAL_PRIORITY, B_DISPLAY_PRIORITY, B_URGENT_DISPLAY_PRIORITY})
    EXPECT_EQ(HostScheduleOf(p).policy, SCHED_OTHER) << "priority " << p;
  for (int32 p : {21, 60, 88, 89, 90, 99}) {
    EXPECT_EQ(HostScheduleOf(p).policy, SCHED_RR) << "priority " << p;
    EXPECT_GE(HostScheduleOf(p).priority, sched_get_priority_min(SCHED_RR));
  }
  EXPECT_LT(rank(88), rank(89 + 8)) << "the serial tasks' steps";
  EXPECT_LT(rank(99), rank(B_REAL_TIME_DISPLAY_PRIORITY));
  for (int32 p = B_REAL_TIME_DISPLAY_PRIORITY; p < B_REAL_TIME_PRIORITY; ++p)
    EXPECT_LT(rank(p), rank(p + 1)) << "priority " << p;
  EXPECT_EQ(HostScheduleOf(B_REAL_TIME_PRIORITY).policy, SCHED_FIFO);
  EXPECT_LE(rank(B_REAL_TIME_PRIORITY), sched_get_priority_max(SCHED_FIFO));
}

TEST(Thread, AThreadFollowsItsPriorityOntoTheHostAndBack) {
  // Raised above the normal band it leaves the host's time-sharing, lowered
  // into it again it is normal again; on the virtual clock it stays normal.
  auto& clock = VirtualClock();
  PolicyProbe probe("SXC:SonyTransceiver", 88);
  ASSERT_TRUE(probe.Started());
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "on the virtual clock";
  clock.SetReal();
  bool const allowed = HostAllowsRealTime();
  EXPECT_EQ(probe.Policy(), allowed ? SCHED_RR : SCHED_OTHER);
  if (allowed) {
    EXPECT_EQ(probe.HostPriority(), platform::kernel::HostScheduleOf(88).priority);
  }
  set_thread_priority(probe.Thread(), B_REAL_TIME_PRIORITY);
  EXPECT_EQ(probe.Policy(), allowed ? SCHED_FIFO : SCHED_OTHER);
  set_thread_priority(probe.Thread(), B_URGENT_DISPLAY_PRIORITY);
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "back in the normal band";
  set_thread_priority(probe.Thread(), 60);
  EXPECT_EQ(probe.Policy(), allowed ? SCHED_RR : SCHED_OTHER);
  VirtualClock();
  EXPECT_EQ(probe.Policy(), SCHED_OTHER) << "back on the virtual clock";
}

}  // namespace ThreadTest

namespace {

// A thread-local object made before its thread first used the runtime is
// destroyed after the thread's runtime record: as the main thread's static
// destructors run after its thread-local ones.
struct LateRuntimeUser {
  bool armed = false;
  thread_id* id = nullptr;
  status_t* empty = nullptr;
  status_t* taken = nullptr;
  ~LateRuntimeUser() {
    if (!armed) return;
    // Whatever the thread's record held is taken over by new allocations
    // (the allocator hands a block of the same size back first), so a
    // freed record cannot pass for a live one.
    std::vector<void*> blocks;
    for (size_t size = sizeof(platform::kernel::ThreadRec);
         size <= sizeof(platform::kernel::ThreadRec) + 64; size += 8)
      for (int n = 0; n < 4; ++n) blocks.push_back(std::memset(std::malloc(size), 0xFF, size));
    *id = find_thread(nullptr);
    sem_id const s = create_sem(0, "late");
    *empty = acquire_sem_etc(s, 1, B_RELATIVE_TIMEOUT, 0);
    release_sem(s);
    *taken = acquire_sem(s);
    delete_sem(s);
    for (void* b : blocks) std::free(b);
  }
};

}  // namespace

TEST(Thread, TheRuntimeAnswersAfterTheThreadsOwnEnd) {
  for (int round = 0; round < 2; ++round) {
    thread_id early = -1;
    thread_id late = -2;
    status_t empty = B_OK;
    status_t taken = B_ERROR;
    std::thread([&] {
      thread_local LateRuntimeUser user;
      user = {true, &late, &empty, &taken};
      early = find_thread(nullptr);
    }).join();
    EXPECT_GT(early, 0);
    EXPECT_EQ(late, early) << "the thread keeps its id to the end";
    EXPECT_NE(empty, B_OK);
    EXPECT_EQ(taken, B_OK);
    // The ended thread is no longer listed.
    thread_info info;
    EXPECT_EQ(get_thread_info(early, &info), B_BAD_THREAD_ID);
  }
}

// Ctrl-C and SIGTERM are the application's signal watcher's: a platform
// thread, made from a thread that takes them, never does; its maker keeps
// its own mask.
TEST(Thread, QuitSignalsAreBlockedInPlatformThreadsOnly) {
  sigset_t none, before;
  sigemptyset(&none);
  ASSERT_EQ(pthread_sigmask(SIG_SETMASK, &none, &before), 0);
  std::atomic<int> blocked{-1};
  thread_id t = Spawn([&] {
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    blocked =
        (sigismember(&mask, SIGINT) == 1 ? 1 : 0) + (sigismember(&mask, SIGTERM) == 1 ? 2 : 0);
    return B_OK;
  });
  EXPECT_EQ(Join(t), B_OK);
  EXPECT_EQ(blocked.load(), 3);
  sigset_t own;
  pthread_sigmask(SIG_SETMASK, &before, &own);
  EXPECT_EQ(sigismember(&own, SIGINT), 0);
  EXPECT_EQ(sigismember(&own, SIGTERM), 0);
}
