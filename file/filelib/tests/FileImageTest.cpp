// File images, Broadcast-WAV header records and the entry filters of the
// file-management entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/filelib/audio/BwavHeaderInfo.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/records/FileImage.h"

namespace {

// The bytes run 3, 10, 17 and so on, wrapping at 256 and repeating after 256 bytes. Neighbours
// differ, so data copied one byte off fails the comparison.
std::vector<unsigned char> Pattern(size_t n) {
  std::vector<unsigned char> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 7 + 3);
  return v;
}

TEST(FileImageTest, StartsEmptyWithPlaceholderName) {
  FileImage image;
  EXPECT_STREQ(image.Name(), "\\T.T");
  EXPECT_EQ(image.BlockCount(), 0);
  EXPECT_EQ(image.ChainCount(), 0);
  EXPECT_EQ(image.Size(), 0u);
  EXPECT_EQ(image.Block(0), nullptr);
}

// The count is the size divided by 512, rounded up: 512 gives 1, 513 gives 2 and 0 gives none.
// Size keeps the exact byte count and is not rounded.
TEST(FileImageTest, BlockCountRoundsUpToWholeBlocks) {
  struct Case {
    unsigned long size;
    int blocks;
  } const cases[] = {{0, 0}, {1, 1}, {511, 1}, {512, 1}, {513, 2}, {1024, 2}, {1025, 3}};
  for (auto const& c : cases) {
    FileImage image;
    EXPECT_EQ(image.Grow(c.size), c.blocks) << c.size;
    EXPECT_EQ(image.BlockCount(), c.blocks) << c.size;
    EXPECT_EQ(image.Size(), c.size);
    for (int i = 0; i < c.blocks; ++i) ASSERT_NE(image.Block(i), nullptr);
    // An index equal to the count and a negative index both give null, so a loop may stop at the
    // first null block.
    EXPECT_EQ(image.Block(c.blocks), nullptr);
    EXPECT_EQ(image.Block(-1), nullptr);
  }
}

TEST(FileImageTest, DataIsSplitIntoBlocksAndTheTailIsZero) {
  auto const data = Pattern(600);
  FileImage image;
  ASSERT_EQ(image.Grow(data.data(), 600), 2);
  EXPECT_EQ(std::memcmp(image.Block(0), data.data(), 512), 0);
  // Of the 600 bytes, 512 fill the first block and 88 go to the second; the other 424 bytes of
  // that block must be zero.
  EXPECT_EQ(std::memcmp(image.Block(1), data.data() + 512, 88), 0);
  for (int i = 88; i < 512; ++i) ASSERT_EQ(image.Block(1)[i], 0) << i;

  // Growing again replaces the blocks rather than adding to them.
  auto const smaller = Pattern(100);
  ASSERT_EQ(image.Grow(smaller.data(), 100), 1);
  EXPECT_EQ(image.Size(), 100u);
  EXPECT_EQ(std::memcmp(image.Block(0), smaller.data(), 100), 0);
  // Byte 100 of the old pattern was 191, so a zero here shows that nothing of the earlier data
  // lingers behind the shorter image.
  EXPECT_EQ(image.Block(0)[100], 0);
}

