/*
 * Checks path text, host paths, attributes and MIME types against a real folder tree, with
 * expected results stated both in platform terms and in what the host file system holds. The path
 * tests build BPath objects from text and turn to the disk only where links must be followed. The
 * attribute tests share one four-byte file, take.wav, made afresh for each test, and write through
 * a node or node info object before looking at the raw extended attribute, or the other way round.
 * They are skipped where the temporary folder cannot hold user attributes.
 */
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "StorageFixture.h"
#include "platform/storage/Directory.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/Node.h"
#include "platform/storage/NodeType.h"
#include "platform/storage/Path.h"

// Each row joins dir and leaf and names the expected status, text and last component. Dots,
// doubled slashes and trailing slashes vanish from the text alone: "/boot" with "a/../../x" climbs
// over both a and boot and gives "/x". An absolute leaf is refused, while a relative dir stays
// relative.
TEST_F(StorageTest, PathTextLeafAndParent) {
  const struct {
    const char* dir;
    const char* leaf;
    status_t status;
    const char* path;
    const char* leafOut;
  } cases[] = {
      {"/boot/home/", nullptr, B_OK, "/boot/home", "home"},
      {"/boot", "config/settings", B_OK, "/boot/config/settings", "settings"},
      {"/boot//home/./x/../y", nullptr, B_OK, "/boot/home/y", "y"},
      {"/", nullptr, B_OK, "/", ""},
      {"/", "a/b", B_OK, "/a/b", "b"},
      {"rel", "x", B_OK, "rel/x", "x"},
      {"/boot/", "a//./b/", B_OK, "/boot/a/b", "b"},
      {"/boot", "a/../../x", B_OK, "/x", "x"},
      {"/boot", "/abs", B_BAD_VALUE, nullptr, nullptr},
      {"", nullptr, B_BAD_VALUE, nullptr, nullptr},
      {nullptr, "x", B_BAD_VALUE, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    BPath p(c.dir, c.leaf);
    EXPECT_EQ(p.InitCheck(), c.status) << (c.dir ? c.dir : "null");
    // A failed path has no text, so the row ends here before its null expectations reach the
    // string comparisons.
    if (c.path == nullptr) {
      EXPECT_EQ(p.Path(), nullptr);
      continue;
    }
    EXPECT_STREQ(p.Path(), c.path);
    EXPECT_STREQ(p.Leaf(), c.leafOut);
  }
  // The name is as long as the whole name buffer, which leaves no room for a terminator. The "+ 6"
  // below skips "/boot/", so the same name is also tried as a separate leaf.
  std::string longName = "/boot/" + std::string(B_FILE_NAME_LENGTH, 'n');
  EXPECT_EQ(BPath(longName.c_str()).InitCheck(), B_NAME_TOO_LONG);
  EXPECT_EQ(BPath("/boot", longName.c_str() + 6).InitCheck(), B_NAME_TOO_LONG);
  // Components of eight characters are each short enough, so only the total length can be the
  // reason for the failure.
  std::string longPath;
  while (longPath.size() < B_PATH_NAME_LENGTH) longPath += "/abcdefgh";
  EXPECT_EQ(BPath(longPath.c_str()).InitCheck(), B_NAME_TOO_LONG);

  BPath p("/boot/home/config");
  BPath parent;
  EXPECT_EQ(p.GetParent(&parent), B_OK);
  EXPECT_STREQ(parent.Path(), "/boot/home");
  EXPECT_EQ(BPath("/").GetParent(&parent), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(p.Append("settings/Morvu24_prefs"), B_OK);
  EXPECT_STREQ(p.Path(), "/boot/home/config/settings/Morvu24_prefs");
  // A refused Append must leave the earlier text in place, which the next line checks.
  EXPECT_EQ(p.Append("/x"), B_BAD_VALUE);
  EXPECT_STREQ(p.Path(), "/boot/home/config/settings/Morvu24_prefs");
  EXPECT_TRUE(p == "/boot/home/config/settings/Morvu24_prefs");
  EXPECT_EQ(p.HostPath(), Host("home/config/settings/Morvu24_prefs"));
}

TEST_F(StorageTest, NormalizedPathsFollowLinks) {
  std::filesystem::create_directories(Host("home/real"));
  // The link's target is relative, so it resolves beside the link, to home/real.
  ASSERT_EQ(symlink("real", Host("home/alias").c_str()), 0);
  BPath p("/boot/home/alias/new.txt", nullptr, true);
  ASSERT_EQ(p.InitCheck(), B_OK);
  EXPECT_STREQ(p.Path(), "/boot/home/real/new.txt");  // the leaf need not exist
  // Normalizing needs the leaf's folder to exist on disk; without it the same text is accepted
  // unchecked.
  EXPECT_EQ(BPath("/boot/none/x", nullptr, true).InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(BPath("/boot/none/x", nullptr, false).InitCheck(), B_OK);
}

class AttributeTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    MakeHostFile("take.wav", "RIFF");
    // A trial write is the test for support. Only ENOTSUP skips; another error lets the tests run
    // and fail visibly.
    if (setxattr(Host("take.wav").c_str(), "user.probe", "1", 1, 0) != 0 && errno == ENOTSUP)
      GTEST_SKIP() << "the temporary folder's file system has no user attributes";
    // The probe must go, since the tests below compare the complete list of attribute names.
    removexattr(Host("take.wav").c_str(), "user.probe");
  }
};

TEST_F(AttributeTest, AttributesAreTypedUserAttributes) {
  BNode node("/boot/take.wav");
  ASSERT_EQ(node.InitCheck(), B_OK);
  const type_code kInt32 = 0x4C4F4E47;   // 'LONG'
  const type_code kString = 0x43535452;  // 'CSTR'
  int32 value = 0x01020304;
  EXPECT_EQ(node.WriteAttr("Morvu:gain", kInt32, 0, &value, sizeof(value)), 4);

  // On the host: the type code, little-endian, then the data.
  unsigned char raw[16];
  // Eight bytes on the host are four of type code and four of data, although WriteAttr counted
  // only the data.
  ASSERT_EQ(getxattr(Host("take.wav").c_str(), "user.Morvu:gain", raw, sizeof(raw)), 8);
  // The low byte comes first, so 0x4C4F4E47 is stored as 47 4E 4F 4C, which reads "GNOL".
  EXPECT_EQ(memcmp(raw, "GNOL", 4), 0);
  EXPECT_EQ(memcmp(raw + 4, &value, 4), 0);

  attr_info info;
  EXPECT_EQ(node.GetAttrInfo("Morvu:gain", &info), B_OK);
  EXPECT_EQ(info.type, kInt32);
  EXPECT_EQ(info.size, 4);
  int32 back = 0;
  EXPECT_EQ(node.ReadAttr("Morvu:gain", kInt32, 0, &back, sizeof(back)), 4);
  EXPECT_EQ(back, value);
  // Reading exactly at the end gives zero bytes, not an error.
  EXPECT_EQ(node.ReadAttr("Morvu:gain", kInt32, 4, &back, sizeof(back)), 0);

  // Writing at an offset keeps what lies before; offset 0 replaces.
  EXPECT_EQ(node.WriteAttr("note", kString, 0, "hello world", 11), 11);
  // Offset 6 lies just after "hello ", so five bytes replace "world" and the size stays 11.
  EXPECT_EQ(node.WriteAttr("note", kString, 6, "there", 5), 5);
  char text[32] = {};
  EXPECT_EQ(node.ReadAttr("note", kString, 0, text, sizeof(text)), 11);
  EXPECT_STREQ(text, "hello there");
  EXPECT_EQ(node.WriteAttr("note", kString, 0, "hi", 2), 2);
  EXPECT_EQ(node.GetAttrInfo("note", &info), B_OK);
  EXPECT_EQ(info.size, 2);

  // A set is used because the host promises no order for attribute names.
  std::set<std::string> names;
  char name[B_ATTR_NAME_LENGTH];
  while (node.GetNextAttrName(name) == B_OK) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Morvu:gain", "note"}));
  EXPECT_EQ(node.RemoveAttr("note"), B_OK);
  EXPECT_EQ(node.RemoveAttr("note"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(node.ReadAttr("note", 0, 0, text, sizeof(text)), B_ENTRY_NOT_FOUND);
  // The first walk ran to its end, so the second needs a rewind to see anything.
  EXPECT_EQ(node.RewindAttrs(), B_OK);
  names.clear();
  while (node.GetNextAttrName(name) == B_OK) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"Morvu:gain"}));

  std::string tooLong(300, 'a');
  EXPECT_EQ(node.WriteAttr(tooLong.c_str(), 0, 0, "x", 1), B_NAME_TOO_LONG);
  EXPECT_EQ(node.WriteAttr("", 0, 0, "x", 1), B_BAD_VALUE);
}

