// The mounted FAT volume against the real tools: trees made by mkfs.vfat
// and mcopy read back byte for byte, and what the volume writes is listed,
// copied out and checked by mtools and fsck.vfat right after each change.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/filelib/records/FileImage.h"
#include "tests/support/FatFixture.h"

namespace {

class AudioVolumeTest : public fattest::FatTest {
 protected:
  // 1 KB clusters: FAT16 on 8 MB, FAT32 on 72 MB.
  std::string Image(int width) {
    std::string const image = temp + "/vol" + std::to_string(width) + ".img";
    ::unlink(image.c_str());
    std::vector<std::string> const args = {
        "--mbr=y", "-F",  std::to_string(width),         "-s", "2", "-S", "512", "-n", "AUDIOVOL",
        "-C",      image, width == 32 ? "73728" : "8192"};
    platform::RunResult r = fattools::Tool("/usr/sbin/mkfs.vfat", args);
    EXPECT_TRUE(r.Succeeded()) << r.output << r.errors;
    return image;
  }

  std::string Content(std::string const& name, size_t bytes) {
    std::string text;
    for (size_t i = 0; text.size() < bytes; ++i) text += name + ":" + std::to_string(i) + "\n";
    text.resize(bytes);
    return text;
  }

  // A file through the volume's file buffer, whole.
  std::string ReadVolumeFile(Fat32Volume* v, std::string const& file) {
    return ReadCleanly(v, file, true, 4096);
  }
  void WriteVolumeFile(Fat32Volume* v, std::string const& file, std::string const& bytes) {
    WriteThroughBuffer(v, file, bytes);
  }

