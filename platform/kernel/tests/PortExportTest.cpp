// Ports reached from another process: a forked peer exports a port, the
// test finds it by name, writes to it, and gets answers on a port of its
// own; once the peer is gone its port is B_BAD_PORT_ID.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestUtil.h"
#include "platform/kernel/PortExport.h"

namespace {

class PortExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/morvu-ports-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    folder_ = folder;
    platform::kernel::SetRuntimeFolder(folder_);
  }
  void TearDown() override {
    platform::kernel::ExportPorts(false);
    platform::kernel::SetRuntimeFolder("");
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string folder_;
};

// The peer: answers every message on "echo peer" with its code + 1 and its
// bytes, to the port id the message's first 4 bytes name; code 0 ends it.
// Code 7 is answered in chunks of 2,048 bytes, -7 on all but the last; code
// 9 the same way with as many bytes of a pattern as its 4-byte size says.
[[noreturn]] void RunPeer() {
  prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives a test that failed
  platform::kernel::ExportPorts(true);
  port_id const port = create_port(16, "echo peer");
  if (port < platform::kernel::kFirstExportedPort) _exit(2);
  for (;;) {
    char buffer[70000];
    int32 code = 0;
    ssize_t const got = read_port(port, &code, buffer, sizeof buffer);
    if (got < 4) _exit(3);
    if (code == 0) break;
    port_id reply;
    memcpy(&reply, buffer, 4);
    status_t sent;
    if (code == 7) {
      sent = platform::kernel::WritePortChunks(reply, -7, 7, buffer + 4, size_t(got) - 4, 2048);
    } else if (code == 9) {
      uint32_t size = 0;
      memcpy(&size, buffer + 4, 4);
      std::vector<char> pattern(size);
      for (size_t i = 0; i < size; ++i) pattern[i] = char(i * 7 + i / 4096);
      sent = platform::kernel::WritePortChunks(reply, -9, 9, pattern.data(), size, 2048);
    } else {
      sent = write_port(reply, code + 1, buffer + 4, size_t(got) - 4);
    }
    if (sent != B_OK) _exit(4);
  }
  delete_port(port);
  _exit(0);
}

// The peer is this program run afresh (a fork of a process with threads
// could inherit a held lock), running only the peer test below.
pid_t StartPeer(const std::string& folder) {
  std::string const runtime = "MORVU_RUNTIME_DIR=" + folder;
  char filter[] = "--gtest_filter=PortExportPeer.Run";
  char* argv[] = {const_cast<char*>("/proc/self/exe"), filter, nullptr};
  char* envp[] = {const_cast<char*>(runtime.c_str()), const_cast<char*>("MORVU_PORT_PEER=1"),
                  nullptr};
  pid_t pid = -1;
  char self[4096];
  ssize_t const n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  if (posix_spawn(&pid, self, nullptr, nullptr, argv, envp) != 0) return -1;
  return pid;
}

}  // namespace

TEST(PortExportPeer, Run) {
  if (getenv("MORVU_PORT_PEER") == nullptr) GTEST_SKIP() << "the peer of the export tests";
  RunPeer();
}

