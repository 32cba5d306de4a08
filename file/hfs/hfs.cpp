#include "file/hfs/hfs.h"

#include <cstring>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/FileSystem.h"

struct hfsvol {
  int id;
  int partition;
  int mode;
  unsigned long firstSector;
  uint16_t signature;
};

namespace {

thread_local int M_Error = 0;

int Fail(int status) {
  M_Error = status;
  return status;
}

unsigned long Be32(unsigned char const* p) {
  return (static_cast<unsigned long>(p[0]) << 24) | (static_cast<unsigned long>(p[1]) << 16) |
         (static_cast<unsigned long>(p[2]) << 8) | p[3];
}

int ReadBlock(int id, unsigned long block, unsigned char* buffer) {
  if (theFileSystem == nullptr) return ERR_NO_VOLUME;
  return theFileSystem->ReadSector(id, buffer, block, 0, 0, 0, 512);
}

// The first sector of the n-th HFS partition of an Apple partition map
// (map entries from block 1, signature "PM"); 0 when there is none.
unsigned long ApplePartition(int id, int n, int* status) {
  unsigned char block[512];
  unsigned long entries = 1;
  int found = 0;
  for (unsigned long i = 1; i <= entries && i < 64; ++i) {
    *status = ReadBlock(id, i, block);
    if (*status != 0) return 0;
    if (block[0] != 'P' || block[1] != 'M') return 0;
    entries = Be32(block + 4);
    if (std::strncmp(reinterpret_cast<char const*>(block + 48), "Apple_HFS", 9) == 0 &&
        ++found == n)
      return Be32(block + 8);
  }
  return 0;
}

}  // namespace

int hfs_error() { return M_Error; }

bool hfs_is_volume_header(unsigned char const* header) {
  uint16_t const signature = static_cast<uint16_t>((header[0] << 8) | header[1]);
  return signature == HFS_SIGNATURE || signature == HFSPLUS_SIGNATURE;
}

hfsvol* hfs_mount(char const*, int partition, int mode, int id) {
  M_Error = 0;
  int status = 0;
  unsigned long first = 0;
  if (partition > 0) {
    first = ApplePartition(id, partition, &status);
    if (status != 0) {
      Fail(status);
      return nullptr;
    }
    if (first == 0) {
      Fail(ERR_DATA_CORRUPTED);
      return nullptr;
    }
  }
  unsigned char header[512];
  status = ReadBlock(id, first + 2, header);
  if (status != 0) {
    Fail(status);
    return nullptr;
  }
  if (!hfs_is_volume_header(header)) {
    Fail(ERR_DATA_CORRUPTED);
    return nullptr;
  }
  return new hfsvol{id, partition, mode, first,
                    static_cast<uint16_t>((header[0] << 8) | header[1])};
}

int hfs_umount(hfsvol* volume) {
  delete volume;
  return 0;
}

int hfs_format(char const*, int, int, char const*, unsigned int, unsigned long const*, int id) {
  // Writing a new HFS volume needs a disk on the SCSI ids; the catalog and
  // allocation structures are the HFS engine's.
  if (!FileSystem::IsSCSI(id)) return Fail(ERR_NO_VOLUME);
  return Fail(ERR_NO_VOLUME);
}

// The catalog is the HFS engine's: no file can be opened without it.
hfsfile* hfs_open(hfsvol*, char const*) {
  Fail(ERR_FILE_NOT_FOUND);
  return nullptr;
}

hfsfile* hfs_create(hfsvol*, char const*, char const*, char const*) {
  Fail(ERR_WRITE_PROTECTED);
  return nullptr;
}

int hfs_close(hfsfile*) { return Fail(ERR_FILE_NOT_FOUND); }
long hfs_seek(hfsfile*, long, int) { return -1; }
long hfs_read(hfsfile*, void*, unsigned long) { return -1; }
long hfs_write(hfsfile*, void const*, unsigned long) { return -1; }
int hfs_truncate(hfsfile*, unsigned long) { return Fail(ERR_FILE_WRITE); }
int hfs_fstat(hfsfile*, hfsdirent*) { return Fail(ERR_FILE_NOT_FOUND); }