  std::string Listing(std::string const& folder) {
    platform::RunResult r = Tool("/usr/bin/mdir", {"-b", "-i", path, "::" + folder});
    return r.output;
  }
  void ExpectClean() {
    platform::RunResult r = Fsck();
    EXPECT_EQ(r.exitCode, 0) << r.output << r.errors;
  }
};

std::string Dos(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return "\\" + path;
}

// mcopy fills the disk; the volume reads every file back byte for byte.
TEST_F(AudioVolumeTest, TreeWrittenByMtoolsReadsBackWholly) {
  for (int width : {16, 32}) {
    SCOPED_TRACE(width);
    std::string const image = Image(width);
    std::string const tree = temp + "/tree" + std::to_string(width);
    std::map<std::string, std::string> files;
    for (int i = 0; i < 240; ++i) {
      std::string name = i % 3 == 0 ? "f" + std::to_string(i) + ".dat"
                         : i % 3 == 1
                             ? "A rather long file name number " + std::to_string(i) + ".text"
                             : "Größe über " + std::to_string(i) + ".wav";
      std::string const folder = i % 4 == 0   ? ""
                                 : i % 4 == 1 ? "Sub Folder/"
                                 : i % 4 == 2 ? "Sub Folder/Tiefer Ordner é/"
                                              : "PLAIN/";
      files[folder + name] = Content(name, static_cast<size_t>((i * 997) % 9000));
    }
    for (auto const& [rel, bytes] : files) MakeHostFile(tree + "/" + rel, bytes);
    std::vector<std::string> args = {"-s", "-i", image};
    for (auto const& top : std::filesystem::directory_iterator(tree)) args.push_back(top.path());
    args.push_back("::/");
    platform::RunResult r = Tool("/usr/bin/mcopy", args);
    ASSERT_TRUE(r.Succeeded()) << r.errors;

    Fat32Volume* v = MountImage(image);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(v->IsFile("\\Sub Folder\\Tiefer Ordner é", DirMatch::kSubdir));
    EXPECT_TRUE(v->IsFile("\\", DirMatch::kSubdir));
    EXPECT_FALSE(v->IsFile("\\", 0));
    for (auto const& [rel, bytes] : files) {
      ASSERT_EQ(v->FileSize(Dos(rel).c_str()), static_cast<long long>(bytes.size())) << rel;
      ASSERT_EQ(ReadVolumeFile(v, Dos(rel)), bytes) << rel;
    }
    int entries = 0, damaged = 0;
    long long bytes = 0;
    EXPECT_EQ(v->CountEntries("\\Sub Folder", &entries, &damaged, &bytes, 1), 0);
    EXPECT_EQ(entries, 1 + 1 + 120);  // the folder, its subfolder, their files
    EXPECT_EQ(damaged, 0);
    EXPECT_EQ(v->Unmount(0), 0);
  }
}

// What the volume creates is what mtools lists and copies, and fsck finds
// nothing; every changing operation is on the image when it returns.
TEST_F(AudioVolumeTest, FilesAndFoldersMadeByTheVolumeReadInMtools) {
  for (int width : {16, 32}) {
    SCOPED_TRACE(width);
    Fat32Volume* v = MountImage(Image(width));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->CreateDir("\\Session Takes", 0, false), 0) << log->Text();
    EXPECT_EQ(v->CreateDir("\\Session Takes", 0x20, false), ERR_DUPLICATE_FILENAME);
    ASSERT_EQ(v->CreateDir("\\Session Takes\\Tag zwei ü", 0, false), 0);
    EXPECT_NE(Listing("Session Takes").find("Tag zwei ü"), std::string::npos);

    std::map<std::string, std::string> files = {
        {"README.TXT", Content("r", 700)},
        {"Session Takes/Mix down of the evening.wav", Content("m", 70000)},
        {"Session Takes/Tag zwei ü/naïve take.snd", Content("n", 4096)},
        {"Session Takes/Tag zwei ü/empty", ""},
    };
    for (auto const& [rel, bytes] : files) WriteVolumeFile(v, Dos(rel), bytes);
    // Enough entries to grow the subfolder past its first cluster.
    for (int i = 0; i < 40; ++i) {
      std::string const rel = "Session Takes/Tag zwei ü/Take number " + std::to_string(i) + ".raw";
      files[rel] = Content(rel, static_cast<size_t>(i * 31));
      WriteVolumeFile(v, Dos(rel), files[rel]);
    }
    for (auto const& [rel, bytes] : files) EXPECT_EQ(Extract(rel), bytes) << rel;
    ExpectClean();

    ASSERT_EQ(v->RenameFile("\\README.TXT", "Read me first.txt"), 0);
    EXPECT_NE(Listing("").find("Read me first.txt"), std::string::npos);
    EXPECT_EQ(Listing("").find("README.TXT"), std::string::npos);
    EXPECT_EQ(v->RenameFile("\\Read me first.txt", "Session Takes"), ERR_DUPLICATE_FILENAME);
    EXPECT_EQ(v->RenameFile("\\Read me first.txt", "../x"), B_BAD_VALUE);

    ASSERT_EQ(v->MoveFile("\\Read me first.txt", "\\Session Takes\\"), 0) << log->Text();
    EXPECT_EQ(Extract("Session Takes/Read me first.txt"), files["README.TXT"]);
    ASSERT_EQ(v->MoveFile("\\Session Takes\\Tag zwei ü", "\\"), 0) << log->Text();
    EXPECT_EQ(Extract("Tag zwei ü/naïve take.snd"),
              files["Session Takes/Tag zwei ü/naïve take.snd"]);
    ExpectClean();

    ASSERT_EQ(v->RemoveFile("\\Tag zwei ü\\Take number 1*"), 0);
    EXPECT_EQ(Listing("Tag zwei ü").find("Take number 1"), std::string::npos);
    EXPECT_NE(Listing("Tag zwei ü").find("Take number 2"), std::string::npos);
    EXPECT_EQ(v->RemoveFile("\\Tag zwei ü\\no such"), ERR_FILE_NOT_FOUND);
    EXPECT_EQ(v->RemoveDir("\\Tag zwei ü", 0, false), ERR_DIR_NOT_EMPTY);
    ASSERT_EQ(v->RemoveDir("\\Tag zwei ü", 1, true), 0) << log->Text();
    EXPECT_EQ(Listing("").find("Tag zwei"), std::string::npos);
    ASSERT_EQ(v->CreateDir("\\Leer", 0, false), 0);
    ASSERT_EQ(v->RemoveDir("\\Leer", 0, false), 0);
    ExpectClean();
    EXPECT_EQ(v->Unmount(0), 0);
  }
}

