// pellow serving files through the tests' file module against lighttpd on
// the same files, both on loopback, both measured by wrk with keep-alive:
// a 1 KB and a 10 MB file at 1, 16 and 128 connections. Each round runs
// lighttpd and pellow one after the other for every cell, and the rounds
// repeat, so both meet the same load on a shared machine; the figure is
// pellow's requests a second over lighttpd's in the same round (min /
// median / max over the rounds). Before any timing both servers' answers
// are read back with curl and compared with the files, and wrk must see no
// error and no status other than 200 from either: otherwise the program
// fails.
//
//   bench_pellow_files [--seconds S] [--rounds N]
//
// Needs lighttpd, wrk and curl (Debian packages of those names).
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/BenchUsage.h"
#include "MorvuTestPaths.h"
#include "tests/support/FreePort.h"

namespace {

using testsupport::FreePort;

std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) out.append(b, n);
  int const rc = pclose(p);
  if (status != nullptr) *status = rc;
  return out;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
            const std::string& log) {
  pid_t const pid = fork();
  if (pid != 0) return pid;
  setpgid(0, 0);
  for (auto const& e : env) putenv(const_cast<char*>(e.c_str()));
  FILE* out = std::freopen(log.c_str(), "w", stderr);
  (void)out;
  std::vector<char*> argv;
  for (auto const& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

void Stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid, &status, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
}

bool WaitForAnswer(int port) {
  for (int i = 0; i < 500; ++i) {
    int rc = 0;
    Shell(
        "curl -s -o /dev/null --max-time 2 http://127.0.0.1:" + std::to_string(port) + "/small.txt",
        &rc);
    if (rc == 0) return true;
    usleep(10000);
  }
  return false;
}

// The file through the server, byte for byte the same.
bool Served(int port, const std::string& name, const std::string& file) {
  std::string const got = "/tmp/bench-pellow-got-" + std::to_string(getpid());
  int rc = 0;
  std::string const code = Shell("curl -s --max-time 60 -o " + got + " -w '%{http_code}' " +
                                     "http://127.0.0.1:" + std::to_string(port) + "/" + name,
                                 &rc);
  int same = 1;
  Shell("cmp -s " + got + " " + file, &same);
  std::remove(got.c_str());
  if (rc != 0 || code != "200" || same != 0) {
    std::fprintf(stderr, "port %d /%s: curl %d, status %s, %s\n", port, name.c_str(), rc,
                 code.c_str(), same == 0 ? "same bytes" : "other bytes");
    return false;
  }
  return true;
}

struct Run {
  double rate = 0;
  bool ok = false;
};

// wrk against the file; ok only when every answer was a 200 and nothing
// failed. An answer is waited for up to 30 s: wrk's own 2 s is less than a
// 10 MB file takes beside 127 others on a loaded machine, from either server.
Run Wrk(int port, const std::string& name, int connections, int seconds) {
  int const threads = std::min(connections, 4);
  std::string const out =
      Shell("wrk --timeout 30s -t" + std::to_string(threads) + " -c" + std::to_string(connections) +
            " -d" + std::to_string(seconds) + "s http://127.0.0.1:" + std::to_string(port) + "/" +
            name + " 2>&1");
  Run r;
  size_t const at = out.find("Requests/sec:");
  if (at != std::string::npos) r.rate = std::atof(out.c_str() + at + 13);
  r.ok = r.rate > 0 && out.find("Non-2xx") == std::string::npos &&
         out.find("Socket errors") == std::string::npos;
  if (!r.ok) std::fprintf(stderr, "wrk on port %d:\n%s\n", port, out.c_str());
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  int seconds = 3;
  int rounds = 3;
  if (int const end =
          bench::ReadOptions(argc, argv, {{"--seconds", &seconds, 1}, {"--rounds", &rounds, 1}},
                             "[--seconds S] [--rounds N]");
      end >= 0)
    return end;
  for (const char* tool : {"lighttpd", "wrk", "curl"}) {
    int rc = 0;
    Shell(std::string("command -v ") + tool + " >/dev/null", &rc);
    if (rc != 0) {
      std::fprintf(stderr, "%s is needed (apt-get install %s)\n", tool, tool);
      return 2;
    }
  }
  char pattern[] = "/tmp/morvu-bench-pellow-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  std::string const root = pattern;
  std::string const web = root + "/home/public_html";
  std::filesystem::create_directories(web);
  std::filesystem::create_directories(root + "/home/config/settings");
  std::filesystem::create_directories(root + "/beos/system/add-ons/pellow");
  std::filesystem::copy_file(std::string(MORVU_BINARY_DIR) + "/web/test-modules/pw_files",
                             root + "/beos/system/add-ons/pellow/pw_files");
  std::mt19937 random(7);
  auto make = [&](const std::string& name, size_t size) {
    std::string bytes(size, '\0');
    for (char& c : bytes) c = char('a' + random() % 26);
    std::ofstream(web + "/" + name, std::ios::binary) << bytes;
  };
  make("small.txt", 1024);
  make("large.bin", 10 << 20);

  int const pellowPort = FreePort();
  int const lighttpdPort = FreePort();
  std::ofstream(root + "/home/config/settings/pellow")
      << "Server: port=" << pellowPort << ";\n"
      << "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n"
      << "\t\tVRes: pattern=\"*\" type=\"application/x-vnd.PWV.404\" real=false;\n";
  std::ofstream(root + "/lighttpd.conf")
      << "server.document-root = \"" << web << "\"\n"
      << "server.port = " << lighttpdPort << "\n"
      << "server.bind = \"127.0.0.1\"\n"
      << "server.errorlog = \"" << root << "/lighttpd-error.log\"\n"
      << "mimetype.assign = (\".txt\" => \"text/plain\", \".bin\" => "
         "\"application/octet-stream\")\n";

  std::string const lighttpd = Shell("command -v lighttpd | tr -d '\\n'");
  pid_t const light =
      Spawn({lighttpd, "-D", "-f", root + "/lighttpd.conf"}, {}, root + "/lighttpd.out");
  pid_t const pellow =
      Spawn({std::string(MORVU_BINARY_DIR) + "/app/pellow"},
            {"MORVU_BOOT=" + root, "MORVU_HTTP_ADDRESS=127.0.0.1"}, root + "/pellow.out");
  bool ok = WaitForAnswer(lighttpdPort) && WaitForAnswer(pellowPort);
  if (!ok) std::fprintf(stderr, "a server did not answer (logs in %s)\n", root.c_str());
  for (int port : {lighttpdPort, pellowPort})
    for (const char* name : {"small.txt", "large.bin"})
      ok = ok && Served(port, name, web + "/" + name);

  struct Cell {
    const char* name;
    const char* label;
    int connections;
    std::vector<double> ratios;
    std::vector<double> pellowRates;
    std::vector<double> lighttpdRates;
  };
  std::vector<Cell> cells;
  for (auto const& [name, label] : {std::pair{"small.txt", "1 KB"}, {"large.bin", "10 MB"}})
    for (int c : {1, 16, 128}) cells.push_back({name, label, c, {}, {}, {}});
  for (int round = 0; ok && round < rounds; ++round) {
    for (Cell& cell : cells) {
      Run const l = Wrk(lighttpdPort, cell.name, cell.connections, seconds);
      Run const p = Wrk(pellowPort, cell.name, cell.connections, seconds);
      ok = ok && l.ok && p.ok;
      if (!ok) break;
      cell.lighttpdRates.push_back(l.rate);
      cell.pellowRates.push_back(p.rate);
      cell.ratios.push_back(p.rate / l.rate);
      std::printf("round %d %-5s c=%-3d lighttpd %9.0f/s pellow %9.0f/s ratio %.2f\n", round + 1,
                  cell.label, cell.connections, l.rate, p.rate, p.rate / l.rate);
      std::fflush(stdout);
    }
  }
  Stop(pellow);
  Stop(light);
  if (!ok) {
    std::fprintf(stderr, "FAILED: the servers' answers were not the files (see above)\n");
    return 1;
  }
  std::filesystem::remove_all(root);
  std::printf("\npellow / lighttpd requests a second (goal >= 0.8), min / median / max:\n");
  for (Cell& cell : cells) {
    std::vector<double> r = cell.ratios;
    std::sort(r.begin(), r.end());
    std::printf("  %-5s c=%-3d %.2f / %.2f / %.2f\n", cell.label, cell.connections, r.front(),
                r[r.size() / 2], r.back());
  }
  return 0;
}
