// SCSI targets of the simulated machine: devices on the storage card's bus.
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

unsigned long long Get64(unsigned char const* p) {
  return (static_cast<unsigned long long>(Get32(p)) << 32) | Get32(p + 4);
}

void Put16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v >> 8);
  p[1] = static_cast<unsigned char>(v);
}

void PutText(unsigned char* p, std::string const& text, size_t n) {
  std::memset(p, ' ', n);
  std::memcpy(p, text.data(), std::min(n, text.size()));
}

// The blocks of a READ or WRITE command of any size.
bool ReadWriteRange(unsigned char const* c, unsigned long long* first, unsigned long long* count) {
  switch (c[0]) {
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

void ScsiTarget::AddFault(ScsiFault const& fault) {
  std::lock_guard<std::mutex> guard(lock);
  faults.push_back(fault);
}

void ScsiTarget::ClearFaults() {
  std::lock_guard<std::mutex> guard(lock);
  faults.clear();
}

void ScsiTarget::MediumChanged() {
  std::lock_guard<std::mutex> guard(lock);
  mediumChanged = true;
}

bool ScsiTarget::WriteProtected() const {
  if (writeProtected) return true;
  for (auto const& f : faults)
    if (f.kind == ScsiFault::kWriteProtect && f.count != 0) return true;
  return false;
}

bool ScsiTarget::TakeMediumFault(unsigned long long first, unsigned long long count) {
  for (auto& f : faults) {
    if (f.kind != ScsiFault::kMediumError || f.count == 0 || count == 0) continue;
    if (first + count - 1 < f.first || first > f.last) continue;
    if (f.count > 0) --f.count;
    return true;
  }
  return false;
}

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
  if (std::find(grown.begin(), grown.end(), block) == grown.end())
    grown.push_back(static_cast<unsigned long>(block));
}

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

int ScsiTarget::Check(Request& r, unsigned char key, unsigned char code, unsigned char qualifier,
                      long long information, unsigned char flags) {
  std::memset(r.sense, 0, sizeof r.sense);
  r.sense[0] = 0x70;
  if (information >= 0) {
    r.sense[0] |= 0x80;  // information valid
    Put32(r.sense + 3, static_cast<unsigned long>(information));
  }
  r.sense[2] = static_cast<unsigned char>(flags | (key & 0x0F));
  r.sense[7] = 24;
  r.sense[12] = code;
  r.sense[13] = qualifier;
  r.senseLength = 32;
  r.resid = r.length;
  return kCheckCondition;
}

int ScsiTarget::Good(Request& r, size_t transferred) {
  r.resid = r.length > transferred ? r.length - transferred : 0;
  r.senseLength = 0;
  return kGood;
}

int ScsiTarget::Answer(Request& r, unsigned char const* bytes, size_t size) {
  if (r.out) return Check(r, 5, 0x24, 0);
  size_t const n = std::min(size, r.length);
  if (n != 0) std::memcpy(r.data, bytes, n);
  return Good(r, n);
}

int ScsiTarget::CommonRules(Request& r, bool* handled) {
  *handled = true;
  unsigned char const opcode = r.cdb[0];
  bool const asksOnly = opcode == 0x12 || opcode == 0x03;
  for (auto& f : faults) {
    if (f.count == 0) continue;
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
  if (mediumChanged && !asksOnly) {
    mediumChanged = false;
    return Check(r, 6, 0x28, 0x00);
  }
  if (opcode == 0x12) {  // INQUIRY
    unsigned char page[192] = {};
    page[0] = static_cast<unsigned char>(identity.type & 0x1F);
    if (r.cdb[1] & 1) {
      if (r.cdb[2] == 0x00) {
        page[3] = 2;
        page[4] = 0x00;
        page[5] = 0x80;
        return Answer(r, page, 6);
      }
      if (r.cdb[2] == 0x80) {
        page[1] = 0x80;
        page[3] = static_cast<unsigned char>(std::min<size_t>(identity.serial.size(), 32));
        std::memcpy(page + 4, identity.serial.data(), page[3]);
        return Answer(r, page, 4u + page[3]);
      }
      return Check(r, 5, 0x24, 0x00);
    }
    page[1] = identity.removable ? 0x80 : 0x00;
    page[2] = 0x05;  // SPC-3
    page[3] = 0x02;
    page[4] = 31;
    page[7] = 0x10;  // synchronous transfers
    PutText(page + 8, identity.vendor, 8);
    PutText(page + 16, identity.product, 16);
    PutText(page + 32, identity.revision, 4);
    return Answer(r, page, 36);
  }
  if (opcode != 0x03 && !HasMedium() && opcode != 0x1B && opcode != 0x1E)
    return Check(r, 2, 0x3A, 0x00);
  if (IsWriteCommand(opcode) && WriteProtected()) return Check(r, 7, 0x27, 0x00);
  unsigned long long first = 0, count = 0;
  if (BlockRange(r, &first, &count) && count != 0) {
    bool const write = IsWriteCommand(opcode);
    for (auto& f : faults) {
      bool const full = f.kind == ScsiFault::kFull && write;
      if ((f.kind != ScsiFault::kMediumError && !full) || f.count == 0) continue;
      unsigned long long const last = first + count - 1;
      if (last < f.first || first > f.last) continue;
      if (f.count > 0) --f.count;
      unsigned long long const bad = std::max(first, f.first);
      if (full) return Check(r, 7, 0x27, 0x07, static_cast<long long>(bad & 0xFFFFFFFF));
      return Check(r, 3, write ? 0x0C : 0x11, 0x00, static_cast<long long>(bad & 0xFFFFFFFF));
    }
  }
  *handled = false;
  return kGood;
}

int ScsiTarget::Execute(Request& r) {
  if (r.cdb == nullptr || r.cdbLength < 6 || (r.length != 0 && r.data == nullptr))
    return Check(r, 5, 0x20, 0x00);
  std::lock_guard<std::mutex> guard(lock);
  bool handled = false;
  int const status = CommonRules(r, &handled);
  if (handled) return status;
  return Command(r);
}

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
  io->masked_status = static_cast<unsigned char>(status >> 1);
  io->host_status = 0;
  io->driver_status = status == kCheckCondition ? 0x08 : 0;  // sense data present
  io->resid = static_cast<int>(r.resid);
  io->sb_len_wr = 0;
  if (status == kCheckCondition && io->sbp != nullptr) {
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
  pages[0x08][0] = 0x08, pages[0x08][1] = 18, pages[0x08][2] = 0x04;
  pages[0x0A] = {0x0A, 4, 0, 0, 0, 0};  // control
  Open(protect);
}

void DiskTarget::Open(bool protect) {
  SetWriteProtected(protect);
  struct stat st {};
  // Only a regular file is a medium: a folder or device node is refused.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    fd = ::open(path.c_str(), (protect ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    if (fd < 0 && !protect) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd >= 0) SetWriteProtected(true);
    }
  }
  Measure();
}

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
  blockCount = fd >= 0 && ::fstat(fd, &st) == 0
                   ? static_cast<unsigned long long>(st.st_size) / blockLength
                   : 0;
}