TEST_F(AttributeTest, MimeTypeLivesInTheDesktopsAttribute) {
  // The file is open for reading only, yet setting its type must still work.
  BFile file("/boot/take.wav", B_READ_ONLY);
  BNodeInfo info(&file);
  ASSERT_EQ(info.InitCheck(), B_OK);
  char type[B_MIME_TYPE_LENGTH];
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(info.SetType("audio/x-wav"), B_OK);

  char raw[64] = {};
  // The host's value is the 11 characters without a terminator; the zeroed buffer supplies one for
  // the comparison. Through BEOS:TYPE the size is therefore 12.
  ASSERT_EQ(getxattr(Host("take.wav").c_str(), "user.mime_type", raw, sizeof(raw)), 11);
  EXPECT_STREQ(raw, "audio/x-wav");
  EXPECT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "audio/x-wav");

  // The same value as the platform's type attribute: text with its terminator.
  attr_info ai;
  EXPECT_EQ(file.GetAttrInfo("BEOS:TYPE", &ai), B_OK);
  EXPECT_EQ(ai.type, 0x4D494D53u);  // 'MIMS'
  EXPECT_EQ(ai.size, 12);
  char name[B_ATTR_NAME_LENGTH];
  ASSERT_EQ(file.GetNextAttrName(name), B_OK);
  EXPECT_STREQ(name, "BEOS:TYPE");

  // Set by a desktop tool, read here.
  ASSERT_EQ(setxattr(Host("take.wav").c_str(), "user.mime_type", "text/plain", 10, 0), 0);
  // The same info object must see the outside change, so the type cannot be remembered from the
  // earlier call.
  EXPECT_EQ(info.GetType(type), B_OK);
  EXPECT_STREQ(type, "text/plain");

  EXPECT_EQ(info.SetType(std::string(B_MIME_TYPE_LENGTH, 'x').c_str()), B_BAD_VALUE);
  // Setting an empty type removes it, so the next read finds no entry.
  EXPECT_EQ(info.SetType(""), B_OK);
  EXPECT_EQ(info.GetType(type), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(BNodeInfo(nullptr).InitCheck(), B_NO_INIT);
}

