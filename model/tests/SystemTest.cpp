// The system record: the order of its parts in both forms, every binary
// version the reader accepts (built byte by byte as those versions wrote
// them), refused versions, old undo state and files that end early.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Clipboard.h"
#include "model/Project.h"
#include "model/System.h"
#include "tests/support/ModelFixture.h"

namespace system_test {

namespace {

using modeltest::ModelTest;
using modeltest::PutWord;
using modeltest::TextFile;
using modeltest::TextLines;
using modeltest::WordAt;

// The offset counts bytes from the start of the edit parameters' memory image. Copying the four
// bytes out avoids reading the object through a pointer of another type. Tests use this for fields
// they check by place, such as offset 8 or 1284.
int32_t NPEWord(System const& s, int offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<unsigned char const*>(s.NPE()) + offset, 4);
  return v;
}

// The first region of the clipboard's track 3; null, and a failure, without one.
Region const* ClipHead(System const& s) {
  // A missing list records two failures, one here and one for the null region, and then returns
  // null. Callers therefore need their own ASSERT before they dereference the result.
  RegionList const* const list = s.Clip()->List(3);
  EXPECT_NE(list, nullptr);
  Region const* const r = list != nullptr ? list->GetHead() : nullptr;
  EXPECT_NE(r, nullptr);
  return r;
}

// The values differ from one another, so a field read from the wrong place shows up as a wrong
// number. Projects 7 and 500 lie on either side of slot 99, where the older files end.
// ExpectFilled checks against these same numbers, so the two must change together.
void Fill(System* s) {
  s->ClusterSize(0x20000);
  Project* p = s->Projects()->GetProject(7);
  p->Name("SEVEN", "REEL", "V");
  p->Time(0x1111);
  s->Projects()->GetProject(500)->Name("FIVE HUNDRED");
  s->Projects()->GetProject(500)->Time(0x2222);
  s->Flats()->FlatName(7, "FLAT SEVEN");
  s->NPE()->EditXfadeTime(40);
  s->NPE()->PlayXfadeTime(12);
  auto* list = new RegionList(10);
  list->AddTail(new Region(SampleNumber(0x300).Bias(), FileID(0x10000009), SampleNumber(4),
                           SampleNumber(0x900)),
                1);
  // The list is handed to the clipboard under track 3, the track ClipHead looks at, and is not
  // deleted here.
  s->Clip()->List(3, list);
  s->Clip()->SourceProjNum(7);
  s->Clip()->Length(SampleNumber(0x900));
}

// ASSERT_NE leaves only this helper, not the test that called it. Without a region the checks
// after it are skipped, the one on SourceProjNum included.
void ExpectFilled(System const& s, bool projects100To999 = true) {
  EXPECT_EQ(s.ClusterSize(), 0x20000u);
  EXPECT_STREQ(s.Projects()->GetProject(7)->Name(), "SEVEN");
  EXPECT_STREQ(s.Projects()->GetProject(7)->Reel(), "REEL");
  EXPECT_EQ(s.Projects()->GetProject(7)->Time(), 0x1111u);
  if (projects100To999) {
    EXPECT_STREQ(s.Projects()->GetProject(500)->Name(), "FIVE HUNDRED");
  }
  EXPECT_STREQ(s.Flats()->FlatName(7), "FLAT SEVEN");
  EXPECT_EQ(s.NPE()->EditXfadeTime(), 40);
  EXPECT_EQ(s.NPE()->PlayXfadeTime(), 12);
  Region const* r = ClipHead(s);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->StartSample(), SampleNumber(0x300).Bias());
  EXPECT_EQ(r->File().ID(), 0x10000009u);
  EXPECT_EQ(r->FileOffset(), 4);
  EXPECT_EQ(r->Length(), 0x900);
  EXPECT_EQ(s.Clip()->SourceProjNum(), 7);
}

