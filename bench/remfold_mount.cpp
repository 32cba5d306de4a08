// A 100 MB file copied out of a Remfold mount of pyftpdlib on loopback (the
// file downloaded into the volume's copy as it is read through the FUSE
// bridge) against curl downloading it from the same server in the same run;
// then the warm read: the file read again through the mount against the same
// plain read of the volume's local copy, in turns; then the write: a file of
// 50 MB (at most the size asked) copied onto the mount until the server
// holds it against curl -T uploading it. Each copy is checked byte for byte
// and each read's bytes as they come; the ratios of every round are
// printed, and their min / median / max. Every step has a time limit: one
// that passes it ends the benchmark (status 3) with the mount taken down.
//   build/bench/bench_remfold_mount [--rounds N] [--megabytes M]
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/PortExport.h"
#include "platform/storage/HostPaths.h"
#include "remfold/MountCommandLine.h"
#include "bench/BenchFtp.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"

namespace fs = std::filesystem;
using testsupport::FillPattern;
using testsupport::kPatternPeriod;
using testsupport::SameBytes;

namespace {

using bench::kFtpPassword;
using bench::kFtpUser;
using bench::MonotonicSeconds;

// The longest one step (a mount, a copy, a read) may take.
constexpr int kStepSeconds = 120;

// Ends the benchmark when a step passes its limit: the mount is taken down
// lazily and its server killed, so that nothing is left waiting.
class Watchdog {
 public:
  explicit Watchdog(std::string mnt) : fMnt(std::move(mnt)), fThread([this] { Watch(); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> guard(fLock);
      fDone = true;
    }
    fChanged.notify_all();
    fThread.join();
  }
  void Arm(const char* what) {
    std::lock_guard<std::mutex> guard(fLock);
    fWhat = what;
    fDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStepSeconds);
    fChanged.notify_all();
  }

 private:
  void Watch() {
    std::unique_lock<std::mutex> guard(fLock);
    while (!fDone) {
      if (fWhat.empty()) {
        fChanged.wait(guard);
        continue;
      }
      if (fChanged.wait_until(guard, fDeadline) == std::cv_status::no_timeout) continue;
      if (std::chrono::steady_clock::now() < fDeadline) continue;
      std::fprintf(stderr, "bench_remfold_mount: %s took longer than %d s: timed out\n",
                   fWhat.c_str(), kStepSeconds);
      platform::Command unmount("/usr/bin/fusermount3");
      unmount.Arg("-u").Arg("-z").Arg(fMnt);
      platform::CommandRunner::Run(unmount);
      port_id const port = find_port("REMFOLD");
      port_info info;
      if (port >= 0 && get_port_info(port, &info) == B_OK) kill(pid_t(info.team), SIGKILL);
      _exit(3);
    }
  }

  std::string fMnt;
  std::mutex fLock;
  std::condition_variable fChanged;
  std::string fWhat;
  std::chrono::steady_clock::time_point fDeadline;
  bool fDone = false;
  std::thread fThread;
};

// Seconds for the command, or -1 when it fails or passes the step's limit.
double Timed(platform::Command const& command, platform::RunOptions options = {}) {
  options.timeoutMicros = int64_t(kStepSeconds) * 1000000;
  double const start = MonotonicSeconds();
  platform::RunResult const result = platform::CommandRunner::Run(command, options);
  double const seconds = MonotonicSeconds() - start;
  return result.Succeeded() ? seconds : -1;
}

// cp's buffer: both reads take the file in reads of this size.
constexpr size_t kReadBuffer = 128 * 1024;

// Seconds to open, read to its end and close the file at path, each read's
// bytes compared with the served pattern (both sides do the same work); -1
// when a call fails, a byte differs or the file is not `size` bytes long.
double TimedRead(std::string const& path, long long size) {
  static std::vector<char> const pattern = [] {
    std::vector<char> p(kReadBuffer + kPatternPeriod);
    FillPattern(p.data(), p.size(), 0);
    return p;
  }();
  std::vector<char> buffer(kReadBuffer);
  double const start = MonotonicSeconds();
  int const fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) return -1;
  long long at = 0;
  bool same = true;
  for (;;) {
    ssize_t const n = read(fd, buffer.data(), buffer.size());
    if (n <= 0) {
      same = same && n == 0;
      break;
    }
    same = same && std::memcmp(buffer.data(), pattern.data() + at % kPatternPeriod,
                               static_cast<size_t>(n)) == 0;
    at += n;
  }
  bool const closed = close(fd) == 0;
  double const seconds = MonotonicSeconds() - start;
  return same && closed && at == size ? seconds : -1;
}

