// Wildcard matching with attribute masks over a folder of the audio volume.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "platform/kernel/Errors.h"

namespace {

// Checks name matching from the bottom up: the static text matcher, the splitting of a pattern
// into fields, searches over a folder held in memory, and a separate cursor over an HFS listing.
// The fixture turns Slot rows into entries in order, and a long name takes no entry of its own, so
// a row's position is the index the cursor test compares with; moving a row shifts those indexes.
// A DirMatch keeps pattern, mask and cursor between calls, and its last constructor argument
// chooses between short fields and long names.
struct Slot {
  char const* name;  // NAME.EXT, or raw bytes for the special slots
  unsigned char attributes;
  char const* longName;
};

// A folder: ".", "..", files and a folder, an erased and a long-name slot
// whose bytes would match "*.*".
class DirMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Slot const slots[] = {
        {".", DirEntry::kSubdir, nullptr},
        {"..", DirEntry::kSubdir, nullptr},
        {"PROJ1.TXT", 0, "Project One.txt"},
        {"SONG.SND", DirEntry::kArchive, nullptr},
        {"ERASED.SND", 0, nullptr},  // erased below
        {"LFN.SND", DirEntry::kLongName, nullptr},
        {"PROJ22.TXT", DirEntry::kReadOnly, nullptr},
        {"AUDIO", DirEntry::kSubdir, nullptr},
        {"SECRET.SND", DirEntry::kHidden, nullptr},
        {"PROJ", 0, nullptr},
        {"TAKE01.SND", 0, "take01.snd"},
    };
    for (Slot const& s : slots) {
      DirEntry* e = dir.AddEntry();
      // The dot names go straight into the blank-filled 11-byte field, without a terminator.
      if (std::strcmp(s.name, ".") == 0 || std::strcmp(s.name, "..") == 0) {
        std::memset(const_cast<char*>(e->Name()), ' ', 11);
        std::memcpy(const_cast<char*>(e->Name()), s.name, std::strlen(s.name));
      } else {
        e->SetFilename(s.name);
      }
      e->Attributes(s.attributes);
      if (s.longName != nullptr) dir.LongName(dir.EntryCount() - 1, s.longName);
    }
    // Index 4 is ERASED.SND. The mark replaces its first name byte, so it has to come after
    // SetFilename; the other bytes still look like a match for "*.SND".
    const_cast<char*>(dir.Entry(4)->Name())[0] = static_cast<char>(DirEntry::kErased);
  }

  std::vector<std::string> All(DirMatch& m) {
    std::vector<std::string> out;
    // The 0 turns wrapping off. With 1, FindNext would return to the first match and the loop
    // would not end.
    for (DirEntry* e = m.FindFirst(0); e != nullptr; e = m.FindNext(0)) {
      char name[13];
      e->MakeFilename(name);
      out.push_back(name);
    }
    return out;
  }

  Directory dir{nullptr, "0:\\AUDIO"};
};

using Names = std::vector<std::string>;

// A star ends at the first character that fits what follows it: for "A*C" in "ABCBC" it stops at
// the first C, "BC" is left over and the match fails. "?" refuses a blank, and ".*" may match
// nothing, as "PROJECT" shows.
TEST(DirMatchText, WildcardsFollowTheShortestStarAndCaseInsensitiveRules) {
  struct Case {
    char const* pattern;
    char const* text;
    bool match;
  } const cases[] = {
      {"*.SND", "take01.snd", true},
      {"*.SND", "take01.wav", false},
      {"PROJ*.*", "PROJECT.TXT", true},
      {"PROJ*.*", "PROJECT", true},
      {"proj*.txt", "PROJ1.TXT", true},
      {"??????.SND", "TAKE01.SND", true},
      {"??????.SND", "TAKE1.SND", false},
      {"*.*", "anything", true},
      {"*", "", true},
      {"A?C", "A C", false},
      {"A*C", "ABCBC", false},
      {"A*C", "ABBC", true},
      {"A*B.X", "AXB.Y", false},
      {"ABC.*", "ABD", false},
      {"ABC", "ABC", true},
      {"ABC", "ABCD", false},
      {"ABCD", "ABC", false},
      // No backtracking: the star stops at the first "B".
      {"A*BC", "ABXBC", false},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
    EXPECT_EQ(DirMatch::IsMatch(c.pattern, static_cast<int>(std::strlen(c.pattern)), c.text,
                                static_cast<int>(std::strlen(c.text))),
              c.match);
  }
}

