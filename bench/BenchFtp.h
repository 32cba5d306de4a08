// What the FTP download benchmarks share: their options, the file served by
// pyftpdlib with curl's netrc beside it, curl's download of it (the
// yardstick), and a monotonic clock.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/BenchUsage.h"
#include "platform/exec/CommandRunner.h"
#include "tests/support/PatternFile.h"

namespace bench {

constexpr char kFtpUser[] = "bench";
constexpr char kFtpPassword[] = "bench-password";

inline double MonotonicSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// "--rounds N" and "--megabytes M".
struct FtpBenchOptions {
  int rounds = 3;
  long long megabytes = 100;
  int status = -1;  // -1: run; else the status to end with (after the usage)
};
inline FtpBenchOptions ParseFtpBenchOptions(int argc, char** argv) {
  FtpBenchOptions o;
  for (int i = 1; i < argc && o.status < 0; ++i) {
    if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
      o.rounds = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--megabytes") == 0 && i + 1 < argc)
      o.megabytes = std::atoll(argv[++i]);
    else
      o.status = Usage(argv[i], argv[0], "[--rounds N] [--megabytes M]");
  }
  return o;
}

// root/served/big.bin of the size asked, and root/netrc (mode 0600) for curl.
struct ServedFile {
  std::filesystem::path served, file, netrc;
};
inline ServedFile PrepareServedFile(std::filesystem::path const& root, long long megabytes) {
  ServedFile s{root / "served", root / "served" / "big.bin", root / "netrc"};
  std::filesystem::create_directories(s.served);
  testsupport::WritePattern(s.file, megabytes << 20);
  std::ofstream(s.netrc) << "machine 127.0.0.1 login " << kFtpUser << " password " << kFtpPassword
                         << "\n";
  chmod(s.netrc.c_str(), 0600);
  return s;
}

// curl downloading big.bin from the server on `port` into `to`.
inline platform::Command CurlDownload(std::filesystem::path const& netrc, int port,
                                      std::filesystem::path const& to) {
  platform::Command command("/usr/bin/curl");
  command.Arg("--silent").Arg("--show-error").Arg("--netrc-file").Arg(netrc.string());
  command.Arg("-o").Arg(to.string());
  command.Arg("ftp://127.0.0.1:" + std::to_string(port) + "/big.bin");
  return command;
}

// curl uploading the file to the server's top as name.
inline platform::Command CurlUpload(std::filesystem::path const& netrc, int port,
                                    std::filesystem::path const& from, std::string const& name) {
  platform::Command command("/usr/bin/curl");
  command.Arg("--silent").Arg("--show-error").Arg("--netrc-file").Arg(netrc.string());
  command.Arg("-T").Arg(from.string());
  command.Arg("ftp://127.0.0.1:" + std::to_string(port) + "/" + name);
  return command;
}

}  // namespace bench
