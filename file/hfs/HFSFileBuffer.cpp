// The HFS file buffer: a file of an HFS disk through the HFS engine.
#include <cstdio>

#include "ErrorCodes.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/hfs/hfs.h"

// Gives one file on an HFS volume the FileBuffer operations by passing them to the engine through
// a single handle. Construction only records the volume and path; Open obtains the handle, and a
// null handle means closed. Without a handle the data calls return an error code, while CurPos and
// FileSize return 0. Close or the destructor gives the handle back.
HFSFileBuffer::HFSFileBuffer(hfsvol* volume, ZString const& hfsPath, int m)
    : FileBuffer(m), path(hfsPath), hfsVolume(volume) {}

HFSFileBuffer::~HFSFileBuffer() {
  if (file != nullptr) hfs_close(file);
}

int HFSFileBuffer::Open(bool create) {
  // An already open file is left as it is: a second Open neither truncates it nor moves its
  // position.
  if (file != nullptr) return 0;
  if (hfsVolume == nullptr) return ERR_FILE_OPEN;
  file = hfs_open(hfsVolume, path);
  if (file != nullptr) {
    // Writing replaces: what the new contents do not cover must not stay.
    if (mode == 1 && hfs_truncate(file, 0) != 0) {
      hfs_close(file);
      file = nullptr;
      return ERR_FILE_OPEN;
    }
    return 0;
  }
  if (mode == 1 || create) file = hfs_create(hfsVolume, path, "TEXT", "UNIX");
  return file != nullptr ? 0 : ERR_FILE_OPEN;
}

int HFSFileBuffer::Close() {
  if (file == nullptr) return ERR_FILE_NOT_FOUND;
  int rc = hfs_close(file);
  // Cleared even when the close fails, so the destructor cannot close the same handle twice.
  file = nullptr;
  return rc;
}

long HFSFileBuffer::Seek(unsigned long position) {
  if (file == nullptr) return ERR_FILE_READ;
  long at = hfs_seek(file, static_cast<long>(position), SEEK_SET);
  // Landing anywhere but the requested offset is an error: asked for 150, a result of 100 is
  // refused.
  return at == static_cast<long>(position) ? at : static_cast<long>(ERR_FILE_READ);
}

int HFSFileBuffer::SeekToBeginning() {
  if (file == nullptr) return ERR_FILE_READ;
  return hfs_seek(file, 0, SEEK_SET) == 0 ? 0 : ERR_FILE_READ;
}

int HFSFileBuffer::SeekToEnd() {
  if (file == nullptr) return ERR_FILE_READ;
  return hfs_seek(file, 0, SEEK_END) >= 0 ? 0 : ERR_FILE_READ;
}

int HFSFileBuffer::Read(void* data, int length, int* got) {
  if (got != nullptr) *got = 0;
  if (file == nullptr) return ERR_FILE_READ;
  // A negative length becomes 0, as the unsigned cast would turn it into a huge count.
  long n = hfs_read(file, data, static_cast<unsigned long>(length < 0 ? 0 : length));
  if (n < 0) return ERR_FILE_READ;  // the engine's failure is not a short count
  if (got != nullptr) *got = static_cast<int>(n);
  return 0;
}

int HFSFileBuffer::Write(void const* data, int length, int* written) {
  if (written != nullptr) *written = 0;
  if (file == nullptr) return ERR_FILE_WRITE;
  long n = hfs_write(file, data, static_cast<unsigned long>(length < 0 ? 0 : length));
  if (n < 0) return ERR_FILE_WRITE;
  if (written != nullptr) *written = static_cast<int>(n);
  // A short write is an error, yet the count stays valid: 600 of 1000 bytes gives 600 in written
  // and ERR_FILE_WRITE.
  return n < length ? ERR_FILE_WRITE : 0;
}

int HFSFileBuffer::Truncate() {
  if (file == nullptr) return ERR_FILE_NOT_FOUND;
  // Empties the whole file, wherever the current position is.
  return hfs_truncate(file, 0);
}

int HFSFileBuffer::WriteLine(void const*) const { return ERR_FILE_WRITE; }

unsigned long HFSFileBuffer::CurPos() const {
  if (file == nullptr) return 0;
  // Moving by 0 from the current place reports the position without changing it.
  long at = hfs_seek(file, 0, SEEK_CUR);
  return at < 0 ? 0 : static_cast<unsigned long>(at);
}

long long HFSFileBuffer::FileSize() {
  if (file == nullptr) return 0;
  hfsdirent entry = {};
  if (hfs_fstat(file, &entry) != 0) return 0;
  // The size of the data fork; the resource fork is not counted.
  return static_cast<long long>(entry.u.file.dsize);
}
