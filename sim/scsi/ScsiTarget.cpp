// SCSI targets of the simulated machine, devices on the storage card's bus: the rules
// every target follows, and the disks.
#include "sim/scsi/ScsiTarget.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include "sim/scsi/ScsiBytes.h"

namespace sim {

namespace {

// The upper half is widened before the shift, because unsigned long may have just 32 bits and a
// shift by 32 would then be undefined. The bytes 00 00 00 01 00 00 00 02 give 100000002h.
unsigned long long Get64(unsigned char const* p) {
  return (static_cast<unsigned long long>(Get32(p)) << 32) | Get32(p + 4);
}

// Fills a fixed-width field with no terminating zero: shorter text is padded with spaces, longer
// text is cut. "MORVU" in a field of 8 ends in three spaces.
void PutText(unsigned char* p, std::string const& text, size_t n) {
  std::memset(p, ' ', n);
  std::memcpy(p, text.data(), std::min(n, text.size()));
}

// The blocks of a READ or WRITE command of any size.
bool ReadWriteRange(unsigned char const* c, unsigned long long* first, unsigned long long* count) {
  // The opcode fixes where the address and count lie and how wide they are. For an opcode not
  // listed the result is false and the outputs stay unwritten, so callers must test it or set them
  // beforehand.
  switch (c[0]) {
    // The 6-byte forms hold a 21-bit address, and the mask drops the upper three bits of byte 1.
    // Their count is a single byte in which 0 means 256 blocks; in the longer forms below 0 means
    // no blocks.
    case 0x08:
    case 0x0A:
      *first = (static_cast<unsigned long long>(c[1] & 0x1F) << 16) | (c[2] << 8) | c[3];
      *count = c[4] == 0 ? 256 : c[4];
      return true;
    case 0x28:
    case 0x2A:
    case 0x2F:
      *first = Get32(c + 2);
      *count = static_cast<unsigned long long>((c[7] << 8) | c[8]);
      return true;
    case 0xA8:
    case 0xAA:
      *first = Get32(c + 2);
      *count = Get32(c + 6);
      return true;
    case 0x88:
    case 0x8A:
      *first = Get64(c + 2);
      *count = Get32(c + 10);
      return true;
    default: return false;
  }
}

}  // namespace

// ---- common rules -------------------------------------------------------------------

ScsiTarget::ScsiTarget(Identity id) : identity(std::move(id)) {}
ScsiTarget::~ScsiTarget() = default;

std::string ScsiTarget::Path(unsigned int id) {
  return "/dev/misc/morvu/scsi/" + std::to_string(id);
}

// Rules are kept in the order added, and that order decides which one hits when several apply.
// Execute holds the same non-recursive lock while a command runs, so this must not be called from
// inside Command.
void ScsiTarget::AddFault(ScsiFault const& fault) {
  std::lock_guard<std::mutex> guard(lock);
  faults.push_back(fault);
}

void ScsiTarget::ClearFaults() {
  std::lock_guard<std::mutex> guard(lock);
  faults.clear();
}

// A flag and not a counter: two changes before the next command are reported once.
void ScsiTarget::MediumChanged() {
  std::lock_guard<std::mutex> guard(lock);
  mediumChanged = true;
}

// Takes no lock itself; CommonRules and the mode sense code call it while Execute holds the lock.
// Locking here would deadlock.
bool ScsiTarget::WriteProtected() const {
  if (writeProtected) return true;
  for (auto const& f : faults)
    if (f.kind == ScsiFault::kWriteProtect && f.count != 0) return true;
  return false;
}

// Expects the target's lock to be held. A count of 0 is passed over first, since first + count - 1
// would otherwise name a block before the range. For blocks 100 to 107 a rule on 107 applies and
// one starting at 108 does not.
bool ScsiTarget::TakeMediumFault(unsigned long long first, unsigned long long count) {
  for (auto& f : faults) {
    if (f.kind != ScsiFault::kMediumError || f.count == 0 || count == 0) continue;
    if (first + count - 1 < f.first || first > f.last) continue;
    if (f.count > 0) --f.count;
    return true;
  }
  return false;
}

// Builds a new list, because one rule may become none, one or two. A rule over 10 to 20 with block
// 15 reassigned becomes 10 to 14 and 16 to 20, each with the old rule's count. The strict
// comparisons also keep block - 1 and block + 1 from wrapping at the ends of the number range.
void ScsiTarget::Reassign(unsigned long long block) {
  std::vector<ScsiFault> kept;
  for (ScsiFault const& f : faults) {
    if (f.kind != ScsiFault::kMediumError || block < f.first || block > f.last) {
      kept.push_back(f);
      continue;
    }
    // The rule goes on around the block that now lies on a spare.
    if (block > f.first) {
      ScsiFault before = f;
      before.last = block - 1;
      kept.push_back(before);
    }
    if (block < f.last) {
      ScsiFault after = f;
      after.first = block + 1;
      kept.push_back(after);
    }
  }
  faults = std::move(kept);
  // A block reassigned again is listed once.
  if (std::find(grown.begin(), grown.end(), block) == grown.end())
    grown.push_back(static_cast<unsigned long>(block));
}

// The answer decides whether write protection refuses a command, whether a range fault counts as a
// write error, and which way Transfer moves data. The last three opcodes have no range in
// ReadWriteRange, so with the base BlockRange they meet write protection but no range rule.
bool ScsiTarget::IsWriteCommand(unsigned char opcode) const {
  switch (opcode) {
    case 0x0A:
    case 0x2A:
    case 0xAA:
    case 0x8A:
    case 0x10:
    case 0x19:
    case 0x04: return true;
    default: return false;
  }
}

bool ScsiTarget::BlockRange(Request const& r, unsigned long long* first,
                            unsigned long long* count) const {
  return ReadWriteRange(r.cdb, first, count);
}

// Builds fixed-format sense data from a cleared buffer. An information value of 0 is a real block
// address, so a negative value stands for none and leaves the valid bit off. The flags go into the
// upper bits of byte 2, beside the four-bit key.
int ScsiTarget::Check(Request& r, unsigned char key, unsigned char code, unsigned char qualifier,
                      long long information, unsigned char flags) {
  std::memset(r.sense, 0, sizeof r.sense);
  r.sense[0] = 0x70;
  if (information >= 0) {
    r.sense[0] |= 0x80;  // information valid
    Put32(r.sense + 3, static_cast<unsigned long>(information));
  }
  r.sense[2] = static_cast<unsigned char>(flags | (key & 0x0F));
  // The length counts the bytes after byte 7: 8 + 24 makes the 32 of the buffer.
  r.sense[7] = 24;
  r.sense[12] = code;
  r.sense[13] = qualifier;
  r.senseLength = 32;
  // A failed command reports its whole buffer as not transferred, even when Transfer had moved
  // some blocks before the error.
  r.resid = r.length;
  return kCheckCondition;
}

int ScsiTarget::Good(Request& r, size_t transferred) {
  // The comparison keeps the unsigned difference from wrapping. A 255-byte buffer that got a
  // 36-byte answer leaves a residue of 219.
  r.resid = r.length > transferred ? r.length - transferred : 0;
  r.senseLength = 0;
  return kGood;
}

int ScsiTarget::Answer(Request& r, unsigned char const* bytes, size_t size) {
  // A request that sends data has no buffer to be filled, so it is refused before the caller's
  // bytes could be overwritten.
  if (r.out) return Check(r, 5, 0x24, 0);
  size_t const n = std::min(size, r.length);
  // The data pointer may be null when the length is 0, so the copy is skipped then. A short buffer
  // is no error: the answer is cut and the residue counts what was copied.
  if (n != 0) std::memcpy(r.data, bytes, n);
  return Good(r, n);
}

// Runs under the lock taken by Execute. handled starts out true so that each early return ends the
// command, and it turns false at the very end, when no rule applied. The order sets the
// precedence: injected states, a changed medium, INQUIRY, a missing medium, write protection, then
// faults on blocks.
int ScsiTarget::CommonRules(Request& r, bool* handled) {
  *handled = true;
  unsigned char const opcode = r.cdb[0];
  bool const asksOnly = opcode == 0x12 || opcode == 0x03;
  // The first rule that applies ends the command, so later rules keep their counts. A negative
  // count is not decremented and stays in force.
  for (auto& f : faults) {
    if (f.count == 0) continue;
    // Busy is tested without asksOnly, so it hits INQUIRY and REQUEST SENSE too. It carries no
    // sense data.
    if (f.kind == ScsiFault::kBusy) {
      if (f.count > 0) --f.count;
      r.resid = r.length;
      return kBusy;
    }
    if (f.kind == ScsiFault::kUnitAttention && !asksOnly) {
      if (f.count > 0) --f.count;
      return Check(r, 6, 0x29, 0x00);
    }
    if (f.kind == ScsiFault::kNotReady && !asksOnly) {
      if (f.count > 0) --f.count;
      return Check(r, 2, 0x04, 0x01);
    }
  }
  // Cleared when reported, so a single command sees it. INQUIRY and REQUEST SENSE leave it pending
  // for the next other command.
  if (mediumChanged && !asksOnly) {
    mediumChanged = false;
    return Check(r, 6, 0x28, 0x00);
  }
  if (opcode == 0x12) {  // INQUIRY
    unsigned char page[192] = {};
    page[0] = static_cast<unsigned char>(identity.type & 0x1F);
    if (r.cdb[1] & 1) {
      // Page 00h lists the two vital product pages answered here, 00h and 80h; any other page is
      // refused with 5/24h.
      if (r.cdb[2] == 0x00) {
        page[3] = 2;
        page[4] = 0x00;
        page[5] = 0x80;
        return Answer(r, page, 6);
      }
      if (r.cdb[2] == 0x80) {
        page[1] = 0x80;
        // The length byte is set from the cut serial number and then governs both the copy and the
        // answer's size, so the three agree.
        page[3] = static_cast<unsigned char>(std::min<size_t>(identity.serial.size(), 32));
        std::memcpy(page + 4, identity.serial.data(), page[3]);
        return Answer(r, page, 4u + page[3]);
      }
      return Check(r, 5, 0x24, 0x00);
    }
    page[1] = identity.removable ? 0x80 : 0x00;
    page[2] = 0x05;  // SPC-3
    page[3] = 0x02;
    // Counts the bytes after byte 4: 5 + 31 gives the 36 bytes returned below.
    page[4] = 31;
    page[7] = 0x10;  // synchronous transfers
    PutText(page + 8, identity.vendor, 8);
    PutText(page + 16, identity.product, 16);
    PutText(page + 32, identity.revision, 4);
    return Answer(r, page, 36);
  }
  // START STOP UNIT must get through without a medium, since it is what loads an ejected one
  // again. INQUIRY was answered above and needs no exception here.
  if (opcode != 0x03 && !HasMedium() && opcode != 0x1B && opcode != 0x1E)
    return Check(r, 2, 0x3A, 0x00);
  if (IsWriteCommand(opcode) && WriteProtected()) return Check(r, 7, 0x27, 0x00);
  unsigned long long first = 0, count = 0;
  // These faults come before the disk's own check of the capacity. A count of 0 touches no block
  // and is passed over, which also keeps first + count - 1 from going below first.
  if (BlockRange(r, &first, &count) && count != 0) {
    bool const write = IsWriteCommand(opcode);
    for (auto& f : faults) {
      bool const full = f.kind == ScsiFault::kFull && write;
      if ((f.kind != ScsiFault::kMediumError && !full) || f.count == 0) continue;
      unsigned long long const last = first + count - 1;
      if (last < f.first || first > f.last) continue;
      if (f.count > 0) --f.count;
      // The sense data names the first block that is in both ranges: a read of 100 to 107 under a
      // rule for 104 to 200 reports 104. The mask fits the address to the four-byte information
      // field.
      unsigned long long const bad = std::max(first, f.first);
      if (full) return Check(r, 7, 0x27, 0x07, static_cast<long long>(bad & 0xFFFFFFFF));
      return Check(r, 3, write ? 0x0C : 0x11, 0x00, static_cast<long long>(bad & 0xFFFFFFFF));
    }
  }
  *handled = false;
  return kGood;
}

// The request is checked before the lock is taken, as Check writes nothing but the request. After
// that the lock is held through the common rules and the command itself, so faults and the
// target's state cannot change halfway.
int ScsiTarget::Execute(Request& r) {
  if (r.cdb == nullptr || r.cdbLength < 6 || (r.length != 0 && r.data == nullptr))
    return Check(r, 5, 0x20, 0x00);
  std::lock_guard<std::mutex> guard(lock);
  bool handled = false;
  int const status = CommonRules(r, &handled);
  if (handled) return status;
  return Command(r);
}

// B_BAD_VALUE is for a call that is no valid SG_IO request. A SCSI command that fails still
// returns B_OK, and the caller finds the outcome in the status fields and sense buffer of the
// header.
status_t ScsiTarget::Control(platform::DeviceFile&, uint32 op, void* data, size_t) {
  if (op != SG_IO || data == nullptr) return B_BAD_VALUE;
  auto* io = static_cast<sg_io_hdr_t*>(data);
  if (io->interface_id != 'S' || io->cmdp == nullptr) return B_BAD_VALUE;
  Request r;
  r.cdb = io->cmdp;
  r.cdbLength = io->cmd_len;
  r.data = static_cast<unsigned char*>(io->dxferp);
  r.length = io->dxfer_direction == SG_DXFER_NONE ? 0 : io->dxfer_len;
  r.out = io->dxfer_direction == SG_DXFER_TO_DEV;
  int const status = Execute(r);
  io->status = static_cast<unsigned char>(status);
  // The sg interface's older form of the status, shifted right by one: CHECK CONDITION 02h becomes
  // 1 and BUSY 08h becomes 4.
  io->masked_status = static_cast<unsigned char>(status >> 1);
  io->host_status = 0;
  io->driver_status = status == kCheckCondition ? 0x08 : 0;  // sense data present
  io->resid = static_cast<int>(r.resid);
  io->sb_len_wr = 0;
  if (status == kCheckCondition && io->sbp != nullptr) {
    // The copy is bounded by the caller's sense buffer as well as by the 32 bytes held here, and
    // sb_len_wr tells how many were written.
    unsigned char const n = std::min<unsigned char>(io->mx_sb_len, 32);
    std::memcpy(io->sbp, r.sense, n);
    io->sb_len_wr = n;
  }
  return B_OK;
}

// ---- disks ---------------------------------------------------------------------------

DiskTarget::DiskTarget(Identity identity, std::string imagePath, unsigned length, bool protect)
    : ScsiTarget(std::move(identity)),
      path(std::move(imagePath)),
      blockLength(length == 512 || length == 2048 ? length : 512) {
  // The page sizes of the drives the recorder was built with.
  pages[0x01] = {0x01, 8, 0xC0, 0, 0, 0, 0, 0, 0, 0};  // read-write error recovery
  pages[0x08] = std::vector<unsigned char>(20, 0);     // caching
  // Byte 1 of a page counts the bytes after the first two, here 18 of 20. ModeSelect relies on
  // this match between byte 1 and the stored size when it checks a page.
  pages[0x08][0] = 0x08, pages[0x08][1] = 18, pages[0x08][2] = 0x04;
  pages[0x0A] = {0x0A, 4, 0, 0, 0, 0};  // control
  // Comes last because Measure, at the end of Open, divides by blockLength.
  Open(protect);
}

void DiskTarget::Open(bool protect) {
  SetWriteProtected(protect);
  struct stat st {};
  // Only a regular file is a medium: a folder or device node is refused.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    fd = ::open(path.c_str(), (protect ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    // An image that cannot be opened for writing is tried again for reading alone, and the disk
    // then shows itself write protected.
    if (fd < 0 && !protect) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) SetWriteProtected(true);
    }
  }
  Measure();
}

