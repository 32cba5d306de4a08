// The HFS engine both ways against hfsutils: volumes hformat made (bare and
// behind a partition map) are mounted and their folders, files, forks and
// Finder information read; volumes the engine formats and writes are read
// back by hls and hcopy with the same names, bytes, types and dates.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "file/hfs/HfsEngine.h"
#include "file/hfs/tests/HFSFixture.h"

namespace hfs_image_test {

namespace {

using hfstest::HFSTest;
using hfstest::Pattern;
using hfstest::ReadFork;
using hfstest::WriteFile;

// Counted in 512-byte blocks, so valid block numbers run from 0 to 8191: the alternate volume
// header sits at kBlocks - 2 = 8190, and kBlocks itself is the first number outside the volume.
constexpr unsigned long kBlocks = 8192;  // 4 MB

// A copy of what a listing yields, so it can be used after the directory is closed. For a folder,
// type and creator stay empty and both sizes are 0.
struct Entry {
  std::string name;
  bool dir;
  std::string type, creator;
  unsigned long dsize, rsize;
};

// A path that can't be opened gives an empty list rather than a failure, so callers must check the
// size or names before they index the result.
std::vector<Entry> List(hfsvol* vol, char const* path) {
  std::vector<Entry> out;
  hfsdir* d = hfs_opendir(vol, path);
  if (d == nullptr) return out;
  hfsdirent e;
  // The file fields of e.u mean something only when HFS_ISDIR is clear, which is why the flag is
  // tested before each of them is taken.
  while (hfs_readdir(d, &e) == 0)
    out.push_back({e.name, (e.flags & HFS_ISDIR) != 0, (e.flags & HFS_ISDIR) ? "" : e.u.file.type,
                   (e.flags & HFS_ISDIR) ? "" : e.u.file.creator,
                   (e.flags & HFS_ISDIR) ? 0 : e.u.file.dsize,
                   (e.flags & HFS_ISDIR) ? 0 : e.u.file.rsize});
  // The loop stops on any nonzero result. The error text is what tells the true end of the folder
  // from a read that failed half way.
  EXPECT_STREQ(hfs_error, "no more entries");
  EXPECT_EQ(hfs_readdir(d, &e), -1);  // and stays at the end
  hfs_closedir(d);
  return out;
}

// Splits tool output into names. Blank lines are dropped, so the count equals the number of names
// printed.
std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

TEST_F(HFSTest, MountsWhatHformatMadeAndTellsWhyOtherMediaDoNot) {
  std::string const whole = Blank("whole.img");
  Must({"/usr/bin/hformat", "-l", "WHOLE", whole});
  std::string const mapped = Partitioned("mapped.img");
  Must({"/usr/bin/hformat", "-l", "MAPPED", mapped, "1"});
  Attach(3, whole);
  Attach(4, mapped);
  Attach(5, Blank("blank.img"));
  Attach(6, temp + "/absent.img");
  // Partition 0 means the medium as a whole and 1 the first partition of its map. Disk 3 therefore
  // mounts only as 0, and disk 4 only as 1.
  struct Case {
    unsigned id;
    int partition;
    char const* error;  // null: mounts
  } const cases[] = {
      {3, 0, nullptr},
      {3, 1, "invalid partition map"},
      {4, 1, nullptr},
      {4, 0, "not a Macintosh HFS volume"},  // block 2 is a map entry
      {4, 2, "partition not found"},
      {5, 0, "not a Macintosh HFS volume"},
      {6, 0, "size of medium indeterminable or empty"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::to_string(c.id) + " partition " + std::to_string(c.partition));
    hfsvol* vol = hfs_mount("", c.partition, HFS_MODE_RDWR, static_cast<int>(c.id));
    // Both sides are booleans, so the check fails for an unexpected mount as well as for an
    // unexpected refusal.
    ASSERT_EQ(vol != nullptr, c.error == nullptr) << hfs_error;
    if (vol == nullptr) {
      EXPECT_STREQ(hfs_error, c.error);
      continue;
    }
    hfsvolent v;
    ASSERT_EQ(hfs_vstat(vol, &v), 0);
    EXPECT_STREQ(v.name, c.id == 3 ? "WHOLE" : "MAPPED");
    EXPECT_EQ(hfs_getvol(c.id == 3 ? "whole" : "mapped"), vol);  // names in either case
    // The unmount must happen in each pass: the listing of mounted volumes further down expects
    // exactly the two mounts made after this loop.
    EXPECT_EQ(hfs_umount(vol), 0);
  }
  // Two mounts of one disk are two records, each with its own unmount.
  hfsvol* a = hfs_mount("", 0, HFS_MODE_RDONLY, 3);
  hfsvol* b = hfs_mount("", 0, HFS_MODE_RDONLY, 3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // An empty path lists the mounted volumes: each one's root.
  hfsdir* mounted = hfs_opendir(a, "");
  ASSERT_NE(mounted, nullptr);
  hfsdirent e;
  // Both records belong to the same disk, so the same name comes twice. In HFS the root folder has
  // the fixed ID 2, and its parent the ID 1.
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(hfs_readdir(mounted, &e), 0);
    EXPECT_STREQ(e.name, "WHOLE");
    EXPECT_EQ(e.cnid, 2u);
    EXPECT_EQ(e.parid, 1u);
  }
  EXPECT_EQ(hfs_readdir(mounted, &e), -1);
  EXPECT_STREQ(hfs_error, "no more entries");
  hfs_closedir(mounted);
  EXPECT_EQ(hfs_umount(a), 0);
  EXPECT_EQ(hfs_umount(b), 0);
  // A volume below 800K is refused before anything is written.
  Attach(7, Blank("small.img", 1599));
  // 800K is 1600 blocks of 512 bytes, so 1599 blocks is the largest size that must still be
  // refused.
  EXPECT_EQ(hfs_format("", 0, 0, "SMALL", 0, nullptr, 7), -1);
  EXPECT_STREQ(hfs_error, "volume is smaller than 800K");
}

TEST_F(HFSTest, ReadsFoldersFilesAndForksThatHfsutilsWrote) {
  std::string const big = Pattern(300000, 1);
  std::string const small = "hello, Mac";
  // Tool's forks differ in length, 1500 bytes here and 700 for the data fork, so reading the wrong
  // fork can't pass for the right one.
  std::string const rsrc = Pattern(1500, 2);
  std::string const rdata = Pattern(700, 3);
  Write("big.bin", big);
  Write("small.txt", small);
  Write("app.bin", hfstest::MacBinary("Tool", "APPL", "MRVU", rdata, rsrc));
  // Each pass builds the same tree on its own image. With a map, the engine has to add the
  // partition's start to its block numbers; without one, that start is 0.
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "behind a partition map" : "whole disk");
    std::string const image = mapped ? Partitioned("m.img") : Blank("w.img");
    if (mapped)
      Must({"/usr/bin/hformat", "-l", "Source", image, "1"});
    else
      Must({"/usr/bin/hformat", "-l", "Source", image});
    Hmount(image, mapped ? 1 : 0);
    Must({"/usr/bin/hmkdir", ":Folder"});
    Must({"/usr/bin/hmkdir", ":Folder:Deep"});
    // A raw copy (-r) carries plain bytes without Finder information, so Read Me gets its type and
    // creator from a separate hattrib call.
    Must({"/usr/bin/hcopy", "-r", temp + "/big.bin", ":Folder:Deep:Big"});
    Must({"/usr/bin/hcopy", "-r", temp + "/small.txt", ":Read Me"});
    Must({"/usr/bin/hattrib", "-t", "TEXT", "-c", "ttxt", ":Read Me"});
    // The target is only a folder: in MacBinary mode (-m) the file's name, type, creator and both
    // forks come out of the header and body built above.
    Must({"/usr/bin/hcopy", "-m", temp + "/app.bin", ":Folder:"});
    // Enough names for the catalog to grow index nodes.
    for (int i = 0; i < 60; ++i) {
      std::string const n = "take " + std::to_string(i);
      Must({"/usr/bin/hcopy", "-r", temp + "/small.txt", ":" + n});
    }
    // -U turns off sorting, so hls prints the names in catalog order. The list has to be taken
    // while hfsutils still has the volume mounted.
    std::vector<std::string> const expected = Lines(Must({"/usr/bin/hls", "-1aU", ":"}));
    // hfsutils must let go of the image before the engine opens it, or the engine could read a
    // catalog that is not fully written.
    Must({"/usr/bin/humount"});

