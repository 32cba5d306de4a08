// A 100 MB file copied out of a Remfold mount of pyftpdlib on loopback (the
// file downloaded into the volume's copy as it is read through the FUSE
// bridge) against curl downloading it from the same server in the same run;
// a second copy of the same file shows the read from the local copy alone.
// Each copy is checked byte for byte; the best of the rounds is printed.
//   build/bench/bench_remfold_mount [--rounds N] [--megabytes M]
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/PortExport.h"
#include "platform/storage/HostPaths.h"
#include "remfold/MountCommandLine.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"

namespace fs = std::filesystem;
using testsupport::SameBytes;
using testsupport::WritePattern;

namespace {

constexpr char kUser[] = "bench";
constexpr char kPassword[] = "bench-password";

double Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Seconds for the command, or -1 when it fails.
double Timed(platform::Command const& command, platform::RunOptions const& options = {}) {
  double const start = Now();
  platform::RunResult const result = platform::CommandRunner::Run(command, options);
  double const seconds = Now() - start;
  return result.Succeeded() ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  long long megabytes = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::atoll(argv[i + 1]);
  }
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
  fs::path const served = root / "served";
  fs::create_directories(served);
  long long const bytes = megabytes << 20;
  WritePattern(served / "big.bin", bytes);
  fs::path const netrc = root / "netrc";
  std::ofstream(netrc) << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
  chmod(netrc.c_str(), 0600);
  std::string const mnt = platform::HostPaths::Map("/mnt/bench");
  fs::create_directories(mnt);

  testsupport::FtpTestServer server;
  bool ok = server.Start(served.string(), kUser, kPassword);
  if (!ok) std::fprintf(stderr, "pyftpdlib did not start\n");
  platform::RunOptions env;
  env.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", root.string()}};
  env.errors = platform::RunOptions::Output::Null;
  if (ok) {
    platform::Command mount =
        remfold::MountCommand(MORVU_BINARY_DIR "/app/remfold_mount", "/mnt/bench", "127.0.0.1",
                              kUser, kPassword, "bench");
    // Room for the whole file, so that the second copy reads the local one.
    mount.Arg("port=" + std::to_string(server.Port()) +
              " cachesize=" + std::to_string(2 * megabytes));
    ok = Timed(mount, env) >= 0;
    if (!ok) std::fprintf(stderr, "remfold_mount failed\n");
  }
  double best[3] = {-1, -1, -1};
  char const* names[3] = {"curl (passive)", "cp out of the mount", "cp again (local copy)"};
  for (int round = 0; round < rounds && ok; ++round) {
    // Each round downloads anew: the volume drops its copy first.
    int32 const one = 1;
    setxattr((mnt + "/big.bin").c_str(), "user.REMFOLD:REFRESH", &one, 4, 0);
    for (int w = 0; w < 3 && ok; ++w) {
      fs::path const to = root / ("down" + std::to_string(w));
      platform::Command command(w == 0 ? "/usr/bin/curl" : "/bin/cp");
      if (w == 0)
        command.Arg("--silent")
            .Arg("--netrc-file")
            .Arg(netrc.string())
            .Arg("-o")
            .Arg(to.string())
            .Arg("ftp://127.0.0.1:" + std::to_string(server.Port()) + "/big.bin");
      else
        command.Arg(mnt + "/big.bin").Arg(to.string());
      double const s = Timed(command, env);
      if (s < 0 || !SameBytes(served / "big.bin", to)) {
        std::fprintf(stderr, "%s: the copy failed or differs\n", names[w]);
        ok = false;
        break;
      }
      if (best[w] < 0 || s < best[w]) best[w] = s;
      fs::remove(to);
    }
  }
  if (ok) {
    std::printf("%lld MB from pyftpdlib on loopback, best of %d rounds:\n", megabytes, rounds);
    for (int w = 0; w < 3; ++w)
      std::printf("  %-22s %7.3f s  %8.1f MB/s  %5.2f x curl's time\n", names[w], best[w],
                  static_cast<double>(megabytes) / best[w], best[w] / best[0]);
  }
  platform::Command unmount("/usr/bin/fusermount3");
  unmount.Arg("-u").Arg(mnt);
  platform::CommandRunner::Run(unmount);
  port_id const port = find_port("REMFOLD");
  port_info info;
  if (port >= 0 && get_port_info(port, &info) == B_OK) kill(pid_t(info.team), SIGKILL);
  platform::kernel::SetRuntimeFolder("");
  fs::remove_all(root);
  return ok ? 0 : 1;
}
