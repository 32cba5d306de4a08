// File queries and streaming transfers over a connection record.
#include <cstring>

#include "file/ftp/FtpLibrary.h"

namespace {

int CheckRecord(FtpConnectionRecord const* connection) {
  if (connection == nullptr) return kErrBadParameter;
  if (std::strcmp(connection->magic, kLibraryMagic) != 0) return kErrBadMagic;
  return kNoErr;
}

int Fail(FtpConnectionRecord* connection, int code) {
  connection->lastErrorCode = code;
  return code;
}

// Every request to the server travels on the control connection.
int NeedControlConnection(FtpConnectionRecord* connection) {
  if (!connection->connected || connection->controlWriteSocket < 0)
    return Fail(connection, kErrNotConnected);
  return kNoErr;
}

int NeedTransferBuffer(FtpConnectionRecord* connection) {
  if (connection->buf == nullptr) {
    FTPLogError(connection, 0, "Transfer buffer not allocated.\n");
    return Fail(connection, kErrTransferBufferNotAllocated);
  }
  return kNoErr;
}

}  // namespace

extern "C" {

int FTPFileSize(FtpConnectionRecord* connection, char const* path, long long* size, int type) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if (path == nullptr || size == nullptr || (type != kTypeBinary && type != kTypeAscii))
    return Fail(connection, kErrBadParameter);
  *size = -1;
  if (connection->canSize == 0) return Fail(connection, kErrSIZENotAvailable);
  return NeedControlConnection(connection);
}

int FTPStartGetOneF(FtpConnectionRecord* connection, char const* path, int type, int,
                    long long, long, int, int, int, void*) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if ((rc = NeedTransferBuffer(connection)) != kNoErr) return rc;
  connection->cancelRequest = 0;
  if (path == nullptr || (type != kTypeBinary && type != kTypeAscii))
    return Fail(connection, kErrBadParameter);
  if ((rc = NeedControlConnection(connection)) != kNoErr) return rc;
  return Fail(connection, kErrRETRFailed);
}

int FTPGetOneFBuf(FtpConnectionRecord* connection, unsigned char* buffer, unsigned long) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if (buffer == nullptr) return Fail(connection, kErrBadParameter);
  if (connection->cancelRequest > 0) return Fail(connection, kErrDataTransferAborted);
  // No data connection is ever open here.
  FTPLogError(connection, 0, "Lost data connection to remote host.\n");
  return Fail(connection, kErrSocketReadFailed);
}

int FTPEndGetOneF(FtpConnectionRecord* connection) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  // The final reply never comes without a control connection: not retrieved.
  return Fail(connection, kErrRETRFailed);
}

int FTPStartPutOneF(FtpConnectionRecord* connection, char const* path, int type, int, int,
                    char const*, char const*, int, int, void*, long long size) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if ((rc = NeedTransferBuffer(connection)) != kNoErr) return rc;
  if (path == nullptr || (type != kTypeBinary && type != kTypeAscii))
    return Fail(connection, kErrBadParameter);
  connection->expectedBytes = size;
  if ((rc = NeedControlConnection(connection)) != kNoErr) return rc;
  return Fail(connection, kErrSTORFailed);
}

int FTPWriteOneBuf(FtpConnectionRecord* connection, unsigned char const* data, unsigned long) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  if (data == nullptr) return Fail(connection, kErrBadParameter);
  if (connection->cancelRequest > 0) return Fail(connection, kErrDataTransferAborted);
  FTPLogError(connection, 0, "Lost data connection to remote host.\n");
  return Fail(connection, kErrSocketWriteFailed);
}

int FTPEndPutOneF(FtpConnectionRecord* connection) {
  int rc = CheckRecord(connection);
  if (rc != kNoErr) return rc;
  // Codes of the library itself stay; anything else means the file was not stored.
  rc = NeedControlConnection(connection);
  if (rc == kNoErr) rc = kErrSTORFailed;
  connection->uploadCount++;
  return Fail(connection, rc);
}

}  // extern "C"