// The text is checked in three ways: the sequence of its records, the exact text of a few of them,
// and a load into a new System that must match what Fill stored.
TEST_F(ModelTest, SystemTextFormOrderAndRoundTrip) {
  System source;
  Fill(&source);
  ASSERT_EQ(
      (Save<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return source.Export(s); })),
      0);

  std::vector<std::string> records;
  // A run of Project records is folded into a single entry, as the file holds 999 of them. Other
  // repeated records are kept, which is why ClipState can appear twice in the expected list.
  for (auto const& [key, value] : TextLines(HostFile("SYSTEM.TXT")))
    if (key == "BEGIN" && (records.empty() || records.back() != value || value != "Project"))
      records.push_back(value);
  // The first ClipState is the system's own clipboard and brings the RegionList and Region from
  // Fill. The second has no list and stands directly before the flattened names in FlatArray.
  std::vector<std::string> const expect = {"VersionRecord", "System",    "Prefs",     "NPEData",
                                           "Project",       "UndoInfo",  "ClipState", "RegionList",
                                           "Region",        "ClipState", "FlatArray"};
  EXPECT_EQ(records, expect);
  std::string const file = HostFile("SYSTEM.TXT");
  // The match covers the line ends and the eight hex digits as well as the key order, so a change
  // in number width or a bare newline fails here.
  EXPECT_NE(file.find("BEGIN=System\r\nClusterSize=00020000\r\nUnused2=00000000\r\n"),
            std::string::npos);
  EXPECT_NE(file.find("BEGIN=Prefs\r\nEND=Prefs\r\n"), std::string::npos);
  EXPECT_NE(
      file.find("BEGIN=UndoInfo\r\nUndoOperation=00000000\r\nUndoProjNum=00000000\r\nEND=UndoInfo"),
      std::string::npos);
  // The folded list above cannot tell one project from many, so the records are counted here. All
  // 999 slots are written, although Fill names just two of them.
  size_t projects = 0;
  for (size_t at = file.find("BEGIN=Project\r\n"); at != std::string::npos;
       at = file.find("BEGIN=Project\r\n", at + 1))
    projects++;
  EXPECT_EQ(projects, 999u);

  System back;
  ASSERT_EQ(
      (Load<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return back.Import(s); })), 0);
  ExpectFilled(back);
}

TEST_F(ModelTest, SystemBinaryFormRoundTrip) {
  System source;
  Fill(&source);
  ASSERT_EQ(
      (Save<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return source.Write(s); })),
      0);
  std::string const file = HostFile("SYSTEM.BIN");
  // Byte 0 holds the version word, so the system's own data starts at byte 4 with the cluster
  // size.
  EXPECT_EQ(WordAt(file, 4), 0x20000u);
  EXPECT_EQ(WordAt(file, 4 + 16 + 56), 40u);  // the edit parameters' image follows the four words
  // The version word, four system words and an edit image of 1416 bytes put the projects at byte
  // 1436. Entries take 68 bytes and start with the time, and project n is entry n - 1. Project 7's
  // time is thus at 1436 + 6 * 68 = 1844.
  size_t const projectsAt = 4 + 16 + 1416;
  EXPECT_EQ(WordAt(file, projectsAt + 6 * 68), 0x1111u);  // entry 7's time

  System back;
  ASSERT_EQ(
      (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return back.Read(s); })), 0);
  ExpectFilled(back);
}

