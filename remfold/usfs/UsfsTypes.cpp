// The structures that cross the usfs interface.
#include "remfold/usfs/UsfsTypes.h"

namespace {

// Converts the interface's structures to and from their packed byte layout. Out and In are cursors
// with matching Field overloads, and one field list per structure is run with either of them, so
// that encoding and decoding keep the same order. The cursors do no bounds checks: the caller
// supplies a buffer of the structure's wire size. Directory entries are appended one by one
// instead, with a check against the capacity.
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
  void Field(int32 v) { I32(v); }
  void Field(uint32 v) { I32(int32(v)); }
  void Field(int64 v) { I64(v); }
  template <size_t N>
  void Field(const char (&s)[N]) {
    Bytes(s, N);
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
    // The sender's bytes may hold no terminator, so the last one is overwritten. A 32-byte name
    // keeps at most 31 characters.
    s[n - 1] = '\0';
    p += n;
  }
  void Field(int32& v) { v = I32(); }
  void Field(uint32& v) { v = uint32(I32()); }
  void Field(int64& v) { v = I64(); }
  // Names that fill their field lose the last byte to a terminator.
  template <size_t N>
  void Field(char (&s)[N]) {
    Text(s, N);
  }
};

// The order the fields cross in, one list for both directions.
template <class Stat, class Io>
void StatFields(Stat& st, Io& io) {
  // Reordering these calls changes the wire layout for both directions. Eleven 4-byte and two
  // 8-byte fields make 44 + 16 = 60 bytes.
  io.Field(st.dev);
  io.Field(st.ino);
  io.Field(st.mode);
  io.Field(st.nlink);
  io.Field(st.uid);
  io.Field(st.gid);
  io.Field(st.size);
  io.Field(st.rdev);
  io.Field(st.blksize);
  io.Field(st.atime);
  io.Field(st.mtime);
  io.Field(st.ctime);
  io.Field(st.crtime);
}

template <class Info, class Io>
void FsInfoFields(Info& info, Io& io) {
  io.Field(info.dev);
  io.Field(info.root);
  io.Field(info.flags);
  io.Field(info.block_size);
  io.Field(info.io_size);
  io.Field(info.total_blocks);
  io.Field(info.free_blocks);
  io.Field(info.total_nodes);
  io.Field(info.free_nodes);
  // The numbers before the names take 64 bytes. The names cross at their full array size, 128 +
  // 256 + 32 = 416, which gives 480 in total.
  io.Field(info.device_name);
  io.Field(info.volume_name);
  io.Field(info.fsh_name);
}

}  // namespace

void usfs_encode_stat(const usfs_stat& st, uint8* out) {
  Out o{out};
  StatFields(st, o);
}

void usfs_decode_stat(const uint8* in, usfs_stat* st) {
  In i{in};
  StatFields(*st, i);
}

void usfs_encode_fs_info(const usfs_fs_info& info, uint8* out) {
  Out o{out};
  FsInfoFields(info, o);
}

void usfs_decode_fs_info(const uint8* in, usfs_fs_info* info) {
  In i{in};
  FsInfoFields(*info, i);
}

void usfs_encode_attr_info(const usfs_attr_info& info, uint8* out) {
  Out o{out};
  // Written by hand in the order type, size: 4 + 8 = 12 bytes.
  o.I32(int32(info.type));
  o.I64(info.size);
}

bool usfs_put_dirent(uint8* out, size_t capacity, size_t* used, int32 dev, int32 pdev, int64 ino,
                     int64 pino, const char* name) {
  // The terminator counts as part of the record: the name "abc" gives a length of 4 and a record
  // of 26 + 4 = 30 bytes.
  size_t const length = strlen(name) + 1;
  size_t const record = kUsfsDirentHeader + length;
  // The record length must fit its 2-byte field. A refused entry writes nothing and leaves *used
  // as it was, so the entries before it remain usable.
  if (record > 0xffff || *used + record > capacity) return false;
  Out o{out + *used};
  o.I32(dev);
  o.I32(pdev);
  o.I64(ino);
  o.I64(pino);
  // Low byte first: a record of 300 bytes is stored as 44, 1.
  o.p[0] = uint8(record);
  o.p[1] = uint8(record >> 8);
  o.p += 2;
  o.Bytes(name, length);
  *used += record;
  return true;
}
