// The Network Kit's TCP endpoint and address over POSIX sockets. Sends and
// receives honour the endpoint's time-out (poll); a time-out fails the call
// with Error() == B_TIMED_OUT, so the caller may ask and try again.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <string>

#include "platform/kernel/OS.h"

class BNetAddress {
 public:
  BNetAddress() = default;
  BNetAddress(const char* host, unsigned short port) { SetTo(host, port); }
  // Resolves host (a name or a dotted address; null or empty: any interface).
  status_t SetTo(const char* host, unsigned short port);
  status_t SetTo(const sockaddr_in& address);
  status_t InitCheck() const { return fStatus; }
  // Address in network order, port in host order.
  status_t GetAddr(in_addr& address, unsigned short* port) const;
  const sockaddr_in& SockAddr() const { return fAddress; }

 private:
  sockaddr_in fAddress = {};
  status_t fStatus = B_NO_INIT;
};

class BNetEndpoint {
 public:
  BNetEndpoint();
  ~BNetEndpoint();
  BNetEndpoint(const BNetEndpoint&) = delete;
  BNetEndpoint& operator=(const BNetEndpoint&) = delete;

  status_t InitCheck() const { return fSocket >= 0 ? B_OK : B_NO_INIT; }
  // Microseconds; B_INFINITE_TIMEOUT (the initial value) waits for ever.
  void SetTimeout(bigtime_t timeout) { fTimeout = timeout; }
  bigtime_t Timeout() const { return fTimeout; }

  status_t Connect(const BNetAddress& address);
  status_t Bind(const BNetAddress& address);
  status_t Bind(int port = 0);
  status_t Listen(int backlog = 5);
  // timeout in milliseconds, -1 without limit; null when nothing came.
  BNetEndpoint* Accept(int32 timeout = -1);
  void Close();
  bool IsOpen() const { return fSocket >= 0; }

  // Everything or the count sent before an error (-1 when nothing went).
  int32 Send(const void* data, size_t size, int flags = 0);
  // One receive: bytes read, 0 at the end of the stream, -1 on error.
  int32 Receive(void* buffer, size_t size, int flags = 0);

  // The local address the socket is bound to (after Bind, Connect).
  const BNetAddress& LocalAddr();
  int Error() const { return fError; }
  const char* ErrorStr() const;
  int Socket() const { return fSocket; }

 private:
  explicit BNetEndpoint(int socket);
  bool Open();
  bool WaitFor(short events);

  int fSocket = -1;
  bigtime_t fTimeout = B_INFINITE_TIMEOUT;
  int fError = 0;
  BNetAddress fLocal;
  mutable std::string fErrorText;
};
