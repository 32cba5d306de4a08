// The file cache on its own, in a machine root's folder: the hash of remote
// paths, eviction at the limit down to 70 % (never a copy in use), copies
// whose attributes do not match being replaced, and the progress bar and
// download order that go with the copies.
#include "remfold/server/FileCache.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "remfold/server/FTPManager.h"
#include "remfold/server/Icons.h"
#include "tests/support/TempMachineRoot.h"

namespace {

namespace fs = std::filesystem;

class FileCacheTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(machine.Make("filecache")); }
  void TearDown() override { machine.Remove(); }

  // A copy of path holding size bytes, released again.
  void Fill(FileCache& cache, const char* path, size_t size) {
    CachedFile* copy = cache.Get(path);
    ASSERT_NE(copy, nullptr);
    std::string const data(size, 'x');
    ASSERT_EQ(copy->WriteAt(0, data.data(), data.size()), ssize_t(size));
    cache.Put(copy);
  }
  std::string Host(const std::string& name) {
    return platform::HostPaths::Map("/tmp/remfold/h@u/" + name);
  }

  testsupport::TempMachineRoot machine;
};

TEST_F(FileCacheTest, HashOfRemotePaths) {
  std::string hash;
  FileCache::ComputeHashCode("", &hash);
  EXPECT_EQ(hash, "ELFIDADDDADEDCDG");
  // Bytes of 0x80 and more start with a character from '9' to '@'.
  FileCache::ComputeHashCode("\xC0", &hash);
  EXPECT_EQ(hash.size(), 16u);
  EXPECT_GE(hash[0], '9');
  EXPECT_LE(hash[0], '@');
  std::string other;
  FileCache::ComputeHashCode("/a/b.wav", &other);
  EXPECT_NE(hash, other);
}

TEST_F(FileCacheTest, EvictionStopsAtSeventyPercentAndSparesCopiesInUse) {
  FileCache cache("t", "/tmp/remfold/h@u", 10485760);
  ASSERT_EQ(cache.InitCheck(), B_OK);
  // Only the server's own user may read the copies.
  EXPECT_EQ(fs::status(platform::HostPaths::Map("/tmp/remfold/h@u")).permissions() & fs::perms::all,
            fs::perms::owner_all);
  CachedFile* held = cache.Get("/held.wav");
  std::string const big(3 * 1048576, 'h');
  ASSERT_EQ(held->WriteAt(0, big.data(), big.size()), ssize_t(big.size()));
  Fill(cache, "/1.wav", 3 * 1048576);
  Fill(cache, "/2.wav", 3 * 1048576);
  EXPECT_EQ(cache.CountCopies(), 3);
  // The held copy counts once it is measured: at its release.
  Fill(cache, "/3.wav", 3 * 1048576);
  EXPECT_EQ(cache.CountCopies(), 4);
  cache.Put(held);  // 12 MB against 10: the oldest released go first
  EXPECT_LE(cache.Size(), 7340032u);
  EXPECT_EQ(cache.CountCopies(), 2);
  std::string h1, h3;
  FileCache::ComputeHashCode("/1.wav", &h1);
  FileCache::ComputeHashCode("/3.wav", &h3);
  EXPECT_FALSE(fs::exists(Host(h1)));
  EXPECT_TRUE(fs::exists(Host(h3)));

  // A copy in use is never evicted, so the total may stay above the limit.
  CachedFile* a = cache.Get("/a.wav");
  std::string const huge(11 * 1048576, 'a');
  ASSERT_EQ(a->WriteAt(0, huge.data(), huge.size()), ssize_t(huge.size()));
  Fill(cache, "/b.wav", 1);
  CachedFile* again = cache.Get("/a.wav");
  EXPECT_EQ(again, a);
  cache.Put(again);
  EXPECT_TRUE(a->IsOpen());
  cache.Put(a);
}

TEST_F(FileCacheTest, CopiesThatDoNotMatchAreMadeAnew) {
  {
    FileCache cache("t", "/tmp/remfold/h@u", 10485760);
    cache.SetDeleteOnDestruction(false);
    CachedFile* copy = cache.Get("/a.wav");
    ASSERT_EQ(copy->WriteAt(0, "abc", 3), 3);
    copy->fComplete = true;
    cache.Put(copy);
  }
  std::string hash;
  FileCache::ComputeHashCode("/a.wav", &hash);
  ASSERT_TRUE(fs::exists(Host(hash)));
  {
    // Kept and complete: adopted by the next cache as it is.
    FileCache cache("t", "/tmp/remfold/h@u", 10485760);
    cache.SetDeleteOnDestruction(false);
    EXPECT_EQ(cache.CountCopies(), 1);
    CachedFile* copy = cache.Get("/a.wav");
    EXPECT_TRUE(copy->fComplete);
    char buf[3];
    EXPECT_EQ(copy->ReadAt(0, buf, 3), 3);
    cache.Put(copy);
  }
  // Another version of the layout: not reused, replaced by an empty copy.
  int32 raw[2] = {0x4C4F4E47, 99};  // 'LONG', 99
  ASSERT_EQ(setxattr(Host(hash).c_str(), "user.REMFOLD:VERSION", raw, 8, 0), 0);
  {
    FileCache cache("t", "/tmp/remfold/h@u", 10485760);
    CachedFile* copy = cache.Get("/a.wav");
    EXPECT_FALSE(copy->fComplete);
    char buf[3];
    EXPECT_EQ(copy->ReadAt(0, buf, 3), 0);
    cache.Put(copy);
  }
  // Deleted with the cache by default.
  EXPECT_FALSE(fs::exists(Host(hash)));
}

TEST_F(FileCacheTest, ProgressBarAndDownloadOrder) {
  uint8 icon[32 * 32];
  memset(icon, 7, sizeof icon);
  PaintProgress(icon, 32, 32, 27, 3, 28, 29, 0.5f, 1, 2);
  for (int y = 3; y <= 29; ++y)
    for (int x = 27; x <= 28; ++x) EXPECT_EQ(icon[y * 32 + x], y >= 16 ? 2 : 1) << x << "," << y;
  EXPECT_EQ(icon[16 * 32 + 26], kLargeIcons(kOverlayProgress)[16 * 32 + 26]);  // the badge's frame

  struct {
    off_t size;
    long priority;
  } const cases[] = {{0, 2147483646},
                     {1, 2147483646},
                     {1000, 2147482647},
                     {1073741824, 2147483646},
                     {1073741825, 1073741822}};
  for (const auto& c : cases) EXPECT_EQ(FTPManager::DownloadPriority(c.size), c.priority) << c.size;
}

}  // namespace