// The old image is closed first, so a failed open leaves the drive empty. The change is reported
// in either case: the next ordinary command gets 6/28h, and those after it 2/3Ah if there is no
// medium.
bool DiskTarget::Insert(std::string const& imagePath, bool protect) {
  if (fd >= 0) ::close(fd);
  fd = -1;
  path = imagePath;
  ejected = false;
  prevented = false;
  Open(protect);
  Inserted();
  MediumChanged();
  return fd >= 0;
}

DiskTarget::~DiskTarget() {
  if (fd >= 0) ::close(fd);
}

// An existing file is not emptied on opening: its data up to the new size stays, and any growth is
// a hole that reads as zeros.
bool DiskTarget::CreateImage(std::string const& imagePath, long long bytes) {
  if (bytes < 0) return false;
  int f = ::open(imagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (f < 0) return false;
  bool ok = ::ftruncate(f, bytes) == 0;
  ::close(f);
  return ok;
}

unsigned long long DiskTarget::Blocks() const { return fd >= 0 ? blockCount : 0; }

void DiskTarget::Measure() {
  // A medium keeps its capacity while it is in the drive: measured once,
  // not on every transfer.
  struct stat st {};
  // A last partial block does not count: 1000 bytes with blocks of 512 make one block. Without an
  // open image the capacity is 0.
  blockCount = fd >= 0 && ::fstat(fd, &st) == 0
                   ? static_cast<unsigned long long>(st.st_size) / blockLength
                   : 0;
}

int DiskTarget::Transfer(Request& r, unsigned long long lba, unsigned long long count, bool write) {
  unsigned long long const blocks = Blocks();
  // Subtracting from the capacity avoids the overflow that lba + count could have. With 100
  // blocks, 4 blocks from 98 are refused because 4 exceeds the 2 left.
  if (lba > blocks || count > blocks - lba) return Check(r, 5, 0x21, 0x00);
  unsigned long long const bytes = count * blockLength;
  // The buffer must match the blocks asked for and the direction.
  if (bytes != r.length || (bytes != 0 && r.out != write)) return Check(r, 5, 0x24, 0x00);
  off_t offset = static_cast<off_t>(lba * blockLength);
  // A host without room refuses what would make the image grow: blocks the
  // sparse file does not hold yet (the same answer as a write's ENOSPC).
  // Only such a rule needs the image's holes looked up, two calls a write.
  if (write && bytes != 0 && HasHostFullRule()) {
    off_t const end = offset + static_cast<off_t>(bytes);
    unsigned long long holes = 0;
    off_t firstHole = -1;
    for (off_t at = offset; at < end;) {
      off_t const hole = ::lseek(fd, at, SEEK_HOLE);
      // The end of a file counts as a hole, so a range with no hole of its own gives a position at
      // or past end and stops the loop.
      if (hole < 0 || hole >= end) break;
      off_t data = ::lseek(fd, hole, SEEK_DATA);
      // A hole that runs to the end of the file has no data after it and lseek fails; the hole is
      // then counted up to the end of the write.
      if (data < 0 || data > end) data = end;
      if (firstHole < 0) firstHole = hole;
      holes += static_cast<unsigned long long>(data - hole);
      at = data;
    }
    // Bytes are rounded up to blocks, so 513 bytes of holes need 2 blocks of 512. With no holes
    // the rule is not touched, and firstHole, still -1, is not used.
    if (TakeHostFull((holes + blockLength - 1) / blockLength))
      return Check(
          r, 7, 0x27, 0x07,
          static_cast<long long>(firstHole / static_cast<off_t>(blockLength)) & 0xFFFFFFFF);
  }
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = write ? ::pwrite(fd, r.data + done, bytes - done, offset + static_cast<off_t>(done))
                      : ::pread(fd, r.data + done, bytes - done, offset + static_cast<off_t>(done));
    // An interrupted call moved nothing and is repeated. A read that returns 0 has met the end of
    // the file and must end as an error, or the loop would never finish.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Whole blocks already moved are skipped: from block 10, after 1300 bytes in blocks of 512,
      // the failure is put at block 12.
      long long const bad = static_cast<long long>(lba + done / blockLength);
      // The image's own file system is full: the space behind the blocks
      // cannot be had (a thin-provisioned disk's answer), not a bad medium.
      if (write && n < 0 && (errno == ENOSPC || errno == EDQUOT))
        return Check(r, 7, 0x27, 0x07, bad & 0xFFFFFFFF);
      return Check(r, 3, write ? 0x0C : 0x11, 0x00, bad & 0xFFFFFFFF);
    }
    done += static_cast<size_t>(n);
  }
  return Good(r, done);
}