    Attach(3, image);
    hfsvol* vol = hfs_mount("", mapped ? 1 : 0, HFS_MODE_RDONLY, 3);
    ASSERT_NE(vol, nullptr) << hfs_error;
    std::vector<Entry> root = List(vol, "Source:");
    std::vector<std::string> names;
    for (auto const& e : root) names.push_back(e.name);
    // The vectors are compared whole, so a missing, doubled or misplaced name fails. There are 62
    // entries: Folder, Read Me and the 60 takes.
    EXPECT_EQ(names, expected);  // the catalog's own order
    ASSERT_GE(root.size(), 2u);
    auto const readMe =
        std::find_if(root.begin(), root.end(), [](Entry const& e) { return e.name == "Read Me"; });
    // An assertion rather than an expectation, because the lines below dereference the iterator.
    ASSERT_NE(readMe, root.end());
    EXPECT_EQ(readMe->type, "TEXT");
    EXPECT_EQ(readMe->creator, "ttxt");
    EXPECT_EQ(readMe->dsize, small.size());

    std::vector<Entry> folder = List(vol, ":Folder");
    ASSERT_EQ(folder.size(), 2u);
    EXPECT_EQ(folder[0].name, "Deep");
    EXPECT_TRUE(folder[0].dir);
    EXPECT_EQ(folder[1].name, "Tool");
    EXPECT_EQ(folder[1].type, "APPL");
    EXPECT_EQ(folder[1].creator, "MRVU");
    EXPECT_EQ(folder[1].rsize, rsrc.size());

