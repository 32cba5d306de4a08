// The network file buffer: a file of the network drive streamed to or from
// the FTP server, one transfer buffer at a time.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/ftp/FtpLibrary.h"

namespace {

// The connection is shared by the whole program and is not owned here: nothing in this code
// deletes it. A buffer built without a connection of its own takes the pointer once, in its
// constructor, so a later SetNetworkConnection changes nothing for buffers that already exist.
std::atomic<FtpConnectionRecord*> networkConnection{nullptr};

}  // namespace

void FTPFileBuffer::SetNetworkConnection(FtpConnectionRecord* connection) {
  // Release here pairs with the acquire in NetworkConnection: a thread that gets the pointer also
  // sees what was written to the record before it was published.
  networkConnection.store(connection, std::memory_order_release);
}

FtpConnectionRecord* FTPFileBuffer::NetworkConnection() {
  return networkConnection.load(std::memory_order_acquire);
}

// Turns a local path into the server's form. "C:\boot\mnt\a\.\b" loses "C:", gets forward slashes,
// loses "/boot/mnt" and comes out as "/a/b". An empty result means refused (null, or a ".." part),
// while the drive's root gives "/".
std::string FTPFileBuffer::RemotePath(char const* path) {
  if (path == nullptr) return std::string();
  std::string p = path[0] != 0 && path[1] == ':' ? path + 2 : path;
  for (char& c : p)
    if (c == '\\') c = '/';
  // The drive's files are named from its mount folder or from its root.
  constexpr char kMount[] = "/boot/mnt";
  // The mount folder must end at a "/" or at the end of the text, so "/boot/mntx/a" keeps its full
  // path.
  if (p.compare(0, sizeof kMount - 1, kMount) == 0 &&
      (p.size() == sizeof kMount - 1 || p[sizeof kMount - 1] == '/'))
    p.erase(0, sizeof kMount - 1);
  std::string out;
  size_t at = 0;
  // The step to end + 1 passes p.size() after the last part, which ends the loop; min turns find's
  // npos into the text's end.
  while (at <= p.size()) {
    size_t const end = std::min(p.find('/', at), p.size());
    std::string const part = p.substr(at, end - at);
    at = end + 1;
    if (part.empty() || part == ".") continue;
    // A ".." is not resolved but refuses the whole path, so the result cannot climb above the
    // root.
    if (part == "..") return std::string();
    out += "/" + part;
  }
  return out.empty() ? std::string("/") : out;
}

int FTPFileBuffer::MapFtpError(int code) {
  switch (code) {
    case kNoErr: return 0;
    case kErrDataTimedOut: return ERR_DATA_TIMEOUT;
    case kErrControlTimedOut: return ERR_FTP_TIMEOUT;
    case kErrNoSpaceLeft: return ERR_DESTINATION_FULL;
    case kErrCouldNotStartDataTransfer: return ERR_FTP_DATA_TRANSFER;
    default: return ERR_FTP;
  }
}

FTPFileBuffer::FTPFileBuffer(ZString const& remotePath, int m, FtpConnectionRecord* c)
    : FileBuffer(m), path(remotePath), connection(c) {}

FTPFileBuffer::FTPFileBuffer(ZString const& remotePath, int m)
    : FTPFileBuffer(remotePath, m, NetworkConnection()) {}

FTPFileBuffer::~FTPFileBuffer() { delete[] transferBuffer; }

// The mode alone sets the direction: 0 gets, others put. When the start fails the buffer stays
// allocated for another Open, and Close or the destructor frees it.
int FTPFileBuffer::Open(bool) {
  bytesSent = 0;
  bytesBuffered = 0;
  lastSendResult = 0;
  if (transferBuffer == nullptr) {
    transferBuffer = new (std::nothrow) unsigned char[bufferSize];
    if (transferBuffer == nullptr) return ERR_NO_MEMORY;
  }
  int rc;
  if (mode == 0) {
    Printf("FTP: ftp get %s\n", path.StringData());
    rc = FTPStartGetOneF(connection, path, kTypeBinary, -1, -1, -1, 1, 0, 0, nullptr);
  } else {
    // The size announced is what FileSize(long long) stored, so that call must come before Open.
    rc = FTPStartPutOneF(connection, path, kTypeBinary, -1, 0, "", "", 0, 0, nullptr, expectedSize);
    Printf("FTP: ftp put %s error %d\n", path.StringData(), rc);
  }
  if (rc != kNoErr) {
    Printf("FTP: start com and open failed retVal %d\n", rc);
    return MapFtpError(rc);
  }
  transferRunning = true;
  return 0;
}