int DiskTarget::Transfer(Request& r, unsigned long long lba, unsigned long long count, bool write) {
  unsigned long long const blocks = Blocks();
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
      if (hole < 0 || hole >= end) break;
      off_t data = ::lseek(fd, hole, SEEK_DATA);
      if (data < 0 || data > end) data = end;
      if (firstHole < 0) firstHole = hole;
      holes += static_cast<unsigned long long>(data - hole);
      at = data;
    }
    if (TakeHostFull((holes + blockLength - 1) / blockLength))
      return Check(
          r, 7, 0x27, 0x07,
          static_cast<long long>(firstHole / static_cast<off_t>(blockLength)) & 0xFFFFFFFF);
  }
  size_t done = 0;
  while (done < bytes) {
    ssize_t n = write ? ::pwrite(fd, r.data + done, bytes - done, offset + static_cast<off_t>(done))
                      : ::pread(fd, r.data + done, bytes - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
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

void DiskTarget::SetModePage(std::vector<unsigned char> const& page) {
  if (page.size() < 2) return;
  std::lock_guard<std::mutex> guard(pageLock);
  pages[page[0] & 0x3F] = page;
}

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
  descriptor[4] = 0;
  size_t size = header + (withDescriptor ? 8 : 0);
  {
    std::lock_guard<std::mutex> guard(pageLock);
    // Page 0 without a stored vendor page 0 is the header and descriptor only.
    if (page != 0 && page != 0x3F && pages.count(page) == 0) return Check(r, 5, 0x24, 0x00);
    for (auto const& [code, bytes] : pages) {
      if (page != 0x3F && code != page) continue;
      if (page == 0x3F && code == 0) continue;
      if (size + bytes.size() > sizeof answer) break;
      std::memcpy(answer + size, bytes.data(), bytes.size());
      size += bytes.size();
    }
  }
  unsigned char const device = WriteProtected() ? 0x80 : 0x00;
  if (ten) {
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
  std::lock_guard<std::mutex> guard(pageLock);
  // Checked whole before anything changes.
  for (size_t p = at; p < r.length;) {
    if (p + 2 > r.length) return Check(r, 5, 0x26, 0x00);
    unsigned char const code = r.data[p] & 0x3F;
    size_t const n = 2u + r.data[p + 1];
    auto const found = pages.find(code);
    if (found == pages.end() || p + n > r.length || n != found->second.size())
      return Check(r, 5, 0x26, 0x00);  // invalid field in parameter list
    p += n;
  }
  for (; at < r.length; at += 2u + r.data[at + 1]) {
    std::vector<unsigned char>& stored = pages[r.data[at] & 0x3F];
    std::memcpy(stored.data() + 1, r.data + at + 1, stored.size() - 1);
  }
  lastSave = (r.cdb[1] & 1) != 0;
  return Good(r, r.length);
}

int DiskTarget::MediumCommand(Request&, bool* handled) {
  *handled = false;
  return kGood;
}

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
      if (first > Blocks() || count > Blocks() - first) return Check(r, 5, 0x21, 0x00);
      return Good(r, 0);
    case 0x07: {  // REASSIGN BLOCKS: a 4-byte header, then 4-byte addresses
      if (!r.out || r.length < 4) return Check(r, 5, 0x24, 0x00);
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

// ---- optical drives -----------------------------------------------------------------------

namespace {

OpticalTarget::Profile const kProfiles[] = {
    {"cd-rom", "MORVU", "CD-ROM DRIVE", 0x01, -1, "", false, 0x0008, 0},
    {"cd-da", "MORVU", "CD-ROM DRIVE", 0x12, -1, "", false, 0x0008, 0},
    {"cd-r", "MORVU", "CD-RW DRIVE", 0x10, -1, "", true, 0x0009, 0},
    {"cd-rw", "MORVU", "CD-RW DRIVE", 0x20, -1, "", true, 0x000A, 0},
    {"dvd-rom", "MORVU", "DVD-ROM DRIVE", 0x40, 0, "", false, 0x0010, 0},
    {"dvd-r", "MORVU", "DVD-RW DRIVE", 0x40, 2, "", true, 0x0011, 2298496},
    {"dvd-rw", "MORVU", "DVD-RW DRIVE", 0x40, 3, "", true, 0x0014, 0},
    {"dvd+rw", "MORVU", "DVD-RW DRIVE", 0x40, 9, "", true, 0x001A, 0},
    {"dvd+r", "MORVU", "DVD-RW DRIVE", 0x40, 10, "", true, 0x001B, 2295104},
    {"dvd-ram", "MATSHITA", "LF-D200", 0x40, 1, "", true, 0x0012, 0},
    {"dvd-ram-hitachi", "HITACHI", "DVD-RAM GF-2050", 0x40, 1, "", true, 0x0012, 0},
    {"dvd-ram-hlds", "HL-DT-ST", "DVD-RAM GH22NS30", 0x40, 1, "", true, 0x0012, 0},
    {"bd-re", "MATSHITA", "SW-5584", 0x40, -1, "BDW", true, 0x0043, 0},
    {"bd-r", "MATSHITA", "SW-5584", 0x40, -1, "BDR", true, 0x0041, 12219392},
    {"bd-rom", "MATSHITA", "SW-5584", 0x40, -1, "BDO", false, 0x0040, 0},
};

ScsiTarget::Identity OpticalIdentity(OpticalTarget::Profile const& p) {
  ScsiTarget::Identity id;
  id.type = 5;
  id.removable = true;
  id.vendor = p.vendor;
  id.product = p.product;
  return id;
}

}  // namespace

OpticalTarget::Profile const* OpticalTarget::FindProfile(std::string const& name) {
  for (auto const& p : kProfiles)
    if (name == p.name) return &p;
  return nullptr;
}

OpticalTarget::OpticalTarget(Profile const& p, std::string imagePath)
    : DiskTarget(OpticalIdentity(p), std::move(imagePath), 2048, !p.writable), profile(p) {
  // The capabilities page: what a writer writes (CD-R, CD-RW, DVD-R, DVD-RAM).
  if (p.writable) {
    std::vector<unsigned char> capabilities(20, 0);
    capabilities[0] = 0x2A;
    capabilities[1] = 18;
    capabilities[2] = 0x3F;
    capabilities[3] = 0x33;
    SetModePage(capabilities);
  }
  if (p.writeOnceBlocks != 0) LoadDisc();
}

int OpticalTarget::MediumCommand(Request& r, bool* handled) {
  if (profile.writeOnceBlocks != 0) {
    int const status = RecordedCommand(r, handled);
    if (*handled) return status;
  }
  *handled = true;
  unsigned char const* c = r.cdb;
  unsigned char answer[128] = {};
  switch (c[0]) {
    case 0x46: return Configuration(r);
    case 0x25:  // READ CAPACITY of a DVD-RAM or BD-RE never formatted: it has none
      if (Formattable() && Blocks() == 0) return Check(r, 3, 0x31, 0x00);
      break;
    case 0xAD: {  // READ DISC STRUCTURE
      bool const bd = (c[1] & 0x0F) == 1;
      unsigned char const format = c[7];
      if (bd) {
        if (profile.bdType[0] == 0) return Check(r, 5, 0x30, 0x02);
        Put16(answer, 126);
        if (format == 0x00) std::memcpy(answer + 12, profile.bdType, 3);
        if (format == 0xC0) answer[4] = WriteProtected() ? 0x04 : 0x00;
        return Answer(r, answer, sizeof answer);
      }
      if (profile.bookType < 0) return Check(r, 5, 0x30, 0x02);
      Put16(answer, 126);
      if (format == 0x00) answer[4] = static_cast<unsigned char>(profile.bookType << 4 | 1);
      if (format == 0x09 || format == 0xC0) answer[4] = WriteProtected() ? 0x04 : 0x00;
      return Answer(r, answer, sizeof answer);
    }
    case 0x23: {  // READ FORMAT CAPACITIES
      unsigned long long const blocks = Blocks();
      answer[3] = 8;
      Put32(answer + 4,
            static_cast<unsigned long>(std::min<unsigned long long>(blocks, 0xFFFFFFFF)));
      answer[8] = blocks != 0 ? 0x02 : 0x01;  // formatted / unformatted
      Put32(answer + 8, 2048);
      answer[8] = blocks != 0 ? 0x02 : 0x01;
      return Answer(r, answer, 12);
    }
    case 0xAC: {  // GET PERFORMANCE: one write-speed descriptor
      Put32(answer, 20);
      // An open write-once disc can be written to its end.
      unsigned long long const end =
          profile.writeOnceBlocks != 0 && !sessionClosed ? profile.writeOnceBlocks : Blocks();
      Put32(answer + 8 + 4,
            static_cast<unsigned long>(std::min<unsigned long long>(end, 0xFFFFFFFF)));
      Put32(answer + 8 + 8, 11080);         // kB/s, 8x DVD
      Put32(answer + 8 + 12, kWriteSpeed);  // 4x
      return Answer(r, answer, 72);
    }
    case 0xB6: {  // SET STREAMING: one performance descriptor
      if (!r.out || r.length != 28 || c[10] != 28) return Check(r, 5, 0x24, 0x00);
      std::lock_guard<std::mutex> guard(pageLock);
      lastStreaming.assign(r.data, r.data + 28);
      return Good(r, r.length);
    }
    case 0xBB: {  // SET CD SPEED
      std::lock_guard<std::mutex> guard(pageLock);
      cdSpeed = {static_cast<unsigned>((c[2] << 8) | c[3]),
                 static_cast<unsigned>((c[4] << 8) | c[5])};
      return Good(r, 0);
    }
    case 0x04: return Format(r);
    case 0x00: {  // TEST UNIT READY while a format runs: not ready, format in progress
      std::lock_guard<std::mutex> guard(pageLock);
      if (formatPending.empty()) break;
      return Check(r, 2, 0x04, 0x04);
    }
    case 0x03: {  // REQUEST SENSE while a format runs: its progress
      std::lock_guard<std::mutex> guard(pageLock);
      if (formatPending.empty()) break;
      unsigned const progress = formatPending.front();
      formatPending.erase(formatPending.begin());
      unsigned char sense[18] = {0xF0, 0, 0x02};
      sense[7] = 10;
      sense[12] = 0x04;
      sense[13] = 0x04;
      sense[15] = 0x80;  // sense-key specific: the progress indicator
      sense[16] = static_cast<unsigned char>(progress >> 8);
      sense[17] = static_cast<unsigned char>(progress);
      return Answer(r, sense, sizeof sense);
    }
    default: break;
  }
  *handled = false;
  return kGood;
}

bool OpticalTarget::Formattable() const {
  // Rewritable discs that are formatted as a whole: DVD-RAM and BD-RE.
  return profile.bookType == 1 || std::strcmp(profile.bdType, "BDW") == 0;
}

void OpticalTarget::FormatProgress(std::vector<unsigned> steps) {
  std::lock_guard<std::mutex> guard(pageLock);
  formatSteps = std::move(steps);
}

std::vector<unsigned char> OpticalTarget::LastStreaming() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return lastStreaming;
}

std::pair<unsigned, unsigned> OpticalTarget::LastCDSpeed() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return cdSpeed;
}

std::vector<unsigned char> OpticalTarget::LastFormat() const {
  std::lock_guard<std::mutex> guard(pageLock);
  return lastFormat;
}

int OpticalTarget::Format(Request& r) {
  bool const bdRe = std::strcmp(profile.bdType, "BDW") == 0;
  if (!Formattable()) return Check(r, 5, 0x30, 0x05);  // cannot format this medium
  unsigned char const* c = r.cdb;
  if (!(c[1] & 0x10) || !r.out || r.length != 12) return Check(r, 5, 0x24, 0x00);
  unsigned char const* list = r.data;
  unsigned long const blocks = Get32(list + 4);
  unsigned long const parameter =
      (static_cast<unsigned long>(list[9]) << 16) | (list[10] << 8) | list[11];
  unsigned char const type = list[8];
  bool const quickBd = bdRe && type == 0xC2 && parameter == 0x3000;
  if ((list[2] << 8 | list[3]) != 8 || blocks == 0 || (type == 0 && parameter != 2048) ||
      (type != 0 && !quickBd) || (c[1] & 0x07) != 1)
    return Check(r, 5, 0x26, 0x00);
  {
    std::lock_guard<std::mutex> guard(pageLock);
    lastFormat.assign(1, c[1]);
    lastFormat.insert(lastFormat.end(), list, list + 12);
  }
  if (!Resize(blocks)) return Check(r, 3, 0x31, 0x00);  // format failed
  {
    std::lock_guard<std::mutex> guard(pageLock);
    formatPending = formatSteps;
  }
  return Good(r, r.length);
}

int OpticalTarget::Configuration(Request& r) {
  // The header with the current profile, then the profile list feature.
  unsigned char answer[16] = {};
  unsigned const current = HasMedium() ? profile.mmcProfile : 0;
  Put32(answer, sizeof answer - 4);
  Put16(answer + 6, current);
  answer[10] = 0x03;  // persistent, current
  answer[11] = 4;
  Put16(answer + 12, profile.mmcProfile);
  answer[14] = current != 0 ? 0x01 : 0x00;
  return Answer(r, answer, sizeof answer);
}

// ---- write-once discs ---------------------------------------------------------------------

void OpticalTarget::LoadDisc() {
  trackStarts.clear();
  trackOpen = false;
  sessionClosed = false;
  std::ifstream in(DiscStatePath(ImagePath()));
  if (!in) {
    // No state: what the image holds was written and closed before.
    if (Recorded() != 0) {
      trackStarts.push_back(0);
      sessionClosed = true;
    }
    return;
  }
  std::string word;
  while (in >> word) {
    if (word == "track") {
      unsigned long start = 0;
      // A start past what is recorded, or out of order, is no track.
      if (in >> start && start <= Recorded() && (trackStarts.empty() || start > trackStarts.back()))
        trackStarts.push_back(start);
    } else if (word == "open") {
      trackOpen = !trackStarts.empty();
    } else if (word == "closed") {
      sessionClosed = !trackStarts.empty();
    }
  }
  if (sessionClosed) trackOpen = false;
}

bool OpticalTarget::SaveDisc() const {
  // Written whole beside and then renamed: a stop at any moment leaves the
  // old state or the new one.
  std::string const path = DiscStatePath(ImagePath());
  std::string const next = path + ".new";
  {
    std::ofstream out(next, std::ios::trunc);
    for (unsigned long start : trackStarts) out << "track " << start << "\n";
    if (trackOpen) out << "open\n";
    if (sessionClosed) out << "closed\n";
    out.flush();
    if (!out) return false;
  }
  return std::rename(next.c_str(), path.c_str()) == 0;
}

int OpticalTarget::DiscStatus() const {
  std::lock_guard<std::mutex> guard(pageLock);
  if (trackStarts.empty()) return 0;
  return sessionClosed ? 2 : 1;
}

void OpticalTarget::Pace(size_t bytes) {
  // The write speed asked with SET STREAMING (a size per time), else the drive's own.
  double kBPerSecond = kWriteSpeed;
  {
    std::lock_guard<std::mutex> guard(pageLock);
    if (lastStreaming.size() == 28 && Get32(lastStreaming.data() + 24) != 0)
      kBPerSecond = std::min<double>(kWriteSpeed, 1000.0 * Get32(lastStreaming.data() + 20) /
                                                      Get32(lastStreaming.data() + 24));
  }
  if (kBPerSecond <= 0) return;
  auto const now = std::chrono::steady_clock::now();
  if (writtenUntil < now) writtenUntil = now;
  writtenUntil += std::chrono::microseconds(static_cast<long long>(bytes * 1000.0 / kBPerSecond));
  std::this_thread::sleep_until(writtenUntil);
}

int OpticalTarget::RecordedCommand(Request& r, bool* handled) {
  *handled = true;
  switch (r.cdb[0]) {
    case 0x2A: return WriteOnce(r);
    case 0x5B: return CloseTrackSession(r);
    case 0x51: return DiscInformation(r);
    case 0x52: return TrackInformation(r);
    // Recorded blocks are never written again.
    case 0x0A:
    case 0xAA:
    case 0x8A: return Check(r, 5, 0x21, 0x02);
    default: break;
  }
  *handled = false;
  return kGood;
}

int OpticalTarget::WriteOnce(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const lba = Get32(c + 2);
  unsigned long const count = static_cast<unsigned long>(c[7]) << 8 | c[8];
  if (count == 0) return Good(r, 0);
  if (!r.out || r.length != count * 2048) return Check(r, 5, 0x24, 0x00);
  // Only at the next writable address of a disc that is not closed.
  if (sessionClosed || lba != Recorded()) return Check(r, 5, 0x21, 0x02);
  if (lba + count > profile.writeOnceBlocks) return Check(r, 5, 0x21, 0x00);
  if (!trackOpen) {
    {
      std::lock_guard<std::mutex> guard(pageLock);
      trackStarts.push_back(lba);
      trackOpen = true;
    }
    if (!SaveDisc()) return Check(r, 3, 0x0C, 0x00);
  }
  size_t done = 0;
  off_t const offset = static_cast<off_t>(lba) * 2048;
  while (done < r.length) {
    ssize_t const n =
        ::pwrite(fd, r.data + done, r.length - done, offset + static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Measure();
      return Check(r, 3, 0x0C, 0x00, static_cast<long long>(lba + done / 2048));
    }
    done += static_cast<size_t>(n);
  }
  Measure();
  Pace(r.length);
  return Good(r, r.length);
}

int OpticalTarget::CloseTrackSession(Request& r) {
  unsigned char const function = r.cdb[2] & 0x07;
  if (function != 1 && function != 2) return Check(r, 5, 0x24, 0x00);
  if (function == 2 && (trackStarts.empty() || sessionClosed)) return Check(r, 5, 0x2C, 0x00);
  {
    std::lock_guard<std::mutex> guard(pageLock);
    trackOpen = false;
    if (function == 2) sessionClosed = true;
  }
  if (!SaveDisc()) return Check(r, 3, 0x0C, 0x00);
  return Good(r, 0);
}

int OpticalTarget::DiscInformation(Request& r) {
  unsigned char answer[34] = {0, 32};
  int const discStatus = trackStarts.empty() ? 0 : sessionClosed ? 2 : 1;
  int const sessionState = discStatus == 0 ? 0 : discStatus == 2 ? 3 : 1;
  // The tracks, with the invisible one where more can be written.
  size_t const last = trackStarts.size() + (sessionClosed || trackOpen ? 0 : 1);
  answer[2] = static_cast<unsigned char>(sessionState << 2 | discStatus);
  answer[3] = 1;
  answer[4] = 1;
  answer[5] = 1;
  answer[6] = static_cast<unsigned char>(last);
  answer[7] = 0x20;  // unrestricted use
  if (!sessionClosed) Put32(answer + 20, profile.writeOnceBlocks);
  return Answer(r, answer, sizeof answer);
}

int OpticalTarget::TrackInformation(Request& r) {
  unsigned char const* c = r.cdb;
  unsigned long const number = Get32(c + 2);
  size_t const written = trackStarts.size();
  size_t const last = written + (sessionClosed || trackOpen ? 0 : 1);
  size_t track = 0;
  switch (c[1] & 0x03) {
    case 0:  // the track holding a block
      track = 1;
      while (track < written && trackStarts[track] <= number) ++track;
      if (number >= Recorded() && !sessionClosed) track = last;
      break;
    case 1: track = number == 0xFF ? last : number; break;
    default: return Check(r, 5, 0x24, 0x00);
  }
  if (track == 0 || track > last) return Check(r, 5, 0x24, 0x00);
  bool const open = !sessionClosed && track == last;
  unsigned long const start = track <= written ? trackStarts[track - 1] : Recorded();
  unsigned long const end = open              ? profile.writeOnceBlocks
                            : track < written ? trackStarts[track]
                                              : Recorded();
  unsigned char answer[36] = {0, 34};
  answer[2] = static_cast<unsigned char>(track);
  answer[3] = 1;
  answer[5] = 0x04;                                                             // a data track
  answer[6] = static_cast<unsigned char>(0x01 | (track > written ? 0x40 : 0));  // mode 1, blank
  Put32(answer + 8, start);
  if (open) {
    answer[7] = 0x01;  // next writable address valid
    Put32(answer + 12, Recorded());
    Put32(answer + 16, profile.writeOnceBlocks - Recorded());
  }
  Put32(answer + 24, end - start);
  return Answer(r, answer, sizeof answer);
}

// ---- tapes ---------------------------------------------------------------------------------

namespace {

constexpr uint32_t kTapeMark = 0;
constexpr uint32_t kEndOfMedium = 0xFFFFFFFF;

void PutLE(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint32_t GetLE(unsigned char const* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

TapeTarget::TapeTarget(Identity identity, std::string imagePath, long long bytes)
    : ScsiTarget(std::move(identity)), path(std::move(imagePath)), capacity(bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) Index();
  std::string const second = PartitionPath(path);
  if (fd >= 0 && ::stat(second.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    int const f = ::open(second.c_str(), O_RDWR | O_CLOEXEC);
    if (f >= 0) {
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

long long TapeTarget::KBytesLeft() const {
  if (capacity <= 0) return 0x7FFFFF;
  long long limit = capacity;
  long long const second = static_cast<long long>(partitionMB) << 20;
  if (partitioned) limit = partition == 1 ? second : std::max(0LL, capacity - second);
  return std::max<long long>(0, limit - EndOffset()) / 1024;
}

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
    off_t const next = at + 4 + bytes + (bytes & 1) + 4;
    unsigned char trailer[4];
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
    broken = !(at + 4 <= size && ::pread(fd, word, 4, at) == 4 && GetLE(word) == kEndOfMedium);
  }
}

off_t TapeTarget::EndOffset() const {
  if (position < objects.size()) return objects[position].offset;
  if (objects.empty()) return 0;
  Object const& last = objects.back();
  return last.length == 0 ? last.offset + 4 : last.offset + 8 + last.length + (last.length & 1);
}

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
  unsigned char* p = to->data() + at;
  PutLE(p, length);
  if (length != 0) {
    std::memcpy(p + 4, data, length);
    PutLE(p + 4 + length + (length & 1), length);
  }
}

size_t RecordBytes(uint32_t length) { return 4 + length + (length & 1) + (length != 0 ? 4 : 0); }

}  // namespace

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
    if (next > static_cast<off_t>(done)) break;
    kept = next;
    ++whole;
  }
  (void)::ftruncate(fd, at + kept);
  objects.resize(first + whole);
  position = objects.size();
  return whole;
}

bool TapeTarget::Append(unsigned char const* data, uint32_t length) {
  off_t const at = EndOffset();
  size_t const first = objects.size();
  staged.clear();
  PutRecord(&staged, data, length);
  objects.push_back({at, length});
  position = objects.size();
  return WriteStaged(at, first) == 1;
}

int TapeTarget::Read(Request& r, unsigned long count) {
  if (!(r.cdb[1] & 1)) return Check(r, 5, 0x24, 0x00);  // fixed blocks only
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
      r.resid = (count - i) * blockLength;
      int const status = Check(r, 0, 0x00, 0x01, residue, 0x80);
      r.resid = (count - i) * blockLength;
      return status;
    }
    if (o.length != blockLength) {
      ++position;
      return Check(r, 0, 0x00, 0x00, residue, 0x20);  // incorrect length
    }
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
    position = objects.size();
  }
  size_t const written = WriteStaged(start, first);
  if (written < i) return Check(r, 3, 0x0C, 0x00, static_cast<long long>(count - written));
  long long const residue = static_cast<long long>(count - i);
  if (stop == 1) return Check(r, 0x0D, 0x00, 0x02, residue, 0x40);
  if (stop == 2) return Check(r, 3, 0x0C, 0x00, residue);
  return Good(r, r.length);
}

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
      if (n & 0x800000) n -= 0x1000000;
      return Space(r, n, c[1] & 7);
    }
    case 0x19:  // ERASE: from the position on
      return Truncate() ? Good(r, 0) : Check(r, 3, 0x0C, 0x00);
    case 0x2B: {  // LOCATE(10)
      if ((c[1] & 0x02) && !SelectPartition(c[8])) return Check(r, 5, 0x24, 0x00);
      unsigned long const block = Get32(c + 3);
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
  other = Other();
  partitioned = false;
  partitionMB = 0;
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
