// An in-memory volume for record streams: its files are byte strings, and a
// file can be set to fail its writes or reads at a chosen byte, to stop
// taking bytes (a full disk), or to refuse seeks. Used by the tests and the
// fuzz targets, so both reach the streams' real reading code.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

#include "ErrorCodes.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileSystem.h"

namespace recordmem {

struct MemoryFile {
  std::string data;
  long failWriteAt = -1;  // the write reaching this byte fails with writeStatus
  int writeStatus = ERR_FILE_WRITE;
  long fullAt = -1;      // writes stop taking bytes here (short count, status 0)
  long failReadAt = -1;  // the read reaching this byte fails with readStatus
  int readStatus = ERR_FILE_READ;
  bool noSeek = false;  // seeks answer -1 and leave the position
  int closeStatus = 0;
};

class MemoryFileBuffer : public FileBuffer {
 public:
  MemoryFileBuffer(MemoryFile* f, int mode) : FileBuffer(mode), file(f) {}

  int Open(bool) override { return 0; }
  int Close() override { return file->closeStatus; }
  long Seek(unsigned long position) override {
    if (file->noSeek) return -1;
    pos = position;
    return 0;
  }
  int SeekToBeginning() override { return static_cast<int>(Seek(0)); }
  int SeekToEnd() override { return static_cast<int>(Seek(file->data.size())); }
  int Read(void* data, int length, int* got) override {
    *got = 0;
    if (length <= 0) return 0;
    unsigned long const size = file->data.size();
    unsigned long n = pos >= size ? 0 : std::min<unsigned long>(size - pos, length);
    if (file->failReadAt >= 0 && pos + n > static_cast<unsigned long>(file->failReadAt)) {
      return file->readStatus;
    }
    if (n > 0) std::memcpy(data, file->data.data() + pos, n);
    pos += n;
    *got = static_cast<int>(n);
    return 0;
  }
  int Write(void const* data, int length, int* written) override {
    *written = 0;
    if (length <= 0) return 0;
    unsigned long n = static_cast<unsigned long>(length);
    if (file->failWriteAt >= 0 && pos + n > static_cast<unsigned long>(file->failWriteAt))
      return file->writeStatus;
    if (file->fullAt >= 0) {
      unsigned long const room =
          pos >= static_cast<unsigned long>(file->fullAt) ? 0 : file->fullAt - pos;
      n = std::min(n, room);
    }
    if (file->data.size() < pos + n) file->data.resize(pos + n);
    std::memcpy(file->data.data() + pos, data, n);
    pos += n;
    *written = static_cast<int>(n);
    return 0;
  }
  int Truncate() override { return 0; }
  void TruncateFlag(int) override {}
  unsigned long CurPos() const override { return pos; }
  int WriteLine(void const*) const override { return ERR_FILE_WRITE; }
  long long FileSize() override { return static_cast<long long>(file->data.size()); }
  int FileSize(long long) override { return 0; }

 private:
  MemoryFile* file;
  unsigned long pos = 0;
};

// Files by name on a volume of the boot drive's id (or of another id: a
// SCSI id makes it a disk's volume, not a host drive); reading a missing
// file is 23, writing creates or replaces it.
class MemoryVolume : public Fat32Volume {
 public:
  explicit MemoryVolume(int id = FileSystem::kBootID) : Fat32Volume(id, 0) {}

  bool IsMounted() const override { return mounted; }
  int FileOpen(FileBuffer** out, char const* path, int mode, bool, bool) override {
    *out = nullptr;
    auto it = files.find(path);
    if (mode == 1) {
      MemoryFile& f = files[path];
      f.data.clear();
      *out = new MemoryFileBuffer(&f, mode);
    } else {
      if (it == files.end()) return ERR_FILE_NOT_FOUND;
      *out = new MemoryFileBuffer(&it->second, mode);
    }
    opens++;
    return 0;
  }
  int FileClose(FileBuffer* buffer) override {
    if (!mounted) return ERR_NO_VOLUME;
    int const status = buffer->Close();
    if (status != 0) return status;
    delete buffer;
    closes++;
    return 0;
  }

  std::map<std::string, MemoryFile> files;
  bool mounted = true;
  int opens = 0;
  int closes = 0;
};

}  // namespace recordmem
