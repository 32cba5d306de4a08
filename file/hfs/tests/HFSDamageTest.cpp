// Damaged HFS volumes and the engine's bottom layer: bad signatures and
// sizes, out-of-range extents, looping B*-tree links and oversized keys end
// in the engine's failure texts, never past a buffer or in a loop; the block
// cache reads ahead in one command and leaves unchanged blocks clean.
#include <gtest/gtest.h>

#include <functional>

#include "file/hfs/HfsEngine.h"
#include "file/hfs/tests/HFSFixture.h"

namespace hfs_damage_test {
namespace {

using hfstest::HFSTest;
using hfstest::WriteFile;

// An image disk that counts the SCSI commands it gets.
class CountingTarget : public sim::ImageTarget {
 public:
  using sim::ImageTarget::ImageTarget;
  // Counts commands rather than blocks: a read of eight blocks in one call adds one to the
  // counter, which is how the cache test tells reading ahead from reading block by block.
  int ReadBlocks(unsigned long first, unsigned short length, int count, void* buffer) override {
    ++reads;
    return sim::ImageTarget::ReadBlocks(first, length, count, buffer);
  }
  int WriteBlocks(unsigned long first, unsigned short length, int count,
                  void const* buffer) override {
    ++writes;
    return sim::ImageTarget::WriteBlocks(first, length, count, buffer);
  }
  int reads = 0;
  int writes = 0;
};

// Reads until the engine stops handing out bytes, so a failure may come after good blocks: n must
// end at -1, where a plain end of file would give 0. The text is compared before hfs_close, since
// a later engine call could replace it.
void ExpectReadFails(hfsvol* v, char const* error) {
  hfsfile* f = hfs_open(v, ":file");
  ASSERT_NE(f, nullptr);
  std::vector<char> buf(8192);
  long n = 0;
  while ((n = hfs_read(f, buf.data(), buf.size())) > 0) {
  }
  EXPECT_EQ(n, -1);
  EXPECT_STREQ(hfs_error, error);
  hfs_close(f);
}

class HFSDamageTest : public HFSTest {
 protected:
  // A volume with folders, a tree of index nodes and a file, made by the
  // engine; the damage is done through the engine's own records.
  void Make(std::function<void(hfsvol*)> const& damage) {
    Attach(3, Blank("d.img"));
    ASSERT_EQ(hfs_format("", 0, 0, "Damaged", 0, nullptr, 3), 0);
    hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
    ASSERT_NE(vol, nullptr);
    ASSERT_EQ(hfs_mkdir(vol, ":Audio"), 0);
    // Eighty files give the catalog more records than one leaf holds, so the tree gets index nodes
    // above its leaves. The depth check below guards this, because the index record case needs a
    // root that isn't a leaf.
    for (int i = 0; i < 80; ++i)
      ASSERT_EQ(WriteFile(vol, (":Audio:take " + std::to_string(i)).c_str(), "take"), 0);
    ASSERT_EQ(WriteFile(vol, ":file", hfstest::Pattern(5000, 3)), 0);
    ASSERT_GE(vol->cat.hdr.bthDepth, 2);
    // Damage runs while the volume is still mounted, so it can use the tree and file records in
    // memory. The unmount after it must succeed; the tests then mount again and see only what
    // reached the image.
    damage(vol);
    ASSERT_EQ(hfs_umount(vol), 0);
  }

  // Returns a copy of the node whose bt still points into the mounted volume, so it is only of use
  // until that volume is unmounted. Record pointers from n_record lead into the copy's data, which
  // Raw then writes.
  static node Node(btree* bt, uint32_t n) {
    node np;
    np.bt = bt;
    np.nnum = n;
    EXPECT_EQ(bt_getnode(&np), 0);
    return np;
  }

