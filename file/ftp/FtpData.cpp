// Data connections (active and passive), transfer type and restart point,
// the waits on the data socket, the transfer timer and the abort.
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/kernel/Sockets.h"

namespace sockets = platform::sockets;

namespace {

// The transfer clock: monotonic, as seconds and microseconds.
timeval Now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return {t.tv_sec, static_cast<suseconds_t>(t.tv_nsec / 1000)};
}

void SetDataSocketOptions(int fd) {
  SetSocketKeepAlive(fd, 1);
  SetSocketTypeOfService(fd, sockets::kThroughputService);
}

void SetDataBufferSizes(FtpConnectionRecord* c, int fd) {
  if (c->dataRecvBufferBytes != 0 || c->dataSendBufferBytes != 0) {
    SetSocketBufSize(fd, c->dataRecvBufferBytes, c->dataSendBufferBytes);
    return;
  }
  size_t recvBytes = 0, sendBytes = 0;
  GetSocketBufSize(fd, &recvBytes, &sendBytes);
  SetSocketBufSize(fd, recvBytes <= 65535 ? 65536 : 0, sendBytes <= 65535 ? 65536 : 0);
}

int DataFailure(FtpConnectionRecord* c, int fd, int code, bool store) {
  if (fd >= 0) SClose(fd, 3);
  c->dataConnSocket = -1;
  PrintF(c, "OpenDataConnection: result %d\n", code);
  if (store) c->lastErrorCode = code;
  return code;
}

}  // namespace

extern "C" {

int FTPSendPassive(FtpConnectionRecord* c, sockaddr_in* address, int* outOfRange) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (address == nullptr) return ftp::Fail(c, kErrBadParameter);
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  rc = RCmd(c, reply, "PASV");
  if (rc < 0) {
    DoneWithResponse(c, reply);
    return rc;
  }
  if (rc != 2) {
    DoneWithResponse(c, reply);
    return ftp::Fail(c, kErrPASVFailed);
  }
  char const* line = ftp::FirstLine(reply);
  char const* digits = line;
  while (*digits != '\0' && !std::isdigit(static_cast<unsigned char>(*digits))) ++digits;
  unsigned n[6];
  if (*digits == '\0' ||
      std::sscanf(digits, "%u,%u,%u,%u,%u,%u", &n[0], &n[1], &n[2], &n[3], &n[4], &n[5]) != 6) {
    FTPLogError(c, 0, "Cannot parse PASV response: %s\n", line);
    DoneWithResponse(c, reply);
    return ftp::Fail(c, kErrPASVFailed);
  }
  int bogus = 0;
  for (unsigned v : n)
    if (v > 255) ++bogus;
  if (outOfRange != nullptr) *outOfRange = bogus;
  sockaddr_in named = {};
  named.sin_family = sockets::IPv4Family();
  uint32_t const host =
      (n[0] & 0xFF) << 24 | (n[1] & 0xFF) << 16 | (n[2] & 0xFF) << 8 | (n[3] & 0xFF);
  named.sin_addr.s_addr = sockets::NetworkOrder32(host);
  named.sin_port =
      sockets::NetworkOrder16(static_cast<uint16_t>((n[4] & 0xFF) * 256 + (n[5] & 0xFF)));
  // The data connection goes only to the server the control connection
  // reached: a reply naming another host would make us connect to a third
  // party on the server's word.
  if (c->serverControlAddress.sin_family == sockets::IPv4Family() &&
      named.sin_addr.s_addr != c->serverControlAddress.sin_addr.s_addr) {
    char other[32], server[32];
    InetNtoA(other, &named.sin_addr, sizeof other);
    InetNtoA(server, &c->serverControlAddress.sin_addr, sizeof server);
    FTPLogError(c, 0, "Refused a PASV reply naming %s instead of the server %s.\n", other, server);
    DoneWithResponse(c, reply);
    return ftp::Fail(c, kErrPASVFailed);
  }
  DoneWithResponse(c, reply);
  *address = named;
  return kNoErr;
}

