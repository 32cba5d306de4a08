// Project entries, the project list and the flat-name array: names and
// version suffixes, numbering, sorting, merging and both record forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ErrorCodes.h"
#include "model/ControllerHooks.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "tests/support/ModelFixture.h"

namespace project_array_test {

namespace {

using modeltest::ModelTest;
using modeltest::TextFile;
using modeltest::WordAt;

// The raw 17 bytes of a name.
std::string Raw(Project const& p) { return std::string(p.Name(), Project::kNameSize); }

// An entry counts as defined once its time is nonzero, with or without a name, so the time passed
// here is what takes the number out of the free ones. GetProject hands out the list's own entry,
// so the setters change the list directly.
void Define(ProjectArray* list, int number, char const* name, unsigned long time) {
  Project* p = list->GetProject(number);
  p->Name(name);
  p->Time(time);
}

// A name field holds at most 16 characters, a zero, and blanks up to its 17th byte. "MIX" becomes
// 3 characters, the zero and 13 blanks. A text that starts with 16 blanks clears the whole field
// to zeros instead, while three blanks are kept as an ordinary short name.
TEST(Project, NameCopyRule) {
  struct Case {
    std::string text;
    std::string raw;  // the 17 bytes afterwards
  } const cases[] = {
      {std::string(16, ' '), std::string(17, '\0')},
      {std::string(20, ' '), std::string(17, '\0')},
      {"   ", std::string("   ") + '\0' + std::string(13, ' ')},
      {"ABCDEFGHIJKLMNOPQRS", std::string("ABCDEFGHIJKLMNOP") + '\0'},
      {"MIX", std::string("MIX") + '\0' + std::string(13, ' ')},
      {"", std::string(1, '\0') + std::string(16, ' ')},
  };
  for (Case const& c : cases) {
    Project p;
    p.Name(c.text.c_str());
    // The raw bytes are compared because the ones behind the terminating zero matter too: the
    // version suffix can be stored there, where a C string comparison would not see it.
    EXPECT_EQ(Raw(p), c.raw) << "'" << c.text << "'";
  }
  Project p;
  // The reel name is cut to 8 characters. A null reel or version pointer means "leave as it is",
  // which the later call with two nulls shows: the reel from here survives the change of name.
  p.Name("SONG", "REEL-NAME-TOO-LONG", nullptr);
  p.ReelVersion("TAKE 2");
  EXPECT_STREQ(p.Reel(), "REEL-NAM");
  EXPECT_STREQ(p.ReelVersion(), "TAKE 2");
  p.Name("SONG2", nullptr, nullptr);
  EXPECT_STREQ(p.Reel(), "REEL-NAM");
}

// The version occupies bytes 13 to 15 of the name: V and two digits, a dash standing in for a
// missing first digit. Version 1 is written as three blanks, so a name without a suffix and a name
// at version 1 are the same thing.
TEST(Project, VersionSuffix) {
  struct Case {
    int version;
    char const* suffix;
    int readBack;
  } const cases[] = {{1, "   ", 1}, {7, "V-7", 7}, {12, "V12", 12}, {99, "V99", 99}};
  for (Case const& c : cases) {
    Project p;
    // The name fills all 16 characters, XYZ lying exactly where the suffix goes. Setting version 1
    // must therefore blank out three bytes and not merely skip the writing.
    p.Name("DRUMS        XYZ");
    p.Version(c.version);
    EXPECT_EQ(std::string(p.Name() + 13, 3), c.suffix) << c.version;
    EXPECT_EQ(p.Name()[16], '\0');
    EXPECT_EQ(p.Version(), c.readBack);
  }
  Project p;
  p.Name("DRUMS        V-7");
  p.Version(100);  // no room: nothing changes
  EXPECT_STREQ(p.Name(), "DRUMS        V-7");
  // Reading is lenient: whatever is not V followed by a number answers 1, be it a wrong letter as
  // here or a V without digits as below.
  p.Name("DRUMS        X12");
  EXPECT_EQ(p.Version(), 1);
  p.Name("DRUMS        V--");
  EXPECT_EQ(p.Version(), 1);
  p.Name("SHORT");  // the suffix is stored beyond the name's end
  p.Version(5);
  EXPECT_STREQ(p.Name(), "SHORT");
  // SHORT ends at byte 5 and the suffix starts at byte 13, so the text looks unchanged while
  // Version reads its bytes directly, past the terminating zero.
  EXPECT_EQ(p.Version(), 5);

  // 13 base characters and a zero. A full-length base keeps its trailing blanks, but a name that
  // ends earlier is copied only up to its own end, so DRUMS comes back in two different forms
  // here.
  char base[14];
  p.Name("DRUMS        V-3");
  p.GetBaseName(base);
  EXPECT_STREQ(base, "DRUMS        ");
  p.Name("DRUMS");
  p.GetBaseName(base);
  EXPECT_STREQ(base, "DRUMS");
}

// The comparison covers the 13 base characters. For an entry with a blank base, both the empty
// string and 13 blanks match, even when a version suffix follows, but two blanks do not.
TEST(Project, IsBaseName) {
  Project p;
  EXPECT_TRUE(p.IsBaseName(""));
  EXPECT_TRUE(p.IsBaseName("             "));
  EXPECT_FALSE(p.IsBaseName("  "));
  p.Name("             V-2");
  EXPECT_TRUE(p.IsBaseName(""));
  p.Name("MIX          V-2");
  EXPECT_TRUE(p.IsBaseName("MIX          "));
  // A suffix in the argument is ignored, so a full name can be passed to ask whether two entries
  // belong to one group. The blanks that pad the base do count: plain MIX fails below.
  EXPECT_TRUE(p.IsBaseName("MIX          V-5"));
  EXPECT_FALSE(p.IsBaseName("MIX"));
  EXPECT_FALSE(p.IsBaseName(""));
}

// Reset frees the entry by clearing its name, time and error count, but the selection flag and the
// old index outlive it. Code that reuses an entry has to clear those two separately.
TEST(Project, ResetAndMarks) {
  Project p;
  p.Name("ANYTHING", "R", "V");
  p.Time(5);
  p.SelectedFlag(1);
  p.OldIndex(7);
  p.ErrorCount(3);
  p.AddErrorCount(2);
  EXPECT_EQ(p.ErrorCount(), 5);
  p.Reset();
  EXPECT_FALSE(p.IsDefined());
  EXPECT_FALSE(p.IsNamed());
  EXPECT_EQ(p.ErrorCount(), 0);
  EXPECT_EQ(p.SelectedFlag(), 1);
  EXPECT_EQ(p.OldIndex(), 7);
  // Marking gives the entry a time as well as a name, since it counts as defined right after a
  // Reset that had freed it.
  p.MarkUnknown();
  EXPECT_STREQ(p.Name(), "UNKNOWN");
  EXPECT_TRUE(p.IsDefined());
  // These 17 characters are first cut to 16. EMPTY then overwrites bytes 11 to 15, leaving the 11
  // characters LONG PROJEC in front of it.
  p.Name("LONG PROJECT NAME");
  p.MarkEmpty();
  EXPECT_STREQ(p.Name(), "LONG PROJECEMPTY");
  // With a short name the gap up to byte 11 has to be filled with blanks, including the old
  // terminating zero at byte 2; otherwise the name would still read as AB.
  p.Name("AB");
  p.MarkEmpty();
  EXPECT_STREQ(p.Name(), "AB         EMPTY");
}

// On an empty list the first and the last defined project both answer 1, not 0. Only
// DefinedProjects tells an empty list from one that uses number 1 alone.
TEST(ProjectArray, NumbersInUseAndFree) {
  ProjectArray list;
  EXPECT_EQ(list.FirstDefinedProject(), 1);
  EXPECT_EQ(list.LastDefinedProject(), 1);
  EXPECT_EQ(list.DefinedProjects(), 0);
  for (int n = 1; n <= 3; n++) Define(&list, n, "P", 100 + n);
  EXPECT_EQ(list.LastDefinedProject(), 3);
  EXPECT_EQ(list.FirstDefinedProject(), 1);
  EXPECT_EQ(list.LastFreeProject(), 999);
  // With 1 to 3 in use, a search from 1 finds 4. The starts -1, 0 and 2000 lie outside the list
  // and find the same number as a search from the beginning.
  EXPECT_EQ(list.NextFreeProject(1), 4);
  EXPECT_EQ(list.NextFreeProject(-1), 4);
  EXPECT_EQ(list.NextFreeProject(0), 4);
  EXPECT_EQ(list.NextFreeProject(2000), 4);
  Define(&list, 999, "LAST", 1);
  EXPECT_EQ(list.LastFreeProject(), 998);
  // From a given number the search runs up to 999 only.
  EXPECT_EQ(list.NextFreeProject(999), 0);
  // The starting number is itself a candidate: 998 is free, so it is its own answer.
  EXPECT_EQ(list.NextFreeProject(998), 998);
  list.GetProject(7)->SelectedFlag(1);
  list.GetProject(9)->SelectedFlag(1);
  list.GetProject(0)->SelectedFlag(1);  // entry 0 does not count
  EXPECT_EQ(list.SelectedCount(), 2);
  list.ResetSelected();
  EXPECT_EQ(list.SelectedCount(), 0);
  // A number outside the list answers the unused entry 0.
  EXPECT_EQ(list.GetProject(1000), list.GetProject(0));
}

// With NewProjectNumber set to 1, a search from -1 begins at the current project, runs up to 999
// and then wraps to 1. Here 500 to 999 are used, so the answers are 1 and, once that is taken, 2.
// A full list answers 0.
TEST(ProjectArray, NextFreeFromTheCurrentProject) {
  ProjectArray list;
  Prefs prefs;
  prefs.NewProjectNumber(1);
  prefs.CurProject(500);
  for (int n = 500; n <= 999; n++) Define(&list, n, "P", 1);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 1);
  Define(&list, 1, "P", 1);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 2);
  for (int n = 1; n < 500; n++) Define(&list, n, "P", 1);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 0);
  // Starting at 1 the search still ends.
  prefs.CurProject(1);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 0);
  // With the preference at 0 the search still covers the whole list. Clearing the time alone is
  // enough to free number 250, although its name is still there.
  prefs.NewProjectNumber(0);
  list.GetProject(250)->Time(0);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 250);
}

