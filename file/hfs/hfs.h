// The HFS and HFS+ engine's interface as the file-system services use it:
// open a disk's volume by id (partition 0 the whole medium, n the n-th HFS
// partition of an Apple partition map), format one, and read and write its
// files. Sectors come through the volume manager's sector routing, so a disk
// is only reached on the SCSI and ATAPI ids 0 to 9.
#pragma once

#include <cstdint>

struct hfsvol;
struct hfsfile;

struct hfsdirent {
  char name[32];
  int32_t flags;      // directory flag and Finder flags (0x4000 invisible)
  uint32_t dataSize;  // the data fork's size
  uint32_t rsrcSize;  // the resource fork's size
};

enum : int { HFS_MODE_READ_WRITE = 0, HFS_MODE_READ_ONLY = 1 };

// Signatures of the volume header (big-endian at byte 1024 of a partition).
enum : uint16_t { HFS_SIGNATURE = 0x4244 /* "BD" */, HFSPLUS_SIGNATURE = 0x482B /* "H+" */ };

// The status of the last failing call of the engine on this thread.
int hfs_error();

// The volume or null (hfs_error tells why: the sector routing's status, or
// 5 "Data is corrupted" for a medium without an HFS volume header).
hfsvol* hfs_mount(char const* path, int partition, int mode, int id);
int hfs_umount(hfsvol* volume);
int hfs_format(char const* path, int partition, int mode, char const* name,
               unsigned int badBlockCount, unsigned long const* badBlocks, int id);

hfsfile* hfs_open(hfsvol* volume, char const* path);
hfsfile* hfs_create(hfsvol* volume, char const* path, char const* type, char const* creator);
int hfs_close(hfsfile* file);
long hfs_seek(hfsfile* file, long offset, int from);
long hfs_read(hfsfile* file, void* buffer, unsigned long length);
long hfs_write(hfsfile* file, void const* buffer, unsigned long length);
int hfs_truncate(hfsfile* file, unsigned long length);
int hfs_fstat(hfsfile* file, hfsdirent* entry);

// Whether 512 bytes at byte 1024 of a partition begin with an HFS or HFS+
// volume header signature.
bool hfs_is_volume_header(unsigned char const* header);
