// The wire layout of the stat and file-system records, byte by byte.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>

#include "remfold/usfs/UsfsTypes.h"

namespace {

// A little-endian field of the record: where, how wide, what it holds.
struct Field {
  size_t offset;
  int width;
  int64 value;
};

void ExpectFields(const uint8* bytes, std::initializer_list<Field> fields) {
  for (Field const& f : fields) {
    uint64 v = 0;
    for (int i = f.width - 1; i >= 0; --i) v = v << 8 | bytes[f.offset + size_t(i)];
    EXPECT_EQ(f.width == 4 ? int64(int32(uint32(v))) : int64(v), f.value) << f.offset;
  }
}

}  // namespace

TEST(UsfsTypes, StatFieldsStandAtTheirOffsetsAndComeBack) {
  usfs_stat st{};
  st.dev = 3;
  st.ino = 0x0102030405060708;
  st.mode = 0x800041ed;
  st.nlink = 2;
  st.uid = -1;
  st.gid = 7;
  st.size = -5;
  st.rdev = 9;
  st.blksize = 4096;
  st.atime = 11;
  st.mtime = 12;
  st.ctime = 13;
  st.crtime = 14;
  uint8 bytes[kUsfsStatSize + 4];
  std::memset(bytes, 0xee, sizeof bytes);
  usfs_encode_stat(st, bytes);

  ExpectFields(bytes, {{0, 4, 3},
                       {4, 8, 0x0102030405060708},
                       {12, 4, int32(0x800041ed)},
                       {16, 4, 2},
                       {20, 4, -1},
                       {24, 4, 7},
                       {28, 8, -5},
                       {36, 4, 9},
                       {40, 4, 4096},
                       {44, 4, 11},
                       {48, 4, 12},
                       {52, 4, 13},
                       {56, 4, 14}});
  EXPECT_EQ(bytes[kUsfsStatSize], 0xee) << "written past the record";

  usfs_stat back{};
  usfs_decode_stat(bytes, &back);
  EXPECT_EQ(std::memcmp(&back, &st, sizeof st), 0);
}

TEST(UsfsTypes, FsInfoNamesAreTerminatedOnTheWayIn) {
  usfs_fs_info info{};
  info.dev = 5;
  info.root = 1;
  info.flags = 0x80000001u;
  info.block_size = 512;
  info.io_size = 65536;
  info.total_blocks = 1000;
  info.free_blocks = 400;
  info.total_nodes = 77;
  info.free_nodes = 66;
  std::strcpy(info.device_name, "/dev/disk/ide/0");
  std::memset(info.volume_name, 'v', sizeof info.volume_name);  // no terminator
  std::strcpy(info.fsh_name, "usfs");
  uint8 bytes[kUsfsFsInfoSize + 4];
  std::memset(bytes, 0xee, sizeof bytes);
  usfs_encode_fs_info(info, bytes);

  ExpectFields(bytes, {{0, 4, 5},
                       {4, 8, 1},
                       {12, 4, int32(0x80000001u)},
                       {16, 8, 512},
                       {24, 8, 65536},
                       {32, 8, 1000},
                       {40, 8, 400},
                       {48, 8, 77},
                       {56, 8, 66}});
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 64), "/dev/disk/ide/0");
  EXPECT_EQ(bytes[192], 'v');
  EXPECT_EQ(bytes[447], 'v');
  EXPECT_STREQ(reinterpret_cast<const char*>(bytes + 448), "usfs");
  EXPECT_EQ(bytes[kUsfsFsInfoSize], 0xee) << "written past the record";

  usfs_fs_info back{};
  usfs_decode_fs_info(bytes, &back);
  EXPECT_EQ(back.flags, 0x80000001u);
  EXPECT_EQ(back.free_nodes, 66);
  EXPECT_STREQ(back.device_name, "/dev/disk/ide/0");
  EXPECT_EQ(std::strlen(back.volume_name), sizeof back.volume_name - 1);
  EXPECT_STREQ(back.fsh_name, "usfs");
}