// A SYSTEM.BIN as version v wrote it: samples of 4 bytes up to 293, the
// edit parameters field by field before 294, 99 project slots up to 291,
// region lists without a mask word before 295.
std::string OldSystemFile(unsigned v) {
  // Versions 294 and 295 hold samples of 8 bytes, low word first. For the older ones the lambda
  // below writes the low word alone, so -1 becomes one word of FFFFFFFF instead of two.
  bool const wide = v > 293;
  auto sample = [&](std::string* s, long long x) {
    PutWord(s, static_cast<uint32_t>(x));
    if (wide) PutWord(s, static_cast<uint32_t>(static_cast<unsigned long long>(x) >> 32));
  };
  std::string f;
  PutWord(&f, v);
  // The cluster size carries the version, so a test can tell which file it loaded: version 289
  // gives 0x8000 + 0x121 = 0x8121.
  PutWord(&f, 0x8000 + v);  // ClusterSize
  for (int i = 0; i < 3; i++) PutWord(&f, 0);

  // The file version selects the layout of the edit parameters: 289 gives 257, 290 to 292 give
  // 258, 293 gives 259, and 294 and 295 give 260. Layouts below 260 are written field by field and
  // so occur only with 4-byte samples.
  int const layout = v == 289 ? 257 : v <= 292 ? 258 : v == 293 ? 259 : 260;
  if (layout == 260) {
    std::string image(1416, '\0');
    // The offsets are byte positions in the image, where samples take 8 bytes. EditXfadeTime is at
    // 56 here but at 40 in the field layouts, because the four samples before it are 4 bytes
    // shorter there.
    auto put = [&](int at, uint32_t x) { std::memcpy(&image[at], &x, 4); };
    put(56, 11);    // EditXfadeTime
    put(1268, 22);  // PunchXfadeTime
    put(1284, 33);  // PitchChange
    f += image;
  } else {
    PutWord(&f, 0);  // FromTracks
    PutWord(&f, 0);
    // A value other than zero lets the test see that this sample arrives at offset 8 of the image
    // in memory, after the two track words.
    sample(&f, 0x1234);  // FromStart
    sample(&f, -1);
    sample(&f, -1);
    PutWord(&f, 0);  // ToTracks
    PutWord(&f, 0);
    sample(&f, -1);
    PutWord(&f, 0);   // LoopCount
    PutWord(&f, 0);   // SlideTime
    PutWord(&f, 11);  // EditXfadeTime
    PutWord(&f, 0);   // EditXfadeCount
    PutWord(&f, 0);   // EditMode
    PutWord(&f, 0);   // PointCount
    // Both arrays are written at their full 99 entries although PointCount is 0. Their size is
    // fixed, and the fields after them would shift if they were shortened.
    for (int i = 0; i < 99; i++) sample(&f, 0);
    for (int i = 0; i < 99; i++) PutWord(&f, 0);
    // The later layouts only append: 258 adds six words to 257, and 259 adds one more to 258. The
    // tests below are therefore cumulative, and 259 takes both branches.
    if (layout >= 258) {
      PutWord(&f, 0);
      PutWord(&f, 0);
      PutWord(&f, 22);  // PunchXfadeTime
      PutWord(&f, 5);
      PutWord(&f, 5);
      PutWord(&f, 0);
    }
    if (layout >= 259) PutWord(&f, 33);  // PitchChange
  }

  // Versions 289 to 291 stop at slot 99, and from 292 on there are 999. Slot 500 is filled in the
  // loop below but is reached only in the longer files.
  int const slots = v <= 291 ? 99 : 999;
  for (int n = 1; n <= slots; n++) {
    // An entry is 68 zero bytes with the time in the first four and the name from byte 4. The
    // zeros left over end the name.
    std::string entry(68, '\0');
    if (n == 1 || n == 99 || n == 500) {
      uint32_t const time = static_cast<uint32_t>(n);
      std::memcpy(&entry[0], &time, 4);
      std::string const name = "P" + std::to_string(n);
      std::memcpy(&entry[4], name.data(), name.size());
    }
    f += entry;
  }

  bool const listMask = v >= 295;
  // Writes one clipboard. Without a list it ends after the two mask words, since a mask of zero
  // announces no region list. With one, bit 3 of the mask promises exactly one list, which must
  // follow at once.
  auto clip = [&](bool withList) {
    sample(&f, withList ? 0x5000 : 0);  // ClipLength
    sample(&f, 0);                      // RefDelta
    PutWord(&f, withList ? 7 : 0);      // SourceProjNum
    for (int i = 0; i < 5; i++) PutWord(&f, 0);
    PutWord(&f, withList ? 1u << 3 : 0);  // ClipMask: track 3
    PutWord(&f, 0);
    if (!withList) return;
    // Only version 295 has this word in front of the region count. Leaving it out there, or
    // writing it for 294, would shift the region that follows by four bytes.
    if (listMask) PutWord(&f, 0);
    PutWord(&f, 1);  // RegionCount
    f += std::string(12, '\0');
    // The start is filed as a plain 0x100, and the test expects it back as
    // SampleNumber(0x100).Bias(). The file ID follows, then a zero sample and the length 0x200.
    sample(&f, 0x100);
    PutWord(&f, 0x10000005);
    sample(&f, 0);
    sample(&f, 0x200);
    PutWord(&f, 0);
  };
  // The first clipboard is the system's own. The empty second one comes before the flattened
  // names, in the order the text form shows too.
  clip(true);
  clip(false);
  for (int n = 1; n <= 999; n++) {
    std::string const name = n == 1 ? "F1" : "";
    // The length word does not count the closing zero byte. "F1" takes 4 + 2 + 1 = 7 bytes and an
    // empty name 5.
    PutWord(&f, static_cast<uint32_t>(name.size()));
    f += name;
    f += '\0';
  }
  return f;
}

