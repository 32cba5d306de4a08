// One file of the host file system, named by a path: opened with a small set of open flags.
#include "file/filelib/host/BeDirEntry.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "RTXException.h"
#include "file/filelib/host/HostStatus.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/storage/Path.h"
#include "platform/storage/SystemPaths.h"

namespace {

// One byte more than the longest line, so a line of kMaxLineBytes still has its end mark inside
// the block. ReadLine takes a full block without an end mark as a line that is too long.
constexpr long kLineBlock = BeDirEntry::kMaxLineBytes + 1;

// The system path an entry may use, or B_PERMISSION_DENIED: relative paths
// resolve against the working folder and "/dev" reaches the host's devices,
// both outside the machine root.
status_t CheckPath(char const* text, std::string* normal) {
  if (text == nullptr || text[0] == '\0') return B_BAD_VALUE;
  std::string n = platform::SystemPaths::Normalize(text);
  if (n.empty() || n[0] != '/') return B_PERMISSION_DENIED;
  // The slash in the second test limits it to entries below the folder: "/dev/x" is refused, while
  // "/device" passes.
  if (n == "/dev" || n.compare(0, 5, "/dev/") == 0) return B_PERMISSION_DENIED;
  if (normal != nullptr) *normal = std::move(n);
  return B_OK;
}

// ThrowHostStatus has to throw for every status passed here, because returning from a noreturn
// function is undefined behaviour.
[[noreturn]] void ThrowFor(long platformStatus, ZString const& name) {
  ThrowHostStatus(platformStatus, name.StringData());
}

std::string CheckedPath(ZString const& path) {
  std::string normal;
  status_t rc = CheckPath(path.StringData(), &normal);
  // A null or empty path is reported as a missing entry rather than as a bad value; Open and
  // Rename translate B_BAD_VALUE the same way.
  if (rc != B_OK) ThrowFor(rc == B_BAD_VALUE ? B_ENTRY_NOT_FOUND : rc, path);
  return normal;
}

// The low three bits choose the access, and values other than 1 and 2 mean read-only. 0x100
// creates the file and also empties it, unless 0x200 asks to keep the contents: 0x101 gives
// write-only, create and erase, while 0x302 gives read-write and create with the old data kept.
// 0x200 without 0x100 has no effect.
uint32 ModeFor(unsigned short flags) {
  uint32 mode;
  switch (flags & 7) {
    case 1: mode = B_WRITE_ONLY; break;
    case 2: mode = B_READ_WRITE; break;
    default: mode = B_READ_ONLY; break;
  }
  if (flags & 0x100) {
    mode |= B_CREATE_FILE;
    if (!(flags & 0x200)) mode |= B_ERASE_FILE;
  }
  if (flags & 0x400) mode |= B_FAIL_IF_EXISTS;
  return mode;
}

// The shift left works on an int, so the cast is what drops the extra high byte: 0x1234 becomes
// 0x123412 and then 0x3412.
uint16_t Swap16(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }
uint32_t Swap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Little-endian byte images of values, independent of the host's order.
void PutL16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}
void PutL32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}
uint16_t GetL16(unsigned char const* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t GetL32(unsigned char const* p) {
  // Each byte is widened before it is shifted; as a plain int, a top byte of 0x80 or more would
  // run into the sign bit.
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// ---- BeDirEntry ----------------------------------------------------------------

BeDirEntry::BeDirEntry() = default;

// When Open throws, no object comes into being and the destructor does not run; Open has already
// deleted its BFile by then.
BeDirEntry::BeDirEntry(ZString path, unsigned short flags) { Open(path, flags); }

BeDirEntry::~BeDirEntry() { Close(); }

void BeDirEntry::Throw(long code) const {
  throw RTXFileException(code, std::string(path.StringData()));
}

void BeDirEntry::ThrowStatus(long platformStatus) const { Throw(HostCode(platformStatus)); }

// Gate for the operations that need a real file. openFlag alone is not enough, since BeMemDirEntry
// sets it without opening a BFile.
BFile* BeDirEntry::OpenFile() const {
  if (!openFlag || file == nullptr) Throw(RTX_ERR_ILLEGAL_FILE_OP);
  return file;
}

void BeDirEntry::Open(unsigned short flags) { Open(path, flags); }

// Any file still open is closed first, so one object can serve several files in turn. The new path
// is stored before it is checked, so that exceptions name it; after a failure the entry is closed
// but keeps that path.
void BeDirEntry::Open(ZString newPath, unsigned short flags) {
  Close();
  path = newPath;
  std::string system = CheckedPath(path);
  BFile* f = new BFile(system.c_str(), ModeFor(flags));
  status_t rc = f->InitCheck();
  if (rc != B_OK) {
    // Nothing else owns the BFile yet, so it must be deleted before the throw.
    delete f;
    ThrowStatus(rc == B_BAD_VALUE ? B_ENTRY_NOT_FOUND : rc);
  }
  file = f;
  openFlag = true;
  eofFlag = false;
}

// Can be called repeatedly: without openFlag it does nothing, which also lets the destructor run
// after an explicit Close.
void BeDirEntry::Close() {
  if (!openFlag) return;
  delete file;
  file = nullptr;
  openFlag = false;
}

bool BeDirEntry::IsOpen() const { return openFlag; }

long BeDirEntry::Read(void* data, long count) {
  // A negative count would turn into a huge size_t in the call below.
  if (count < 0) count = 0;
  ssize_t got = OpenFile()->Read(data, static_cast<size_t>(count));
  if (got < 0) ThrowStatus(got);
  // Only a read that yields no bytes sets the flag. With 10 bytes left, a read of 16 returns 10
  // and leaves it false; the next read returns 0 and sets it.
  eofFlag = got == 0;
  return got;
}

long BeDirEntry::Write(void const* data, long count) {
  if (count <= 0) {
    // Called only for its check: a closed entry throws even when there is nothing to write.
    OpenFile();
    return 0;
  }
  ssize_t done = OpenFile()->Write(data, static_cast<size_t>(count));
  if (done < 0) ThrowStatus(done);
  return done;
}

long BeDirEntry::WriteAt(long position, void const* data, long count) {
  if (count <= 0) {
    OpenFile();
    return 0;
  }
  ssize_t done = OpenFile()->WriteAt(position, data, static_cast<size_t>(count));
  if (done < 0) ThrowStatus(done);
  return done;
}

// Typed values, strings and lines must go out whole: a part-way write would
// leave a truncated record behind without anyone knowing.
void BeDirEntry::WriteWhole(void const* data, long count) {
  long done = Write(data, count);
  // A short write is reported as a full disk. The bytes that did go out are not taken back.
  if (done != count) Throw(RTX_ERR_DISK_FULL);
}

// The buffer needs room for count + 1 bytes, because the NUL goes after the last byte read.
long BeDirEntry::ReadString(char* buffer, long count) {
  long got = Read(buffer, count);
  buffer[got] = '\0';
  return got;
}

// Reads what WriteString stores: a little-endian 16-bit byte count, then the bytes without a NUL.
// If the file ends early, the text is cut to the bytes that were there.
ZString BeDirEntry::ReadString() {
  unsigned short count = Read_L_UINT16();
  ZString text;
  if (count == 0) return text;
  char* p = text.GetBuffer(count + 1);
  long got = Read(p, count);
  text.ReleaseBuffer(got);
  return text;
}

unsigned char BeDirEntry::Read_UINT8() {
  unsigned char v = 0;
  Read(&v, 1);
  return v;
}

unsigned short BeDirEntry::Read_L_UINT16() {
  // Zeroed first, because a short read raises no error: with a single byte 0x34 left, the result
  // is 0x0034.
  unsigned char b[2] = {0, 0};
  Read(b, 2);
  return GetL16(b);
}

unsigned long BeDirEntry::Read_L_UINT32() {
  unsigned char b[4] = {0, 0, 0, 0};
  Read(b, 4);
  return GetL32(b);
}

// The bytes 12 34 are first read as 0x3412 and then swapped to 0x1234, so the result does not
// depend on the host's byte order.
unsigned short BeDirEntry::Read_B_UINT16() { return Swap16(Read_L_UINT16()); }
unsigned long BeDirEntry::Read_B_UINT32() { return Swap32(static_cast<uint32_t>(Read_L_UINT32())); }

void BeDirEntry::ReadArray_L_UINT16s(unsigned short* items, long count) {
  for (long i = 0; i < count; ++i) items[i] = Read_L_UINT16();
}
void BeDirEntry::ReadArray_L_UINT32s(unsigned long* items, long count) {
  for (long i = 0; i < count; ++i) items[i] = Read_L_UINT32();
}
void BeDirEntry::ReadArray_B_UINT16s(unsigned short* items, long count) {
  for (long i = 0; i < count; ++i) items[i] = Read_B_UINT16();
}
void BeDirEntry::ReadArray_B_UINT32s(unsigned long* items, long count) {
  for (long i = 0; i < count; ++i) items[i] = Read_B_UINT32();
}

void BeDirEntry::WriteString(ZString text) {
  long bytes = text.GetByteLength();
  // The count field has 16 bits. The check comes before the first write, so a text that is too
  // long leaves nothing in the file.
  if (bytes > 0xFFFF) Throw(RTX_ERR_INVALID_ARGUMENT);
  Write_L_UINT16(static_cast<unsigned short>(bytes));
  if (bytes != 0) WriteWhole(text.StringData(), bytes);
}

void BeDirEntry::Write_UINT8(unsigned char value) { WriteWhole(&value, 1); }

void BeDirEntry::Write_L_UINT16(unsigned short value) {
  unsigned char b[2];
  PutL16(b, value);
  WriteWhole(b, 2);
}

void BeDirEntry::Write_L_UINT32(unsigned long value) {
  unsigned char b[4];
  // unsigned long may have 64 bits on the host; only the low 32 are stored.
  PutL32(b, static_cast<uint32_t>(value));
  WriteWhole(b, 4);
}

void BeDirEntry::Write_B_UINT16(unsigned short value) { Write_L_UINT16(Swap16(value)); }
void BeDirEntry::Write_B_UINT32(unsigned long value) {
  Write_L_UINT32(Swap32(static_cast<uint32_t>(value)));
}

void BeDirEntry::WriteArray_L_UINT16s(unsigned short const* items, long count) {
  for (long i = 0; i < count; ++i) Write_L_UINT16(items[i]);
}
void BeDirEntry::WriteArray_L_UINT32s(unsigned long const* items, long count) {
  for (long i = 0; i < count; ++i) Write_L_UINT32(items[i]);
}
void BeDirEntry::WriteArray_B_UINT16s(unsigned short const* items, long count) {
  for (long i = 0; i < count; ++i) Write_B_UINT16(items[i]);
}
void BeDirEntry::WriteArray_B_UINT32s(unsigned long const* items, long count) {
  for (long i = 0; i < count; ++i) Write_B_UINT32(items[i]);
}

long BeDirEntry::Seek(long offset, BSeekFlags from) {
  uint32 mode = from == kSeekFromCurrent ? SEEK_CUR : from == kSeekFromEnd ? SEEK_END : SEEK_SET;
  off_t at = OpenFile()->Seek(offset, mode);
  if (at < 0) ThrowStatus(at);
  // Cleared even when the new position is the end of the file; it takes another read to set it
  // again.
  eofFlag = false;
  return at;
}

long BeDirEntry::SeekToBegin() { return Seek(0, kSeekFromStart); }
long BeDirEntry::SeekToEnd() { return Seek(0, kSeekFromEnd); }

long BeDirEntry::GetPosition() const {
  off_t at = OpenFile()->Position();
  if (at < 0) ThrowStatus(at);
  return at;
}

bool BeDirEntry::IsEOF() const { return eofFlag; }

long BeDirEntry::GetLength() const {
  off_t size = 0;
  status_t rc = OpenFile()->GetSize(&size);
  if (rc != B_OK) ThrowStatus(rc);
  return size;
}

void BeDirEntry::SetLength(long length) {
  status_t rc = OpenFile()->SetSize(length);
  if (rc != B_OK) ThrowStatus(rc);
}

// Works from the stored path and not from the open file, so a closed entry can answer too. The
// steps are chained on rc, which therefore holds the first failure.
ZString BeDirEntry::GetFileName() const {
  std::string system = CheckedPath(path);
  BEntry e(system.c_str());
  char name[B_FILE_NAME_LENGTH];
  status_t rc = e.InitCheck();
  if (rc == B_OK) rc = e.GetName(name);
  if (rc != B_OK) ThrowStatus(rc);
  return ZString(name);
}

ZString BeDirEntry::GetFullPath() const {
  std::string system = CheckedPath(path);
  BEntry e(system.c_str());
  BPath p;
  status_t rc = e.InitCheck();
  if (rc == B_OK) rc = e.GetPath(&p);
  if (rc != B_OK) ThrowStatus(rc);
  return ZString(p.Path());
}

ZString BeDirEntry::GetFilePath() const {
  std::string system = CheckedPath(path);
  BEntry e(system.c_str());
  BPath p;
  BPath parent;
  status_t rc = e.InitCheck();
  if (rc == B_OK) rc = e.GetPath(&p);
  if (rc == B_OK) rc = p.GetParent(&parent);
  if (rc != B_OK) ThrowStatus(rc);
  std::string folder = parent.Path();
  // The folder is returned with a closing slash so a name can be appended: "/a/b.txt" gives "/a/".
  // The root already ends in one and gets no second.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return ZString(folder.c_str());
}

// Unlike the name and path queries, this needs the file open, because the type is read through its
// node.
ZString BeDirEntry::GetFileType() const {
  BNodeInfo info(OpenFile());
  char type[B_MIME_TYPE_LENGTH];
  status_t rc = info.InitCheck();
  if (rc == B_OK) rc = info.GetType(type);
  if (rc != B_OK) ThrowStatus(rc);
  return ZString(type);
}

// Does not touch a file that is already open. The new path counts at once for the name queries and
// for exceptions, and for the file itself at the next Open(flags).
void BeDirEntry::SetFilePath(ZString newPath) { path = newPath; }

void BeDirEntry::SetFileType(ZString type) {
  BNodeInfo info(OpenFile());
  status_t rc = info.InitCheck();
  if (rc == B_OK) rc = info.SetType(type.StringData());
  if (rc != B_OK) ThrowStatus(rc);
}

// Reads a whole block, cuts it at the first newline or NUL, and seeks back over the surplus. With
// "ab\r\ncd" in the file, got is 6 and length 3, so it seeks back 2 bytes and returns "ab". An
// empty result can mean a blank line as well as the end of the file.
ZString BeDirEntry::ReadLine() {
  char block[kLineBlock];
  long got = Read(block, kLineBlock);
  if (got <= 0) return ZString();
  long length = 0;
  while (length < got && block[length] != '\n' && block[length] != '\0') ++length;
  // Reaching the block's end without an end mark is an error only if the block is full; a shorter
  // read is the last line of a file without a final newline.
  if (length == kLineBlock) Throw(RTX_ERR_EOF);
  if (length < got) {
    // Put the file back just after the line end.
    long back = got - (length + 1);
    if (back != 0) Seek(-back, kSeekFromCurrent);
  }
  // Done after the seek, which needs the length with the carriage return still counted.
  if (length > 0 && block[length - 1] == '\r') --length;
  block[length] = '\0';
  return ZString(block);
}

void BeDirEntry::WriteLine(ZString text) {
  long bytes = text.GetByteLength();
  if (bytes > 0) WriteWhole(text.StringData(), bytes);
  WriteWhole("\n", 1);
}

// The entry keeps ownership; the pointer is dead after Close or the next Open.
BNode* BeDirEntry::FileNode() const { return openFlag ? file : nullptr; }

// A new name starting with "/" is a full path; any other is placed in the source's folder, so
// "/a/b.txt" renamed to "c.txt" becomes "/a/c.txt". Errors carry the old name, including those
// caused by the target.
void BeDirEntry::Rename(ZString from, ZString newName) {
  std::string source = CheckedPath(from);
  std::string target;
  char const* name = newName.StringData();
  if (name[0] == '/') {
    target = name;
  } else {
    std::string::size_type slash = source.rfind('/');
    target = source.substr(0, slash + 1) + name;
  }
  std::string checked;
  // The source passed its check, but the new name may lead elsewhere, so the finished target is
  // checked as well.
  status_t rc = CheckPath(target.c_str(), &checked);
  if (rc != B_OK) ThrowFor(rc == B_BAD_VALUE ? B_ENTRY_NOT_FOUND : rc, from);
  BEntry e(source.c_str());
  rc = e.InitCheck();
  if (rc == B_OK && !e.Exists()) rc = B_ENTRY_NOT_FOUND;
  // false asks that an existing entry at the target not be replaced.
  if (rc == B_OK) rc = e.Rename(checked.c_str(), false);
  if (rc != B_OK) ThrowFor(rc, from);
}

void BeDirEntry::Remove(ZString target) {
  std::string system = CheckedPath(target);
  BEntry e(system.c_str());
  status_t rc = e.InitCheck();
  if (rc == B_OK && !e.Exists()) rc = B_ENTRY_NOT_FOUND;
  if (rc == B_OK) rc = e.Remove();
  if (rc != B_OK) ThrowFor(rc, target);
}

// Tests by opening for reading, so a file that cannot be opened counts as absent. A refused path
// gives false here instead of an exception.
bool BeDirEntry::FileExists(ZString target) {
  std::string system;
  if (CheckPath(target.StringData(), &system) != B_OK) return false;
  BFile f(system.c_str(), B_READ_ONLY);
  return f.InitCheck() == B_OK;
}

ZString BeDirEntry::GetFileExtension(ZString name) {
  long dot = name.ReverseFind('.');
  if (dot < 0) return ZString();
  return name.Mid(dot + 1);
}

// The extension is passed without its dot: "take.wav" with "aif" gives "take.aif", and so does
// "take".
ZString BeDirEntry::RequestFileExtension(ZString name, ZString extension) {
  long dot = name.ReverseFind('.');
  if (dot < 0) return name + "." + extension;
  return name.Left(dot + 1) + extension;
}

// ---- BeCacheDirEntry -------------------------------------------------------------

BeCacheDirEntry::BeCacheDirEntry(unsigned long size)
    : BeDirEntry(), cacheSize(static_cast<uint32_t>(size)) {
  AllocateCache();
}

BeCacheDirEntry::BeCacheDirEntry(ZString path, unsigned short flags, unsigned long size)
    : BeDirEntry(path, flags), cacheSize(static_cast<uint32_t>(size)) {
  // If this throws, the base part is already built, so its destructor closes the file opened
  // above.
  AllocateCache();
}

void BeCacheDirEntry::AllocateCache() {
  cache = new (std::nothrow) unsigned char[cacheSize == 0 ? 1 : cacheSize];
  if (cache == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
}

// The buffer belongs to this class and is released here; the base destructor knows only the file.
BeCacheDirEntry::~BeCacheDirEntry() {
  Close();
  delete[] cache;
}

void BeCacheDirEntry::Close() {
  cacheCount = 0;
  cacheIndex = 0;
  cacheOffset = 0;
  BeDirEntry::Close();
}

// The cache mirrors the file from cacheOffset for cacheCount bytes, the file itself stands at the
// end of that window, and the caller's position is cacheOffset + cacheIndex. Reading 5000 bytes of
// a long file with a 4096-byte cache fills twice: the second window starts at 4096 and cacheIndex
// ends at 904.
long BeCacheDirEntry::Read(void* data, long count) {
  unsigned char* out = static_cast<unsigned char*>(data);
  long copied = 0;
  while (copied < count) {
    if (cacheIndex < cacheCount) {
      long n = cacheCount - cacheIndex;
      if (n > count - copied) n = count - copied;
      std::memcpy(out + copied, cache + cacheIndex, static_cast<size_t>(n));
      cacheIndex += n;
      copied += n;
      continue;
    }
    // The window is moved on and emptied before the read, so if the read throws, cacheOffset still
    // matches the file's position.
    cacheOffset += cacheCount;
    cacheCount = 0;
    cacheIndex = 0;
    long got = BeDirEntry::Read(cache, cacheSize);
    // Bytes copied so far are still returned. The base read has set eofFlag, so here a short read
    // can already report the end, unlike in BeDirEntry.
    if (got <= 0) break;
    cacheCount = got;
  }
  return copied;
}

long BeCacheDirEntry::Write(void const* data, long count) {
  if (cacheCount > 0) {
    long logical = cacheOffset + cacheIndex;
    cacheCount = 0;
    cacheIndex = 0;
    // The file stands at the end of the window, ahead of the caller. With a window of 4096 bytes
    // from 0 and cacheIndex 100, the write belongs at 100 and would otherwise land at 4096.
    BeDirEntry::Seek(logical, kSeekFromStart);
  }
  long done = BeDirEntry::Write(data, count);
  cacheOffset = BeDirEntry::GetPosition();
  return done;
}

// Keeps the target between 0 and the file's length instead of failing. A target inside the window
// only moves cacheIndex: with 4096 bytes cached from 4096, a seek to 5000 sets it to 904 and
// leaves the file alone. An empty window always leads to a real seek.
long BeCacheDirEntry::Seek(long offset, BSeekFlags from) {
  long length = GetLength();
  long target;
  switch (from) {
    case kSeekFromCurrent: target = cacheOffset + cacheIndex + offset; break;
    case kSeekFromEnd: target = length + offset; break;
    default: target = offset; break;
  }
  if (target < 0) target = 0;
  if (target > length) target = length;
  if (target >= cacheOffset && target < cacheOffset + cacheCount) {
    cacheIndex = target - cacheOffset;
  } else {
    cacheCount = 0;
    cacheIndex = 0;
    cacheOffset = target;
    BeDirEntry::Seek(target, kSeekFromStart);
  }
  eofFlag = false;
  return target;
}

long BeCacheDirEntry::GetPosition() const {
  // While bytes are cached, the file's own position is the window's end and not where the caller
  // is.
  if (cacheCount > 0) return cacheOffset + cacheIndex;
  return BeDirEntry::GetPosition();
}

// ---- BeMemDirEntry ---------------------------------------------------------------

namespace {
char const kMemoryFile[] = "Memory File";
}

BeMemDirEntry::BeMemDirEntry(unsigned long step) : growStep(step) {
  path = kMemoryFile;
  openFlag = true;
}

BeMemDirEntry::BeMemDirEntry(unsigned char* data, unsigned long length, unsigned long step)
    : growStep(step) {
  path = kMemoryFile;
  Attach(data, length, step);
}

// The base destructor would run only its own Close, which knows nothing of the buffer.
BeMemDirEntry::~BeMemDirEntry() { Close(); }

// Forgets the buffer without freeing it, so the caller must have freed it or passed it on. With
// growStep at 0, a later write fails until Attach supplies new storage.
void BeMemDirEntry::Empty() {
  buffer = nullptr;
  capacity = 0;
  dataLength = 0;
  position = 0;
  growStep = 0;
}

// Takes ownership of data, which must come from malloc because Close and GrowBuffer release it
// with free. All length bytes count as contents. The old buffer is freed unless the same one is
// attached again.
void BeMemDirEntry::Attach(unsigned char* data, unsigned long length, unsigned long step) {
  if (buffer != nullptr && buffer != data) std::free(buffer);
  buffer = data;
  capacity = data != nullptr ? length : 0;
  dataLength = static_cast<long>(capacity);
  position = 0;
  growStep = step;
  openFlag = true;
  eofFlag = false;
}

// Ownership passes to the caller, who releases the block with free. The length is cleared too, so
// it has to be asked for beforehand.
unsigned char* BeMemDirEntry::Detach() {
  unsigned char* data = buffer;
  Empty();
  return data;
}

void BeMemDirEntry::Close() {
  std::free(buffer);
  Empty();
  openFlag = false;
}

// Adds whole steps until size fits: from 100 bytes with a step of 64, a need of 250 goes through
// 164 and 228 to 292. A step of 0 marks a buffer of fixed size, and outgrowing it is reported as a
// full disk.
void BeMemDirEntry::GrowBuffer(unsigned long size) {
  if (growStep == 0) Throw(RTX_ERR_DISK_FULL);
  unsigned long grown = capacity + growStep;
  while (grown < size) grown += growStep;
  unsigned char* fresh = static_cast<unsigned char*>(std::malloc(grown));
  // The old buffer is still in place here, so a failed allocation loses no contents.
  if (fresh == nullptr) throw RTXMemoryException(RTX_ERR_OUT_OF_MEMORY);
  if (dataLength > 0) std::memcpy(fresh, buffer, static_cast<size_t>(dataLength));
  std::free(buffer);
  buffer = fresh;
  capacity = grown;
}

void BeMemDirEntry::Reserve(unsigned long size) {
  if (size > capacity) GrowBuffer(size);
}

long BeMemDirEntry::Read(void* data, long count) {
  long n = dataLength - position;
  if (n > count) n = count;
  if (n <= 0) {
    eofFlag = true;
    return 0;
  }
  std::memcpy(data, buffer + position, static_cast<size_t>(n));
  position += n;
  eofFlag = false;
  return n;
}

long BeMemDirEntry::Write(void const* data, long count) {
  if (count <= 0) return 0;
  Reserve(static_cast<unsigned long>(position + count));
  std::memcpy(buffer + position, data, static_cast<size_t>(count));
  position += count;
  // Overwriting in the middle keeps the length: 3 bytes written at 4 of 10 leave it at 10.
  if (position > dataLength) dataLength = position;
  return count;
}

// One value of width bytes stored little-endian (swapped for the B forms).
bool BeMemDirEntry::TakeValue(void* out, int width, bool swap) {
  // All or nothing: with 3 bytes left, a 4-byte value takes none of them and sets eofFlag, whereas
  // BeDirEntry would fill up with zeros. The type behind out must match width exactly.
  if (dataLength - position < width) {
    eofFlag = true;
    return false;
  }
  unsigned char const* p = buffer + position;
  if (width == 1) {
    *static_cast<unsigned char*>(out) = p[0];
  } else if (width == 2) {
    uint16_t v = GetL16(p);
    *static_cast<uint16_t*>(out) = swap ? Swap16(v) : v;
  } else {
    uint32_t v = GetL32(p);
    *static_cast<uint32_t*>(out) = swap ? Swap32(v) : v;
  }
  position += width;
  eofFlag = false;
  return true;
}

unsigned char BeMemDirEntry::Read_UINT8() { return Take<unsigned char>(false); }
unsigned short BeMemDirEntry::Read_L_UINT16() { return Take<uint16_t>(false); }
unsigned long BeMemDirEntry::Read_L_UINT32() { return Take<uint32_t>(false); }
unsigned short BeMemDirEntry::Read_B_UINT16() { return Take<uint16_t>(true); }
unsigned long BeMemDirEntry::Read_B_UINT32() { return Take<uint32_t>(true); }

void BeMemDirEntry::ReadArray_L_UINT16s(unsigned short* items, long count) {
  TakeArray<uint16_t>(items, count, false);
}
void BeMemDirEntry::ReadArray_L_UINT32s(unsigned long* items, long count) {
  TakeArray<uint32_t>(items, count, false);
}
void BeMemDirEntry::ReadArray_B_UINT16s(unsigned short* items, long count) {
  TakeArray<uint16_t>(items, count, true);
}
void BeMemDirEntry::ReadArray_B_UINT32s(unsigned long* items, long count) {
  TakeArray<uint32_t>(items, count, true);
}

// Grows once for the whole run of values, then stores them.
void BeMemDirEntry::PutValues(void const* items, int width, long count, bool swap) {
  if (count <= 0) return;
  Reserve(static_cast<unsigned long>(position + width * count));
  unsigned char* p = buffer + position;
  for (long i = 0; i < count; ++i, p += width) {
    if (width == 1) {
      // width fixes the type of the source items as well as the stored size, so callers must pass
      // unsigned char, unsigned short or unsigned long for 1, 2 and 4.
      p[0] = static_cast<unsigned char const*>(items)[i];
    } else if (width == 2) {
      uint16_t v = static_cast<unsigned short const*>(items)[i];
      PutL16(p, swap ? Swap16(v) : v);
    } else {
      // The items may be 8 bytes wide in memory, but each takes 4 in the buffer, so they are
      // stored one by one and not copied as a block.
      uint32_t v = static_cast<uint32_t>(static_cast<unsigned long const*>(items)[i]);
      PutL32(p, swap ? Swap32(v) : v);
    }
  }
  position += width * count;
  if (position > dataLength) dataLength = position;
}

void BeMemDirEntry::Write_UINT8(unsigned char value) { PutValues(&value, 1, 1, false); }
void BeMemDirEntry::Write_L_UINT16(unsigned short value) { PutValues(&value, 2, 1, false); }
void BeMemDirEntry::Write_L_UINT32(unsigned long value) { PutValues(&value, 4, 1, false); }
void BeMemDirEntry::Write_B_UINT16(unsigned short value) { PutValues(&value, 2, 1, true); }
void BeMemDirEntry::Write_B_UINT32(unsigned long value) { PutValues(&value, 4, 1, true); }
void BeMemDirEntry::WriteArray_L_UINT16s(unsigned short const* items, long count) {
  PutValues(items, 2, count, false);
}
void BeMemDirEntry::WriteArray_L_UINT32s(unsigned long const* items, long count) {
  PutValues(items, 4, count, false);
}
void BeMemDirEntry::WriteArray_B_UINT16s(unsigned short const* items, long count) {
  PutValues(items, 2, count, true);
}
void BeMemDirEntry::WriteArray_B_UINT32s(unsigned long const* items, long count) {
  PutValues(items, 4, count, true);
}

long BeMemDirEntry::Seek(long offset, BSeekFlags from) {
  long target;
  switch (from) {
    case kSeekFromCurrent: target = position + offset; break;
    case kSeekFromEnd: target = dataLength + offset; break;
    default: target = offset; break;
  }
  // Going before the start is an error here and leaves the position as it was, while a target past
  // the end is pulled back to it; seeking never lengthens the data.
  if (target < 0) Throw(RTX_ERR_SEEK_BEFORE_START);
  if (target > dataLength) target = dataLength;
  position = target;
  eofFlag = false;
  return target;
}

void BeMemDirEntry::SetLength(long length) {
  if (length < 0) Throw(RTX_ERR_INVALID_ARGUMENT);
  Reserve(static_cast<unsigned long>(length));
  // GrowBuffer leaves new room uninitialised, and a former, longer content may still lie there, so
  // the added part is zeroed.
  if (length > dataLength)
    std::memset(buffer + dataLength, 0, static_cast<size_t>(length - dataLength));
  dataLength = length;
}

// No host file stands behind the buffer, so the name queries give the same fixed text that
// exceptions carry as the path.
ZString BeMemDirEntry::GetFileName() const { return ZString(kMemoryFile); }
ZString BeMemDirEntry::GetFilePath() const { return ZString(kMemoryFile); }
ZString BeMemDirEntry::GetFullPath() const { return ZString(kMemoryFile); }
ZString BeMemDirEntry::GetFileType() const { return ZString(); }
