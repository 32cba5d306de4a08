// Cold copies out of a mounted volume with other work on it at the same
// time: none may hang. Every file is copied the first time (its local copy
// made as it is read) while other threads list folders, stat and write
// files; each copy has a deadline and must come out whole.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "remfold/mount/tests/MountFixture.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace cold_copy_load_test {
namespace {

constexpr int kFiles = 200;
constexpr int kCopiers = 4;

class ColdCopyLoadTest : public MountFixture {
 protected:
  platform::RunResult Timed(platform::Command command, int64_t micros) {
    platform::RunOptions o;
    o.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", machine.root}};
    o.output = platform::RunOptions::Output::Capture;
    o.errors = platform::RunOptions::Output::Capture;
    o.timeoutMicros = micros;
    return platform::CommandRunner::Run(command, o);
  }
};

TEST_F(ColdCopyLoadTest, NoColdCopyHangsBesideOtherWork) {
  fs::create_directories(served / "takes");
  fs::create_directories(served / "other");
  for (int i = 0; i < kFiles; ++i)
    WriteAll(served / "takes" / ("t" + std::to_string(i) + ".wav"),
             Pattern(size_t(20000 + 997 * (i % 64)), unsigned(i + 1)));
  testsupport::FtpTestServer ftp;
  ASSERT_TRUE(ftp.Start(served.string(), "tester", "load-pw"));
  platform::RunResult const mount = MountTool("studio", ftp.Port(), "tester", "load-pw");
  ASSERT_EQ(mount.exitCode, 0) << mount.errors;
  std::string const mnt = points.back();
  std::string const out = machine.temp + "/out";
  fs::create_directories(out);

  std::atomic<int> next{0};
  std::atomic<bool> copying{true};
  std::mutex lock;
  std::vector<std::string> failures;
  auto fail = [&](std::string what) {
    std::lock_guard<std::mutex> guard(lock);
    failures.push_back(std::move(what));
  };
  std::vector<std::thread> threads;
  for (int c = 0; c < kCopiers; ++c)
    threads.emplace_back([&] {
      for (int i = next++; i < kFiles; i = next++) {
        std::string const name = "t" + std::to_string(i) + ".wav";
        platform::Command cp("/bin/cp");
        cp.Arg(mnt + "/takes/" + name).Arg(out + "/" + name);
        platform::RunResult const r = Timed(cp, 20000000);
        if (r.outcome == platform::RunResult::Outcome::TimedOut)
          fail(name + ": the copy hung");
        else if (!r.Succeeded())
          fail(name + ": " + r.errors);
        else if (ReadAll(out + "/" + name) != ReadAll(served / "takes" / name))
          fail(name + ": the copy differs");
      }
    });
  // The other work: listings, stats and small writes through the mount.
  threads.emplace_back([&] {
    for (int n = 0; copying; ++n) {
      platform::Command sh("/bin/sh");
      sh.Arg("-c").Arg("ls -l '" + mnt + "/takes' >/dev/null && printf 'n%d' " + std::to_string(n) +
                       " >'" + mnt + "/other/w" + std::to_string(n % 8) + ".txt' && cat '" + mnt +
                       "/other/w" + std::to_string(n % 8) + ".txt' >/dev/null");
      platform::RunResult const r = Timed(sh, 20000000);
      if (r.outcome == platform::RunResult::Outcome::TimedOut) fail("the other work hung");
      if (r.outcome == platform::RunResult::Outcome::TimedOut) break;
    }
  });
  for (int c = 0; c < kCopiers; ++c) threads[size_t(c)].join();
  copying = false;
  threads.back().join();
  EXPECT_TRUE(failures.empty()) << failures.size() << " failed, the first: " << failures.front();
}

}  // namespace
}  // namespace cold_copy_load_test
}  // namespace mounttest