TEST_F(ModelTest, SystemReadsEveryAcceptedBinaryVersion) {
  for (unsigned v = 289; v <= 295; v++) {
    SCOPED_TRACE(v);
    PutHostFile("SYSTEM.BIN", OldSystemFile(v));
    System s;
    // This name is set before the load to show what happens to slots the file does not hold: up to
    // 291 it survives, and from 292 on the file's P500 replaces it.
    s.Projects()->GetProject(500)->Name("KEEP");
    log->Clear();
    ASSERT_EQ(
        (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* st) { return s.Read(st); })), 0);
    EXPECT_EQ(s.ClusterSize(), 0x8000u + v);
    EXPECT_EQ(s.NPE()->EditXfadeTime(), 11);
    // The file for 289 has no punch time, so the expected 5 does not come from it. From 290 on,
    // the 22 written by OldSystemFile must arrive.
    EXPECT_EQ(s.NPE()->PunchXfadeTime(), v == 289 ? 5 : 22);  // layout 257 holds no punch time
    EXPECT_EQ(NPEWord(s, 1284), v <= 292 ? 0 : 33);           // nor does 258 hold the pitch
    if (v <= 293) {
      EXPECT_EQ(NPEWord(s, 8), 0x1234);  // FromStart of the field layouts
    }
    EXPECT_STREQ(s.Projects()->GetProject(1)->Name(), "P1");
    EXPECT_STREQ(s.Projects()->GetProject(99)->Name(), "P99");
    EXPECT_STREQ(s.Projects()->GetProject(500)->Name(), v <= 291 ? "KEEP" : "P500");
    Region const* r = ClipHead(s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->StartSample(), SampleNumber(0x100).Bias());
    EXPECT_EQ(r->File().ID(), 0x10000005u);
    EXPECT_EQ(r->Length(), 0x200);
    EXPECT_EQ(s.Clip()->Length(), 0x5000);
    EXPECT_EQ(s.Clip()->SourceProjNum(), 7);
    EXPECT_STREQ(s.Flats()->FlatName(1), "F1");
  }
}

TEST_F(ModelTest, SystemLogsThirtyTwoBitFilesUnderItsSwitch) {
  PutHostFile("SYSTEM.BIN", OldSystemFile(293));
  System s;
  // The flag is a global, not a member of the System, so it stays on across both loads and is set
  // back at the end.
  SYSTEM_DebugFlag = 1;
  ASSERT_EQ((Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* st) { return s.Read(st); })),
            0);
  EXPECT_TRUE(log->Has("System: Reading 32-bit SampleNumbers"));
  // Has searches all that was logged so far. Without this the message from the 293 file would
  // still be found after loading 294, and the second check would fail.
  log->Clear();
  PutHostFile("SYSTEM.BIN", OldSystemFile(294));
  ASSERT_EQ((Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* st) { return s.Read(st); })),
            0);
  EXPECT_FALSE(log->Has("System: Reading 32-bit SampleNumbers"));
  SYSTEM_DebugFlag = 0;
}

