// The FTP client's socket layer: connect and accept within a time limit.
#include "file/ftp/FtpSocket.h"

#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpStrings.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/Sockets.h"

namespace sockets = platform::sockets;

namespace {

// Whole seconds from the monotonic clock, so a change of the wall clock neither stretches nor cuts
// a deadline. The fraction is dropped, so a limit computed from two readings can be off by up to a
// second.
long long NowSeconds() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec);
}

// One wait of at most `seconds` (negative: no limit); the poll result.
int PollOnce(int sock, short events, int seconds) {
  return sockets::WaitReady(sock, events, seconds < 0 ? -1 : seconds * 1000);
}

// Waits for one of `events` and gives 1 when the socket is ready, 0 otherwise. Time-out and
// failure share the 0, so a caller tells them apart by errno, which is ETIMEDOUT after a time-out.
// A tlen of 0 or less waits without limit. Unlike WaitFull, an interrupted wait resumes with only
// the time that is left.
int WaitUntil(int sock, short events, int tlen) {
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
    // PollOnce takes a negative value as "no limit", so a deadline already passed must become 0,
    // one last look, or the wait could hang for good.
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

int SSetFIONBIO(int sock, int on) { return sockets::SetNonBlocking(sock, on != 0) ? 0 : -1; }

// Gives 0 when connected, -1 on error and -2 on time-out. A positive tlen is kept by connecting in
// non-blocking mode and waiting for the socket to turn writable; otherwise this is a plain
// blocking connect. The descriptor is never closed here, whatever the result, so that stays with
// the caller.
int SConnect(int sock, sockaddr_in const* addr, int tlen) {
  if (addr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (tlen <= 0) return sockets::Connect(sock, addr, sizeof *addr);
  if (SSetFIONBIO(sock, 1) < 0) return -1;
  int rc = sockets::Connect(sock, addr, sizeof *addr);
  if (rc < 0) {
    if (errno != EINPROGRESS && errno != EWOULDBLOCK) {
      // Shutdown and the mode change can overwrite errno, so the connect's own error is kept aside
      // and put back for the caller.
      int const saved = errno;
      sockets::Shutdown(sock, sockets::kStopBoth);
      SSetFIONBIO(sock, 0);
      errno = saved;
      return -1;
    }
    int const n = WaitFull(sock, sockets::kWritable, tlen);
    if (n == 0) {
      SSetFIONBIO(sock, 0);
      errno = ETIMEDOUT;
      return -2;
    }
    if (n < 0) return -1;
    // A socket turns writable when the connect has failed as well as when it has succeeded; only
    // the pending error tells which, and it becomes errno below.
    int const error = sockets::PendingError(sock);
    if (error != 0) {
      sockets::Shutdown(sock, sockets::kStopBoth);
      SSetFIONBIO(sock, 0);
      errno = error;
      return -1;
    }
  }
  // SRead and SWrite callers get the socket back in blocking mode. If that cannot be restored, the
  // connection is given up although it was made.
  if (SSetFIONBIO(sock, 0) < 0) {
    int const saved = errno;
    sockets::Shutdown(sock, sockets::kStopBoth);
    errno = saved;
    return -1;
  }
  return 0;
}

// Gives the new descriptor, -1 on error or -2 when no client came within tlen seconds. With tlen
// of 0 or less there is no wait beforehand, and on a blocking socket Accept itself waits as long
// as it takes.
int SAccept(int sock, sockaddr_in* addr, int tlen) {
  if (addr == nullptr) {
    errno = EINVAL;
    return -1;
  }
  if (tlen > 0) {
    int const n = WaitFull(sock, sockets::kReadable, tlen);
    if (n == 0) {
      errno = ETIMEDOUT;
      return -2;
    }
    if (n < 0) return -1;
  }
  for (;;) {
    // Accept writes the real address length back through this variable, so it is set afresh for
    // each retry.
    size_t len = sizeof *addr;
    int fd = sockets::Accept(sock, addr, &len);
    if (fd < 0 && errno == EINTR) continue;
    return fd;
  }
}

// Reads up to `size` bytes and gives the count, 0 at the end of the stream, -1 on error or -2 on
// time-out. Without a full-buffer flag the first receive that brings data ends the call. With one,
// receives are added up: for a size of 512, pieces of 300 and 212 bytes give one result of 512.
// tlen must be positive, as there is no unlimited read here.
int SRead(int sock, void* buf, size_t size, int tlen, int flags) {
  if (buf == nullptr || size == 0 || tlen <= 0) {
    errno = EINVAL;
    return -1;
  }
  bool const whole = (flags & (kFullBufferRequired | kFullBufferRequiredExceptLast)) != 0;
  // One deadline covers the whole call, so data trickling in does not renew the time limit.
  long long const deadline = NowSeconds() + tlen;
  char* const p = static_cast<char*>(buf);
  size_t got = 0;
  bool first = true;
  for (;;) {
    long long const left = deadline - NowSeconds();
    // The first pass is let through with 0 seconds left. With tlen 1 the clock may tick over
    // between the two readings, and the socket still deserves one look before a time-out is
    // reported.
    if (left < 0 || (left == 0 && !first)) {
      if (got > 0 && !whole) return static_cast<int>(got);
      errno = ETIMEDOUT;
      return -2;
    }
    // With kNoFirstSelect the first receive goes ahead without a wait, which saves a poll when the
    // caller expects data to be there. Every later pass waits.
    if (!(first && (flags & kNoFirstSelect) != 0)) {
      int const n = WaitFull(sock, sockets::kReadable, static_cast<int>(left > 0 ? left : 0));
      if (n == 0) {
        if (got > 0 && !whole) return static_cast<int>(got);
        errno = ETIMEDOUT;
        return -2;
      }
      if (n < 0) return -1;
    }
    first = false;
    ssize_t n = sockets::Receive(sock, p + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Readiness can prove false by the time of the receive. `first` is already cleared, so the
      // next pass waits again and does not spin.
      if (errno == EAGAIN) continue;
      // Bytes that arrived before the error are handed over as a short count; -1 is given only
      // when there are none.
      return got > 0 ? static_cast<int>(got) : -1;
    }
    if (n == 0) return flags == 0 || !whole ? static_cast<int>(got) : 0;
    got += static_cast<size_t>(n);
    if (got == size || !whole) return static_cast<int>(got);
  }
}

// Sends until all `size` bytes are handed to the kernel. A time-out or send error after some
// progress gives the short count, so callers must compare the result with `size`; -2 or -1 comes
// back from these only when nothing was sent. Success means the kernel took the bytes, not that
// the peer has read them.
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
      int const n = WaitFull(sock, sockets::kWritable, tlen);
      if (n == 0) {
        if (done > 0) return static_cast<int>(done);
        errno = ETIMEDOUT;
        return -2;
      }
      if (n < 0) return -1;
    }
    first = false;
    // A peer that went away is an error result, not a signal; only what
    // fits now goes, so a peer that stops reading cannot hold the write
    // beyond its time limit.
    ssize_t n = sockets::Send(sock, p + done, size - done, sockets::kDontWait);
    if (n < 0) {
      // EAGAIN means that the send buffer has no room at the moment. The loop returns to the wait
      // for writability with `done` unchanged, so no byte is skipped or sent twice.
      if (errno == EINTR || errno == EAGAIN) continue;
      return done > 0 ? static_cast<int>(done) : -1;
    }
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

// Urgent data counts as readable too, so out-of-band bytes also end the wait. The result is
// WaitUntil's 1 or 0, and a tlen of 0 or less means no limit, where SRead would refuse it.
int SWaitUntilReadyForReading(int sock, int tlen) {
  return WaitUntil(sock, sockets::kReadable | sockets::kUrgent, tlen);
}
int SWaitUntilReadyForWriting(int sock, int tlen) {
  return WaitUntil(sock, sockets::kWritable, tlen);
}

// Sets up a reader over `fd`. A null buf makes it allocate its own buffer, which
// DisposeSReadlineInfo frees; a buffer passed in stays the caller's and must outlive the reader.
// The tlen given here limits each refill, not each line.
int InitSReadlineInfo(SocketLineReader* info, int fd, char* buf, size_t bufSize, int tlen,
                      int needLineEnd) {
  if (info == nullptr || fd < 0 || tlen <= 0) {
    errno = EINVAL;
    return -1;
  }
  info->ownsBuffer = 0;
  if (buf == nullptr) {
    // The minimum of 512 applies only to an allocated buffer; the size of a caller's buffer is
    // taken as given, since it cannot be enlarged here.
    if (bufSize < 512) bufSize = 512;
    buf = static_cast<char*>(std::malloc(bufSize));
    if (buf == nullptr) return -1;
    info->ownsBuffer = 1;
  }
  std::memset(buf, 0, bufSize);
  info->buf = buf;
  info->bufSize = bufSize;
  // Equal cursors mean an empty buffer, so the first SReadline starts with a refill.
  info->readCursor = info->readLimit = buf;
  info->curSize = 0;
  info->fd = fd;
  info->timeout = tlen;
  info->needLineEnd = needLineEnd;
  return 0;
}

// Throws away what was read ahead but not yet returned as lines. Descriptor, time limit and buffer
// stay, so reading can go on; bytes still waiting in the kernel are not touched.
void FlushSReadlineInfo(SocketLineReader* info) {
  if (info == nullptr) {
    errno = EINVAL;
    return;
  }
  if (info->buf != nullptr) std::memset(info->buf, 0, info->bufSize);
  info->readCursor = info->readLimit = info->buf;
  info->curSize = 0;
}

// Wipes the buffer, frees it if the reader allocated it, and leaves the descriptor open for its
// owner to close. The cleared `buf` makes a second call harmless and makes a later SReadline fail
// with EINVAL.
void DisposeSReadlineInfo(SocketLineReader* info) {
  if (info == nullptr) return;
  if (info->buf != nullptr) {
    std::memset(info->buf, 0, info->bufSize);
    if (info->ownsBuffer) std::free(info->buf);
  }
  std::memset(info, 0, sizeof *info);
  // Zero is a valid descriptor number, so the cleared structure needs -1 to refer to no socket.
  info->fd = -1;
}

// Copies one line from the buffer into `line`, refilling through SRead when it runs dry, and gives
// its length with the line feed counted. "220 ok\r\n" comes out as "220 ok\n" with result 7. Zero
// means the end of the stream, and SRead's -1 or -2 is passed on. What follows the line feed stays
// buffered for the next call, so direct reads from the same socket would miss it.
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
      // After more than one stray byte, a drained buffer ends the line: it does not wait for a
      // line feed that may never come.
      if (illegal > 1) break;
      int const n = SRead(info->fd, info->buf, info->bufSize, info->timeout, 0);
      if (n < 0) return n;
      if (n == 0) break;  // the end: what was collected is the last line
      info->curSize = n;
      info->readCursor = info->buf;
      info->readLimit = info->buf + n;
    }
    char const ch = *info->readCursor++;
    // Carriage returns and NULs are never copied. A NUL counts as stray, and so does a carriage
    // return followed by something other than a line feed. One that is the last byte in the buffer
    // is not counted, because its successor has not been read yet.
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
    // One place is kept for the terminating NUL. With size 5 and input "abcdef\n" the line is
    // "abcd" either way. If needLineEnd is 0, the next call gives "ef\n"; otherwise "ef" is
    // dropped and the line feed consumed, so the next call starts on a fresh line.
    if (used >= size - 1) {
      if (!info->needLineEnd) break;
      full = true;
    }
  }
  // A line made up only of stray bytes would otherwise give 0, which callers take for the end of
  // the stream.
  if (info->needLineEnd && used == 0 && illegal > 0) line[used++] = '\n';
  line[used] = '\0';
  return static_cast<int>(used);
}

