// The control connection: connecting with redialling, commands and replies,
// login, the server's features, closing; and the library's debug output.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "RTXDebug.h"
#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"

namespace {

constexpr char kDefaultAnonymousPassword[] = "morvu@";

// Real-time milliseconds since an arbitrary start.
long long NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Connects within timeoutSeconds; 0, or -1 with errno set.
int ConnectWithin(int fd, sockaddr_in const& address, unsigned timeoutSeconds) {
  int const flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
  if (rc < 0 && errno == EINPROGRESS) {
    pollfd p = {fd, POLLOUT, 0};
    long long const deadline = NowMs() + static_cast<long long>(timeoutSeconds) * 1000;
    for (;;) {
      long long left = deadline - NowMs();
      if (left < 0) left = 0;
      int n = poll(&p, 1, static_cast<int>(left));
      if (n < 0 && errno == EINTR) continue;
      if (n == 0) {
        errno = ETIMEDOUT;
        rc = -1;
      } else if (n < 0) {
        rc = -1;
      } else {
        int error = 0;
        socklen_t len = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
        rc = error == 0 ? 0 : -1;
        if (error != 0) errno = error;
      }
      break;
    }
  }
  int const saved = errno;
  fcntl(fd, F_SETFL, flags);
  errno = saved;
  return rc;
}

void SetBufferSizes(int fd, uint32_t recvBytes, uint32_t sendBytes) {
  if (recvBytes != 0) {
    int n = static_cast<int>(recvBytes);
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
  }
  if (sendBytes != 0) {
    int n = static_cast<int>(sendBytes);
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);
  }
}

// One line of the control connection into line (at most size - 1
// characters and the line feed; the rest of a longer line is dropped and
// *cut set). The length, 0 at the end of the stream, -2 on time-out, -1 on a
// read error.
int ReadControlLine(FtpConnectionRecord* c, char* line, int size, unsigned timeoutSeconds,
                    bool* cut) {
  int used = 0;
  bool dropping = false;
  *cut = false;
  long long const deadline = NowMs() + static_cast<long long>(timeoutSeconds) * 1000;
  for (;;) {
    while (c->controlLineStart < c->controlLineEnd) {
      char const ch = c->controlLineBuffer[c->controlLineStart++];
      if (ch == '\r') continue;
      if (!dropping) {
        if (used < size - 1) {
          line[used++] = ch;
        } else if (ch != '\n') {
          dropping = true;  // too long: the rest of the line is lost
          *cut = true;
        }
      }
      if (ch == '\n') {
        line[used] = '\0';
        return used;
      }
    }
    c->controlLineStart = c->controlLineEnd = 0;
    pollfd p = {c->controlReadSocket, POLLIN, 0};
    long long left = deadline - NowMs();
    if (left < 0) left = 0;
    int n = poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) return -2;
    if (n < 0) return -1;
    ssize_t got = recv(c->controlReadSocket, c->controlLineBuffer, sizeof c->controlLineBuffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) {
      line[used] = '\0';
      return used;  // a last line without its line feed, or the end
    }
    c->controlLineEnd = static_cast<int32_t>(got);
  }
}

void AddLine(FtpReply* reply, char const* text) {
  char** lines =
      static_cast<char**>(std::realloc(reply->lines, sizeof(char*) * (reply->lineCount + 1)));
  if (lines == nullptr) return;
  reply->lines = lines;
  reply->lines[reply->lineCount] = strdup(text);
  if (reply->lines[reply->lineCount] != nullptr) reply->lineCount++;
}

void FreeLines(FtpReply* reply) {
  for (int i = 0; i < reply->lineCount; ++i) std::free(reply->lines[i]);
  std::free(reply->lines);
  reply->lines = nullptr;
  reply->lineCount = 0;
}

int TimedOutReading(FtpConnectionRecord* c) {
  FTPLogError(c, 0, "Could not read reply from control connection -- timed out.\n");
  ftp::ShutdownHost(c);
  return ftp::Fail(c, kErrControlTimedOut);
}

