// The volume check on images made by mkfs.vfat and mtools and damaged on
// purpose: each fault kind counted, repairs that fsck.vfat accepts, and a
// second check that finds nothing left.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/AudioFile.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fault.h"
#include "tests/support/FatFixture.h"

namespace {

struct Counts {
  int cross, stray, trunc, other;
};

bool operator==(Counts const& a, Counts const& b) {
  return a.cross == b.cross && a.stray == b.stray && a.trunc == b.trunc && a.other == b.other;
}

std::ostream& operator<<(std::ostream& out, Counts const& c) {
  return out << "cross " << c.cross << " stray " << c.stray << " trunc " << c.trunc << " other "
             << c.other;
}

class FatIntegrityTest : public fattest::FatTest {
 protected:
  // A volume of 512-byte clusters: A.TXT 3 clusters, B.TXT 5, C.TXT 2, a
  // folder SUB holding IN.TXT.
  std::string Filled(int width) {
    std::string const image = MakeImage(width, width == 12 ? 2048 : width == 16 ? 16384 : 40000);
    path = image;
    Copy("A.TXT", 3 * 512, 'a');
    Copy("B.TXT", 5 * 512 - 10, 'b');
    Copy("C.TXT", 2 * 512, 'c');
    EXPECT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::SUB"}).Succeeded());
    Copy("SUB/IN.TXT", 700, 'i');
    return image;
  }

  // One check of the image served at the id: the counts found.
  Counts Check(std::string const& image, int repair) {
    Fat32Volume* v = MountImage(image);
    EXPECT_NE(v, nullptr);
    if (v == nullptr) return {-1, -1, -1, -1};
    Fault fault(repair);
    size_t const writes = target->writes.size();
    EXPECT_EQ(v->CheckIntegrity(&fault), 0) << log->Text();
    if (!repair) {
      EXPECT_EQ(target->writes.size(), writes) << "a check without repair wrote";
    }
    EXPECT_FALSE(v->IsMounted());
    EXPECT_EQ(fault.TotalCount(),
              fault.CrossCount() + fault.StrayCount() + fault.TruncCount() + fault.OtherCount());
    return {fault.CrossCount(), fault.StrayCount(), fault.TruncCount(), fault.OtherCount()};
  }