TEST_F(PortExportTest, AnotherProcessFindsWritesAndAnswers) {
  pid_t const child = StartPeer(folder_);
  ASSERT_GT(child, 0);

  platform::kernel::ExportPorts(true);
  port_id const mine = create_port(8, "echo client");
  ASSERT_GE(mine, platform::kernel::kFirstExportedPort);
  port_id peer = -1;
  for (int i = 0; i < 5000 && (peer = find_port("echo peer")) < 0; ++i) snooze(2000);
  ASSERT_GE(peer, platform::kernel::kFirstExportedPort);
  port_info info;
  ASSERT_EQ(get_port_info(peer, &info), B_OK);
  EXPECT_EQ(info.capacity, 16);
  EXPECT_STREQ(info.name, "echo peer");
  EXPECT_EQ(info.team, child);

  for (size_t size : {size_t(0), size_t(100), size_t(2048), size_t(65536)}) {
    std::string message(4 + size, 'm');
    memcpy(message.data(), &mine, 4);
    for (size_t i = 4; i < message.size(); ++i) message[i] = char(i);
    ASSERT_EQ(write_port(peer, 41, message.data(), message.size()), B_OK);
    std::string answer(size + 1, '\0');
    int32 code = 0;
    ASSERT_EQ(
        read_port_etc(mine, &code, answer.data(), answer.size(), B_RELATIVE_TIMEOUT, 20000000),
        ssize_t(size));
    EXPECT_EQ(code, 42);
    EXPECT_EQ(answer.substr(0, size), message.substr(4)) << size;
  }
  // A code that the crossing itself could take for its own still arrives as it was.
  {
    char m[8];
    memcpy(m, &mine, 4);
    memcpy(m + 4, "late", 4);
    ASSERT_EQ(write_port(peer, INT32_MIN, m, sizeof m), B_OK);
    int32 code = 0;
    char answer[8] = "";
    ASSERT_EQ(read_port_etc(mine, &code, answer, sizeof answer, B_RELATIVE_TIMEOUT, 20000000), 4);
    EXPECT_EQ(code, INT32_MIN + 1);
    EXPECT_EQ(std::string(answer, 4), "late");
  }
  // A chunked answer arrives as its chunks, in order, more of them than the
  // port holds at once.
  for (size_t size : {size_t(0), size_t(2048), size_t(4097), size_t(65536)}) {
    std::string message(4 + size, 'c');
    memcpy(message.data(), &mine, 4);
    for (size_t i = 4; i < message.size(); ++i) message[i] = char(i * 7);
    ASSERT_EQ(write_port(peer, 7, message.data(), message.size()), B_OK);
    std::string got;
    std::vector<ssize_t> sizes;
    int32 code = -7;
    while (code == -7) {
      char chunk[4096];
      ssize_t const n =
          read_port_etc(mine, &code, chunk, sizeof chunk, B_RELATIVE_TIMEOUT, 20000000);
      ASSERT_GE(n, 0) << size;
      sizes.push_back(n);
      got.append(chunk, size_t(n));
    }
    EXPECT_EQ(code, 7) << size;
    EXPECT_EQ(got, message.substr(4)) << size;
    EXPECT_EQ(sizes.size(), std::max<size_t>(1, (size + 2047) / 2048)) << size;
    for (size_t i = 0; i + 1 < sizes.size(); ++i) EXPECT_EQ(sizes[i], 2048) << size;
  }
  // A reply of a megabyte, far more than a socket message or the port
  // holds at once, arrives whole and in order: read chunk by chunk, and
  // taken a run at a time.
  {
    uint32_t const size = 1 << 20;
    std::string pattern(size, '\0');
    for (size_t i = 0; i < size; ++i) pattern[i] = char(i * 7 + i / 4096);
    char m[8];
    memcpy(m, &mine, 4);
    memcpy(m + 4, &size, 4);
    ASSERT_EQ(write_port(peer, 9, m, sizeof m), B_OK);
    std::string got;
    int32 code = -9;
    while (code == -9) {
      char chunk[4096];
      ssize_t const n =
          read_port_etc(mine, &code, chunk, sizeof chunk, B_RELATIVE_TIMEOUT, 20000000);
      ASSERT_TRUE(n == 2048 || (code == 9 && n >= 0)) << n << " at " << got.size();
      got.append(chunk, size_t(n));
    }
    EXPECT_EQ(code, 9);
    EXPECT_TRUE(got == pattern);
    ASSERT_EQ(write_port(peer, 9, m, sizeof m), B_OK);
    std::string run(size + 10, '\0');
    platform::kernel::PortRun taken;
    while (!taken.ended)
      ASSERT_EQ(platform::kernel::ReadPortRun(mine, run.data(), run.size(), 2048, &taken,
                                              B_RELATIVE_TIMEOUT, 20000000),
                B_OK);
    EXPECT_EQ(taken.code, 9);
    EXPECT_FALSE(taken.overflow);
    ASSERT_EQ(taken.total, size_t(size));
    EXPECT_TRUE(run.substr(0, size) == pattern);
  }
  // Many at once keep their order.
  for (int32 i = 1; i <= 40; ++i) {
    char m[8];
    memcpy(m, &mine, 4);
    memcpy(m + 4, &i, 4);
    ASSERT_EQ(write_port(peer, 100, m, sizeof m), B_OK);
  }
  for (int32 i = 1; i <= 40; ++i) {
    int32 code = 0, value = 0;
    ASSERT_EQ(read_port(mine, &code, &value, sizeof value), 4);
    EXPECT_EQ(value, i);
  }

  char end[4];
  memcpy(end, &mine, 4);
  ASSERT_EQ(write_port(peer, 0, end, 4), B_OK);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(get_port_info(peer, &info), B_BAD_PORT_ID);
  EXPECT_EQ(write_port(peer, 1, end, 4), B_BAD_PORT_ID);
  EXPECT_EQ(find_port("echo peer"), B_NAME_NOT_FOUND);
  EXPECT_EQ(delete_port(mine), B_OK);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/ports/" + std::to_string(mine)));
}

