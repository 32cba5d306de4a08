// A pseudo-terminal pair for the tests of serial lines: the port under test
// opens the slave side, the test plays the peer on the master side.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "platform/kernel/OS.h"

class PtyPair {
 public:
  PtyPair() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
    char const* name = ptsname(master_);
    if (name != nullptr) slave_ = name;
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
  }
  ~PtyPair() { CloseMaster(); }

  bool Ok() const { return master_ >= 0 && !slave_.empty(); }
  int Master() const { return master_; }
  std::string const& SlavePath() const { return slave_; }
  // The name the serial layer lists for it ("pts/N").
  std::string SlaveName() const { return slave_.substr(5); }

  void CloseMaster() {
    if (master_ >= 0) close(master_);
    master_ = -1;
  }

  void Send(std::string const& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
      if (n > 0) {
        done += static_cast<size_t>(n);
        continue;
      }
      pollfd p{master_, POLLOUT, 0};
      ASSERT_GT(poll(&p, 1, 5000), 0) << "peer side never drained";
    }
  }

  // Reads exactly count bytes, waiting in real time at most 5 s in all.
  std::string Take(size_t count) {
    std::string out;
    while (out.size() < count) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 5000) <= 0) break;
      char buf[4096];
      ssize_t n = read(master_, buf, std::min(sizeof buf, count - out.size()));
      if (n <= 0) break;
      out.append(buf, static_cast<size_t>(n));
    }
    return out;
  }

  // Whatever the peer side holds right now.
  std::string Drain() {
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }

 private:
  int master_ = -1;
  std::string slave_;
};

inline status_t RunPlatformFunction(void* p) {
  auto* f = static_cast<std::function<status_t()>*>(p);
  status_t r = (*f)();
  delete f;
  return r;
}

// Runs f on a platform thread, so the Clock counts it when it blocks.
inline thread_id StartPlatformThread(std::function<status_t()> f) {
  thread_id t = spawn_thread(RunPlatformFunction, "serial test", B_NORMAL_PRIORITY,
                             new std::function<status_t()>(std::move(f)));
  EXPECT_GT(t, 0);
  EXPECT_EQ(resume_thread(t), B_OK);
  return t;
}

inline status_t JoinPlatformThread(thread_id t) {
  status_t v = -12345;
  EXPECT_EQ(wait_for_thread(t, &v), B_OK);
  return v;
}

inline std::string AllByteValues() {
  std::string s;
  for (int i = 0; i < 256; ++i) s.push_back(static_cast<char>(i));
  return s;
}
