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
  // In field order: dev, ino, mode, nlink, uid, gid, size, rdev, blksize, the four times.
  usfs_stat const st{3, 0x0102030405060708, 0x800041ed, 2, -1, 7, -5, 9, 4096, 11, 12, 13, 14};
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

  // Decoded and encoded again, every field is where it was.
  usfs_stat back{};
  usfs_decode_stat(bytes, &back);
  EXPECT_EQ(back.mode, st.mode);
  EXPECT_EQ(back.ino, st.ino);
  uint8 again[kUsfsStatSize];
  usfs_encode_stat(back, again);
  EXPECT_EQ(std::memcmp(again, bytes, kUsfsStatSize), 0);
}

TEST(UsfsTypes, FsInfoNamesAreTerminatedOnTheWayIn) {
  // dev, root, flags, block and io size, blocks total and free, nodes total and free.
  usfs_fs_info info{5, 1, 0x80000001u, 512, 65536, 1000, 400, 77, 66, {}, {}, {}};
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
