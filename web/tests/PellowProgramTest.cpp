// The installed pellow program, run as its own process, as a browser sees
// it: headless Chromium loads a page whose script fetches a second resource,
// and takes a screenshot of it.
#include <signal.h>
#include <sys/wait.h>

#include <fstream>

#include "tests/support/ChildEnd.h"
#include "tests/support/ChildEnvironment.h"
#include "web/tests/PellowFixture.h"

namespace pellow_program_test {

using namespace pellowtest;

namespace {

// The paragraph reads "waiting" until the script has fetched /data.txt, so finding "loaded: data
// from pellow" in the dumped page proves that the second request was answered and the script ran.
// The trim drops the newline the data file ends with.
const char* const kPage =
    "<!DOCTYPE html><html><head><title>pellow</title><link rel=\"stylesheet\" "
    "href=\"style.css\"></head><body><h1>MORVU 24</h1><p id=\"out\">waiting</p><script>"
    "fetch('/data.txt').then(r => r.text()).then(t => {"
    "document.getElementById('out').textContent = 'loaded: ' + t.trim(); });"
    "</script></body></html>\n";

// Runs the command line through the shell (the test's own, fixed text).
int Shell(const std::string& command, std::string* out) {
  // Output is appended to what the caller's string already holds. The result is the wait status
  // from pclose, not a plain exit code: an exit with 1 comes back as 256, and only 0 means
  // success.
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return -1;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, p)) > 0) out->append(b, n);
  return pclose(p);
}

// The caller makes sure that four bytes exist from the offset on. Going through uint8_t keeps
// bytes above 127 from being sign-extended: 00 00 02 80 gives 2 * 256 + 128 = 640.
uint32_t BigEndian(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 |
         uint32_t(uint8_t(s[at + 2])) << 8 | uint32_t(uint8_t(s[at + 3]));
}

}  // namespace

TEST_F(PellowTest, TheProgramServesAPageThatChromiumRendersAndQuitsOnSigterm) {
  root.WriteFile("home/public_html/index.html", kPage);
  root.WriteFile("home/public_html/style.css", "body { background: #8442ff; color: white; }\n");
  root.WriteFile("home/public_html/data.txt", "data from pellow\n");
  Settings("Server: port=" + std::to_string(port) + " maxcon=8;\n" +
           "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n" +
           "\t\tVRes: pattern=\"*index.html\" type=\"application/x-vnd.Be-directory\" "
           "real=false;\n");
  AddModule("pw_files");

  // Built before the fork, so that the child has little left to do but redirect its output and
  // call execve.
  testsupport::ChildEnvironment env({"MORVU_BOOT=" + root.root, "MORVU_HTTP_ADDRESS=127.0.0.1"});
  std::string const program = MORVU_BINARY_DIR "/app/pellow";
  std::string const said = root.Path("stdout.txt");
  pid_t const pid = fork();
  ASSERT_GE(pid, 0);
  // Covers the parent when an ASSERT leaves the test early. The child holds a copy too, but leaves
  // through execve or _exit, neither of which runs destructors.
  testsupport::ChildKilledAtExit guard{pid};
  if (pid == 0) {
    FILE* out = std::fopen(said.c_str(), "w");
    if (out == nullptr) _exit(126);
    dup2(fileno(out), STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, env.Get());
    _exit(127);
  }
  // A failed start, such as the child's exit with 126 or 127, also shows up here, as a port that
  // never accepts.
  ASSERT_TRUE(Eventually([&] {
    int const fd = Connect(port);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
  }));
  EXPECT_EQ(Curl(port, "/data.txt").body, "data from pellow\n");
  // It says where it listens (once the port is bound: the line may follow
  // the first connection).
  std::string const listening = "pellow: listening on 127.0.0.1:" + std::to_string(port) + "\n";
  EXPECT_TRUE(Eventually([&] {
    return root.ReadFile("stdout.txt").find(listening) != std::string::npos;
  })) << root.ReadFile("stdout.txt");

  std::string const url = "http://127.0.0.1:" + std::to_string(port) + "/";
  std::string const profile = root.Path("chromium");
  std::string const shot = root.Path("pellow.png");
  // The virtual time budget gives the fetch time to finish before the page is dumped. A browser
  // that hangs is ended by timeout, whose non-zero status fails the check below. The paths go into
  // the command unquoted, so they must hold no spaces.
  std::string const chromium =
      "timeout 120 chromium --headless --no-sandbox --disable-gpu --no-first-run "
      "--user-data-dir=" +
      profile + " --virtual-time-budget=5000 ";
  // One browser start for both: the page as its script left it, and the
  // screenshot.
  std::string dom;
  ASSERT_EQ(Shell(chromium + "--window-size=640,480 --screenshot=" + shot + " --dump-dom " + url +
                      " 2>/dev/null",
                  &dom),
            0)
      << "chromium is in scripts/install-deps";
  EXPECT_NE(dom.find("<h1>MORVU 24</h1>"), std::string::npos) << dom;
  EXPECT_NE(dom.find("loaded: data from pellow"), std::string::npos) << dom;
  std::string const png = root.ReadFile("pellow.png");
  // The size is asserted first because the reads below index up to byte 23: 8 bytes of signature,
  // 4 of chunk length, 4 of chunk type, then width at 16 and height at 20.
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  EXPECT_EQ(BigEndian(png, 16), 640u);
  EXPECT_EQ(BigEndian(png, 20), 480u);
  if (const char* keep = getenv("PELLOW_SCREENSHOT"))
    std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);

  testsupport::ChildEnd const end = testsupport::EndChild(pid);
  // Disarmed before the ASSERT below can return, so the guard does not act on a pid that has
  // already been dealt with.
  guard.pid = -1;
  ASSERT_TRUE(end.inTime) << "pellow did not end on SIGTERM";
  // True only if the program ended by itself; death by the signal would make this false.
  EXPECT_TRUE(WIFEXITED(end.status));
  EXPECT_EQ(WEXITSTATUS(end.status), 0);
}

TEST_F(PellowTest, AProgramThatCannotListenSaysWhyAndExitsWithStatus1) {
  // The port is taken by the test itself.
  int const busy = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The port stays 0, so the kernel picks a free one at bind, and getsockname reads back which.
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(busy, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(busy, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(busy, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  int const taken = ntohs(addr.sin_port);
  Settings("Server: port=" + std::to_string(taken) + ";\n" +
           "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n");
  testsupport::ChildEnvironment env({"MORVU_BOOT=" + root.root, "MORVU_HTTP_ADDRESS=127.0.0.1"});
  std::string const program = MORVU_BINARY_DIR "/app/pellow";
  std::string const errors = root.Path("pellow.err");
  pid_t const pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (freopen(errors.c_str(), "w", stderr) == nullptr) _exit(126);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    execve(program.c_str(), argv, env.Get());
    _exit(127);
  }
  int status = 0;
  // With WNOHANG, waitpid gives 0 while the child runs and its pid once it has been reaped, which
  // is when status is filled in.
  bool const ended = Eventually([&] { return waitpid(pid, &status, WNOHANG) == pid; });
  // No guard stands here, so a child still running is killed and reaped before the assertions can
  // leave the test.
  if (!ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ::close(busy);
  ASSERT_TRUE(ended) << "pellow kept running without a listener";
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::string const said = root.ReadFile("pellow.err");
  EXPECT_NE(
      said.find("cannot listen on port " + std::to_string(taken) + ": Address already in use"),
      std::string::npos)
      << said;
}

}  // namespace pellow_program_test