TEST_F(ModelTest, SystemRefusesVersionsOutsideItsRange) {
  // These are the direct neighbours of the accepted range 289 to 295, so an off-by-one in either
  // bound is caught.
  for (unsigned v : {288u, 296u}) {
    std::string file = OldSystemFile(295);
    // Only the version word changes, low byte first: 288 becomes 20 01 and 296 becomes 28 01. The
    // rest is a valid 295 file, so the refusal can come from the version alone.
    file[0] = static_cast<char>(v & 0xFF);
    file[1] = static_cast<char>(v >> 8);
    PutHostFile("SYSTEM.BIN", file);
    System s;
    s.ClusterSize(77);
    EXPECT_EQ(
        (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* st) { return s.Read(st); })),
        ERR_WRONG_OP_SYSTEM)
        << v;
    // The file holds 0x8127 as cluster size and 11 as edit time. Finding 77 and 5 shows that
    // neither was taken from the refused file.
    EXPECT_EQ(s.ClusterSize(), 77u);
    EXPECT_EQ(s.NPE()->EditXfadeTime(), 5);
  }
}

// Older files end right after the system's clipboard: the flattened names
// stay empty and the load succeeds.
TEST_F(ModelTest, SystemFilesEndingAfterTheClipboard) {
  System source;
  Fill(&source);
  source.Flats()->FlatName(7, "");
  ASSERT_EQ((Save<BinaryFileStream>("SYSTEM.BIN", 295,
                                    [&](FileStream* s) {
                                      // The parts are written by hand in the order System uses,
                                      // stopping after its own clipboard. A step runs only while
                                      // the status is 0, so the first failure is what Save gets
                                      // back.
                                      int status = s->Write(0x20000u, "ClusterSize");
                                      for (int i = 0; status == 0 && i < 3; i++)
                                        status = s->Write(0u, "");
                                      if (status == 0) status = source.NPE()->Write(s);
                                      if (status == 0) status = source.Projects()->Write(s);
                                      if (status == 0) status = source.Clip()->Write(s, 24, 0);
                                      return status;
                                    })),
            0);
  System bin;
  ASSERT_EQ((Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return bin.Read(s); })),
            0);
  ASSERT_NE(bin.Clip()->List(3), nullptr);
  EXPECT_STREQ(bin.Flats()->FlatName(7), "");

  ASSERT_EQ(
      (Save<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return source.Export(s); })),
      0);
  std::string text = HostFile("SYSTEM.TXT");
  // The last ClipState is the one before the flattened names. Searching from the end skips the
  // system's own clipboard, and the cut removes FlatArray along with it.
  size_t const second = text.rfind("\r\nBEGIN=ClipState");
  ASSERT_NE(second, std::string::npos);
  text.resize(second);
  PutHostFile("SYSTEM.TXT", text);
  System txt;
  ASSERT_EQ((Load<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* s) { return txt.Import(s); })),
            0);
  ASSERT_NE(txt.Clip()->List(3), nullptr);
  EXPECT_STREQ(txt.Flats()->FlatName(7), "");

  // A file cut inside the system's own clipboard is an error.
  std::string cut = HostFile("SYSTEM.BIN");
  // SYSTEM.BIN is still the shortened file from above, so its end is the clipboard's region. In
  // this version a region closes with an 8-byte length and a word, so losing 8 bytes cuts into the
  // length.
  cut.resize(cut.size() - 8);
  PutHostFile("SYSTEM.BIN", cut);
  System broken;
  EXPECT_EQ(
      (Load<BinaryFileStream>("SYSTEM.BIN", 295, [&](FileStream* s) { return broken.Read(s); })),
      ERR_END_OF_FILE);
}

