// A device object that a test installs in the SCSI table in place of a
// scanned one: its transport is a DiskTarget over an image file, driven with
// the same command blocks the bus carries, without the bus in between. A
// disk is a (sparse) raw image, an optical drive an ISO 9660 / UDF image
// made by real tools; a missing image is a drive without a medium.
#pragma once

#include <memory>
#include <string>

#include "file/scsi/SCSI.h"
#include "sim/scsi/ScsiTarget.h"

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
  bool RemovalPrevented() const { return target->RemovalPrevented(); }
  bool IsWriteProtected() const override { return writeProtected; }
  void WriteProtect(bool on);

 protected:
  int ReadMediaType() const override { return Loaded() ? media.mediaType : -1; }
  int ReadDVDBookType() const override { return Loaded() ? media.bookType : -1; }
  bool DiscIsDVD_RAM() const override { return Loaded() && media.dvdRamDisc; }
  bool DiscIsDVD_PLUS_RW() const override { return Loaded() && media.dvdPlusRWDisc; }

 private:
  // One command block to the target; the device-object status (0, 18 or
  // 19 for a failed transfer, 17 write protected, 65 no medium).
  int Issue(unsigned char const* cdb, int cdbLength, void* data, size_t length, bool out,
            int failed) const;
  // Whether the drive holds its medium (the image exists).
  bool Loaded() const;
  void Open();

  std::string path;
  unsigned short blockLength;
  bool writeProtected;
  Options media;
  std::unique_ptr<DiskTarget> target;
  ScsiTarget::Identity identity;
};

}  // namespace sim
