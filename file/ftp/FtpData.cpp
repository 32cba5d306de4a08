// Data connections (active and passive), transfer type and restart point,
// the waits on the data socket, the transfer timer and the abort.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/ip.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"

namespace {

void Now(timespec* t) { clock_gettime(CLOCK_MONOTONIC, t); }

double Since(timespec const& start) {
  timespec now;
  Now(&now);
  return static_cast<double>(now.tv_sec - start.tv_sec) +
         static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
}

bool Before(timespec const& a, timespec const& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Waits until the socket is ready for events; 1 ready, 0 time-out, -1 error.
int WaitSocket(int fd, short events, int timeoutSeconds) {
  pollfd p = {fd, events, 0};
  for (;;) {
    int n = poll(&p, 1, timeoutSeconds * 1000);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    return n > 0 ? 1 : 0;
  }
}

void SetDataSocketOptions(int fd) {
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  int tos = IPTOS_THROUGHPUT;
  setsockopt(fd, IPPROTO_IP, IP_TOS, &tos, sizeof tos);
}

void SetDataBufferSizes(FtpConnectionRecord* c, int fd) {
  if (c->dataRecvBufferBytes != 0 || c->dataSendBufferBytes != 0) {
    if (c->dataRecvBufferBytes != 0) {
      int n = static_cast<int>(c->dataRecvBufferBytes);
      setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &n, sizeof n);
    }
    if (c->dataSendBufferBytes != 0) {
      int n = static_cast<int>(c->dataSendBufferBytes);
      setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &n, sizeof n);
    }
    return;
  }
  for (int option : {SO_RCVBUF, SO_SNDBUF}) {
    int n = 0;
    socklen_t len = sizeof n;
    if (getsockopt(fd, SOL_SOCKET, option, &n, &len) == 0 && n <= 65535) {
      n = 65536;
      setsockopt(fd, SOL_SOCKET, option, &n, sizeof n);
    }
  }
}

// Connects within timeoutSeconds; 0, or -1 with errno set.
int ConnectWithin(int fd, sockaddr_in const& address, unsigned timeoutSeconds) {
  int const flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  int rc = connect(fd, reinterpret_cast<sockaddr const*>(&address), sizeof address);
  if (rc < 0 && errno == EINPROGRESS) {
    int n = WaitSocket(fd, POLLOUT, static_cast<int>(timeoutSeconds));
    if (n == 0) {
      errno = ETIMEDOUT;
    } else if (n > 0) {
      int error = 0;
      socklen_t len = sizeof error;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
      if (error == 0) rc = 0;
      errno = error;
    }
  }
  int const saved = errno;
  fcntl(fd, F_SETFL, flags);
  errno = saved;
  return rc;
}

