// Whole-file transfers: a block of memory stored as a remote file, and
// complete downloads and uploads between local files and the server with
// the skip, resume, overwrite and append decisions.

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "file/ftp/FtpLibrary.h"
#include "file/ftp/FtpPrivate.h"
#include "platform/kernel/Files.h"
#include "platform/kernel/Sockets.h"

using ftp::CheckRecord;
using ftp::Fail;

namespace files = platform::files;
namespace sockets = platform::sockets;

namespace {

// What a transfer does with a file that is already there.
struct Decision {
  int action;
  long long startPoint;
};

// The temporary name a new download is written under, beside the final
// one: ".name.XXXXXX" in the same folder.
std::string TemporaryNameFor(char const* localName) {
  std::string const path(localName);
  size_t const slash = path.rfind('/');
  std::string const folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string const leaf = slash == std::string::npos ? path : path.substr(slash + 1);
  return folder + "." + leaf + ".XXXXXX";
}

bool WriteAll(int fd, char const* data, size_t length) {
  size_t done = 0;
  while (done < length) {
    ssize_t n = files::Write(fd, data + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// The data connection's bytes written to out until the server ends it; an
// ASCII transfer's CR LF line ends become line feeds. kNoErr or the failure.
int ReceiveInto(FtpConnectionRecord* c, int type, int out) {
  int result = kNoErr;
  bool pendingCR = false;
  for (;;) {
    if (type == kTypeAscii) {
      if (WaitForRemoteInput(c) == 0) {
        FTPLogError(c, 0, "Remote read timed out.\n");
        result = Fail(c, kErrDataTimedOut);
        break;
      }
      if (c->cancelRequest > 0) {
        FTPAbortDataTransfer(c);
        result = Fail(c, kErrDataTransferAborted);
        break;
      }
      int n = SRead(c->dataConnSocket, c->buf, c->bufSize, static_cast<int>(c->transferTimeout),
                    kNoFirstSelect);
      if (n < 0) {
        FTPLogError(c, n == -2 ? 0 : 1,
                    n == -2 ? "Remote read timed out.\n" : "Remote read failed.\n");
        result = Fail(c, n == -2 ? kErrDataTimedOut : kErrSocketReadFailed);
        break;
      }
      if (n == 0) break;
      c->bytesDone += n;
      // CR LF line ends become one line feed, also across two reads.
      std::string text;
      text.reserve(static_cast<size_t>(n) + 1);
      for (int i = 0; i < n; ++i) {
        char const ch = static_cast<char>(c->buf[i]);
        if (pendingCR && ch != '\n') text += '\r';
        pendingCR = ch == '\r';
        if (!pendingCR) text += ch;
      }
      if (!WriteAll(out, text.data(), text.size())) {
        FTPLogError(c, 1, "Local write failed.\n");
        sockets::Shutdown(c->dataConnSocket, sockets::kStopBoth);
        result = Fail(c, kErrWriteFailed);
        break;
      }
      FTPUpdateIOTimer(c);
    } else {
      int const n = FTPGetOneFBuf(c, c->buf, c->bufSize);
      if (n < 0) {
        result = n;
        break;
      }
      if (n == 0) break;
      int const w = FTPGetOneFWrite(c, c->buf, static_cast<unsigned long>(n), out);
      if (w < 0) {
        result = w;
        break;
      }
      c->bytesDone -= n;  // counted by FTPGetOneFBuf and by the write
    }
  }
  if (pendingCR && result == kNoErr && !WriteAll(out, "\r", 1)) result = Fail(c, kErrWriteFailed);
  return result;
}

}  // namespace

extern "C" {

int FTPPutFileFromMemory(FtpConnectionRecord* c, char const* remoteName, void const* data,
                         size_t length, int appendFlag) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (remoteName == nullptr || (data == nullptr && length > 0)) return Fail(c, kErrBadParameter);
  if ((rc = ftp::NeedTransferBuffer(c)) != kNoErr) return rc;
  FTPCheckForRestartModeAvailability(c);
  FTPSetUploadSocketBufferSize(c);
  rc = FTPStartDataCmd(c, kNetWriting, kTypeBinary, 0, "%s %s",
                       appendFlag == kAppendYes ? "APPE" : "STOR", remoteName);
  if (rc < 0) return Fail(c, rc);
  FTPInitIOTimer(c);
  c->expectedBytes = static_cast<long long>(length);
  c->remoteName = remoteName;
  FTPStartIOTimer(c);
  int result = kNoErr;
  char const* p = static_cast<char const*>(data);
  for (size_t at = 0; at < length && result == kNoErr;) {
    size_t const n = std::min(static_cast<size_t>(c->bufSize), length - at);
    result = FTPWriteOneBuf(c, reinterpret_cast<unsigned char const*>(p + at), n);
    at += n;
  }
  if (c->dataConnSocket >= 0) {
    sockets::Shutdown(c->dataConnSocket, sockets::kStopWriting);
    WaitForRemoteInput(c);
  }
  if (FTPEndDataCmd(c, 1) < 0 && result == kNoErr) result = kErrSTORFailed;
  FTPStopIOTimer(c);
  if (result == kNoErr) c->uploadCount++;
  return result < 0 ? Fail(c, result) : kNoErr;
}

int FTPGetOneF(FtpConnectionRecord* c, char const* remoteName, char const* localName, int type,
               int fd, long long expectedBytes, time_t remoteModTime, int resumeFlag,
               int appendFlag, int deleteFlag, FtpResumeDecision resumeDecision) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (remoteName == nullptr || remoteName[0] == '\0' ||
      (fd < 0 && (localName == nullptr || localName[0] == '\0')))
    return Fail(c, kErrBadParameter);
  if ((rc = ftp::NeedTransferBuffer(c)) != kNoErr) return rc;
  AutomaticallyUseASCIIModeDependingOnExtension(c, remoteName, &type);

  files::PathInfo const local = fd < 0 ? files::Info(localName) : files::PathInfo{};
  bool const localExists = local.file;
  bool const wantResume = resumeFlag == kResumeYes || resumeDecision != nullptr;
  if ((c->progressHandler != nullptr || wantResume) &&
      (expectedBytes == -1 || remoteModTime == -1)) {
    long long size = -1;
    time_t when = -1;
    FTPFileSizeAndModificationTime(c, remoteName, &size, type, &when);
    if (expectedBytes == -1) expectedBytes = size;
    if (remoteModTime == -1) remoteModTime = when;
  }
  if (wantResume) FTPCheckForRestartModeAvailability(c);

  Decision decision = {kConfirmResumeProcSaidOverwrite, 0};
  if (localExists) {
    if (appendFlag == kAppendYes)
      decision.action = kConfirmResumeProcSaidAppend;
    else if (resumeFlag == kResumeYes)
      decision.action = kConfirmResumeProcSaidBestGuess;
    if (resumeDecision != nullptr)
      decision.action =
          resumeDecision(c, localName, local.size, static_cast<time_t>(local.modified), remoteName,
                         expectedBytes, remoteModTime, &decision.startPoint);
    if (decision.action == kConfirmResumeProcSaidBestGuess) {
      bool const sizesKnown = expectedBytes >= 0;
      bool const timesKnown = remoteModTime != -1;
      if (sizesKnown && local.size == expectedBytes && timesKnown &&
          static_cast<time_t>(local.modified) == remoteModTime) {
        if (deleteFlag == kDeleteYes) FTPDelete(c, remoteName, kRecursiveNo, kGlobNo);
        return Fail(c, kErrRemoteSameAsLocal);
      }
      if (sizesKnown && local.size >= expectedBytes && timesKnown &&
          remoteModTime < static_cast<time_t>(local.modified) && local.size > expectedBytes)
        return Fail(c, kErrLocalSameAsRemote);
      if (sizesKnown && local.size == expectedBytes) {
        // The local file already holds the whole remote one.
        if (deleteFlag == kDeleteYes) FTPDelete(c, remoteName, kRecursiveNo, kGlobNo);
        return kNoErr;
      }
      if (sizesKnown && local.size < expectedBytes && c->canRest == 1)
        decision.action = kConfirmResumeProcSaidResume;
      else
        decision.action = kConfirmResumeProcSaidOverwrite;
    }
  }
  switch (decision.action) {
    case kConfirmResumeProcSaidSkip:
      if (deleteFlag == kDeleteYes) FTPDelete(c, remoteName, kRecursiveNo, kGlobNo);
      return kNoErr;
    case kConfirmResumeProcSaidCancel: return Fail(c, kErrUserCanceled);
    case kConfirmResumeProcSaidResume:
      if (decision.startPoint <= 0) decision.startPoint = localExists ? local.size : 0;
      break;
    case kConfirmResumeProcSaidAppend: decision.startPoint = 0; break;
    default: decision.action = kConfirmResumeProcSaidOverwrite; decision.startPoint = 0;
  }

  // The local side: a new download goes to a temporary name and becomes
  // the file only once complete; resuming and appending extend the file.
  std::string temporary;
  int out = fd;
  if (fd < 0) {
    if (decision.action == kConfirmResumeProcSaidOverwrite) {
      temporary = TemporaryNameFor(localName);
      out = files::OpenTemporary(&temporary);
    } else {
      out = files::OpenAppend(localName);
    }
    if (out < 0) {
      FTPLogError(c, 1, "Cannot open local file %s for writing.\n", localName);
      return Fail(c, kErrOpenFailed);
    }
  } else if (decision.action == kConfirmResumeProcSaidResume &&
             files::Seek(fd, decision.startPoint) < 0) {
    FTPLogError(c, 1, "Could not seek the local file.\n");
    return Fail(c, kErrLseekFailed);
  }
  auto closeLocal = [&](bool keep) {
    if (fd >= 0) return;
    files::Close(out);
    if (!temporary.empty() && !keep) files::RemoveFile(temporary);
  };

  ftp::AskServerBufferSize(c);
  rc = FTPStartDataCmd(c, kNetReading, type,
                       decision.action == kConfirmResumeProcSaidResume ? decision.startPoint : 0,
                       "RETR %s", remoteName);
  if (rc < 0) {
    closeLocal(false);
    return Fail(c, kErrRETRFailed);
  }
  if (decision.action == kConfirmResumeProcSaidResume && c->restartOffset == 0 &&
      decision.startPoint > 0) {
    // The server would not restart: the whole file comes again.
    if (fd < 0 ? !files::TruncateDescriptor(out, 0) : files::Seek(fd, 0) < 0) {
      FTPAbortDataTransfer(c);
      FTPEndGetOneF(c);
      closeLocal(false);
      return Fail(c, kErrWriteFailed);
    }
  }
  FTPInitIOTimer(c);
  c->expectedBytes = expectedBytes;
  c->remoteModTime = remoteModTime;
  c->remoteName = remoteName;
  FTPStartIOTimer(c);

  int result = ReceiveInto(c, type, out);
  int const ended = FTPEndGetOneF(c);
  if (result == kNoErr) result = ended;
  if (result == kNoErr && fd < 0) {
    if (!files::SyncDescriptor(out) ||
        (!temporary.empty() && !files::Rename(temporary, localName))) {
      FTPLogError(c, 1, "Local write failed.\n");
      result = Fail(c, kErrWriteFailed);
    } else {
      temporary.clear();
      if (remoteModTime != -1) {
        files::SetTimes(localName, time(nullptr), remoteModTime);
      }
    }
  }
  closeLocal(result == kNoErr);
  return result < 0 ? Fail(c, result) : kNoErr;
}

int FTPPutOneF(FtpConnectionRecord* c, char const* localName, char const* remoteName, int type,
               int fd, int appendFlag, char const* tmpPrefix, char const* tmpSuffix, int resumeFlag,
               int deleteFlag, FtpResumeDecision resumeDecision) {
  int rc = CheckRecord(c);
  if (rc != kNoErr) return rc;
  if (remoteName == nullptr || remoteName[0] == '\0' || (fd < 0 && localName == nullptr))
    return Fail(c, kErrBadParameter);
  if ((rc = ftp::NeedTransferBuffer(c)) != kNoErr) return rc;
  AutomaticallyUseASCIIModeDependingOnExtension(c, remoteName, &type);
  int in = fd;
  if (fd < 0) {
    in = files::Open(localName, files::kRead);
    if (in < 0) {
      FTPLogError(c, 1, "Cannot open local file %s for reading.\n", localName);
      return Fail(c, kErrOpenFailed);
    }
  }
  auto closeLocal = [&] {
    if (fd < 0) files::Close(in);
  };
  files::PathInfo const local = files::DescriptorInfo(in);
  if (!local.exists || local.folder) {
    FTPLogError(c, 0, "%s is a directory.\n", localName != nullptr ? localName : remoteName);
    closeLocal();
    return Fail(c, kErrOpenFailed);
  }

  Decision decision = {
      appendFlag == kAppendYes ? kConfirmResumeProcSaidAppend : kConfirmResumeProcSaidOverwrite, 0};
  if (resumeFlag == kResumeYes || resumeDecision != nullptr) {
    long long remoteSize = -1;
    time_t remoteTime = -1;
    bool remoteExists = false;
    if (c->canSize == 0 && c->canMdtm == 0) {
      remoteExists = FTPFileExists2(c, remoteName, 0, 0, 0, 1, 1) == kNoErr;
    } else {
      remoteExists =
          FTPFileSizeAndModificationTime(c, remoteName, &remoteSize, type, &remoteTime) == kNoErr ||
          remoteSize >= 0;
    }
    FTPCheckForRestartModeAvailability(c);
    if (remoteExists) {
      if (resumeFlag == kResumeYes && appendFlag != kAppendYes)
        decision.action = kConfirmResumeProcSaidBestGuess;
      if (resumeDecision != nullptr)
        decision.action =
            resumeDecision(c, localName, local.size, static_cast<time_t>(local.modified),
                           remoteName, remoteSize, remoteTime, &decision.startPoint);
      if (decision.action == kConfirmResumeProcSaidBestGuess) {
        if (remoteSize == local.size && remoteTime != -1 &&
            remoteTime >= static_cast<time_t>(local.modified)) {
          closeLocal();
          return Fail(c, kErrRemoteSameAsLocalUpload);
        }
        decision.action = remoteSize >= 0 && remoteSize < local.size && c->canRest == 1
                              ? kConfirmResumeProcSaidResume
                              : kConfirmResumeProcSaidOverwrite;
      }
      if (decision.action == kConfirmResumeProcSaidResume && decision.startPoint <= 0)
        decision.startPoint = remoteSize > 0 ? remoteSize : 0;
    }
  }
  switch (decision.action) {
    case kConfirmResumeProcSaidSkip:
      closeLocal();
      if (deleteFlag == kDeleteYes && localName != nullptr && !files::RemoveFile(localName)) {
        FTPLogError(c, 1, "Could not remove local file %s.\n", localName);
        return Fail(c, kErrLocalDeleteFailed);
      }
      return kNoErr;
    case kConfirmResumeProcSaidCancel: closeLocal(); return Fail(c, kErrUserCanceled);
    case kConfirmResumeProcSaidResume:
    case kConfirmResumeProcSaidAppend: break;
    default: decision.action = kConfirmResumeProcSaidOverwrite;
  }
  long long const start = decision.action == kConfirmResumeProcSaidResume ? decision.startPoint : 0;
  if (files::Seek(in, start) < 0 && fd >= 0) {
    FTPLogError(c, 1, "Could not seek the local file.\n");
    closeLocal();
    return Fail(c, kErrLseekFailed);
  }

  // A temporary remote name is renamed to the final one once complete.
  char storedName[512];
  bool const temporaryName = (tmpPrefix != nullptr && tmpPrefix[0] != '\0') ||
                             (tmpSuffix != nullptr && tmpSuffix[0] != '\0');
  Strncpy(storedName, remoteName, sizeof storedName);
  if (temporaryName) {
    char const* slash = std::strrchr(remoteName, '/');
    size_t const folder = slash != nullptr ? static_cast<size_t>(slash - remoteName) + 1 : 0;
    std::string name(remoteName, folder);
    name += tmpPrefix != nullptr ? tmpPrefix : "";
    name += remoteName + folder;
    name += tmpSuffix != nullptr ? tmpSuffix : "";
    if (name.size() > 511) {
      closeLocal();
      return Fail(c, kErrBadParameter);
    }
    Strncpy(storedName, name.c_str(), sizeof storedName);
  }

  FTPSetUploadSocketBufferSize(c);
  rc = FTPStartDataCmd(c, kNetWriting, type, start, "%s %s",
                       decision.action == kConfirmResumeProcSaidAppend ? "APPE" : "STOR",
                       storedName);
  if (rc < 0) {
    closeLocal();
    return Fail(c, rc == kErrGeneric ? kErrSTORFailed : rc);
  }
  if (start > 0 && c->restartOffset == 0) files::Seek(in, 0);  // no restart: all of it
  FTPInitIOTimer(c);
  c->expectedBytes = static_cast<long long>(local.size);
  c->remoteName = remoteName;
  FTPStartIOTimer(c);

  int result = kNoErr;
  size_t const piece = type == kTypeAscii ? 256 : c->bufSize;
  std::string converted;
  for (;;) {
    ssize_t n = files::Read(in, c->buf, piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      FTPLogError(c, 1, "Local read failed.\n");
      result = Fail(c, kErrReadFailed);
      break;
    }
    if (n == 0) break;
    if (type == kTypeAscii) {
      converted.clear();
      for (ssize_t i = 0; i < n; ++i) {
        char const ch = static_cast<char>(c->buf[i]);
        if (ch == '\n') converted += '\r';
        converted += ch;
      }
      result = FTPWriteOneBuf(c, reinterpret_cast<unsigned char const*>(converted.data()),
                              converted.size());
    } else {
      result = FTPWriteOneBuf(c, c->buf, static_cast<unsigned long>(n));
    }
    if (result < 0) break;
  }
  int const ended = FTPEndPutOneF(c);
  if (result == kNoErr) result = ended;
  closeLocal();
  if (result == kNoErr && temporaryName) result = FTPRename(c, storedName, remoteName);
  return result < 0 ? Fail(c, result) : kNoErr;
}

}  // extern "C"
