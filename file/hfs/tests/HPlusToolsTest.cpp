// Volumes the engine formats and writes, checked and read by Debian's
// hfsplus tools. The tools open only wrapped volumes on a file (a bare one
// looks for its alternate header in sector 1), their write path rewrites
// the volume header's forks eight bytes off on this 64-bit host, and
// hpfsck reads B-tree record offsets without swapping their bytes; so the
// tools read (hpmount -r, hpls, hpcopy -r), hpfsck checks the volume
// header, its alternate and an empty extents tree, and the engine's own
// check covers the B-trees.
#include "file/hfs/tests/HPlusFixture.h"

namespace {

using hplustest::HPlusTest;
using hplustest::Pattern;
using hplustest::WriteWhole;

class HPlusTools : public HPlusTest {
 protected:
  // hpfsck's verdict on what it can check.
  // The extents tree is checked only while it holds no record.
  void ExpectToolCheckClean(std::string const& volume, bool extents = true) {
    hplustest::Tool const r = Fsck(volume);
    std::vector<char const*> parts = {"Checking Volume Header:", "Checking Backup Volume Header:"};
    if (extents) parts.push_back("Checking Extents Btree:");
    for (char const* part : parts) {
      size_t const at = r.output.find(part);
      ASSERT_NE(at, std::string::npos) << part << "\n" << r.output;
      size_t const next = r.output.find("***", at + std::strlen(part));
      EXPECT_NE(r.output.substr(at, next - at).find("Done"), std::string::npos)
          << part << "\n"
          << r.output.substr(at);
    }
    EXPECT_EQ(r.output.find("Invalid"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Unexpected"), std::string::npos) << r.output;
  }

  std::string Listing(std::string const& volume, char const* folder) {
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
    std::vector<std::string> args = {"/usr/bin/hpls", "-la"};
    if (folder != nullptr) args.push_back(folder);
    hplustest::Tool const r = Run(args);
    EXPECT_TRUE(r.ok) << r.output;
    return r.output;
  }

  // hpcopy takes a name in the current folder (hpcd).
  std::string CopyOut(std::string const& volume, char const* folder, char const* name) {
    EXPECT_TRUE(Run({"/usr/bin/hpmount", "-r", volume}).ok);
    if (folder != nullptr) {
      EXPECT_TRUE(Run({"/usr/bin/hpcd", folder}).ok);
    }
    std::string const out = temp + "/copied";
    std::filesystem::remove(out);
    hplustest::Tool const r = Run({"/usr/bin/hpcopy", "-r", name, out});
    EXPECT_TRUE(r.ok) << r.output;
    return Slurp(out);
  }
};

TEST_F(HPlusTools, WhatTheEngineWritesIsListedCheckedAndCopiedOutWithTheSameBytes) {
  std::string const image = Formatted(3, true, 16 << 20);
  std::string const fresh = PartitionFile(image);
  ExpectToolCheckClean(fresh);
  EXPECT_NE(Listing(fresh, nullptr).find("Thread"), std::string::npos);

  HMNT_RECORD* m = Mount(3);
  ASSERT_NE(m, nullptr);
  unsigned long id = 0;
  ASSERT_EQ(CreateFolder(m, 0, ":Audio Files", &id), 0);
  std::string const take = Pattern(70000, 1);
  ASSERT_EQ(WriteWhole(m, ":Audio Files:Take 1", take), 0);
  // "Résumé" in Mac OS Roman: decomposed on disk.
  ASSERT_EQ(WriteWhole(m, ":R\x8Esum\x8E", "curriculum"), 0);
  // Two files written a block at a time in turn: each in more pieces than
  // a catalog record holds.
  std::string const pieces = Pattern(12 * 4096 + 7, 2), other = Pattern(12 * 4096, 5);
  {
    hpfile x{}, y{};
    ASSERT_EQ(CreateFile(m, ":Audio Files:pieces", 0, 3, &x), 0);
    ASSERT_EQ(CreateFile(m, ":other", 0, 3, &y), 0);
    unsigned long done = 0;
    for (size_t at = 0; at < pieces.size(); at += 4096) {
      unsigned long const n =
          static_cast<unsigned long>(std::min<size_t>(4096, pieces.size() - at));
      ASSERT_EQ(WriteFile(&x, n, reinterpret_cast<unsigned char const*>(pieces.data() + at), &done),
                0);
      if (at < other.size()) {
        ASSERT_EQ(
            WriteFile(&y, 4096, reinterpret_cast<unsigned char const*>(other.data() + at), &done),
            0);
      }
    }
    EXPECT_GT(x.extents.size(), 8u);
    ASSERT_EQ(CloseFile(&x), 0);
    ASSERT_EQ(CloseFile(&y), 0);
  }
  ASSERT_GT(m->extents.leafRecords, 0u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
  Unmount(3);

  std::string const written = PartitionFile(image);
  ExpectToolCheckClean(written, false);
  std::string const root = Listing(written, nullptr);
  EXPECT_NE(root.find("Audio Files"), std::string::npos) << root;
  // hpls shows decomposed names with their marks dropped.
  EXPECT_NE(root.find("Resume"), std::string::npos) << root;
  std::string const folder = Listing(written, "Audio Files");
  EXPECT_NE(folder.find("Take 1"), std::string::npos) << folder;
  EXPECT_NE(folder.find("70000"), std::string::npos) << folder;
  EXPECT_EQ(CopyOut(written, "Audio Files", "Take 1"), take);
  EXPECT_EQ(CopyOut(written, "Audio Files", "pieces"), pieces);
  EXPECT_EQ(CopyOut(written, nullptr, "other"), other);

  // Deletes and a truncation: the tools agree with the engine afterwards.
  m = Mount(3);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(DeleteFile(m, ":Audio Files:Take 1", 0), 0);
  ASSERT_EQ(DeleteFile(m, ":other", 0), 0);
  hpfile f{};
  ASSERT_EQ(OpenFile(m, ":Audio Files:pieces", kModeRead | kModeWrite, 1, 0, &f), 0);
  ASSERT_EQ(TruncateFile(&f, 3 * 4096 + 1, 0), 0);
  ASSERT_EQ(CloseFile(&f), 0);
  EXPECT_EQ(m->extents.leafRecords, 0u);
  EXPECT_EQ(CheckFsBTree(m, &m->catalog, 1), 0);
  EXPECT_EQ(CheckFsBTree(m, &m->extents, 0), 0);
  Unmount(3);
  std::string const after = PartitionFile(image);
  ExpectToolCheckClean(after);
  EXPECT_EQ(Listing(after, "Audio Files").find("Take 1"), std::string::npos);
  EXPECT_EQ(Listing(after, nullptr).find("other"), std::string::npos);
  // Cut back into the catalog record's own extents, hpcopy reads it.
  EXPECT_EQ(CopyOut(after, "Audio Files", "pieces"), pieces.substr(0, 3 * 4096 + 1));
}

}  // namespace