// PASV: the server's data port. The address in the reply is not used: the
// data connection goes to the control connection's peer, so a server
// cannot point it at a third host.
int SendPassive(FtpConnectionRecord* c, sockaddr_in* address) {
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  int rc = RCmd(c, reply, "PASV");
  if (rc < 0) {
    DoneWithResponse(c, reply);
    return rc;
  }
  if (rc != 2) {
    DoneWithResponse(c, reply);
    return ftp::Fail(c, kErrPASVFailed);
  }
  char const* line = reply->lineCount > 0 ? reply->lines[0] : "";
  char const* digits = line;
  while (*digits != '\0' && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
  unsigned n[6];
  if (*digits == '\0' ||
      std::sscanf(digits, "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
    FTPLogError(c, 0, "Cannot parse PASV response: %s\n", line);
    DoneWithResponse(c, reply);
    return ftp::Fail(c, kErrPASVFailed);
  }
  DoneWithResponse(c, reply);
  *address = c->serverControlAddress;
  address->sin_port = htons(static_cast<uint16_t>((n[4] & 0xFF) * 256 + (n[5] & 0xFF)));
  return kNoErr;
}

int DataFailure(FtpConnectionRecord* c, int fd, int code, bool store) {
  if (fd >= 0) close(fd);
  c->dataConnSocket = -1;
  PrintF(c, "OpenDataConnection: result %d\n", code);
  if (store) c->lastErrorCode = code;
  return code;
}

}  // namespace

extern "C" {

int SRead(int socket, void* buffer, size_t size, int timeoutSeconds, int flags) {
  for (;;) {
    int ready = WaitSocket(socket, POLLIN, timeoutSeconds);
    if (ready == 0) return -2;
    if (ready < 0) return -1;
    ssize_t n = recv(socket, buffer, size, flags);
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? -1 : static_cast<int>(n);
  }
}

int SWrite(int socket, void const* data, size_t size, int timeoutSeconds, int flags) {
  size_t done = 0;
  unsigned char const* p = static_cast<unsigned char const*>(data);
  while (done < size) {
    int ready = WaitSocket(socket, POLLOUT, timeoutSeconds);
    if (ready == 0) return done > 0 ? static_cast<int>(done) : -2;
    if (ready < 0) return -1;
    ssize_t n = send(socket, p + done, size - done, flags | MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return done > 0 ? static_cast<int>(done) : -1;
    done += static_cast<size_t>(n);
  }
  return static_cast<int>(done);
}

int FTPSetTransferType(FtpConnectionRecord* c, int type) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  switch (type) {
    case 'a': type = 'A'; break;
    case 'e': type = 'E'; break;
    case 'B':
    case 'b':
    case 'i': type = 'I'; break;
    default: break;
  }
  if (type == c->currentTypeCode) return kNoErr;
  if (type != 'A' && type != 'I' && type != 'E') {
    FTPLogError(c, 0, "Bad transfer type [%c].\n", type);
    return ftp::Fail(c, kErrBadTransferType);
  }
  rc = FTPCmd(c, "TYPE %c", type);
  if (rc < 0) return rc;
  if (rc != 2) return ftp::Fail(c, kErrTYPEFailed);
  c->currentTypeCode = type;
  return kNoErr;
}

int OpenDataConnection(FtpConnectionRecord* c, int mode) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  for (;;) {
    CloseDataConnection(c);
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      FTPLogError(c, 1, "Could not get a data socket.\n");
      return DataFailure(c, -1, kErrNewStreamSocket, true);
    }
    SetDataBufferSizes(c, fd);

    bool active = !(c->canPasv != 0 && mode != kSendPortMode);
    if (!active) {
      c->serverDataAddress = c->serverControlAddress;
      c->localDataAddress = c->localControlAddress;
      rc = SendPassive(c, &c->serverDataAddress);
      if (rc < 0) {
        FTPLogError(c, 0, "Passive mode refused.\n");
        c->canPasv = 0;
        if (mode != kFallbackToSendPortMode) return DataFailure(c, fd, kErrPassiveModeFailed, true);
        active = true;
      }
    }
    if (!active) {
      if (ConnectWithin(fd, c->serverDataAddress, c->connectTimeout) < 0) {
        if (errno == ETIMEDOUT)
          FTPLogError(c, 0, "Data connection timed out.\n");
        else
          FTPLogError(c, 1, "connect failed.\n");
        if (mode == kFallbackToSendPortMode) {
          FTPLogError(c, 0, "Falling back to PORT instead of PASV mode.\n");
          close(fd);
          c->canPasv = 0;
          continue;
        }
        return DataFailure(c, fd, kErrConnectDataSocket, true);
      }
      socklen_t len = sizeof c->localDataAddress;
      if (getsockname(fd, reinterpret_cast<sockaddr*>(&c->localDataAddress), &len) < 0) {
        FTPLogError(c, 1, "Could not get socket name.\n");
        c->lastErrorCode = kErrGetSockName;
        return DataFailure(c, fd, kErrGetSockName, false);
      }
      c->dataConnectMode = kPassiveMode;
      c->canPasv = 1;
      SetDataSocketOptions(fd);
      c->dataConnSocket = fd;
      return kNoErr;
    }

    // Active: listen on the control connection's own address.
    c->localDataAddress = c->localControlAddress;
    c->localDataAddress.sin_family = AF_INET;
    c->localDataAddress.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&c->localDataAddress), sizeof c->localDataAddress) <
        0) {
      FTPLogError(c, 1, "Could not bind the data socket");
      return DataFailure(c, fd, kErrBindDataSocket, true);
    }
    socklen_t len = sizeof c->localDataAddress;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&c->localDataAddress), &len) < 0) {
      FTPLogError(c, 1, "Could not get socket name.\n");
      c->lastErrorCode = kErrGetSockName;
      return DataFailure(c, fd, kErrGetSockName, false);
    }
    if (listen(fd, 1) < 0) {
      FTPLogError(c, 1, "listen failed");
      return DataFailure(c, fd, kErrListenDataSocket, true);
    }
    rc = FTPSendPort(c, &c->localDataAddress);
    if (rc < 0) return DataFailure(c, fd, rc, false);
    c->dataConnectMode = kSendPortMode;
    SetDataSocketOptions(fd);
    c->dataConnSocket = fd;
    return kNoErr;
  }
}

