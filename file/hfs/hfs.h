// The HFS engine's interface as the file-system services use it: volumes on
// a disk by SCSI id (partition 0 the whole medium, n the n-th HFS partition
// of an Apple partition map), formatting, files with both forks, folders and
// paths (":" separates, a path without a leading ":" starts with a volume
// name). A failing call returns -1 or null, leaves a text in hfs_error and
// sets errno. The engine keeps global state and no lock: every caller holds
// "fileSyncSem" around each call.
#pragma once

#include <cstdint>
#include <ctime>

struct hfsvol;
struct hfsfile;
struct _hfsdir_;
using hfsdir = _hfsdir_;

// The low two bits of a mode: access; the higher bits: options.
enum : int {
  HFS_MODE_RDONLY = 0,
  HFS_MODE_RDWR = 1,
  HFS_MODE_ANY = 2,  // read-write, read-only when that fails
  HFS_OPT_NOCACHE = 0x0100,
  HFS_OPT_2048 = 0x0200,
  HFS_OPT_ZERO = 0x0400,
};

enum : int { HFS_ISDIR = 0x0001, HFS_ISLOCKED = 0x0002 };
enum : int { HFS_FNDR_ISINVISIBLE = 0x4000 };

// Signatures at byte 1024 of a partition.
enum : uint16_t { HFS_SIGNATURE = 0x4244 /* "BD" */, HFSPLUS_SIGNATURE = 0x482B /* "H+" */ };

struct hfsvolent {
  char name[28];
  int flags;  // HFS_ISLOCKED for a read-only volume
  unsigned long totbytes;
  unsigned long freebytes;
  unsigned long alblocksz;
  unsigned long clumpsz;
  unsigned long numfiles;
  unsigned long numdirs;
  time_t crdate, mddate, bkdate;
  unsigned long blessed;
};

struct hfsdirent {
  char name[32];
  int flags;  // HFS_ISDIR, HFS_ISLOCKED
  unsigned long cnid;
  unsigned long parid;
  time_t crdate, mddate, bkdate;
  short fdflags;
  struct {
    short v, h;
  } fdlocation;
  union {
    struct {
      unsigned long dsize;
      unsigned long rsize;
      char type[5];
      char creator[5];
    } file;
    struct {
      unsigned short valence;
      struct {
        short top, left, bottom, right;
      } rect;
    } dir;
  } u;
};

// The text of the last failure (a static message), null when only errno
// tells; "no error" before the first.
extern char const* hfs_error;

hfsvol* hfs_mount(char const* path, int partition, int mode, int id);
int hfs_flush(hfsvol* vol);
void hfs_flushall();
int hfs_umount(hfsvol* vol);
void hfs_umountall();
hfsvol* hfs_getvol(char const* name);
void hfs_setvol(hfsvol* vol);
int hfs_vstat(hfsvol* vol, hfsvolent* ent);
int hfs_vsetattr(hfsvol* vol, hfsvolent const* ent);
int hfs_format(char const* path, int partition, int mode, char const* name, unsigned int nbadblocks,
               unsigned long const* badblocks, int id);
int hfs_zero(char const* path, unsigned int maxparts, unsigned long* blocks, int id);
int hfs_mkpart(char const* path, unsigned long length, int id);
int hfs_nparts(char const* path, int id);

int hfs_chdir(hfsvol* vol, char const* path);
unsigned long hfs_getcwd(hfsvol* vol);
int hfs_setcwd(hfsvol* vol, unsigned long id);
int hfs_dirinfo(hfsvol* vol, unsigned long* id, char* name);

hfsdir* hfs_opendir(hfsvol* vol, char const* path);
int hfs_readdir(hfsdir* dir, hfsdirent* ent);
int hfs_closedir(hfsdir* dir);
unsigned long hfs_dirid(hfsdir const* dir);

hfsfile* hfs_open(hfsvol* vol, char const* path);
hfsfile* hfs_create(hfsvol* vol, char const* path, char const* type, char const* creator);
int hfs_setfork(hfsfile* file, int fork);
int hfs_getfork(hfsfile* file);
long hfs_read(hfsfile* file, void* buffer, unsigned long length);
long hfs_write(hfsfile* file, void const* buffer, unsigned long length);
int hfs_truncate(hfsfile* file, unsigned long length);
long hfs_seek(hfsfile* file, long offset, int from);
int hfs_close(hfsfile* file);

int hfs_stat(hfsvol* vol, char const* path, hfsdirent* ent);
int hfs_fstat(hfsfile* file, hfsdirent* ent);
int hfs_setattr(hfsvol* vol, char const* path, hfsdirent const* ent);
int hfs_fsetattr(hfsfile* file, hfsdirent const* ent);

int hfs_mkdir(hfsvol* vol, char const* path);
int hfs_rmdir(hfsvol* vol, char const* path);
int hfs_delete(hfsvol* vol, char const* path);
int hfs_rename(hfsvol* vol, char const* source, char const* destination);
int hfs_isfile(hfsvol* vol, char const* path);

// The in-memory master directory block's fields the HFS volume reports.
unsigned long hfs_alblocksize(hfsvol const* vol);
unsigned long hfs_alblocks(hfsvol const* vol);
unsigned long hfs_freeblocks(hfsvol const* vol);
char const* hfs_volname(hfsvol const* vol);
