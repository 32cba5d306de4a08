// Directory entries and long names in a detached folder, and the volume's
// cache of folders on a mounted image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "tests/support/FatFixture.h"

namespace {

// Exercises directory entries at three levels: a single zeroed entry, a Directory built with a
// null volume, and a volume mounted from a generated image. The field tests write through the
// entry's setters and compare all 11 raw name bytes, so blank padding counts too. The long-name
// tests create entries with CreateLFNEntry and count the extra slots that hold pieces of the name.
// The cache test depends on its order of steps, because a lookup changes which folder is oldest.
DirEntry Blank() {
  DirEntry e;
  std::memset(static_cast<void*>(&e), 0, sizeof e);
  return e;
}

// The field has no dot and its length is given explicitly: 8 name bytes run straight into 3
// extension bytes, as in "TAKE    SND".
std::string Field(DirEntry const& e) { return std::string(e.Name(), 11); }

// Names split at the first dot and are cut to fit: "a.b.c" gives "A" and "B.C",
// "verylongname.extension" gives "VERYLONG" and "EXT". The two dot names stay whole instead.
TEST(DirEntryFields, PatternAndFilename) {
  struct Case {
    char const* pattern;
    char const* field;
    char const* shown;
  } const cases[] = {
      {"..", "..         ", ".."},
      {".", ".          ", "."},
      {"song.wav", "SONG    WAV", "SONG.WAV"},
      {"NOEXT", "NOEXT      ", "NOEXT"},
      {"verylongname.extension", "VERYLONGEXT", "VERYLONG.EXT"},
      {"a.b.c", "A       B.C", "A.B.C"},
  };
  for (Case const& c : cases) {
    DirEntry e = Blank();
    e.Pattern(c.pattern);
    EXPECT_EQ(Field(e), c.field) << c.pattern;
    char out[13];
    e.MakeFilename(out);
    EXPECT_STREQ(out, c.shown) << c.pattern;
  }
  DirEntry e = Blank();
  e.Name("take");
  e.Ext(".snd");
  EXPECT_EQ(Field(e), "TAKE    SND");
  e.DateTime(0x5A8F7BDE);
  // The high half holds the date: 0x5A8F >> 9 is 45, returned without a base year added. The low
  // five bits of the other half count two-second steps.
  EXPECT_EQ(e.Year(), 0x5A8F >> 9);
  EXPECT_EQ(e.Second(), (0x7BDE & 0x1F) * 2);
  e.Extra(1, 0x12);
  EXPECT_TRUE(e.IsExtraUsed());
  e.ResetExtra();
  EXPECT_FALSE(e.IsExtraUsed());
}

TEST(DirEntryFields, SortBySizeDescendingThenName) {
  DirEntry entries[4];
  char const* names[4] = {"B", "A", "C", "D"};
  unsigned long const sizes[4] = {10, 10, 30, 5};
  DirEntry* items[4];
  for (int i = 0; i < 4; ++i) {
    entries[i] = Blank();
    entries[i].Pattern(names[i]);
    entries[i].Size(sizes[i]);
    items[i] = &entries[i];
  }
  // A negative key sorts downwards. Size decides first, so C (30) leads and D (5) ends; A and B
  // tie at 10 and the name key puts A ahead.
  int const keys[] = {-3, 1, 0};
  DirEntry::Sort(items, 4, keys);
  std::string order;
  for (DirEntry* e : items) order += e->Name()[0];
  EXPECT_EQ(order, "CABD");
}

class LongNames : public ::testing::Test {
 protected:
  int Pieces() {
    int n = 0;
    for (int i = 0; i < dir.EntryCount(); ++i)
      if (dir.Entry(i)->IsLongFilename()) ++n;
    return n;
  }
  std::string LongOf(DirEntry* e) {
    char shortName[13], longName[256];
    dir.MakeFileName(shortName, longName, dir.EntryIndex(e));
    return longName;
  }
  Directory dir{nullptr, "X:"};
};

// A piece holds 13 characters, so the last case, with 26 and a terminator, needs 27 places and a
// third piece.
TEST_F(LongNames, PiecesCountTheTerminator) {
  struct Case {
    char const* name;
    bool force;
    int pieces;
  } const cases[] = {
      {"SHORT.TXT", false, 0},
      {"SHORT.TXT", true, 1},
      {"thirteen.abc", false, 1},   // 12 characters and the terminator
      {"thirteen.abcd", false, 2},  // 13: the terminator needs a second piece
      {"twenty-six characters.text", false, 3},
  };
  for (Case const& c : cases) {
    Directory fresh(nullptr, "X:");
    DirEntry* e = fresh.CreateLFNEntry(c.name, nullptr, 0, c.force);
    ASSERT_NE(e, nullptr) << c.name;
    int pieces = 0;
    for (int i = 0; i < fresh.EntryCount(); ++i)
      if (fresh.Entry(i)->IsLongFilename()) ++pieces;
    EXPECT_EQ(pieces, c.pieces) << c.name;
    char shortName[13], longName[256];
    fresh.MakeFileName(shortName, longName, fresh.EntryIndex(e));
    EXPECT_STREQ(longName, c.pieces > 0 ? c.name : shortName) << c.name;
  }
}

TEST_F(LongNames, AliasesStayUniqueAndDeviceNamesGetNoPieces) {
  std::set<std::string> aliases;
  for (int i = 0; i < 14; ++i) {
    std::string const name = "Recording session " + std::to_string(i) + ".wav";
    // Entries pile up in one folder, so from the second name on "RECORDIN" is taken and a numbered
    // alias has to be found.
    DirEntry* e = dir.CreateLFNEntry(name.c_str(), "wav", 0, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(LongOf(e), name);
    std::string const alias = Field(*e);
    EXPECT_TRUE(aliases.insert(alias).second) << alias;
    if (i == 0) {
      EXPECT_EQ(alias, "RECORDINWAV");
    } else if (i <= 9) {
      EXPECT_EQ(alias, "RECORD~" + std::to_string(i) + "WAV");
    }
  }
  int const before = Pieces();
  DirEntry* con = dir.CreateLFNEntry("con", nullptr, 0, true);
  ASSERT_NE(con, nullptr);
  EXPECT_EQ(Pieces(), before);
  char out[16];
  EXPECT_EQ(dir.UniqueShortName("Recording session 99", "wav", out), 0);
  // The buffer holds the bare name without extension; padding it to 8 and adding "WAV" gives the
  // 11-byte form stored in the set.
  EXPECT_EQ(aliases.count(std::string(out) + std::string(8 - std::strlen(out), ' ') + "WAV"), 0u);
  // Names that could leave the folder are refused.
  for (char const* bad : {"..", ".", "a/b", "a\\b", "tab\there", ""})
    EXPECT_EQ(dir.CreateLFNEntry(bad, nullptr, 0, true), nullptr) << bad;
}

class DirectoryCacheTest : public fattest::FatTest {};

TEST_F(DirectoryCacheTest, OldestCleanFolderIsEvictedAndDirtyOnesStay) {
  std::string const image = MakeImage(16, 16 * 1024);
  std::vector<std::string> args = {"-i", image};
  for (int i = 0; i < 100; ++i) args.push_back("::D" + std::to_string(i));
  ASSERT_TRUE(Tool("/usr/bin/mmd", args).Succeeded());
  Fat32Volume* v = MountImage(image);
  ASSERT_NE(v, nullptr);
  auto look = [&](int i) { return v->IsFile(("\\D" + std::to_string(i) + "\\X").c_str(), 0); };
  for (int i = 0; i < 99; ++i) look(i);
  ASSERT_EQ(v->CachedDirCount(), 99);
  // The most recently used folder sits at index 0, so index 98 is D0. Its first cluster still
  // identifies it after eviction.
  unsigned long const oldest = v->CachedDir(98)->FirstCluster();
  look(5);  // a hit moves it to the front
  EXPECT_EQ(v->CachedDir(0)->FirstCluster(), v->FAT()->FirstCluster(v->FindFile("\\D5", 0x20)));
  look(99);
  EXPECT_EQ(v->CachedDirCount(), 99);
  for (int i = 0; i < 99; ++i) EXPECT_NE(v->CachedDir(i)->FirstCluster(), oldest);

  // Marks the folders dirty; the 0 is not a "false". With all 99 dirty none can make room, so D0,
  // evicted above, cannot be loaded again until Update has run.
  for (int i = 0; i < 99; ++i) v->CachedDir(i)->SetDirty(0);
  EXPECT_EQ(v->UncacheDir(v->CachedDir(3)->FirstCluster()), ERR_DIR_NOT_FOUND);
  DirMatch m;
  EXPECT_EQ(v->InitFindFirst(&m, "\\D0\\X", 0), ERR_TOO_MANY_DIRS);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(v->InitFindFirst(&m, "\\D0\\X", 0), 0);
  EXPECT_EQ(v->Unmount(1), 0);
  EXPECT_EQ(v->CachedDirCount(), 0);
  platform::RunResult r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace
