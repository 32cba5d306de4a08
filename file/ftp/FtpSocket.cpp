// The FTP client's socket layer: connect and accept within a time limit.
#include "file/ftp/FtpSocket.h"

#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpStrings.h"
#include "platform/kernel/HostFileCalls.h"
#include "platform/kernel/HostProcessCalls.h"
#include "platform/kernel/HostSocketCalls.h"

namespace {

long long NowSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec);
}

// One wait of at most `seconds` (negative: no limit); the poll result.
int PollOnce(int sock, short events, int seconds) {
  pollfd p = {sock, events, 0};
  return poll(&p, 1, seconds < 0 ? -1 : seconds * 1000);
}

int WaitReady(int sock, short events, int tlen) {
  if (sock < 0) {
    errno = EBADF;
    return 0;
  }
  if (tlen <= 0) {
    for (;;) {
      int n = PollOnce(sock, events, -1);
      if (n < 0 && errno == EINTR) continue;
      return n > 0 ? 1 : 0;
    }
  }
  long long const deadline = NowSeconds() + tlen;
  for (;;) {
    long long left = deadline - NowSeconds();
    if (left < 0) left = 0;
    int n = PollOnce(sock, events, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) errno = ETIMEDOUT;
    return n > 0 ? 1 : 0;
  }
}