int SCloseSocket(int sock) { return sockets::Close(sock) ? 0 : -1; }

// Closes the socket while bounding how long unsent data may hold up the close. Only a socket with
// linger switched on needs this; for others it is a plain close.
int SClose(int sock, int tlen) {
  if (sock < 0) {
    errno = EBADF;
    return -1;
  }
  bool lingers = false;
  int seconds = 0;
  if (!sockets::GetLinger(sock, &lingers, &seconds) || !lingers) return SCloseSocket(sock);
  // Lingering: the kernel's own limit bounds the close; no alarm signal,
  // whose process-wide state other threads would share.
  if (tlen > 0) {
    // The linger time is only ever shortened: 30 seconds with tlen 10 becomes 10, while 5 stays 5.
    // With tlen of 0 or less the branch below switches lingering off, and stops both directions if
    // that fails.
    if (seconds > tlen) sockets::SetLinger(sock, true, tlen);
  } else if (!sockets::SetLinger(sock, false, 0)) {
    sockets::Shutdown(sock, sockets::kStopBoth);
  }
  return SCloseSocket(sock);
}

// Gives the handler that was in place before. Failure is the pointer value -1, not null, so test
// for that value.
SioSignalHandler SSignal(int signal, SioSignalHandler handler) {
  platform::process::SignalHandler old = nullptr;
  if (!platform::process::SetSignalHandler(signal, handler, &old))
    return reinterpret_cast<SioSignalHandler>(-1);
  return old;
}

