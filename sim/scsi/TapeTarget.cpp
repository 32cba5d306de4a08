// The simulated tape drive: its image, partitions, file marks and positions.
#include "sim/scsi/ScsiTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "sim/scsi/ScsiBytes.h"

namespace sim {

// ---- tapes ---------------------------------------------------------------------------------

namespace {

// Keeps a tape as an image file of length-framed records and answers SCSI tape commands from it.
// Index scans the image into a list of objects, one per record or tape mark, and position is an
// index into that list, so moving the tape touches no file. Writing cuts the image at the
// position, stages whole records in memory and sends them out through WriteStaged, which keeps
// list and image in step. A second partition has its own file; selecting it swaps its descriptor,
// list and position into the fields the commands work on.
constexpr uint32_t kTapeMark = 0;
constexpr uint32_t kEndOfMedium = 0xFFFFFFFF;

void PutLE(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The first three bytes fit in an int after promotion, but a top byte of 0x80 or more would be
// shifted into the sign bit, hence the cast on p[3].
uint32_t GetLE(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TapeTarget::TapeTarget(Identity identity, std::string imagePath, long long bytes)
    : ScsiTarget(std::move(identity)), path(std::move(imagePath)), capacity(bytes) {
  struct stat st {};
  // Only an existing regular file is opened. Nothing is created here, so a missing image stays
  // missing.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) Index();
  std::string const second = PartitionPath(path);
  if (fd >= 0 && ::stat(second.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    int const f = ::open(second.c_str(), O_RDWR | O_CLOEXEC);
    if (f >= 0) {
      // The presence of the second file is what marks the tape as partitioned. The flag must be
      // set before SelectPartition(1), which refuses otherwise, and Index works on the current fd,
      // so partition 1 is swapped in for its scan and out again.
      partitioned = true;
      other.fd = f;
      SelectPartition(1);
      Index();
      SelectPartition(0);
    }
  }
}

TapeTarget::~TapeTarget() {
  if (fd >= 0) ::close(fd);
  if (other.fd >= 0) ::close(other.fd);
}

// The current partition lives in fd, objects, position and broken, the idle one in other. Swapping
// all four together keeps each partition's own position while the other is in use. A new field
// that belongs to one partition has to be swapped here too.
bool TapeTarget::SelectPartition(unsigned char p) {
  if (p == partition) return true;
  if (p > 1 || !partitioned) return false;
  std::swap(fd, other.fd);
  std::swap(objects, other.objects);
  std::swap(position, other.position);
  std::swap(broken, other.broken);
  partition = p;
  return true;
}

// Counts from the current position, not from the end of the recorded data, because a write there
// would discard what follows. The result is in whole kilobytes, rounded down, and a capacity of 0
// or less means no limit.
long long TapeTarget::KBytesLeft() const {
  if (capacity <= 0) return 0x7FFFFF;
  long long limit = capacity;
  long long const second = static_cast<long long>(partitionMB) << 20;
  if (partitioned) limit = partition == 1 ? second : std::max(0LL, capacity - second);
  return std::max<long long>(0, limit - EndOffset()) / 1024;
}

// Rebuilds the list from the file. Records read before any damage are kept and stay readable;
// broken only tells Read what to report once the position passes them.
void TapeTarget::Index() {
  objects.clear();
  broken = false;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return;
  off_t const size = st.st_size;
  off_t at = 0;
  while (at + 4 <= size) {
    unsigned char word[4];
    if (::pread(fd, word, 4, at) != 4) break;
    uint32_t const length = GetLE(word);
    if (length == kEndOfMedium) break;
    if (length == kTapeMark) {
      objects.push_back({at, 0});
      at += 4;
      continue;
    }
    uint32_t const bytes = length & 0x00FFFFFF;
    // Step over length word, data, pad byte for an odd count, and trailing length word: 512 bytes
    // take 520, 5 bytes take 4 + 5 + 1 + 4 = 14.
    off_t const next = at + 4 + bytes + (bytes & 1) + 4;
    unsigned char trailer[4];
    // The bounds test comes before the trailer is read, so a record cut short by the end of the
    // file counts as damage, as does a trailer that differs from the leading length.
    if ((length & 0xF0000000) != 0 || next > size || ::pread(fd, trailer, 4, next - 4) != 4 ||
        GetLE(trailer) != length) {
      broken = true;
      break;
    }
    objects.push_back({at, bytes});
    at = next;
  }
  if (at < size && !broken) {
    // Only an end-of-medium marker may follow the last record.
    unsigned char word[4] = {};
    // A tail of one to three bytes is too short to be a marker and also counts as broken.
    broken = !(at + 4 <= size && ::pread(fd, word, 4, at) == 4 && GetLE(word) == kEndOfMedium);
  }
}

// File offset of the current position: the start of the object there or, past the last one, the
// first byte after it. The sizes must match those PutRecord lays out.
off_t TapeTarget::EndOffset() const {
  if (position < objects.size()) return objects[position].offset;
  if (objects.empty()) return 0;
  Object const& last = objects.back();
  return last.length == 0 ? last.offset + 4 : last.offset + 8 + last.length + (last.length & 1);
}

// Has to run before anything is appended, as it makes the position the end of both list and image.
// The offset is taken first, while the object at the position is still in the list. Damage after
// the last good record is cut off with the rest, so broken is cleared.
bool TapeTarget::Truncate() {
  // Writing ends the recorded data at the position.
  off_t const end = EndOffset();
  objects.resize(std::min(position, objects.size()));
  broken = false;
  // Appending at the end leaves nothing to cut: no truncation (and no
  // change of the image's times) at every write command.
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size == end) return true;
  return ::ftruncate(fd, end) == 0;
}

namespace {

// One record as the image keeps it: its length, the bytes (padded to an
// even count) and the length again; a tape mark is the length 0 alone.
void PutRecord(std::vector<unsigned char>* to, unsigned char const* data, uint32_t length) {
  size_t const at = to->size();
  to->resize(at + 4 + length + (length & 1) + (length != 0 ? 4 : 0), 0);
  // Taken only after the resize, which may move the buffer. The resize also zeroes the pad byte.
  unsigned char* p = to->data() + at;
  PutLE(p, length);
  if (length != 0) {
    std::memcpy(p + 4, data, length);
    PutLE(p + 4 + length + (length & 1), length);
  }
}

size_t RecordBytes(uint32_t length) { return 4 + length + (length & 1) + (length != 0 ? 4 : 0); }

}  // namespace

// Expects the caller to have listed the staged records already, from index first on, in the order
// of their bytes in staged. Returns how many of them are wholly in the image.
size_t TapeTarget::WriteStaged(off_t at, size_t first) {
  size_t done = 0;
  while (done < staged.size()) {
    ssize_t n =
        ::pwrite(fd, staged.data() + done, staged.size() - done, at + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  if (done == staged.size()) return objects.size() - first;
  // Only whole records stay behind.
  size_t whole = 0;
  off_t kept = 0;
  for (size_t k = first; k < objects.size(); ++k) {
    off_t const next = kept + static_cast<off_t>(RecordBytes(objects[k].length));
    // With three 520-byte records and 1100 bytes written, two fit (1040) and the third would end
    // at 1560. The file is cut back to 1040 and the third leaves the list.
    if (next > static_cast<off_t>(done)) break;
    kept = next;
    ++whole;
  }
  (void)::ftruncate(fd, at + kept);
  objects.resize(first + whole);
  position = objects.size();
  return whole;
}

// The position must already be the end of the list, as Truncate leaves it; otherwise the record
// would overwrite data that is still listed.
bool TapeTarget::Append(unsigned char const* data, uint32_t length) {
  off_t const at = EndOffset();
  size_t const first = objects.size();
  staged.clear();
  PutRecord(&staged, data, length);
  objects.push_back({at, length});
  position = objects.size();
  return WriteStaged(at, first) == 1;
}

// Reads block by block and stops at the first object that is not a block of the current length.
// Blocks before the stop are already in the caller's buffer, and the residue counts from the block
// that stopped it.
int TapeTarget::Read(Request& r, unsigned long count) {
  if (!(r.cdb[1] & 1)) return Check(r, 5, 0x24, 0x00);  // fixed blocks only
  // The count can reach 0xFFFFFF and a block 65536 bytes, a product near 2^40, so it is worked out
  // in 64 bits.
  if (static_cast<unsigned long long>(count) * blockLength != r.length || r.out)
    return Check(r, 5, 0x24, 0x00);
  for (unsigned long i = 0; i < count; ++i) {
    long long const residue = static_cast<long long>(count - i);
    if (position >= objects.size()) {
      if (broken) return Check(r, 3, 0x31, 0x00, residue);
      return Check(r, 8, 0x00, 0x05, residue, 0x40);  // blank check: end of data
    }
    Object const& o = objects[position];
    if (o.length == 0) {
      ++position;  // the tape stops after the mark
      // Reading 3 blocks when the third object is a mark gives i = 2, so one block, 512 bytes, was
      // not transferred.
      r.resid = (count - i) * blockLength;
      int const status = Check(r, 0, 0x00, 0x01, residue, 0x80);
      r.resid = (count - i) * blockLength;
      return status;
    }
    if (o.length != blockLength) {
      ++position;
      return Check(r, 0, 0x00, 0x00, residue, 0x20);  // incorrect length
    }
    // Faults are looked up by object index, in which tape marks count as well as blocks.
    if (TakeMediumFault(position, 1)) {
      ++position;  // a tape moves on past a block it cannot read
      return Check(r, 3, 0x11, 0x00, residue);
    }
    unsigned char* to = r.data + static_cast<size_t>(i) * blockLength;
    if (::pread(fd, to, blockLength, o.offset + 4) != static_cast<ssize_t>(blockLength))
      return Check(r, 3, 0x11, 0x00, residue);
    ++position;
  }
  return Good(r, r.length);
}

int TapeTarget::Write(Request& r, unsigned long count) {
  if (!(r.cdb[1] & 1)) return Check(r, 5, 0x24, 0x00);
  if (static_cast<unsigned long long>(count) * blockLength != r.length || !r.out)
    return Check(r, 5, 0x24, 0x00);
  if (!Truncate()) return Check(r, 3, 0x0C, 0x00, static_cast<long long>(count));
  // The command's records reach the image in one write, not one a block.
  off_t const start = EndOffset();
  size_t const first = objects.size();
  staged.clear();
  unsigned long i = 0;
  int stop = 0;
  for (; i < count; ++i) {
    // The 8 are the two length words. KBytesLeft rounds down, so at a capacity of 2048 two
    // 512-byte blocks go in (2048 left, then 1528 counted as 1024), and the third stops at 1008,
    // counted as 0.
    if (capacity > 0 && KBytesLeft() * 1024 < 8 + static_cast<long long>(blockLength)) {
      stop = 1;  // volume overflow at the end
      break;
    }
    if (TakeMediumFault(objects.size(), 1)) {
      stop = 2;
      break;
    }
    off_t const at = EndOffset();
    PutRecord(&staged, r.data + static_cast<size_t>(i) * blockLength, blockLength);
    objects.push_back({at, blockLength});
    // Moving the position now, before the bytes are in the file, makes EndOffset and KBytesLeft
    // allow for the blocks staged so far.
    position = objects.size();
  }
  // Blocks accepted before a stop are still written. A failed write is reported ahead of the stop,
  // with a residue from the first block that did not reach the image.
  size_t const written = WriteStaged(start, first);
  if (written < i) return Check(r, 3, 0x0C, 0x00, static_cast<long long>(count - written));
  long long const residue = static_cast<long long>(count - i);
  if (stop == 1) return Check(r, 0x0D, 0x00, 0x02, residue, 0x40);
  if (stop == 2) return Check(r, 3, 0x0C, 0x00, residue);
  return Good(r, r.length);
}

// Counting blocks, a mark ends the move: forward the tape rests after it, backward before it.
// Counting marks, blocks are passed over without being counted. From the end of block, block,
// mark, block, a count of -1 marks goes from position 4 over the last block to position 2, before
// the mark.
int TapeTarget::Space(Request& r, long count, int code) {
  if (code == 3) {
    position = objects.size();
    return Good(r, 0);
  }
  if (code != 0 && code != 1) return Check(r, 5, 0x24, 0x00);
  bool const marks = code == 1;
  long left = count < 0 ? -count : count;
  while (left > 0) {
    if (count > 0) {
      if (position >= objects.size()) return Check(r, 8, 0x00, 0x05, left, 0x40);
      bool const mark = objects[position].length == 0;
      ++position;
      if (mark && !marks) return Check(r, 0, 0x00, 0x01, left, 0x80);
      if (mark == marks) --left;
    } else {
      if (position == 0) return Check(r, 0, 0x00, 0x04, left, 0x40);  // beginning of medium
      --position;
      bool const mark = objects[position].length == 0;
      if (mark && !marks) return Check(r, 0, 0x00, 0x01, left, 0x80);
      if (mark == marks) --left;
    }
  }
  return Good(r, 0);
}

int TapeTarget::Command(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const count = (static_cast<unsigned long>(c[2]) << 16) | (c[3] << 8) | c[4];
  switch (c[0]) {
    case 0x00:  // TEST UNIT READY
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      return Good(r, 0);
    case 0x01:  // REWIND
      position = 0;
      return Good(r, 0);
    case 0x1B:  // LOAD UNLOAD
      loaded = (c[4] & 1) != 0;
      position = 0;
      return Good(r, 0);
    case 0x03: {  // REQUEST SENSE, with the kilobytes left in bytes 23-25
      unsigned char sense[32] = {0x70};
      sense[7] = 24;
      long long const left = KBytesLeft();
      sense[23] = static_cast<unsigned char>(std::min<long long>(left, 0x7FFFFF) >> 16);
      sense[24] = static_cast<unsigned char>(left >> 8);
      sense[25] = static_cast<unsigned char>(left);
      return Answer(r, sense, sizeof sense);
    }
    case 0x05: {  // READ BLOCK LIMITS
      // Largest block 0x010000 = 65536 and smallest 0x0200 = 512, the same range ModeSelect
      // accepts.
      unsigned char limits[6] = {0, 0x01, 0x00, 0x00, 0x02, 0x00};
      return Answer(r, limits, sizeof limits);
    }
    case 0x08: return Read(r, count);
    case 0x0A: return Write(r, count);
    case 0x10:  // WRITE FILEMARKS
      if (!Truncate()) return Check(r, 3, 0x0C, 0x00);
      for (unsigned long i = 0; i < count; ++i)
        if (!Append(nullptr, kTapeMark)) return Check(r, 3, 0x0C, 0x00);
      return Good(r, 0);
    case 0x11: {  // SPACE: a 24-bit two's complement count
      long n = static_cast<long>(count);
      // 0xFFFFFF becomes -1 and 0x800000 becomes -8388608.
      if (n & 0x800000) n -= 0x1000000;
      return Space(r, n, c[1] & 7);
    }
    case 0x19:  // ERASE: from the position on
      return Truncate() ? Good(r, 0) : Check(r, 3, 0x0C, 0x00);
    case 0x2B: {  // LOCATE(10)
      if ((c[1] & 0x02) && !SelectPartition(c[8])) return Check(r, 5, 0x24, 0x00);
      unsigned long const block = Get32(c + 3);
      // A block equal to the list size is valid: it is the end of the data, where appending
      // starts.
      if (block > objects.size()) {
        position = objects.size();
        return Check(r, 8, 0x00, 0x05, -1, 0x40);
      }
      position = block;
      return Good(r, 0);
    }
    case 0x34: {  // READ POSITION (short form)
      unsigned char answer[20] = {};
      if (position == 0) answer[0] |= 0x80;  // beginning of partition
      answer[1] = partition;
      Put32(answer + 4, static_cast<unsigned long>(position));
      Put32(answer + 8, static_cast<unsigned long>(position));
      return Answer(r, answer, sizeof answer);
    }
    case 0x1A: return ModeSense(r);
    case 0x15: return ModeSelect(r);
    case 0x4D: return LogSense(r);
    default: return Check(r, 5, 0x20, 0x00);
  }
}

int TapeTarget::ModeSense(Request& r) {
  unsigned char const page = r.cdb[2] & 0x3F;
  if (page != 0 && page != 0x11) return Check(r, 5, 0x24, 0x00);
  unsigned char answer[12 + 12] = {11, 0, 0x10, 8};
  if (WriteProtected()) answer[2] |= 0x80;
  answer[9] = static_cast<unsigned char>(blockLength >> 16);
  answer[10] = static_cast<unsigned char>(blockLength >> 8);
  answer[11] = static_cast<unsigned char>(blockLength);
  size_t size = 12;
  if (page == 0x11) {  // medium partition page: one additional partition at most
    unsigned char* p = answer + 12;
    p[0] = 0x11;
    p[1] = 10;
    p[2] = 1;                    // maximum additional partitions
    p[3] = partitioned ? 1 : 0;  // defined
    p[4] = 0x20 | 0x10;          // initiator-defined, sizes in megabytes
    p[5] = 3;                    // format and partition recognition
    Put16(p + 10, partitioned ? partitionMB : 0);
    size += 12;
    // The first byte does not count itself: 11 for the 12 bytes of header and descriptor, 23 with
    // the page.
    answer[0] = static_cast<unsigned char>(size - 1);
  }
  return Answer(r, answer, size);
}

int TapeTarget::ModeSelect(Request& r) {
  if (!r.out) return Good(r, 0);
  if (r.length < 4) return Check(r, 5, 0x1A, 0x00);
  size_t at = 4;
  if (r.data[3] >= 8) {  // the block length of the descriptor
    if (r.length < 12) return Check(r, 5, 0x1A, 0x00);
    unsigned long const length =
        (static_cast<unsigned long>(r.data[9]) << 16) | (r.data[10] << 8) | r.data[11];
    if (length == 0 || length > 65536 || length % 512 != 0) return Check(r, 5, 0x26, 0x00);
    blockLength = static_cast<unsigned>(length);
    at = 4u + r.data[3];
  }
  if (at >= r.length) return Good(r, r.length);
  unsigned char const* p = r.data + at;
  // Only the medium partition page, initiator-defined, in megabytes.
  if (r.length - at < 12 || (p[0] & 0x3F) != 0x11 || p[3] > 1 || (p[4] & 0xE0) != 0x20 ||
      (p[4] & 0x18) != 0x10)
    return Check(r, 5, 0x26, 0x00);
  unsigned short const size = static_cast<unsigned short>((p[10] << 8) | p[11]);
  if (p[3] == 1 &&
      (size == 0 || (capacity > 0 && (static_cast<long long>(size) << 20) >= capacity)))
    return Check(r, 5, 0x26, 0x00);
  // Partitioning formats the tape: both partitions start empty.
  SelectPartition(0);
  position = 0;
  if (!Truncate()) return Check(r, 3, 0x0C, 0x00);
  std::string const second = PartitionPath(path);
  if (other.fd >= 0) ::close(other.fd);
  // Partition 0 was made current above, so other holds the second partition here and can be closed
  // and reset without losing the main image.
  other = Other();
  partitioned = false;
  partitionMB = 0;
  // The constructor goes by whether the second file exists, so a layout with one partition also
  // removes that file.
  if (p[3] == 1) {
    other.fd = ::open(second.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (other.fd < 0) return Check(r, 3, 0x0C, 0x00);
    partitioned = true;
    partitionMB = size;
  } else {
    ::unlink(second.c_str());
  }
  return Good(r, r.length);
}

int TapeTarget::LogSense(Request& r) {
  unsigned char answer[64] = {};
  unsigned char const page = r.cdb[2] & 0x3F;
  answer[0] = page;
  if (page == 0x00) {  // supported pages
    answer[3] = 2;
    answer[4] = 0x00;
    answer[5] = 0x31;
    return Answer(r, answer, 6);
  }
  if (page != 0x31) return Check(r, 5, 0x24, 0x00);
  // Tape capacity in megabytes: remaining and maximum of partitions 0 and 1.
  unsigned char const saved = partition;
  long long values[4] = {};
  for (unsigned char part = 0; part < 2; ++part) {
    if (part == 1 && !partitioned) break;
    SelectPartition(part);
    values[part] = KBytesLeft() / 1024;
    long long const second = static_cast<long long>(partitionMB);
    values[2 + part] = capacity <= 0 ? 0x7FFFFFFF
                       : part == 1   ? second
                                     : (capacity >> 20) - (partitioned ? second : 0);
  }
  SelectPartition(saved);
  Put16(answer + 2, 32);
  // Four parameters of 8 bytes, numbered from 1: remaining for partitions 0 and 1, then maximum
  // for both. With the 4-byte header that makes 36 bytes. Without a second partition its two
  // values stay 0.
  for (int i = 0; i < 4; ++i) {
    unsigned char* q = answer + 4 + 8 * i;
    Put16(q, static_cast<unsigned>(i + 1));
    q[2] = 0x40;
    q[3] = 4;
    Put32(q + 4, static_cast<unsigned long>(std::min<long long>(values[i], 0xFFFFFFFF)));
  }
  return Answer(r, answer, 36);
}

}  // namespace sim