    // The last argument picks the fork: 0 is data, 1 is resource. The paths use both forms,
    // relative with a leading colon and absolute from the volume's name.
    EXPECT_EQ(ReadFork(vol, ":Folder:Deep:Big", 0), big);
    EXPECT_EQ(ReadFork(vol, "Source:Read Me", 0), small);
    EXPECT_EQ(ReadFork(vol, ":take 59", 0), small);
    EXPECT_EQ(ReadFork(vol, ":Folder:Tool", 0), rdata);
    EXPECT_EQ(ReadFork(vol, ":Folder:Tool", 1), rsrc);

    // Seeks land inside the file's extents.
    hfsfile* f = hfs_open(vol, ":Folder:Deep:Big");
    ASSERT_NE(f, nullptr);
    char buf[600];
    // 123457 is 241 * 512 + 65, so the read starts 65 bytes into a block, and its 600 bytes end
    // 153 bytes into the next one. Both block edges are cut.
    EXPECT_EQ(hfs_seek(f, 123457, 0), 123457);
    ASSERT_EQ(hfs_read(f, buf, sizeof buf), 600);
    EXPECT_EQ(std::string(buf, 600), big.substr(123457, 600));
    // Positions are clamped to the file: -5 from the start becomes 0, and 10 past the end becomes
    // 300000, where a read returns 0 bytes. An unknown origin such as 7 is an error instead.
    EXPECT_EQ(hfs_seek(f, -5, 0), 0);
    EXPECT_EQ(hfs_seek(f, 10, 2), static_cast<long>(big.size()));
    EXPECT_EQ(hfs_read(f, buf, sizeof buf), 0);
    EXPECT_EQ(hfs_seek(f, 0, 7), -1);
    hfs_close(f);