// Adds a page or replaces one, filed under the low six bits of byte 0. Byte 1 should be the page's
// size less 2, or ModeSelect will refuse changes to it.
void DiskTarget::SetModePage(std::vector<unsigned char> const& page) {
  if (page.size() < 2) return;
  std::lock_guard<std::mutex> guard(pageLock);
  pages[page[0] & 0x3F] = page;
}

// Returns a copy, which stays valid after the lock is released; an empty one means the drive has
// no such page.
std::vector<unsigned char> DiskTarget::ModePage(unsigned char code) const {
  std::lock_guard<std::mutex> guard(pageLock);
  auto const found = pages.find(code & 0x3F);
  return found != pages.end() ? found->second : std::vector<unsigned char>{};
}

void DiskTarget::MakeRaidController() {
  std::lock_guard<std::mutex> guard(pageLock);
  raid = true;
  // The controller's vendor pages 3Ah to 3Eh.
  for (unsigned char code = 0x3A; code <= 0x3E; ++code) {
    // Byte 1 follows from the size: 38 for the 40-byte pages 3Ah to 3Ch, 14 for the 16-byte pages
    // 3Dh and 3Eh.
    std::vector<unsigned char> page(code <= 0x3C ? 40 : 16, 0);
    page[0] = code;
    page[1] = static_cast<unsigned char>(page.size() - 2);
    pages[code] = page;
  }
}

