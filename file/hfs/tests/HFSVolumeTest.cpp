// The HFS volume as the rest of the program sees it: found by the volume
// manager, mounted, its files and folders opened, listed, renamed, removed
// and copied through the file-system services, with the program's statuses.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/records/FileBuffer.h"
#include "file/hfs/HFSVolume.h"
#include "file/hfs/tests/HFSFixture.h"

namespace {

// Adds the program's file system on top of the engine fixture. The helpers report statuses or
// null, so the tests decide what ends them.
class HFSVolumeTest : public hfstest::HFSTest {
 protected:
  void SetUp() override {
    HFSTest::SetUp();
    HFSVolume::Register();
  }
  void TearDown() override {
    // The registration is static and would outlast the test, so it is taken back here.
    FileSystem::RegisterHFS(nullptr);
    // The volumes unmount their engine volumes as the manager goes.
    voltest::VolumeTest::TearDown();
    // Comes last, for engine volumes that no manager volume owned. Run earlier, it would take the
    // engine volumes away from objects that still have to unmount them.
    hfs_umountall();
  }

  // A fresh "MAC_HFS" disk at an id, as the recorder initialises one.
  std::string Initialised(unsigned id) {
    std::string const image = Blank(("disk" + std::to_string(id) + ".img").c_str());
    Attach(id, image);
    EXPECT_EQ(fs->InitializeForHFS(static_cast<int>(id)), 0) << hfs_error;
    return image;
  }

  // The reset makes the manager look at the disk again, so a freshly initialised one is
  // recognised. The result is null if the manager made another kind of volume, and callers must
  // assert on it before use.
  HFSVolume* Mounted(unsigned id) {
    fs->ResetVolume(static_cast<int>(id));
    auto* v = dynamic_cast<HFSVolume*>(fs->Volume(static_cast<int>(id)));
    EXPECT_NE(v, nullptr);
    if (v != nullptr) {
      EXPECT_EQ(v->Mount(1), 0);
    }
    return v;
  }

  // Opens with mode 1, for writing, and returns the first status that failed: open, then write,
  // then close. The file is closed even after a failed write, so no open file is left behind.
  int Put(HFSVolume* v, char const* path, std::string const& bytes) {
    FileBuffer* out = nullptr;
    if (int const s = v->FileOpen(&out, path, 1, false, false); s != 0) return s;
    int written = 0;
    int const w = out->Write(bytes.data(), static_cast<int>(bytes.size()), &written);
    int const c = v->FileClose(out);
    return w != 0 ? w : c;
  }

