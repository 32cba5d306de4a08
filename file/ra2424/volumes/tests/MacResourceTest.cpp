// Resource forks and the Sound Designer II region list in memory: forks laid
// out by the test from the published format are read, edited and written
// back; the writer's layout is checked byte by byte; damaged maps are
// refused whole without a read outside the fork.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file/ra2424/volumes/MacResource.h"
#include "file/ra2424/volumes/SD2RegionList.h"
#include "file/ra2424/volumes/tests/ResourceFork.h"
#include "tests/support/StringFork.h"

namespace mac_resource_test {
namespace {

using namespace forktest;

// The fork manager with the test's handle and helpers.
class MemoryForkManager : public StringForkManager {
 public:
  // Each open uses the same disk, folder, name and handle, which is why the tests add resources
  // under "Disk" and "16:Kick.L".
  void* Open() { return HOpenResFile("Disk", 16, "Kick.L", 0, handle); }
  // Builds the form AddResource takes: a four-byte length in the machine's own byte order, then
  // the bytes. After a successful add the tests leave the buffer to the manager; after a refused
  // one it is still theirs and they delete it.
  unsigned char* Buffer(const std::string& bytes) {
    auto* b = new unsigned char[4 + bytes.size()];
    auto const n = static_cast<uint32_t>(bytes.size());
    std::memcpy(b, &n, 4);
    std::memcpy(b + 4, bytes.data(), bytes.size());
    return b;
  }
  // Takes the length from the resource, so zero bytes inside the data do not cut the text short.
  std::string Data(MacResource* r) {
    return std::string(reinterpret_cast<const char*>(r->GetResourceActualDataPtr()),
                       r->GetResourceDataLength());
  }

  // An arbitrary non-null value, compared in the tests but not dereferenced by them.
  void* const handle = reinterpret_cast<void*>(0x5A5A0010);
};

TEST(SD2RegionListTest, DiskFormReadAndWritten) {
  SD2RegionList out("Kick", 7, 9, 44100);
  // 42 bytes of numbers and a 32-byte name field, which is one length byte and up to 31
  // characters.
  unsigned char b[74];
  out.OutputToMem(b);
  // Big-endian: a two-byte word, four header numbers from offset 2, then six region numbers from
  // offset 18. The constructor's 9 lands in header number 2, 44100 (0xAC44) in region number 2,
  // and the record time 7 in region numbers 4 and 5.
  const unsigned char head[42] = {0x00, 0x01,  // header word
                                  0,    0,    0, 0x0C, 0, 0, 0, 0x38, 0, 0, 0, 9, 0,    0,
                                  0,    1,    0, 0,    0, 0, 0, 0,    0, 0, 0, 0, 0xAC, 0x44,
                                  0,    0,    0, 0,    0, 0, 0, 7,    0, 0, 0, 7};
  EXPECT_EQ(std::memcmp(b, head, 42), 0);
  EXPECT_EQ(b[42], 4);  // the name's length byte
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 43, 4), "Kick");
  // The unused part of the name field must be zeroed by the writer, since the buffer starts
  // uninitialised: 43 + 4 = 47, and 27 bytes remain up to 74.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 47, 27), std::string(27, '\0'));

  SD2RegionList in(b, 74);
  ASSERT_NE(in.GetRegion(), nullptr);
  EXPECT_EQ(in.GetRecordTime(), 7u);
  EXPECT_EQ(in.mNumbers[2], 9u);
  EXPECT_EQ(in.GetRegion()->mNumbers[2], 44100u);
  EXPECT_STREQ(in.GetRegion()->mName, "Kick");

  // Number 4 of the record is the record time; 73 bytes hold no region.
  b[18 + 16] = 0;
  // 0x0E10 is 3600. Region number 5 still holds 7, so the result below shows which of the two
  // fields the reader uses.
  b[18 + 18] = 0x0E;
  b[18 + 19] = 0x10;
  EXPECT_EQ(SD2RegionList(b, 74).GetRecordTime(), 3600u);
  EXPECT_EQ(SD2RegionList(b, 73).GetRegion(), nullptr);

