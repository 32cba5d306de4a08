// Per-mount state in the settings folder, the MIME type table, and the
// options a mount's text gives the file system.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "remfold/server/Global.h"
#include "remfold/server/MimeTypeTable.h"
#include "remfold/server/Preferences.h"
#include "remfold/server/UsfsServer.h"
#include "tests/support/TempMachineRoot.h"

namespace settings_test {

namespace {

std::vector<Attribute> Attrs(std::initializer_list<std::pair<const char*, const char*>> list) {
  std::vector<Attribute> out;
  for (auto [name, data] : list) {
    out.emplace_back(name, 0x52415757);
    // strlen leaves the terminator out, so the data must be read back by its size.
    out.back().SetData(data, strlen(data));
  }
  return out;
}

// Joins the attributes in the order given, so a comparison checks their order, names and data at
// once.
std::string Names(const std::vector<Attribute>& attrs) {
  std::string s;
  for (const Attribute& a : attrs)
    s += std::string(a.GetName()) + "=" +
         std::string(static_cast<const char*>(a.GetData()), a.GetSize()) + ";";
  return s;
}

}  // namespace

TEST(RemfoldMountState, KeepsTheTrackersAttributesPerServerAndUser) {
  testsupport::TempMachineRoot root;
  ASSERT_TRUE(root.Make("remfold-state"));
  std::vector<Attribute> loaded;
  LoadMountState("ftp.example", "anna", &loaded);
  EXPECT_TRUE(loaded.empty()) << "a first mount restores nothing";
  std::string const file = root.Path("home/config/settings/remfold/ftp.example_anna");
  ASSERT_TRUE(std::filesystem::exists(file)) << "and leaves the empty file";
  EXPECT_EQ(std::filesystem::file_size(file), 0u);

  // Of three stored attributes two come back, in the order they were stored; the one without the
  // prefix sits in the middle, so leaving it out must not disturb its neighbours.
  StoreMountState("ftp.example", "anna",
                  Attrs({{"_trk/windframe", "frame"}, {"other", "x"}, {"_trk/columns", "cols"}}));
  // Stored before anna's state is loaded, so the check also shows that another user on the same
  // server does not overwrite it.
  StoreMountState("ftp.example", "bo", Attrs({{"_trk/windframe", "bo's"}}));
  loaded.clear();
  LoadMountState("ftp.example", "anna", &loaded);
  EXPECT_EQ(Names(loaded), "_trk/windframe=frame;_trk/columns=cols;") << "only _trk/ comes back";
  EXPECT_EQ(loaded[0].GetType(), 0x52415757);
  loaded.clear();
  LoadMountState("ftp.example", "bo", &loaded);
  EXPECT_EQ(Names(loaded), "_trk/windframe=bo's;");

  // Fewer attributes: the file is rewritten from its start, nothing stays.
  StoreMountState("ftp.example", "anna", Attrs({{"_trk/columns", "c"}}));
  loaded.clear();
  LoadMountState("ftp.example", "anna", &loaded);
  EXPECT_EQ(Names(loaded), "_trk/columns=c;");

  // A damaged file restores nothing and is no error.
  std::ofstream(file, std::ios::trunc) << "not a message";
  loaded.clear();
  LoadMountState("ftp.example", "anna", &loaded);
  EXPECT_TRUE(loaded.empty());

  // A host that names a path stays one file inside the folder.
  StoreMountState("../../etc", "x", Attrs({{"_trk/a", "b"}}));
  // The slashes of the host become underscores: ../../etc and user x give .._.._etc_x.
  EXPECT_TRUE(std::filesystem::exists(root.Path("home/config/settings/remfold/.._.._etc_x")));
  root.Remove();
}

namespace {

// The types cover the ways to an icon: audio/x-wav has its own, image/png has none but its
// supertype image does, application/x-vnd.app has one only through its preferred application, and
// text/plain has none at all. The fill values 1, 2 and 3 tell the sources apart.
class FakeDatabase : public MimeDatabase {
 public:
  std::vector<std::pair<std::string, std::vector<std::string>>> InstalledTypes() const override {
    return {{"text/plain", {"txt", "text"}}, {"text/x-readme", {"txt", "readme"}},
            {"audio/x-wav", {"wav"}},        {"image", {}},
            {"image/png", {"png"}},          {"application/x-vnd.app", {"app"}}};
  }
  bool GetIcon(const std::string& type, uint8 (*large)[1024], uint8 (*small)[256]) const override {
    // Counted before the type is looked at, so refused requests show up as well.
    ++asked;
    if (type != "image" && type != "audio/x-wav") return false;
    // 1024 and 256 bytes are icons of 32 by 32 and 16 by 16 pixels, one byte a pixel.
    memset(*large, type == "image" ? 1 : 2, 1024);
    memset(*small, type == "image" ? 1 : 2, 256);
    return true;
  }
  bool GetPreferredAppIcon(const std::string& type, uint8 (*large)[1024],
                           uint8 (*small)[256]) const override {
    if (type != "application/x-vnd.app") return false;
    memset(*large, 3, 1024);
    memset(*small, 3, 256);
    return true;
  }
  mutable int asked = 0;
};

}  // namespace

TEST(RemfoldMimeTypeTable, MapsExtensionsExactlyAndFetchesIconsOnce) {
  FakeDatabase db;
  MimeTypeTable table(&db);
  EXPECT_STREQ(table.TypeForExtension("wav"), "audio/x-wav");
  EXPECT_STREQ(table.TypeForExtension("WAV"), "application/octet-stream") << "case counts";
  EXPECT_STREQ(table.TypeForExtension("txt"), "text/plain") << "the first type keeps it";
  EXPECT_STREQ(table.TypeForExtension("nope"), "application/octet-stream");
  EXPECT_EQ(table.FindType(nullptr), nullptr);
  const char* unique = table.GetUniqueType("image/png");
  ASSERT_NE(unique, nullptr);
  EXPECT_EQ(unique, table.GetUniqueType("image/png")) << "the table's own copy";
  EXPECT_EQ(table.GetUniqueType("image/gif"), nullptr);

  uint8 small[256], large[1024];
  struct Case {
    const char* type;
    uint8 pixel;  // what the icon is filled with; 0 for the built-in pair
  } const cases[] = {
      {"audio/x-wav", 2}, {"image/png", 1}, {"application/x-vnd.app", 3}, {"text/plain", 0}};
  for (Case c : cases) {
    ASSERT_TRUE(table.GetSmallIcon(c.type, &small));
    ASSERT_TRUE(table.GetLargeIcon(c.type, &large));
    if (c.pixel != 0) {
      EXPECT_EQ(small[100], c.pixel) << c.type;
      EXPECT_EQ(large[500], c.pixel) << c.type;
    } else {
      EXPECT_EQ(small[0], 255) << "the default page stands on a transparent ground";
      // Row 16, column 16 of the 32 by 32 icon: 16 * 32 + 16 is byte 528.
      EXPECT_NE(large[16 * 32 + 16], 255) << "and has a page in its middle";
    }
  }
  // Both counters are noted after each type in cases has been asked for. A repeated request for
  // text/plain, for which the database had no icon, must not move either.
  int const fetches = table.IconFetches();
  int const asked = db.asked;
  ASSERT_TRUE(table.GetSmallIcon("text/plain", &small));
  EXPECT_EQ(table.IconFetches(), fetches);
  EXPECT_EQ(db.asked, asked) << "the default pair is kept too";
}

TEST(RemfoldMimeTypeTable, TheHostTableGivesTypesAndExtensions) {
  testsupport::TempMachineRoot root;
  ASSERT_TRUE(root.Make("remfold-mime"));
  // The last line has neither a slash nor an extension and yields no type, while the good lines
  // before it still count.
  root.WriteFile("mime.types", "# comment\naudio/x-wav wav\ntext/plain txt text\nbroken\n");
  HostMimeDatabase db(root.Path("mime.types"));
  MimeTypeTable table(&db);
  EXPECT_STREQ(table.TypeForExtension("text"), "text/plain");
  EXPECT_NE(table.GetUniqueType("audio/x-wav"), nullptr);
  EXPECT_EQ(table.GetUniqueType("broken"), nullptr);
  uint8 icon[256];
  EXPECT_TRUE(Global::Instance()->GetSmallIcon("audio/x-wav", &icon));
  root.Remove();
}

TEST(RemfoldMountOptions, TheTableWithItsDefaults) {
  MountParameters defaults;
  ParseMountOptions("", &defaults);
  EXPECT_EQ(defaults.cacheSize, 10);
  EXPECT_TRUE(defaults.deleteCache);
  EXPECT_EQ(defaults.port, 21);
  EXPECT_TRUE(defaults.rfcConform);
  EXPECT_EQ(defaults.encoding, -1);
  EXPECT_EQ(defaults.volume, "");

  MountParameters p;
  // The text mixes good and bad values. cachesize=abc is no number and leaves the default 10,
  // rfcconform=falsely turns the option off although it is not exactly false, and unknown is
  // passed over. For amigapartitions the C literal stands for a, three backslashes, a space and b:
  // the first two backslashes give one, and the third escapes the space, which would otherwise end
  // the value.
  ParseMountOptions(
      "volume=//export port=2121 cachesize=abc deletecache=TRUE rfcconform=falsely verbose=2 "
      "passiveconnection=false encoding=3 amigapartitions=a\\\\\\ b unknown=1",
      &p);
  EXPECT_EQ(p.port, 2121);
  EXPECT_EQ(p.cacheSize, 10);
  EXPECT_TRUE(p.deleteCache);
  EXPECT_FALSE(p.rfcConform);
  EXPECT_EQ(p.verbose, 2);
  EXPECT_FALSE(p.passiveConnection);
  EXPECT_EQ(p.encoding, 3);
  EXPECT_EQ(p.volume, "//export");
  EXPECT_EQ(p.amigaPartitions, "a\\ b") << "unescaped once; the setter unescapes again";

  MountParameters q;
  // The text ends in a lone backslash with nothing to escape, and the volume keeps its empty
  // default.
  ParseMountOptions("volume=bad\\", &q);
  EXPECT_EQ(q.volume, "");
}

}  // namespace settings_test