TEST_F(PortExportTest, APeerKilledOutrightLeavesNoPort) {
  pid_t const child = StartPeer(folder_);
  ASSERT_GT(child, 0);
  port_id peer = -1;
  for (int i = 0; i < 5000 && (peer = find_port("echo peer")) < 0; ++i) snooze(2000);
  ASSERT_GE(peer, 0);
  port_info info;
  ASSERT_EQ(get_port_info(peer, &info), B_OK);  // a connection held from here on
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(get_port_info(peer, &info), B_BAD_PORT_ID);
  EXPECT_EQ(write_port(peer, 1, "abcd", 4), B_BAD_PORT_ID);
  EXPECT_EQ(find_port("echo peer"), B_NAME_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(folder_ + "/ports/" + std::to_string(peer)))
      << "the stale name is cleared";
}

// A bundle as it crossed: whole entries unpack in order, pointing into it;
// an entry cut short anywhere, its head or its bytes, unpacks to nothing
// (the head that names more bytes than the bundle has is what the fuzz
// target caught once).
TEST(PortBundleTest, UnpacksWholeEntriesAndRefusesACutOne) {
  auto entry = [](int32 code, std::string const& bytes) {
    std::string out(8, '\0');
    auto const length = uint32_t(bytes.size());
    memcpy(out.data(), &code, 4);
    memcpy(out.data() + 4, &length, 4);
    return out + bytes;
  };
  std::string const two = entry(5, "abc") + entry(-9, "");
  std::string past = entry(3, "xy");
  past[4] = 9;  // names 9 bytes, 2 follow
  struct Case {
    std::string bundle;
    std::vector<std::pair<int32, std::string>> messages;  // none: refused
    bool whole;
  } const cases[] = {
      {"", {}, true},
      {two, {{5, "abc"}, {-9, ""}}, true},
      {two.substr(0, two.size() - 1), {}, false},
      {two + "\1\2\3", {}, false},
      {entry(3, "xy").substr(0, 8), {}, false},
      {past, {}, false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.bundle.size());
    std::vector<platform::kernel::PortMessage> got{{1, nullptr, 0}};
    EXPECT_EQ(platform::kernel::UnpackBundle(c.bundle.data(), c.bundle.size(), &got), c.whole);
    ASSERT_EQ(got.size(), c.messages.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].code, c.messages[i].first);
      auto const* bytes = static_cast<const char*>(got[i].bytes);
      EXPECT_GE(bytes, c.bundle.data());
      EXPECT_EQ(std::string(bytes, got[i].size), c.messages[i].second);
    }
  }
}

// The largest message a port takes crosses whole between processes, under
// any code (a bundle's own code travels as a bundle of one, 12 bytes more);
// it was refused as a bad port, the socket's default send room being less.
TEST_F(PortExportTest, TheLargestMessageCrossesWholeUnderAnyCode) {
  platform::kernel::ExportPorts(true);
  port_id const port = create_port(4, "large");
  ASSERT_GE(port, platform::kernel::kFirstExportedPort);
  size_t const largest = 256 * 1024;
  std::vector<char> data(largest);
  for (size_t i = 0; i < largest; ++i) data[i] = char(i * 7 + i / 251);
  for (int32 code : {1, INT32_MIN}) {
    SCOPED_TRACE(code);
    // Through the port's socket, as another process writes it.
    ASSERT_EQ(platform::kernel::WriteExportedPort(port, code, data.data(), largest, 0, 0), B_OK);
    std::vector<char> back(largest + 16);
    int32 got = 0;
    ssize_t const n =
        read_port_etc(port, &got, back.data(), back.size(), B_RELATIVE_TIMEOUT, 30'000'000);
    ASSERT_EQ(n, ssize_t(largest));
    EXPECT_EQ(got, code);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
  }
  EXPECT_EQ(delete_port(port), B_OK);
}