int ClosedReading(FtpConnectionRecord* c, FtpReply* reply) {
  reply->sawEof = 1;
  if (!reply->eofAccepted) FTPLogError(c, 0, "Remote host has closed the connection.\n");
  ftp::ShutdownHost(c);
  return ftp::Fail(c, kErrRemoteHostClosedConnection);
}

int FailedReading(FtpConnectionRecord* c) {
  FTPLogError(c, 1, "Could not read reply from control connection");
  ftp::ShutdownHost(c);
  return ftp::Fail(c, kErrInvalidReplyFromServer);
}

int VSendCommand(FtpConnectionRecord* c, char const* format, va_list args) {
  if (c->controlWriteSocket < 0) return ftp::Fail(c, kErrNotConnected);
  char command[512];
  std::vsnprintf(command, sizeof command - 2, format, args);
  // A line break inside an argument (a file name) would start a command of
  // its own.
  if (std::strpbrk(command, "\r\n") != nullptr) {
    std::memset(command, 0, sizeof command);
    FTPLogError(c, 0, "Refused a command with a line break in it.\n");
    return ftp::Fail(c, kErrBadParameter);
  }
  // The password never reaches a log, whoever logs in.
  if (strncasecmp(command, "PASS", 4) == 0)
    PrintF(c, "Cmd: %s\n", "PASS xxxxxxxx");
  else
    PrintF(c, "Cmd: %s\n", command);
  std::strcat(command, "\r\n");
  c->lastReplyText[0] = '\0';
  c->lastReplyCode = -1;
  size_t const length = std::strlen(command);
  int const sent =
      SWrite(c->controlWriteSocket, command, length, static_cast<int>(c->controlTimeout), 0);
  std::memset(command, 0, sizeof command);
  if (sent != static_cast<int>(length)) {
    FTPLogError(c, 1, "Could not write to control stream.\n");
    return ftp::Fail(c, kErrSocketWriteFailed);
  }
  return kNoErr;
}

int VRCmd(FtpConnectionRecord* c, FtpReply* reply, char const* format, va_list args) {
  int rc = VSendCommand(c, format, args);
  if (rc < 0) return rc;
  rc = GetResponse(c, reply);
  return rc < 0 ? rc : reply->replyClass;
}

void CloseControlConnection(FtpConnectionRecord* c) {
  if (c->controlReadSocket >= 0) close(c->controlReadSocket);
  if (c->controlWriteSocket >= 0 && c->controlWriteSocket != c->controlReadSocket)
    close(c->controlWriteSocket);
  c->controlReadSocket = c->controlWriteSocket = -1;
  c->controlLineStart = c->controlLineEnd = 0;
  c->connected = 0;
  c->loggedIn = 0;
}