bool DiskTarget::Resize(unsigned long long blocks) {
  // A format leaves nothing of the old data.
  bool const done = fd >= 0 && ::ftruncate(fd, 0) == 0 &&
                    ::ftruncate(fd, static_cast<off_t>(blocks * blockLength)) == 0;
  // Measured even after a failure, because the first truncation may already have emptied the file.
  Measure();
  return done;
}

int DiskTarget::ModeSense(Request& r, bool ten) {
  unsigned char const page = r.cdb[2] & 0x3F;
  unsigned char answer[1024] = {};
  size_t const header = ten ? 8 : 4;
  unsigned char* descriptor = answer + header;
  bool const withDescriptor = !ten || TenByteBlockDescriptor();
  unsigned long long const blocks = Blocks();
  Put32(descriptor, static_cast<unsigned long>(std::min<unsigned long long>(blocks, 0xFFFFFFFF)));
  Put32(descriptor + 4, blockLength);
  // The block length field is three bytes wide, so the top byte that Put32 wrote is cleared.
  descriptor[4] = 0;
  // Without a descriptor the pages start right after the header and overwrite the one prepared
  // there; what remains of it lies beyond size and is not sent.
  size_t size = header + (withDescriptor ? 8 : 0);
  {
    // Pages have a lock of their own because SetModePage and ModePage are called from outside a
    // command, without the target's lock.
    std::lock_guard<std::mutex> guard(pageLock);
    // Page 0 without a stored vendor page 0 is the header and descriptor only.
    if (page != 0 && page != 0x3F && pages.count(page) == 0) return Check(r, 5, 0x24, 0x00);
    for (auto const& [code, bytes] : pages) {
      if (page != 0x3F && code != page) continue;
      if (page == 0x3F && code == 0) continue;
      // Stops before a page that would not fit, so the buffer cannot overflow and no page is cut
      // in two.
      if (size + bytes.size() > sizeof answer) break;
      std::memcpy(answer + size, bytes.data(), bytes.size());
      size += bytes.size();
    }
  }
  unsigned char const device = WriteProtected() ? 0x80 : 0x00;
  if (ten) {
    // The length field does not count itself, so it is size - 2 here and size - 1 in the short
    // form. All three default pages with a descriptor make 8 + 8 + 36 = 52 bytes, and the field
    // says 50.
    Put16(answer, static_cast<unsigned>(size - 2));
    answer[2] = MediumType();
    answer[3] = device;
    Put16(answer + 6, withDescriptor ? 8 : 0);
  } else {
    answer[0] = static_cast<unsigned char>(std::min<size_t>(size - 1, 255));
    answer[1] = MediumType();
    answer[2] = device;
    answer[3] = 8;
  }
  return Answer(r, answer, size);
}