// The type of a node open for reading, open for its path only, or not open
// at all (read by the path) is the one BNodeInfo keeps.
TEST_F(AttributeTest, NodeTypeIsReadThroughEitherDescriptorOrThePath) {
  std::string const host = Host("take.wav");
  int const readable = ::open(host.c_str(), O_RDONLY | O_CLOEXEC);
  int const pathOnly = ::open(host.c_str(), O_PATH | O_CLOEXEC);
  ASSERT_GE(readable, 0);
  ASSERT_GE(pathOnly, 0);
  BFile file("/boot/take.wav", B_READ_ONLY);
  // The empty type comes first, which also shows that removing a type that is not there succeeds.
  for (const char* set : {"", "audio/x-wav"}) {
    ASSERT_EQ(BNodeInfo(&file).SetType(set), B_OK);
    // Linux refuses attribute reads on an O_PATH descriptor, and -1 is no descriptor at all, so
    // both must get their answer by another route than the readable one.
    for (int fd : {readable, pathOnly, -1}) {
      char type[B_MIME_TYPE_LENGTH] = "";
      if (set[0] == '\0') {
        EXPECT_EQ(get_node_type(fd, host.c_str(), type), B_ENTRY_NOT_FOUND) << fd;
      } else {
        EXPECT_EQ(get_node_type(fd, host.c_str(), type), B_OK) << fd;
        EXPECT_STREQ(type, set) << fd;
      }
    }
  }
  ::close(readable);
  ::close(pathOnly);
}

TEST_F(AttributeTest, NodesOfUnreadableFilesStillServeAttributesAndStat) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
  // Mode 0200 leaves the owner write permission only. Stat needs no read permission on the file
  // itself, and setting a user attribute needs only write permission.
  ASSERT_EQ(chmod(Host("take.wav").c_str(), 0200), 0);
  BNode node("/boot/take.wav");
  ASSERT_EQ(node.InitCheck(), B_OK);
  off_t size = 0;
  EXPECT_EQ(node.GetSize(&size), B_OK);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(node.WriteAttr("a", 0, 0, "x", 1), 1);
}