int OpenControlConnection(FtpConnectionRecord* c, char const* host, unsigned port) {
  if (port == 0) port = c->libraryRecord != nullptr ? c->libraryRecord->ftpServicePort : 21;
  std::memset(&c->serverControlAddress, 0, sizeof c->serverControlAddress);
  c->serverControlAddress.sin_family = AF_INET;
  c->serverControlAddress.sin_port = htons(static_cast<uint16_t>(port));

  // The addresses to try: the dotted address itself, else the host's.
  in_addr addresses[8];
  int count = 0;
  if (inet_pton(AF_INET, host, &addresses[0]) == 1) {
    count = 1;
  } else {
    addrinfo hints = {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) == 0) {
      for (addrinfo* a = found; a != nullptr && count < 8; a = a->ai_next)
        addresses[count++] = reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr;
      freeaddrinfo(found);
    }
    if (count == 0) {
      FTPLogError(c, 0, "%s: unknown host.\n", host);
      return ftp::Fail(c, kErrUnknownHost);
    }
  }

  int fd = -1;
  int connectError = 0;
  for (int i = 0; i < count && fd < 0; ++i) {
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) {
      FTPLogError(c, 1, "Could not get a socket.\n");
      return ftp::Fail(c, kErrNewStreamSocket);
    }
    SetBufferSizes(s, c->controlRecvBufferBytes, c->controlSendBufferBytes);
    c->serverControlAddress.sin_addr = addresses[i];
    if (ConnectWithin(s, c->serverControlAddress, c->connectTimeout) == 0) {
      fd = s;
    } else {
      connectError = errno;
      close(s);
    }
  }
  if (fd < 0) {
    errno = connectError;
    switch (connectError) {
      case ETIMEDOUT:
      case ENETDOWN:
      case ENETUNREACH:
      case ECONNABORTED:
      case ECONNRESET:
        FTPLogError(c, 1, "Could not connect to %s -- try again later.\n", host);
        return ftp::Fail(c, kErrConnectRetryableErr);
      case ECONNREFUSED:
        FTPLogError(c, 1, "Could not connect to %s.\n", host);
        return ftp::Fail(c, kErrConnectRefused);
      default:
        FTPLogError(c, 1, "Could not connect to %s.\n", host);
        return ftp::Fail(c, kErrConnectMiscErr);
    }
  }

  socklen_t len = sizeof c->localControlAddress;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&c->localControlAddress), &len) < 0) {
    FTPLogError(c, 1, "Could not get socket name.\n");
    close(fd);
    return ftp::Fail(c, kErrGetSockName);
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_OOBINLINE, &on, sizeof on);
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  linger off = {0, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  c->controlReadSocket = c->controlWriteSocket = fd;
  c->controlLineStart = c->controlLineEnd = 0;
  inet_ntop(AF_INET, &c->serverControlAddress.sin_addr, c->hostAddressText,
            sizeof c->hostAddressText);

  FtpReply* greeting = InitResponse();
  if (greeting == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    CloseControlConnection(c);
    return ftp::Fail(c, kErrMallocFailed);
  }
  int rc = GetResponse(c, greeting);
  if (rc == kNoErr && greeting->replyClass > 3) {
    FTPLogError(c, 0, "Server hungup immediately after connect.\n");
    rc = ftp::Fail(c, kErrConnectRetryableErr);
  }
  DoneWithResponse(c, greeting);
  if (rc != kNoErr) {
    CloseControlConnection(c);
    return rc;
  }
  c->connected = 1;
  return kNoErr;
}

bool IsAnonymous(char const* user) {
  return std::strcmp(user, "anonymous") == 0 || std::strcmp(user, "ftp") == 0;
}

// Overwrites the password in the record with asterisks.
void ForgetPassword(FtpConnectionRecord* c) {
  for (char* p = c->password; *p != '\0'; ++p) *p = '*';
}

int LoginHost(FtpConnectionRecord* c) {
  if (c->user[0] == '\0') std::strncpy(c->user, "anonymous", sizeof c->user - 1);
  bool const anonymous = IsAnonymous(c->user);
  if (anonymous && c->password[0] == '\0') {
    char const* anon = c->libraryRecord != nullptr && c->libraryRecord->anonymousPassword[0] != '\0'
                           ? c->libraryRecord->anonymousPassword
                           : kDefaultAnonymousPassword;
    std::snprintf(c->password, sizeof c->password, "%.63s", anon);
  }
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  int rc = 0;
  bool sentPassword = false;
  int code = 220;  // as if the greeting had just come
  for (;;) {
    if (code == 220) {
      rc = RCmd(c, reply, "USER %s", c->user);
    } else if (code == 331) {
      sentPassword = true;
      rc = RCmd(c, reply, "PASS %s", c->password);
    } else if (code == 332 || code == 532) {
      rc = RCmd(c, reply, "ACCT %s", c->account);
    } else if (code == 202 || code == 230 || code == 231) {
      rc = kNoErr;
      break;
    } else if (code == 421) {
      rc = kErrRemoteHostClosedConnectionDuringLogin;
      break;
    } else if (code == 501 || code == 503 || code == 550) {
      rc = kErrLoginFailed;
      break;
    } else if (code == 530) {
      rc = sentPassword ? kErrBadRemoteUserOrPassword : kErrBadRemoteUser;
      break;
    } else {
      if (reply->lineCount > 0)
        FTPLogError(c, 0, "Unexpected response: %s\n", reply->lines[0]);
      else
        FTPLogError(c, 0, "Lost connection during login.\n");
      rc = kErrLoginFailed;
      break;
    }
    if (rc < 0) break;
    code = reply->code;
    FreeLines(reply);
  }
  DoneWithResponse(c, reply);
  if (!anonymous && !c->keepPassword &&
      !(rc == kErrRemoteHostClosedConnection || rc == kErrRemoteHostClosedConnectionDuringLogin ||
        rc == kErrConnectRefused || rc == kErrConnectRetryableErr))
    ForgetPassword(c);
  if (rc < 0) return ftp::Fail(c, rc);
  c->loggedIn = 1;
  c->currentTypeCode = 'A';
  PrintF(c, "Logged in to %s as %s.\n", c->host, c->user);
  return kNoErr;
}

