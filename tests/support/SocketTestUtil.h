// Helpers of the socket and multiple-object wait tests: platform threads
// running a lambda, loopback sockets of our own, and the codes of what a
// call threw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "RTXException.h"
#include "platform/kernel/OS.h"

namespace socktest {

// A spawned platform thread (counted by the Clock, so WaitIdle sees it).
class Worker {
 public:
  explicit Worker(std::function<void()> f) : body(std::move(f)) {
    id = spawn_thread(Run, "socket test", B_NORMAL_PRIORITY, this);
    if (id >= 0) resume_thread(id);
  }
  ~Worker() { Join(); }
  Worker(Worker const&) = delete;
  Worker& operator=(Worker const&) = delete;

  void Join() {
    if (joined || id < 0) return;
    status_t st;
    wait_for_thread(id, &st);
    joined = true;
  }
  bool Done() const { return done.load(); }

 private:
  static status_t Run(void* p) {
    auto* w = static_cast<Worker*>(p);
    w->body();
    w->done = true;
    return B_OK;
  }
  std::function<void()> body;
  thread_id id = -1;
  bool joined = false;
  std::atomic<bool> done{false};
};

constexpr long kNoThrow = 0x7fff0000;
constexpr long kEventThrown = 0x7fff0001;

// The code of the RTXException the call threw (kNoThrow, or kEventThrown
// for an RTXEventException, whose event goes to *event).
template <class F>
long CodeOf(F&& f, void** event = nullptr) {
  try {
    f();
  } catch (RTXEventException const& e) {
    if (event != nullptr) *event = e.event;
    return kEventThrown;
  } catch (RTXException const& e) {
    return e.code;
  }
  return kNoThrow;
}

// The code a platform status gives as a network failure.
inline long NetCode(status_t st) {
  return ConvertOSError(static_cast<unsigned long>(static_cast<long>(st)));
}

// A raw loopback socket with a kernel-chosen port and a receive time-out,
// so a broken test fails instead of hanging.
inline int RawSocket(int type, bool bindIt = true) {
  int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  timeval tv{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (bindIt) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  return fd;
}

inline unsigned short PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

inline sockaddr_in Loopback(unsigned short port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline std::string Text(char const* data, unsigned long n) { return std::string(data, n); }

}  // namespace socktest
