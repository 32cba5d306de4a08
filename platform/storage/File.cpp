// Storage facade: an open regular file.
#include "platform/storage/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/StoragePrivate.h"

using namespace platform;
using namespace platform::storage_detail;

// Opens a regular file on the host and moves bytes through its descriptor. The SetTo overloads
// reduce their arguments to one system path, and the path version maps it, translates the open
// mode into host flags and hands the descriptor to the base class. Reads and writes, plain or
// positioned, share the Transfer loop, which hides interrupted and partial host calls. Operations
// test fInit first, so a file that failed to open returns its open error from each of them.
BFile::BFile() = default;
BFile::BFile(const char* path, uint32 openMode) { SetTo(path, openMode); }
BFile::BFile(const entry_ref* ref, uint32 openMode) { SetTo(ref, openMode); }
BFile::BFile(const BEntry* entry, uint32 openMode) { SetTo(entry, openMode); }
BFile::BFile(const BDirectory* dir, const char* path, uint32 openMode) {
  SetTo(dir, path, openMode);
}
// Virtual dispatch in a destructor stops at this class, which the qualified call makes plain; a
// derived Unset does not run here.
BFile::~BFile() { BFile::Unset(); }

status_t BFile::SetTo(const char* path, uint32 openMode) {
  Unset();
  const uint32 access = openMode & B_ACCESS_MODE_MASK;
  // The access bits hold one of three modes; the fourth combination names none.
  if (access == 3) return fInit = B_BAD_VALUE;
  std::string system;
  std::string host;
  if (status_t const rc = MapPath(path, &system, &host); rc != B_OK) return fInit = rc;

  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= access == B_WRITE_ONLY ? O_WRONLY : access == B_READ_WRITE ? O_RDWR : O_RDONLY;
  const bool create = (openMode & B_CREATE_FILE) != 0;
  const bool exclusive = (openMode & B_FAIL_IF_EXISTS) != 0;
  if (create) flags |= O_CREAT;
  // O_EXCL has defined meaning for a regular file only together with O_CREAT; the case without
  // creation is handled below.
  if (create && exclusive) flags |= O_EXCL;
  if (openMode & B_ERASE_FILE) flags |= O_TRUNC;
  if (openMode & B_OPEN_AT_END) flags |= O_APPEND;

  if (exclusive && !create) {
    // "Fail when it exists" without creation: an existing file fails, a
    // missing one fails to open anyway.
    struct stat st;
    if (stat(host.c_str(), &st) == 0) return fInit = B_FILE_EXISTS;
  }

  int fd;
  do {
    // The process's umask still narrows these permission bits.
    fd = open(host.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return fInit = ErrnoStatus(errno);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    // close may overwrite errno, so the cause is saved first.
    int err = errno;
    close(fd);
    return fInit = ErrnoStatus(err);
  }
  // The host lets a folder be opened for reading, so the kind is checked on the open descriptor.
  if (S_ISDIR(st.st_mode)) {
    close(fd);
    return fInit = B_IS_A_DIRECTORY;
  }
  AdoptFD(fd, std::move(host), std::move(system));
  // Keeps the whole mode, not just the access bits, because WriteAt later tests B_OPEN_AT_END.
  fMode = openMode;
  return fInit;
}

status_t BFile::SetTo(const entry_ref* ref, uint32 openMode) {
  if (ref == nullptr || ref->path().empty()) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string path = ref->path();
  return SetTo(path.c_str(), openMode);
}

status_t BFile::SetTo(const BEntry* entry, uint32 openMode) {
  if (entry == nullptr || entry->InitCheck() != B_OK) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string path = entry->SystemPath();
  return SetTo(path.c_str(), openMode);
}

// The child path is built by the folder object, and the result is opened like any other path.
status_t BFile::SetTo(const BDirectory* dir, const char* path, uint32 openMode) {
  if (dir == nullptr || dir->InitCheck() != B_OK || path == nullptr) {
    Unset();
    return fInit = B_BAD_VALUE;
  }
  std::string child = dir->ChildPath(path);
  return SetTo(child.c_str(), openMode);
}

void BFile::Unset() {
  BNode::Unset();
  fMode = 0;
}

// Unset leaves fMode at 0, so the mode bits alone cannot show that a file is open; fInit must
// agree.
bool BFile::IsReadable() const {
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  return fInit == B_OK && (access == B_READ_ONLY || access == B_READ_WRITE);
}

bool BFile::IsWritable() const {
  uint32 access = fMode & B_ACCESS_MODE_MASK;
  return fInit == B_OK && (access == B_WRITE_ONLY || access == B_READ_WRITE);
}

// The host may move fewer bytes than asked per call; go on until done. A
// failure after some bytes returns what was done, so the caller sees the
// short count (the next call reports the failure itself).
template <typename Op>
static ssize_t Transfer(size_t size, bool stopAtZero, Op op) {
  // A larger count could not be returned in the signed result.
  if (size > (size_t)SSIZE_MAX) return B_BAD_VALUE;
  size_t done = 0;
  while (done < size) {
    // op gets the number of bytes already moved. For size 100, a first call moving 60 is followed
    // by op(60) for the remaining 40; if that one fails, 60 is returned.
    ssize_t n = op(done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? (ssize_t)done : ErrnoStatus(errno);
    }
    if (n == 0) {
      // For reads zero means end of file, so a short count, or 0, is a normal result.
      if (stopAtZero) break;
      // A write that moves nothing: report what was done, or an I/O failure.
      return done > 0 ? (ssize_t)done : (ssize_t)B_IO_ERROR;
    }
    done += (size_t)n;
  }
  return (ssize_t)done;
}

ssize_t BFile::Read(void* buffer, size_t size) {
  if (fInit != B_OK) return fInit;
  if (buffer == nullptr && size > 0) return B_BAD_VALUE;
  char* p = static_cast<char*>(buffer);
  // The host advances the file position itself, so done only shifts the buffer and shrinks the
  // request.
  return Transfer(size, true, [&](size_t done) { return read(fFD, p + done, size - done); });
}

ssize_t BFile::ReadAt(off_t position, void* buffer, size_t size) {
  if (fInit != B_OK) return fInit;
  if ((buffer == nullptr && size > 0) || position < 0) return B_BAD_VALUE;
  char* p = static_cast<char*>(buffer);
  return Transfer(size, true, [&](size_t done) {
    // pread leaves the file position alone, so the offset must advance by hand: position 500 with
    // 60 bytes done continues at 560.
    return pread(fFD, p + done, size - done, position + (off_t)done);
  });
}

// Writes at the current position, or at the end of the file when it was opened with B_OPEN_AT_END.
ssize_t BFile::Write(const void* buffer, size_t size) {
  if (fInit != B_OK) return fInit;
  if (buffer == nullptr && size > 0) return B_BAD_VALUE;
  const char* p = static_cast<const char*>(buffer);
  return Transfer(size, false, [&](size_t done) { return write(fFD, p + done, size - done); });
}

ssize_t BFile::WriteAt(off_t position, const void* buffer, size_t size) {
  if (fInit != B_OK) return fInit;
  if ((buffer == nullptr && size > 0) || position < 0) return B_BAD_VALUE;
  // The host appends every positioned write of an append-mode file.
  if (fMode & B_OPEN_AT_END) return B_NOT_ALLOWED;
  const char* p = static_cast<const char*>(buffer);
  return Transfer(size, false, [&](size_t done) {
    return pwrite(fFD, p + done, size - done, position + (off_t)done);
  });
}

off_t BFile::Seek(off_t position, uint32 seekMode) {
  if (fInit != B_OK) return fInit;
  // The host may know further seek modes; only these three are let through.
  if (seekMode != SEEK_SET && seekMode != SEEK_CUR && seekMode != SEEK_END) return B_BAD_VALUE;
  off_t at = lseek(fFD, position, (int)seekMode);
  return at < 0 ? (off_t)ErrnoStatus(errno) : at;
}

off_t BFile::Position() const {
  if (fInit != B_OK) return fInit;
  // Moving by 0 from the current position reports it without changing it.
  off_t at = lseek(fFD, 0, SEEK_CUR);
  return at < 0 ? (off_t)ErrnoStatus(errno) : at;
}

status_t BFile::GetSize(off_t* size) const { return BNode::GetSize(size); }

// Shrinking discards the tail and growing adds zero bytes. The file position does not move, so it
// may end up past the new end.
status_t BFile::SetSize(off_t size) {
  if (fInit != B_OK) return fInit;
  if (size < 0) return B_BAD_VALUE;
  int rc;
  do {
    rc = ftruncate(fFD, size);
  } while (rc != 0 && errno == EINTR);
  return rc == 0 ? B_OK : ErrnoStatus(errno);
}

status_t BFile::Sync() {
  if (fInit != B_OK) return fInit;
  // Waits until the host has passed the file's data to the storage device, so it can be slow.
  return fsync(fFD) == 0 ? B_OK : ErrnoStatus(errno);
}