// Linked units that hold some numbers already: here 4 and 5 are used on a
// slave and 6 on this unit, so the first number free on all of them is 7.
int SlaveHolds4And5(int n) { return n == 4 || n == 5 ? 6 : n; }
// A slave with nothing free from the number asked on.
int SlaveFull(int n) { return n >= 3 ? 1000 : n; }
// A slave with 1 to 9 used, asked while the search wraps below the current project.
int SlaveHoldsBelow10(int n) { return n < 10 ? 10 : n; }

TEST(ProjectArray, NextFreeIsFreeOnEveryLinkedUnit) {
  ProjectArray list;
  for (int n = 1; n <= 3; n++) Define(&list, n, "P", 1);
  Define(&list, 6, "P", 1);
  ControllerHooks hooks;
  hooks.nextLinkedProject = &SlaveHolds4And5;
  // The hooks are kept by pointer: the later assignments to nextLinkedProject take effect without
  // another call. Since the object is a local, it has to be taken out again before the test
  // returns.
  SetControllerHooks(&hooks);
  EXPECT_EQ(list.NextFreeProject(-1, nullptr), 7);
  EXPECT_EQ(list.NextFreeProject(10, nullptr), 10);
  // For 3 and above this slave answers 1000, which is past the last number and means that it has
  // nothing free. The search must then report 0 and not pass the 1000 on.
  hooks.nextLinkedProject = &SlaveFull;
  EXPECT_EQ(list.NextFreeProject(-1, nullptr), 0);
  // From the current project 500 (defined up to 999) the search wraps to 1;
  // the slave's answer 10 lies past 500 no more, so 10 it is. Past the
  // current project it would have been searched already: none is free.
  Prefs prefs;
  prefs.NewProjectNumber(1);
  prefs.CurProject(500);
  for (int n = 500; n <= 999; n++) Define(&list, n, "P", 1);
  hooks.nextLinkedProject = &SlaveHoldsBelow10;
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 10);
  // Now 8 to 999 are used here. After the wrap this unit offers 4, the slave moves that to 10, and
  // 10 is not below the current project 8, so the search ends with 0.
  prefs.CurProject(8);
  for (int n = 8; n <= 499; n++) Define(&list, n, "P", 1);
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 0);
  SetControllerHooks(nullptr);
  // Without hooks the slave's numbers no longer matter: this unit has 4, 5 and 7 free, and the
  // lowest wins.
  EXPECT_EQ(list.NextFreeProject(-1, &prefs), 4) << "alone, only this unit's list counts";
}