  std::string const forty(40, 'n');
  SD2RegionList longName(forty.c_str(), 1, 1, 1);
  longName.OutputToMem(b);
  // The 40-character name is cut to what the field holds, and the length byte gives the cut
  // length, not the original one.
  EXPECT_EQ(b[42], 31);
  EXPECT_STREQ(SD2RegionList(b, 74).GetRegion()->mName, std::string(31, 'n').c_str());
  // A length byte above 31 on disk is cut to 31.
  b[42] = 200;
  // With 31 characters the name ends exactly at 43 + 31 = 74; trusting the 200 would read past the
  // buffer.
  EXPECT_EQ(std::strlen(SD2RegionList(b, 74).GetRegion()->mName), 31u);
}

TEST(MacResourceTest, TheWriterLaysOutTheSoundDesignerResources) {
  MemoryForkManager m;  // empty fork: no table until a resource is added
  void* h = m.Open();
  ASSERT_EQ(h, m.handle);
  EXPECT_EQ(m.FindResourceTable(h), nullptr);
  ASSERT_NE(m.AddResource("Disk", "16:Kick.L",
                          m.Buffer("\x01"
                                   "3"),
                          "STR ", 1000, "sample-size"),
            nullptr);
  m.AddResource("Disk", "16:Kick.L", m.Buffer(std::string(74, 'r')), "ddRL", 1000, "");
  m.AddResource("Disk", "16:Kick.L",
                m.Buffer("\x05"
                         "44100"),
                "STR ", 1001, "sample-rate");
  m.AddResource("Disk", "16:Kick.L",
                m.Buffer("\x01"
                         "1"),
                "STR ", 1002, "channels");
  unsigned char* again = m.Buffer("x");
  // Type and id together identify a resource. A second "STR " 1001 is refused and the first one
  // stays, as the fork read back below confirms.
  EXPECT_EQ(m.AddResource("Disk", "16:Kick.L", again, "STR ", 1001, ""), nullptr);
  EXPECT_EQ(m.GetResult(), MacResourceManager::kResExists);
  delete[] again;
  // Closing writes the fork just when it was marked this way before. The two codes are the type
  // and creator stored in the header.
  m.SetUpdateOnClose(h, "Sd2f", "Sd2a");
  EXPECT_EQ(m.CloseResFile(h, "Kick.L", false), 0);
  EXPECT_EQ(m.FindResourceTable(h), nullptr);

  const std::string& f = m.fork;
  uint32_t const map = Be32(f, 4);
  EXPECT_EQ(Be32(f, 0), 256u);
  // Each resource takes four length bytes plus its data: 4 + 2, 4 + 6, 4 + 2 and 4 + 74, together
  // 100. The data area starts at 256, so the map follows at 356.
  EXPECT_EQ(Be32(f, 8), 6u + 10 + 6 + 78);
  EXPECT_EQ(map, 256u + 100);
  // The map opens with a copy of the fork's 16-byte header.
  EXPECT_EQ(f.substr(map, 16), f.substr(0, 16));
  EXPECT_EQ(Be16(f, map + 24), 28u);
  // The name list follows 28 bytes of map header, a two-byte type count, two type items of 8 bytes
  // and four references of 12 bytes: 94 from the start of the map.
  EXPECT_EQ(Be16(f, map + 26), 30u + 16 + 48);
  // Counts are stored less one: 1 stands for two types, and the 2 below for three "STR "
  // resources.
  EXPECT_EQ(Be16(f, map + 28), 1u);
  EXPECT_EQ(f.substr(map + 30, 4), "STR ");
  EXPECT_EQ(Be16(f, map + 34), 2u);
  // Reference lists are located from the start of the type list: 2 + 2 * 8 = 18 for the first
  // type, and three references of 12 bytes further, 54, for the second.
  EXPECT_EQ(Be16(f, map + 36), 18u);
  EXPECT_EQ(f.substr(map + 38, 4), "ddRL");
  EXPECT_EQ(Be16(f, map + 42), 0u);
  EXPECT_EQ(Be16(f, map + 44), 18u + 36);
  uint32_t const refs = map + 46;
  const int ids[4] = {1000, 1001, 1002, 1000};
  // Name offsets count the length byte, so "sample-size" takes 12 bytes. 0xFFFF marks a resource
  // without a name.
  const uint32_t nameAt[4] = {0, 12, 24, 0xFFFF};
  const uint32_t dataAt[4] = {0, 6, 16, 22};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Be16(f, refs + 12 * i), static_cast<uint32_t>(ids[i])) << i;
    EXPECT_EQ(Be16(f, refs + 12 * i + 2), nameAt[i]) << i;
    // The four bytes hold an attribute byte followed by a 24-bit data offset, so comparing them
    // whole also shows that the attributes are zero.
    EXPECT_EQ(Be32(f, refs + 12 * i + 4), dataAt[i]) << i;  // attributes 0
    EXPECT_EQ(Be32(f, refs + 12 * i + 8), 0u) << i;
  }
  EXPECT_EQ(f.size() - (refs + 48), 12u + 12 + 9);
  EXPECT_EQ(f.substr(refs + 48),
            "\x0bsample-size\x0bsample-rate\x08"
            "channels");
  EXPECT_EQ(Be32(f, 8 + 0), 100u);
  // The header also carries the file name, as a length byte at 48 with the text after it, and the
  // type and creator codes from 82.
  EXPECT_EQ(f[48], 6);
  EXPECT_EQ(f.substr(49, 6), "Kick.L");
  EXPECT_EQ(f.substr(82, 8), "Sd2fSd2a");
  // ReadFork keys its map by type, blank and id, so "STR " with its own trailing blank gives two
  // blanks; the value is the name and the data joined by a bar.
  EXPECT_EQ(ReadFork(f).at("STR  1001"),
            "sample-rate|\x05"
            "44100");
  EXPECT_EQ(ReadFork(f).at("ddRL 1000"), "|" + std::string(74, 'r'));
}