namespace port_sockets {

// This process's sockets of an exported port, told apart by the port id
// their address ends with: its listener, the connection the hub accepted,
// the connection a writer holds (named on its peer's side).
enum class Side { kListener, kAccepted, kWriter };

int SocketOf(port_id port, Side side) {
  std::string const suffix = "-" + std::to_string(port);
  auto named = [&](sockaddr_un const& addr, socklen_t len) {
    size_t const n =
        len > offsetof(sockaddr_un, sun_path) ? len - offsetof(sockaddr_un, sun_path) : 0;
    std::string const name(addr.sun_path, n);
    return n > 1 && name[0] == '\0' && name.size() > suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  int found = -1;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (dirent* e = readdir(dir)) {
    int const fd = atoi(e->d_name);
    if (e->d_name[0] == '.' || fd == dirfd(dir)) continue;
    sockaddr_un addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sun_family != AF_UNIX)
      continue;
    int listening = 0;
    socklen_t size = sizeof listening;
    getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
    bool match = false;
    if (side == Side::kWriter) {
      sockaddr_un peer{};
      socklen_t peerLen = sizeof peer;
      match = !named(addr, len) &&
              getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) == 0 &&
              named(peer, peerLen);
    } else {
      match = named(addr, len) && (listening != 0) == (side == Side::kListener);
    }
    if (match) found = fd;
  }
  closedir(dir);
  return found;
}

bool Closed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

bool Within10s(std::function<bool()> const& done) {
  for (int i = 0; i < 10000; ++i) {
    if (done()) return true;
    snooze(1000);
  }
  return done();
}

// The threads of this process up to an id that waits in a port call now.
std::set<thread_id> Waiting(thread_id last) {
  std::set<thread_id> waiting;
  for (thread_id id = 1; id <= last; ++id) {
    thread_info info;
    if (get_thread_info(id, &info) == B_OK && info.state == B_THREAD_WAITING) waiting.insert(id);
  }
  return waiting;
}

}  // namespace port_sockets

