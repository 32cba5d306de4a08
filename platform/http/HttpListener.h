// HTTP library facade: the listener and the handler it hands requests to.
//
// maxcon worker threads wait on one epoll set holding the listening socket
// and every open connection (each armed for one event at a time). The worker
// that an event wakes reads what has arrived without blocking, answers each
// complete request and, while the client keeps the connection alive
// (HTTP/1.1, or 1.0 asking for it), puts the connection back in the set;
// while other workers are free it first waits up to kLingerMs for the next
// request. So a client that sends slowly, or nothing, holds only its socket:
// it never holds a thread for longer. Open connections are bounded (kMaxOpenFactor x maxcon):
// past that the waiting one idle longest is closed; a connection idle
// kIdleSeconds is closed.
//
// Limits (the answer, then the connection closes): a request target over
// kMaxRequestTarget bytes 414; a header line over kMaxHeaderLine bytes, more
// than kMaxHeaders headers or a head over kMaxHead bytes 431; a body over
// kMaxBody bytes 413; bytes that are not HTTP 400.
#pragma once

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/http/HttpRequest.h"

class HTTPHandler {
 public:
  virtual ~HTTPHandler() = default;
  // On a worker thread; the result is the handler's own.
  virtual bool MessageReceived(HTTPRequest* request) = 0;
  // The handler of one connection.
  virtual HTTPHandler* NewCopy() = 0;
  virtual void ConnectionOpened(const char* address) { (void)address; }
  virtual void ConnectionClosed(long status) { (void)status; }
};

class HTTPListener {
 public:
  static constexpr size_t kMaxRequestTarget = 4096;
  static constexpr size_t kMaxHeaderLine = 8192;
  static constexpr size_t kMaxHeaders = 100;
  static constexpr size_t kMaxHead = 65536;
  static constexpr size_t kMaxBody = 1 << 20;
  static constexpr int kMaxOpenFactor = 16;
  static constexpr int kIdleSeconds = 30;
  // A worker with others free waits this long for an answered connection's
  // next request before handing it back. Longer than a scheduler tick: a
  // time-out due before the tick is the processor's next timer event, and
  // arming and cancelling it reprograms the timer on every request.
  static constexpr int kLingerMs = 10;
  // maxcon is taken between 1 and this: each is a thread.
  static constexpr int32 kMaxWorkers = 256;

  // The handler stays the caller's.
  HTTPListener(HTTPHandler* handler, int32 port, int32 maxcon);
  ~HTTPListener();
  HTTPListener(const HTTPListener&) = delete;
  HTTPListener& operator=(const HTTPListener&) = delete;

  // Binds and starts serving: 0, or a negative status (B_NAME_IN_USE for a
  // port in use, B_PERMISSION_DENIED, B_ERROR).
  status_t Start();
  void Stop();
  status_t StartStatus() const { return status_; }
  // Why Start failed, for the user ("Address already in use"); empty after
  // a start that worked.
  const char* StartError() const { return error_.c_str(); }
  // The port bound (the one asked for, or the system's choice for 0).
  int32 Port() const { return port_; }

  // The address listeners bind: MORVU_HTTP_ADDRESS when set (tests use
  // 127.0.0.1), else every address.
  static std::string BindAddress();

 private:
  struct Impl;
  HTTPHandler* handler_;
  int32 port_;
  int32 maxcon_;
  status_t status_ = B_NO_INIT;
  std::string error_;
  Impl* impl_ = nullptr;
};