int AcceptDataConnection(FtpConnectionRecord* c) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->dataConnectMode != kSendPortMode) return kNoErr;
  std::memset(&c->serverDataAddress, 0, sizeof c->serverDataAddress);
  int const listener = c->dataConnSocket;
  int fd = -1;
  if (listener >= 0 && WaitSocket(listener, POLLIN, static_cast<int>(c->connectTimeout)) > 0) {
    socklen_t len = sizeof c->serverDataAddress;
    fd = accept4(listener, reinterpret_cast<sockaddr*>(&c->serverDataAddress), &len, SOCK_CLOEXEC);
  } else {
    errno = ETIMEDOUT;
  }
  int const saved = errno;
  if (listener >= 0) close(listener);
  c->dataConnSocket = -1;
  errno = saved;
  if (fd < 0) {
    FTPLogError(c, 1, "Could not accept a data connection.\n");
    return ftp::Fail(c, kErrAcceptDataSocket);
  }
  // Only the server may connect to our data port.
  if (!c->allowProxyForPORT &&
      c->serverDataAddress.sin_addr.s_addr != c->serverControlAddress.sin_addr.s_addr) {
    char peer[INET_ADDRSTRLEN], server[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &c->serverDataAddress.sin_addr, peer, sizeof peer);
    inet_ntop(AF_INET, &c->serverControlAddress.sin_addr, server, sizeof server);
    FTPLogError(c, 0, "Data connection from %s:%u did not originate from remote server %s:%u!\n",
                peer, ntohs(c->serverDataAddress.sin_port), server,
                ntohs(c->serverControlAddress.sin_port));
    close(fd);
    return ftp::Fail(c, kErrProxyDataConnectionsDisabled);
  }
  if (c->require20 &&
      ntohs(c->serverDataAddress.sin_port) != ntohs(c->serverControlAddress.sin_port) - 1) {
    FTPLogError(c, 0, "Data connection did not originate on correct port (expecting %d, got %d)!\n",
                ntohs(c->serverControlAddress.sin_port) - 1, ntohs(c->serverDataAddress.sin_port));
    close(fd);
    return ftp::Fail(c, kErrDataConnOriginatedFromBadPort);
  }
  c->dataConnSocket = fd;
  return kNoErr;
}

void CloseDataConnection(FtpConnectionRecord* c) {
  if (c == nullptr) return;
  if (c->dataConnSocket >= 0) close(c->dataConnSocket);
  c->dataConnSocket = -1;
  c->dataSocketConnected = 0;
  std::memset(&c->serverDataAddress, 0, sizeof c->serverDataAddress);
  std::memset(&c->localDataAddress, 0, sizeof c->localDataAddress);
}

int FTPSetStartOffset(FtpConnectionRecord* c, long long offset) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (offset == 0) return kNoErr;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return ftp::Fail(c, kErrMallocFailed);
  }
  rc = RCmd(c, reply, "REST %lld", offset == -1 ? 0LL : offset);
  int const code = reply->code;
  DoneWithResponse(c, reply);
  if (rc < 0) return rc;
  if (rc == 3) {
    c->canRest = 1;
    return kNoErr;
  }
  if (code == 500 || code == 502 || code == 504) c->canRest = 0;
  return ftp::Fail(c, kErrSetStartPoint);
}

