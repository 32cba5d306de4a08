// The structures that cross the usfs interface, in their wire layout
// (little-endian, no padding): a node's status (60 bytes), a volume's
// information (480 bytes), an attribute's information (12 bytes), and the
// directory entries a directory read hands back.
#pragma once

#include <cstring>

#include "platform/kernel/OS.h"
#include "remfold/usfs/Iapc.h"

typedef int64 vnode_id;
typedef int32 nspace_id;

struct usfs_stat {
  int32 dev;
  int64 ino;
  uint32 mode;
  int32 nlink;
  int32 uid;
  int32 gid;
  int64 size;
  int32 rdev;
  int32 blksize;
  int32 atime;
  int32 mtime;
  int32 ctime;
  int32 crtime;
};
constexpr size_t kUsfsStatSize = 60;

struct usfs_fs_info {
  int32 dev;
  int64 root;
  uint32 flags;
  int64 block_size;
  int64 io_size;
  int64 total_blocks;
  int64 free_blocks;
  int64 total_nodes;
  int64 free_nodes;
  char device_name[128];
  char volume_name[256];
  char fsh_name[32];
};
constexpr size_t kUsfsFsInfoSize = 480;

struct usfs_attr_info {
  uint32 type;
  int64 size;
};
constexpr size_t kUsfsAttrInfoSize = 12;

// A directory entry: device, parent device, node id, parent node id, record
// length (2 bytes), then the zero-terminated name; records follow each other.
constexpr size_t kUsfsDirentHeader = 26;

void usfs_encode_stat(const usfs_stat& st, uint8* out);
void usfs_decode_stat(const uint8* in, usfs_stat* st);
void usfs_encode_fs_info(const usfs_fs_info& info, uint8* out);
void usfs_decode_fs_info(const uint8* in, usfs_fs_info* info);
void usfs_encode_attr_info(const usfs_attr_info& info, uint8* out);
// Appends one entry at out + *used when it fits into capacity; false when not.
bool usfs_put_dirent(uint8* out, size_t capacity, size_t* used, int32 dev, int32 pdev, int64 ino,
                     int64 pino, const char* name);
