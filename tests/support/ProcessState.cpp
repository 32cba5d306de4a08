#include "tests/support/ProcessState.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/kernel/Clock.h"
#include "tests/support/Stacks.h"

extern char** environ;

namespace testsupport {
namespace {

std::vector<std::function<void()>>& Restorers() {
  static std::vector<std::function<void()>> list;
  return list;
}

class ProcessState : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(::testing::UnitTest const&) override {
    std::error_code ec;
    cwd_ = std::filesystem::current_path(ec);
    for (char** e = environ; *e != nullptr; ++e) env_.emplace_back(*e);
    getrlimit(RLIMIT_FSIZE, &fsize_);
    mode_ = umask(0);
    umask(mode_);
  }

  void OnTestEnd(::testing::TestInfo const&) override {
    auto& list = Restorers();
    for (auto it = list.rbegin(); it != list.rend(); ++it) (*it)();
    platform::Clock& clock = platform::Clock::Get();
    clock.SetAutoAdvance(false);
    clock.SetReal();
    std::error_code ec;
    if (!cwd_.empty()) std::filesystem::current_path(cwd_, ec);
    RestoreEnvironment();
    setrlimit(RLIMIT_FSIZE, &fsize_);
    umask(mode_);
  }

 private:
  void RestoreEnvironment() {
    std::vector<std::string> names;
    for (char** e = environ; *e != nullptr; ++e) {
      std::string const entry(*e);
      names.push_back(entry.substr(0, entry.find('=')));
    }
    for (auto const& n : names) unsetenv(n.c_str());
    for (auto const& entry : env_) {
      auto const eq = entry.find('=');
      if (eq == std::string::npos) continue;
      setenv(entry.substr(0, eq).c_str(), entry.c_str() + eq + 1, 1);
    }
  }

  std::filesystem::path cwd_;
  std::vector<std::string> env_;
  struct rlimit fsize_ {};
  mode_t mode_ = 022;
};

// A test that hangs names itself and shows where its threads wait, then
// ends the program: else ctest's bound kills it without a word (its brief
// output names only failures). Under ctest (which passes its bound in
// MORVU_TEST_BOUND_SECONDS) a test may run until a minute before that bound
// and the program is shown, without ending, 15 s before it;
// MORVU_TEST_HANG_SECONDS sets the test's bound by hand. A program run by
// hand with neither has no watch, so a long run (many trials) is not cut.
class HangWatch : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(::testing::UnitTest const&) override {
    int const ctestBound = Seconds("MORVU_TEST_BOUND_SECONDS");
    int const testBound = Seconds("MORVU_TEST_HANG_SECONDS");
    owner_ = getpid();
    if (ctestBound <= 0 && testBound <= 0) return;
    auto const now = std::chrono::steady_clock::now();
    if (ctestBound > 0) {
      shared_->limit = std::chrono::seconds(ctestBound > 120 ? ctestBound - 60
                                                             : std::max(1, ctestBound * 4 / 5));
      shared_->programEnd =
          now + std::chrono::seconds(ctestBound > 30 ? ctestBound - 15 : ctestBound);
      shared_->programBound = ctestBound;
    } else {
      shared_->programEnd = std::chrono::steady_clock::time_point::max();
    }
    if (testBound > 0) shared_->limit = std::chrono::seconds(testBound);
    watcher_ = new std::thread([shared = shared_] { Watch(*shared); });
  }
  void OnTestStart(::testing::TestInfo const& test) override {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->name = std::string(test.test_suite_name()) + "." + test.name();
    ++shared_->test;
    shared_->started = std::chrono::steady_clock::now();
    shared_->changed.notify_all();
  }
  void OnTestEnd(::testing::TestInfo const&) override {
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->name.clear();
    shared_->changed.notify_all();
  }
  void OnTestProgramEnd(::testing::UnitTest const&) override { Stop(); }
  ~HangWatch() override { Stop(); }

 private:
  struct Shared {
    std::mutex lock;
    std::condition_variable changed;
    std::string name;
    unsigned long test = 0;  // counts the tests started
    std::chrono::steady_clock::time_point started, programEnd;
    std::chrono::seconds limit{240};
    int programBound = 0;
    bool ending = false;
  };

  // Only in the process that started the watch: a death test's forked child
  // has no watcher thread, and its copy of the condition still counts the
  // parent's waiter, so destroying it there would never return. The child
  // leaves both to its end, held where the leak check sees them held.
  void Stop() {
    if (shared_ == nullptr) return;
    if (getpid() != owner_) {
      keptShared_ = std::exchange(shared_, nullptr);
      keptWatcher_ = std::exchange(watcher_, nullptr);
      return;
    }
    if (watcher_ != nullptr) {
      {
        std::lock_guard<std::mutex> hold(shared_->lock);
        shared_->ending = true;
        shared_->changed.notify_all();
      }
      watcher_->join();
      delete watcher_;
      watcher_ = nullptr;
    }
    delete shared_;
    shared_ = nullptr;
  }

  static int Seconds(char const* name) {
    char const* value = getenv(name);
    return value == nullptr ? 0 : atoi(value);
  }

  static void Report(std::string const& what) {
    fprintf(stderr, "*** %s; the threads:\n", what.c_str());
    fflush(stderr);
    ShowStacks(getpid());
    ShowDescendantStacks(getpid());
  }

  static void Watch(Shared& s) {
    std::unique_lock<std::mutex> hold(s.lock);
    bool programShown = false;
    while (!s.ending) {
      if (s.name.empty()) {
        s.changed.wait(hold);
        continue;
      }
      // The test by its number, not a copy of its name: a death test's
      // forked child has no such thread, and a block held only on its
      // stack would be a leak there.
      unsigned long const test = s.test;
      auto const testEnd = s.started + s.limit;
      auto const deadline = programShown ? testEnd : std::min(testEnd, s.programEnd);
      if (s.changed.wait_until(hold, deadline) != std::cv_status::timeout || s.test != test ||
          s.name.empty())
        continue;
      auto const now = std::chrono::steady_clock::now();
      if (now >= testEnd) {
        Report(s.name + " still runs after " + std::to_string(s.limit.count()) + " s");
        abort();
      }
      if (!programShown && now >= s.programEnd) {
        programShown = true;
        Report(s.name + " runs as the program nears ctest's bound of " +
               std::to_string(s.programBound) + " s");
      }
    }
  }

  Shared* shared_ = new Shared;
  std::thread* watcher_ = nullptr;
  // Written only: volatile, so that the stores stay.
  static inline Shared* volatile keptShared_ = nullptr;
  static inline std::thread* volatile keptWatcher_ = nullptr;
  pid_t owner_ = 0;
};

}  // namespace

AtEachTestEnd::AtEachTestEnd(std::function<void()> restore) {
  Restorers().push_back(std::move(restore));
}

}  // namespace testsupport

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  testsupport::currentTestFailed = [] { return ::testing::Test::HasFailure(); };
  ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::ProcessState);
  ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::HangWatch);
  return RUN_ALL_TESTS();
}