void FTPCheckForRestartModeAvailability(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr || c->canRest != -1) return;
  if (FTPSetTransferType(c, kTypeBinary) != kNoErr) return;
  if (FTPSetStartOffset(c, 1) == kNoErr) FTPSetStartOffset(c, -1);
}

void FTPSetUploadSocketBufferSize(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr || c->uploadCount != 0 || c->dataSendBufferBytes == 0) return;
  unsigned long const size = c->dataSendBufferBytes;
  if (c->canSiteStorBufSize == 1)
    FTPCmd(c, "SITE STORBUFSIZE %lu", size);
  else if (c->canSiteSBufSiz == 1)
    FTPCmd(c, "SITE SBUFSIZ %lu", size);
  else if (c->canSiteSBufSz == 1)
    FTPCmd(c, "SITE SBUFSZ %lu", size);
  else if (c->canSiteRBufSz == 1)
    FTPCmd(c, "SITE RBUFSZ %lu", size);
  else if (c->canSiteBufSize == 1)
    FTPCmd(c, "SITE BUFSIZE %lu", size);
}

void AutomaticallyUseASCIIModeDependingOnExtension(FtpConnectionRecord* c, char const* path,
                                                   int* type) {
  if (c == nullptr || path == nullptr || type == nullptr) return;
  if (*type != kTypeBinary || c->asciiSuffixList == nullptr) return;
  char const* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  char const* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) return;
  size_t const length = std::strlen(dot + 1);
  if (length >= 13) return;
  char wanted[20];
  std::snprintf(wanted, sizeof wanted, "|.%s|", dot + 1);
  for (char* p = wanted; *p != '\0'; ++p)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  if (std::strstr(c->asciiSuffixList, wanted) != nullptr) *type = kTypeAscii;
}

void FTPInitIOTimer(FtpConnectionRecord* c) {
  c->bytesDone = 0;
  c->expectedBytes = -1;
  c->remoteModTime = -1;
  c->remoteName = nullptr;
  c->rateKilobytes = -1;
  c->percentDone = -1;
  c->elapsedSeconds = -1;
  c->secondsLeft = -1;
  c->nextProgressAt = {0, 0};
  c->stalledSeconds = 0;
  c->dataTimeouts = 0;
  c->progressOn = 1;
  Now(&c->transferStart);
}

void FTPStartIOTimer(FtpConnectionRecord* c) {
  Now(&c->transferStart);
  if (c->progressHandler != nullptr) c->progressHandler(c, 1);
}

void FTPUpdateIOTimer(FtpConnectionRecord* c) {
  timespec now;
  Now(&now);
  if (Before(now, c->nextProgressAt) && !c->abortRunning) return;
  c->nextProgressAt = now;
  c->nextProgressAt.tv_sec += 1;
  double const elapsed = Since(c->transferStart);
  c->rateKilobytes = elapsed > 0 ? static_cast<double>(c->bytesDone) / (elapsed * 1024.0) : -1;
  if (c->expectedBytes == -1) {
    c->percentDone = -1;
    c->secondsLeft = -1;
  } else if (c->expectedBytes > 0) {
    long long percent = (c->bytesDone + c->restartOffset) * 100 / c->expectedBytes;
    if (percent >= 100) {
      percent = 100;
      c->secondsLeft = 0;
    } else if (percent <= 0) {
      c->secondsLeft = 999;
    }
    c->percentDone = static_cast<int32_t>(percent);
    if (c->rateKilobytes > 0) {
      double left = static_cast<double>(c->expectedBytes - c->restartOffset - c->bytesDone) /
                    1024.0 / c->rateKilobytes;
      c->secondsLeft = left < 0 ? 0 : left;
    }
  } else {
    c->percentDone = 100;
    c->secondsLeft = 0;
  }
  c->elapsedSeconds = elapsed;
  if (c->progressHandler != nullptr && c->progressOn) c->progressHandler(c, 2);
}