int DiskTarget::ModeSelect(Request& r, bool ten) {
  if (!r.out) return Good(r, 0);
  size_t const header = ten ? 8 : 4;
  if (r.length < header) return Check(r, 5, 0x1A, 0x00);  // parameter list length error
  size_t const descriptors = ten ? static_cast<size_t>((r.data[6] << 8) | r.data[7]) : r.data[3];
  size_t at = header + descriptors;
  if (at > r.length) return Check(r, 5, 0x1A, 0x00);
  // Held over both passes, so that no page can change its size between the check and the copy.
  std::lock_guard<std::mutex> guard(pageLock);
  // Checked whole before anything changes.
  for (size_t p = at; p < r.length;) {
    if (p + 2 > r.length) return Check(r, 5, 0x26, 0x00);
    unsigned char const code = r.data[p] & 0x3F;
    size_t const n = 2u + r.data[p + 1];
    auto const found = pages.find(code);
    // A page must have exactly the stored size. The copy below depends on it, as it takes its
    // length from the stored page and not from the request.
    if (found == pages.end() || p + n > r.length || n != found->second.size())
      return Check(r, 5, 0x26, 0x00);  // invalid field in parameter list
    p += n;
  }
  for (; at < r.length; at += 2u + r.data[at + 1]) {
    std::vector<unsigned char>& stored = pages[r.data[at] & 0x3F];
    // Byte 0 keeps its stored value, so flag bits sent beside the page code are not taken over.
    std::memcpy(stored.data() + 1, r.data + at + 1, stored.size() - 1);
  }
  lastSave = (r.cdb[1] & 1) != 0;
  return Good(r, r.length);
}

