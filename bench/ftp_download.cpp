// A 100 MB download from pyftpdlib on loopback: the FTP client's whole-file
// download (passive, and active as the network volume has it) against curl
// downloading the same file from the same server in the same run. Each
// download is checked byte for byte; the best of the rounds is printed.
//   build/bench/bench_ftp_download [--rounds N] [--megabytes M]
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file/ftp/FtpLibrary.h"
#include "platform/exec/CommandRunner.h"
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

// Seconds for one download with the library, or -1.
double Library(int port, int mode, fs::path const& to) {
  FtpLibraryRecord library;
  FtpConnectionRecord c;
  FTPInitLibrary(&library);
  FTPInitConnectionInfo(&library, &c, 32768);  // the network volume's buffer
  std::snprintf(c.host, sizeof c.host, "127.0.0.1");
  std::snprintf(c.user, sizeof c.user, "%s", kUser);
  std::snprintf(c.password, sizeof c.password, "%s", kPassword);
  c.port = static_cast<uint32_t>(port);
  c.dialLimit = 1;
  c.dataConnectMode = mode;
  if (FTPOpenHost(&c) != 0) return -1;
  double const start = Now();
  int const rc = FTPGetOneF(&c, "big.bin", to.c_str(), kTypeBinary, -1, -1, -1, kResumeNo,
                            kAppendNo, kDeleteNo, nullptr);
  double const seconds = Now() - start;
  FTPCloseHost(&c);
  return rc == 0 ? seconds : -1;
}

// Seconds for one download with curl, or -1.
double Curl(int port, fs::path const& netrc, fs::path const& to) {
  platform::Command command("/usr/bin/curl");
  command.Arg("--silent").Arg("--show-error").Arg("--netrc-file").Arg(netrc.string());
  command.Arg("-o").Arg(to.string());
  command.Arg("ftp://127.0.0.1:" + std::to_string(port) + "/big.bin");
  double const start = Now();
  platform::RunResult const result = platform::CommandRunner::Run(command);
  double const seconds = Now() - start;
  bool const ok = result.outcome == platform::RunResult::Outcome::Exited && result.exitCode == 0;
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  int rounds = 3;
  long long megabytes = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--megabytes") == 0) megabytes = std::atoll(argv[i + 1]);
  }
  char folder[] = "/tmp/morvu-bench-ftp-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  fs::path const root(folder);
  fs::path const served = root / "served";
  fs::create_directories(served);
  long long const bytes = megabytes << 20;
  WritePattern(served / "big.bin", bytes);
  fs::path const netrc = root / "netrc";
  std::ofstream(netrc) << "machine 127.0.0.1 login " << kUser << " password " << kPassword << "\n";
  chmod(netrc.c_str(), 0600);

  testsupport::FtpTestServer server;
  if (!server.Start(served.string(), kUser, kPassword)) {
    std::fprintf(stderr, "pyftpdlib did not start\n");
    fs::remove_all(root);
    return 1;
  }
  struct Way {
    char const* name;
    double best = -1;
  } ways[] = {{"curl (passive)"}, {"FTPGetOneF passive"}, {"FTPGetOneF active"}};
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    for (int w = 0; w < 3 && ok; ++w) {
      fs::path const to = root / ("down" + std::to_string(w));
      double const s = w == 0   ? Curl(server.Port(), netrc, to)
                       : w == 1 ? Library(server.Port(), kPassiveMode, to)
                                : Library(server.Port(), kSendPortMode, to);
      if (s < 0 || !SameBytes(served / "big.bin", to)) {
        std::fprintf(stderr, "%s: the download failed or differs\n", ways[w].name);
        ok = false;
        break;
      }
      if (ways[w].best < 0 || s < ways[w].best) ways[w].best = s;
      fs::remove(to);
    }
  }
  if (ok) {
    std::printf("%lld MB from pyftpdlib on loopback, best of %d rounds:\n", megabytes, rounds);
    for (Way const& w : ways)
      std::printf("  %-20s %7.3f s  %8.1f MB/s  %5.2f x curl's time\n", w.name, w.best,
                  static_cast<double>(megabytes) / w.best, w.best / ways[0].best);
  }
  fs::remove_all(root);
  return ok ? 0 : 1;
}