  unsigned long First(char const* name11) {
    DirEntry e;
    RootEntry(name11, &e);
    return fat->FirstCluster(&e);
  }
  void SetSize(char const* name11, unsigned long size) {
    DirEntry e;
    int const at = RootEntry(name11, &e);
    e.Size(size);
    PutRootEntry(at, e);
  }
  unsigned long FreeCluster() {
    unsigned long c = 2;
    while (!fat->IsFree(fat->NextCluster(c))) ++c;
    return c;
  }
};

TEST_F(FatIntegrityTest, EachFaultIsCountedAndRepairedSoFsckAccepts) {
  Counts const none = {0, 0, 0, 0};
  struct Case {
    char const* what;
    std::function<void()> damage;
    Counts found;     // without repair
    Counts repaired;  // the repairing check
    bool clean;       // fsck accepts the repaired volume
  };
  Case const cases[] = {
      {"clean", [] {}, none, none, true},
      // The cut-off part is found again as a stray chain and saved.
      {"chain longer than the size",
       [this] {
         DirEntry a;
         RootEntry("A       TXT", &a);
         ASSERT_EQ(fat->ExtendChain(&a, fat->FirstCluster(&a), 2), 0);
       },
       {0, 0, 1, 0},
       {0, 1, 1, 0},
       true},
      {"chain shorter than the size",
       [this] {
         std::vector<unsigned long> const b = Chain(First("B       TXT"));
         fat->SetNextCluster(b[2], fat->LastValue());
         fat->FreeChain(b[3]);
       },
       {0, 0, 1, 0},
       {0, 0, 1, 0},
       true},
      {"two files share their last cluster",
       [this] {
         std::vector<unsigned long> const a = Chain(First("A       TXT"));
         std::vector<unsigned long> const c = Chain(First("C       TXT"));
         fat->SetNextCluster(c[0], a.back());
         fat->FreeCluster(c[1]);
       },
       {1, 0, 0, 0},
       {1, 0, 0, 0},  // counted, then cut off the later file
       true},
      {"lost chain of four",
       [this] { ASSERT_NE(fat->GetContiguous(4), 0u); },
       {0, 1, 0, 0},
       {0, 1, 0, 0},
       true},
      {"audio cluster reserved and never used",
       [this] { fat->SetNextCluster(FreeCluster(), fat->RFSReservedValue()); }, none, none, true},
      {"invalid table value",
       [this] { fat->SetNextCluster(FreeCluster(), fat->NumClusters() + 7); },
       {0, 1, 0, 0},
       {0, 1, 0, 0},
       true},
      {"entry past the volume",
       [this] {
         DirEntry far;
         int const at = RootEntry("FAR     TXT", &far);
         fat->FirstCluster(&far, fat->NumClusters() + 3);
         far.Size(5000);
         PutRootEntry(at, far);
       },
       {0, 0, 0, 1},
       {0, 0, 0, 1},
       true},
      {"folder with a size",
       [this] { SetSize("SUB        ", 1234); },
       {0, 0, 0, 1},
       {0, 0, 0, 1},
       true},
      // Counted as a bad chain and, walked unrepaired, as running into itself.
      {"looping chain",
       [this] {
         std::vector<unsigned long> const b = Chain(First("B       TXT"));
         fat->SetNextCluster(b.back(), b.front());
       },
       {1, 0, 1, 0},
       {0, 0, 1, 0},
       true},
      {"chain running into a free cluster",
       [this] {
         std::vector<unsigned long> const b = Chain(First("B       TXT"));
         fat->FreeCluster(b[3]);
       },
       {0, 1, 1, 0},  // the cluster behind the free one is left over
       {0, 1, 1, 0},
       true},
  };
  for (int width : {12, 16, 32}) {
    // The filled image made once a width (six tool runs) and copied for
    // each case, so that every case starts from the same undamaged volume.
    std::string const image = Filled(width);
    std::string const filled = image + ".filled";
    ASSERT_TRUE(fattools::ExtractFrom(image, 0, filled));
    for (Case const& c : cases) {
      SCOPED_TRACE(std::to_string(width) + ": " + c.what);
      ASSERT_TRUE(fattools::ExtractFrom(filled, 0, image));
      Open(image);
      c.damage();
      ASSERT_EQ(fat->Write(), 0);
      EXPECT_EQ(Check(image, 0), c.found) << log->Text();
      EXPECT_EQ(Check(image, 1), c.repaired) << log->Text();
      if (!c.clean) continue;
      platform::RunResult const r = Fsck();
      EXPECT_EQ(r.exitCode, 0) << r.output;
      EXPECT_EQ(Check(image, 0), none);
      // The files nobody damaged read as before.
      std::string const out = temp + "/c.txt";
      ::unlink(out.c_str());
      ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-n", "-i", image, "::SUB/IN.TXT", out}).Succeeded());
      EXPECT_EQ(ReadHostFile(out), std::string(700, 'i'));
    }
  }
}

// What the repairs leave: the saved chains are files of their clusters,
// cut and shortened files keep their data, a freed audio cluster is free.
TEST_F(FatIntegrityTest, RepairsKeepTheData) {
  std::string const image = Filled(16);
  Open(image);
  DirEntry a;
  RootEntry("A       TXT", &a);
  ASSERT_EQ(fat->ExtendChain(&a, fat->FirstCluster(&a), 2), 0);
  unsigned long const lost = fat->GetContiguous(4);
  ASSERT_NE(lost, 0u);
  unsigned long const reserved = FreeCluster();
  fat->SetNextCluster(reserved, fat->RFSReservedValue());
  std::vector<unsigned long> const b = Chain(First("B       TXT"));
  fat->SetNextCluster(b[2], fat->LastValue());
  fat->FreeChain(b[3]);
  ASSERT_EQ(fat->Write(), 0);
  std::string const lostBytes(4 * 512, 'L');
  for (int i = 0; i < 4; ++i)
    WriteSector(boot->MapCluster(lost + static_cast<unsigned long>(i)),
                std::vector<unsigned char>(512, 'L'));

  Counts const found = Check(image, 1);
  EXPECT_EQ(found, (Counts{0, 2, 2, 0}));
  EXPECT_TRUE(log->Has("STRAY CHAIN of 0004 units"));
  EXPECT_TRUE(log->Has("Bad chain size"));
  EXPECT_EQ(ShownChain("A.TXT").size(), 3u);
  auto extract = [&](std::string const& name) {
    std::string const out = temp + "/x.bin";
    ::unlink(out.c_str());
    EXPECT_TRUE(Tool("/usr/bin/mcopy", {"-n", "-i", image, "::" + name, out}).Succeeded()) << name;
    return ReadHostFile(out);
  };
  EXPECT_EQ(extract("A.TXT"), std::string(3 * 512, 'a'));
  EXPECT_EQ(extract("B.TXT"), std::string(3 * 512, 'b'));
  // The cut-off part of A.TXT and the lost run, in the order they were met.
  std::string const listing = Tool("/usr/bin/mdir", {"-b", "-i", image, "::"}).output;
  EXPECT_NE(listing.find("FILE0001.CHK"), std::string::npos) << listing;
  EXPECT_NE(listing.find("FILE0002.CHK"), std::string::npos) << listing;
  std::string const first = extract("FILE0001.CHK");
  std::string const second = extract("FILE0002.CHK");
  EXPECT_TRUE((first.size() == 2 * 512 && second == lostBytes) ||
              (second.size() == 2 * 512 && first == lostBytes))
      << first.size() << " " << second.size();
  Open(image);
  EXPECT_TRUE(fat->IsFree(fat->NextCluster(reserved)));
  platform::RunResult const r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

// Folders that lie inside themselves end the walk; a volume that cannot be
// read gives its status and stays unmounted.
TEST_F(FatIntegrityTest, LoopingFoldersAndUnreadableVolumesEndTheCheck) {
  std::string const image = Filled(16);
  Open(image);
  DirEntry sub;
  RootEntry("SUB        ", &sub);
  AddLoopEntry(fat->FirstCluster(&sub));
  EXPECT_EQ(Check(image, 0), (Counts{1, 0, 0, 0}));
  EXPECT_TRUE(log->Has("Cross-linked"));

  // A boot sector that is none: the read's status, nothing counted.
  WriteSector(0, std::vector<unsigned char>(512, 0));
  auto* volume = new Fat32Volume(kId, 0);  // the volume manager deletes it
  FileVolume* old = fs->SysVolume(kId)->GetFileVolume();
  fs->SysVolume(kId)->SetFileVolume(volume);
  delete old;
  Fat32Volume* slotVolume = volume;
  Fault fault(1);
  EXPECT_EQ(slotVolume->CheckIntegrity(&fault), ERR_INVALID_PARTITION);
  EXPECT_EQ(fault.TotalCount(), 0);
  EXPECT_FALSE(slotVolume->IsMounted());
}

// A native audio folder: recorded files with their header cluster in front
// check clean, and a shortened one is mended in the disk table.
TEST_F(FatIntegrityTest, NativeAudioFolderChecksTheWaveFiles) {
  std::string const image = temp + "/native.img";
  ASSERT_NO_FATAL_FAILURE(MakeNativeImage(image));
  Fat32Volume* v = MountImage(image, FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  ::FAT* table = v->FAT();
  for (char const* name : {"\\AUDIO\\00000001.SND", "\\AUDIO\\00000002.SND"}) {
    ASSERT_EQ(v->CreateFile(name, 0), 0);
    DirMatch m;
    ASSERT_EQ(v->InitFindFirst(&m, name, 0), 0);
    DirEntry* e = m.FindFirst(0);
    ASSERT_NE(e, nullptr);
    AudioFile file(v, m.Dir(), e);
    file.CreateBWAVHeader(1, 48000, 3, 0, 0, 0, 1, 0, nullptr);
    for (int k = 0; k < 2; ++k) {
      unsigned long unit = 0;
      unsigned long cluster = table->GetRawAudioCluster(&unit, true);
      table->GetRawAudioCluster(nullptr, true);
      table->GetRawAudioCluster(nullptr, true);
      int flags = RFATFile::kReserved;
      ASSERT_EQ(file.AddCluster(&cluster, 3 * v->BytesPerCluster(), &flags), 0);
    }
    file.UpdateBWAVHeader(0, 0, file.Size(), 1, 0, nullptr, 0);
  }
  ASSERT_EQ(v->Update(1), 0);
  // One unit taken for recording and left over.
  v->FAT()->GetRawAudioCluster(nullptr, true);
  ASSERT_EQ(v->Update(1), 0);
  EXPECT_EQ(Check(image, 0), (Counts{0, 0, 0, 0})) << log->Text();
  platform::RunResult r = Fsck();
  EXPECT_NE(r.exitCode, 0) << "the left-over reserved unit is no cluster fsck knows";
  EXPECT_EQ(Check(image, 1), (Counts{0, 0, 0, 0}));
  r = Fsck();
  EXPECT_EQ(r.exitCode, 0) << r.output;
}

}  // namespace

namespace {

// A tree mtools wrote (long and non-ASCII names, nested folders, an empty
// and a deleted file) is sound: nothing counted, and the check without
// repair writes nothing.
TEST_F(FatIntegrityTest, TreeWrittenByMtoolsChecksClean) {
  for (int width : {16, 32}) {
    SCOPED_TRACE(width);
    std::string const image = Filled(width);
    std::string const tree = temp + "/tree" + std::to_string(width);
    for (int i = 0; i < 30; ++i) {
      std::string const folder = i % 3 == 0   ? ""
                                 : i % 3 == 1 ? "Long Folder/"
                                              : "Long Folder/Tief ü/";
      MakeHostFile(tree + "/" + folder + "A long file name number " + std::to_string(i) + ".txt",
                   std::string(static_cast<size_t>(i * 211), 'x'));
    }
    MakeHostFile(tree + "/empty file", "");
    std::vector<std::string> args = {"-s", "-i", image};
    for (auto const& top : std::filesystem::directory_iterator(tree)) args.push_back(top.path());
    args.push_back("::/");
    ASSERT_TRUE(Tool("/usr/bin/mcopy", args).Succeeded());
    Delete("B.TXT");
    EXPECT_EQ(Check(image, 0), (Counts{0, 0, 0, 0})) << log->Text();
    EXPECT_EQ(Check(image, 1), (Counts{0, 0, 0, 0}));
    // Each folder is named once, by its path.
    std::string const letter(1, fs->Volume(kId)->DriveLetter());
    EXPECT_TRUE(log->Has("Checking " + letter + ":\\Long Folder\\Tief ü\n")) << log->Text();
    EXPECT_TRUE(log->Has("Checking " + letter + ":\\SUB\n"));
    platform::RunResult const r = Fsck();
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(
        Tool("/usr/bin/mtype", {"-i", image, "::Long Folder/Tief ü/A long file name number 5.txt"})
            .output,
        std::string(5 * 211, 'x'));
  }
}

}  // namespace