// On an audio volume names are 8.3 unless a long name is asked for; a
// reserved file takes whole clusters.
TEST_F(AudioVolumeTest, AudioVolumeMakesShortNamesAndReservesWholeClusters) {
  Fat32Volume* v = MountImage(Image(16), FileSystem::kAudioFAT32);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\my songs folder", 0, false), 0);
  EXPECT_TRUE(v->IsFile("\\MY_SONGS", DirMatch::kSubdir));
  EXPECT_EQ(v->CreateDir("\\my songs 2", 0, false), ERR_DUPLICATE_FILENAME);
  ASSERT_EQ(v->ReserveFile("\\MY_SONGS\\TAKE.SND", 1), 0);
  ASSERT_EQ(v->ReserveFile("\\MY_SONGS\\NONE.SND", 0), 0);
  DirEntry* one = v->FindFile("\\MY_SONGS\\TAKE.SND", 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->Size(), 1u);
  EXPECT_EQ(ShownChain("MY_SONGS/TAKE.SND").size(), 1u);
  EXPECT_EQ(v->FindFile("\\MY_SONGS\\NONE.SND", 0)->DosCluster(), 0u);
  EXPECT_EQ(v->ReserveFile("\\MY_SONGS\\TAKE.SND", 10), ERR_DUPLICATE_FILENAME);
  WriteVolumeFile(v, "\\MY_SONGS\\a long name.txt", "x");
  EXPECT_NE(Listing("MY_SONGS").find("ALONGNAM.TXT"), std::string::npos) << Listing("MY_SONGS");
  unsigned char* data = nullptr;
  unsigned long size = 0;
  WriteVolumeFile(v, "\\SIX.TXT", std::string(600, 'q'));
  ASSERT_EQ(v->LoadFile("\\SIX.TXT", &data, &size), 0);
  EXPECT_EQ(size, 1024u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(data), 600), std::string(600, 'q'));
  delete[] data;
  ExpectClean();
}

