// Data commands, PORT and the streaming transfers (start, one
// buffer at a time, end) that the FTP file buffer is built on.
#include <time.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sockets.h"

using ftp::CheckRecord;
using ftp::Fail;

namespace {

bool ValidType(int type) { return type == kTypeBinary || type == kTypeAscii; }

void ShutDownData(FtpConnectionRecord* c) {
  if (c->dataConnSocket >= 0)
    platform::sockets::Shutdown(c->dataConnSocket, platform::sockets::kStopBoth);
}

// How the final reply of a command ends it: a lost connection as it is, 452
// as no space left, a positive reply as done, anything else as `failure`.
int FinalReply(FtpConnectionRecord* c, char const* what, int rc, int code, bool positive,
               int failure) {
  if (rc < 0) {
    PrintF(c, "%s  result %d\n", what, rc);
    return rc;
  }
  if (code == 452) {
    PrintF(c, "%s  No space left! result %d\n", what, kErrNoSpaceLeft);
    return Fail(c, kErrNoSpaceLeft);
  }
  if (positive) return kNoErr;
  PrintF(c, "%s  result %d\n", what, failure);
  return Fail(c, failure);
}

int LostOrFailed(FtpConnectionRecord* c, int error, char const* failed, int code) {
  errno = error;
  if (error == EPIPE || error == ECONNRESET || error == ENOTCONN)
    FTPLogError(c, 1, "Lost data connection to remote host.\n");
  else
    FTPLogError(c, 1, "%s", failed);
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
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  rc = RCmd(c, reply, "PORT %d,%d,%d,%d,%d,%d", a[0], a[1], a[2], a[3], p[0], p[1]);
  int const code = reply->code;
  DoneWithResponse(c, reply);
  return FinalReply(c, "FTPSendPort", rc, code, rc == 2, kErrPORTFailed);
}

int FTPStartDataCmd(FtpConnectionRecord* c, int direction, int type, long long startOffset,
                    char const* format, ...) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  // Checked before anything is sent: a line break in a name would start a
  // command of its own.
  char command[510];
  va_list args;
  va_start(args, format);
  bool const formatted = ftp::FormatCommand(c, command, sizeof command, format, args);
  va_end(args);
  if (!formatted) return kErrBadParameter;

  rc = FTPSetTransferType(c, type);
  if (rc < 0) return rc;
  c->cancelRequest = 0;
  c->abortConsumedReply = 0;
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
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) {
    FTPEndDataCmd(c, 0);
    return kErrMallocFailed;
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
    PrintF(c, "FTPStartDataCmd  No space left! result %d\n", kErrNoSpaceLeft);
    FTPEndDataCmd(c, 0);
    return Fail(c, kErrNoSpaceLeft);
  }
  if (replyClass != 1 && replyClass != 2) {
    PrintF(c, "FTPStartDataCmd  ErrCouldNotStartDataTransfer! result %d\n",
           kErrCouldNotStartDataTransfer);
    FTPEndDataCmd(c, 0);
    return Fail(c, kErrCouldNotStartDataTransfer);
  }
  rc = AcceptDataConnection(c);
  if (rc < 0) {
    // After a preliminary reply the server still owes the final one (425,
    // say): read it, so the next command does not take it for its own.
    FTPEndDataCmd(c, replyClass == 1 ? 1 : 0);
    return Fail(c, rc);
  }
  if (c->shutdownUnusedSide)
    platform::sockets::Shutdown(c->dataConnSocket, direction == kNetReading
                                                       ? platform::sockets::kStopWriting
                                                       : platform::sockets::kStopReading);
  return kNoErr;
}

int FTPEndDataCmd(FtpConnectionRecord* c, int readReply) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (c->abortConsumedReply) return kNoErr;  // the abort read the final reply
  CloseDataConnection(c);
  if (!readReply) return kNoErr;
  FtpReply* reply = ftp::NewReply(c);
  if (reply == nullptr) return kErrMallocFailed;
  rc = GetResponse(c, reply);
  int const code = reply->code;
  int const replyClass = reply->replyClass;
  DoneWithResponse(c, reply);
  return FinalReply(c, "FTPEndDataCmd", rc, code, replyClass == 2, kErrDataTransferFailed);
}

int FTPStartGetOneF(FtpConnectionRecord* c, char const* path, int type, int descriptor,
                    long long expectedSize, long modTime, int resume, int, int, void* resumeProc) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if ((rc = ftp::NeedTransferBuffer(c)) != kNoErr) return rc;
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
        time_t time = -1;
        if (FTPFileModificationTime(c, path, &time) == kNoErr) modTime = static_cast<long>(time);
      }
    }
    if (wantsResume) FTPCheckForRestartModeAvailability(c);
  }
  ftp::AskServerBufferSize(c);
  rc = FTPStartDataCmd(c, kNetReading, type, 0, "RETR %s", path);
  if (rc < 0) return Fail(c, rc == kErrGeneric ? kErrRETRFailed : rc);

  FTPInitIOTimer(c);
  c->expectedBytes = expectedSize;
  c->remoteModTime = static_cast<time_t>(modTime);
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
  int n =
      SRead(c->dataConnSocket, buffer, size, static_cast<int>(c->transferTimeout), kNoFirstSelect);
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
    ssize_t n = platform::files::Write(descriptor, data + done, length - done);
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
  return static_cast<int>(length);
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
  if ((rc = ftp::NeedTransferBuffer(c)) != kNoErr) return rc;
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
                   static_cast<int>(c->transferTimeout), kNoFirstSelect);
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
    platform::sockets::Shutdown(c->dataConnSocket, platform::sockets::kStopWriting);
    WaitForRemoteInput(c);  // the server closes its side when it has everything
  }
  rc = FTPEndDataCmd(c, 1);
  if (rc < 0) {
    if (rc <= -100 && rc >= -199) {
      PrintF(c, "FTPEndPutOneF: result %d\n", rc);
    } else {
      PrintF(c, "FTPEndPutOneF: result %d kErrSTORFailed\n", rc);
      rc = kErrSTORFailed;
    }
    Fail(c, rc);
  }
  FTPStopIOTimer(c);
  c->uploadCount++;
  return rc;
}

}  // extern "C"
