#include "platform/storage/HostPaths.h"

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "StorageFixture.h"

namespace host_paths_test {
using platform::HostPaths;

TEST_F(StorageTest, MapSendsEverySystemPathIntoTheMachineRoot) {
  const std::string R = fRoot;
  const struct {
    const char* system;
    std::string host;
  } cases[] = {
      {"/boot", R},
      {"/boot/", R},
      {"/boot/home/config/settings", R + "/home/config/settings"},
      {"//boot//home/./!MORVU!/", R + "/home/!MORVU!"},
      {"/boot/home/../beos/bin/sync", R + "/beos/bin/sync"},
      // ".." never climbs out: it stops at the system root, which is a folder of ours.
      {"/boot/../etc/passwd", R + "/volumes/etc/passwd"},
      {"/boot/../../../..", R + "/volumes"},
      {"/etc/passwd", R + "/volumes/etc/passwd"},
      {"/bootx/a", R + "/volumes/bootx/a"},
      {"/", R + "/volumes"},
      {"/Archive", R + "/volumes/Archive"},
      {"/Archive/System Files/Debug Logs", R + "/volumes/Archive/System Files/Debug Logs"},
      {"/Audio:Take1", R + "/volumes/Audio:Take1"},
      // The root's temporary folder is the boot volume's, no volume.
      {"/tmp", R + "/var/tmp"},
      {"/tmp/remfold/h@u", R + "/var/tmp/remfold/h@u"},
      {"/boot/../tmp/x", R + "/var/tmp/x"},
      {"/tmpx/a", R + "/volumes/tmpx/a"},
      {"/dev/disk/ide/rescan", "/dev/disk/ide/rescan"},
      {"/dev", "/dev"},
      {"/dev/../etc/shadow", R + "/volumes/etc/shadow"},
      {"debug.out", "debug.out"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(HostPaths::Map(c.system), c.host) << c.system;
}

TEST_F(StorageTest, UnmapReturnsTheSystemPathAndNothingOutsideTheNameSpace) {
  const struct {
    const char* system;
    const char* back;
  } cases[] = {
      {"/boot", "/boot"},
      {"/boot/home/x.txt", "/boot/home/x.txt"},
      {"/Archive/Debug Logs", "/Archive/Debug Logs"},
      {"/", "/"},
      {"/dev/sg0", "/dev/sg0"},
  };
  for (const auto& c : cases) {
    auto back = HostPaths::Unmap(HostPaths::Map(c.system));
    ASSERT_TRUE(back.has_value()) << c.system;
    EXPECT_EQ(*back, c.back);
  }
  EXPECT_FALSE(HostPaths::Unmap("/usr/bin/ping").has_value());
  EXPECT_FALSE(HostPaths::Unmap(fTemp).has_value());          // the root's parent
  EXPECT_FALSE(HostPaths::Unmap(fRoot + "x/y").has_value());  // a sibling sharing the prefix
}

TEST_F(StorageTest, RootFollowsTheEnvironmentUnlessSetExplicitly) {
  EXPECT_EQ(HostPaths::Root(), fRoot);
  setenv("MORVU_BOOT", (fTemp + "/other/").c_str(), 1);
  EXPECT_EQ(HostPaths::Root(), fTemp + "/other");
  EXPECT_EQ(HostPaths::Map("/boot/a"), fTemp + "/other/a");

  HostPaths::SetRoot(fTemp + "/forced");
  EXPECT_EQ(HostPaths::Map("/boot/a"), fTemp + "/forced/a");
  EXPECT_EQ(HostPaths::VolumesDir(), fTemp + "/forced/volumes");
  HostPaths::SetRoot("");
  EXPECT_EQ(HostPaths::Root(), fTemp + "/other");

  // A root of "/" would expose the host's own folders: the default is used instead.
  setenv("MORVU_BOOT", "/", 1);
  setenv("HOME", fTemp.c_str(), 1);
  EXPECT_EQ(HostPaths::Root(), fTemp + "/.local/share/morvu24/boot");
  unsetenv("MORVU_BOOT");
  EXPECT_EQ(HostPaths::Root(), fTemp + "/.local/share/morvu24/boot");

  // A relative root is taken from the working directory.
  setenv("MORVU_BOOT", "rel/boot", 1);
  EXPECT_EQ(HostPaths::Root(), std::filesystem::current_path().string() + "/rel/boot");
}

TEST(HostPathsNormalize, Table) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/", "/"},        {"//", "/"},      {"/a/b/", "/a/b"},     {"/a/./b", "/a/b"},
      {"/a/../b", "/b"}, {"/..", "/"},     {"/../a", "/a"},       {"a/b/..", "a"},
      {"a/..", "."},     {"../a", "../a"}, {"a/../../b", "../b"}, {"./", "."},
      {"", ""},          {"/a/b", "/a/b"}, {"a/b", "a/b"},        {"/a.b/..c", "/a.b/..c"},
  };
  for (const auto& c : cases) EXPECT_EQ(HostPaths::Normalize(c.in), c.out) << c.in;
}

// What is taken as normal is mapped and joined without normalising.
TEST(HostPathsNormalize, NormalPathsAreTheirOwnNormalForm) {
  const struct {
    const char* path;
    bool normal;
  } cases[] = {
      {"/", true},     {"/a/b", true},  {"a/b", true},    {"/a.b/..c", true}, {"/a/...", true},
      {".x/y.", true}, {"", false},     {"//", false},    {"/a/", false},     {"/a//b", false},
      {".", false},    {"/a/.", false}, {"/a/..", false}, {"../a", false},    {"a/./b", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostPaths::IsNormal(c.path), c.normal) << c.path;
    if (c.normal) {
      EXPECT_EQ(HostPaths::Normalize(c.path), c.path);
    }
  }
}

TEST(HostPathsResolve, JoinsInsideTheRootAndRefusesEveryEscape) {
  const struct {
    std::string root;
    std::string rel;
    status_t status;
    const char* result;
  } cases[] = {
      {"/srv/www", "index.html", B_OK, "/srv/www/index.html"},
      {"/srv/www/", "a//b/./c/", B_OK, "/srv/www/a/b/c"},
      {"/srv/www", "a/../b", B_OK, "/srv/www/b"},
      {"/srv/www", "", B_OK, "/srv/www"},
      {"/srv/www", ".", B_OK, "/srv/www"},
      {"/", "etc", B_OK, "/etc"},
      {"/srv/www", "..", B_PERMISSION_DENIED, nullptr},
      {"/srv/www", "a/../../www/x", B_PERMISSION_DENIED, nullptr},  // leaves, then comes back
      {"/srv/www", "a/b/../../../etc/passwd", B_PERMISSION_DENIED, nullptr},
      {"/srv/www", "/etc/passwd", B_PERMISSION_DENIED, nullptr},
      {"/srv/www", std::string("a\0/../../x", 10), B_BAD_VALUE, nullptr},
      {"", "a", B_BAD_VALUE, nullptr},
  };
  for (const auto& c : cases) {
    std::string out = "untouched";
    EXPECT_EQ(HostPaths::Resolve(c.root, c.rel, &out), c.status) << c.root << " + " << c.rel;
    EXPECT_EQ(out, c.result != nullptr ? c.result : "untouched") << c.rel;
  }
}

// Strings that take back the memory a destroyed cache freed, so a write
// through the dead cache shows in them.
std::string gScribble[64];

// A caller at exit (an atexit handler, which runs after the main thread's
// thread_local objects are destroyed) still gets the right root: the
// benchmarks quit the file system that way.
TEST(HostPathsAtExit, AHandlerAfterTheThreadsObjectsAreGoneMapsIntoTheRoot) {
  EXPECT_EXIT(
      {
        // Long enough that the cached copies live on the heap.
        HostPaths::SetRoot("/tmp/a-machine-root-long-enough-for-the-heap/boot");
        EXPECT_EQ(HostPaths::Root(), "/tmp/a-machine-root-long-enough-for-the-heap/boot");
        std::atexit([] {
          bool const right =
              HostPaths::Root() == "/tmp/a-machine-root-long-enough-for-the-heap/boot" &&
              HostPaths::Map("/boot/x") == "/tmp/a-machine-root-long-enough-for-the-heap/boot/x";
          bool intact = true;
          for (auto const& s : gScribble) intact = intact && s == std::string(48, '#');
          std::_Exit(!right ? 3 : !intact ? 4 : 0);
        });
        // Runs first, after the thread's objects are destroyed.
        std::atexit([] {
          for (auto& s : gScribble) s.assign(48, '#');
        });
        std::exit(7);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace host_paths_test

namespace host_paths_test {

// A test's machine root goes with its owner however the test ends (an
// ASSERT returns before any Remove at its end) unless it is kept, and a
// second Make leaves no first folder behind.
TEST(TempMachineRootTest, TheFolderGoesWithItsOwner) {
  std::string first, second;
  {
    testsupport::TempMachineRoot machine;
    ASSERT_TRUE(machine.Make("owner"));
    first = machine.temp;
    machine.WriteFile("home/x", "data");
    ASSERT_TRUE(machine.Make("owner"));
    second = machine.temp;
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_TRUE(std::filesystem::is_directory(second));
  }
  EXPECT_FALSE(std::filesystem::exists(second));
  // Kept after a failure (a kill trial's evidence) only when the run asks
  // for it with MORVU_KEEP_FAILED; otherwise it goes all the same.
  char const* const saved = std::getenv("MORVU_KEEP_FAILED");
  std::string const was = saved != nullptr ? saved : "";
  for (char const* keep : {"", "0", "1"}) {
    SCOPED_TRACE(keep);
    setenv("MORVU_KEEP_FAILED", keep, 1);
    std::string kept;
    {
      testsupport::TempMachineRoot machine;
      ASSERT_TRUE(machine.Make("owner"));
      kept = machine.temp;
      machine.Keep();
    }
    EXPECT_EQ(std::filesystem::is_directory(kept), std::string(keep) == "1");
    std::filesystem::remove_all(kept);
  }
  if (saved != nullptr)
    setenv("MORVU_KEEP_FAILED", was.c_str(), 1);
  else
    unsetenv("MORVU_KEEP_FAILED");
}

}  // namespace host_paths_test