// Either pointer may be null to leave out that size. A size that cannot be read is stored as 0.
int GetSocketBufSize(int sock, size_t* recvBytes, size_t* sendBytes) {
  int rc = 0;
  if (recvBytes != nullptr) {
    int n = 0;
    rc = sockets::GetOption(sock, sockets::kReceiveBuffer, &n) ? 0 : -1;
    *recvBytes = rc == 0 ? static_cast<size_t>(n) : 0;
  }
  if (sendBytes != nullptr) {
    int n = 0;
    rc = sockets::GetOption(sock, sockets::kSendBuffer, &n) ? 0 : -1;
    *sendBytes = rc == 0 ? static_cast<size_t>(n) : 0;
  }
  return rc;
}

// A size of 0 leaves that buffer as it is. The send buffer is set first, so a failure on the
// receive buffer returns -1 with the new send size already in force.
int SetSocketBufSize(int sock, size_t recvBytes, size_t sendBytes) {
  if (sendBytes != 0 &&
      !sockets::SetOption(sock, sockets::kSendBuffer, static_cast<int>(sendBytes)))
    return -1;
  if (recvBytes != 0 &&
      !sockets::SetOption(sock, sockets::kReceiveBuffer, static_cast<int>(recvBytes)))
    return -1;
  return 0;
}