// The counters move only after a good send; a failed one leaves bytesBuffered as it was and keeps
// the raw code for the message in Close.
int FTPFileBuffer::SendBuffered() {
  if (bytesBuffered == 0) return 0;
  int rc = FTPWriteOneBuf(connection, transferBuffer, bytesBuffered);
  lastSendResult = rc;
  if (rc != kNoErr) {
    Printf("FTP: write failed err %d\n", rc);
    return MapFtpError(rc);
  }
  bytesSent += bytesBuffered;
  bytesBuffered = 0;
  return 0;
}

int FTPFileBuffer::Read(void* data, int length, int* got) {
  if (got != nullptr) *got = 0;
  if (!transferRunning || mode != 0) return ERR_FILE_READ;
  // A negative result is an error, others are the byte count; 0 bytes is a success with *got 0.
  int rc = FTPGetOneFBuf(connection, static_cast<unsigned char*>(data),
                         static_cast<unsigned long>(length < 0 ? 0 : length));
  if (rc < 0) {
    Printf("FTP: read failed retVal %d\n", rc);
    return MapFtpError(rc);
  }
  if (got != nullptr) *got = rc;
  return 0;
}

// The written count says what the buffer took; bytes it took count as sent
// only once a send succeeds, and a failed send fails this write.
int FTPFileBuffer::Write(void const* data, int length, int* written) {
  if (written != nullptr) *written = 0;
  if (!transferRunning || mode == 0) return ERR_FILE_WRITE;
  unsigned char const* in = static_cast<unsigned char const*>(data);
  int count = 0;
  while (count < length) {
    // With 100 bytes free and 250 left, n is 100; the full buffer is sent before more is copied.
    uint32_t n = bufferSize - bytesBuffered;
    if (n > static_cast<uint32_t>(length - count)) n = static_cast<uint32_t>(length - count);
    std::memcpy(transferBuffer + bytesBuffered, in + count, n);
    bytesBuffered += n;
    count += static_cast<int>(n);
    if (bytesBuffered == bufferSize) {
      int rc = SendBuffered();
      if (rc != 0) {
        if (written != nullptr) *written = count - static_cast<int>(n);
        return rc;
      }
    }
  }
  if (written != nullptr) *written = count;
  return 0;
}

int FTPFileBuffer::Truncate() {
  if (!transferRunning || mode == 0) return 0;
  return SendBuffered();
}

int FTPFileBuffer::Close() {
  if (!transferRunning) {
    delete[] transferBuffer;
    transferBuffer = nullptr;
    return 0;
  }
  // Cleared before the ending calls, so a second Close only frees the buffer.
  transferRunning = false;
  int sendStatus = 0;
  int rc;
  if (mode != 0) {
    // A failed send does not skip the ending call below, which still has to finish the transfer on
    // the connection.
    sendStatus = SendBuffered();  // the truncate flag asks for nothing more here
    Printf("FTP: closing the ftp put file\n");
    rc = FTPEndPutOneF(connection);
  } else {
    Printf("FTP: closing the ftp get file\n");
    rc = FTPEndGetOneF(connection);
  }
  // The ending call's error wins; if only the last send failed, the status is plain ERR_FTP,
  // whatever SendBuffered mapped it to.
  int status = rc != kNoErr ? MapFtpError(rc) : (sendStatus != 0 ? ERR_FTP : 0);
  if (status != 0) Printf("FTP: close failed retVal %d\n", rc != kNoErr ? rc : lastSendResult);
  delete[] transferBuffer;
  transferBuffer = nullptr;
  return status;
}

long FTPFileBuffer::Seek(unsigned long) {
  Printf("FTP: Can't seek on an FTP file buffer\n");
  return -1;
}

int FTPFileBuffer::SeekToBeginning() { return static_cast<int>(Seek(0)); }

int FTPFileBuffer::WriteLine(void const*) const { return ERR_FILE_WRITE; }

long long FTPFileBuffer::FileSize() {
  // Stays -1 when the library sets no size, since its return code is not looked at.
  long long size = -1;
  FTPFileSize(connection, path, &size, kTypeBinary);
  return size;
}

int FTPFileBuffer::FileSize(long long size) {
  expectedSize = size;
  if (connection != nullptr) connection->expectedBytes = size;
  return 0;
}