void FTPStopIOTimer(FtpConnectionRecord* c) {
  c->nextProgressAt = {0, 0};
  FTPUpdateIOTimer(c);
  if (c->progressHandler != nullptr) c->progressHandler(c, 3);
}

}  // extern "C"

namespace {

int WaitForRemote(FtpConnectionRecord* c, short events) {
  if (c->dataConnSocket < 0) return 1;
  if (c->dataTimeouts > 0) {
    c->dataTimeouts++;
    return 0;
  }
  bool const cancelBefore = c->cancelRequest > 0;
  c->stalledSeconds = 0;
  for (int second = 0; second < 60; ++second) {
    int n = WaitSocket(c->dataConnSocket, events, 1);
    if (n != 0) {
      c->stalledSeconds = 0;
      return 1;
    }
    c->stalledSeconds++;
    FTPUpdateIOTimer(c);
    if (!cancelBefore && c->cancelRequest > 0) return 1;
  }
  c->dataTimeouts++;
  return 0;
}

void LingerOff(int fd) {
  if (fd < 0) return;
  linger off = {0, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
}

void SendTelnetInterrupt(FtpConnectionRecord* c) {
  static unsigned char const ip[2] = {255, 244};
  static unsigned char const dm[2] = {255, 242};
  send(c->controlWriteSocket, ip, 2, MSG_NOSIGNAL);
  if (send(c->controlWriteSocket, dm, 2, MSG_OOB | MSG_NOSIGNAL) != 2)
    FTPLogError(c, 1, "Could not send an urgent message.\n");
}

}  // namespace

extern "C" {

int WaitForRemoteInput(FtpConnectionRecord* c) { return WaitForRemote(c, POLLIN | POLLPRI); }
int WaitForRemoteOutput(FtpConnectionRecord* c) { return WaitForRemote(c, POLLOUT); }

void FTPAbortDataTransfer(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr || c->dataConnSocket < 0) return;
  PrintF(c, "Starting abort sequence.\n");
  c->abortRunning = 1;
  FTPUpdateIOTimer(c);
  SendTelnetInterrupt(c);
  if (FTPSendCommand(c, "ABOR") != kNoErr) {
    LingerOff(c->dataConnSocket);
    CloseDataConnection(c);
    PrintF(c, "Could not send abort command.\n");
    c->abortRunning = 0;
    return;
  }
  if (c->abortReplyTimeout != 0) {
    int const total = static_cast<int>(c->abortReplyTimeout);
    int const first = total <= 3 ? 1 : total <= 5 ? 3 : 5;
    int ready = ftp::WaitResponse(c, first);
    if (ready < 0) {
      LingerOff(c->dataConnSocket);
      CloseDataConnection(c);
      PrintF(c, "Error occurred while waiting for abort reply.\n");
      c->abortRunning = 0;
      return;
    }
    if (ready == 0) {
      LingerOff(c->dataConnSocket);
      PrintF(c, "No response received to abort request yet; closing data connection.\n");
      CloseDataConnection(c);
      ready = ftp::WaitResponse(c, total > first ? total - first : 1);
      if (ready <= 0) {
        PrintF(c, "No response received to abort request yet; giving up.\n");
        c->abortRunning = 0;
        return;
      }
    }
  }
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    c->abortRunning = 0;
    return;
  }
  if (GetResponse(c, reply) < 0) {
    LingerOff(c->dataConnSocket);
    CloseDataConnection(c);
    PrintF(c, "Invalid response to abort request.\n");
    DoneWithResponse(c, reply);
    c->abortRunning = 0;
    return;
  }
  if (reply->replyClass == 4) {
    DoneWithResponse(c, reply);
    reply = InitResponse();
    if (reply == nullptr || GetResponse(c, reply) < 0) {
      CloseDataConnection(c);
      PrintF(c, "Invalid second abort reply.\n");
      DoneWithResponse(c, reply);
      c->abortRunning = 0;
      return;
    }
  }
  DoneWithResponse(c, reply);
  c->abortConsumedReply = 1;
  CloseDataConnection(c);
  PrintF(c, "Aborted successfully.\n");
  c->abortRunning = 0;
}

}  // extern "C"
