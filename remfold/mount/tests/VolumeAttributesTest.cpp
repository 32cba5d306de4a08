// The attributes of a mounted volume through the host's extended attributes
// ("user." + the volume's name): the control attributes, the MIME type, the
// Tracker's folder attributes, and the state icons of the root and of a
// file before, while and after its copy is made.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "remfold/mount/tests/MountFixture.h"
#include "remfold/server/Icons.h"
#include "tests/support/FtpTestServer.h"

namespace mounttest {
namespace volume_attributes_test {
namespace {

constexpr char kPassword[] = "attr-pw";

class VolumeAttributesTest : public MountedFtpFixture {
 protected:
  VolumeAttributesTest() : MountedFtpFixture(kPassword) {}
  void Serve() override {
    fs::create_directories(served / "Song 1");
    WriteAll(served / "notes.txt", "first notes");
  }

  // The value, or "" with errno set.
  static std::string Get(const std::string& path, const std::string& name) {
    std::string value(4096, '\0');
    ssize_t const n = getxattr(path.c_str(), ("user." + name).c_str(), value.data(), value.size());
    if (n < 0) return {};
    value.resize(size_t(n));
    return value;
  }
  static int Set(const std::string& path, const std::string& name, const void* v, size_t n) {
    return setxattr(path.c_str(), ("user." + name).c_str(), v, n, 0);
  }
  // A pixel inside the badge corner of a large icon.
  static uint8 BadgePixel(const std::string& icon) { return uint8(icon[25 * 32 + 5]); }
};

TEST_F(VolumeAttributesTest, ControlAttributesTypesAndTrackerAttributes) {
  EXPECT_EQ(Get(mnt, "REMFOLD:HOME"), std::string("/\0", 2));
  // Stat-only attributes read as absent.
  errno = 0;
  EXPECT_EQ(Get(mnt + "/notes.txt", "REMFOLD:DIRTY"), "");
  EXPECT_EQ(errno, ENODATA);

  std::string const file = mnt + "/notes.txt";
  int32 value = 0;
  ASSERT_EQ(Set(file, "REMFOLD:REFRESH", &value, 4), 0);  // refreshes, reads back 0
  EXPECT_EQ(Get(file, "REMFOLD:REFRESH"), std::string(4, '\0'));
  value = 7;
  ASSERT_EQ(Set(file, "REMFOLD:REFRESH", &value, 4), 0);
  EXPECT_EQ(Get(file, "REMFOLD:REFRESH"), std::string("\1\0\0\0", 4));
  EXPECT_EQ(Shell("cat '" + file + "'"), "first notes");

  // The MIME type: from the extension, changeable to a known type only.
  std::string const type = Get(file, "BEOS:TYPE");
  ASSERT_FALSE(type.empty());
  EXPECT_EQ(type.back(), '\0');
  ASSERT_EQ(Set(file, "BEOS:TYPE", "audio/x-wav", 12), 0);
  EXPECT_EQ(Get(file, "BEOS:TYPE"), std::string("audio/x-wav\0", 12));
  ASSERT_EQ(Set(file, "BEOS:TYPE", "no/such-type", 13), 0);
  ASSERT_EQ(Set(file, "BEOS:TYPE", "text/plain", 10), 0);  // no terminating zero
  EXPECT_EQ(Get(file, "BEOS:TYPE"), std::string("audio/x-wav\0", 12));

  // The Tracker's attributes of a folder stay in memory; others are not kept.
  std::string const folder = mnt + "/Song 1";
  ASSERT_EQ(Set(folder, "_trk/windframe", "0123456789abcdef", 16), 0);
  EXPECT_EQ(Get(folder, "_trk/windframe"), "0123456789abcdef");
  ASSERT_EQ(Set(folder, "other", "x", 1), 0);
  EXPECT_EQ(Get(folder, "other"), "");
  EXPECT_EQ(removexattr(folder.c_str(), "user._trk/windframe"), 0);
  EXPECT_EQ(Get(folder, "_trk/windframe"), "");
  EXPECT_NE(removexattr(folder.c_str(), "user._trk/windframe"), 0);
}

// What getxattr promises: the size alone, ERANGE for a buffer too small
// (never a part of the value), ENODATA for an attribute there is not.
TEST_F(VolumeAttributesTest, SizesSmallBuffersAndAbsentAttributes) {
  std::string const file = mnt + "/notes.txt";
  EXPECT_EQ(getxattr(mnt.c_str(), "user.BEOS:L:STD_ICON", nullptr, 0), 1024);
  char small[128];
  errno = 0;
  EXPECT_EQ(getxattr(mnt.c_str(), "user.BEOS:L:STD_ICON", small, sizeof small), -1);
  EXPECT_EQ(errno, ERANGE);
  ssize_t const typeSize = getxattr(file.c_str(), "user.BEOS:TYPE", nullptr, 0);
  ASSERT_GT(typeSize, 1);
  errno = 0;
  EXPECT_EQ(getxattr(file.c_str(), "user.BEOS:TYPE", small, size_t(typeSize - 1)), -1);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(Get(file, "BEOS:TYPE").size(), size_t(typeSize));

  for (const char* name : {"user.no-such", "user.BEOS:L:STD_ICON"}) {
    SCOPED_TRACE(name);
    std::string const path = std::string(name) == "user.no-such" ? file : mnt + "/Song 1";
    errno = 0;
    EXPECT_EQ(getxattr(path.c_str(), name, small, sizeof small), -1);
    EXPECT_EQ(errno, ENODATA);
  }
  errno = 0;
  EXPECT_NE(removexattr(file.c_str(), "user.no-such"), 0);
  EXPECT_EQ(errno, ENODATA);

  // A folder's type is read (though stat of it tells nothing).
  std::string const folderType("application/x-vnd.Be-directory\0", 31);
  EXPECT_EQ(getxattr((mnt + "/Song 1").c_str(), "user.BEOS:TYPE", nullptr, 0), 31);
  EXPECT_EQ(Get(mnt + "/Song 1", "BEOS:TYPE"), folderType);
  EXPECT_EQ(Get(mnt, "BEOS:TYPE"), folderType);
}

TEST_F(VolumeAttributesTest, IconsShowTheStateOfTheCopy) {
  EXPECT_EQ(Get(mnt, "BEOS:L:STD_ICON"),
            std::string(reinterpret_cast<const char*>(kLargeIcons(kOverlayVolume)), 1024));
  EXPECT_EQ(Get(mnt, "BEOS:M:STD_ICON"),
            std::string(reinterpret_cast<const char*>(kSmallIcons(kOverlayVolume)), 256));
  EXPECT_EQ(Get(mnt + "/Song 1", "BEOS:L:STD_ICON"), "");  // an ordinary folder has none

  std::string const file = mnt + "/notes.txt";
  std::string icon = Get(file, "BEOS:L:STD_ICON");
  ASSERT_EQ(icon.size(), 1024u);
  EXPECT_EQ(BadgePixel(icon), kLargeIcons(kOverlayRemote)[25 * 32 + 5]);
  EXPECT_EQ(Get(file, "BEOS:M:STD_ICON").size(), 256u);
  Shell("cat '" + file + "' >/dev/null");
  icon = Get(file, "BEOS:L:STD_ICON");
  EXPECT_EQ(BadgePixel(icon), kLargeIcons(kOverlayMirrored)[25 * 32 + 5]);

  // Made here and not yet sent: dirty.
  std::string const made = mnt + "/new.txt";
  int fd = open(made.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(BadgePixel(Get(made, "BEOS:L:STD_ICON")), kLargeIcons(kOverlayDirty)[25 * 32 + 5]);
  ASSERT_EQ(write(fd, "x", 1), 1);
  EXPECT_EQ(close(fd), 0);
  EXPECT_EQ(BadgePixel(Get(made, "BEOS:L:STD_ICON")), kLargeIcons(kOverlayMirrored)[25 * 32 + 5]);
  EXPECT_EQ(ReadAll(served / "new.txt"), "x");
}

}  // namespace
}  // namespace volume_attributes_test
}  // namespace mounttest
