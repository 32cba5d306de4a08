// The Network Kit's TCP endpoint and address over POSIX sockets.
#include "platform/net/NetEndpoint.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Keeps an IPv4 address and a TCP socket behind status codes. The endpoint opens its socket on
// construction, and Connect or Bind opens a new one after Close. Send, Receive and a Connect with
// a time-out go through WaitFor, which polls the socket for readiness first; failed system calls
// leave their reason in fError for Error and ErrorStr. Accept hands its caller a new endpoint that
// owns the accepted descriptor.
status_t BNetAddress::SetTo(const char* host, unsigned short port) {
  fAddress = {};
  fAddress.sin_family = AF_INET;
  fAddress.sin_port = htons(port);
  if (host == nullptr || host[0] == '\0') {
    fAddress.sin_addr.s_addr = htonl(INADDR_ANY);
    return fStatus = B_OK;
  }
  // Dotted text is tried first, so a numeric address never goes to the resolver.
  if (inet_pton(AF_INET, host, &fAddress.sin_addr) == 1) return fStatus = B_OK;
  addrinfo hints = {};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr) {
    return fStatus = B_ERROR;
  }
  // The hints ask for AF_INET alone, which makes this cast valid. Only the first address found is
  // used, and it must be copied before the list is freed.
  fAddress.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return fStatus = B_OK;
}

status_t BNetAddress::SetTo(const sockaddr_in& address) {
  fAddress = address;
  return fStatus = B_OK;
}

status_t BNetAddress::GetAddr(in_addr& address, unsigned short* port) const {
  if (fStatus != B_OK) return fStatus;
  address = fAddress.sin_addr;
  if (port != nullptr) *port = ntohs(fAddress.sin_port);
  return B_OK;
}

BNetEndpoint::BNetEndpoint() { Open(); }

// Takes over an open descriptor from Accept. The time-out starts at B_INFINITE_TIMEOUT and is not
// inherited from the listening endpoint.
BNetEndpoint::BNetEndpoint(int socket) : fSocket(socket) {}

BNetEndpoint::~BNetEndpoint() { Close(); }

bool BNetEndpoint::Open() {
  if (fSocket >= 0) return true;
  fSocket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fSocket < 0) fError = errno;
  return fSocket >= 0;
}

void BNetEndpoint::Close() {
  if (fSocket >= 0) close(fSocket);
  // Resetting to -1 keeps a second Close, or the destructor, from closing a descriptor number that
  // has since been reused.
  fSocket = -1;
}

bool BNetEndpoint::WaitFor(short events) {
  // Without a time-out there is no poll: the blocking socket call that follows does the waiting.
  if (fTimeout == B_INFINITE_TIMEOUT) return true;
  pollfd p = {fSocket, events, 0};
  // Microseconds are rounded up to poll's milliseconds: 1500 becomes 2, and 1 becomes 1 instead of
  // a poll that does not wait.
  int const ms = fTimeout <= 0 ? 0 : int((fTimeout + 999) / 1000);
  for (;;) {
    int const n = poll(&p, 1, ms);
    // An error or hang-up also counts as ready; the caller's next socket call reports it.
    if (n > 0) return true;
    if (n == 0) {
      fError = B_TIMED_OUT;
      return false;
    }
    if (errno != EINTR) {
      fError = errno;
      return false;
    }
  }
}