  // Opens with mode 0, for reading. The marker text keeps a file that can't be opened apart from
  // an empty one, and the result is cut to the bytes really read, so a short read shows as a
  // difference.
  std::string Get(HFSVolume* v, char const* path) {
    FileBuffer* in = nullptr;
    if (v->FileOpen(&in, path, 0, false, false) != 0) return "<missing>";
    std::string out(static_cast<size_t>(in->FileSize()), '\0');
    int got = 0;
    in->Read(out.data(), static_cast<int>(out.size()), &got);
    out.resize(static_cast<size_t>(got));
    v->FileClose(in);
    return out;
  }
};

TEST_F(HFSVolumeTest, TheVolumeManagerMountsHFSDisksOnlyWithTheEngineRegistered) {
  std::string const mapped = Partitioned("mapped.img");
  Must({"/usr/bin/hformat", "-l", "MAPPED", mapped, "1"});
  Initialised(3);
  Attach(4, mapped);
  Attach(5, Blank("blank.img"));
  FileSystem::RegisterHFS(nullptr);
  fs->ResetVolume(3);
  // Disk 3 is already valid HFS at this point, so only the absent registration can keep it from
  // being recognised. The same disk is found in the first row below.
  EXPECT_NE(FileSystem::VolFileSysType(3), FileSystem::kHFS);
  HFSVolume::Register();
  struct Case {
    unsigned id;
    char const* name;  // null: not HFS
  } const cases[] = {{3, "MAC_HFS"}, {4, "MAPPED"}, {5, nullptr}};
  for (auto const& c : cases) {
    SCOPED_TRACE(c.id);
    fs->ResetVolume(static_cast<int>(c.id));
    auto* v = dynamic_cast<HFSVolume*>(fs->Volume(static_cast<int>(c.id)));
    EXPECT_EQ(v != nullptr, c.name != nullptr);
    if (v == nullptr) continue;
    EXPECT_EQ(FileSystem::VolFileSysType(static_cast<int>(c.id)), FileSystem::kHFS);
    ASSERT_EQ(v->Mount(1), 0);
    char name[256];
    v->GetVolumeName(name);
    EXPECT_STREQ(name, c.name);
    EXPECT_STREQ(SCSI::Device(c.id)->VolumeLabel(), c.name);
    // A range, because the headers, bitmap and rounding to allocation blocks take a share of the
    // image's 4194304 bytes.
    EXPECT_GT(v->Capacity(), 3'000'000);
    EXPECT_LE(v->Capacity(), 8192LL * 512);
    EXPECT_GT(v->FreeBytes(), 0);
    EXPECT_EQ(v->Unmount(1), 0);
    EXPECT_FALSE(v->IsMounted());
    // A second unmount is an error status, not a silent success.
    EXPECT_EQ(v->Unmount(1), -1);
  }
  EXPECT_TRUE(log->Has("Drive 3 is a HFS_VOLUME"));
  // Built directly because the manager gives no HFS volume for a disk without the format.
  // Initialising through the object then makes the same disk mountable.
  HFSVolume blank(5);
  EXPECT_EQ(blank.Mount(1), ERR_NO_VOLUME);
  // The volume's own initialisation names the disk itself.
  ASSERT_EQ(blank.Initialize("ANY NAME", 512), 0) << hfs_error;
  ASSERT_EQ(blank.Mount(1), 0);
  char name[256];
  blank.GetVolumeName(name);
  EXPECT_STREQ(name, "VAREDOVE");
}

TEST_F(HFSVolumeTest, FilesAreWrittenReadRenamedAndRemovedByTheirPaths) {
  std::string const image = Initialised(3);
  HFSVolume* v = Mounted(3);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\PROJECT", DirMatch::kSubdir, false), 0);
  std::string const song = hfstest::Pattern(70000, 4);
  ASSERT_EQ(Put(v, "\\PROJECT\\SONG.TXT", song), 0);
  EXPECT_EQ(Get(v, "\\PROJECT\\SONG.TXT"), song);
  // Writing replaces what was there.
  ASSERT_EQ(Put(v, "3:\\PROJECT\\SONG.TXT", "short"), 0);
  EXPECT_EQ(Get(v, "/PROJECT/SONG.TXT"), "short");
  FileBuffer* none = nullptr;
  EXPECT_EQ(v->FileOpen(&none, "\\PROJECT\\NONE", 0, false, false), ERR_FILE_OPEN);
  EXPECT_EQ(none, nullptr);
  EXPECT_TRUE(v->IsFile("\\PROJECT\\SONG.TXT", 0));
  // The attribute selects what is looked for: with kSubdir a folder counts as found.
  EXPECT_TRUE(v->IsFile("\\PROJECT", DirMatch::kSubdir));
  EXPECT_FALSE(v->IsFile("\\NONE", 0));
  ASSERT_EQ(v->RenameFile("\\PROJECT\\SONG.TXT", "\\PROJECT\\MIX.TXT"), 0);
  ASSERT_EQ(v->CreateFile("\\PROJECT\\EMPTY", 0), 0);
  ASSERT_EQ(v->CreateFile("\\PROJECT\\EMPTY", 0), 0);  // an existing file stays
  ASSERT_EQ(v->CreateDir("\\OLD", 0, false), 0);
  ASSERT_EQ(v->MoveFile("\\OLD", "\\PROJECT\\OLD"), 0);
  ASSERT_EQ(v->RemoveFile("\\PROJECT\\EMPTY"), 0);
  EXPECT_EQ(v->RemoveFile("\\PROJECT\\EMPTY"), -1);
  // By now the folder holds MIX.TXT and OLD, so the refusal must leave both for hls to list below.
  EXPECT_EQ(v->RemoveDir("\\PROJECT", 0, false), -1);  // not empty
  ASSERT_EQ(v->Unmount(1), 0);

  Hmount(image);
  std::string const listing = Must({"/usr/bin/hls", "-l", ":PROJECT"});
  // Nothing in the calls above names a type, so TEXT/UNIX is what the volume gives to files it
  // creates.
  EXPECT_NE(listing.find("TEXT/UNIX"), std::string::npos) << listing;
  EXPECT_NE(listing.find("MIX.TXT"), std::string::npos) << listing;
  EXPECT_NE(listing.find("OLD"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("EMPTY"), std::string::npos) << listing;
  Must({"/usr/bin/hcopy", "-r", ":PROJECT:MIX.TXT", temp + "/mix.out"});
  EXPECT_EQ(Slurp(temp + "/mix.out"), "short");
  Must({"/usr/bin/humount"});
}

TEST_F(HFSVolumeTest, TheListingAndItsCursorFollowTheCatalog) {
  Initialised(3);
  HFSVolume* v = Mounted(3);
  ASSERT_NE(v, nullptr);
  ASSERT_EQ(v->CreateDir("\\A", 0, false), 0);
  ASSERT_EQ(v->CreateDir("\\A\\B", 0, false), 0);
  for (char const* f : {"\\A\\alpha", "\\A\\Beta", "\\A\\beta2", "\\A\\hidden", "\\top"})
    ASSERT_EQ(Put(v, f, f), 0);
  hfsdirent e;
  // The invisible flag can't be set through the volume's own calls used here, so the engine is
  // addressed directly, with its colon path from the volume's name.
  ASSERT_EQ(hfs_stat(v->EngineVolume(), "MAC_HFS:A:hidden", &e), 0);
  e.fdflags |= HFS_FNDR_ISINVISIBLE;
  ASSERT_EQ(hfs_setattr(v->EngineVolume(), "MAC_HFS:A:hidden", &e), 0);

  char path[256] = "\\A";
  ASSERT_EQ(v->GetDirectory(path, 0, 0), 0);
  char name[256];
  // Starts nonzero so that the checks for 0 prove the calls write it.
  unsigned long flags = 7;
  struct Step {
    char const* what;
    int result;
    char const* name;  // the selected entry afterwards
  };
  // The selecting call is an argument, so it has run before the body starts, and Cursor() shows
  // the state it left.
  auto check = [&](Step const& s, int result) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(flags, 0u);
    ASSERT_NE(v->Cursor(), nullptr);
    EXPECT_STREQ(v->Cursor()->Name(), s.name);
  };
  // Catalog order without case: alpha, B, Beta, beta2 (hidden left out).
  check({"first", 0, "alpha"}, v->SelectFirstFile(name, 0, &flags));
  check({"last", 0, "beta2"}, v->SelectLastFile(name, 0, &flags));
  // The number filters the entries: 0 takes files and folders, 1 files, 2 folders.
  check({"first folder", 0, "B"}, v->SelectFirstFile(name, 2, &flags));
  // The letter is matched without case and the search starts after the cursor: from B it finds
  // Beta, then beta2, then nothing. A failed search leaves the cursor where it was.
  check({"next b", 0, "Beta"}, v->SelectNextFile(name, 'b', 0, &flags));
  check({"next B", 0, "beta2"}, v->SelectNextFile(name, 'B', 0, &flags));
  check({"no more b", B_ENTRY_NOT_FOUND, "beta2"}, v->SelectNextFile(name, 'b', 0, &flags));
  check({"end", B_ENTRY_NOT_FOUND, "beta2"}, v->SelectNextFile(name, 0, &flags, false));
  check({"wrap", 0, "alpha"}, v->SelectNextFile(name, 0, &flags, true));
  check({"only folder wraps to itself", 0, "B"}, v->SelectFirstFile(name, 2, &flags));
  check({"again", 0, "B"}, v->SelectNextFile(name, 2, &flags, true));
  // Selecting by name does respect case, unlike the search by letter, so "beta" is not found
  // although Beta is there.
  check({"exact", B_ENTRY_NOT_FOUND, "B"}, v->SelectFile(name, "beta", 0, &flags));
  check({"found", 0, "Beta"}, v->SelectFile(name, "Beta", 0, &flags));
  check({"previous", 0, "B"}, v->SelectPrevFile(name, 0, &flags));
  EXPECT_TRUE(v->IsSubdir());
  EXPECT_FALSE(v->RootDirFlag());

  // Paths of the cursor's entry, and of the current folder.
  ASSERT_EQ(v->MakePathName(name), 0);
  EXPECT_STREQ(name, "3:\\A\\B");
  ASSERT_EQ(v->SelectFile(name, "alpha", 1, &flags), 0);
  ASSERT_EQ(v->MakePathName(name), 0);
  EXPECT_STREQ(name, "3:\\A\\alpha");
  ASSERT_EQ(v->SelectFile(name, "B", 2, &flags), 0);
  // The call extends this path in place, so the buffer needs room beyond the text it starts with.
  char into[256] = "\\A";
  char child[] = "B";
  ASSERT_EQ(v->OpenCurrentDirectory(into, child, &flags), 0);
  EXPECT_STREQ(into, "\\A/B");
  EXPECT_EQ(v->Cursor(), nullptr);  // an empty folder
  EXPECT_EQ(v->SelectFirstFile(name, 0, &flags), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(v->MakeDirName(name), 0);
  EXPECT_STREQ(name, "B");

  char rootPath[256] = "";
  ASSERT_EQ(v->GetDirectory(rootPath, 0, 0), 0);
  EXPECT_TRUE(v->RootDirFlag());
  ASSERT_EQ(v->SelectFile(name, "top", 1, &flags), 0);
  ASSERT_EQ(v->MakePathName(name), 0);
  // In the root, the drive prefix and the name are joined by a single backslash.
  EXPECT_STREQ(name, "3:\\top");
  ASSERT_EQ(v->SetToParentDir(name, nullptr, "A", &flags), 0);
  EXPECT_STREQ(name, "A");
  char missing[256] = "\\NONE";
  EXPECT_EQ(v->GetDirectory(missing, 0, 0), -1);
  EXPECT_TRUE(log->Has("Path \\NONE not found"));
}

TEST_F(HFSVolumeTest, WithoutAnEngineVolumeEveryOperationSaysSo) {
  HFSVolume v(3);
  // A nonzero pointer that is not dereferenced: the check below can then tell that the failing
  // call set it to null.
  FileBuffer* out = reinterpret_cast<FileBuffer*>(1);
  EXPECT_EQ(v.GetFileBuffer(&out, "\\X", 0, false, false), ERR_NO_VOLUME);
  EXPECT_EQ(out, nullptr);
  char buf[512];
  char path[256] = "\\";
  // The calls run while the table is built, in row order; the loop only compares the results. A
  // new operation needs just one more row.
  struct Case {
    char const* what;
    int got;
    int want;
  } const cases[] = {
      {"FileOpen", v.FileOpen(&out, "\\X", 1, false, false), ERR_NO_VOLUME},
      {"FileClose", v.FileClose(nullptr), ERR_NO_VOLUME},
      {"CreateFile", v.CreateFile("\\X", 0), ERR_NO_VOLUME},
      {"RemoveFile", v.RemoveFile("\\X"), ERR_NO_VOLUME},
      {"RenameFile", v.RenameFile("\\X", "\\Y"), ERR_NO_VOLUME},
      {"MoveFile", v.MoveFile("\\X", "\\Y"), ERR_NO_VOLUME},
      {"CreateDir", v.CreateDir("\\X", 0, false), ERR_NO_VOLUME},
      {"RemoveDir", v.RemoveDir("\\X", 0, false), ERR_NO_VOLUME},
      {"ReadCluster", v.ReadCluster(buf, 0), ERR_NO_VOLUME},
      {"WriteCluster", v.WriteCluster(buf, 0), ERR_NO_VOLUME},
      {"WriteClusters", v.WriteClusters(buf, 0, 1), ERR_NO_VOLUME},
      {"GetCapacity", v.GetCapacity(), ERR_NO_VOLUME},
      {"CopyDir", v.CopyDir("\\X", "\\Y", 0, nullptr), ERR_NO_VOLUME},
      {"IsFile", v.IsFile("\\X", 0) ? 1 : 0, 0},
      {"ChangeDir", v.ChangeDir("\\X"), -1},
      {"listing", v.GetDirectory(path, 0, 0), -1},
      {"Update", v.Update(), 0},
  };
  for (auto const& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

TEST_F(HFSVolumeTest, AProjectFolderCopiesToTheHostAndBackOntoAnotherHFSDisk) {
  Initialised(3);
  std::string const second = Initialised(4);
  HFSVolume* v = Mounted(3);
  ASSERT_NE(v, nullptr);
  std::string const take = hfstest::Pattern(150000, 5);
  ASSERT_EQ(v->CreateDir("\\SONG", 0, false), 0);
  ASSERT_EQ(v->CreateDir("\\SONG\\TAKES", 0, false), 0);
  ASSERT_EQ(Put(v, "\\SONG\\PROJECT.TXT", "project"), 0);
  ASSERT_EQ(Put(v, "\\SONG\\TAKES\\TAKE1.WAV", take), 0);
  // The destination comes first and the source second. The copy goes down into TAKES, which the
  // nested file checks.
  ASSERT_EQ(fs->CopyDir("C:/song", "3:\\SONG", false, false, nullptr), 0);
  EXPECT_EQ(ReadHostFile(Host("song/PROJECT.TXT")), "project");
  EXPECT_EQ(ReadHostFile(Host("song/TAKES/TAKE1.WAV")), take);

  HFSVolume* w = Mounted(4);
  ASSERT_NE(w, nullptr);
  // BACK does not exist on disk 4 beforehand, so the copy has to create the top folder as well as
  // the one inside it.
  ASSERT_EQ(fs->CopyDir("4:\\BACK", "C:/song", false, false, nullptr), 0);
  EXPECT_EQ(Get(w, "\\BACK\\TAKES\\TAKE1.WAV"), take);
  // A folder that is not there is a status, and nothing is made.
  EXPECT_EQ(fs->CopyDir("C:/none", "3:\\NONE", false, false, nullptr), ERR_DIR_NOT_FOUND);
  ASSERT_EQ(w->Unmount(1), 0);
  Hmount(second);
  Must({"/usr/bin/hcopy", "-r", ":BACK:PROJECT.TXT", temp + "/p.out"});
  EXPECT_EQ(Slurp(temp + "/p.out"), "project");
  Must({"/usr/bin/humount"});
}

TEST(HFSFileBuffer, WithoutAnOpenFileEveryOperationFails) {
  HFSFileBuffer noVolume(nullptr, ":file", 1);
  EXPECT_EQ(noVolume.Open(true), ERR_FILE_OPEN);
  EXPECT_EQ(noVolume.Close(), ERR_FILE_NOT_FOUND);
  char c;
  // Set to -1 so that the 0 expected after the failed read must have been written by the call.
  int n = -1;
  EXPECT_EQ(noVolume.Read(&c, 1, &n), ERR_FILE_READ);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(noVolume.Write(&c, 1, &n), ERR_FILE_WRITE);
  EXPECT_EQ(noVolume.Seek(10), ERR_FILE_READ);
  EXPECT_EQ(noVolume.SeekToBeginning(), ERR_FILE_READ);
  EXPECT_EQ(noVolume.Truncate(), ERR_FILE_NOT_FOUND);
  EXPECT_EQ(noVolume.WriteLine("x"), ERR_FILE_WRITE);
  // Size and position have no status to return, so without an open file they are simply 0.
  EXPECT_EQ(noVolume.FileSize(), 0);
  EXPECT_EQ(noVolume.CurPos(), 0u);
}

}  // namespace