// The entries are entered out of order and with gaps, so that grouping, comparison and renumbering
// cannot succeed by leaving things where they are. A group is the set of entries with the same 13
// base characters.
TEST(ProjectArray, GroupsAndSortOrder) {
  ProjectArray list;
  Define(&list, 1, "SONG         V-4", 10);
  Define(&list, 2, "", 30);  // defined, no name
  Define(&list, 4, "MIX          V-5", 20);
  Define(&list, 6, "", 5);
  Define(&list, 7, "MIX          V-2", 40);
  Define(&list, 8, "TAKE", 50);
  Define(&list, 9, "SONG         V-3", 60);
  EXPECT_EQ(list.GroupCount("MIX          "), 2);
  EXPECT_EQ(list.MaxGroupVersion("MIX          "), 5);
  // No group answers 0, which differs from the 1 that a lone name without a suffix has.
  EXPECT_EQ(list.MaxGroupVersion("NONE"), 0);

  Project const* a = list.GetProject(7);
  Project const* b = list.GetProject(4);
  // Entry 7 stands later in the list and is newer than entry 4 (time 40 against 20), yet it sorts
  // first: within one base the version decides, 2 before 5.
  EXPECT_LT(ProjectArray::CompareProjects(a, b), 0);  // one base, version order
  // Named entries come before unnamed ones, whatever their times.
  EXPECT_LT(ProjectArray::CompareProjects(list.GetProject(8), list.GetProject(2)), 0);
  EXPECT_LT(ProjectArray::CompareProjects(list.GetProject(6), list.GetProject(2)),
            0);  // older first
  EXPECT_GT(ProjectArray::CompareProjects(list.GetProject(3), list.GetProject(2)), 0);  // free last
  EXPECT_EQ(ProjectArray::CompareTimestamps(list.GetProject(3), list.GetProject(5)), 0);

  // Renumber sorts, closes the gaps from number 1 on and counts the versions of each group anew.
  // MIX 2 and 5 become 1 and 2, and so do SONG 3 and 4. The old version numbers survive only as an
  // order.
  list.Renumber();
  // Sorted: MIX 2, MIX 5, SONG 3, SONG 4, TAKE, then the unnamed by age.
  EXPECT_EQ(std::string(list.GetProject(1)->Name(), 13), "MIX          ");
  EXPECT_EQ(list.GetProject(1)->Version(), 1);
  EXPECT_EQ(list.GetProject(2)->Version(), 2);
  EXPECT_EQ(std::string(list.GetProject(3)->Name(), 13), "SONG         ");
  EXPECT_EQ(list.GetProject(3)->Version(), 1);
  EXPECT_EQ(list.GetProject(4)->Version(), 2);
  EXPECT_STREQ(list.GetProject(5)->Name(), "TAKE");
  EXPECT_EQ(list.GetProject(5)->Version(), 1);
  // Both entries are unnamed, so the time is the only way to see which is which: the one from slot
  // 6 comes first, the one from slot 2 second.
  EXPECT_EQ(list.GetProject(6)->Time(), 5u);
  EXPECT_EQ(list.GetProject(7)->Time(), 30u);
  EXPECT_FALSE(list.GetProject(8)->IsDefined());
  EXPECT_EQ(std::string(list.GetProject(1)->Name() + 13, 3), "   ");
  EXPECT_EQ(std::string(list.GetProject(2)->Name() + 13, 3), "V-2");
}