// Damaged images: refused or read as far as they are sound, never a crash,
// a loop or a write outside the volume.
TEST_F(AudioVolumeTest, DamagedEntriesAndChainsAreRefused) {
  std::string const image = Image(16);
  path = image;
  Copy("GOOD.TXT", 3000, 'g');
  Copy("LOOP.TXT", 3000, 'l');
  Copy("CROSS.TXT", 3000, 'c');
  platform::RunResult r = Tool("/usr/bin/mmd", {"-i", image, "::DIRLOOP"});
  ASSERT_TRUE(r.Succeeded()) << r.errors;
  Open(image);
  DirEntry e;
  // A looping chain, an entry sharing another's clusters, one past the volume.
  RootEntry("LOOP    TXT", &e);
  unsigned long const loopFirst = fat->FirstCluster(&e);
  fat->SetNextCluster(loopFirst, loopFirst);
  int const cross = RootEntry("CROSS   TXT", &e);
  DirEntry good;
  RootEntry("GOOD    TXT", &good);
  fat->FirstCluster(&e, fat->FirstCluster(&good));
  PutRootEntry(cross, e);
  ASSERT_EQ(fat->Write(), 0);
  DirEntry far;
  int const farIndex = RootEntry("FAR     TXT", &far);
  fat->FirstCluster(&far, 0xFFF0);
  far.Size(5000);
  PutRootEntry(farIndex, far);
  DirEntry dirLoop;
  RootEntry("DIRLOOP    ", &dirLoop);
  fat->SetNextCluster(fat->FirstCluster(&dirLoop), fat->FirstCluster(&dirLoop));
  ASSERT_EQ(fat->Write(), 0);

  Fat32Volume* v = MountImage(image);
  ASSERT_NE(v, nullptr);
  // Reading stops at the file's size or the chain's damage.
  EXPECT_EQ(ReadVolumeFile(v, "\\GOOD.TXT"), std::string(3000, 'g'));
  EXPECT_LE(ReadVolumeFile(v, "\\LOOP.TXT").size(), 3000u);
  EXPECT_EQ(ReadVolumeFile(v, "\\CROSS.TXT"), std::string(3000, 'g'));
  EXPECT_LT(ReadVolumeFile(v, "\\FAR.TXT").size(), 5000u);
  // The looping folder reads as empty and is never written.
  EXPECT_FALSE(v->IsFile("\\DIRLOOP\\X", 0));
  EXPECT_NE(v->CreateFile("\\DIRLOOP\\NEW.TXT", 0), 0);
  unsigned long const blocks = std::filesystem::file_size(image) / 512;
  for (auto const& [first, count] : target->writes) EXPECT_LE(first + count, blocks);
  // Names that could name another place, or hold control characters.
  for (char const* bad : {"\\a\x01.txt", "\\..", "\\.", "\\x\x7f"}) {
    EXPECT_NE(v->CreateFile(bad, 0), 0) << bad;
    EXPECT_NE(v->CreateDir(bad, 0, true), 0) << bad;
  }
  EXPECT_EQ(v->RenameFile("\\GOOD.TXT", "a/b"), B_BAD_VALUE);
  EXPECT_EQ(v->FindFile("\\..\\GOOD.TXT", 0), nullptr);
}

// A long-name sequence with a bad checksum, a missing or repeated part
// reads as its short name.
TEST_F(AudioVolumeTest, BrokenLongNamesFallBackToTheShortName) {
  std::string const image = Image(16);
  path = image;
  Copy("A long file name of forty characters.txt", 10, 'a');
  Open(image);
  // The table volume goes when the image is mounted: its root sector is kept.
  unsigned long const rootSector = RootSector();
  std::vector<unsigned char> sector = ReadSector(rootSector);
  // The pieces: 0x43, 0x02, 0x01, then the short entry.
  int first = -1;
  for (int i = 0; i < 16 && first < 0; ++i)
    if (sector[32 * i] == 0x44 || sector[32 * i] == 0x43) first = i;
  ASSERT_GE(first, 0);
  struct Damage {
    char const* what;
    void (*apply)(unsigned char* piece);
  } const damages[] = {
      {"checksum", [](unsigned char* p) { p[32 + 13] ^= 0x55; }},
      {"missing part", [](unsigned char* p) { p[32] = 0xE5; }},
      {"repeated part", [](unsigned char* p) { p[64] = p[32]; }},
      {"reserved field", [](unsigned char* p) { p[26] = 1; }},
  };
  for (Damage const& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<unsigned char> broken = sector;
    d.apply(broken.data() + 32 * first);
    WriteSector(rootSector, broken);
    Fat32Volume* v = MountImage(image);
    ASSERT_NE(v, nullptr);
    DirMatch m;
    ASSERT_EQ(v->InitFindFirst(&m, "\\*.TXT", 0), 0);
    ASSERT_NE(m.FindFirst(0), nullptr);
    char shortName[13], longName[256];
    m.GetFileName(shortName, longName);
    EXPECT_STREQ(longName, shortName);
    EXPECT_EQ(v->Unmount(1), 0);
  }
  WriteSector(rootSector, sector);
  Fat32Volume* v = MountImage(image);
  ASSERT_NE(v, nullptr);
  EXPECT_NE(v->FindFile("\\A long file name of forty characters.txt", 0), nullptr);
}

}  // namespace