// A port deleted while the hub is busy elsewhere: its hub-side connection
// was closed at once when the hub next read it, but still listed for the
// close at the wake; a port made in between whose listener took that number
// lost its listener at the wake, and then nobody could reach it (a mount
// waited for ever for a reply its server could not send). The hub is held
// here by full ports, and the new listener is made to take the number.
TEST_F(PortExportTest, APortMadeWhileAnotherIsClosedKeepsItsSocket) {
  using namespace port_sockets;
  platform::kernel::ExportPorts(true);
  int const spare = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(spare, 0);
  port_id const gone = create_port(1, "gone");
  port_id const holder = create_port(1, "holder");
  ASSERT_GE(gone, platform::kernel::kFirstExportedPort);
  ASSERT_GE(holder, platform::kernel::kFirstExportedPort);
  // Through the sockets, as another process writes: each port full then.
  for (port_id port : {gone, holder}) {
    ASSERT_EQ(platform::kernel::WriteExportedPort(port, 1, "one", 3, 0, 0), B_OK);
    ASSERT_TRUE(Within10s([&] { return port_count(port) == 1; }));
  }
  int const accepted = SocketOf(gone, Side::kAccepted);
  int const listener = SocketOf(gone, Side::kListener);
  int const writer = SocketOf(holder, Side::kWriter);
  ASSERT_GE(accepted, 0);
  ASSERT_GE(listener, 0);
  ASSERT_GE(writer, 0);
  ASSERT_LT(spare, accepted);
  thread_id const last = Start([] { return status_t(0); });
  Join(last);
  std::set<thread_id> const before = Waiting(last);

  // The hub waits to put a second message into the full port; a second one
  // for the holder waits on its connection meanwhile.
  ASSERT_EQ(platform::kernel::WriteExportedPort(gone, 2, "two", 3, 0, 0), B_OK);
  ASSERT_TRUE(Within10s([&] { return Waiting(last).size() > before.size(); }));
  ASSERT_EQ(platform::kernel::WriteExportedPort(holder, 2, "two", 3, 0, 0), B_OK);
  // Deleted: the hub lets go of that message and goes on to the holder's,
  // where it waits again, the wake not yet seen.
  ASSERT_EQ(delete_port(gone), B_OK);
  ASSERT_TRUE(Within10s([&] {
    int queued = -1;
    return ioctl(writer, SIOCOUTQ, &queued) == 0 && queued == 0 &&
           Waiting(last).size() > before.size();
  }));

  // Where the accepted connection's number is free already, the new port's
  // listener takes it (its registry entry taking the spare number below).
  std::vector<int> fillers;
  bool const reused = Closed(accepted);
  if (reused) {
    for (int fd; fillers.size() < 4096;) {
      fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      if (fd == accepted) break;
      fillers.push_back(fd);
    }
    close(accepted);
    close(spare);
  }
  port_id const fresh = create_port(4, "fresh");
  ASSERT_GE(fresh, platform::kernel::kFirstExportedPort);
  if (reused) {
    EXPECT_EQ(SocketOf(fresh, Side::kListener), accepted);
  }
  for (int fd : fillers) close(fd);
  if (!reused) close(spare);

  // The hub goes on and sees the wake: the deleted port's sockets go.
  char bytes[8];
  int32 code = 0;
  ASSERT_EQ(read_port(holder, &code, bytes, sizeof bytes), 3);
  ASSERT_TRUE(Within10s([&] { return Closed(listener); }));
  EXPECT_EQ(platform::kernel::WriteExportedPort(gone, 3, "late", 4, 0, 0), B_BAD_PORT_ID);
  // The new port is still reached through its socket.
  ASSERT_EQ(platform::kernel::WriteExportedPort(fresh, 7, "fresh", 5, 0, 0), B_OK);
  ASSERT_EQ(read_port_etc(fresh, &code, bytes, sizeof bytes, B_RELATIVE_TIMEOUT, 20000000), 5);
  EXPECT_EQ(code, 7);
  EXPECT_EQ(std::string(bytes, 5), "fresh");
  EXPECT_EQ(delete_port(fresh), B_OK);
  EXPECT_EQ(delete_port(holder), B_OK);
}

namespace port_sockets {

// Whether the thread sleeps in poll() now (the only wait of a writer whose
// connection is full): nothing looks at its descriptor again until a wake.
bool AsleepInPoll(pid_t thread) {
  std::string const task = "/proc/self/task/" + std::to_string(thread);
  FILE* f = fopen((task + "/syscall").c_str(), "r");
  if (f == nullptr) return false;
  long call = -1;
  bool in = fscanf(f, "%ld", &call) == 1;
  fclose(f);
#ifdef SYS_poll
  in = in && (call == SYS_poll || call == SYS_ppoll);
#else
  in = in && call == SYS_ppoll;
#endif
  char stat[512] = "";
  f = fopen((task + "/stat").c_str(), "r");
  if (f == nullptr) return false;
  size_t const n = fread(stat, 1, sizeof stat - 1, f);
  fclose(f);
  stat[n] = '\0';
  char const* end = strrchr(stat, ')');  // the state follows the name
  return in && end != nullptr && end[1] == ' ' && end[2] == 'S';
}

}  // namespace port_sockets