TEST(MacResourceTest, AForkReadEditedAndWrittenBackKeepsEverythingElse) {
  MemoryForkManager m;
  std::string const forty(40, 'F');
  m.fork = BuildFork({{"snd ", 999, "later", "abc"},
                      {"snd ", 1000, "", "defg"},
                      {"snd ", 1001, "third", ""},
                      {"ICN#", -16455, "icon", std::string(256, '\x7F')},
                      {"STR ", 1001, "sample-rate",
                       "\x05"
                       "48000"}});
  void* h = m.Open();
  ASSERT_NE(m.FindResourceTable(h), nullptr);
  EXPECT_EQ(m.reads, 2);
  // A second open through the manager finds the table.
  m.Open();
  // The count has not moved, so an open that finds a loaded table does not read the fork again.
  EXPECT_EQ(m.reads, 2);
  MacResource* r = m.GetResource("snd ", 1000);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(m.Data(r), "defg");
  EXPECT_EQ(r->GetResourceName(), nullptr);
  int16_t id = 1000;
  // The name buffer starts as "x" so that the empty result proves it was written. An unnamed
  // resource reports an empty text here, but a null pointer from GetResourceName.
  char type[5] = "snd ", name[256] = "x";
  EXPECT_TRUE(m.GetResInfo(nullptr, &id, type, name));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(m.GetResource("snd ", 5), nullptr);
  EXPECT_EQ(m.GetResult(), MacResourceManager::kResNotFound);

  // Unchanged, written back: every resource as it was.
  m.SetUpdateOnClose(h, nullptr, nullptr);
  m.CloseResFile(h, forty.c_str(), false);
  auto const before = ReadFork(BuildFork({{"snd ", 999, "later", "abc"},
                                          {"snd ", 1000, "", "defg"},
                                          {"snd ", 1001, "third", ""},
                                          {"ICN#", -16455, "icon", std::string(256, '\x7F')},
                                          {"STR ", 1001, "sample-rate",
                                           "\x05"
                                           "48000"}}));
  // Both sides are maps, so this compares contents and not the order in the fork; the layout is
  // checked separately.
  EXPECT_EQ(ReadFork(m.fork), before);
  EXPECT_EQ(m.fork[48], 31);
  EXPECT_EQ(m.fork.substr(49, 31), std::string(31, 'F'));
  EXPECT_EQ(m.fork.substr(82, 8), "TEXTttxt");
  // In key order: 1000 before 999; the unnamed one leaves no gap in the names.
  uint32_t const map = Be32(m.fork, 4);
  // The third type item lies two items of 8 bytes after the type count, and its last two bytes, at
  // 6, give the reference list counted from the type list.
  size_t const sndRefs = map + 28 + Be16(m.fork, map + 28 + 2 + 8 * 2 + 6);
  EXPECT_EQ(m.fork.substr(map + 30 + 16, 4), "snd ");
  EXPECT_EQ(Be16(m.fork, sndRefs), 1000u);
  EXPECT_EQ(Be16(m.fork, sndRefs + 12), 1001u);
  EXPECT_EQ(Be16(m.fork, sndRefs + 24), 999u);
  size_t const names = map + Be16(m.fork, map + 26);
  // Names are written in the order of the references. "snd " 1000 has none, so "third" of 1001
  // comes directly before "later" of 999.
  EXPECT_EQ(m.fork.substr(names), "\x04icon\x0bsample-rate\x05third\x05later");

  // Edited: one removed, one renumbered, one added; the rest stays.
  h = m.Open();
  m.RemoveResource(m.GetResource("ICN#", -16455));
  // Changes the id and the name in place: the data "abc" stays with the resource, which is written
  // as "snd " 2000.
  m.SetResInfo(m.GetResource("snd ", 999), 2000, "moved");
  m.AddResource("Disk", "16:Kick.L",
                m.Buffer("\x01"
                         "3"),
                "STR ", 1000, "sample-size");
  MacResource* kept = m.GetResource("snd ", 1000);
  // Releasing takes the resource out of the table and hands it to the caller, who has to delete
  // it. It is therefore missing from the written fork as well, just like a removed one.
  EXPECT_EQ(m.ReleaseResource(kept), 0);
  EXPECT_EQ(m.GetResource("snd ", 1000), nullptr);
  delete kept;
  m.SetUpdateOnClose(h, "Sd2f", "Sd2a");
  m.CloseResFile(h, "Kick.L", false);
  std::map<std::string, std::string> const want = {{"STR  1000",
                                                    "sample-size|\x01"
                                                    "3"},
                                                   {"STR  1001",
                                                    "sample-rate|\x05"
                                                    "48000"},
                                                   {"snd  1001", "third|"},
                                                   {"snd  2000", "moved|abc"}};
  EXPECT_EQ(ReadFork(m.fork), want);
  // The fork ends where the new image ends.
  EXPECT_EQ(m.fork.size(), Be32(m.fork, 4) + Be32(m.fork, 12));

  // Not marked: dropped, nothing written.
  std::string const written = m.fork;
  h = m.Open();
  m.RemoveResource(m.GetResource("STR ", 1000));
  // Without SetUpdateOnClose the removal is lost together with the table, and the fork keeps its
  // bytes.
  m.CloseResFile(h, "Kick.L", false);
  EXPECT_EQ(m.fork, written);
  // No current file: nothing to add to.
  unsigned char* b = m.Buffer("z");
  // The close above left no current file, so the add is refused and the buffer stays with the
  // test.
  EXPECT_EQ(m.AddResource("Disk", "16:Kick.L", b, "STR ", 1, ""), nullptr);
  EXPECT_EQ(m.GetResult(), MacResourceManager::kNoCurrentFile);
  delete[] b;
}