namespace {

// Mounts are counted; changes made in memory stay there until Update.
TEST_F(AudioVolumeTest, MountsCountAndUpdateWritesWhatIsDirty) {
  Fat32Volume* v = MountImage(Image(32));
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->Mount(0), 0);
  ASSERT_EQ(v->CreateDir("\\Kept", 0, false), 0);
  Directory* kept = v->LoadDir("\\Kept\\*");
  ASSERT_NE(kept, nullptr);
  DirEntry* e = kept->CreateEntry("LATER", "TXT", 0, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_TRUE(v->IsDirty());
  EXPECT_EQ(Listing("Kept").find("LATER.TXT"), std::string::npos);
  EXPECT_EQ(v->Update(0), 0);
  EXPECT_FALSE(v->IsDirty());
  EXPECT_NE(Listing("Kept").find("LATER.TXT"), std::string::npos);
  kept->DecLockCount();
  EXPECT_EQ(v->Unmount(0), 0);
  EXPECT_TRUE(v->IsMounted());
  EXPECT_EQ(v->Unmount(0), 0);
  EXPECT_FALSE(v->IsMounted());
  EXPECT_EQ(v->CachedDirCount(), 0);
  EXPECT_EQ(v->FindFile("\\Kept", 0), nullptr);
  EXPECT_EQ(v->CreateFile("\\X.TXT", 0), ERR_NO_VOLUME);
  ExpectClean();
}

}  // namespace

namespace {

// A file's image with its chain rebuilds the file on the same clusters.
TEST_F(AudioVolumeTest, ChainImageRebuildsARemovedFile) {
  Fat32Volume* v = MountImage(Image(16));
  ASSERT_NE(v, nullptr);
  std::string const bytes = Content("system", 5000);
  WriteVolumeFile(v, "\\SYSTEM.BIN", bytes);
  FileImage whole;
  ASSERT_EQ(v->LoadFile("\\SYSTEM.BIN", &whole, 0), 0);
  ASSERT_EQ(whole.BlockCount(), 10);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(whole.Block(9)), 5000 - 9 * 512),
            bytes.substr(9 * 512));
  FileImage chain;
  ASSERT_EQ(v->LoadFile("\\SYSTEM.BIN", &chain, 1), 0);
  std::vector<unsigned long> const shown = ShownChain("SYSTEM.BIN");
  ASSERT_EQ(chain.ChainCount(), static_cast<int>(shown.size()));
  for (int i = 0; i < chain.ChainCount(); ++i) EXPECT_EQ(chain.Chain(i), shown[i]);

  EXPECT_EQ(v->RebuildFile(&chain), ERR_DUPLICATE_FILENAME);
  ASSERT_EQ(v->RemoveFile("\\SYSTEM.BIN"), 0);
  WriteVolumeFile(v, "\\OTHER.BIN", "x");  // takes a cluster the chain does not hold
  ASSERT_EQ(v->RebuildFile(&chain), 0) << log->Text();
  EXPECT_EQ(Extract("SYSTEM.BIN"), bytes);
  EXPECT_EQ(ShownChain("SYSTEM.BIN"), shown);
  ExpectClean();
  ASSERT_EQ(v->RemoveFile("\\SYSTEM.BIN"), 0);
  v->FAT()->SetNextCluster(chain.Chain(2), v->FAT()->LastValue());  // in use again
  EXPECT_EQ(v->RebuildFile(&chain), ERR_INVALID_CLUSTER);
  EXPECT_TRUE(log->Has("Can't rebuild"));
}

}  // namespace

