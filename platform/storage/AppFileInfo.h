// Storage facade: an executable's version record. Our programs carry it in
// an ELF section of their own, "morvu_version", which the build writes
// (cmake: morvu_version_stamp): records of a kind word (u32) followed by the
// version_info below, little-endian, as laid out here. A file that is no
// ELF file, or has no such section, has no version.
#pragma once

#include "platform/storage/File.h"

enum version_kind { B_APP_VERSION_KIND = 0, B_SYSTEM_VERSION_KIND = 1 };

// variety: 0 development, 1 alpha, 2 beta, 3 gamma, 4 golden master, 5 final.
struct version_info {
  uint32 major;
  uint32 middle;
  uint32 minor;
  uint32 variety;
  uint32 internal;
  char short_info[64];
  char long_info[256];
};

// The section's name and a record's size (kind word and version_info).
#define MORVU_VERSION_SECTION "morvu_version"
#define MORVU_VERSION_RECORD_SIZE (4 + sizeof(version_info))

class BAppFileInfo {
 public:
  BAppFileInfo() = default;
  // The file stays the caller's and must outlive this object.
  explicit BAppFileInfo(BFile* file) { SetTo(file); }
  status_t SetTo(BFile* file);
  status_t InitCheck() const { return status_; }
  // B_NO_INIT without a readable file, B_BAD_VALUE for a file that is not an
  // executable of ours, B_NAME_NOT_FOUND when it has no record of the kind.
  status_t GetVersionInfo(version_info* info, version_kind kind) const;

 private:
  BFile* file_ = nullptr;
  status_t status_ = B_NO_INIT;
};
