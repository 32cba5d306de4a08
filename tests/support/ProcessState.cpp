#include "tests/support/ProcessState.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kernel/Clock.h"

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

}  // namespace

AtEachTestEnd::AtEachTestEnd(std::function<void()> restore) {
  Restorers().push_back(std::move(restore));
}

}  // namespace testsupport

int main(int argc, char** argv) {
  ::testing::InitGoogleMock(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new testsupport::ProcessState);
  return RUN_ALL_TESTS();
}
