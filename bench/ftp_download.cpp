// A 100 MB download from pyftpdlib on loopback by the FTP client, against
// curl downloading the same file from the same server in the same run: the
// buffered reads the network volume makes (start, 32 KB reads written to a
// file, end) against plain curl; the whole-file download (passive, and
// active), which syncs the file before it renames it into place, against
// curl followed by the same sync. Both sides are timed from the connection
// through the login and the transfer to the log-out; curl's own start (the
// time of "curl --version", measured each round) is taken out of its
// times. Each download is checked byte for byte; the ratios of the rounds
// are printed as min / median / max. Goal: 0.9 of curl's speed.
//   build/bench/bench_ftp_download [--rounds N] [--megabytes M]
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file/ftp/FtpLibrary.h"
#include "platform/exec/CommandRunner.h"
#include "bench/BenchFtp.h"
#include "bench/BenchRounds.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/PatternFile.h"

namespace fs = std::filesystem;
using testsupport::SameBytes;

namespace {

using bench::kFtpPassword;
using bench::kFtpUser;
using bench::MonotonicSeconds;

// The file's pages on the disk, as the whole-file download leaves them.
bool Sync(fs::path const& path) {
  int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool const ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The network volume's way: a data connection read 32 KB at a time.
int Buffered(FtpConnectionRecord* c, fs::path const& to) {
  int const out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  int rc = FTPStartGetOneF(c, "big.bin", kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr);
  std::vector<unsigned char> buffer(32768);
  while (rc == 0) {
    int const n = FTPGetOneFBuf(c, buffer.data(), buffer.size());
    if (n <= 0) {
      rc = n;
      break;
    }
    if (::write(out, buffer.data(), static_cast<size_t>(n)) != n) rc = -1;
  }
  int const ended = FTPEndGetOneF(c);
  ::close(out);
  return rc == 0 ? ended : rc;
}

// Seconds for one download with the library, or -1.
double Library(int port, int mode, bool whole, fs::path const& to) {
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
  double const start = MonotonicSeconds();
  if (FTPOpenHost(&c) != 0) return -1;
  int const rc = whole ? FTPGetOneF(&c, "big.bin", to.c_str(), kTypeBinary, -1, -1, -1, kResumeNo,
                                    kAppendNo, kDeleteNo, nullptr)
                       : Buffered(&c, to);
  FTPCloseHost(&c);
  double const seconds = MonotonicSeconds() - start;
  return rc == 0 ? seconds : -1;
}

// Seconds for curl to start and end without a transfer: the least of three.
double CurlStart() {
  double least = -1;
  for (int i = 0; i < 3; ++i) {
    platform::RunOptions quiet;
    quiet.output = platform::RunOptions::Output::Null;
    double const start = MonotonicSeconds();
    platform::RunResult const r =
        platform::CommandRunner::Run(platform::Command("curl").Arg("--version"), quiet);
    double const seconds = MonotonicSeconds() - start;
    if (r.outcome == platform::RunResult::Outcome::Exited && r.exitCode == 0 &&
        (least < 0 || seconds < least))
      least = seconds;
  }
  return least;
}

// Seconds for one download with curl (then the file synced), or -1.
double Curl(int port, fs::path const& netrc, bool sync, fs::path const& to) {
  double const start = MonotonicSeconds();
  platform::RunResult const result =
      platform::CommandRunner::Run(bench::CurlDownload(netrc, port, to));
  bool const ok = result.outcome == platform::RunResult::Outcome::Exited && result.exitCode == 0 &&
                  (!sync || Sync(to));
  double const seconds = MonotonicSeconds() - start;
  return ok ? seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
  auto const [rounds, megabytes, status] = bench::ParseFtpBenchOptions(argc, argv);
  if (status >= 0) return status;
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
    int baseline;  // the way it is measured against
    std::vector<double> seconds;
  } ways[] = {{"curl", 0, {}},
              {"buffered reads, passive", 0, {}},
              {"curl, then synced", 2, {}},
              {"FTPGetOneF passive", 2, {}},
              {"FTPGetOneF active", 2, {}}};
  int const count = static_cast<int>(sizeof ways / sizeof ways[0]);
  bool ok = true;
  for (int round = 0; round < rounds && ok; ++round) {
    double const curlStart = std::max(0.0, CurlStart());
    for (int w = 0; w < count && ok; ++w) {
      fs::path const to = root / ("down" + std::to_string(w));
      double const s = w == 0   ? Curl(server.Port(), netrc, false, to)
                       : w == 1 ? Library(server.Port(), kPassiveMode, false, to)
                       : w == 2 ? Curl(server.Port(), netrc, true, to)
                       : w == 3 ? Library(server.Port(), kPassiveMode, true, to)
                                : Library(server.Port(), kSendPortMode, true, to);
      if (s < 0 || !SameBytes(served / "big.bin", to)) {
        std::fprintf(stderr, "%s: the download failed or differs\n", ways[w].name);
        ok = false;
        break;
      }
      bool const curl = w == 0 || w == 2;
      ways[w].seconds.push_back(curl ? std::max(1e-6, s - curlStart) : s);
      fs::remove(to);
    }
  }
  if (ok) {
    std::printf(
        "%lld MB from pyftpdlib on loopback, %d rounds (goal: 0.9 of the speed; curl's own "
        "start taken out):\n",
        megabytes, rounds);
    for (Way const& w : ways) {
      std::vector<double> ratios;
      for (size_t r = 0; r < w.seconds.size(); ++r)
        ratios.push_back(ways[w.baseline].seconds[r] / w.seconds[r]);
      std::vector<double> sorted = w.seconds;
      std::sort(sorted.begin(), sorted.end());
      double const median = sorted[sorted.size() / 2];
      std::printf("  %-24s median %7.3f s  %8.1f MB/s\n", w.name, median,
                  static_cast<double>(megabytes) / median);
      if (&w - ways != w.baseline) {
        std::string const what = std::string("    of the speed of ") + ways[w.baseline].name;
        bench::PrintSpread(what.c_str(), ratios);
      }
    }
  }
  fs::remove_all(root);
  return ok ? 0 : 1;
}
