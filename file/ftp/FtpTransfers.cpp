// Data commands, PORT, file queries and the streaming transfers (start, one
// buffer at a time, end) that the FTP file buffer is built on.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"

using ftp::CheckRecord;
using ftp::Fail;

namespace {

int NeedTransferBuffer(FtpConnectionRecord* connection) {
  if (connection->buf == nullptr) {
    FTPLogError(connection, 0, "Transfer buffer not allocated.\n");
    return Fail(connection, kErrTransferBufferNotAllocated);
  }
  return kNoErr;
}

bool ValidType(int type) { return type == kTypeBinary || type == kTypeAscii; }

// MDTM: the remote file's modification time (UTC seconds).
int FileModificationTime(FtpConnectionRecord* c, char const* path, long* time) {
  *time = -1;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) return Fail(c, kErrMallocFailed);
  int rc = RCmd(c, reply, "MDTM %s", path);
  if (rc == 2 && reply->lineCount > 0) {
    tm t = {};
    if (std::sscanf(reply->lines[0], "%4d%2d%2d%2d%2d%2d", &t.tm_year, &t.tm_mon, &t.tm_mday,
                    &t.tm_hour, &t.tm_min, &t.tm_sec) == 6) {
      t.tm_year -= 1900;
      t.tm_mon -= 1;
      *time = static_cast<long>(timegm(&t));
    }
  }
  DoneWithResponse(c, reply);
  return rc < 0 ? rc : (*time == -1 ? Fail(c, kErrMDTMFailed) : kNoErr);
}

void ShutDownData(FtpConnectionRecord* c) {
  if (c->dataConnSocket >= 0) shutdown(c->dataConnSocket, SHUT_RDWR);
}

// How the final reply of a command ends it: a lost connection as it is, 452
// as no space left, a positive reply as done, anything else as `failure`.
int FinalReply(FtpConnectionRecord* c, char const* what, int rc, int code, bool positive,
               int failure) {
  if (rc < 0) {
    FTPLogError(c, 0, "%s  result %d\n", what, rc);
    return rc;
  }
  if (code == 452) {
    FTPLogError(c, 0, "%s  No space left! result %d\n", what, kErrNoSpaceLeft);
    return Fail(c, kErrNoSpaceLeft);
  }
  if (positive) return kNoErr;
  FTPLogError(c, 0, "%s  result %d\n", what, failure);
  return Fail(c, failure);
}

int LostOrFailed(FtpConnectionRecord* c, int error, char const* failed, int code) {
  if (error == EPIPE || error == ECONNRESET || error == ENOTCONN)
    FTPLogError(c, 0, "Lost data connection to remote host.\n");
  else
    FTPLogError(c, 0, "%s", failed);
  return Fail(c, code);
}

}  // namespace

extern "C" {

int FTPSendPort(FtpConnectionRecord* c, sockaddr_in* address) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (address == nullptr) return Fail(c, kErrBadParameter);
  unsigned char const* a = reinterpret_cast<unsigned char const*>(&address->sin_addr.s_addr);
  unsigned char const* p = reinterpret_cast<unsigned char const*>(&address->sin_port);
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return Fail(c, kErrMallocFailed);
  }
  rc = RCmd(c, reply, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], p[0], p[1]);
  int const code = reply->code;
  DoneWithResponse(c, reply);
  return FinalReply(c, "FTPSendPort", rc, code, rc == 2, kErrPORTFailed);
}

int FTPStartDataCmd(FtpConnectionRecord* c, int direction, int type, long long startOffset,
                    char const* format, ...) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  char command[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(command, sizeof command, format, args);
  va_end(args);
  // Checked before anything is sent: a line break in a name would start a
  // command of its own.
  if (std::strpbrk(command, "\r\n") != nullptr) {
    FTPLogError(c, 0, "Refused a command with a line break in it.\n");
    return Fail(c, kErrBadParameter);
  }

  rc = FTPSetTransferType(c, type);
  if (rc < 0) return rc;
  c->cancelRequest = 0;
  c->abortConsumedReply = 0;
  c->dataSocketConnected = 0;
  rc = OpenDataConnection(c, c->dataConnectMode);
  if (rc < 0) {
    FTPEndDataCmd(c, 0);
    return rc;
  }
  long long offset = startOffset == -1 ? 0 : startOffset;
  if (offset != 0 && FTPSetStartOffset(c, offset) != kNoErr) offset = 0;
  c->restartOffset = offset;

  rc = FTPSendCommand(c, "%s", command);
  if (rc < 0) {
    FTPEndDataCmd(c, 0);
    return rc;
  }
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    FTPEndDataCmd(c, 0);
    return Fail(c, kErrMallocFailed);
  }
  rc = GetResponse(c, reply);
  int const code = reply->code;
  int const replyClass = reply->replyClass;
  DoneWithResponse(c, reply);
  if (rc < 0) {
    FTPEndDataCmd(c, 0);
    return rc;
  }
  if (code == 452) {
    FTPLogError(c, 0, "FTPStartDataCmd  No space left! result %d\n", kErrNoSpaceLeft);
    FTPEndDataCmd(c, 0);
    return Fail(c, kErrNoSpaceLeft);
  }
  if (replyClass != 1 && replyClass != 2) {
    FTPLogError(c, 0, "FTPStartDataCmd  ErrCouldNotStartDataTransfer! result %d\n",
                kErrCouldNotStartDataTransfer);
    FTPEndDataCmd(c, 0);
    return Fail(c, kErrCouldNotStartDataTransfer);
  }
  rc = AcceptDataConnection(c);
  if (rc < 0) {
    FTPEndDataCmd(c, 0);
    return rc;
  }
  c->dataSocketConnected = 1;
  if (c->shutdownUnusedSideOfSockets)
    shutdown(c->dataConnSocket, direction == kNetReading ? SHUT_WR : SHUT_RD);
  return kNoErr;
}