// Cutting is not an error: "LONGERNAME.WAVE" returns 0 with "LONGERNA" and "WAV", while LongName
// keeps the text as typed, in its own case.
TEST(DirMatchFields, PatternsSplitIntoBlankPaddedUpperCaseFields) {
  struct Case {
    char const* pattern;
    char const* name;
    char const* ext;
    bool wild;
  } const cases[] = {
      {"*.*", "*       ", "*  ", true},    {"take01.snd", "TAKE01  ", "SND", false},
      {"PROJ", "PROJ    ", "   ", false},  {"LONGERNAME.WAVE", "LONGERNA", "WAV", false},
      {"..", "..      ", "   ", false},    {"a.b.c", "A       ", "B.C", false},
      {"PROJ??", "PROJ??  ", "   ", true},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.pattern);
    DirMatch m;
    EXPECT_EQ(m.Pattern(c.pattern), 0);
    EXPECT_EQ(std::string(m.Name(), 8), c.name);
    EXPECT_EQ(std::string(m.Ext(), 3), c.ext);
    EXPECT_STREQ(m.LongName(), c.pattern);
    EXPECT_EQ(m.IsWildMatch(), c.wild);
  }
  // The extension's leading dot is left out of the field but appears once in the joined long name.
  DirMatch m(nullptr, "take", ".snd", 0, false);
  EXPECT_EQ(std::string(m.Name(), 8), "TAKE    ");
  EXPECT_EQ(std::string(m.Ext(), 3), "SND");
  EXPECT_STREQ(m.LongName(), "take.snd");
}

// The long name holds 256 characters. A longer text reports an error but still fills the short
// fields. 256 B's just fit, so adding ".X" fails while the extension field becomes "X".
TEST(DirMatchFields, TextsTooLongForTheLongNameAreAClearStatus) {
  std::string const longText(300, 'A');
  DirMatch m;
  EXPECT_EQ(m.Pattern(longText.c_str()), B_NAME_TOO_LONG);
  EXPECT_EQ(std::strlen(m.LongName()), 256u);
  EXPECT_EQ(std::string(m.Name(), 8), "AAAAAAAA");
  EXPECT_EQ(m.Name(std::string(256, 'B').c_str()), 0);
  EXPECT_EQ(m.Ext(".X"), B_NAME_TOO_LONG);
  EXPECT_EQ(std::string(m.Ext(), 3), "X  ");
}

// Name and extension fields must both match. A mask of 0 filters nothing, so the hidden file and
// the folder appear; a single attribute bit keeps only entries that have it. kBrowse leaves out
// the hidden SECRET.SND. The dot entries are not found even by "..".
TEST_F(DirMatchTest, ShortNamesSkipDotsEmptyAndLongNameSlots) {
  struct Case {
    char const* pattern;
    unsigned char mask;
    Names expected;
  } const cases[] = {
      {"*.*",
       0,
       {"PROJ1.TXT", "SONG.SND", "PROJ22.TXT", "AUDIO", "SECRET.SND", "PROJ", "TAKE01.SND"}},
      {"*.snd", 0, {"SONG.SND", "SECRET.SND", "TAKE01.SND"}},
      {"proj*.txt", 0, {"PROJ1.TXT", "PROJ22.TXT"}},
      // No dot: a blank extension, so only entries without one.
      {"*", 0, {"AUDIO", "PROJ"}},
      // "?" does not take the blank padding.
      {"PROJ??", 0, {}},
      {"PROJ?", 0, {}},
      {"PROJ??.TXT", 0, {"PROJ22.TXT"}},
      {"*.*", DirMatch::kSubdir, {"AUDIO"}},
      {"*.*", DirMatch::kReadOnly, {"PROJ22.TXT"}},
      {"*.*", DirMatch::kHidden, {"SECRET.SND"}},
      {"*.*", DirMatch::kArchive, {"SONG.SND"}},
      {"*.*", DirMatch::kNormal | DirMatch::kReadOnly, {"PROJ22.TXT"}},
      {"*.SND", DirMatch::kBrowse, {"SONG.SND", "TAKE01.SND"}},
      {"..", 0, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.pattern);
    DirMatch m(&dir, c.pattern, c.mask, false);
    EXPECT_EQ(All(m), c.expected);
  }
}

