// Data sets on volumes: the shared open-file handle, cursors, attributes,
// closing and deleting, the space rules, and the memory volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file/ra2424/volumes/DataSet.h"
#include "file/ra2424/volumes/MemoryVolume.h"
#include "file/ra2424/volumes/Volume.h"

namespace {

// Files in a map, so that a file outlives its handles and can be deleted.
// A handle names its file itself: the data set that opened it may be gone.
struct MapHandle : DataSetHandle {
  MapHandle(mxDataSet* ds, long long size, const char* n)
      : DataSetHandle(ds, size, nullptr), name(n) {}
  std::string name;
};

// The map stands for the medium. The opens counter rises only when a call reaches the medium and
// succeeds, which lets a test tell a shared handle from a second open. Space, holes and the
// longest file are plain fields that a test sets before the call it checks.
class MapVolume : public PagedVolume {
 public:
  explicit MapVolume(const char* name) : PagedVolume(name) {}
  VolumeType GetVolumeType() override { return kNativeVolume; }
  bool vDataSetExists(char* name) override { return files.count(name) != 0; }
  bool vDeleteDataSet(char* name) override { return files.erase(name) != 0; }
  DataSetHandle* vCreateNewDataSet(char* name, mxDataSet* ds, unsigned char,
                                   unsigned long) override {
    // Adds the name, or empties a file that already has it.
    files[name].clear();
    ++opens;
    return new MapHandle(ds, 0, name);
  }
  DataSetHandle* vOpenExistingDataSet(char* name, mxDataSet* ds, unsigned char) override {
    // Looks the name up with find, because operator[] would add an empty file for each name asked
    // for and a missing file would then seem to exist.
    auto it = files.find(name);
    if (it == files.end()) return nullptr;
    ++opens;
    return new MapHandle(ds, static_cast<long long>(it->second.size()), name);
  }
  unsigned long ReadData(DataSetHandle* h, long long position, unsigned long itemSize,
                         unsigned long count, void* buffer) override {
    std::string& f = files[static_cast<MapHandle*>(h)->name];
    // Also keeps the division below from dividing by zero.
    if (itemSize == 0 || position >= static_cast<long long>(f.size())) return 0;
    // Whole items only: with 10 bytes in the file, a read at 4 of two 4-byte items gives 6 / 4 = 1
    // item.
    unsigned long n = std::min<unsigned long>(count, (f.size() - position) / itemSize);
    std::memcpy(buffer, f.data() + position, n * itemSize);
    return n;
  }
  unsigned long WriteData(DataSetHandle* h, long long position, unsigned long itemSize,
                          unsigned long count, void* buffer, bool) override {
    std::string& f = files[static_cast<MapHandle*>(h)->name];
    // Only ever grows the file; a write past the end leaves zero bytes in the gap.
    if (f.size() < position + itemSize * count) f.resize(position + itemSize * count);
    std::memcpy(f.data() + position, buffer, itemSize * count);
    return count;
  }
  long long GetAvailableSpace() override { return available; }
  bool SupportsHoles() override { return holes; }
  long long MaxFileLength() override { return maxLength; }
  void SetPaging(uint32_t page, uint32_t minIO) {
    mPageSize = page;
    mMinIOSize = minIO;
  }

  std::map<std::string, std::string> files;
  int opens = 0;
  long long available = 0;
  bool holes = false;
  // Far above what these tests write, so the limit is met only where a test lowers it.
  long long maxLength = 2147483648LL;
};

TEST(DataSetTest, TwoDataSetsOfOneFileShareHandleCursorAndAttributes) {
  MapVolume v("disk[1]");
  v.files["take"] = "0123456789";
  auto* a = new mxDataSet((char*)"take", &v, 1, 0);
  auto* b = new mxDataSet((char*)"take", &v, 1, 0);
  ASSERT_NE(a->GetDataSetHandle(), nullptr);
  EXPECT_EQ(a->GetDataSetHandle(), b->GetDataSetHandle());
  EXPECT_EQ(v.opens, 1);  // opened on the medium once
  EXPECT_EQ(a->GetDataSetSize(), 10);
  EXPECT_STREQ(a->GetVolumeName(), "disk[1]");

  char buf[8] = {};
  // Position -1 reads from the shared cursor: two items of two bytes move it from 0 to 4.
  EXPECT_EQ(a->vDataSetRead(-1, 2, 2, buf), 2u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  // The cursor is the file's: the other data set reads on from there.
  EXPECT_EQ(b->vDataSetRead(-1, 1, 3, buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "456");
  // The cursor stands at 4 + 3 = 7, so the write replaces "789" and leaves it at 10, which the
  // first data set then reports.
  EXPECT_EQ(b->vDataSetWrite(-1, 1, 3, (void*)"abc", false), 3u);
  EXPECT_EQ(v.files["take"], "0123456abc");
  EXPECT_EQ(a->vGetDataSetPosition(), 10);

  a->SetAttributeValue("sample-rate", "44100");
  EXPECT_STREQ(b->GetAttributeValue("sample-rate"), "44100");
  a->SetAttributeValue("sample-rate", "48000");
  EXPECT_STREQ(b->GetAttributeValue("sample-rate"), "48000");

  // Closing one sharer keeps the file open for the other.
  delete a;
  EXPECT_EQ(v.OpenedFileCount(), 1);
  EXPECT_EQ(b->vDataSetRead(0, 1, 2, buf), 2u);
  // MapVolume's own vDeleteDataSet would erase the name at once, so the refusal has to come before
  // that call.
  EXPECT_EQ(v.DeleteDataSet((char*)"take"), 0);  // still open
  EXPECT_EQ(v.files.count("take"), 1u);
  delete b;
  EXPECT_EQ(v.OpenedFileCount(), 0);
  EXPECT_EQ(v.DeleteDataSet((char*)"take"), 1);
  EXPECT_EQ(v.files.count("take"), 0u);
  EXPECT_EQ(v.DeleteDataSet((char*)"take"), 0);  // nothing left to delete
}

TEST(DataSetTest, WritesGrowTheSizeAndStopAtTheLongestFile) {
  MapVolume v("disk[1]");
  // The map holds no "new" yet and opening a missing file gives null, so a handle here proves that
  // the file was created.
  mxDataSet ds((char*)"new", &v, 1, 1);
  ASSERT_NE(ds.GetDataSetHandle(), nullptr);
  // Two items of 4 bytes, then two of 1, make the 10 bytes expected below.
  EXPECT_EQ(ds.vDataSetSequentialWrite(4, 2, (void*)"AAAABBBB"), 2u);
  EXPECT_EQ(ds.vDataSetSequentialWrite(1, 2, (void*)"CC"), 2u);
  EXPECT_EQ(ds.GetDataSetSize(), 10);
  EXPECT_EQ(v.files["new"], "AAAABBBBCC");
  EXPECT_EQ(ds.vDataSetWrite(2, 1, 1, (void*)"x", false), 1u);
  EXPECT_EQ(ds.GetDataSetSize(), 10);  // never lowered
  v.maxLength = 12;
  // 10 + 3 = 13 passes the limit of 12, and the whole write is refused: not even the two bytes
  // that would fit are stored.
  EXPECT_EQ(ds.vDataSetWrite(10, 1, 3, (void*)"xyz", false), 0u);
  EXPECT_EQ(v.files["new"], "AAxABBBBCC");
  // Ending exactly at the limit, 10 + 2 = 12, is allowed.
  EXPECT_EQ(ds.vDataSetWrite(10, 1, 2, (void*)"xy", false), 2u);
  EXPECT_EQ(ds.GetDataSetSize(), 12);
}

TEST(DataSetTest, ADataSetThatNeverOpenedOrLostItsVolumeDoesNothing) {
  // On the heap, because the volume has to go before a data set that is still open on it.
  MapVolume* v = new MapVolume("gone");
  char buf[4];
  {
    // The inner scope closes this data set while its volume still stands.
    mxDataSet missing((char*)"absent", v, 0, 0);
    EXPECT_EQ(missing.GetDataSetHandle(), nullptr);
    EXPECT_EQ(missing.vDataSetRead(0, 1, 4, buf), 0u);
    EXPECT_EQ(missing.vDataSetWrite(0, 1, 4, buf, false), 0u);
    EXPECT_EQ(missing.GetAttributeValue("x"), nullptr);
    EXPECT_EQ(missing.StoreAttributes(), 0);
    // Neither the failed open nor the refused write may leave an entry behind.
    EXPECT_EQ(v->files.count("absent"), 0u);
  }

  v->files["f"] = "data";
  auto* open = new mxDataSet((char*)"f", v, 0, 0);
  ASSERT_NE(open->GetDataSetHandle(), nullptr);
  delete v;  // the volume goes while the data set is open
  // The data set must have let go of both pointers by now, as the calls below would otherwise
  // reach freed memory.
  EXPECT_EQ(open->GetVolume(), nullptr);
  EXPECT_EQ(open->GetDataSetHandle(), nullptr);
  EXPECT_EQ(open->vDataSetRead(0, 1, 4, buf), 0u);
  delete open;  // closed silently
}

TEST(VolumeSpaceTest, ReserveAndBytesToBackUp) {
  MapVolume v("disk[1]");
  v.SetSpaceTotal(1500);
  v.available = 1000;
  // 1500 / 15 = 100 is kept back, and 1000 - 100 = 900.
  EXPECT_EQ(v.GetUserSpaceAvailable(), 900);  // a fifteenth of the total kept back
  v.IncrementBytesToBackup(300);
  // Argument 0 also takes off the bytes waiting for backup, 900 - 300 = 600; argument 1 leaves
  // them in.
  EXPECT_EQ(v.GetLastAvailableSpace(0), 600);
  EXPECT_EQ(v.GetLastAvailableSpace(1), 900);
  v.IncrementBytesToBackup(700);
  // Now 1000 bytes wait against 900 available, and the result stops at 0 instead of going to -100.
  EXPECT_EQ(v.GetLastAvailableSpace(0), 0);
  // Taking off more than the 1000 waiting ends at 0 as well.
  v.DecrementBytesToBackup(5000);
  EXPECT_EQ(v.GetBytesToBackup(), 0);
  // With holes the space-available field counts instead of the medium's.
  v.holes = true;
  v.SetSpaceAvailable(200);
  // 200 - 100 = 100; the medium's 1000 no longer plays a part.
  EXPECT_EQ(v.GetUserSpaceAvailable(), 100);
  v.SetSpaceAvailable(50);
  // 50 is less than the 100 kept back, so nothing is left, not a negative number.
  EXPECT_EQ(v.GetUserSpaceAvailable(), 0);
}

TEST(VolumeSpaceTest, PagedAlignmentWidensToWholePages) {
  MapVolume v("disk[1]");
  v.SetPaging(512, 1);
  long long position = 1000;
  unsigned long size = 100;
  // Position and size are passed by reference and rewritten. Bytes 1000 to 1099 touch the pages
  // from 512 up to 1536, so the position drops to 512 and the size becomes 1536 - 512 = 1024.
  EXPECT_EQ(v.GetDataAlignmentSize(position, size), 4u);
  EXPECT_EQ(position, 512);
  EXPECT_EQ(size, 1024u);
  // A smallest transfer larger than the page wins: one byte would need a single 512-byte page, but
  // the size becomes 4096.
  v.SetPaging(512, 4096);
  position = 512;
  size = 1;
  v.GetDataAlignmentSize(position, size);
  EXPECT_EQ(size, 4096u);
}

// A leading dot and a later one are replaced differently, and both kinds of slash become the same
// character, so different names can end up alike. The first case also shows the cut to eight
// characters. The return value is the length of the short name.
TEST(VolumeNamesTest, ShortFileNames) {
  struct Case {
    const char* in;
    const char* out;
  } const cases[] = {
      {"my.file name", "my-file_"},
      {".hidden", "~hidden"},
      {"a/b\\c", "a%b%c"},
      {"\x01"
       "x",
       "\"x"},
  };
  for (const Case& c : cases) {
    char out[16];
    EXPECT_EQ(Volume::MakeShortFileName(const_cast<char*>(c.in), out, 16),
              static_cast<int>(std::strlen(c.out)));
    EXPECT_STREQ(out, c.out) << c.in;
  }
  char out[8];
  // A stated length of 7 gives 0 even though "abc" would fit in it.
  EXPECT_EQ(Volume::MakeShortFileName((char*)"abc", out, 7), 0);
}

TEST(MemoryVolumeTest, RegionsGrowAndReadsStopAtTheAllocation) {
  // Declared first and so destroyed last, after the data sets below have closed.
  MemoryVolume v("MEMORY");
  mxDataSet a((char*)"scratch", &v, 1, 1);
  auto* region = static_cast<MemoryRegionHandle*>(a.GetDataSetHandle());
  ASSERT_NE(region, nullptr);
  EXPECT_EQ(region->GetAllocSize(), 8192u);
  ASSERT_NE(region->GetAttributeList(), nullptr);

  std::vector<unsigned char> bytes(10, 0x5A);
  // The write ends at 8200, past the 8192 allocated. Eight more bytes would do, but the region
  // grows by a full 8192.
  EXPECT_EQ(a.vDataSetWrite(8190, 1, 10, bytes.data(), false), 10u);
  EXPECT_EQ(region->GetAllocSize(), 16384u);  // at least 8192 more
  unsigned char back[10] = {};
  EXPECT_EQ(a.vDataSetRead(8190, 1, 10, back), 10u);
  EXPECT_EQ(std::vector<unsigned char>(back, back + 10), bytes);
  // Reads are bounded by the allocation, not by what was written: 16380 + 4 ends exactly at 16384,
  // while 16382 + 4 would pass it and gives no item.
  EXPECT_EQ(a.vDataSetRead(16380, 4, 1, back), 1u);
  EXPECT_EQ(a.vDataSetRead(16382, 4, 1, back), 0u);
  EXPECT_EQ(a.vDataSetRead(0, 0, 5, back), 0u);
  EXPECT_EQ(a.vDataSetRead(20000, 1, 1, back), 0u);

  mxDataSet b((char*)"far", &v, 1, 1);
  // Here the need, 100000 + 10, is greater than one 8192 step, so the region grows to exactly
  // that.
  EXPECT_EQ(b.vDataSetWrite(100000, 1, 10, bytes.data(), false), 10u);
  EXPECT_EQ(static_cast<MemoryRegionHandle*>(b.GetDataSetHandle())->GetAllocSize(), 100010u);

  mxDataSet small((char*)"small", &v, 1, 1);
  unsigned char r4[4];
  // Nothing has been written, yet the same rule holds: 8190 + 4 passes 8192, 8188 + 4 just reaches
  // it.
  EXPECT_EQ(small.vDataSetRead(8190, 4, 1, r4), 0u);
  EXPECT_EQ(small.vDataSetRead(8188, 4, 1, r4), 1u);

  // The figure stays the same with three regions open, and for either argument.
  EXPECT_EQ(v.GetLastAvailableSpace(0), 262144);
  EXPECT_EQ(v.GetLastAvailableSpace(1), 262144);
  v.SetWriteProtect(1);
  // The data set was opened before protection came on, so the write itself has to check it.
  EXPECT_EQ(a.vDataSetWrite(0, 1, 10, bytes.data(), false), 0u);
}

// What a closed file held must not show through in the next one: the bytes
// of a region, new or grown, that were never written read as zeros.
TEST(MemoryVolumeTest, BytesNeverWrittenReadAsZerosAfterAnotherFile) {
  MemoryVolume v("MEMORY");
  std::vector<unsigned char> const full(16384, 0xA5);
  // A freed block need not come back for the next region, so several rounds give old bytes more
  // chances to show.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    {
      // Closed at the end of this scope, so that its region is given up before the next file is
      // made.
      mxDataSet before((char*)"before", &v, 1, 1);
      ASSERT_EQ(
          before.vDataSetWrite(0, 1, full.size(), const_cast<unsigned char*>(full.data()), false),
          full.size());
    }
    mxDataSet after((char*)"after", &v, 1, 1);
    // Eleven characters and the closing null make 12 bytes, hence the offset 12 in the reads.
    unsigned char head[12] = "RIFF    WAV";
    ASSERT_EQ(after.vDataSetWrite(0, 1, sizeof head, head, false), sizeof head);
    // Filled with ones, so a read that left the buffer untouched would fail the count of zeros.
    std::vector<unsigned char> back(8192 - 12, 1);
    ASSERT_EQ(after.vDataSetRead(12, 1, back.size(), back.data()), back.size());
    EXPECT_EQ(std::count(back.begin(), back.end(), 0), static_cast<long>(back.size()));
    // Grown by a write at its end: the bytes between read as zeros too.
    ASSERT_EQ(after.vDataSetWrite(16383, 1, 1, head, false), 1u);
    // Stops at 16382, one short of the byte just written at 16383, which is not zero.
    back.assign(16383 - 12, 1);
    ASSERT_EQ(after.vDataSetRead(12, 1, back.size(), back.data()), back.size());
    EXPECT_EQ(std::count(back.begin(), back.end(), 0), static_cast<long>(back.size()));
  }
}

TEST(MemoryVolumeTest, AFileLivesUntilItsLastDataSetClosesIt) {
  MemoryVolume v("MEMORY");
  auto* first = new mxDataSet((char*)"scratch", &v, 1, 1);
  first->vDataSetWrite(0, 1, 3, (void*)"abc", false);
  // While it is open another data set of that name shares the region.
  auto* second = new mxDataSet((char*)"scratch", &v, 0, 0);
  // Opened without asking for a new file, so the handle can only come from the one still open.
  ASSERT_EQ(second->GetDataSetHandle(), first->GetDataSetHandle());
  char buf[3];
  EXPECT_EQ(second->vDataSetRead(0, 1, 3, buf), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
  delete first;
  delete second;
  EXPECT_EQ(v.OpenedFileCount(), 0);
  // The bytes lived only in the region. Unlike a file in MapVolume's map, nothing is left to open
  // once the last data set has closed.
  mxDataSet again((char*)"scratch", &v, 0, 0);
  EXPECT_EQ(again.GetDataSetHandle(), nullptr);
}

TEST(MemoryVolumeTest, GeneratedNamesCountUp) {
  MemoryVolume v("MEMORY");
  char* a = v.GenerateUniqueDataSetName();
  char* b = v.GenerateUniqueDataSetName();
  int na = 0, nb = 0;
  ASSERT_EQ(std::sscanf(a, "MEMORY FILE  %d", &na), 1) << a;
  ASSERT_EQ(std::sscanf(b, "MEMORY FILE  %d", &nb), 1) << b;
  // In a sscanf format a space matches any run of blanks, so the exact prefix, two spaces
  // included, is compared here.
  EXPECT_EQ(std::strncmp(a, "MEMORY FILE  ", 13), 0);
  // Only a lower bound, so the test does not depend on being the first to ask for a name; the step
  // of one between the two is exact.
  EXPECT_GE(na, 333);
  EXPECT_EQ(nb, na + 1);
  // The names belong to the caller and are released as arrays.
  delete[] a;
  delete[] b;
}

}  // namespace