bool StartsWithNoCase(char const* text, char const* word) {
  return strncasecmp(text, word, std::strlen(word)) == 0;
}

// FEAT for restart and passive support, HELP SITE for the buffer-size
// commands.
void QueryFeatures(FtpConnectionRecord* c) {
  if (c->canFeat != 0) {
    FtpReply* reply = InitResponse();
    if (reply == nullptr) {
      ftp::Fail(c, kErrMallocFailed);
      return;
    }
    reply->printStyle = 2;
    int rc = RCmd(c, reply, "FEAT");
    if (rc == 2) {
      c->canFeat = 1;
      for (int i = 0; i < reply->lineCount; ++i) {
        char const* line = reply->lines[i];
        if (line[0] != ' ') continue;
        ++line;
        if (StartsWithNoCase(line, "PASV")) c->canPasv = 1;
        if (StartsWithNoCase(line, "SIZE")) c->canSize = 1;
        if (StartsWithNoCase(line, "REST")) c->canRest = 1;
      }
    }
    DoneWithResponse(c, reply);
    if (rc < 0) return;
  }
  if (c->canHelpSite == 0) return;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) return;
  reply->printStyle = 2;
  if (RCmd(c, reply, "HELP SITE") == 2) {
    c->canHelpSite = 1;
    for (int i = 0; i < reply->lineCount; ++i) {
      char const* line = reply->lines[i];
      if (std::strstr(line, "RETRBUFSIZE") != nullptr) c->canSiteRetrBufSize = 1;
      if (std::strstr(line, "RBUFSZ") != nullptr) c->canSiteRBufSz = 1;
      for (char const* at = std::strstr(line, "RBUFSIZ"); at != nullptr;
           at = std::strstr(at + 1, "RBUFSIZ"))
        if (at == line || !(at[-1] >= 'A' && at[-1] <= 'Z')) c->canSiteRBufSiz = 1;
      if (std::strstr(line, "STORBUFSIZE") != nullptr) c->canSiteStorBufSize = 1;
      if (std::strstr(line, "SBUFSIZ") != nullptr) c->canSiteSBufSiz = 1;
      if (std::strstr(line, "SBUFSZ") != nullptr) c->canSiteSBufSz = 1;
      if (std::strstr(line, "BUFSIZE") != nullptr) c->canSiteBufSize = 1;
    }
  }
  DoneWithResponse(c, reply);
}

int AllocateHost(FtpConnectionRecord* c) {
  if (c->buf != nullptr) {
    std::memset(c->buf, 0, c->bufSize);
    return kNoErr;
  }
  if (!c->ownsTransferBuffer) return kErrBadParameter;
  c->buf = static_cast<unsigned char*>(std::calloc(1, c->bufSize));
  if (c->buf == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return kErrMallocFailed;
  }
  return kNoErr;
}

}  // namespace