namespace {

// A folder entry pointing back at its own folder ends walks instead of
// making them endless.
TEST_F(AudioVolumeTest, FolderInsideItselfEndsTheWalk) {
  std::string const image = Image(16);
  path = image;
  ASSERT_TRUE(Tool("/usr/bin/mmd", {"-i", image, "::A"}).Succeeded());
  Copy("A/F.TXT", 100, 'f');
  Open(image);
  DirEntry a;
  RootEntry("A          ", &a);
  AddLoopEntry(fat->FirstCluster(&a));

  Fat32Volume* v = MountImage(image);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->FindFile("\\A\\LOOP\\F.TXT", 0), nullptr);
  int entries = 0, damaged = 0;
  long long bytes = 0;
  EXPECT_EQ(v->CountEntries("\\A", &entries, &damaged, &bytes, 1), ERR_INVALID_CLUSTER);
  EXPECT_EQ(v->RemoveDir("\\A", 1, true), ERR_INVALID_CLUSTER);
  EXPECT_TRUE(log->Has("lies inside itself"));
}

}  // namespace

namespace {

// The disk runs out of room under a text document being rewritten the way
// the recorder rewrites its disk document: the old one removed (or written
// over), the new one written and closed. Whatever write the disk refuses,
// fsck finds the disk sound and the document holds only bytes that reached
// the disk: the old document whole when its folder could not be written,
// none of the new bytes the disk refused.
TEST_F(AudioVolumeTest, AWriteTheFullDiskRefusesLeavesItConsistent) {
  enum Left { kOld, kEmpty, kFirstCluster };
  struct Case {
    char const* name;
    bool hole;    // a freed cluster below the folder: the disk is full from there on
    bool remove;  // the old document removed first, else written over
    Left left;    // what the document holds afterwards
  };
  Case const kCases[] = {
      {"removed, the new clusters refused", false, true, kEmpty},
      {"removed, the folder past the full point", true, true, kOld},
      {"written over and grown", false, false, kFirstCluster},
      {"written over, the folder past the full point", true, false, kOld},
  };
  char const* const kFolder = "\\USER\\Disk Info File";
  std::string const file = std::string(kFolder) + "\\MORVU_MORVU0.TXT";
  for (Case const& c : kCases) {
    SCOPED_TRACE(c.name);
    Fat32Volume* v = MountImage(Image(32));
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->CreateDir("\\USER", 16, true), 0);
    if (c.hole) WriteVolumeFile(v, "\\USER\\SCRATCH.TMP", Content("s", 2000));
    ASSERT_EQ(v->CreateDir(kFolder, 16, true), 0);
    std::string const old = Content("old", 538);
    WriteVolumeFile(v, file, old);
    unsigned long full = v->FAT()->NextFreeCluster();
    if (c.hole) {
      full = v->FindFile("\\USER\\SCRATCH.TMP", 0)->DosCluster();
      ASSERT_EQ(v->RemoveFile("\\USER\\SCRATCH.TMP"), 0);
    }
    target->refuseFrom = v->BootSector()->MapCluster(full);

    if (c.remove) {
      EXPECT_EQ(v->RemoveFile(file.c_str()) != 0, c.hole);
    }
    std::string const text = Content("new", 3 * v->BytesPerCluster() / 2);
    FileBuffer* buffer = nullptr;
    int status = v->FileOpen(&buffer, file.c_str(), 1, true, false);
    if (status == 0) {
      int written = 0;
      status = buffer->Write(text.data(), static_cast<int>(text.size()), &written);
      int const closed = v->FileClose(buffer);
      if (closed != 0) delete buffer;  // as the document's writer does
      if (status == 0) status = closed;
    }
    EXPECT_NE(status, 0);
    v->Update(1);
    ExpectClean();
    std::string const expected = c.left == kOld     ? old
                                 : c.left == kEmpty ? std::string()
                                                    : text.substr(0, v->BytesPerCluster());
    EXPECT_EQ(Extract("USER/Disk Info File/MORVU_MORVU0.TXT"), expected);
    target->refuseFrom = ~0ul;
    v->Unmount(1);
    fs->ResetVolume(kId);
  }
}

}  // namespace