// A writer waits on its full connection to another process's port while
// another thread, asking about the port, finds the connection gone and
// drops it: its number was closed under the writer, which then sent on
// whatever took the number (here a file) and closed that too. The owner is
// played by hand and shuts only its sending side, which the look takes for
// gone while the writer sleeps on: the order in which two threads that see
// an owner end drop the connection, held.
TEST_F(PortExportTest, AWriterKeepsItsConnectionWhileAnotherThreadDropsIt) {
  using namespace port_sockets;
  platform::kernel::ExportPorts(true);
  // The addresses of this runtime folder's ports, from a real one's listener.
  port_id const real = create_port(1, "real");
  ASSERT_GE(real, platform::kernel::kFirstExportedPort);
  sockaddr_un addr{};
  socklen_t len = sizeof addr;
  ASSERT_EQ(getsockname(SocketOf(real, Side::kListener), reinterpret_cast<sockaddr*>(&addr), &len),
            0);
  ASSERT_EQ(delete_port(real), B_OK);
  // An id of another process's range, registered with this process as owner.
  port_id const fake =
      port_id(platform::kernel::kFirstExportedPort + (((uint32_t(getpid()) + 1) & 0xfffff) << 10));
  std::string name(addr.sun_path, len - offsetof(sockaddr_un, sun_path));
  name = name.substr(0, name.rfind('-') + 1) + std::to_string(fake);
  ASSERT_LT(name.size(), sizeof addr.sun_path);
  memcpy(addr.sun_path, name.data(), name.size());
  len = socklen_t(offsetof(sockaddr_un, sun_path) + name.size());
  {
    FILE* entry = fopen((folder_ + "/ports/" + std::to_string(fake)).c_str(), "w");
    ASSERT_NE(entry, nullptr);
    fprintf(entry, "%d 8\nby hand\n", int(getpid()));
    fclose(entry);
  }
  int const listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  ASSERT_GE(listener, 0);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), len), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  port_info info;
  ASSERT_EQ(get_port_info(fake, &info), B_OK);  // the connection is held from here on
  EXPECT_STREQ(info.name, "by hand");
  int const owner = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ASSERT_GE(owner, 0);
  int const writer = SocketOf(fake, Side::kWriter);
  ASSERT_GE(writer, 0);
  // Full, the owner reading nothing yet.
  std::vector<char> block(200 * 1024, 'b');
  status_t filled = B_OK;
  for (int i = 0; i < 64 && filled == B_OK; ++i)
    filled = platform::kernel::WriteExportedPort(fake, 1, block.data(), block.size(),
                                                 B_RELATIVE_TIMEOUT, 0);
  ASSERT_EQ(filled, B_WOULD_BLOCK);
  // Shut before the writer waits, so that nothing wakes it.
  ASSERT_EQ(shutdown(owner, SHUT_WR), 0);
  close(listener);

  std::atomic<pid_t> thread{0};
  std::atomic<bool> ended{false};
  status_t written = B_ERROR;
  std::thread waiting([&] {
    thread = pid_t(syscall(SYS_gettid));
    written = platform::kernel::WriteExportedPort(fake, 2, "mark", 4, 0, 0);
    ended = true;
  });
  struct Joined {
    std::thread& thread;
    int owner;
    ~Joined() {
      if (!thread.joinable()) return;
      shutdown(owner, SHUT_RDWR);  // a test that failed lets the writer go
      thread.join();
    }
  } joined{waiting, owner};
  ASSERT_TRUE(Within10s([&] { return thread != 0 && AsleepInPoll(thread); }));

  EXPECT_EQ(get_port_info(fake, &info), B_BAD_PORT_ID);
  // Where the writer's number is free now, a file takes it.
  std::vector<int> fillers;
  int file = -1;
  if (Closed(writer)) {
    while (file < 0 && fillers.size() < 4096) {
      int const fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
      ASSERT_GE(fd, 0);
      if (fd == writer) {
        file = fd;
      } else {
        fillers.push_back(fd);
      }
    }
  }
  for (int fd : fillers) close(fd);

  // The owner reads what is queued: the writer goes on, on its own connection.
  std::vector<char> got(256 * 1024);
  int marks = 0;
  auto take = [&] {
    for (ssize_t n; (n = recv(owner, got.data(), got.size(), MSG_DONTWAIT)) > 0;) {
      int32 code = 0;
      memcpy(&code, got.data(), 4);
      if (code == 2 && n == 8 && memcmp(got.data() + 4, "mark", 4) == 0) ++marks;
    }
  };
  ASSERT_TRUE(Within10s([&] {
    take();
    return ended.load();
  }));
  waiting.join();
  take();
  EXPECT_EQ(written, B_OK);
  EXPECT_EQ(marks, 1);
  if (file >= 0) {
    EXPECT_FALSE(Closed(file)) << "the file that took the writer's number was closed";
    close(file);
  }
  close(owner);
}