    // A read-only volume refuses every change and is left as it was.
    EXPECT_EQ(hfs_mkdir(vol, ":New"), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(hfs_create(vol, ":New", "TEXT", "UNIX"), nullptr);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(hfs_delete(vol, ":take 1"), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(hfs_umount(vol), 0);
  }
}

TEST_F(HFSTest, WhatTheEngineWritesHfsutilsReadsBack) {
  std::string const big = Pattern(200000, 7);
  std::string const rsrc = Pattern(3000, 8);
  for (bool mapped : {false, true}) {
    SCOPED_TRACE(mapped ? "in a partition" : "whole disk");
    std::string const image = Blank(mapped ? "pm.img" : "whole.img");
    Attach(3, image);
    if (mapped) {
      unsigned long free = 0;
      // hfs_zero writes an empty partition map and reports the blocks left over. Handing that
      // whole count to hfs_mkpart makes one partition that fills the disk.
      ASSERT_EQ(hfs_zero("", 1, &free, 3), 0) << hfs_error;
      EXPECT_EQ(hfs_nparts("", 3), 0);
      ASSERT_EQ(hfs_mkpart("", free, 3), 0) << hfs_error;
      EXPECT_EQ(hfs_nparts("", 3), 1);
    }
    int const partition = mapped ? 1 : 0;
    ASSERT_EQ(hfs_format("", partition, 0, "Morvu Disk", 0, nullptr, 3), 0) << hfs_error;
    hfsvol* vol = hfs_mount("", partition, HFS_MODE_RDWR, 3);
    ASSERT_NE(vol, nullptr) << hfs_error;
    ASSERT_EQ(hfs_mkdir(vol, ":Projects"), 0) << hfs_error;
    ASSERT_EQ(hfs_mkdir(vol, ":Projects:Song"), 0);
    EXPECT_EQ(hfs_mkdir(vol, ":PROJECTS"), -1);  // the name exists in another case
    EXPECT_EQ(errno, EEXIST);
    ASSERT_EQ(WriteFile(vol, ":Projects:Song:Take", big), 0) << hfs_error;
    ASSERT_EQ(WriteFile(vol, ":Tool", "data", rsrc, "APPL", "MRVU"), 0) << hfs_error;
    // Eighty more catalog records make the tree split its nodes, so that the deletions further
    // down have something to merge.
    for (int i = 0; i < 80; ++i)
      ASSERT_EQ(WriteFile(vol, (":file " + std::to_string(i)).c_str(), std::to_string(i)), 0)
          << i << hfs_error;
    // Two files grown in turn: each in many pieces, past its three extents.
    hfsfile* x = hfs_create(vol, ":Projects:x", "WAVE", "MRVU");
    hfsfile* y = hfs_create(vol, ":Projects:y", "WAVE", "MRVU");
    ASSERT_NE(x, nullptr);
    ASSERT_NE(y, nullptr);
    std::string const chunk = Pattern(2048, 9);
    // Writing in turns keeps either file from growing in one run, as the other takes the space
    // behind it. A catalog record has room for three extents; the rest must go to the extents
    // overflow file.
    for (int i = 0; i < 12; ++i) {
      ASSERT_EQ(hfs_write(x, chunk.data(), chunk.size()), 2048);
      ASSERT_EQ(hfs_write(y, chunk.data(), chunk.size()), 2048);
    }
    ASSERT_EQ(hfs_close(x), 0);
    ASSERT_EQ(hfs_close(y), 0);
    // Most of the small files go again: nodes merge and the tree shrinks.
    for (int i = 10; i < 80; ++i)
      ASSERT_EQ(hfs_delete(vol, (":file " + std::to_string(i)).c_str()), 0) << i << hfs_error;
    // Folder and name change in one call, so the record moves to another place in the catalog.
    ASSERT_EQ(hfs_rename(vol, ":file 3", ":Projects:Renamed"), 0) << hfs_error;
    // Ignoring case, the old and new names are equal. The engine must not take the file itself for
    // an existing destination.
    ASSERT_EQ(hfs_rename(vol, ":file 4", ":FILE 4"), 0) << hfs_error;
    // A date far from now shows with its year.
    hfsdirent ent;
    // The entry is read first so that hfs_setattr gets back the present type, creator and flags,
    // with only the modification date changed.
    ASSERT_EQ(hfs_stat(vol, ":Tool", &ent), 0);
    ent.mddate = 981173106;  // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(hfs_setattr(vol, ":Tool", &ent), 0);
    // The engine has to unmount before hfsutils opens the same image, so that its last changes are
    // on disk.
    ASSERT_EQ(hfs_umount(vol), 0);

    Hmount(image, partition);
    std::string const vinfo = Must({"/usr/bin/hvol"});
    EXPECT_NE(vinfo.find("Morvu Disk"), std::string::npos) << vinfo;
    std::string const root = Must({"/usr/bin/hls", "-l", ":"});
    EXPECT_NE(root.find("APPL/MRVU"), std::string::npos) << root;
    EXPECT_NE(root.find("Feb  3  2001 Tool"), std::string::npos) << root;
    EXPECT_NE(root.find("FILE 4"), std::string::npos) << root;
    // A substring search for "file 3" would also hit "file 30" to "file 39". It can be used here
    // because those were deleted above.
    EXPECT_EQ(root.find("file 3"), std::string::npos) << root;
    EXPECT_EQ(root.find("file 10"), std::string::npos) << root;
    std::vector<std::string> names = Lines(Must({"/usr/bin/hls", "-1a", ":Projects"}));
    EXPECT_EQ(names, (std::vector<std::string>{"Renamed", "Song", "x", "y"}));

    Must({"/usr/bin/hcopy", "-r", ":Projects:Song:Take", temp + "/take.out"});
    EXPECT_EQ(Slurp(temp + "/take.out"), big);
    Must({"/usr/bin/hcopy", "-r", ":Projects:x", temp + "/x.out"});
    std::string all;
    // x holds the same 2048-byte chunk twelve times, 24576 bytes in all. A lost or misplaced
    // extent would show as a wrong length or as bytes of something else.
    for (int i = 0; i < 12; ++i) all += chunk;
    EXPECT_EQ(Slurp(temp + "/x.out"), all);
    // MacBinary puts both forks and the Finder information into one host file, so a single copy
    // can check them all.
    Must({"/usr/bin/hcopy", "-m", ":Tool", temp + "/tool.bin"});
    hfstest::MacBinaryFile const tool = hfstest::ParseMacBinary(Slurp(temp + "/tool.bin"));
    EXPECT_EQ(tool.type, "APPL");
    EXPECT_EQ(tool.creator, "MRVU");
    EXPECT_EQ(tool.data, "data");
    EXPECT_EQ(tool.rsrc, rsrc);
    // hfsutils can still change what the engine made.
    Must({"/usr/bin/hdel", ":file 0"});
    Must({"/usr/bin/hcopy", "-r", temp + "/take.out", ":Again"});
    Must({"/usr/bin/humount"});

    // A new mount is needed to see what hfsutils changed. The disk is still attached at ID 3 from
    // the start of this pass.
    vol = hfs_mount("", partition, HFS_MODE_RDWR, 3);
    ASSERT_NE(vol, nullptr) << hfs_error;
    EXPECT_EQ(ReadFork(vol, ":Again", 0), big);
    EXPECT_EQ(hfs_isfile(vol, ":file 0"), 0);
    EXPECT_EQ(hfs_isfile(vol, ":Projects:Renamed"), 1);
    ASSERT_EQ(hfs_umount(vol), 0);
  }
}

TEST_F(HFSTest, FormatMakesTheRootAndMarksTheVolumeClean) {
  std::string const image = Blank("f.img");
  Attach(3, image);
  ASSERT_EQ(hfs_format("", 0, 0, "MAC_HFS", 0, nullptr, 3), 0) << hfs_error;
  hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr);
  // HFS keeps the IDs below 16 for its own use, so 16 is the first one given to a user's file or
  // folder. The root is not counted in drDirCnt.
  EXPECT_EQ(vol->mdb.drNxtCNID, 16u);
  EXPECT_EQ(vol->mdb.drDirCnt, 0u);
  EXPECT_TRUE(vol->mdb.drAtrb & kAtrbUnmounted);
  // The ID goes in and out: the call takes the folder's ID, 2 for the root, and replaces it with
  // the parent's.
  unsigned long id = 2;
  char name[32];
  ASSERT_EQ(hfs_dirinfo(vol, &id, name), 0);
  EXPECT_EQ(id, 1u);
  EXPECT_STREQ(name, "MAC_HFS");
  std::string const bytes = Slurp(image);
  EXPECT_EQ(bytes.substr(0, 1024), std::string(1024, '\0'));  // boot blocks
  // The volume header starts at block 2, byte 1024, after the two boot blocks. Its signature is
  // the letters BD.
  EXPECT_EQ(bytes.substr(1024, 2), "BD");
  EXPECT_EQ(bytes.substr((kBlocks - 2) * 512, 2), "BD");  // the alternate
  EXPECT_EQ(hfs_umount(vol), 0);