namespace {
// Option values share the result with the error code: -1 means that the query failed.
int GetIntOption(int sock, sockets::Option option) {
  int value = 0;
  return sockets::GetOption(sock, option, &value) ? value : -1;
}
int SetIntOption(int sock, sockets::Option option, int value) {
  return sockets::SetOption(sock, option, value) ? 0 : -1;
}
}  // namespace

int GetSocketKeepAlive(int sock) { return GetIntOption(sock, sockets::kKeepAlive); }
int SetSocketKeepAlive(int sock, int on) { return SetIntOption(sock, sockets::kKeepAlive, on); }
// The value is that of the no-delay option, so nonzero means that Nagle's algorithm is off. The
// setter below takes its value in the same sense.
int GetSocketNagleAlgorithm(int sock) { return GetIntOption(sock, sockets::kNoDelay); }
int SetSocketNagleAlgorithm(int sock, int value) {
  return SetIntOption(sock, sockets::kNoDelay, value);
}
int GetSocketInlineOutOfBandData(int sock) { return GetIntOption(sock, sockets::kInlineUrgent); }
int SetSocketInlineOutOfBandData(int sock, int on) {
  return SetIntOption(sock, sockets::kInlineUrgent, on);
}
int GetSocketTypeOfService(int sock) { return GetIntOption(sock, sockets::kTypeOfService); }
int SetSocketTypeOfService(int sock, int tos) {
  return SetIntOption(sock, sockets::kTypeOfService, tos);
}

// Gives 1 if lingering is on, 0 if off and -1 on error. `seconds` may be null, and is filled in
// even when lingering is off.
int GetSocketLinger(int sock, int* seconds) {
  bool on = false;
  int s = 0;
  if (!sockets::GetLinger(sock, &on, &s)) return -1;
  if (seconds != nullptr) *seconds = s;
  return on ? 1 : 0;
}

int SetSocketLinger(int sock, int on, int seconds) {
  return sockets::SetLinger(sock, on != 0, seconds) ? 0 : -1;
}