int FTPEndDataCmd(FtpConnectionRecord* c, int readReply) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->abortConsumedReply) return kNoErr;  // the abort read the final reply
  CloseDataConnection(c);
  if (!readReply) return kNoErr;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) {
    FTPLogError(c, 0, "Malloc failed.\n");
    return Fail(c, kErrMallocFailed);
  }
  rc = GetResponse(c, reply);
  int const code = reply->code;
  int const replyClass = reply->replyClass;
  DoneWithResponse(c, reply);
  return FinalReply(c, "FTPEndDataCmd", rc, code, replyClass == 2, kErrDataTransferFailed);
}

int FTPFileSize(FtpConnectionRecord* connection, char const* path, long long* size, int type) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if (path == nullptr || size == nullptr || !ValidType(type))
    return Fail(connection, kErrBadParameter);
  *size = -1;
  if (connection->canSize == 0) return Fail(connection, kErrSIZENotAvailable);
  rc = FTPSetTransferType(connection, type);
  if (rc < 0) return rc;
  FtpReply* reply = InitResponse();
  if (reply == nullptr) return Fail(connection, kErrMallocFailed);
  rc = RCmd(connection, reply, "SIZE %s", path);
  int const code = reply->code;
  if (rc == 2 && reply->lineCount > 0) {
    char* end = nullptr;
    long long n = std::strtoll(reply->lines[0], &end, 10);
    if (end != reply->lines[0]) *size = n;
    connection->canSize = 1;
  }
  DoneWithResponse(connection, reply);
  if (rc < 0) return rc;
  if (*size >= 0) return kNoErr;
  if (code == 500 || code == 502) {
    connection->canSize = 0;
    return Fail(connection, kErrSIZENotAvailable);
  }
  return Fail(connection, kErrSIZEFailed);
}

int FTPStartGetOneF(FtpConnectionRecord* c, char const* path, int type, int descriptor,
                    long long expectedSize, long modTime, int resume, int, int, void* resumeProc) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if ((rc = NeedTransferBuffer(c)) != kNoErr) return rc;
  c->cancelRequest = 0;
  if (path == nullptr || !ValidType(type)) return Fail(c, kErrBadParameter);
  if (descriptor < 0) {
    AutomaticallyUseASCIIModeDependingOnExtension(c, path, &type);
    bool const wantsResume = resume != 0 || resumeProc != nullptr;
    if (c->progressHandler != nullptr || wantsResume) {
      // What the server says replaces what is not known; a failed query
      // leaves it unknown.
      if (expectedSize == -1) {
        long long size = -1;
        if (FTPFileSize(c, path, &size, type) == kNoErr) expectedSize = size;
      }
      if (expectedSize != -1 && modTime == -1) {
        long time = -1;
        if (FileModificationTime(c, path, &time) == kNoErr) modTime = time;
      }
    }
    if (wantsResume) FTPCheckForRestartModeAvailability(c);
  }
  if (c->downloadCount == 0 && c->dataRecvBufferBytes != 0) {
    unsigned long const recv = c->dataRecvBufferBytes;
    if (c->canSiteRetrBufSize == 1)
      FTPCmd(c, "SITE RETRBUFSIZE %lu", recv);
    else if (c->canSiteRBufSiz == 1)
      FTPCmd(c, "SITE RBUFSIZ %lu", recv);
    else if (c->canSiteRBufSz == 1)
      FTPCmd(c, "SITE RBUFSZ %lu", recv);
    else if (c->canSiteBufSize == 1)
      FTPCmd(c, "SITE BUFSIZE %lu", static_cast<unsigned long>(c->dataSendBufferBytes));
  }
  rc = FTPStartDataCmd(c, kNetReading, type, 0, "RETR %s", path);
  if (rc < 0) return Fail(c, rc == kErrGeneric ? kErrRETRFailed : rc);

  FTPInitIOTimer(c);
  c->expectedBytes = expectedSize;
  c->remoteModTime = static_cast<int32_t>(modTime);
  c->bytesDone = 0;
  c->remoteName = path;
  if (descriptor >= 0) c->progressOn = 0;
  FTPStartIOTimer(c);
  return kNoErr;
}