TEST(MacResourceTest, DamagedMapsAreRefusedWholeWithoutReadingOutside) {
  std::string const good = BuildFork({{"STR ", 1000, "sample-size",
                                       "\x01"
                                       "3"},
                                      {"ddRL", 1000, "", std::string(74, 'r')}});
  uint32_t const map = Be32(good, 4);
  uint32_t const typeList = map + 28;
  // Applies one edit to a copy of the good fork, so each case differs from a loadable fork by the
  // damage it names.
  auto patch = [&](auto edit) {
    std::string f = good;
    edit(f);
    return f;
  };
  struct Case {
    const char* what;
    std::string fork;
  } const cases[] = {
      {"map offset past the fork", patch([&](std::string& f) { Put32(f, 4, 100000); })},
      {"map start inside, map length past it", patch([&](std::string& f) { Put32(f, 12, 9999); })},
      {"map ending inside the header", patch([&](std::string& f) {
         // A map at 0 with length 2 would end before the 16 header bytes do, although it lies
         // inside the fork.
         Put32(f, 4, 0);
         Put32(f, 12, 2);
       })},
      {"more than the 4 MiB limit", patch([&](std::string& f) { Put32(f, 12, 5 << 20); })},
      {"type list outside", patch([&](std::string& f) { Put16(f, map + 24, 0xFFF0); })},
      {"name list outside", patch([&](std::string& f) { Put16(f, map + 26, 0xFFF0); })},
      {"data area outside", patch([&](std::string& f) { Put32(f, 0, 0x00FFFFFF); })},
      {"more types than items", patch([&](std::string& f) { Put16(f, typeList, 0x7FFF); })},
      {"reference list outside", patch([&](std::string& f) { Put16(f, typeList + 8, 0xFF00); })},
      {"more references than the list", patch([&](std::string& f) { Put16(f, typeList + 6, 40); })},
      {"data offset past the end",
       patch([&](std::string& f) { Put16(f, typeList + 18 + 6, 0xFFFF); })},
      {"data length past the end", patch([&](std::string& f) { Put32(f, 256, 0x7FFFFFF0); })},
      {"name past the end", patch([&](std::string& f) { Put16(f, typeList + 18 + 2, 0x7FF0); })},
      {"name length past the end",
       patch([&](std::string& f) { f[map + Be16(f, map + 26)] = static_cast<char>(0xFF); })},
      // Three thousand type items all pointing at the same references:
      // refused long before the work runs away.
      {"type list that loops",
       [&] {
         std::string f = good;
         size_t const at = f.size();
         int const n = 3000;
         // Room for the count, 3000 type items and one reference, appended after the good fork.
         // The zero fill leaves each item's stored count at 0, which means one reference.
         f.resize(at + 2 + 8 * n + 12, '\0');
         Put16(f, map + 24, static_cast<uint32_t>(at - map));
         Put16(f, at, n - 1);
         for (int i = 0; i < n; ++i) {
           f.replace(at + 2 + 8 * i, 4, "STR ");
           // Each item gets the same offset, 2 + 8 * 3000 = 24002, where the single shared
           // reference is placed.
           Put16(f, at + 2 + 8 * i + 6, 2 + 8 * n);
         }
         f.replace(at + 2 + 8 * n, 12, good.substr(typeList + 18, 12));
         // The map length has to grow over the appended list; otherwise the list would lie outside
         // the map and the case would test a bounds check instead of the repeated items.
         Put32(f, 12, static_cast<uint32_t>(f.size() - map));
         return f;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh manager for each case keeps a table or current file of one case from reaching the
    // next.
    MemoryForkManager m;
    m.fork = c.fork;
    void* h = m.Open();
    // A damaged map does not make the open fail, so callers learn of it from the absent table and
    // not from the handle.
    EXPECT_EQ(h, m.handle);  // the fork itself opened
    EXPECT_EQ(m.FindResourceTable(h), nullptr);
    EXPECT_EQ(m.GetResource("STR ", 1000), nullptr);
    m.CloseResFile(h, "Kick.L", false);
    EXPECT_EQ(m.fork, c.fork);  // never written
  }
  // The good one loads; an empty fork and one whose map is empty give no
  // table and no damage.
  for (const std::string& f : {good, std::string(), std::string(16, '\0')}) {
    MemoryForkManager m;
    m.fork = f;
    void* h = m.Open();
    // The comparison with the good fork is the expected answer, so one loop covers the fork that
    // loads and the two that must give no table.
    EXPECT_EQ(m.GetResource("STR ", 1000) != nullptr, f == good);
    EXPECT_EQ(m.FindResourceTable(h) != nullptr, f == good);
  }
}

}  // namespace

}  // namespace mac_resource_test
