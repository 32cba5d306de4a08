// The structures that cross the usfs interface.
#include "remfold/usfs/UsfsTypes.h"

namespace {

struct Out {
  uint8* p;
  void I32(int32 v) {
    iapc_put_int32(p, v);
    p += 4;
  }
  void I64(int64 v) {
    iapc_put_int64(p, v);
    p += 8;
  }
  void Bytes(const char* s, size_t n) {
    memcpy(p, s, n);
    p += n;
  }
};

struct In {
  const uint8* p;
  int32 I32() {
    int32 const v = iapc_get_int32(p);
    p += 4;
    return v;
  }
  int64 I64() {
    int64 const v = iapc_get_int64(p);
    p += 8;
    return v;
  }
  void Text(char* s, size_t n) {
    memcpy(s, p, n);
    s[n - 1] = '\0';
    p += n;
  }
};

}  // namespace

void usfs_encode_stat(const usfs_stat& st, uint8* out) {
  Out o{out};
  o.I32(st.dev);
  o.I64(st.ino);
  o.I32(int32(st.mode));
  o.I32(st.nlink);
  o.I32(st.uid);
  o.I32(st.gid);
  o.I64(st.size);
  o.I32(st.rdev);
  o.I32(st.blksize);
  o.I32(st.atime);
  o.I32(st.mtime);
  o.I32(st.ctime);
  o.I32(st.crtime);
}

void usfs_decode_stat(const uint8* in, usfs_stat* st) {
  In i{in};
  st->dev = i.I32();
  st->ino = i.I64();
  st->mode = uint32(i.I32());
  st->nlink = i.I32();
  st->uid = i.I32();
  st->gid = i.I32();
  st->size = i.I64();
  st->rdev = i.I32();
  st->blksize = i.I32();
  st->atime = i.I32();
  st->mtime = i.I32();
  st->ctime = i.I32();
  st->crtime = i.I32();
}

void usfs_encode_fs_info(const usfs_fs_info& info, uint8* out) {
  Out o{out};
  o.I32(info.dev);
  o.I64(info.root);
  o.I32(int32(info.flags));
  o.I64(info.block_size);
  o.I64(info.io_size);
  o.I64(info.total_blocks);
  o.I64(info.free_blocks);
  o.I64(info.total_nodes);
  o.I64(info.free_nodes);
  o.Bytes(info.device_name, sizeof info.device_name);
  o.Bytes(info.volume_name, sizeof info.volume_name);
  o.Bytes(info.fsh_name, sizeof info.fsh_name);
}

void usfs_decode_fs_info(const uint8* in, usfs_fs_info* info) {
  In i{in};
  info->dev = i.I32();
  info->root = i.I64();
  info->flags = uint32(i.I32());
  info->block_size = i.I64();
  info->io_size = i.I64();
  info->total_blocks = i.I64();
  info->free_blocks = i.I64();
  info->total_nodes = i.I64();
  info->free_nodes = i.I64();
  // Names that fill their field lose the last byte to a terminator.
  i.Text(info->device_name, sizeof info->device_name);
  i.Text(info->volume_name, sizeof info->volume_name);
  i.Text(info->fsh_name, sizeof info->fsh_name);
}

void usfs_encode_attr_info(const usfs_attr_info& info, uint8* out) {
  Out o{out};
  o.I32(int32(info.type));
  o.I64(info.size);
}

bool usfs_put_dirent(uint8* out, size_t capacity, size_t* used, int32 dev, int32 pdev, int64 ino,
                     int64 pino, const char* name) {
  size_t const length = strlen(name) + 1;
  size_t const record = kUsfsDirentHeader + length;
  if (record > 0xffff || *used + record > capacity) return false;
  Out o{out + *used};
  o.I32(dev);
  o.I32(pdev);
  o.I64(ino);
  o.I64(pino);
  o.p[0] = uint8(record);
  o.p[1] = uint8(record >> 8);
  o.p += 2;
  o.Bytes(name, length);
  *used += record;
  return true;
}