  // Each row breaks one rule. The last name has 28 characters, one more than the limit.
  struct Name {
    char const* name;
    char const* error;
  } const names[] = {{"", "volume name cannot be empty"},
                     {"A:B", "volume name may not contain colons"},
                     {"1234567890123456789012345678", "volume name can be at most 27 chars"}};
  for (auto const& n : names) {
    EXPECT_EQ(hfs_format("", 0, 0, n.name, 0, nullptr, 3), -1);
    EXPECT_STREQ(hfs_error, n.error);
  }
  // The bytes were read before the unmount above, so this also shows that mounting for writing and
  // unmounting without a change leaves the image as it was.
  EXPECT_EQ(Slurp(image), bytes);  // nothing written by a refused format

  // Bad blocks: the critical ones are refused, the others spared in the
  // bitmap and held by the bad-blocks file's extents.
  struct Bad {
    // Block 1 is a boot block, 8190 holds the alternate header, and 8192 is one past the last
    // block.
    unsigned long block;
    char const* error;
  } const bad[] = {{1, "can't spare critical bad block"},
                   {kBlocks - 2, "can't spare critical bad block"},
                   {kBlocks, "bad block not in volume"}};
  for (auto const& b : bad) {
    EXPECT_EQ(hfs_format("", 0, 0, "Bad", 1, &b.block, 3), -1);
    EXPECT_STREQ(hfs_error, b.error);
  }
  // Neither sorted nor unique on purpose: the extents below must come out in ascending order, 5000
  // before 6000, with no second entry for 6000.
  unsigned long const spare[] = {6000, 5000, 6000};
  ASSERT_EQ(hfs_format("", 0, 0, "Bad", 3, spare, 3), 0) << hfs_error;
  vol = hfs_mount("", 0, HFS_MODE_RDONLY, 3);
  ASSERT_NE(vol, nullptr);
  EXPECT_TRUE(vol->mdb.drAtrb & kAtrbBadBlocks);
  // Turns a 512-byte block number into an allocation block: subtract where the allocation area
  // starts, then divide by the blocks in each allocation block.
  unsigned const ab = (5000 - vol->mdb.drAlBlSt) / vol->lpa;
  EXPECT_TRUE(v_bitset(vol, ab));
  hfsfile badFile;
  // File ID 5 is reserved by HFS for the bad-blocks file. It has no catalog record to open by
  // path, so the file structure is set up by hand.
  f_init(&badFile, vol, 5, "bad blocks");
  ExtDescriptor ext[3];
  ASSERT_EQ(v_extsearch(&badFile, 0, ext, nullptr), 1);
  EXPECT_EQ(ext[0].xdrStABN, ab);
  EXPECT_EQ(ext[0].xdrNumABlks, 1);
  EXPECT_EQ(ext[1].xdrStABN, (6000 - vol->mdb.drAlBlSt) / vol->lpa);
  EXPECT_EQ(ext[2].xdrNumABlks, 0);  // the repeated block is spared once
  EXPECT_EQ(hfs_umount(vol), 0);
  Hmount(image);
  Must({"/usr/bin/hls", ":"});
  Must({"/usr/bin/humount"});
}

TEST_F(HFSTest, TheFirstChangeMarksTheDiskInUseAndAnUncleanDiskIsScavenged) {
  std::string const image = Blank("s.img");
  Attach(3, image);
  ASSERT_EQ(hfs_format("", 0, 0, "Scav", 0, nullptr, 3), 0);
  // Reads the image and not vol->mdb, so it tells what has reached the disk. The field is a
  // big-endian 16-bit value at offset 10 of the header.
  auto attributes = [&] {
    std::string const b = Slurp(image);
    return (static_cast<unsigned char>(b[1024 + 10]) << 8) |
           static_cast<unsigned char>(b[1024 + 11]);
  };
  auto writes = [&] {
    std::string const b = Slurp(image);
    return d_getul(reinterpret_cast<unsigned char const*>(b.data()) + 1024 + 70);
  };
  uint32_t const before = writes();
  hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr);
  // Mounting for writing does not yet clear the unmounted bit; the first change does.
  EXPECT_TRUE(attributes() & kAtrbUnmounted);
  ASSERT_EQ(WriteFile(vol, ":a", Pattern(5000, 1)), 0);
  // On disk at once: in use, one more write.
  EXPECT_FALSE(attributes() & kAtrbUnmounted);
  EXPECT_EQ(writes(), before + 1);
  unsigned const freeAfter = vol->mdb.drFreeBks;
  hfsfile* f = hfs_open(vol, ":a");
  ASSERT_NE(f, nullptr);
  // The extent is copied out because the file is closed on the next line, while the block numbers
  // are needed to damage the bitmap.
  ExtDescriptor const used = f->cat.fil.filExtRec[0];
  hfs_close(f);
  ASSERT_GT(used.xdrNumABlks, 0);
  // Gone without its final flush, and the bitmap on disk lost the file.
  ASSERT_EQ(hfs_flush(vol), 0);
  // Set only after the flush: the catalog with :a must be on disk, but the unmount that follows
  // must not set the unmounted bit again.
  vol->flags |= kVolReadOnly;  // nothing more reaches the disk
  hfs_umount(vol);
  std::string damaged = Slurp(image);
  size_t const vbm = 3 * 512;
  // The bitmap starts at block 3 and counts from the highest bit of each byte. Allocation block
  // 10, for example, is byte 1 with mask 0x80 >> 2 = 0x20.
  for (unsigned b = used.xdrStABN; b < used.xdrStABN + used.xdrNumABlks; ++b)
    damaged[vbm + b / 8] = static_cast<char>(damaged[vbm + b / 8] & ~(0x80 >> (b % 8)));
  // The free count is raised by the same number of blocks, so header and bitmap agree with each
  // other and only the file's own extents show the loss.
  unsigned const wrong = freeAfter + used.xdrNumABlks;
  damaged[1024 + 34] = static_cast<char>(wrong >> 8);
  damaged[1024 + 35] = static_cast<char>(wrong & 0xFF);
  std::ofstream(image, std::ios::binary).write(damaged.data(), static_cast<long>(damaged.size()));
  // A read-only mount leaves it alone.
  vol = hfs_mount("", 0, HFS_MODE_RDONLY, 3);
  ASSERT_NE(vol, nullptr) << hfs_error;
  EXPECT_EQ(vol->mdb.drFreeBks, wrong);
  hfs_umount(vol);
  vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr) << hfs_error;
  // Mounting for writing rebuilt the bitmap and the free count from the files. Otherwise the
  // blocks of :a would count as free, and the next write could take them.
  EXPECT_EQ(vol->mdb.drFreeBks, freeAfter);
  EXPECT_TRUE(v_bitset(vol, used.xdrStABN));
  EXPECT_EQ(ReadFork(vol, ":a", 0), Pattern(5000, 1));
  EXPECT_FALSE(attributes() & kAtrbUnmounted);  // unclean until unmounted
  ASSERT_EQ(hfs_umount(vol), 0);
  EXPECT_TRUE(attributes() & kAtrbUnmounted);
}