  // Writes a node's bytes as they are, past the engine's own checks.
  static void Raw(node* np) { EXPECT_EQ(f_doblock(&np->bt->f, np->nnum, np->data, true), 0); }
};

// Each case patches the image file while nothing is mounted. Offsets from 1024 lie in the master
// directory block: 20 is the allocation block size (0x2BC is 700, no multiple of 512), 28 the
// first data block, 150 the start of the catalog's first extent. An empty byte list means the
// catalog's header node is patched instead.
TEST_F(HFSDamageTest, BadMasterDirectoryBlocksAreRefusedByName) {
  struct Case {
    char const* what;
    size_t at;
    std::vector<unsigned char> bytes;
    char const* error;
  } const cases[] = {
      {"no signature", 1024, {0, 0}, "not a Macintosh HFS volume"},
      {"MFS", 1024, {0xD2, 0xD7}, "MFS volume format not supported"},
      {"zero block size", 1024 + 20, {0, 0, 0, 0}, "bad volume allocation block size"},
      {"odd block size", 1024 + 20, {0, 0, 2, 0xBC}, "bad volume allocation block size"},
      {"bitmap over the data", 1024 + 28, {0, 3}, "volume bitmap collides with volume data"},
      {"catalog beyond the volume", 1024 + 150, {0xFF, 0xF0}, "read nonexistent allocation block"},
      {"catalog header not a header", 0, {}, "malformed b*-tree header node"},
      {"node size", 0, {}, "unsupported b*-tree node size"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Make([](hfsvol*) {});
    std::string image = Slurp(temp + "/d.img");
    if (!c.bytes.empty()) {
      for (size_t i = 0; i < c.bytes.size(); ++i) image[c.at + i] = static_cast<char>(c.bytes[i]);
    } else {
      // Node 0 of the catalog: the first block of its first extent.
      auto const* m = reinterpret_cast<unsigned char const*>(image.data()) + 1024;
      // Turns an allocation block into a byte offset. With data from block 5, a catalog at
      // allocation block 64 and 512-byte allocation blocks this is (5 + 64 * 1) * 512 = 35328. It
      // holds because the volume starts at block 0 of the image.
      size_t const start = (d_getuw(m + 28) + d_getuw(m + 150) * (d_getul(m + 20) / 512)) * 512;
      // The header record follows the 14-byte node descriptor and has the node size at 18; a high
      // byte of 4 makes 512 (0x0200) into 1024 (0x0400). Byte 8 is the node type, where 0 means an
      // index node instead of a header.
      if (std::string(c.what) == "node size")
        image[start + 14 + 18] = 4;
      else
        image[start + 8] = 0;
    }
    // The temporary stream closes at the end of the statement, so the patched bytes are in the
    // file before the mounts below read it.
    std::ofstream(temp + "/d.img", std::ios::binary)
        .write(image.data(), static_cast<long>(image.size()));
    for (int mode : {HFS_MODE_RDONLY, HFS_MODE_RDWR}) {
      EXPECT_EQ(hfs_mount("", 0, mode, 3), nullptr);
      EXPECT_STREQ(hfs_error, c.error);
    }
  }
}

// Works in two phases: damage changes the volume inside Make, then check runs on a fresh mount,
// once read-only and once read-write. Cases that edit raw node bytes write them with Raw; those
// that edit a parsed record let the engine write it back.
TEST_F(HFSDamageTest, DamagedTreesAndExtentsEndInTheirFailures) {
  struct Case {
    char const* what;
    std::function<void(hfsvol*)> damage;
    std::function<void(hfsvol*)> check;
  } const cases[] = {
      {"an index record names its own node",
       [](hfsvol* v) {
         node root = Node(&v->cat, v->cat.hdr.bthRoot);
         unsigned char* rec = n_record(&root, 0, nullptr);
         // A catalog index key fills 38 bytes, so the child's node number comes right after it.
         // Pointing it at the root sends the search for ":Audio" back to the node it came from.
         d_putul(rec + 38, root.nnum);
         Raw(&root);
       },
       [](hfsvol* v) {
         EXPECT_EQ(hfs_opendir(v, ":Audio"), nullptr);
         EXPECT_STREQ(hfs_error, "unexpected b*-tree node");
       }},
      {"the leaf chain loops",
       [](hfsvol* v) {
         // The link is changed in the parsed descriptor, not in the data bytes, so bt_putnode has
         // to store it; Raw would write the old link.
         node leaf = Node(&v->cat, v->cat.hdr.bthFNode);
         leaf.nd.ndFLink = leaf.nnum;
         EXPECT_EQ(bt_putnode(&leaf), 0);
       },
       [](hfsvol* v) {
         // The listing ends; a folder never lists more than the tree holds.
         if (hfsdir* d = hfs_opendir(v, ":Audio")) {
           hfsdirent e;
           // The volume holds little more than 80 entries, so a count of 1000 can only come from
           // going round the chain. A failing hfs_opendir is accepted too, as it also ends.
           int n = 0;
           while (hfs_readdir(d, &e) == 0) ASSERT_LT(++n, 1000);
           hfs_closedir(d);
         }
       }},
      {"too many records in a node",
       [](hfsvol* v) {
         node leaf = Node(&v->cat, v->cat.hdr.bthFNode);
         // Bytes 10 and 11 of a node hold its record count. Only the data bytes change while
         // leaf.nd keeps the true count, hence Raw.
         d_putuw(leaf.data + 10, 40);
         Raw(&leaf);
       },
       [](hfsvol* v) {
         hfsdir* d = hfs_opendir(v, "Damaged:");
         EXPECT_EQ(d, nullptr);
         EXPECT_STREQ(hfs_error, "too many b*-tree node records");
       }},
      {"record offsets out of order",
       [](hfsvol* v) {
         node leaf = Node(&v->cat, v->cat.hdr.bthFNode);
         // Record offsets are stored backwards from the node's end: record 0 at byte 510, record 1
         // at 508. Giving record 1 the offset 500 puts it behind the records that should follow
         // it.
         d_putuw(leaf.data + 510 - 2, 500);
         Raw(&leaf);
       },
       [](hfsvol* v) {
         EXPECT_EQ(hfs_opendir(v, "Damaged:"), nullptr);
         EXPECT_STREQ(hfs_error, "malformed b*-tree node");
       }},
      {"an oversized key",
       [](hfsvol* v) {
         node leaf = Node(&v->cat, v->cat.hdr.bthFNode);
         // The first byte of a record is its key length. 0xFF claims 255 bytes where a catalog key
         // has at most 37, so a reader that believed it would look for the record's data far from
         // where it is.
         for (int i = 0; i < leaf.nd.ndNRecs; ++i) n_record(&leaf, i, nullptr)[0] = 0xFF;
         Raw(&leaf);
       },
       [](hfsvol* v) {
         // The keys still sort; the records after them read as nothing.
         EXPECT_EQ(hfs_opendir(v, "Damaged:"), nullptr);
         EXPECT_STREQ(hfs_error, "unexpected catalog record");
       }},
      {"a file extent beyond the volume",
       [](hfsvol* v) {
         hfsfile* f = hfs_open(v, ":file");
         ASSERT_NE(f, nullptr);
         f->cat.fil.filExtRec[0].xdrStABN = 0xFFF0;
         // hfs_close writes the catalog record back only for a file marked as changed; without the
         // flag the bad extent would stay in memory and the check would find a sound file.
         f->flags |= kFileDirty;
         hfs_close(f);
       },
       [](hfsvol* v) {
         ExpectReadFails(v, "read nonexistent allocation block");
         // Deleting it gives back nothing that was not in use.
         unsigned const free = v->mdb.drFreeBks;
         // The result isn't checked, because the delete may fail on the damaged extent or the
         // read-only mount; only the free count matters.
         hfs_delete(v, ":file");
         EXPECT_LE(v->mdb.drFreeBks, free);
       }},
      {"a file longer than its extents",
       [](hfsvol* v) {
         hfsfile* f = hfs_open(v, ":file");
         ASSERT_NE(f, nullptr);
         // 3,584,000 bytes still fit the 4 MiB volume, but the extents cover only the 5000 bytes
         // written. Reading succeeds at first and fails once the extents run out.
         f->cat.fil.filLgLen = 512 * 7000;
         f->cat.fil.filPyLen = 512 * 7000;
         f->flags |= kFileDirty;
         hfs_close(f);
       },
       [](hfsvol* v) { ExpectReadFails(v, "file extents exceed file physical length"); }},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.what);
    Make(c.damage);
    // Read-only comes first, so a check that deletes or writes finds the damage as Make left it in
    // both passes.
    for (int mode : {HFS_MODE_RDONLY, HFS_MODE_RDWR}) {
      hfsvol* vol = hfs_mount("", 0, mode, 3);
      ASSERT_NE(vol, nullptr) << hfs_error;
      c.check(vol);
      hfs_umount(vol);
    }
  }
}

TEST_F(HFSDamageTest, TheCacheReadsAheadInOneCommandAndKeepsUnchangedBlocksClean) {
  std::string const image = Blank("cache.img");
  Attach(3, image);
  ASSERT_EQ(hfs_format("", 0, 0, "Cache", 0, nullptr, 3), 0);
  auto* disk = new CountingTarget(3, image);
  SCSI::InstallDevice(3, disk);
  hfsvol* vol = hfs_mount("", 0, HFS_MODE_RDWR, 3);
  ASSERT_NE(vol, nullptr);
  unsigned char block[512], other[512];
  // Mounting has already read blocks through this disk, so the counters start again here.
  disk->reads = disk->writes = 0;
  ASSERT_EQ(b_readlb(vol, 6000, block), 0);
  EXPECT_EQ(disk->reads, 1);
  for (unsigned long b = 6001; b < 6008; ++b) ASSERT_EQ(b_readlb(vol, b, other), 0);
  EXPECT_EQ(disk->reads, 1);  // all fetched by the first read
  ASSERT_EQ(b_readlb(vol, 6008, other), 0);
  EXPECT_EQ(disk->reads, 2);
  // At the end of the volume fewer blocks come.
  ASSERT_EQ(b_readlb(vol, vol->vlen - 3, other), 0);
  // Blocks are numbered from 0, so vlen - 1 is the last one and vlen itself must fail.
  EXPECT_EQ(b_readlb(vol, vol->vlen, other), -1);
  EXPECT_STREQ(hfs_error, "read nonexistent logical block");

  // The buffer still holds what was read from block 6000; the later reads went to "other".
  ASSERT_EQ(b_writelb(vol, 6000, block), 0);  // unchanged
  ASSERT_EQ(b_flush(vol), 0);
  EXPECT_EQ(disk->writes, 0);
  // Flipping a byte makes the block differ from the cached copy whatever it held, so this write
  // must reach the disk.
  block[0] ^= 0xFF;
  ASSERT_EQ(b_writelb(vol, 6000, block), 0);
  ASSERT_EQ(b_writelb(vol, 6001, block), 0);
  ASSERT_EQ(b_flush(vol), 0);
  EXPECT_EQ(disk->writes, 1);  // one run of two blocks
  // Reads from the medium instead of the cache, which proves that the flush stored the data.
  ASSERT_EQ(b_readpb(vol, 6001, other, 1), 0);
  EXPECT_EQ(std::memcmp(other, block, 512), 0);
  // Allocation blocks outside the bitmap's use are refused.
  unsigned free = vol->mdb.drNmAlBlks - 1;
  // The failures below need a block that exists but isn't in use; the last one is still free on a
  // new volume.
  EXPECT_FALSE(v_bitset(vol, free));
  EXPECT_EQ(b_readab(vol, free, 0, other), -1);
  EXPECT_STREQ(hfs_error, "read unallocated block");
  EXPECT_EQ(b_writeab(vol, free, 0, other), -1);
  EXPECT_STREQ(hfs_error, "write unallocated block");
  EXPECT_EQ(b_readab(vol, vol->mdb.drNmAlBlks, 0, other), -1);
  EXPECT_STREQ(hfs_error, "read nonexistent allocation block");
  EXPECT_EQ(hfs_umount(vol), 0);
}

TEST_F(HFSDamageTest, TheMediumIsSizedByReadingItsBlocks) {
  struct Case {
    unsigned long blocks;
    unsigned long size;
  } const cases[] = {{2880, 2880}, {5000, 5000}, {1, 1}, {100003, 100003}};
  for (auto const& c : cases) {
    Attach(3, Blank("size.img", c.blocks));
    // b_size needs no mount: a zeroed record with the SCSI id is enough.
    hfsvol vol;
    std::memset(static_cast<void*>(&vol), 0, sizeof vol);
    vol.id = 3;
    EXPECT_EQ(b_size(&vol), c.size) << c.blocks;
  }
  Attach(3, temp + "/missing.img");
  hfsvol vol;
  std::memset(static_cast<void*>(&vol), 0, sizeof vol);
  vol.id = 3;
  // Zero reports the failure, as no medium has that size.
  EXPECT_EQ(b_size(&vol), 0u);
  EXPECT_STREQ(hfs_error, "size of medium indeterminable or empty");
}

}  // namespace

}  // namespace hfs_damage_test