TEST(ProjectArray, MergeFillsFreeSlotsAndRenames) {
  ProjectArray mine;
  ProjectArray theirs;
  Define(&mine, 1, "KEEP", 1);
  Define(&theirs, 1, "LOST", 2);
  Define(&theirs, 2, "DRUMS        V-3", 3);
  theirs.GetProject(2)->Reel("REEL");
  theirs.GetProject(2)->ReelVersion("VER");
  theirs.GetProject(2)->ErrorCount(4);
  Define(&theirs, 3, "", 9);
  // Entries go to the same number in the target, and a number already used there keeps its own, as
  // KEEP does. The 2 selects the prefix C: for the names that are taken over.
  mine.Merge(&theirs, 2);
  EXPECT_STREQ(mine.GetProject(1)->Name(), "KEEP");
  // The prefix uses up two of the blanks in the base, 7 characters and 6 blanks instead of 5 and
  // 8, so the version suffix stays at byte 13 and can still be read.
  EXPECT_STREQ(mine.GetProject(2)->Name(), "C:DRUMS      V-3");
  EXPECT_STREQ(mine.GetProject(2)->Reel(), "REEL");
  EXPECT_STREQ(mine.GetProject(2)->ReelVersion(), "VER");
  EXPECT_EQ(mine.GetProject(2)->ErrorCount(), 4);
  EXPECT_EQ(mine.GetProject(2)->Time(), 3u);
  EXPECT_STREQ(mine.GetProject(3)->Name(), "C:UNTITLED");

  ProjectArray plain;
  // With -1 there is no prefix and the entry arrives byte for byte, including the bytes behind the
  // ends of its texts.
  plain.Merge(&theirs, -1);
  EXPECT_EQ(std::memcmp(plain.GetProject(2), theirs.GetProject(2), sizeof(Project)), 0);
}