namespace ftp {

int CheckRecord(FtpConnectionRecord const* connection) {
  if (connection == nullptr) return kErrBadParameter;
  if (std::strcmp(connection->magic, kLibraryMagic) != 0) return kErrBadMagic;
  return kNoErr;
}

int Fail(FtpConnectionRecord* connection, int code) {
  connection->lastErrorCode = code;
  return code;
}

void DeallocateHost(FtpConnectionRecord* c) {
  if (c->buf != nullptr) {
    std::memset(c->buf, 0, c->bufSize);
    if (c->ownsTransferBuffer) {
      std::free(c->buf);
      c->buf = nullptr;
    }
  }
}

void ShutdownHost(FtpConnectionRecord* c) {
  if (c->dataConnSocket >= 0) {
    linger off = {0, 0};
    setsockopt(c->dataConnSocket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  }
  CloseDataConnection(c);
  CloseControlConnection(c);
  DeallocateHost(c);
}

int WaitResponse(FtpConnectionRecord* c, int seconds) {
  if (c->controlReadSocket < 0) return -1;
  if (c->controlLineStart < c->controlLineEnd) return 1;
  pollfd p = {c->controlReadSocket, POLLIN, 0};
  for (;;) {
    int n = poll(&p, 1, seconds * 1000);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

}  // namespace ftp

extern "C" {

void PrintF(FtpConnectionRecord* connection, char const* format, ...) {
  if (connection == nullptr) return;
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (MORVU_ftpDebugFlag) {
    // One log line: the program's log ends its lines itself.
    size_t n = std::strlen(line);
    while (n > 0 && line[n - 1] == '\n') --n;
    Printf("%.*s", static_cast<int>(n), line);
  }
  if (connection->debugStream != nullptr) {
    std::fputs(line, connection->debugStream);
    std::fflush(connection->debugStream);
  }
  if (connection->debugHandler != nullptr) connection->debugHandler(connection, line);
}

FtpReply* InitResponse() { return static_cast<FtpReply*>(std::calloc(1, sizeof(FtpReply))); }

int GetResponse(FtpConnectionRecord* c, FtpReply* reply) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (reply == nullptr) return ftp::Fail(c, kErrBadParameter);
  if (c->controlReadSocket < 0) return ftp::Fail(c, kErrNotConnected);
  char line[512];
  int n;
  bool cut = false;
  for (;;) {
    if (c->dataTimeouts > 0 && ftp::WaitResponse(c, 0) <= 0) return TimedOutReading(c);
    n = ReadControlLine(c, line, sizeof line, c->controlTimeout, &cut);
    if (n == -2) return TimedOutReading(c);
    if (n == -1) return FailedReading(c);
    if (n == 0) return ClosedReading(c, reply);
    if (line[0] == '\n') {
      FTPLogError(c, 0, "Protocol violation by server: blank line on control.\n");
      continue;
    }
    break;
  }
  if (line[n - 1] == '\n') line[--n] = '\0';
  if (cut) PrintF(c, "Warning: Remote line was too long: [%s]\n", line);
  if (!(line[0] >= '0' && line[0] <= '9')) {
    FTPLogError(c, 0, "Invalid reply: \"%s\"\n", line);
    return ftp::Fail(c, kErrInvalidReplyFromServer);
  }
  reply->replyClass = line[0] - '0';
  bool more = n > 3 && line[3] == '-';
  char codeText[4] = {line[0], n > 1 ? line[1] : '\0', n > 2 ? line[2] : '\0', '\0'};
  reply->code = std::atoi(codeText);
  AddLine(reply, n > 4 ? line + 4 : "");
  while (more) {
    n = ReadControlLine(c, line, sizeof line, c->controlTimeout, &cut);
    if (n == -2) return TimedOutReading(c);
    if (n == -1) return FailedReading(c);
    if (n == 0) return ClosedReading(c, reply);
    if (line[n - 1] == '\n') line[--n] = '\0';
    if (n >= 3 && std::strncmp(line, codeText, 3) == 0) {
      if (n > 3 && line[3] == '-') {
        AddLine(reply, line + 4);
        continue;
      }
      AddLine(reply, n > 4 ? line + 4 : "");
      more = false;
    } else {
      AddLine(reply, line);
    }
  }
  if (reply->code == 421) return ClosedReading(c, reply);
  return kNoErr;
}

void DoneWithResponse(FtpConnectionRecord* c, FtpReply* reply) {
  if (reply == nullptr) return;
  if (c != nullptr && reply->lineCount > 0) {
    PrintF(c, "%3d: %s\n", reply->code, reply->lines[0]);
    for (int i = 1; i < reply->lineCount; ++i) PrintF(c, "     %s\n", reply->lines[i]);
  }
  if (c != nullptr && (reply->printStyle & 2) == 0) {
    if (reply->lineCount > 0) {
      std::strncpy(c->lastReplyText, reply->lines[0], sizeof c->lastReplyText - 1);
      c->lastReplyText[sizeof c->lastReplyText - 1] = '\0';
    } else {
      c->lastReplyText[0] = '\0';
    }
    c->lastReplyCode = reply->code;
  }
  FreeLines(reply);
  std::free(reply);
}

int FTPSendCommand(FtpConnectionRecord* c, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  va_list args;
  va_start(args, format);
  rc = VSendCommand(c, format, args);
  va_end(args);
  return rc;
}

int FTPCmd(FtpConnectionRecord* c, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  va_list args;
  va_start(args, format);
  rc = VRCmd(c, reply, format, args);
  va_end(args);
  DoneWithResponse(c, reply);
  return rc;
}

int RCmd(FtpConnectionRecord* c, FtpReply* reply, char const* format, ...) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (reply == nullptr) return ftp::Fail(c, kErrBadParameter);
  va_list args;
  va_start(args, format);
  rc = VRCmd(c, reply, format, args);
  va_end(args);
  return rc;
}

int FTPOpenHost(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->host[0] == '\0') return ftp::Fail(c, kErrNoHostSpecified);
  rc = kErrConnectMiscErr;
  int dials = 0;
  while (c->dialLimit < 0 || dials < c->dialLimit) {
    int const allocated = AllocateHost(c);
    if (allocated != kNoErr) return ftp::Fail(c, allocated);
    if (dials > 0) PrintF(c, "Retry Number: %d\n", dials);
    ++dials;
    long long const started = NowMs();
    rc = OpenControlConnection(c, c->host, c->port);
    if (rc == kNoErr) {
      PrintF(c, "Connected to %s.\n", c->host);
      rc = LoginHost(c);
      if (rc == kNoErr) {
        QueryFeatures(c);
        return kNoErr;
      }
      FTPCloseHost(c);
      // A refused named login is final.
      if (rc == kErrBadRemoteUserOrPassword && !IsAnonymous(c->user)) break;
    } else if (rc != kErrConnectRetryableErr && rc != kErrConnectRefused &&
               rc != kErrRemoteHostClosedConnection &&
               rc != kErrRemoteHostClosedConnectionDuringLogin) {
      PrintF(c, "Cannot recover from miscellaneous open error %d.\n", rc);
      break;
    }
    bool const another = c->dialLimit < 0 || dials < c->dialLimit;
    if (!another || c->redialSpacing <= 0) continue;
    long long const spent = NowMs() - started;
    long long const wanted = static_cast<long long>(c->redialSpacing) * 1000;
    if (spent >= wanted) continue;
    PrintF(c, "Sleeping %u seconds.\n", static_cast<unsigned>((wanted - spent + 999) / 1000));
    timespec pause = {static_cast<time_t>((wanted - spent) / 1000),
                      static_cast<long>(((wanted - spent) % 1000) * 1000000)};
    while (nanosleep(&pause, &pause) < 0 && errno == EINTR) {
    }
  }
  ftp::DeallocateHost(c);
  return ftp::Fail(c, rc);
}

int FTPCloseHost(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->dataConnSocket >= 0) FTPAbortDataTransfer(c);
  if (c->controlWriteSocket >= 0) {
    FtpReply* reply = InitResponse();
    if (reply == nullptr) {
      rc = kErrMallocFailed;
    } else {
      reply->eofAccepted = 1;
      RCmd(c, reply, "QUIT");
      DoneWithResponse(c, reply);
    }
  }
  CloseControlConnection(c);
  ftp::DeallocateHost(c);
  return rc;
}

}  // extern "C"