int DiskTarget::MediumCommand(Request&, bool* handled) {
  *handled = false;
  return kGood;
}

// A subclass gets each command first through MediumCommand, and what it does not handle falls to
// the switch. READ and WRITE are left for the end, after VERIFY, which has a block range too but
// moves no data.
int DiskTarget::Command(Request& r) {
  bool handled = false;
  int const status = MediumCommand(r, &handled);
  if (handled) return status;
  unsigned char const* c = r.cdb;
  unsigned long long first = 0, count = 0;
  switch (c[0]) {
    case 0x00:  // TEST UNIT READY
    case 0x1D:  // SEND DIAGNOSTIC
      return Good(r, r.length);
    case 0x15: return ModeSelect(r, false);
    case 0x55: return ModeSelect(r, true);
    case 0x0C:  // a removable cartridge drive's protect mode: 2 protects, 0 unprotects
      if (!Ident().removable) return Check(r, 5, 0x20, 0x00);
      SetWriteProtected((c[1] & 2) != 0);
      return Good(r, 0);
    case 0x38:  // COPY: a RAID controller's mode
      if (!raid) return Check(r, 5, 0x20, 0x00);
      raidCode = c[2];
      return Good(r, 0);
    case 0x03: {  // REQUEST SENSE: nothing pending
      unsigned char sense[18] = {0x70};
      sense[7] = 10;
      return Answer(r, sense, sizeof sense);
    }
    case 0x1B:  // START STOP UNIT: with LoEj a removable medium is ejected or loaded
      // With LoEj set, the start bit tells loading from ejecting: 02h ejects and 03h loads.
      // Ejecting just sets a flag and leaves the image open, so loading brings the same medium
      // back.
      if ((c[4] & 0x02) && Ident().removable) {
        bool const load = (c[4] & 0x01) != 0;
        if (!load && prevented) return Check(r, 5, 0x53, 0x02);  // removal prevented
        ejected = !load;
      }
      return Good(r, 0);
    case 0x1E:  // PREVENT ALLOW MEDIUM REMOVAL
      prevented = (c[4] & 1) != 0;
      return Good(r, 0);
    case 0x25: {  // READ CAPACITY(10)
      unsigned long long const blocks = Blocks();
      unsigned char answer[8];
      // The answer is the address of the last block, not the count: 1000 blocks give 999. An empty
      // medium is handled apart, since 0 - 1 would wrap.
      Put32(answer, blocks == 0 ? 0
                                : static_cast<unsigned long>(
                                      std::min<unsigned long long>(blocks - 1, 0xFFFFFFFF)));
      Put32(answer + 4, blockLength);
      return Answer(r, answer, sizeof answer);
    }
    case 0x35:  // SYNCHRONIZE CACHE
      return ::fdatasync(fd) == 0 ? Good(r, 0) : Check(r, 3, 0x0C, 0x00);
    case 0x1A: return ModeSense(r, false);
    case 0x5A: return ModeSense(r, true);
    case 0x2F:  // VERIFY(10)
      ReadWriteRange(c, &first, &count);
      // Nothing is read from the image. Medium-error rules over the range were already applied in
      // CommonRules, which treats this opcode as a read.
      if (first > Blocks() || count > Blocks() - first) return Check(r, 5, 0x21, 0x00);
      return Good(r, 0);
    case 0x07: {  // REASSIGN BLOCKS: a 4-byte header, then 4-byte addresses
      if (!r.out || r.length < 4) return Check(r, 5, 0x24, 0x00);
      // The list ends at the shorter of its stated length and the buffer, and the loop ignores an
      // incomplete last address. A stated length of 10 in a large enough buffer gives two
      // addresses, at offsets 4 and 8.
      size_t const bytes = std::min<size_t>(r.length - 4, (r.data[2] << 8) | r.data[3]);
      for (size_t at = 4; at + 4 <= 4 + bytes; at += 4) {
        unsigned long long const block = static_cast<unsigned long long>(r.data[at]) << 24 |
                                         r.data[at + 1] << 16 | r.data[at + 2] << 8 |
                                         r.data[at + 3];
        if (block >= Blocks()) return Check(r, 5, 0x21, 0x00, static_cast<long long>(block));
        Reassign(block);
      }
      return Good(r, r.length);
    }
    case 0x37: {  // READ DEFECT DATA(10): the grown list, in block format
      // Unless the command asks for the grown list, the answer is the 4-byte header with a length
      // of 0.
      std::vector<unsigned long> const list =
          (c[2] & 0x08) != 0 ? GrownDefects() : std::vector<unsigned long>();
      std::vector<unsigned char> answer(4 + 4 * list.size());
      answer[1] = static_cast<unsigned char>(c[2] & 0x1F);
      answer[2] = static_cast<unsigned char>((4 * list.size()) >> 8);
      answer[3] = static_cast<unsigned char>(4 * list.size());
      for (size_t i = 0; i < list.size(); i++) Put32(answer.data() + 4 + 4 * i, list[i]);
      return Answer(r, answer.data(), answer.size());
    }
    default: break;
  }
  if (ReadWriteRange(c, &first, &count)) {
    if ((c[0] == 0x08 || c[0] == 0x0A) && c[4] == 0) count = 256;
    return Transfer(r, first, count, IsWriteCommand(c[0]));
  }
  return Check(r, 5, 0x20, 0x00);  // invalid command operation code
}

}  // namespace sim