TEST_F(HFSTest, SmallWritesGrowByClumpsAndCloseGivesTheSpareBack) {
  Attach(3, Blank("c.img"));
  ASSERT_EQ(hfs_format("", 0, 0, "Clump", 0, nullptr, 3), 0);
  hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr);
  unsigned const free0 = vol->mdb.drFreeBks;
  hfsfile* f = hfs_create(vol, ":one", "TEXT", "UNIX");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(hfs_write(f, "x", 1), 1);
  // One byte reserves a whole clump: filPyLen is the space held, filLgLen the bytes in use.
  EXPECT_EQ(f->cat.fil.filPyLen, vol->mdb.drClpSiz);
  EXPECT_EQ(hfs_truncate(f, 10), 0);  // only shortens
  EXPECT_EQ(f->cat.fil.filLgLen, 1u);
  ASSERT_EQ(hfs_close(f), 0);
  // Close trims the file to the one allocation block its single byte needs, so only that one stays
  // taken until the delete.
  EXPECT_EQ(vol->mdb.drFreeBks, free0 - 1);
  ASSERT_EQ(hfs_delete(vol, ":one"), 0);
  EXPECT_EQ(vol->mdb.drFreeBks, free0);
  EXPECT_EQ(vol->mdb.drFilCnt, 0u);
  // Names: 31 characters fit, 32 do not.
  std::string const n31(31, 'n');
  ASSERT_EQ(WriteFile(vol, (":" + n31).c_str(), "x"), 0);
  EXPECT_EQ(hfs_create(vol, (":" + n31 + "m").c_str(), "TEXT", "UNIX"), nullptr);
  EXPECT_EQ(errno, ENAMETOOLONG);
  EXPECT_EQ(hfs_umount(vol), 0);
}

