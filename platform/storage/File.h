// Storage facade: an open regular file.
//
// Statuses come from the host's errno (platform_status_from_errno): a missing
// file B_ENTRY_NOT_FOUND, B_CREATE_FILE | B_FAIL_IF_EXISTS on an existing one
// B_FILE_EXISTS, a folder B_IS_A_DIRECTORY. Reads and writes go on after
// interrupted or partial host calls until the whole count is done; when the
// host fails part-way the count done so far is returned (never the count
// asked for), and a failure before the first byte returns the status.
#pragma once

#include "platform/storage/Node.h"

class BDirectory;
class BEntry;
struct entry_ref;

class BFile : public BNode {
 public:
  BFile();
  BFile(const char* path, uint32 openMode);
  BFile(const entry_ref* ref, uint32 openMode);
  BFile(const BEntry* entry, uint32 openMode);
  BFile(const BDirectory* dir, const char* path, uint32 openMode);
  ~BFile() override;

  status_t SetTo(const char* path, uint32 openMode);
  status_t SetTo(const entry_ref* ref, uint32 openMode);
  status_t SetTo(const BEntry* entry, uint32 openMode);
  status_t SetTo(const BDirectory* dir, const char* path, uint32 openMode);
  void Unset() override;

  bool IsReadable() const;
  bool IsWritable() const;

  ssize_t Read(void* buffer, size_t size);
  ssize_t ReadAt(off_t position, void* buffer, size_t size);
  ssize_t Write(const void* buffer, size_t size);
  // B_NOT_ALLOWED on a file opened with B_OPEN_AT_END (the host would append).
  ssize_t WriteAt(off_t position, const void* buffer, size_t size);

  // SEEK_SET, SEEK_CUR or SEEK_END; the new position or a negative status.
  off_t Seek(off_t position, uint32 seekMode);
  off_t Position() const;
  status_t GetSize(off_t* size) const;
  status_t SetSize(off_t size);
  // Flushes the file's data to the device.
  status_t Sync();

 private:
  uint32 fMode = 0;
};
