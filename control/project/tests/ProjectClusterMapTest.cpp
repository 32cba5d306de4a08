// Cluster maps over audio files on a FAT image: marking the clusters that
// regions use and trimming the files to the runs in use, read back through
// the allocation table and mtools.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "control/inc/ClusterMap.h"
#include "tests/support/AudioFileEngine.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/FAT.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"

namespace project_cluster_map_test {
namespace {

using projecttest::kBias;

// The tests share one pattern: MakeFile builds a file of so many clusters and gives back its
// chain, Over makes a region from a first cluster and a cluster count, the map marks regions, and
// TrimFiles cuts the files down to the marked runs. The chain is taken before the trim, so later
// checks can tell which of the original clusters moved, stayed or became free.
class ClusterMapTest : public projecttest::AudioProjectTest {};

TEST_F(ClusterMapTest, UnusedClustersAreFreedAndUsedRunsBecomeFiles) {
  std::vector<unsigned long> const chain = MakeFile(0x21, 8);
  ASSERT_EQ(chain.size(), 8u);
  ClusterMap map;
  // Regions may overlap: c lies inside a, so the used clusters are 0 to 2 and 5 to 6. That leaves
  // 3, 4 and 7 unused, the three clusters the log line reports.
  Region a = Over(0x21, 0, 3), b = Over(0x21, 5, 2), c = Over(0x21, 1, 1);
  EXPECT_EQ(map.MarkRegion(&a), 0);
  EXPECT_EQ(map.MarkRegion(&b), 0);
  EXPECT_EQ(map.MarkRegion(&c), 0);
  EXPECT_EQ(map.FileCount(), 1);

  FileMap fileMap(0);
  ASSERT_EQ(map.TrimFiles(&fileMap, 1), 0) << log->Text();
  // mtools and fsck read the image from outside the program, so the volume is updated before they
  // look at it.
  ASSERT_EQ(Volume()->Update(1), 0);
  EXPECT_EQ(log->Count("Trim: 00000021.SND can be trimmed by 0003H clusters"), 1);

  EXPECT_EQ(Chain(0x21), (std::vector<unsigned long>{chain[0], chain[1], chain[2]}));
  // The first run keeps the old identifier; the later run gets a file of its own under a new one,
  // made of the same clusters rather than copies.
  EXPECT_EQ(Chain(0x100), (std::vector<unsigned long>{chain[5], chain[6]}));
  FAT* fat = static_cast<Fat32Volume*>(Volume())->FAT();
  // NextCluster gives the table entry of a cluster, and it is that entry which shows whether the
  // cluster is free.
  for (int i : {3, 4, 7}) EXPECT_TRUE(fat->IsFree(fat->NextCluster(chain[i]))) << i;
  EXPECT_EQ(fileMap.SplitCount(), 2);

  // mtools sees the files with the run's data and size.
  std::string const k = std::to_string(bytes);
  // Each cluster was filled with its own letter, so the letters show which clusters a file holds:
  // f and g are clusters 5 and 6.
  EXPECT_EQ(Runs(Extract("AUDIO/" + Name(0x21))), "a" + k + " b" + k + " c" + k + " ");
  EXPECT_EQ(Runs(Extract("AUDIO/" + Name(0x100))), "f" + k + " g" + k + " ");
  platform::RunResult const fsck = Fsck();
  EXPECT_TRUE(fsck.Succeeded()) << fsck.output;

  // The regions move onto the runs that hold them.
  RegionList out(10);
  // Region b began at cluster 5 of the old file. That cluster is now the first of file 0x100,
  // hence the offset of 0.
  fileMap.SplitRegion(&out, &b);
  ASSERT_EQ(out.GetCount(), 1);
  EXPECT_EQ(out.GetHead()->File().ID(), 0x100ul);
  EXPECT_EQ(out.GetHead()->FileOffset().Sample(), 0);
  out.DestroyAll();
}

TEST_F(ClusterMapTest, LeadingUnusedClustersAndFilesWhollyUsed) {
  std::vector<unsigned long> const chain = MakeFile(0x22, 5);
  MakeFile(0x23, 3);
  ClusterMap map;
  Region a = Over(0x22, 2, 3), whole = Over(0x23, 0, 3);
  EXPECT_EQ(map.MarkRegion(&a), 0);
  EXPECT_EQ(map.MarkRegion(&whole), 0);
  FileMap fileMap(0);
  ASSERT_EQ(map.TrimFiles(&fileMap, 1), 0) << log->Text();
  ASSERT_EQ(Volume()->Update(1), 0);
  // The first run keeps the identifier even when it does not start at cluster 0. The file now
  // begins at old cluster 2, so the file map has to record an offset of 2 for regions that refer
  // to it.
  EXPECT_EQ(Chain(0x22), (std::vector<unsigned long>{chain[2], chain[3], chain[4]}));
  std::string const k = std::to_string(bytes);
  EXPECT_EQ(Runs(Extract("AUDIO/" + Name(0x22))), "c" + k + " d" + k + " e" + k + " ");
  // Only the trimmed file adds an entry; the wholly used one adds none and keeps its chain.
  EXPECT_EQ(fileMap.SplitCount(), 1);
  EXPECT_EQ(log->Count("OldID=00000022H NewID=00000022H ClusterOffset=0002H ClusterCount=0003H"),
            1);
  EXPECT_EQ(Chain(0x23).size(), 3u);
  EXPECT_EQ(log->Count("00000023.SND can be trimmed"), 0);
}

// A list marks through the map every region it holds, also after one that
// fails, and answers the first failure.
TEST_F(ClusterMapTest, AListMarksEveryRegionAndAnswersTheFirstFailure) {
  std::vector<unsigned long> const chain = MakeFile(0x27, 6);
  MakeFile(0x28, 4);
  RegionList list(10);
  list.AddTail(new Region(Over(0x28, 2, 5)), 0);  // past the file's end
  list.AddTail(new Region(Over(0x27, 1, 2)), 0);
  list.AddTail(new Region(Over(0x27, 4, 1)), 0);
  ClusterMap map;
  EXPECT_EQ(list.MarkRegions(&map), ERR_FILE_NOT_FOUND);
  FileMap fileMap(0);
  ASSERT_EQ(map.TrimFiles(&fileMap, 1), 0) << log->Text();
  ASSERT_EQ(Volume()->Update(1), 0);
  // The two regions after the failing one were marked: their runs stay.
  EXPECT_EQ(Chain(0x27), (std::vector<unsigned long>{chain[1], chain[2]}));
  FAT* fat = static_cast<Fat32Volume*>(Volume())->FAT();
  // Cluster 4 is a second run and has left the chain of 0x27, so its table entry is checked
  // instead.
  EXPECT_FALSE(fat->IsFree(fat->NextCluster(chain[4])));
  for (int i : {0, 3, 5}) EXPECT_TRUE(fat->IsFree(fat->NextCluster(chain[i]))) << i;
  list.DestroyAll();
}

TEST_F(ClusterMapTest, BadRegionsMissingFilesAndSharedFiles) {
  MakeFile(0x24, 4);
  MakeFile(0x25, 1);
  MakeFile(0x800026, 4);  // a shared file
  ClusterMap map;
  // Three ways to miss: clusters 2 to 6 of a four-cluster file, cluster 1 of a file that has only
  // cluster 0, and a file that does not exist.
  Region beyond = Over(0x24, 2, 5), late = Over(0x25, 1, 1), missing = Over(0x30, 0, 2);
  EXPECT_EQ(map.MarkRegion(&beyond), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(log->Count("Mark(BadRegion) F00000024"), 1);
  EXPECT_EQ(map.MarkRegion(&late), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(log->Count("c#=SINGLE!"), 1);
  // A missing file is no error to the caller, and marking it twice logs it once.
  EXPECT_EQ(map.MarkRegion(&missing), 0);
  EXPECT_EQ(map.MarkRegion(&missing), 0);
  EXPECT_EQ(log->Count("ChainMap::CreateMap( fid=00000030H ) not found"), 1);
  ChainMap* m = map.FindFile(FileID(0x24));
  ASSERT_NE(m, nullptr);
  // A region that fails still leaves marks on the clusters it does cover: cluster 3 is marked,
  // while cluster 1, in front of the region, is not.
  EXPECT_EQ(m->Entry(1) & ChainMap::USED_MASK, 0u);
  EXPECT_NE(m->Entry(3) & ChainMap::USED_MASK, 0u);

  Region part = Over(0x800026, 0, 1), tail = Over(0x800026, 3, 1);
  EXPECT_EQ(map.MarkRegion(&part), 0);
  EXPECT_EQ(map.MarkRegion(&tail), 0);
  FileMap keepShared(0);
  // With a second argument of 0 shared files are left alone. The marks outlive this pass, so the
  // next call can trim from the same map.
  ASSERT_EQ(map.TrimFiles(&keepShared, 0), 0);
  EXPECT_EQ(Chain(0x800026).size(), 4u);
  FileMap all(0);
  ASSERT_EQ(map.TrimFiles(&all, 1), 0) << log->Text();
  ASSERT_EQ(Volume()->Update(1), 0);
  EXPECT_EQ(Chain(0x800026).size(), 1u);
  // The later run's new file is shared too and named after its identifier.
  EXPECT_EQ(Chain(0x800100).size(), 1u);
  EXPECT_EQ(Names("AUDIO").count(Name(0x800100)), 1u);
}

TEST_F(ClusterMapTest, TheBlockAfterTheFirstThousandFilesIsSearchedFirst) {
  ClusterMap map;
  // A block holds 1024 files, so the last of the 1025 opens a second block. New blocks go to the
  // front of the list, which is why the first one holds a single file and the full one comes next.
  for (unsigned long id = 1; id <= 1025; id++)
    ASSERT_NE(map.AddFile(FileID(0x40000 + id)), nullptr);
  EXPECT_EQ(map.FileCount(), 1025);
  ASSERT_NE(map.FirstBlock(), nullptr);
  EXPECT_EQ(map.FirstBlock()->Used(), 1);
  ASSERT_NE(map.FirstBlock()->Next(), nullptr);
  EXPECT_TRUE(map.FirstBlock()->Next()->IsFull());
  EXPECT_EQ(map.FindFile(FileID(0x40000 + 1025)), map.FirstBlock()->FindFile(FileID(0x40401)));
}

TEST_F(ClusterMapTest, ADiskWithoutRoomKeepsTheRestOfTheChain) {
  std::vector<unsigned long> const chain = MakeFile(0x27, 6);
  ClusterMap map;
  // Three separate runs: the first can stay in the old file, but the second needs a new file, and
  // that is where the full disk stops the trim.
  Region a = Over(0x27, 0, 1), b = Over(0x27, 2, 1), c = Over(0x27, 4, 1);
  for (Region* r : {&a, &b, &c}) EXPECT_EQ(map.MarkRegion(r), 0);
  files->full = true;
  FileMap fileMap(0);
  EXPECT_EQ(map.TrimFiles(&fileMap, 1), ERR_DISK_FULL);
  EXPECT_EQ(log->Count("Trim: PUKE! The disk is full!"), 1);
  ASSERT_EQ(Volume()->Update(1), 0);
  EXPECT_EQ(Chain(0x27), (std::vector<unsigned long>{chain[0]}));
  FAT* fat = static_cast<Fat32Volume*>(Volume())->FAT();
  // Nothing is freed after the failure, not even the unused clusters 1, 3 and 5, so no audio still
  // in use is given away. The file itself already ends after cluster 0, and the map holds just
  // that one finished run.
  for (int i : {1, 2, 3, 4, 5}) EXPECT_FALSE(fat->IsFree(fat->NextCluster(chain[i]))) << i;
  EXPECT_EQ(fileMap.SplitCount(), 1);
}

}  // namespace

}  // namespace project_cluster_map_test