TEST_F(ModelTest, ProjectListDump) {
  ProjectArray list;
  Define(&list, 5, "FIVE", 0x1234);
  list.GetProject(8)->SelectedFlag(1);
  // The count in the heading covers defined entries only, but a line is also printed for an entry
  // that is merely selected, such as number 8 with its time of zero.
  list.Dump("SYS: ");
  EXPECT_TRUE(log->Has("SYS: Dumping 1 defined projects"));
  EXPECT_TRUE(log->Has("PROJ 005: 'FIVE            ' TIME=00001234H"));
  EXPECT_TRUE(log->Has("PROJ 008: '                ' TIME=00000000H SELECTED"));
}

// The numbers run 1, 38, 75, 112 and so on up to 963, with free entries between them. The tests
// below rely on 38, 75 and 112 being among them, and on error counts of n % 5, such as 3 for entry
// 38.
ProjectArray Sample() {
  ProjectArray list;
  for (int n = 1; n <= 999; n += 37) {
    Project* p = list.GetProject(n);
    std::string const name = "PROJ" + std::to_string(n);
    p->Name(name.c_str(), ("R" + std::to_string(n)).c_str(), "V1");
    p->Time(0x10000u + static_cast<unsigned>(n));
    p->ErrorCount(n % 5);
    p->SelectedFlag(1);
    p->OldIndex(n);
  }
  // The top bit is set, so times have to be compared as unsigned: as a signed 32-bit number this
  // would be negative and the oldest. After loading, the newest entry supplies the default name,
  // hence PROJ75.
  list.GetProject(75)->Time(0xF0000000u);  // the newest
  return list;
}

TEST_F(ModelTest, ProjectListTextRoundTrip) {
  ProjectArray const source = Sample();
  ASSERT_EQ(
      (Save<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return source.Export(s); })),
      0);
  std::string const file = HostFile("SYSTEM.TXT");
  size_t const first = file.find("BEGIN=Project\r\n");
  ASSERT_NE(first, std::string::npos);
  std::string const expect =
      "BEGIN=Project\r\nName=PROJ1\r\nReelName=R1\r\nVersionName=V1\r\nTime=00010001\r\n"
      "LockedFlag=00000000\r\nErrorCount=00000001\r\nUnused1=00000000\r\n"
      "Unused2=00000000\r\nUnused3=00000000\r\nEND=Project\r\n";
  EXPECT_EQ(file.substr(first, expect.size()), expect);

  ProjectArray back;
  // Entry 2 is free in the source. Selecting it beforehand shows that an import clears old marks
  // on such entries too.
  back.GetProject(2)->SelectedFlag(1);
  ASSERT_EQ(
      (Load<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return back.Import(s, 0); })),
      0);
  for (int n = 1; n <= 999; n++) {
    Project const& a = *source.GetProject(n);
    Project const& b = *back.GetProject(n);
    ASSERT_STREQ(a.Name(), b.Name()) << n;
    EXPECT_STREQ(a.Reel(), b.Reel());
    EXPECT_STREQ(a.ReelVersion(), b.ReelVersion());
    EXPECT_EQ(a.Time(), b.Time());
    EXPECT_EQ(a.ErrorCount(), b.ErrorCount());
    EXPECT_EQ(b.SelectedFlag(), 0);  // not filed in text, and reset by the list
    EXPECT_EQ(b.OldIndex(), 0);
  }
  EXPECT_STREQ(back.DefaultName(), "PROJ75");
}