status_t BNetEndpoint::Connect(const BNetAddress& address) {
  if (!Open() || address.InitCheck() != B_OK) return B_ERROR;
  sockaddr_in const& a = address.SockAddr();
  if (fTimeout == B_INFINITE_TIMEOUT) {
    if (connect(fSocket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      fError = errno;
      return B_ERROR;
    }
    return B_OK;
  }
  // With a time-out the connect is bounded too: a peer whose queue is full
  // drops the handshake, and the kernel would retry it for minutes.
  int const flags = fcntl(fSocket, F_GETFL);
  // In non-blocking mode connect returns at once with EINPROGRESS, which leaves the waiting to
  // WaitFor.
  if (flags < 0 || fcntl(fSocket, F_SETFL, flags | O_NONBLOCK) != 0) {
    fError = errno;
    return B_ERROR;
  }
  int failure = 0;
  if (connect(fSocket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) failure = errno;
  // The socket turns writable when the handshake ends, well or badly; SO_ERROR tells which, with 0
  // for success.
  if (failure == EINPROGRESS) {
    failure = 0;
    socklen_t length = sizeof failure;
    if (!WaitFor(POLLOUT))
      failure = fError;  // B_TIMED_OUT or the poll's error
    else if (getsockopt(fSocket, SOL_SOCKET, SO_ERROR, &failure, &length) != 0)
      failure = errno;
  }
  // Restored on success and failure alike, since the other calls rely on a blocking socket.
  fcntl(fSocket, F_SETFL, flags);
  if (failure != 0) {
    fError = failure;
    return B_ERROR;
  }
  return B_OK;
}

status_t BNetEndpoint::Bind(const BNetAddress& address) {
  if (!Open() || address.InitCheck() != B_OK) return B_ERROR;
  sockaddr_in const& a = address.SockAddr();
  if (bind(fSocket, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    fError = errno;
    return B_ERROR;
  }
  return B_OK;
}

status_t BNetEndpoint::Bind(int port) { return Bind(BNetAddress(nullptr, (unsigned short)port)); }

status_t BNetEndpoint::Listen(int backlog) {
  if (fSocket < 0 || listen(fSocket, backlog) != 0) {
    fError = errno;
    return B_ERROR;
  }
  return B_OK;
}

BNetEndpoint* BNetEndpoint::Accept(int32 timeout) {
  if (fSocket < 0) return nullptr;
  // This limit is separate from SetTimeout; a negative value skips the poll and blocks in accept4.
  if (timeout >= 0) {
    pollfd p = {fSocket, POLLIN, 0};
    if (poll(&p, 1, timeout) <= 0) {
      fError = B_TIMED_OUT;
      return nullptr;
    }
  }
  int const s = accept4(fSocket, nullptr, nullptr, SOCK_CLOEXEC);
  if (s < 0) {
    fError = errno;
    return nullptr;
  }
  return new BNetEndpoint(s);
}

int32 BNetEndpoint::Send(const void* data, size_t size, int flags) {
  if (fSocket < 0) {
    fError = EBADF;
    return -1;
  }
  auto const* bytes = static_cast<const char*>(data);
  size_t sent = 0;
  while (sent < size) {
    if (!WaitFor(POLLOUT)) return sent > 0 ? int32(sent) : -1;
    // MSG_NOSIGNAL turns a write to a closed connection into an EPIPE error instead of a SIGPIPE
    // signal. One send may take only part: if 600 of 1000 bytes went before a time-out, the result
    // is 600 and the caller must resume there.
    ssize_t const n = send(fSocket, bytes + sent, size - sent, flags | MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      fError = errno;
      return sent > 0 ? int32(sent) : -1;
    }
    sent += size_t(n);
  }
  return int32(sent);
}

int32 BNetEndpoint::Receive(void* buffer, size_t size, int flags) {
  if (fSocket < 0) {
    fError = EBADF;
    return -1;
  }
  for (;;) {
    if (!WaitFor(POLLIN)) return -1;
    ssize_t const n = recv(fSocket, buffer, size, flags);
    if (n >= 0) return int32(n);
    if (errno != EINTR) {
      fError = errno;
      return -1;
    }
  }
}

const BNetAddress& BNetEndpoint::LocalAddr() {
  sockaddr_in a = {};
  socklen_t len = sizeof a;
  if (fSocket >= 0 && getsockname(fSocket, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
    // If the query fails or the socket is closed, the address from the last successful call is
    // returned.
    fLocal.SetTo(a);
  }
  return fLocal;
}

const char* BNetEndpoint::ErrorStr() const {
  // The member owns the text, so the returned pointer holds only until the next ErrorStr call or
  // the endpoint's end.
  fErrorText = fError == B_TIMED_OUT ? "Operation timed out" : strerror(fError);
  return fErrorText.c_str();
}
