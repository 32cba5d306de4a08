// A SCSI target over an image file: a disk as a (sparse) raw image, an
// optical drive over an ISO 9660 / UDF image made by real tools. Blocks are
// read and written at block * blockLength in the file; a missing image is a
// drive without a medium.
#pragma once

#include <string>

#include "file/scsi/SCSI.h"

namespace sim {

class ImageTarget : public SCSIDevice {
 public:
  struct Options {
    int deviceType = SCSIDevice::kDirectAccess;
    unsigned short blockLength = 512;
    bool writeProtected = false;
    char const* vendor = "MORVU";
    char const* product = "IMAGE DISK";
    // What an optical drive reports of the disc in it (while the image
    // exists): MODE SENSE medium-type code, DVD book type, DVD-RAM and
    // DVD+RW disc structure; -1 / false: nothing to report.
    int mediaType = -1;
    int bookType = -1;
    bool dvdRamDisc = false;
    bool dvdPlusRWDisc = false;
  };

  ImageTarget(unsigned int id, std::string imagePath, Options const& options);
  ImageTarget(unsigned int id, std::string imagePath)
      : ImageTarget(id, std::move(imagePath), Options{}) {}
  ~ImageTarget() override;

  // Makes (or resizes) a sparse image of the given size.
  static bool CreateImage(std::string const& path, long long bytes);

  int TestUnitReady() override;
  int ReadCapacity(unsigned long* blocks, unsigned long* blockLength) override;
  int ReadBlocks(unsigned long first, unsigned short blockLength, int count, void* buffer) override;
  int WriteBlocks(unsigned long first, unsigned short blockLength, int count,
                  void const* buffer) override;
  int PreventRemoval(bool prevent) override;

  std::string const& ImagePath() const { return path; }
  bool RemovalPrevented() const { return removalPrevented; }
  bool IsWriteProtected() const override { return writeProtected; }
  void WriteProtect(bool on);

 protected:
  int ReadMediaType() const override { return fd >= 0 ? media.mediaType : -1; }
  int ReadDVDBookType() const override { return fd >= 0 ? media.bookType : -1; }
  bool DiscIsDVD_RAM() const override { return fd >= 0 && media.dvdRamDisc; }
  bool DiscIsDVD_PLUS_RW() const override { return fd >= 0 && media.dvdPlusRWDisc; }

 private:
  bool InRange(unsigned long first, unsigned short blockLength, int count) const;
  void Open();

  std::string path;
  unsigned short blockLength;
  bool writeProtected;
  bool removalPrevented = false;
  Options media;
  int fd = -1;
};

}  // namespace sim