int BindToEphemeralPortNumber(int sock, sockaddr_in* address, int low, int high) {
  address->sin_family = sockets::IPv4Family();
  if (low == 0 || low >= high) {
    address->sin_port = 0;
    return sockets::Bind(sock, address, sizeof *address);
  }
  static thread_local std::minstd_rand random(static_cast<unsigned>(time(nullptr)));
  int rc = -1;
  for (int attempt = 0; attempt < 10; ++attempt) {
    int const port = low + static_cast<int>(random() % static_cast<unsigned>(high - low));
    address->sin_port = sockets::NetworkOrder16(static_cast<uint16_t>(port));
    rc = sockets::Bind(sock, address, sizeof *address);
    // Another random port only when this one is taken.
    if (rc == 0 || errno != EADDRINUSE) break;
  }
  return rc;
}

int OpenDataConnection(FtpConnectionRecord* c, int mode) {
  int rc = ftp::CheckRecord(c);
  if (rc != kNoErr) return rc;
  for (;;) {
    CloseDataConnection(c);
    int fd = sockets::Open(sockets::kStream);
    if (fd < 0) {
      FTPLogError(c, 1, "Could not get a data socket.\n");
      return DataFailure(c, -1, kErrNewStreamSocket, true);
    }
    SetDataBufferSizes(c, fd);

    int outOfRange = 0;
    bool active = !(c->canPasv != 0 && mode != kSendPortMode);
    if (!active) {
      c->serverDataAddress = c->serverControlAddress;
      c->localDataAddress = c->localControlAddress;
      rc = FTPSendPassive(c, &c->serverDataAddress, &outOfRange);
      if (rc == kErrRemoteHostClosedConnection || rc == kErrControlTimedOut ||
          rc == kErrNotConnected || rc == kErrInvalidReplyFromServer)
        return DataFailure(c, fd, rc, false);  // no control connection to fall back on
      if (rc < 0) {
        FTPLogError(c, 0, "Passive mode refused.\n");
        c->canPasv = 0;
        if (mode != kFallbackToSendPortMode) return DataFailure(c, fd, kErrPassiveModeFailed, true);
        active = true;
      }
    }
    if (!active) {
      sockaddr_in local = c->localControlAddress;
      local.sin_port = 0;
      if (BindToEphemeralPortNumber(fd, &local, c->ephemeralPortLow, c->ephemeralPortHigh) < 0) {
        FTPLogError(c, 1, "Could not bind the data socket");
        return DataFailure(c, fd, kErrBindDataSocket, true);
      }
      int const connected =
          SConnect(fd, &c->serverDataAddress, static_cast<int>(c->connectTimeout));
      if (connected != 0) {
        int const error = errno;
        bool const bogus = error == ECONNREFUSED && outOfRange > 0;
        if (connected == -2) {
          FTPLogError(c, 0, "Data connection timed out.\n");
        } else if (bogus) {
          FTPLogError(c, 0,
                      "Server sent back a bogus port number.\nI will fall back to PORT instead "
                      "of PASV mode.\n");
        } else {
          errno = error;
          FTPLogError(c, 1, "connect failed.\n");
        }
        if (mode == kFallbackToSendPortMode) {
          if (!bogus) FTPLogError(c, 0, "Falling back to PORT instead of PASV mode.\n");
          SClose(fd, 3);
          c->canPasv = 0;
          continue;
        }
        return DataFailure(c, fd, bogus ? kErrServerSentBogusPortNumber : kErrConnectDataSocket,
                           true);
      }
      rc = GetSocketAddress(c, fd, &c->localDataAddress);
      if (rc < 0) return DataFailure(c, fd, rc, false);
      c->dataConnectMode = kPassiveMode;
      c->canPasv = 1;
      SetDataSocketOptions(fd);
      c->dataConnSocket = fd;
      return kNoErr;
    }

    // Active: listen on the control connection's own address.
    c->localDataAddress = c->localControlAddress;
    c->localDataAddress.sin_port = 0;
    if (BindToEphemeralPortNumber(fd, &c->localDataAddress, c->ephemeralPortLow,
                                  c->ephemeralPortHigh) < 0) {
      FTPLogError(c, 1, "Could not bind the data socket");
      return DataFailure(c, fd, kErrBindDataSocket, true);
    }
    rc = GetSocketAddress(c, fd, &c->localDataAddress);
    if (rc < 0) return DataFailure(c, fd, rc, false);
    if (sockets::Listen(fd, 1) < 0) {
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
  if (listener >= 0) {
    fd = SAccept(listener, &c->serverDataAddress, static_cast<int>(c->connectTimeout));
  } else {
    errno = ENOTCONN;
  }
  int const saved = errno;
  if (listener >= 0) SClose(listener, 3);
  c->dataConnSocket = -1;
  errno = saved;
  if (fd < 0) {
    FTPLogError(c, 1, "Could not accept a data connection.\n");
    return ftp::Fail(c, kErrAcceptDataSocket);
  }
  // Only the server may connect to our data port.
  if (!c->allowProxyForPORT &&
      c->serverDataAddress.sin_addr.s_addr != c->serverControlAddress.sin_addr.s_addr) {
    char peer[64], server[64];
    AddrToAddrStr(peer, sizeof peer, &c->serverDataAddress, 0, "%h:%p");
    AddrToAddrStr(server, sizeof server, &c->serverControlAddress, 0, "%h:%p");
    FTPLogError(c, 0, "Data connection from %s did not originate from remote server %s!\n", peer,
                server);
    SClose(fd, 3);
    return ftp::Fail(c, kErrProxyDataConnectionsDisabled);
  }
  if (c->require20 && sockets::HostOrder16(c->serverDataAddress.sin_port) !=
                          sockets::HostOrder16(c->serverControlAddress.sin_port) - 1) {
    FTPLogError(c, 0, "Data connection did not originate on correct port (expecting %d, got %d)!\n",
                sockets::HostOrder16(c->serverControlAddress.sin_port) - 1,
                sockets::HostOrder16(c->serverDataAddress.sin_port));
    SClose(fd, 3);
    return ftp::Fail(c, kErrDataConnOriginatedFromBadPort);
  }
  c->dataConnSocket = fd;
  return kNoErr;
}

void CloseDataConnection(FtpConnectionRecord* c) {
  if (c == nullptr) return;
  if (c->dataConnSocket >= 0) SClose(c->dataConnSocket, 3);
  c->dataConnSocket = -1;
  std::memset(&c->serverDataAddress, 0, sizeof c->serverDataAddress);
  std::memset(&c->localDataAddress, 0, sizeof c->localDataAddress);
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

int FilenameExtensionIndicatesASCII(char const* path, char const* list) {
  if (path == nullptr || list == nullptr) return 0;
  char const* name = std::strrchr(path, '/');
  name = name != nullptr ? name + 1 : path;
  char const* dot = std::strrchr(name, '.');
  if (dot == nullptr || dot == name) return 0;
  size_t const length = std::strlen(dot + 1);
  if (length >= 13) return 0;
  char wanted[20];
  std::snprintf(wanted, sizeof wanted, "|.%.15s|", dot + 1);
  for (char* p = wanted; *p != '\0'; ++p)
    *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return std::strstr(list, wanted) != nullptr ? 1 : 0;
}

void AutomaticallyUseASCIIModeDependingOnExtension(FtpConnectionRecord* c, char const* path,
                                                   int* type) {
  if (c == nullptr || path == nullptr || type == nullptr) return;
  if (*type != kTypeBinary || c->asciiSuffixList == nullptr) return;
  if (FilenameExtensionIndicatesASCII(path, c->asciiSuffixList)) *type = kTypeAscii;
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
  c->nextProgressAt = 0;
  c->stalledSeconds = 0;
  c->dataTimeouts = 0;
  c->progressOn = 1;
  c->transferStart = Now();
}

void FTPStartIOTimer(FtpConnectionRecord* c) {
  c->transferStart = Now();
  if (c->progressHandler != nullptr) c->progressHandler(c, 1);
}

double Duration(timeval const* start) {
  if (start == nullptr) return 0;
  timeval const now = Now();
  return static_cast<double>(now.tv_sec - start->tv_sec) +
         static_cast<double>(now.tv_usec - start->tv_usec) / 1e6;
}

void FTPUpdateIOTimer(FtpConnectionRecord* c) {
  timeval const now = Now();
  if (now.tv_sec < c->nextProgressAt && !c->abortRunning) return;
  c->nextProgressAt = static_cast<int32_t>(now.tv_sec + 1);
  double const elapsed = Duration(&c->transferStart);
  c->rateKilobytes = elapsed > 0 ? static_cast<double>(c->bytesDone) / (elapsed * 1024.0) : -1;
  if (c->expectedBytes == -1) {
    c->percentDone = -1;
    c->secondsLeft = -1;
  } else if (c->expectedBytes > 0) {
    double percent = static_cast<double>(c->bytesDone + c->restartOffset) * 100.0 /
                     static_cast<double>(c->expectedBytes);
    if (percent >= 100) {
      percent = 100;
      c->secondsLeft = 0;
    } else if (percent <= 0) {
      c->secondsLeft = 999;
    }
    c->percentDone = percent;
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
  c->nextProgressAt = 0;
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
  for (int second = 0; second < MORVU_ftpStallSeconds; ++second) {
    int n =
        sockets::WaitReady(c->dataConnSocket, static_cast<short>(events | sockets::kUrgent), 1000);
    if (n > 0 || (n < 0 && errno != EINTR)) {
      c->stalledSeconds = 0;
      return 1;
    }
    if (n == 0) c->stalledSeconds++;
    FTPUpdateIOTimer(c);
    if (!cancelBefore && c->cancelRequest > 0) return 1;
  }
  c->dataTimeouts++;
  return 0;
}

void LingerOff(int fd) {
  if (fd >= 0) SetSocketLinger(fd, 0, 0);
}

}  // namespace

extern "C" {

int WaitForRemoteInput(FtpConnectionRecord* c) { return WaitForRemote(c, sockets::kReadable); }
int WaitForRemoteOutput(FtpConnectionRecord* c) { return WaitForRemote(c, sockets::kWritable); }

void SendTelnetInterrupt(FtpConnectionRecord* c) {
  if (c == nullptr || c->controlWriteSocket < 0) return;
  static unsigned char const ip[2] = {255, 244};
  static unsigned char const dm[2] = {255, 242};
  sockets::Send(c->controlWriteSocket, ip, 2);
  if (sockets::Send(c->controlWriteSocket, dm, 2, sockets::kUrgentData) != 2)
    FTPLogError(c, 1, "Could not send an urgent message.\n");
}

void FTPAbortDataTransfer(FtpConnectionRecord* c) {
  if (ftp::CheckRecord(c) != kNoErr || c->dataConnSocket < 0) return;
  PrintF(c, "Starting abort sequence.\n");
  c->abortRunning = 1;
  FTPUpdateIOTimer(c);
  SendTelnetInterrupt(c);
  auto done = [c](char const* line) {
    if (c->dataConnSocket >= 0) {
      LingerOff(c->dataConnSocket);
      CloseDataConnection(c);
    }
    PrintF(c, "%s", line);
    c->abortRunning = 0;
  };
  if (FTPCmdNoResponse(c, "ABOR") != kNoErr) return done("Could not send abort command.\n");
  if (c->abortReplyTimeout != 0) {
    unsigned const total = c->abortReplyTimeout;
    unsigned const first = total <= 3 ? 1 : total <= 5 ? 3 : 5;
    int ready = WaitResponse(c, first);
    if (ready < 0) return done("Error occurred while waiting for abort reply.\n");
    if (ready == 0) {
      LingerOff(c->dataConnSocket);
      PrintF(c, "No response received to abort request yet; closing data connection.\n");
      CloseDataConnection(c);
      ready = WaitResponse(c, total > first ? total - first : 1);
      if (ready <= 0) return done("No response received to abort request yet; giving up.\n");
    }
  }
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) {
    c->abortRunning = 0;
    return;
  }
  if (GetResponse(c, reply) < 0) {
    DoneWithResponse(c, reply);
    return done("Invalid response to abort request.\n");
  }
  if (reply->replyClass == 4) {
    // The transfer's own "aborted" reply; the reply to ABOR follows.
    ReInitResponse(c, reply);
    if (GetResponse(c, reply) < 0) {
      DoneWithResponse(c, reply);
      return done("Invalid second abort reply.\n");
    }
  }
  DoneWithResponse(c, reply);
  c->abortConsumedReply = 1;
  done("Aborted successfully.\n");
}

}  // extern "C"
