#include "tests/support/ProcessState.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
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
// output names only failures). The bound is below ctest's 300 s for one
// program; MORVU_TEST_HANG_SECONDS sets another.
class HangWatch : public ::testing::EmptyTestEventListener {
 public:
  void OnTestProgramStart(::testing::UnitTest const&) override {
    char const* bound = getenv("MORVU_TEST_HANG_SECONDS");
    if (bound != nullptr && atoi(bound) > 0) limit_ = std::chrono::seconds(atoi(bound));
    owner_ = getpid();
    watcher_ = new std::thread([this] { Watch(); });
  }
  void OnTestStart(::testing::TestInfo const& test) override {
    std::lock_guard<std::mutex> hold(lock_);
    name_ = std::string(test.test_suite_name()) + "." + test.name();
    started_ = std::chrono::steady_clock::now();
    changed_.notify_all();
  }
  void OnTestEnd(::testing::TestInfo const&) override {
    std::lock_guard<std::mutex> hold(lock_);
    name_.clear();
    changed_.notify_all();
  }
  void OnTestProgramEnd(::testing::UnitTest const&) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      ending_ = true;
      changed_.notify_all();
    }
    if (watcher_ != nullptr && getpid() == owner_) {
      watcher_->join();
      delete watcher_;
    }
    // A death test's child, which has no watcher thread, leaves the record
    // alone: destroying it would end the child with std::terminate.
    watcher_ = nullptr;
  }
  ~HangWatch() override {
    if (watcher_ != nullptr && getpid() == owner_) {
      OnTestProgramEnd(*::testing::UnitTest::GetInstance());
    }
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!ending_) {
      if (name_.empty()) {
        changed_.wait(hold);
        continue;
      }
      std::string const name = name_;
      auto const deadline = started_ + limit_;
      if (changed_.wait_until(hold, deadline) == std::cv_status::timeout && name_ == name &&
          std::chrono::steady_clock::now() >= deadline) {
        fprintf(stderr, "*** %s still runs after %lld s; its threads:\n", name.c_str(),
                static_cast<long long>(limit_.count()));
        fflush(stderr);
        ShowStacks(getpid());
        abort();
      }
    }
  }
  std::mutex lock_;
  std::condition_variable changed_;
  std::string name_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::seconds limit_{240};
  bool ending_ = false;
  std::thread* watcher_ = nullptr;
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
