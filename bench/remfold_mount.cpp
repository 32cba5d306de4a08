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
#include "bench/BenchFtp.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"

namespace fs = std::filesystem;
using testsupport::SameBytes;

namespace {

using bench::kFtpPassword;
using bench::kFtpUser;
using bench::MonotonicSeconds;

// Seconds for the command, or -1 when it fails.
double Timed(platform::Command const& command, platform::RunOptions const& options = {}) {
  double const start = MonotonicSeconds();
  platform::RunResult const result = platform::CommandRunner::Run(command, options);
  double const seconds = MonotonicSeconds() - start;
  return result.Succeeded() ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::FtpBenchOptions const options = bench::ParseFtpBenchOptions(argc, argv);
  if (options.status >= 0) return options.status;
  int const rounds = options.rounds;
  long long const megabytes = options.megabytes;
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

  testsupport::FtpTestServer server;
  bool ok = server.Start(served.string(), kFtpUser, kFtpPassword);
  if (!ok) std::fprintf(stderr, "pyftpdlib did not start\n");
  platform::RunOptions env;
  env.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", root.string()}};
  env.errors = platform::RunOptions::Output::Null;
  if (ok) {
    platform::Command mount =
        remfold::MountCommand(MORVU_BINARY_DIR "/app/remfold_mount", "/mnt/bench", "127.0.0.1",
                              kFtpUser, kFtpPassword, "bench");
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
      platform::Command command("/bin/cp");
      if (w == 0)
        command = bench::CurlDownload(netrc, server.Port(), to);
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