TEST_F(ModelTest, SystemTextWithOldUndoStateAndVersion291) {
  std::vector<std::string> lines = {
      "", "BEGIN=System", "ClusterSize=00010000", "END=System", "", "BEGIN=Prefs", "END=Prefs"};
  for (int n = 1; n <= 99; n++) {  // files up to 291 hold 99 slots
    lines.insert(lines.end(), {"", "BEGIN=Project", "Name=T" + std::to_string(n), "Time=00000001",
                               "END=Project"});
  }
  // The mask 5 has bits 0 and 2 set, so two region lists belong to this undo state. The reader has
  // to pass over both to reach the clipboard. The loop below supplies them, with other starts and
  // file IDs than the clipboard's region.
  lines.insert(lines.end(), {"", "BEGIN=UndoInfo", "UndoOperation=00000001", "END=UndoInfo", "",
                             "BEGIN=UndoState", "UndoMask=00000005", "END=UndoState"});
  for (int track : {1, 3}) {
    lines.insert(lines.end(), {"", "BEGIN=RegionList", "RegionCount=00000001", "END=RegionList", "",
                               "BEGIN=Region", "StartSample=0000000" + std::to_string(track),
                               "FileID=00000099", "END=Region"});
  }
  lines.insert(lines.end(),
               {"", "BEGIN=ClipState", "SourceProjNum=00000004", "ClipMask=00000001",
                "END=ClipState", "", "BEGIN=RegionList", "RegionCount=00000001", "END=RegionList",
                "", "BEGIN=Region", "StartSample=00000042", "FileID=00000077", "END=Region"});
  PutHostFile("SYSTEM.TXT", TextFile(291, lines));
  System s;
  s.Projects()->GetProject(120)->Name("KEPT");
  ASSERT_EQ((Load<TextFileStream>("SYSTEM.TXT", 295, [&](FileStream* st) { return s.Import(st); })),
            0);
  EXPECT_EQ(s.ClusterSize(), 0x10000u);
  EXPECT_STREQ(s.Projects()->GetProject(99)->Name(), "T99");
  EXPECT_STREQ(s.Projects()->GetProject(120)->Name(), "KEPT");  // slots 100 on are not read
  EXPECT_EQ(s.Clip()->SourceProjNum(), 4);
  ASSERT_NE(s.Clip()->List(0), nullptr);
  // Start 0x42 and file 0x77 belong to the last region in the file. A list of the old undo state
  // taken for the clipboard's would show 1 or 3 and 0x99 instead.
  EXPECT_EQ(s.Clip()->List(0)->GetHead()->StartSample(), SampleNumber(0x42).Bias());
  EXPECT_EQ(s.Clip()->List(0)->GetHead()->File().ID(), 0x77u);
  EXPECT_EQ(s.Clip()->TrackMask(), (ChannelMaskTemplate<PhysicalChannelMaskType>(1, 0)));
}

// A mask has two words of 24 tracks. List 47 is bit 47 - 24 = 23 of the second word, 0x800000, and
// list 30 is bit 6, 0x40. The lists are empty at that point: a list counts by being there, not by
// holding regions.
TEST(System, TrackMasks) {
  RegionList* lists[48] = {};
  RegionList a(1);
  RegionList b(1);
  lists[0] = &a;
  lists[47] = &b;
  EXPECT_EQ(System::TrackMask(lists), (ChannelMaskTemplate<PhysicalChannelMaskType>(1, 0x800000)));
  System s;
  s.Clip()->List(30, new RegionList(10));
  EXPECT_EQ(s.ClipMask(), (ChannelMaskTemplate<PhysicalChannelMaskType>(0, 0x40)));
  EXPECT_TRUE(s.IsFileUsed(FileID(0)) == false);
  s.Clip()->List(30)->AddTail(new Region(SampleNumber(0).Bias(), FileID(0x55), 0, 10), 1);
  EXPECT_TRUE(s.IsFileUsed(FileID(0x55)));
}

}  // namespace

}  // namespace system_test