namespace {
unsigned int LookUpService(char const* name, char const* proto) {
  return sockets::ServicePort(name, proto);
}

// On false, `buf` is left untouched, so ServicePortNumberToName can try the next protocol or fall
// back to the number.
bool LookUpPort(unsigned int port, char const* proto, char* buf, size_t bufSize) {
  std::string const name = sockets::ServiceName(port, proto);
  if (name.empty()) return false;
  Strncpy(buf, name.c_str(), bufSize);
  return true;
}
}  // namespace

// Takes a service name or a decimal number and gives the port in host order, or 0 if unknown. A
// proto of 't' or 'u' limits the lookup to TCP or UDP; 0 tries TCP first, then UDP. Text starting
// with a digit is converted without any lookup.
unsigned int ServiceNameToPortNumber(char const* name, int proto) {
  if (name == nullptr) return 0;
  if (std::isdigit(static_cast<unsigned char>(name[0])))
    return static_cast<unsigned int>(std::strtoul(name, nullptr, 10));
  char service[64];
  size_t n = 0;
  // The name ends at the first character that cannot belong to it, so "ftp/tcp" is looked up as
  // "ftp". At most 63 characters are taken, which leaves room for the NUL.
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

// Fills `buf` in either case: result 1 means a service name was found, 0 that it holds the port in
// decimal. AddrToAddrStr relies on this and ignores the result.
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
  std::string const text = addr != nullptr ? sockets::Dotted(addr->s_addr) : std::string();
  if (text.empty()) {
    dst[0] = '\0';
    return;
  }
  Strncpy(dst, text.c_str(), dstSize);
}

int GetHostByName(hostent* entry, char const* name, char* scratch, size_t scratchSize) {
  if (entry != nullptr && name != nullptr && scratch != nullptr &&
      sockets::HostEntryByName(entry, name, scratch, scratchSize))
    return 0;
  // A failed lookup leaves zeroed structures, so no stale pointer from an earlier use of `entry`
  // can be followed.
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
  if (scratch != nullptr) std::memset(scratch, 0, scratchSize);
  return -1;
}

int GetHostByAddr(hostent* entry, void const* addr, int addrLen, int family, char* scratch,
                  size_t scratchSize) {
  if (entry != nullptr && addr != nullptr && scratch != nullptr &&
      sockets::HostEntryByAddress(entry, addr, addrLen, family, scratch, scratchSize))
    return 0;
  if (entry != nullptr) std::memset(entry, 0, sizeof *entry);
  if (scratch != nullptr) std::memset(scratch, 0, scratchSize);
  return -1;
}

