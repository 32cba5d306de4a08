// The host file buffer: a file of a host-mounted volume through a host file
// entry. The entry throws; the buffer turns every failure into a status.
// A buffer told to gather writes keeps small ones for one host write of up
// to kGather bytes (a file written a cluster at a time costs the host about
// twice the time in small writes); every other operation, and Close, writes
// them out first, and a failure then is that operation's failure.
#include <cstring>

#include "ErrorCodes.h"
#include "RTXException.h"
#include "file/filelib/host/BeDirEntry.h"
#include "file/filelib/records/FileBuffer.h"

namespace {

// Host open flags of each mode.
constexpr unsigned short kReadFlags = 0x000;
constexpr unsigned short kWriteFlags = 0x101;         // created or emptied
constexpr unsigned short kReadWriteNewFlags = 0x102;  // created or emptied
constexpr unsigned short kReadWriteFlags = 0x002;     // an existing file

constexpr size_t kGather = 256 * 1024;

// A host call that returns nothing: 0, or `failed` when it throws.
template <class Call>
int Guarded(Call call, int failed) {
  try {
    call();
  } catch (RTXException const&) {
    return failed;
  }
  return 0;
}

// A host transfer of `length` bytes, its count into *done when asked:
// `failed` when it throws or fails, and when it ends short of a `whole` one.
template <class Call>
int Transfer(Call call, int length, int* done, int failed, bool whole) {
  long n;
  try {
    n = call();
  } catch (RTXException const&) {
    return failed;
  }
  if (n < 0) return failed;
  if (done != nullptr) *done = static_cast<int>(n);
  return whole && n < length ? failed : 0;
}

}  // namespace

BeOSFileBuffer::BeOSFileBuffer(ZString const& hostPath, int m)
    : FileBuffer(m), path(hostPath), hostEntry(new BeDirEntry) {
  hostEntry->SetFilePath(path);
}

BeOSFileBuffer::~BeOSFileBuffer() {
  (void)Flush();
  delete hostEntry;
}

int BeOSFileBuffer::Flush() const {
  if (gathered.empty()) return 0;
  long n = -1;
  try {
    n = hostEntry->Write(gathered.data(), static_cast<long>(gathered.size()));
  } catch (RTXException const&) {
    n = -1;
  }
  size_t const had = gathered.size();
  gathered.clear();
  return n == static_cast<long>(had) ? 0 : ERR_FILE_WRITE;
}

int BeOSFileBuffer::Open(bool create) {
  unsigned short flags = kReadFlags;
  if (mode == 1) flags = kWriteFlags;
  if (mode == 2) flags = create ? kReadWriteNewFlags : kReadWriteFlags;
  return Guarded([&] { hostEntry->Open(path, flags); }, ERR_FILE_OPEN);
}

int BeOSFileBuffer::Close() {
  int const status = Flush();
  hostEntry->Close();
  return status;
}

long BeOSFileBuffer::Seek(unsigned long position) {
  if (Flush() != 0) return ERR_FILE_READ;
  try {
    return hostEntry->Seek(static_cast<long>(position), BeDirEntry::kSeekFromStart);
  } catch (RTXException const&) {
    return ERR_FILE_READ;
  }
}

int BeOSFileBuffer::SeekToBeginning() {
  if (Flush() != 0) return ERR_FILE_READ;
  return Guarded([&] { hostEntry->SeekToBegin(); }, ERR_FILE_READ);
}

int BeOSFileBuffer::SeekToEnd() {
  if (Flush() != 0) return ERR_FILE_READ;
  return Guarded([&] { hostEntry->SeekToEnd(); }, ERR_FILE_READ);
}

int BeOSFileBuffer::Read(void* data, int length, int* got) {
  if (got != nullptr) *got = 0;
  if (Flush() != 0) return ERR_FILE_READ;
  return Transfer([&] { return hostEntry->Read(data, length); }, length, got, ERR_FILE_READ, false);
}

// A write the host ends part-way is a failed write: the caller must not take
// the missing bytes for written.
int BeOSFileBuffer::Write(void const* data, int length, int* written) {
  if (written != nullptr) *written = 0;
  if (gather && length > 0 && static_cast<size_t>(length) < kGather) {
    auto const* bytes = static_cast<unsigned char const*>(data);
    gathered.insert(gathered.end(), bytes, bytes + length);
    if (gathered.size() >= kGather && Flush() != 0) return ERR_FILE_WRITE;
    if (written != nullptr) *written = length;
    return 0;
  }
  if (Flush() != 0) return ERR_FILE_WRITE;
  return Transfer([&] { return hostEntry->Write(data, length); }, length, written, ERR_FILE_WRITE,
                  true);
}

int BeOSFileBuffer::WriteAt(long position, void const* data, int length, int* written) {
  if (written != nullptr) *written = 0;
  if (Flush() != 0) return ERR_FILE_WRITE;
  return Transfer([&] { return hostEntry->WriteAt(position, data, length); }, length, written,
                  ERR_FILE_WRITE, true);
}

int BeOSFileBuffer::WriteLine(void const* text) const {
  if (Flush() != 0) return ERR_FILE_WRITE;
  return Guarded([&] { hostEntry->WriteLine(ZString(static_cast<char const*>(text))); },
                 ERR_FILE_WRITE);
}

unsigned long BeOSFileBuffer::CurPos() const {
  try {
    return static_cast<unsigned long>(hostEntry->GetPosition()) + gathered.size();
  } catch (RTXException const&) {
    return 0;
  }
}

long long BeOSFileBuffer::FileSize() {
  if (Flush() != 0) return 0;
  try {
    return hostEntry->GetLength();
  } catch (RTXException const&) {
    return 0;
  }
}