int FTPGetOneFBuf(FtpConnectionRecord* c, unsigned char* buffer, unsigned long size) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (buffer == nullptr) return Fail(c, kErrBadParameter);
  if (WaitForRemoteInput(c) == 0) {
    FTPLogError(c, 0, "Remote read timed out.\n");
    return Fail(c, kErrDataTimedOut);
  }
  if (c->cancelRequest > 0) {
    FTPAbortDataTransfer(c);
    return Fail(c, kErrDataTransferAborted);
  }
  if (c->dataConnSocket < 0) return LostOrFailed(c, ENOTCONN, "", kErrSocketReadFailed);
  int n = SRead(c->dataConnSocket, buffer, size, static_cast<int>(c->transferTimeout), 0);
  if (n == -2) {
    FTPLogError(c, 0, "Remote read timed out.\n");
    return Fail(c, kErrDataTimedOut);
  }
  if (n < 0) return LostOrFailed(c, errno, "Remote read failed.\n", kErrSocketReadFailed);
  c->bytesDone += n;
  FTPUpdateIOTimer(c);
  return n;
}

int FTPGetOneFWrite(FtpConnectionRecord* c, unsigned char const* data, unsigned long length,
                    int descriptor) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (data == nullptr && length > 0) return Fail(c, kErrBadParameter);
  unsigned long done = 0;
  while (done < length) {
    ssize_t n = write(descriptor, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<unsigned long>(n);
  }
  if (done < length) {
    if (errno != EPIPE) FTPLogError(c, 1, "Local write failed.\n");
    ShutDownData(c);
    return Fail(c, kErrWriteFailed);
  }
  c->bytesDone += static_cast<long long>(length);
  FTPUpdateIOTimer(c);
  return kNoErr;
}

int FTPEndGetOneF(FtpConnectionRecord* c) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  rc = FTPEndDataCmd(c, 1);
  if (rc < 0) rc = Fail(c, kErrRETRFailed);
  FTPStopIOTimer(c);
  if (rc == kNoErr) c->downloadCount++;
  return rc;
}

int FTPStartPutOneF(FtpConnectionRecord* c, char const* path, int type, int, int append,
                    char const*, char const*, int, int, void*, long long size) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if ((rc = NeedTransferBuffer(c)) != kNoErr) return rc;
  if (path == nullptr || !ValidType(type)) return Fail(c, kErrBadParameter);
  AutomaticallyUseASCIIModeDependingOnExtension(c, path, &type);
  FTPSetUploadSocketBufferSize(c);
  rc = FTPStartDataCmd(c, kNetWriting, type, 0, "%s %s", append ? "APPE" : "STOR", path);
  if (rc < 0) return Fail(c, rc);
  FTPInitIOTimer(c);
  c->expectedBytes = size;
  c->bytesDone = 0;
  c->remoteName = path;
  FTPStartIOTimer(c);
  return kNoErr;
}

int FTPWriteOneBuf(FtpConnectionRecord* c, unsigned char const* data, unsigned long length) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (data == nullptr) return Fail(c, kErrBadParameter);
  unsigned long sent = 0;
  do {
    if (WaitForRemoteOutput(c) == 0) {
      FTPLogError(c, 0, "Remote write timed out.\n");
      return Fail(c, kErrDataTimedOut);
    }
    if (c->cancelRequest > 0) {
      FTPAbortDataTransfer(c);
      return Fail(c, kErrDataTransferAborted);
    }
    if (c->dataConnSocket < 0) return LostOrFailed(c, ENOTCONN, "", kErrSocketWriteFailed);
    int n = SWrite(c->dataConnSocket, data + sent, length - sent,
                   static_cast<int>(c->transferTimeout), 0);
    if (n < 0 && n != -2 && errno == EINTR) continue;
    if (n < 0) {
      int const error = errno;
      ShutDownData(c);
      CloseDataConnection(c);
      if (n == -2) {
        FTPLogError(c, 0, "Remote write timed out.\n");
        return Fail(c, kErrDataTimedOut);
      }
      return LostOrFailed(c, error, "Remote write failed.\n", kErrSocketWriteFailed);
    }
    sent += static_cast<unsigned long>(n);
  } while (sent < length);
  c->bytesDone += static_cast<long long>(length);
  FTPUpdateIOTimer(c);
  return kNoErr;
}

int FTPEndPutOneF(FtpConnectionRecord* c) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->dataConnSocket >= 0) {
    shutdown(c->dataConnSocket, SHUT_WR);
    WaitForRemoteInput(c);  // the server closes its side when it has everything
  }
  rc = FTPEndDataCmd(c, 1);
  if (rc < 0) {
    if (rc <= -100 && rc >= -199) {
      FTPLogError(c, 0, "FTPEndPutOneF: result %d\n", rc);
    } else {
      FTPLogError(c, 0, "FTPEndPutOneF: result %d kErrSTORFailed\n", rc);
      rc = kErrSTORFailed;
    }
    Fail(c, rc);
  }
  FTPStopIOTimer(c);
  c->uploadCount++;
  return rc;
}

}  // extern "C"