// Resolves a dotted address or a host name into both `entry` and `address`. Dotted text is looked
// up in reverse to fill the entry; anything else goes through a name lookup.
int GetHostEntry(hostent* entry, char const* host, in_addr* address, char* scratch,
                 size_t scratchSize) {
  if (entry == nullptr || host == nullptr || address == nullptr) return -1;
  in_addr numeric;
  if (!sockets::ParseDotted(host, &numeric.s_addr)) {
    // All bits set marks "no address" and stays there if the name lookup fails. For dotted text
    // the parsed address is stored even though a failed reverse lookup gives -1, so the caller can
    // still use it.
    address->s_addr = 0xFFFFFFFFu;
    if (GetHostByName(entry, host, scratch, scratchSize) < 0) return -1;
  } else if (GetHostByAddr(entry, &numeric, sizeof numeric, sockets::IPv4Family(), scratch,
                           scratchSize) < 0) {
    *address = numeric;
    return -1;
  }
  // The copy below takes exactly the size of an in_addr, so an entry of another family or without
  // addresses must be turned away first.
  if (entry->h_addrtype != sockets::IPv4Family() || entry->h_addr_list == nullptr ||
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
  // The separators are overwritten with NULs below, so the parsing works on a copy.
  Strncpy(s, text, sizeof s);
  std::memset(addr, 0, sizeof *addr);
  char host[128] = "";
  int port = -1;
  char* schemeEnd = std::strstr(s, "://");
  char* colon = std::strchr(s, ':');
  char* at = std::strchr(s, '@');
  // Only when the first colon is the one in "://" does the text start with a scheme; this must be
  // tested before the plain "host:port" form, which also contains a colon.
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
    // The part after the colon may be a number or a service name, as in "host:2121" or "host:ftp".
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
  // An unknown service name arrives here as port 0.
  if (port < 1) {
    errno = EADDRNOTAVAIL;
    return -4;
  }
  addr->sin_family = sockets::IPv4Family();
  addr->sin_port = sockets::NetworkOrder16(static_cast<uint16_t>(port));
  // A dotted address is complete at this point and needs no name lookup.
  if (sockets::ParseDotted(host, &addr->sin_addr.s_addr)) return 0;
  hostent entry;
  char scratch[2048];
  // Cleared so that the code after a failed lookup can tell whether the lookup set an error; if
  // not, ENOENT stands in.
  errno = 0;
  if (GetHostByName(&entry, host, scratch, sizeof scratch) < 0 ||
      entry.h_addrtype != sockets::IPv4Family()) {
    if (errno == 0) errno = ENOENT;
    return -5;
  }
  std::memcpy(&addr->sin_addr, entry.h_addr_list[0], sizeof addr->sin_addr);
  return 0;
}

// Expands `format` into `dst` and returns `dst`. %h is the host, %p the port number, and %s, %t
// and %u the service name for either protocol, TCP or UDP. Text that does not fit is cut, and the
// result is terminated whenever dstSize is not 0.
char* AddrToAddrStr(char* dst, size_t dstSize, sockaddr_in const* addr, int useDNS,
                    char const* format) {
  if (dst == nullptr || dstSize == 0) return dst;
  dst[0] = '\0';
  if (addr == nullptr) return dst;
  char host[256];
  // The dotted form goes in first, so it remains when the reverse lookup fails or yields no name.
  InetNtoA(host, &addr->sin_addr, sizeof host);
  if (useDNS) {
    hostent entry;
    char scratch[2048];
    if (GetHostByAddr(&entry, &addr->sin_addr, sizeof addr->sin_addr, sockets::IPv4Family(),
                      scratch, sizeof scratch) == 0 &&
        entry.h_name != nullptr)
      Strncpy(host, entry.h_name, sizeof host);
  }
  unsigned int const port = sockets::HostOrder16(addr->sin_port);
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
      // An unknown letter stands for itself, so "%%" gives one percent sign. The loop test has
      // already ensured room for this character.
      default: dst[at++] = *f; break;
    }
  }
  dst[at] = '\0';
  return dst;
}

namespace {
// True only if something follows the first dot: "box.example" passes, while "box", "box." and null
// do not.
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
    // Skips blank lines and comments, which do not begin with a letter.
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

// Looks for a fully qualified name, from the cheapest source to the last resort, and reports which
// one answered: 2 own name, 3 canonical name, 4 alias, 5 and 6 the same two from a reverse lookup,
// 9 and 10 the "domain" and "search" lines of resolv.conf. Negative results leave `dst` zeroed: -1
// for no usable own name, -2 for no domain, -3 for too little room.
int GetOurHostName(char* dst, size_t dstSize) {
  if (dst == nullptr || dstSize == 0) return -1;
  std::memset(dst, 0, dstSize);
  std::string const own = platform::process::HostName();
  if (own.empty() || own.size() >= dstSize) {
    std::memset(dst, 0, dstSize);
    return -1;
  }
  Strncpy(dst, own.c_str(), dstSize);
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
    // If the forward lookup gave only short names, the first address is looked up in reverse, as
    // that record may carry the full name.
    if (entry.h_addr_list != nullptr && entry.h_addr_list[0] != nullptr) {
      in_addr first;
      std::memcpy(&first, entry.h_addr_list[0], sizeof first);
      hostent back;
      char scratch2[4096];
      if (GetHostByAddr(&back, &first, sizeof first, sockets::IPv4Family(), scratch2,
                        sizeof scratch2) == 0) {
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
  // A trailing root dot is removed and a joining dot added only where the domain lacks one: "box"
  // with "example.org." becomes "box.example.org".
  if (n > 0 && domain[n - 1] == '.') domain[--n] = '\0';
  if (domain[0] != '.') Strncat(dst, ".", dstSize);
  Strncat(dst, domain, dstSize);
  // A name that fills the buffer to its last usable place is treated as cut off. With dstSize 16,
  // the 15 characters of "box.example.org" are refused; 17 is enough.
  if (std::strlen(dst) >= dstSize - 1) {
    std::memset(dst, 0, dstSize);
    return -3;
  }
  return result;
}

}  // extern "C"
