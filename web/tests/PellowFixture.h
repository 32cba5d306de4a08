// A web server in the test's process on a loopback port, its modules the
// tests' real add-ons, and the clients the tests talk to it with: curl, and
// raw sockets for what curl will not send.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/app/Looper.h"
#include "platform/app/Messenger.h"
#include "tests/support/FreePort.h"
#include "tests/support/TempMachineRoot.h"
#include "web/HModule.h"
#include "web/PWApp.h"

namespace pellowtest {

using testsupport::FreePort;

inline std::string Module(const char* name) {
  return std::string(MORVU_BINARY_DIR "/web/test-modules/") + name;
}

struct Reply {
  int code = 0;
  std::string type;
  std::string body;
  std::string head;
};

// curl's view of one request; extra are curl's own arguments.
inline Reply Curl(int port, const std::string& path, const std::string& extra = "") {
  char tmpl[] = "/tmp/pellow-curl-XXXXXX";
  int const fd = mkstemp(tmpl);
  ::close(fd);
  std::string const headFile = std::string(tmpl) + ".head";
  std::string const cmd = "curl -s --max-time 20 --path-as-is -o " + std::string(tmpl) + " -D " +
                          headFile + " -w '%{http_code} %{content_type}' " + extra +
                          " 'http://127.0.0.1:" + std::to_string(port) + path + "'";
  Reply r;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char out[512] = "";
    size_t const n = fread(out, 1, sizeof out - 1, p);
    out[n] = '\0';
    pclose(p);
    std::string const s = out;
    r.code = std::atoi(s.c_str());
    size_t const space = s.find(' ');
    if (space != std::string::npos) r.type = s.substr(space + 1);
  }
  auto slurp = [](const std::string& f) {
    FILE* in = std::fopen(f.c_str(), "rb");
    std::string text;
    if (in == nullptr) return text;
    char b[4096];
    size_t n;
    while ((n = fread(b, 1, sizeof b, in)) > 0) text.append(b, n);
    std::fclose(in);
    return text;
  };
  r.body = slurp(tmpl);
  r.head = slurp(headFile);
  std::remove(tmpl);
  std::remove(headFile.c_str());
  return r;
}

inline int Connect(int port) {
  int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(uint16_t(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  timeval limit{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return fd;
}

// Sends the bytes as they stand and reads the answer until the server
// closes; its status code (0 when none came).
inline int Raw(int port, const std::string& bytes, std::string* answer = nullptr) {
  int const fd = Connect(port);
  if (fd < 0) return 0;
  size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t const n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += size_t(n);
  }
  std::string text;
  char b[4096];
  ssize_t n;
  while ((n = ::recv(fd, b, sizeof b, 0)) > 0) text.append(b, size_t(n));
  ::close(fd);
  if (answer != nullptr) *answer = text;
  if (text.rfind("HTTP/1.1 ", 0) != 0) return 0;
  return std::atoi(text.c_str() + 9);
}

// Collects the server's log lines.
class LogReceiver : public BLooper {
 public:
  LogReceiver() : BLooper("log receiver") {}
  void MessageReceived(BMessage* message) override {
    const char* line = nullptr;
    if (message->what == kPW_LOG_LINE && message->FindString("log string", &line) == B_OK) {
      std::lock_guard<std::mutex> g(lock);
      lines.emplace_back(line);
    }
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> g(lock);
    return lines;
  }
  // Waits (bounded) until a line holds the text.
  bool WaitFor(const std::string& text) {
    for (int i = 0; i < 4000; ++i) {
      for (auto const& l : Lines())
        if (l.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

 private:
  std::mutex lock;
  std::vector<std::string> lines;
};

// Waits (bounded) for a condition another thread brings about.
inline bool Eventually(const std::function<bool()>& condition) {
  for (int i = 0; i < 4000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

class TestPWApp : public PWApp {
 public:
  TestPWApp() : PWApp({"pellow"}) {}
  void ReadyToRun() override {
    PWApp::ReadyToRun();
    worker = std::thread([this] {
      body();
      PostMessage(B_QUIT_REQUESTED);
    });
  }
  std::function<void()> body;
  std::thread worker;

 protected:
  // The test's own body decides when to quit.
  void NothingListens() override {}
};

class PellowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.Make("pellow"));
    setenv("MORVU_HTTP_ADDRESS", "127.0.0.1", 1);
    port = FreePort();
  }
  void TearDown() override { root.Remove(); }

  std::string ModuleFolder() const { return root.Path("beos/system/add-ons/pellow"); }
  void AddModule(const char* name, const char* as = nullptr) const {
    std::filesystem::create_directories(ModuleFolder());
    std::filesystem::copy_file(Module(name), ModuleFolder() + "/" + (as ? as : name),
                               std::filesystem::copy_options::overwrite_existing);
  }
  void Settings(const std::string& text) const {
    root.WriteFile("home/config/settings/pellow", text);
  }
  // Runs the server with the body on a thread of its own, then quits it.
  void Serve(const std::function<void(TestPWApp&)>& body) {
    TestPWApp app;
    app.body = [&] { body(app); };
    app.Run();
    app.worker.join();
  }

  testsupport::TempMachineRoot root;
  int port = 0;
};

}  // namespace pellowtest