TEST_F(HFSTest, RenameAndMoveFollowTheCatalogRules) {
  Attach(3, Blank("r.img"));
  ASSERT_EQ(hfs_format("", 0, 0, "Ren", 0, nullptr, 3), 0);
  hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr);
  ASSERT_EQ(hfs_mkdir(vol, ":A"), 0);
  ASSERT_EQ(hfs_mkdir(vol, ":A:B"), 0);
  ASSERT_EQ(WriteFile(vol, ":f", "F"), 0);
  ASSERT_EQ(WriteFile(vol, ":g", "G"), 0);
  // A null error means only the result is checked. The rows run in order on one volume: the sixth
  // moves :F, which exists only once the fifth has renamed :f.
  struct Case {
    char const* from;
    char const* to;
    int result;
    char const* error;
  } const cases[] = {
      {":A", ":A:B:C", -1, "can't move directory inside itself"},
      {"Ren:", ":A:Root", -1, "can't move root directory"},
      {":f", ":g", -1, "can't use destination name"},
      {":f", "Other:f", -1, "bad destination path"},
      {":f", ":F", 0, nullptr},  // case only
      {":F", ":A", 0, nullptr},  // into the folder under its own name
      {":A:F", ":A:F", 0, nullptr},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    EXPECT_EQ(hfs_rename(vol, c.from, c.to), c.result);
    if (c.error != nullptr) {
      EXPECT_STREQ(hfs_error, c.error);
    }
  }
  EXPECT_EQ(ReadFork(vol, ":A:F", 0), "F");
  hfsdirent a;
  ASSERT_EQ(hfs_stat(vol, ":A", &a), 0);
  // B and the moved F. The count in the folder's record must follow a move as it follows a create.
  EXPECT_EQ(a.u.dir.valence, 2);
  // The root's new name is the volume's.
  ASSERT_EQ(hfs_rename(vol, "Ren:", "Renamed:"), 0) << hfs_error;
  EXPECT_STREQ(hfs_volname(vol), "Renamed");
  EXPECT_EQ(hfs_rmdir(vol, ":A"), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_EQ(hfs_umount(vol), 0);
}

