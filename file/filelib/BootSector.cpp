#include "file/filelib/BootSector.h"

#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/FileSystem.h"

namespace {

unsigned int Le16(unsigned char const* p) { return p[0] | (p[1] << 8); }
unsigned long Le32(unsigned char const* p) {
  return static_cast<unsigned long>(p[0]) | (static_cast<unsigned long>(p[1]) << 8) |
         (static_cast<unsigned long>(p[2]) << 16) | (static_cast<unsigned long>(p[3]) << 24);
}

bool HasSignature(unsigned char const* s) { return s[510] == 0x55 && s[511] == 0xAA; }

// A boot sector starts with a jump; a master boot record starts with code.
bool StartsWithJump(unsigned char const* s) { return s[0] == 0xEB || s[0] == 0xE9; }

void CopyField(char* to, unsigned char const* from, int length) {
  std::memcpy(to, from, length);
  to[length] = 0;
  for (int i = length - 1; i >= 0 && (to[i] == ' ' || to[i] == 0); --i) to[i] = 0;
}

int ReadOne(int id, unsigned long sector, unsigned short sectorSize, std::vector<unsigned char>* out) {
  out->assign(sectorSize, 0);
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->ReadSector(id, out->data(), sector, 0, 0, 0, sectorSize);
}

}  // namespace

int BootSector::Read(int id, BootSector** out, unsigned short sectorSize) {
  if (out == nullptr) return ERR_NO_MEMORY;
  *out = nullptr;
  if (sectorSize < kSize) sectorSize = kSize;
  std::vector<unsigned char> sector;
  int status = ReadOne(id, 0, sectorSize, &sector);
  if (status != 0) return status;
  unsigned long first = 0;
  if (HasSignature(sector.data()) && !StartsWithJump(sector.data())) {
    // A partition table: the boot sector is the first sector of the first
    // partition that has a type.
    for (int entry = 0; entry < 4; ++entry) {
      unsigned char const* e = sector.data() + 446 + 16 * entry;
      if (e[4] != 0) {
        first = Le32(e + 8);
        break;
      }
    }
    if (first != 0) {
      status = ReadOne(id, first, sectorSize, &sector);
      if (status != 0) return status;
    }
  }
  // A sector without the boot signature holds no FAT boot sector (an
  // unformatted or foreign medium): no object.
  if (!HasSignature(sector.data())) return ERR_INVALID_BOOT;
  *out = new BootSector(id, sector.data(), first);
  return 0;
}

BootSector::BootSector(int id, unsigned char const* sector, unsigned long firstSector)
    : volumeID(id), firstSector(firstSector) {
  std::memcpy(raw, sector, kSize);
  std::memcpy(oemName, raw + 3, 8);
  oemName[8] = 0;
  bytesPerSector = static_cast<unsigned short>(Le16(raw + 11));
  sectorsPerCluster = raw[13];
  unsigned long const total16 = Le16(raw + 19);
  totalSectors = total16 != 0 ? total16 : Le32(raw + 32);
  fat32 = Le16(raw + 22) == 0;
  // The label of the extended boot record (when its signature 0x29 is there).
  unsigned char const* ext = raw + (fat32 ? 64 : 36);
  if (ext[2] == 0x29) CopyField(volumeLabel, ext + 7, 11);
}

BootSector::~BootSector() = default;

bool BootSector::IsValid() const {
  if (!HasSignature(raw)) return false;
  if (bytesPerSector != 512 && bytesPerSector != 1024 && bytesPerSector != 2048 &&
      bytesPerSector != 4096)
    return false;
  return sectorsPerCluster != 0 && (sectorsPerCluster & (sectorsPerCluster - 1)) == 0;
}