// A readiness wait that retries after EINTR with the full time each time:
// 1 ready, 0 time-out, -1 error.
int WaitFull(int sock, short events, int seconds) {
  for (;;) {
    int n = PollOnce(sock, events, seconds);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

}  // namespace

extern "C" {

int SSetFIONBIO(int sock, int on) {
  int value = on;
  return ioctl(sock, FIONBIO, &value);
}

int SConnect(int sock, sockaddr_in const* addr, int tlen) {
  if (addr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  auto const* a = reinterpret_cast<sockaddr const*>(addr);
  if (tlen <= 0) {
    for (;;) {
      int rc = connect(sock, a, sizeof *addr);
      if (rc < 0 && errno == EINTR) continue;
      return rc;
    }
  }
  if (SSetFIONBIO(sock, 1) < 0) return -1;
  int rc = connect(sock, a, sizeof *addr);
  if (rc < 0) {
    if (errno != EINPROGRESS && errno != EWOULDBLOCK) {
      int const saved = errno;
      shutdown(sock, SHUT_RDWR);
      SSetFIONBIO(sock, 0);
      errno = saved;
      return -1;
    }
    int const n = WaitFull(sock, POLLOUT, tlen);
    if (n == 0) {
      SSetFIONBIO(sock, 0);
      errno = ETIMEDOUT;
      return -2;
    }
    if (n < 0) return -1;
    int error = 0;
    socklen_t len = sizeof error;
    if (getsockopt(sock, SOL_SOCKET, SO_ERROR, &error, &len) < 0) error = errno;
    if (error != 0) {
      shutdown(sock, SHUT_RDWR);
      SSetFIONBIO(sock, 0);
      errno = error;
      return -1;
    }
  }
  if (SSetFIONBIO(sock, 0) < 0) {
    int const saved = errno;
    shutdown(sock, SHUT_RDWR);
    errno = saved;
    return -1;
  }
  return 0;
}

int SAccept(int sock, sockaddr_in* addr, int tlen) {
  if (addr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (tlen > 0) {
    int const n = WaitFull(sock, POLLIN, tlen);
    if (n == 0) {
      errno = ETIMEDOUT;
      return -2;
    }
    if (n < 0) return -1;
  }
  for (;;) {
    socklen_t len = sizeof *addr;
    int fd = accept4(sock, reinterpret_cast<sockaddr*>(addr), &len, SOCK_CLOEXEC);
    if (fd < 0 && errno == EINTR) continue;
    return fd;
  }
}

int SRead(int sock, void* buf, size_t size, int tlen, int flags) {
  if (buf == nullptr || size == 0 || tlen <= 0) {
    errno = EINVAL;
    return -1;
  }
  bool const whole = (flags & (kFullBufferRequired | kFullBufferRequiredExceptLast)) != 0;
  long long const deadline = NowSeconds() + tlen;
  char* const p = static_cast<char*>(buf);
  size_t got = 0;
  bool first = true;
  for (;;) {
    long long const left = deadline - NowSeconds();
    if (left < 0 || (left == 0 && !first)) {
      if (got > 0 && !whole) return static_cast<int>(got);
      errno = ETIMEDOUT;
      return -2;
    }
    if (!(first && (flags & kNoFirstSelect) != 0)) {
      int const n = WaitFull(sock, POLLIN, static_cast<int>(left > 0 ? left : 0));
      if (n == 0) {
        if (got > 0 && !whole) return static_cast<int>(got);
        errno = ETIMEDOUT;
        return -2;
      }
      if (n < 0) return -1;
    }
    first = false;
    ssize_t n = recv(sock, p + got, size - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) continue;
      return got > 0 ? static_cast<int>(got) : -1;
    }
    if (n == 0) return flags == 0 || !whole ? static_cast<int>(got) : 0;
    got += static_cast<size_t>(n);
    if (got == size || !whole) return static_cast<int>(got);
  }
}

int SWrite(int sock, void const* buf, size_t size, int tlen, int flags) {
  if (buf == nullptr || size == 0 || tlen <= 0) {
    errno = EINVAL;
    return -1;
  }
  long long const deadline = NowSeconds() + tlen;
  char const* const p = static_cast<char const*>(buf);
  size_t done = 0;
  bool first = true;
  while (done < size) {
    if (NowSeconds() > deadline) {
      if (done > 0) return static_cast<int>(done);
      errno = ETIMEDOUT;
      return -2;
    }
    if (!(first && (flags & kNoFirstSelect) != 0)) {
      int const n = WaitFull(sock, POLLOUT, tlen);
      if (n == 0) {
        if (done > 0) return static_cast<int>(done);
        errno = ETIMEDOUT;
        return -2;
      }
      if (n < 0) return -1;
    }
    first = false;
    // MSG_NOSIGNAL: a peer that went away is an error result, not SIGPIPE.
    // MSG_DONTWAIT: only what fits now, so a peer that stops reading cannot
    // hold the write beyond its time limit.
    ssize_t n = send(sock, p + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return done > 0 ? static_cast<int>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int SWaitUntilReadyForReading(int sock, int tlen) {
  return WaitReady(sock, POLLIN | POLLPRI, tlen);
}
int SWaitUntilReadyForWriting(int sock, int tlen) { return WaitReady(sock, POLLOUT, tlen); }

int InitSReadlineInfo(SocketLineReader* info, int fd, char* buf, size_t bufSize, int tlen,
                      int needLineEnd) {
  if (info == nullptr || fd < 0 || tlen <= 0) {
    errno = EINVAL;
    return -1;
  }
  info->ownsBuffer = 0;
  if (buf == nullptr) {
    if (bufSize < 512) bufSize = 512;
    buf = static_cast<char*>(std::malloc(bufSize));
    if (buf == nullptr) return -1;
    info->ownsBuffer = 1;
  }
  std::memset(buf, 0, bufSize);
  info->buf = buf;
  info->bufSize = bufSize;
  info->readCursor = info->readLimit = buf;
  info->curSize = 0;
  info->fd = fd;
  info->timeout = tlen;
  info->needLineEnd = needLineEnd;
  return 0;
}

void FlushSReadlineInfo(SocketLineReader* info) {
  if (info == nullptr) {
    errno = EINVAL;
    return;
  }
  if (info->buf != nullptr) std::memset(info->buf, 0, info->bufSize);
  info->readCursor = info->readLimit = info->buf;
  info->curSize = 0;
}

void DisposeSReadlineInfo(SocketLineReader* info) {
  if (info == nullptr) return;
  if (info->buf != nullptr) {
    std::memset(info->buf, 0, info->bufSize);
    if (info->ownsBuffer) std::free(info->buf);
  }
  std::memset(info, 0, sizeof *info);
  info->fd = -1;
}

int SReadline(SocketLineReader* info, char* line, size_t size) {
  if (info == nullptr || line == nullptr || size < 2 || info->buf == nullptr) {
    errno = EINVAL;
    return -1;
  }
  size_t used = 0;
  int illegal = 0;
  bool full = false;
  for (;;) {
    if (info->readCursor >= info->readLimit) {
      if (illegal > 1) break;
      int const n = SRead(info->fd, info->buf, info->bufSize, info->timeout, 0);
      if (n < 0) return n;
      if (n == 0) break;  // the end: what was collected is the last line
      info->curSize = n;
      info->readCursor = info->buf;
      info->readLimit = info->buf + n;
    }
    char const ch = *info->readCursor++;
    if (ch == '\r' || ch == '\0') {
      if (ch == '\0' || (info->readCursor < info->readLimit && *info->readCursor != '\n'))
        ++illegal;
      continue;
    }
    if (ch == '\n') {
      if (used < size - 1) line[used++] = '\n';
      break;
    }
    if (full) continue;  // dropping the rest of an over-long line
    line[used++] = ch;
    if (used >= size - 1) {
      if (!info->needLineEnd) break;
      full = true;
    }
  }
  if (info->needLineEnd && used == 0 && illegal > 0) line[used++] = '\n';
  line[used] = '\0';
  return static_cast<int>(used);
}

int SCloseSocket(int sock) { return close(sock); }

int SClose(int sock, int tlen) {
  if (sock < 0) {
    errno = EBADF;
    return -1;
  }
  linger l = {0, 0};
  socklen_t len = sizeof l;
  if (getsockopt(sock, SOL_SOCKET, SO_LINGER, &l, &len) < 0 || l.l_onoff == 0) return close(sock);
  // Lingering: the kernel's own limit bounds the close; no alarm signal,
  // whose process-wide state other threads would share.
  if (tlen > 0) {
    if (l.l_linger > tlen) {
      l.l_linger = tlen;
      setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
  } else {
    linger off = {0, 0};
    if (setsockopt(sock, SOL_SOCKET, SO_LINGER, &off, sizeof off) < 0) shutdown(sock, SHUT_RDWR);
  }
  int const rc = close(sock);
  return rc;
}

SioSignalHandler SSignal(int signal, SioSignalHandler handler) {
  struct sigaction action = {}, old = {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  if (sigaction(signal, &action, &old) < 0) return reinterpret_cast<SioSignalHandler>(-1);
  return old.sa_handler;
}

int GetSocketBufSize(int sock, size_t* recvBytes, size_t* sendBytes) {
  int rc = 0;
  if (recvBytes != nullptr) {
    int n = 0;
    socklen_t len = sizeof n;
    rc = getsockopt(sock, SOL_SOCKET, SO_RCVBUF, &n, &len);
    *recvBytes = rc == 0 ? static_cast<size_t>(n) : 0;
  }
  if (sendBytes != nullptr) {
    int n = 0;
    socklen_t len = sizeof n;
    rc = getsockopt(sock, SOL_SOCKET, SO_SNDBUF, &n, &len);
    *sendBytes = rc == 0 ? static_cast<size_t>(n) : 0;
  }
  return rc;
}

int SetSocketBufSize(int sock, size_t recvBytes, size_t sendBytes) {
  if (sendBytes != 0) {
    int n = static_cast<int>(sendBytes);
    if (setsockopt(sock, SOL_SOCKET, SO_SNDBUF, &n, sizeof n) < 0) return -1;
  }
  if (recvBytes != 0) {
    int n = static_cast<int>(recvBytes);
    if (setsockopt(sock, SOL_SOCKET, SO_RCVBUF, &n, sizeof n) < 0) return -1;
  }
  return 0;
}

namespace {
int GetIntOption(int sock, int level, int option) {
  int value = 0;
  socklen_t len = sizeof value;
  if (getsockopt(sock, level, option, &value, &len) < 0) return -1;
  return value;
}
int SetIntOption(int sock, int level, int option, int value) {
  return setsockopt(sock, level, option, &value, sizeof value);
}
}  // namespace

int GetSocketKeepAlive(int sock) { return GetIntOption(sock, SOL_SOCKET, SO_KEEPALIVE); }
int SetSocketKeepAlive(int sock, int on) {
  return SetIntOption(sock, SOL_SOCKET, SO_KEEPALIVE, on);
}
int GetSocketNagleAlgorithm(int sock) { return GetIntOption(sock, IPPROTO_TCP, TCP_NODELAY); }
int SetSocketNagleAlgorithm(int sock, int value) {
  return SetIntOption(sock, IPPROTO_TCP, TCP_NODELAY, value);
}
int GetSocketInlineOutOfBandData(int sock) { return GetIntOption(sock, SOL_SOCKET, SO_OOBINLINE); }
int SetSocketInlineOutOfBandData(int sock, int on) {
  return SetIntOption(sock, SOL_SOCKET, SO_OOBINLINE, on);
}
int GetSocketTypeOfService(int sock) { return GetIntOption(sock, IPPROTO_IP, IP_TOS); }
int SetSocketTypeOfService(int sock, int tos) {
  return SetIntOption(sock, IPPROTO_IP, IP_TOS, tos);
}

int GetSocketLinger(int sock, int* seconds) {
  linger l = {0, 0};
  socklen_t len = sizeof l;
  if (getsockopt(sock, SOL_SOCKET, SO_LINGER, &l, &len) < 0) return -1;
  if (seconds != nullptr) *seconds = l.l_linger;
  return l.l_onoff;
}

int SetSocketLinger(int sock, int on, int seconds) {
  linger l = {on, seconds};
  return setsockopt(sock, SOL_SOCKET, SO_LINGER, &l, sizeof l);
}

namespace {
unsigned int LookUpService(char const* name, char const* proto) {
  servent result;
  servent* found = nullptr;
  char scratch[1024];
  if (getservbyname_r(name, proto, &result, scratch, sizeof scratch, &found) != 0 ||
      found == nullptr)
    return 0;
  return ntohs(static_cast<uint16_t>(found->s_port));
}

bool LookUpPort(unsigned int port, char const* proto, char* buf, size_t bufSize) {
  servent result;
  servent* found = nullptr;
  char scratch[1024];
  if (getservbyport_r(static_cast<int>(htons(static_cast<uint16_t>(port))), proto, &result, scratch,
                      sizeof scratch, &found) != 0 ||
      found == nullptr)
    return false;
  Strncpy(buf, found->s_name, bufSize);
  return true;
}
}  // namespace

unsigned int ServiceNameToPortNumber(char const* name, int proto) {
  if (name == nullptr) return 0;
  if (std::isdigit(static_cast<unsigned char>(name[0])))
    return static_cast<unsigned int>(std::strtoul(name, nullptr, 10));
  char service[64];
  size_t n = 0;
  while (n < sizeof service - 1 &&
         (std::isalnum(static_cast<unsigned char>(name[n])) || name[n] == '-' || name[n] == '_'))
    ++n;
  std::memcpy(service, name, n);
  service[n] = '\0';
  unsigned int port = 0;
  if (proto == 0 || proto == 't') port = LookUpService(service, "tcp");
  if (port == 0 && (proto == 0 || proto == 'u')) port = LookUpService(service, "udp");
  return port;
}

int ServicePortNumberToName(unsigned int port, char* buf, size_t bufSize, int proto) {
  if ((proto == 0 || proto == 't') && LookUpPort(port, "tcp", buf, bufSize)) return 1;
  if ((proto == 0 || proto == 'u') && LookUpPort(port, "udp", buf, bufSize)) return 1;
  char number[16];
  std::snprintf(number, sizeof number, "%u", port);
  Strncpy(buf, number, bufSize);
  return 0;
}

void InetNtoA(char* dst, in_addr const* addr, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return;
  char text[INET_ADDRSTRLEN];
  if (addr == nullptr || inet_ntop(AF_INET, addr, text, sizeof text) == nullptr) {
    dst[0] = '\0';
    return;
  }
  Strncpy(dst, text, dstSize);
}

int GetHostByName(hostent* entry, char const* name, char* scratch, size_t scratchSize) {
  hostent* found = nullptr;
  int error = 0;
  if (entry != nullptr && name != nullptr && scratch != nullptr &&
      gethostbyname_r(name, entry, scratch, scratchSize, &found, &error) == 0 && found != nullptr)
    return 0;
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
  if (scratch != nullptr) std::memset(scratch, 0, scratchSize);
  return -1;
}

int GetHostByAddr(hostent* entry, void const* addr, int addrLen, int family, char* scratch,
                  size_t scratchSize) {
  hostent* found = nullptr;
  int error = 0;
  if (entry != nullptr && addr != nullptr && scratch != nullptr &&
      gethostbyaddr_r(addr, static_cast<socklen_t>(addrLen), family, entry, scratch, scratchSize,
                      &found, &error) == 0 &&
      found != nullptr)
    return 0;
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
  if (scratch != nullptr) std::memset(scratch, 0, scratchSize);
  return -1;
}

int GetHostEntry(hostent* entry, char const* host, in_addr* address, char* scratch,
                 size_t scratchSize) {
  if (entry == nullptr || host == nullptr || address == nullptr) return -1;
  in_addr numeric;
  if (inet_pton(AF_INET, host, &numeric) != 1) {
    address->s_addr = 0xFFFFFFFFu;
    if (GetHostByName(entry, host, scratch, scratchSize) < 0) return -1;
  } else if (GetHostByAddr(entry, &numeric, sizeof numeric, AF_INET, scratch, scratchSize) < 0) {
    *address = numeric;
    return -1;
  }
  if (entry->h_addrtype != AF_INET || entry->h_addr_list == nullptr ||
      entry->h_addr_list[0] == nullptr)
    return -1;
  std::memcpy(address, entry->h_addr_list[0], sizeof *address);
  return 0;
}

int AddrStrToAddr(char const* text, sockaddr_in* addr, int ftpServicePort) {
  if (text == nullptr || addr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  char s[128];
  Strncpy(s, text, sizeof s);
  std::memset(addr, 0, sizeof *addr);
  char host[128] = "";
  int port = -1;
  char* schemeEnd = std::strstr(s, "://");
  char* colon = std::strchr(s, ':');
  char* at = std::strchr(s, '@');
  if (schemeEnd != nullptr && schemeEnd == colon) {
    *schemeEnd = '\0';
    char const* h = schemeEnd + 3;
    size_t n = 0;
    while (n < sizeof host - 1 &&
           (std::isalnum(static_cast<unsigned char>(h[n])) || h[n] == '.' || h[n] == '-'))
      ++n;
    std::memcpy(host, h, n);
    host[n] = '\0';
    if (h[n] == ':' && std::isdigit(static_cast<unsigned char>(h[n + 1])))
      port = std::atoi(h + n + 1);
    else
      port = static_cast<int>(ServiceNameToPortNumber(s, 0));
  } else if (colon != nullptr) {
    *colon = '\0';
    Strncpy(host, s, sizeof host);
    port = static_cast<int>(ServiceNameToPortNumber(colon + 1, 0));
  } else if (at != nullptr && std::isdigit(static_cast<unsigned char>(s[0]))) {
    *at = '\0';
    port = std::atoi(s);
    Strncpy(host, at + 1, sizeof host);
  } else {
    Strncpy(host, s, sizeof host);
    if (ftpServicePort < 1) {
      errno = EADDRNOTAVAIL;
      return -4;
    }
    port = ftpServicePort;
  }
  if (port < 1) {
    errno = EADDRNOTAVAIL;
    return -4;
  }
  addr->sin_family = AF_INET;
  addr->sin_port = htons(static_cast<uint16_t>(port));
  if (inet_pton(AF_INET, host, &addr->sin_addr) == 1) return 0;
  hostent entry;
  char scratch[2048];
  errno = 0;
  if (GetHostByName(&entry, host, scratch, sizeof scratch) < 0 || entry.h_addrtype != AF_INET) {
    if (errno == 0) errno = ENOENT;
    return -5;
  }
  std::memcpy(&addr->sin_addr, entry.h_addr_list[0], sizeof addr->sin_addr);
  return 0;
}

char* AddrToAddrStr(char* dst, size_t dstSize, sockaddr_in const* addr, int useDNS,
                    char const* format) {
  if (dst == nullptr || dstSize == 0) return dst;
  dst[0] = '\0';
  if (addr == nullptr) return dst;
  char host[256];
  InetNtoA(host, &addr->sin_addr, sizeof host);
  if (useDNS) {
    hostent entry;
    char scratch[2048];
    if (GetHostByAddr(&entry, &addr->sin_addr, sizeof addr->sin_addr, AF_INET, scratch,
                      sizeof scratch) == 0 &&
        entry.h_name != nullptr)
      Strncpy(host, entry.h_name, sizeof host);
  }
  unsigned int const port = ntohs(addr->sin_port);
  if (format == nullptr || format[0] == '\0') format = "%h:%p";
  size_t at = 0;
  auto put = [&](char const* text) {
    for (; *text != '\0' && at < dstSize - 1; ++text) dst[at++] = *text;
  };
  for (char const* f = format; *f != '\0' && at < dstSize - 1; ++f) {
    if (*f != '%') {
      dst[at++] = *f;
      continue;
    }
    ++f;
    if (*f == '\0') break;
    char piece[64];
    switch (*f) {
      case 'h': put(host); break;
      case 'p':
        std::snprintf(piece, sizeof piece, "%u", port);
        put(piece);
        break;
      case 's': ServicePortNumberToName(port, piece, sizeof piece, 0), put(piece); break;
      case 't': ServicePortNumberToName(port, piece, sizeof piece, 't'), put(piece); break;
      case 'u': ServicePortNumberToName(port, piece, sizeof piece, 'u'), put(piece); break;
      default: dst[at++] = *f; break;
    }
  }
  dst[at] = '\0';
  return dst;
}

namespace {
bool HasInnerDot(char const* name) {
  char const* dot = name != nullptr ? std::strchr(name, '.') : nullptr;
  return dot != nullptr && dot[1] != '\0';
}

// The first word of a "domain" (or else "search") line of resolv.conf.
bool DomainFromResolvConf(char const* key, char* domain, size_t size) {
  FILE* f = std::fopen("/etc/resolv.conf", "r");
  if (f == nullptr) return false;
  char line[256];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f) != nullptr) {
    if (!std::isalpha(static_cast<unsigned char>(line[0]))) continue;
    char* cursor = nullptr;
    char* word = strtokc(line, " \t\r\n", &cursor);
    if (word == nullptr || std::strcmp(word, key) != 0) continue;
    char* value = strtokc(nullptr, " \t\r\n", &cursor);
    if (value == nullptr) continue;
    Strncpy(domain, value, size < 128 ? size : 128);
    found = true;
  }
  std::fclose(f);
  return found;
}
}  // namespace

int GetOurHostName(char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return -1;
  std::memset(dst, 0, dstSize);
  if (gethostname(dst, dstSize) < 0 || dst[0] == '\0') {
    std::memset(dst, 0, dstSize);
    return -1;
  }
  if (std::strchr(dst, '.') != nullptr) return 2;
  hostent entry;
  char scratch[4096];
  if (GetHostByName(&entry, dst, scratch, sizeof scratch) == 0) {
    if (HasInnerDot(entry.h_name)) {
      Strncpy(dst, entry.h_name, dstSize);
      return 3;
    }
    for (char** alias = entry.h_aliases; alias != nullptr && *alias != nullptr; ++alias)
      if (HasInnerDot(*alias)) {
        Strncpy(dst, *alias, dstSize);
        return 4;
      }
    if (entry.h_addr_list != nullptr && entry.h_addr_list[0] != nullptr) {
      in_addr first;
      std::memcpy(&first, entry.h_addr_list[0], sizeof first);
      hostent back;
      char scratch2[4096];
      if (GetHostByAddr(&back, &first, sizeof first, AF_INET, scratch2, sizeof scratch2) == 0) {
        if (HasInnerDot(back.h_name)) {
          Strncpy(dst, back.h_name, dstSize);
          return 5;
        }
        for (char** alias = back.h_aliases; alias != nullptr && *alias != nullptr; ++alias)
          if (HasInnerDot(*alias)) {
            Strncpy(dst, *alias, dstSize);
            return 6;
          }
      }
    }
  }
  char domain[128];
  int result = -2;
  if (DomainFromResolvConf("domain", domain, sizeof domain))
    result = 9;
  else if (DomainFromResolvConf("search", domain, sizeof domain))
    result = 10;
  if (result < 0) {
    std::memset(dst, 0, dstSize);
    return result;
  }
  size_t n = std::strlen(domain);
  if (n > 0 && domain[n - 1] == '.') domain[--n] = '\0';
  if (domain[0] != '.') Strncat(dst, ".", dstSize);
  Strncat(dst, domain, dstSize);
  if (std::strlen(dst) >= dstSize - 1) {
    std::memset(dst, 0, dstSize);
    return -3;
  }
  return result;
}

}  // extern "C"