TEST_F(ModelTest, ProjectListBinaryLayoutAndRoundTrip) {
  ProjectArray const source = Sample();
  ASSERT_EQ(
      (Save<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return source.Write(s); })),
      0);
  std::string const file = HostFile("SYSTEM.BIN");
  // Free entries are written as well, so each entry sits at a place that follows from its number:
  // 4 + (n - 1) * 68. Entry 0 is not filed.
  ASSERT_EQ(file.size(), 4u + 999u * 68u);
  // Entry 38 at 4 + 37 * 68: time, 17 + 9 + 9 name bytes, a zero, 7 words.
  size_t const at = 4 + 37 * 68;
  EXPECT_EQ(WordAt(file, at), 0x10000u + 38);
  EXPECT_EQ(std::string(file.data() + at + 4, 6), std::string("PROJ38", 6));
  EXPECT_EQ(file.substr(at + 21, 3), std::string("R38"));
  EXPECT_EQ(file.substr(at + 30, 2), std::string("V1"));
  EXPECT_EQ(file[at + 39], '\0');
  EXPECT_EQ(WordAt(file, at + 44), 1u);   // selected
  EXPECT_EQ(WordAt(file, at + 48), 38u);  // old index
  EXPECT_EQ(WordAt(file, at + 52), 3u);   // errors

  ProjectArray back;
  ASSERT_EQ(
      (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return back.Read(s, -1); })),
      0);
  // Unlike the text form, the binary form also brings back the selection flag and the old index,
  // so whole records can be compared.
  for (int n = 1; n <= 999; n++)
    ASSERT_EQ(std::memcmp(source.GetProject(n), back.GetProject(n), sizeof(Project)), 0) << n;
  EXPECT_STREQ(back.DefaultName(), "PROJ75");
}

TEST_F(ModelTest, ProjectListCountsAndEarlyEnds) {
  ProjectArray const source = Sample();
  ASSERT_EQ(
      (Save<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return source.Write(s); })),
      0);

  // Count 100: entries 1 to 99 only.
  ProjectArray back;
  // The file holds a PROJ112 too, so MINE would be replaced if the reading went beyond the count.
  Define(&back, 112, "MINE", 7);
  ASSERT_EQ(
      (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return back.Read(s, 100); })),
      0);
  EXPECT_STREQ(back.GetProject(75)->Name(), "PROJ75");
  EXPECT_STREQ(back.GetProject(112)->Name(), "MINE");

  // A file of 50 entries and part of the 51st.
  std::string file = HostFile("SYSTEM.BIN");
  // The 51st record is cut after 30 of its 68 bytes, behind its time and name. A reader filling
  // the entry directly would have changed both by the time it ran out of data.
  file.resize(4 + 50 * 68 + 30);
  PutHostFile("SYSTEM.BIN", file);
  ProjectArray partial;
  Define(&partial, 51, "OLD51", 5);
  Define(&partial, 112, "OLD112", 5);
  log->Clear();
  // Running out of entries is not an error for a project list: the result is 0, the log tells how
  // many were found, and entries beyond that keep what they had.
  ASSERT_EQ((Load<BinaryFileStream>("SYSTEM.BIN", 295,
                                    [&](FileStream* s) { return partial.Read(s, 0); })),
            0);
  EXPECT_TRUE(log->Has("READ PROJECTS: Only 50 projects found!"));
  EXPECT_STREQ(partial.GetProject(38)->Name(), "PROJ38");
  EXPECT_STREQ(partial.GetProject(51)->Name(), "OLD51");  // not half overwritten
  EXPECT_STREQ(partial.GetProject(112)->Name(), "OLD112");

  // The text form of three entries.
  PutHostFile("SYSTEM.TXT",
              TextFile(295, {"", "BEGIN=Project", "Name=ONE", "Time=00000009", "END=Project", "",
                             "BEGIN=Project", "Name=TWO", "ReelName=R", "END=Project", "",
                             "BEGIN=Project", "Time=00000001", "Unused2=00000004", "END=Project"}));
  ProjectArray text;
  log->Clear();
  ASSERT_EQ(
      (Load<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return text.Import(s, 0); })),
      0);
  EXPECT_TRUE(log->Has("IMPORT PROJECTS: Only 3 projects found!"));
  EXPECT_STREQ(text.GetProject(1)->Name(), "ONE");
  EXPECT_EQ(text.GetProject(1)->Time(), 9u);
  EXPECT_STREQ(text.GetProject(2)->Reel(), "R");
  // A field missing from a record reads as zero or as an empty text. TWO thus has a name but no
  // time, and ONE with time 9 is the newest, which makes it the default name.
  EXPECT_EQ(text.GetProject(2)->Time(), 0u);
  EXPECT_FALSE(text.GetProject(3)->IsNamed());
  EXPECT_STREQ(text.DefaultName(), "ONE");
}