// The volume's local copy of the served file: the one file of its size below
// the machine root outside the served folder (the mount is not walked).
fs::path LocalCopy(fs::path const& root, std::string const& mnt, fs::path const& served,
                   long long megabytes) {
  std::error_code ec;
  auto const size = static_cast<std::uintmax_t>(megabytes) << 20;
  fs::recursive_directory_iterator it(root, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    fs::path const& p = it->path();
    if (p == fs::path(mnt) || p == served) {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file(ec) && it->file_size(ec) == size) return p;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  auto const [rounds, megabytes, status] = bench::ParseFtpBenchOptions(argc, argv);
  if (status >= 0) return status;
  if (access("/dev/fuse", R_OK | W_OK) != 0) {
    std::fprintf(stderr, "/dev/fuse is missing: no mount can be made\n");
    return 1;
  }
  char folder[] = "/tmp/morvu-bench-mount-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  fs::path const root(folder);
  setenv("MORVU_BOOT", root.c_str(), 1);
  platform::HostPaths::SetRoot("");
  std::string const runtime = (root / "run").string();
  fs::create_directories(runtime);
  platform::kernel::SetRuntimeFolder(runtime);
  bench::ServedFile const file = bench::PrepareServedFile(root, megabytes);
  fs::path const& served = file.served;
  fs::path const& netrc = file.netrc;
  std::string const mnt = platform::HostPaths::Map("/mnt/bench");
  fs::create_directories(mnt);

  Watchdog watchdog(mnt);
  // The file written onto the mount and uploaded by curl.
  long long const upMegabytes = std::min(megabytes, 50LL);
  fs::path const upload = root / "upload.bin";
  testsupport::WritePattern(upload, upMegabytes << 20);
  testsupport::FtpTestServer server;
  watchdog.Arm("starting pyftpdlib");
  bool ok = server.Start(served.string(), kFtpUser, kFtpPassword);
  if (!ok) std::fprintf(stderr, "pyftpdlib did not start\n");
  platform::RunOptions env;
  env.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", root.string()}};
  env.errors = platform::RunOptions::Output::Null;
  if (ok) {
    platform::Command mount =
        remfold::MountCommand(MORVU_BINARY_DIR "/app/remfold_mount", "/mnt/bench", "127.0.0.1",
                              kFtpUser, kFtpPassword, "bench");
    // Room for the whole file, so that the warm read reads the local one.
    mount.Arg("port=" + std::to_string(server.Port()) +
              " cachesize=" + std::to_string(2 * megabytes));
    watchdog.Arm("the mount");
    ok = Timed(mount, env) >= 0;
    if (!ok) std::fprintf(stderr, "remfold_mount failed\n");
  }
  // The speeds against the baselines the goals name, a round each: the
  // first copy out of the mount against curl, and the warm read through the
  // mount against the same read of the volume's local copy itself.
  std::vector<double> cold, warm, write;
  char const* names[6] = {"curl (passive)",
                          "cp out of the mount",
                          "read again through the mount",
                          "read of the local copy",
                          "curl -T",
                          "cp onto the mount"};
  for (int round = 0; round < rounds && ok; ++round) {
    // Each round downloads anew: the volume drops its copy first.
    int32 const one = 1;
    watchdog.Arm("the refresh");
    setxattr((mnt + "/big.bin").c_str(), "user.REMFOLD:REFRESH", &one, 4, 0);
    double seconds[6] = {-1, -1, -1, -1, -1, -1};
    for (int w = 0; w < 2 && ok; ++w) {
      fs::path const to = root / ("down" + std::to_string(w));
      platform::Command command("/bin/cp");
      if (w == 0)
        command = bench::CurlDownload(netrc, server.Port(), to);
      else
        command.Arg(mnt + "/big.bin").Arg(to.string());
      watchdog.Arm(names[w]);
      seconds[w] = Timed(command, env);
      if (seconds[w] < 0 || !SameBytes(served / "big.bin", to)) {
        std::fprintf(stderr, "%s: the copy failed or differs\n", names[w]);
        ok = false;
      }
      fs::remove(to);
    }
    fs::path const copy = ok ? LocalCopy(root, mnt, served, megabytes) : fs::path();
    if (ok && copy.empty()) {
      std::fprintf(stderr, "the volume's local copy was not found\n");
      ok = false;
    }
    // The two reads take turns at going first.
    for (int i = 0; i < 2 && ok; ++i) {
      int const w = 2 + (i + round) % 2;
      watchdog.Arm(names[w]);
      seconds[w] = TimedRead(w == 2 ? mnt + "/big.bin" : copy.string(), megabytes << 20);
      if (seconds[w] < 0) {
        std::fprintf(stderr, "%s: the read failed or differs\n", names[w]);
        ok = false;
      }
    }
    // The write: curl -T, then cp onto the mount, each until the server
    // holds the whole file (cp's close waits for the upload), in turns.
    for (int i = 0; i < 2 && ok; ++i) {
      int const w = 4 + (i + round) % 2;
      std::string const name = "up" + std::to_string(w) + ".bin";
      platform::Command command("/bin/cp");
      if (w == 4)
        command = bench::CurlUpload(netrc, server.Port(), upload, name);
      else
        command.Arg(upload.string()).Arg(mnt + "/" + name);
      watchdog.Arm(names[w]);
      seconds[w] = Timed(command, env);
      if (seconds[w] < 0 || !SameBytes(upload, served / name)) {
        std::fprintf(stderr, "%s: the copy failed or the server's file differs\n", names[w]);
        ok = false;
      }
    }
    if (!ok) break;
    cold.push_back(seconds[0] / seconds[1]);
    warm.push_back(seconds[3] / seconds[2]);
    write.push_back(seconds[4] / seconds[5]);
    std::printf("round %d:", round + 1);
    for (int w = 0; w < 6; ++w)
      std::printf(" %s %.3f s (%.0f MB/s);", names[w], seconds[w],
                  static_cast<double>(w < 4 ? megabytes : upMegabytes) / seconds[w]);
    std::printf("\n");
    std::fflush(stdout);
  }
  if (ok) {
    auto row = [](const char* what, std::vector<double> v) {
      std::sort(v.begin(), v.end());
      std::printf("  %-54s %.2f / %.2f / %.2f\n", what, v.front(), v[v.size() / 2], v.back());
    };
    std::printf(
        "%lld MB from pyftpdlib on loopback (%lld MB written), speed ratios min / median /"
        " max:\n",
        megabytes, upMegabytes);
    row("first copy out of the mount / curl (goal 0.8)", cold);
    row("read again through the mount / read of the local copy (goal 0.8)", warm);
    row("cp onto the mount / curl -T (goal 0.6)", write);
  }
  watchdog.Arm("the unmount");
  platform::Command unmount("/usr/bin/fusermount3");
  unmount.Arg("-u").Arg(mnt);
  platform::CommandRunner::Run(unmount);
  port_id const port = find_port("REMFOLD");
  port_info info;
  if (port >= 0 && get_port_info(port, &info) == B_OK) {
    pid_t const owner = pid_t(info.team);
    kill(owner, SIGKILL);
    // It writes below the folder until it has ended (two seconds at most).
    for (int i = 0; i < 2000 && kill(owner, 0) == 0; ++i) usleep(1000);
  }
  platform::kernel::SetRuntimeFolder("");
  // The volume's link may go while the folder is removed, which stops the
  // removal: it is tried again, so that no copy of the file is left behind.
  std::error_code ec;
  for (int attempt = 0; attempt < 5 && fs::exists(root, ec); ++attempt) fs::remove_all(root, ec);
  return ok ? 0 : 1;
}