TEST(HFSData, NamesOrderThroughTheTableAndStringsKeepTheirField) {
  struct Case {
    char const* a;
    char const* b;
    int sign;
  } const cases[] = {{"abc", "ABC", 0}, {"ab", "abc", -1}, {"b", "a", 1}, {"Take 2", "take 10", 1}};
  for (auto const& c : cases) {
    int const r = d_relstring(c.a, c.b);
    // Only the sign of the comparison is fixed, so it is reduced to -1, 0 or 1. Digits compare as
    // characters: "Take 2" follows "take 10" because '2' is above '1'.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
  }
  unsigned char field[32];
  unsigned char* p = field;
  // The field is a length byte followed by up to 31 characters. A longer string is stored as
  // empty, not cut, and the pointer moves on by the full 32 bytes either way.
  d_storestr(&p, std::string(31, 'x').c_str(), 32);
  EXPECT_EQ(field[0], 31);
  p = field;
  d_storestr(&p, std::string(32, 'x').c_str(), 32);
  EXPECT_EQ(field[0], 0);
  EXPECT_EQ(p, field + 32);
  // Mac time counts seconds from 1904, Unix time from 1970; 2082844800 is the distance between the
  // two.
  EXPECT_EQ(d_mtime(0), 2082844800u);
  EXPECT_EQ(d_ltime(d_mtime(1234567890)), 1234567890);
}

}  // namespace

}  // namespace hfs_image_test