TEST(FileImageTest, DirectoryEntryGivesNameSizeDateAndAttributes) {
  DirEntry entry{};
  std::memset(&entry, 0, sizeof entry);
  entry.SetFilename("QD6B.BIN");
  entry.Size(1300);
  entry.DateTime(0x5A21'6C33);
  entry.Attributes(DirEntry::kReadOnly | DirEntry::kSystem);

  FileImage image;
  // The entry brings no data, only a size: 1300 bytes need three blocks, as two hold just 1024.
  EXPECT_EQ(image.Grow(&entry), 3);
  EXPECT_STREQ(image.Name(), "QD6B.BIN");
  EXPECT_EQ(image.Size(), 1300u);
  EXPECT_EQ(image.DateTime(), 0x5A216C33u);
  EXPECT_EQ(image.Attrib(), DirEntry::kReadOnly | DirEntry::kSystem);

  FileImage chained;
  // The chain length is the caller's number, here 4, and isn't derived from the entry's size.
  EXPECT_EQ(chained.GrowChain(&entry, 4), 4);
  EXPECT_STREQ(chained.Name(), "QD6B.BIN");
  EXPECT_EQ(chained.Size(), 1300u);
  EXPECT_EQ(chained.BlockCount(), 0);  // the chain alone, no data
  for (int i = 0; i < 4; ++i) EXPECT_EQ(chained.Chain(i), 0u);
  chained.Chain(2, 0x1234);
  // Writes outside the chain are dropped and reads there give 0. A 0 can therefore mean an
  // untouched link or a bad index.
  chained.Chain(4, 99);  // outside: ignored
  chained.Chain(-1, 99);
  EXPECT_EQ(chained.Chain(2), 0x1234u);
  EXPECT_EQ(chained.Chain(4), 0u);
  chained.SectorsPerCluster(64);
  chained.FirstDataSector(8192);
  EXPECT_EQ(chained.SectorsPerCluster(), 64);
  EXPECT_EQ(chained.FirstDataSector(), 8192u);
  // Growing to zero links discards the old chain, so link 2 reads 0 where 0x1234 was.
  EXPECT_EQ(chained.GrowChain(&entry, 0), 0);
  EXPECT_EQ(chained.Chain(2), 0u);
}

TEST(FileImageTest, NameKeepsFifteenCharacters) {
  FileImage image;
  image.Name("ABCDEFGHIJKLMNOPQRSTU");
  EXPECT_STREQ(image.Name(), "ABCDEFGHIJKLMNO");
  // Null is accepted and clears the name instead of leaving the previous one.
  image.Name(nullptr);
  EXPECT_STREQ(image.Name(), "");
}

TEST(FileImageTest, SystemFileNames) {
  char const* const names[] = {"BOOTLOAD.386", "BOOTPART.386", "JR37.BIN", "QD6B.BIN",
                               "MORVUL.BIN",   "DUDIVA.BIN",   "PB9.ISP"};
  // The index is a position in a fixed order of seven names, and anything outside 0 to 6 gives
  // null.
  for (int i = 0; i < 7; ++i) EXPECT_STREQ(FileImage::Fname(i), names[i]);
  EXPECT_EQ(FileImage::Fname(7), nullptr);
  EXPECT_EQ(FileImage::Fname(-1), nullptr);
}

TEST(BwavHeaderInfoTest, ValuesAndDescriptionAreCopied) {
  char description[256];
  for (int i = 0; i < 256; ++i) description[i] = static_cast<char>('A' + i % 26);
  // The time reference needs 33 bits, and the record keeps the low 32: 0x123456789 becomes
  // 0x23456789.
  BwavHeaderInfo info(7, 42, 0x1'2345'6789ull, 0, 96000, 48000, 3, 2, description, 0);
  EXPECT_EQ(info.carried, 7u);
  EXPECT_EQ(info.fileNumber, 42u);
  EXPECT_EQ(info.timeReference, 0x23456789u);  // the low half only
  EXPECT_EQ(info.dataLength, 96000u);
  EXPECT_EQ(info.sampleRate, 48000);
  EXPECT_EQ(info.bytesPerSample, 3);
  EXPECT_EQ(info.originatorMode, 2);
  EXPECT_EQ(info.cluster, 0u);
  // A description may fill all 256 bytes without a terminator, so code that uses it must work by
  // length and not as a C string.
  EXPECT_EQ(std::memcmp(info.description, description, 256), 0);  // all 256, no terminator

  // Set after construction, so the copy below has to take the record's present value and not what
  // the constructor was given.
  info.cluster = 77;
  BwavHeaderInfo copy(&info);
  EXPECT_EQ(copy.fileNumber, 42u);
  EXPECT_EQ(copy.cluster, 77u);
  EXPECT_EQ(std::memcmp(copy.description, description, 256), 0);
  EXPECT_NE(copy.description, info.description);

  // A short text is not read past its end.
  char shortText[] = "take 3";
  BwavHeaderInfo brief(0, 1, 0, 0, 0, 44100, 2, 0, shortText, 0);
  EXPECT_STREQ(brief.description, "take 3");
  for (int i = 6; i < 256; ++i) ASSERT_EQ(brief.description[i], 0);
  BwavHeaderInfo none(0, 1, 0, 0, 0, 44100, 2, 0, nullptr, 0);
  EXPECT_EQ(none.description[0], 0);
}

TEST(BwavHeaderInfoTest, QueuedRecordsKeepTheirOrderAndAreFreedWithTheList) {
  CDList<BwavHeaderInfo> pending;
  char text[256] = "first";
  for (unsigned long n = 1; n <= 3; ++n) {
    // The text is changed between records: the first sees "first", the second "2irst" and the
    // third "3irst". Records that shared the buffer would all end up reading "changed".
    pending.addToTail(new BwavHeaderInfo(0, n, n * 1000, 0, 0, 48000, 3, 0, text, 0));
    text[0] = static_cast<char>('1' + n);
  }
  // Each record holds its own description, not the caller's buffer.
  std::strcpy(text, "changed");
  CDListIterator<BwavHeaderInfo> it(pending);
  unsigned long expect = 1;
  for (BwavHeaderInfo* h = it.node(); h != nullptr; h = ++it, ++expect) {
    EXPECT_EQ(h->fileNumber, expect);
    EXPECT_EQ(h->timeReference, expect * 1000);
  }
  EXPECT_STREQ(pending.peekHead()->description, "first");
  EXPECT_STREQ(pending.peekTail()->description, "3irst");
  // A record taken off the list belongs to the caller again and has to be deleted here; the
  // remaining two are left to empty().
  delete pending.removeFromHead();
  EXPECT_EQ(pending.numberOfItems(), 2);
  pending.empty();  // the list deletes what it still holds
  EXPECT_TRUE(pending.isEmpty());
}

TEST(FileManagementFilterTest, EntryKinds) {
  // The path is copied to a new[] array because the entry takes it over; the test deletes the
  // entry but not the string.
  auto make = [](bool folder, int flags) {
    char const path[] = "1:/AUDIO/TAKE.WAV";
    auto* src = new char[sizeof path];
    std::memcpy(src, path, sizeof path);
    auto* e = new CFileManagementData(src);
    e->IsDirectory(folder ? 1 : 0);
    e->Flags(flags);
    return e;
  };
  struct Case {
    bool folder;
    int flags;
    bool any, files, validDirs;
  } const cases[] = {
      {false, 0, true, true, false},
      {true, 0, true, false, false},
      {true, CFileManagementData::kValidDirFlag, true, false, true},
      {true, 4 | CFileManagementData::kValidDirFlag, true, false, true},
      {false, 1, true, true, false},
  };
  for (auto const& c : cases) {
    CFileManagementData* e = make(c.folder, c.flags);
    // Filter 0 takes all entries, 1 takes files, and 2 takes folders that carry kValidDirFlag.
    // Other numbers match nothing, and further flag bits, such as the 4 in one row, don't disturb
    // the result.
    EXPECT_EQ(e->IsValidEntry(0), c.any);
    EXPECT_EQ(e->IsValidEntry(1), c.files);
    EXPECT_EQ(e->IsValidEntry(2), c.validDirs);
    EXPECT_FALSE(e->IsValidEntry(3));
    EXPECT_FALSE(e->IsValidEntry(-1));
    delete e;
  }
}

// The name starts behind the last slash or backslash, so the dot in the folder a.b is no part of
// it. A path that ends in a separator gives an empty name.
TEST(FileManagementFilterTest, ValidEntryGivesNameWithExtensionAndFlags) {
  struct Case {
    char const* path;
    char const* name;
  } const cases[] = {
      {"1:/AUDIO/TAKE.WAV", "TAKE.WAV"},
      {"C:\\PROJECTS\\SONG", "SONG"},
      {"D:/a.b/c.tar.gz", "c.tar.gz"},
      {"N:/folder/", ""},
  };
  for (auto const& c : cases) {
    auto* src = new char[std::strlen(c.path) + 1];
    std::strcpy(src, c.path);
    CFileManagementData e(src);
    e.Flags(6);
    char name[256];
    int flags = -1;
    // The flags come back twice, as the result and through the pointer; the pointer may be null,
    // as the last call below shows.
    EXPECT_EQ(e.GetValidEntry(name, &flags), 6);
    EXPECT_EQ(flags, 6);
    EXPECT_STREQ(name, c.name) << c.path;
  }
  // A name and extension that together exceed a leaf name are cut.
  std::string const longPath = "C:/x/" + std::string(200, 'n') + "." + std::string(200, 'e');
  auto* src = new char[longPath.size() + 1];
  std::strcpy(src, longPath.c_str());
  CFileManagementData e(src);
  char name[256];
  e.GetValidEntry(name, nullptr);
  // Uncut the name would have 200 + 1 + 200 = 401 characters. It is held to 255 plus the
  // terminator, so name needs 256 bytes; what remains is the stem, the dot and 54 e's.
  EXPECT_EQ(std::strlen(name), 255u);
  EXPECT_EQ(std::string(name, 201), std::string(200, 'n') + ".");
}

}  // namespace
