/*
 * Translates device calls into SCSI command blocks, runs them on a DiskTarget and turns the
 * outcome into the codes of ErrorCodes.h. Readiness, capacity, transfers and removal locking all
 * pass through Issue, the one place where sense data is interpreted. Open builds the target from
 * the stored identity, path, block length and protection flag, so a change of protection means
 * building it anew.
 */
#include "tests/support/scsi/ImageTarget.h"

#include <sys/stat.h>

#include "ErrorCodes.h"

namespace sim {

namespace {

void Put32(unsigned char* p, unsigned long long v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// READ(16) / WRITE(16): counts beyond what the ten-byte form carries.
void Block16(unsigned char* cdb, unsigned char opcode, unsigned long long lba,
             unsigned long count) {
  // Bytes 2 to 9 take the block number and 10 to 13 the count, high byte first: block 61, count 3
  // gives cdb[9] = 61 and cdb[13] = 3. The rest is left alone, so callers pass 16 zeroed bytes.
  cdb[0] = opcode;
  Put32(cdb + 2, lba >> 32);
  Put32(cdb + 6, lba & 0xFFFFFFFF);
  Put32(cdb + 10, count);
}

}  // namespace

ImageTarget::ImageTarget(unsigned int id, std::string imagePath, Options const& options)
    : SCSIDevice(id, options.deviceType, options.vendor, options.product),
      path(std::move(imagePath)),
      blockLength(options.blockLength != 0 ? options.blockLength : 512),
      writeProtected(options.writeProtected),
      media(options) {
  // Open passes identity to the target, so it has to be filled in first.
  identity.type = options.deviceType;
  identity.removable = options.deviceType == kOptical;
  identity.vendor = options.vendor != nullptr ? options.vendor : "";
  identity.product = options.product != nullptr ? options.product : "";
  Open();
}

ImageTarget::~ImageTarget() = default;

void ImageTarget::Open() {
  // The lock is read before the old target goes and sent again to the new one. The constructor's
  // call finds no target, hence no lock; without a medium PreventRemoval sends nothing and the
  // lock lapses.
  bool const prevented = target != nullptr && target->RemovalPrevented();
  target = std::make_unique<DiskTarget>(identity, path, blockLength, writeProtected);
  if (prevented) PreventRemoval(true);
}

void ImageTarget::WriteProtect(bool on) {
  writeProtected = on;
  Open();
}

bool ImageTarget::CreateImage(std::string const& imagePath, long long bytes) {
  return DiskTarget::CreateImage(imagePath, bytes);
}

int ImageTarget::Issue(unsigned char const* cdb, int cdbLength, void* data, size_t length, bool out,
                       int failed) const {
  ScsiTarget::Request r;
  r.cdb = cdb;
  r.cdbLength = cdbLength;
  r.data = static_cast<unsigned char*>(data);
  r.length = length;
  r.out = out;
  int const status = target->Execute(r);
  if (status == ScsiTarget::kGood) return 0;
  if (status != ScsiTarget::kCheckCondition) return failed;
  // Fixed-format sense: the key is the low half of byte 2, the additional code byte 12. Key 2 with
  // 0x3A means no medium, key 7 write protection; anything else becomes the caller's own code.
  unsigned char const key = r.sense[2] & 0x0F, code = r.sense[12];
  if (key == 2 && code == 0x3A) return ERR_WAITING_FOR_MEDIA;
  if (key == 7) return ERR_WRITE_PROTECTED;
  return failed;
}

int ImageTarget::TestUnitReady() {
  unsigned char const cdb[6] = {};
  return Issue(cdb, 6, nullptr, 0, false, ERR_WAITING_FOR_MEDIA);
}

bool ImageTarget::Loaded() const {
  unsigned char const cdb[6] = {};
  return Issue(cdb, 6, nullptr, 0, false, ERR_WAITING_FOR_MEDIA) == 0;
}

int ImageTarget::ReadCapacity(unsigned long* blocks, unsigned long* length) {
  unsigned char const cdb[10] = {0x25};
  unsigned char answer[8] = {};
  int const status = Issue(cdb, 10, answer, sizeof answer, false, ERR_FILE_READ);
  if (status != 0) return status;
  // The image's whole blocks; an image shorter than one block holds none.
  struct stat st {};
  // The command answers with the last block's address, which cannot express zero blocks: 64 blocks
  // answer 63, and last + 1 restores 64. An image under one block is therefore recognised by its
  // file size.
  bool const empty = ::stat(path.c_str(), &st) == 0 && st.st_size < blockLength;
  unsigned long const last = (static_cast<unsigned long>(answer[0]) << 24) | (answer[1] << 16) |
                             (answer[2] << 8) | answer[3];
  if (blocks != nullptr) *blocks = empty ? 0 : last + 1;
  if (length != nullptr) *length = blockLength;
  return 0;
}

int ImageTarget::ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) {
  // A drive transfers whole blocks of its own size only.
  if (count < 0 || length != blockLength) return Loaded() ? ERR_FILE_READ : ERR_WAITING_FOR_MEDIA;
  unsigned char cdb[16] = {};
  Block16(cdb, 0x88, first, static_cast<unsigned long>(count));
  return Issue(cdb, 16, buffer, static_cast<size_t>(count) * length, false, ERR_FILE_READ);
}

int ImageTarget::WriteBlocks(unsigned long first, unsigned short length, int count,
                             void const* buffer) {
  if (count < 0 || length != blockLength) {
    // A missing medium is reported ahead of write protection.
    if (!Loaded()) return ERR_WAITING_FOR_MEDIA;
    return writeProtected ? ERR_WRITE_PROTECTED : ERR_FILE_WRITE;
  }
  unsigned char cdb[16] = {};
  Block16(cdb, 0x8A, first, static_cast<unsigned long>(count));
  // Sent, never written into.
  return Issue(cdb, 16, const_cast<void*>(buffer), static_cast<size_t>(count) * length, true,
               ERR_FILE_WRITE);
}

int ImageTarget::PreventRemoval(bool prevent) {
  // An empty drive has nothing to lock.
  if (!Loaded()) return ERR_WAITING_FOR_MEDIA;
  unsigned char const cdb[6] = {0x1E, 0, 0, 0, static_cast<unsigned char>(prevent ? 1 : 0), 0};
  return Issue(cdb, 6, nullptr, 0, false, ERR_WAITING_FOR_MEDIA);
}

}  // namespace sim
