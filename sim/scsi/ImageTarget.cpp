/*
 * Serves block reads and writes from an image file through one descriptor, `fd`. The constructor
 * and WriteProtect() open it through Open(), and a failed open leaves it negative, which the
 * commands report as 65. ReadBlocks() and WriteBlocks() both pass InRange() before they touch the
 * file, so a transfer never makes the image grow.
 */
#include "sim/scsi/ImageTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sim {

ImageTarget::ImageTarget(unsigned int id, std::string imagePath, Options const& options)
    : SCSIDevice(id, options.deviceType, options.vendor, options.product),
      path(std::move(imagePath)),
      blockLength(options.blockLength != 0 ? options.blockLength : 512),
      writeProtected(options.writeProtected),
      media(options) {
  Open();
}

ImageTarget::~ImageTarget() {
  if (fd >= 0) ::close(fd);
}

void ImageTarget::Open() {
  if (fd >= 0) ::close(fd);
  // The access mode is fixed when the file is opened, which is why WriteProtect() has to open it
  // again.
  fd = ::open(path.c_str(), (writeProtected ? O_RDONLY : O_RDWR) | O_CLOEXEC);
}

void ImageTarget::WriteProtect(bool on) {
  writeProtected = on;
  Open();
}

bool ImageTarget::CreateImage(std::string const& imagePath, long long bytes) {
  // There is no O_TRUNC: an existing image keeps its contents up to the new size.
  int f = ::open(imagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (f < 0) return false;
  bool ok = ::ftruncate(f, bytes) == 0;
  ::close(f);
  return ok;
}

int ImageTarget::TestUnitReady() { return fd >= 0 ? 0 : 65; }

int ImageTarget::ReadCapacity(unsigned long* blocks, unsigned long* length) {
  if (fd < 0) return 65;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 18;
  // Rounds down, so a partial block at the end is not counted.
  if (blocks != nullptr) *blocks = static_cast<unsigned long>(st.st_size / blockLength);
  if (length != nullptr) *length = blockLength;
  return 0;
}

bool ImageTarget::InRange(unsigned long first, unsigned short length, int count) const {
  struct stat st {};
  // A drive transfers whole blocks of its own size only.
  if (count < 0 || length != blockLength || ::fstat(fd, &st) != 0) return false;
  // Widened before the arithmetic so that it cannot wrap in 32 bits. Blocks 10 and 11 of 512 bytes
  // end at 6144, which the file must reach.
  unsigned long long end = (static_cast<unsigned long long>(first) + count) * length;
  return end <= static_cast<unsigned long long>(st.st_size);
}

int ImageTarget::ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) {
  if (fd < 0) return 65;
  if (!InRange(first, length, count)) return 18;
  size_t bytes = static_cast<size_t>(count) * length;
  ssize_t got = ::pread(fd, buffer, bytes, static_cast<off_t>(first) * length);
  // A short read counts as a failure, too.
  return got == static_cast<ssize_t>(bytes) ? 0 : 18;
}

int ImageTarget::WriteBlocks(unsigned long first, unsigned short length, int count,
                             void const* buffer) {
  if (fd < 0) return 65;
  if (writeProtected) return 17;
  if (!InRange(first, length, count)) return 19;
  size_t bytes = static_cast<size_t>(count) * length;
  ssize_t put = ::pwrite(fd, buffer, bytes, static_cast<off_t>(first) * length);
  return put == static_cast<ssize_t>(bytes) ? 0 : 19;
}

int ImageTarget::PreventRemoval(bool prevent) {
  if (fd < 0) return 65;
  removalPrevented = prevent;
  return 0;
}

}  // namespace sim
