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
#include "bench/BenchFtp.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"

namespace fs = std::filesystem;
using testsupport::SameBytes;

namespace {

using bench::kFtpPassword;
using bench::kFtpUser;
using bench::MonotonicSeconds;

// Seconds for one download with the library, or -1.
double Library(int port, int mode, fs::path const& to) {
  FtpLibraryRecord library;
  FtpConnectionRecord c;
  FTPInitLibrary(&library);
  FTPInitConnectionInfo(&library, &c, 32768);  // the network volume's buffer
  std::snprintf(c.host, sizeof c.host, "127.0.0.1");
  std::snprintf(c.user, sizeof c.user, "%s", kFtpUser);
  std::snprintf(c.password, sizeof c.password, "%s", kFtpPassword);
  c.port = static_cast<uint32_t>(port);
  c.dialLimit = 1;
  c.dataConnectMode = mode;
  if (FTPOpenHost(&c) != 0) return -1;
  double const start = MonotonicSeconds();
  int const rc = FTPGetOneF(&c, "big.bin", to.c_str(), kTypeBinary, -1, -1, -1, kResumeNo,
                            kAppendNo, kDeleteNo, nullptr);
  double const seconds = MonotonicSeconds() - start;
  FTPCloseHost(&c);
  return rc == 0 ? seconds : -1;
}

// Seconds for one download with curl, or -1.
double Curl(int port, fs::path const& netrc, fs::path const& to) {
  double const start = MonotonicSeconds();
  platform::RunResult const result =
      platform::CommandRunner::Run(bench::CurlDownload(netrc, port, to));
  double const seconds = MonotonicSeconds() - start;
  bool const ok = result.outcome == platform::RunResult::Outcome::Exited && result.exitCode == 0;
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  bench::FtpBenchOptions const options = bench::ParseFtpBenchOptions(argc, argv);
  if (options.status >= 0) return options.status;
  int const rounds = options.rounds;
  long long const megabytes = options.megabytes;
  char folder[] = "/tmp/morvu-bench-ftp-XXXXXX";
  if (mkdtemp(folder) == nullptr) return 1;
  fs::path const root(folder);
  bench::ServedFile const file = bench::PrepareServedFile(root, megabytes);
  fs::path const& served = file.served;
  fs::path const& netrc = file.netrc;

  testsupport::FtpTestServer server;
  if (!server.Start(served.string(), kFtpUser, kFtpPassword)) {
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