// A flat name has room for 30 characters and a zero. Here the rest is filled with zeros, not
// blanks as in a project name, and trailing blanks belong to the name.
TEST(FlatArray, NamesKeepTheirBlanksAndEndInZeros) {
  FlatArray flats;
  EXPECT_STREQ(flats.FlatName(5), "");
  flats.FlatName(5, "TRACKS   ");
  EXPECT_STREQ(flats.FlatName(5), "TRACKS   ");
  for (int i = 10; i < 31; i++) EXPECT_EQ(flats.FlatName(5)[i], '\0') << i;
  flats.FlatName(6, std::string(40, 'F').c_str());
  EXPECT_EQ(std::strlen(flats.FlatName(6)), 30u);
  flats.FlatName(1000, "NOWHERE");  // ignored
  EXPECT_STREQ(flats.FlatName(1000), "");
}

TEST_F(ModelTest, FlatArrayBothForms) {
  FlatArray source;
  source.FlatName(1, "FIRST");
  source.FlatName(999, "LAST  ");
  ASSERT_EQ(
      (Save<TextFileStream>("FLAT.TXT", 295, [&](FileStream* s) { return source.Export(s); })), 0);
  std::string const text = HostFile("FLAT.TXT");
  EXPECT_NE(text.find("BEGIN=FlatArray\r\nFlatName001=FIRST\r\n"), std::string::npos);
  EXPECT_NE(text.find("FlatName999=LAST  \r\nEND=FlatArray"), std::string::npos);
  FlatArray back;
  // The file has an empty name for number 2, and loading must put that over the old one, not skip
  // it.
  back.FlatName(2, "GONE");
  ASSERT_EQ((Load<TextFileStream>("FLAT.TXT", 295, [&](FileStream* s) { return back.Import(s); })),
            0);
  EXPECT_STREQ(back.FlatName(1), "FIRST");
  EXPECT_STREQ(back.FlatName(999), "LAST  ");
  EXPECT_STREQ(back.FlatName(2), "");

  ASSERT_EQ(
      (Save<BinaryFileStream>("FLAT.BIN", 295, [&](FileStream* s) { return source.Write(s); })), 0);
  std::string const bin = HostFile("FLAT.BIN");
  // 999 texts: a length word, the characters, a zero.
  EXPECT_EQ(bin.size(), 4u + 999u * 5u + 5u + 6u);
  EXPECT_EQ(WordAt(bin, 4), 5u);
  FlatArray binBack;
  ASSERT_EQ(
      (Load<BinaryFileStream>("FLAT.BIN", 295, [&](FileStream* s) { return binBack.Read(s); })), 0);
  EXPECT_STREQ(binBack.FlatName(1), "FIRST");
  EXPECT_STREQ(binBack.FlatName(999), "LAST  ");

  // Of the 100 bytes, 4 are the file's start, 10 are FIRST and 85 are 17 empty names, so the end
  // comes one byte into entry 19. Unlike a project list this is reported as an error, but the
  // names read before it stay.
  std::string shortFile = bin.substr(0, 100);
  PutHostFile("FLAT.BIN", shortFile);
  FlatArray cut;
  EXPECT_EQ((Load<BinaryFileStream>("FLAT.BIN", 295, [&](FileStream* s) { return cut.Read(s); })),
            ERR_END_OF_FILE);
  EXPECT_STREQ(cut.FlatName(1), "FIRST");
}

}  // namespace

}  // namespace project_array_test