// Entries without a long name are matched by their short one, so SONG.SND is found. Results are
// listed by short name: "project*.*" matches "Project One.txt" and yields PROJ1.TXT.
TEST_F(DirMatchTest, LongNamesMatchTheWholePattern) {
  struct Case {
    char const* pattern;
    Names expected;
  } const cases[] = {
      {"project*.*", {"PROJ1.TXT"}},
      {"*.snd", {"SONG.SND", "SECRET.SND", "TAKE01.SND"}},
      {"??????.SND", {"SECRET.SND", "TAKE01.SND"}},
      {"?????.SND", {}},
      {"PROJ*.*", {"PROJ1.TXT", "PROJ22.TXT"}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.pattern);
    DirMatch m(&dir, c.pattern, 0, true);
    EXPECT_EQ(All(m), c.expected);
  }
}

TEST_F(DirMatchTest, CursorWrapsOnlyWhenAskedAndStepsBack) {
  DirMatch m(&dir, "*.SND", 0, false);
  EXPECT_EQ(m.Entry(0), nullptr);
  DirEntry* first = m.FindFirst(0);
  ASSERT_EQ(first, dir.Entry(3));
  EXPECT_EQ(m.FindNext(0), dir.Entry(8));
  EXPECT_EQ(m.FindNext(0), dir.Entry(10));
  EXPECT_EQ(m.Entry(1), dir.Entry(10));
  EXPECT_EQ(m.FindNext(0), nullptr);
  EXPECT_EQ(m.FindNext(1), first);  // wraps to the first match
  // A failed step back leaves the cursor on entry 3, so the next two calls reach 8 and 10, and
  // FindPrev then returns 8.
  EXPECT_EQ(m.FindPrev(0), nullptr);
  m.FindNext(0);
  m.FindNext(0);
  EXPECT_EQ(m.FindPrev(0), dir.Entry(8));
  EXPECT_EQ(m.FindNext(0), dir.Entry(10));  // continues from the entry found last

  char shortName[13];
  char longName[256];
  m.GetFileName(shortName, longName);
  EXPECT_STREQ(shortName, "TAKE01.SND");
  EXPECT_STREQ(longName, "take01.snd");
  char path[256];
  // The path joins the folder's own path and the short name, not the long one.
  EXPECT_EQ(m.GetPathName(path), 0);
  EXPECT_STREQ(path, "0:\\AUDIO\\TAKE01.SND");

  DirMatch none(&dir, "*.XYZ", 0, false);
  // Even with wrapping on, a search without any match has to end with null, as does one without a
  // folder.
  EXPECT_EQ(none.FindFirst(1), nullptr);
  DirMatch noFolder;
  EXPECT_EQ(noFolder.FindFirst(1), nullptr);
}

}  // namespace

namespace {

// Unlike the folder cursor, this one really moves beyond the list: after FindNext returns null at
// the end, FindPrev gives the last item, "Song 2", rather than the one before it. Items come back
// in the order they were added, and names without a dot are returned although the pattern is
// "*.*".
TEST(HFSDirMatch, WalksTheListingTheVolumeFilled) {
  HFSDirMatch m;
  EXPECT_STREQ(m.LongName(), "*.*");
  EXPECT_EQ(m.FindFirst(0), nullptr);  // empty listing
  EXPECT_EQ(m.FindNext(0), nullptr);
  EXPECT_EQ(m.FindPrev(0), nullptr);
  for (char const* n : {"Song 1", "Folder", "Song 2"})
    m.List().addToTail(new HFSDirEntry(n, std::strcmp(n, "Folder") == 0, 0));
  HFSDirEntry* first = m.FindFirst(0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->Name(), "Song 1");
  HFSDirEntry* folder = m.FindNext(0);
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder->Name(), "Folder");
  EXPECT_TRUE(folder->IsDirectory());
  EXPECT_STREQ(m.FindNext(0)->Name(), "Song 2");
  EXPECT_EQ(m.FindNext(0), nullptr);  // past the end
  EXPECT_STREQ(m.FindPrev(0)->Name(), "Song 2");
  EXPECT_STREQ(m.FindPrev(0)->Name(), "Folder");
  EXPECT_STREQ(m.FindPrev(0)->Name(), "Song 1");
  EXPECT_EQ(m.FindPrev(0), nullptr);               // before the head
  EXPECT_STREQ(m.FindFirst(0)->Name(), "Song 1");  // restarts
}

}  // namespace
