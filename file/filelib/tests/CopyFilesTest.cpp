// File and folder copies between drive-letter paths of host drives, with
// progress, cancel and the failures a user meets: bad names, a copy onto or
// into itself, a full disk.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "ErrorCodes.h"
#include "file/filelib/records/CopyReporter.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "tests/support/VolumeFixture.h"
#include "tests/support/ProcessState.h"

namespace copy_files_test {

namespace {

namespace fs = std::filesystem;

// What the copies told the reporter, in order.
class Events : public CopyReporter {
 public:
  // Returns 0 each time, so the reporter itself never asks a copy to stop; cancelling goes through
  // the hook alone. The name is kept as a std::string, so an event does not depend on the caller's
  // buffer living on.
  int Report(char const* name, unsigned long bytes, int phase) override {
    seen.push_back({name, bytes, phase});
    return 0;
  }
  struct Event {
    std::string name;
    unsigned long bytes;
    int phase;
  };
  std::vector<Event> seen;
};

// The cancel hook: answers "cancel" from its n-th question on.
int g_questions = 0;
// 0 switches the hook off: the test for it comes first, so g_questions does not even count then.
int g_cancelFrom = 0;
// With g_cancelFrom at 4, questions 1 to 3 get 0 and the fourth and all later ones get 1, so a
// cancel stays in force once given.
int CancelAfter() { return g_cancelFrom > 0 && ++g_questions >= g_cancelFrom ? 1 : 0; }

// Relative path -> hash and size of every file below a folder.
std::map<std::string, std::pair<size_t, uintmax_t>> Tree(std::string const& top) {
  // Two trees compare equal only if both hold the same paths with the same contents. A folder is
  // entered with a trailing slash and {0, 0}, so empty folders count too, and a file cannot pass
  // for a folder of the same name. The top folder must exist, or the iterator throws.
  std::map<std::string, std::pair<size_t, uintmax_t>> out;
  for (auto const& e : fs::recursive_directory_iterator(top)) {
    std::string const rel = fs::relative(e.path(), top).string();
    if (e.is_directory()) {
      out[rel + "/"] = {0, 0};
      continue;
    }
    std::ifstream in(e.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    out[rel] = {std::hash<std::string>{}(bytes), bytes.size()};
  }
  return out;
}

// The same size and seed give the same bytes on every run. Callers use a different seed per file,
// so a mix-up between two files shows in the hash.
std::string Random(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s(n, 0);
  for (auto& c : s) c = static_cast<char>(gen());
  return s;
}

class CopyFilesTest : public voltest::VolumeTest {
 protected:
  // The base SetUp comes first, because fs-> below needs the file system it prepares. The member
  // fs and the namespace alias fs live side by side: before "::" only namespaces and types are
  // looked up, so fs:: still means std::filesystem. Both hook counters are globals and must be
  // cleared, or one test's cancel would reach the next.
  void SetUp() override {
    VolumeTest::SetUp();
    g_questions = 0;
    g_cancelFrom = 0;
    fs->SetCancellingFunctionPointer(CancelAfter);
  }

  // A tree with files around the copy's cluster (128 KB), an empty folder
  // and two levels of folders.
  void MakeSourceTree() {
    // 0x20000 is 131072, so the three boundary files hold 131071, 131072 and 131073 bytes: just
    // short of one cluster, exactly one, and one byte into a second. big.raw has 3 * 131072 + 4321
    // = 397537 bytes, three full clusters and a partial fourth.
    unsigned long const cluster = 0x20000;
    MakeHostFile(Host("src/empty.bin"), "");
    MakeHostFile(Host("src/one.txt"), "x");
    MakeHostFile(Host("src/under.bin"), Random(cluster - 1, 1));
    MakeHostFile(Host("src/exact.bin"), Random(cluster, 2));
    MakeHostFile(Host("src/over.bin"), Random(cluster + 1, 3));
    MakeHostFile(Host("src/Sub Folder/deep/big.raw"), Random(3 * cluster + 4321, 4));
    MakeHostFile(Host("src/Sub Folder/notes.TXT"), "take 3, left channel");
    fs::create_directories(Host("src/void"));
  }
};

TEST_F(CopyFilesTest, FolderTreeArrivesByteForByteWithProgress) {
  MakeSourceTree();
  // Taken before the copy, so that the same snapshot can check both the destination and the
  // untouched source.
  auto const before = Tree(Host("src"));
  Events events;
  ASSERT_EQ(fs->CopyDir("C:/dst", "C:/src", false, false, &events), 0);

  EXPECT_EQ(Tree(Host("dst")), before);
  EXPECT_EQ(Tree(Host("src")), before);  // the source is only read

  // Each file: started with 0 bytes, done with its size; each folder:
  // started and done with 0.
  std::map<std::string, unsigned long> done;
  // The loop reads two events at a time; an odd count would make it index past the end, hence
  // ASSERT.
  ASSERT_EQ(events.seen.size() % 2, 0u);
  // Start and end must be neighbours with the same name. For a folder this means that its done
  // event comes before the first event of anything inside it.
  for (size_t i = 0; i < events.seen.size(); i += 2) {
    auto const& start = events.seen[i];
    auto const& end = events.seen[i + 1];
    EXPECT_EQ(start.phase, CopyReporter::kStarting) << start.name;
    EXPECT_EQ(start.bytes, 0u) << start.name;
    EXPECT_EQ(end.phase, CopyReporter::kDone) << end.name;
    EXPECT_EQ(end.name, start.name);
    // Keyed by bare name without a folder, which works only because all eleven names in the tree
    // differ. A new source file that repeats a name would lower the count checked below.
    done[end.name] = end.bytes;
  }
  EXPECT_EQ(done.size(), 11u);  // 7 files, 4 folders (dst, Sub Folder, deep, void)
  EXPECT_EQ(done["big.raw"], 3u * 0x20000 + 4321);
  EXPECT_EQ(done["over.bin"], 0x20001u);
  EXPECT_EQ(done["exact.bin"], 0x20000u);
  EXPECT_EQ(done["empty.bin"], 0u);
  EXPECT_EQ(done["void"], 0u);
  // The top folder is reported under its destination name, dst, not as src.
  EXPECT_EQ(done["dst"], 0u);
  EXPECT_TRUE(log->Has("Copy C:/src/over.bin to C:/dst/over.bin"));
}

TEST_F(CopyFilesTest, SameNamedFolderIsReplacedByTheCopy) {
  MakeSourceTree();
  // Neither of these two files exists in the source, so the trees can only be equal if the old
  // folder was removed and not merged with the copy.
  MakeHostFile(Host("dst/stale.bin"), "old take");
  MakeHostFile(Host("dst/Sub Folder/old/x"), "older");
  ASSERT_EQ(fs->CopyDir("C:/dst", "C:/src", false, false, nullptr), 0);
  EXPECT_EQ(Tree(Host("dst")), Tree(Host("src")));
  EXPECT_TRUE(log->Has("C:/dst already on file"));
}

TEST_F(CopyFilesTest, SingleFileCopyReplacesDestinationAndReportsOnce) {
  std::string const data = Random(300000, 9);
  MakeHostFile(Host("a/take.wav"), data);
  MakeHostFile(Host("b/take.wav"), "previous");
  Events events;
  ASSERT_EQ(fs->CopyFile("C:/b/take.wav", "C:/a/take.wav", false, false, &events), 0);
  EXPECT_EQ(ReadHostFile(Host("b/take.wav")), data);
  ASSERT_EQ(events.seen.size(), 2u);
  // The reporter gets the last path component, not the whole drive path.
  EXPECT_EQ(events.seen[0].name, "take.wav");
  EXPECT_EQ(events.seen[1].bytes, data.size());
}

TEST_F(CopyFilesTest, CancelInsideAFileLeavesNoPartFile) {
  std::string const data = Random(5 * 0x20000, 5);
  MakeHostFile(Host("src/long.raw"), data);
  // The destination exists beforehand, so the check for its absence shows that a cancelled copy
  // leaves neither a part file nor the earlier one.
  MakeHostFile(Host("dst/long.raw"), "");
  // The first question is at the start; the loop asks before each cluster:
  // cancel after two clusters went over.
  g_cancelFrom = 4;
  // A cancel between clusters comes back as ERR_FILE_WRITE; ERR_USER_CANCELLED is the answer when
  // the first question already cancels.
  EXPECT_EQ(fs->CopyFile("C:/dst/long.raw", "C:/src/long.raw", false, false, nullptr),
            ERR_FILE_WRITE);
  EXPECT_FALSE(fs::exists(Host("dst/long.raw")));
  EXPECT_EQ(ReadHostFile(Host("src/long.raw")), data);
  EXPECT_TRUE(log->Has("File copy cancel request detected"));
  // The sizes are in hex: two clusters are 2 * 0x20000 = 0x40000, and the whole file is 5 *
  // 0x20000 = 0xa0000.
  EXPECT_TRUE(log->Has("destination file imcomplete:  000040000 of 0000a0000 written"));
}

TEST_F(CopyFilesTest, CancelledFolderCopyHoldsOnlyWholeFiles) {
  MakeSourceTree();
  auto const source = Tree(Host("src"));
  // Every question count up to well past the whole copy: each run must end
  // with complete files only, and a cancel is never a success.
  for (int at = 1; at <= 20; ++at) {
    // Each round needs an empty start and a fresh question count; leftovers from the round before
    // would otherwise be checked as if this one had copied them.
    fs::remove_all(Host("dst"));
    g_questions = 0;
    g_cancelFrom = at;
    int const status = fs->CopyDir("C:/dst", "C:/src", false, false, nullptr);
    EXPECT_TRUE(status == ERR_USER_CANCELLED || status == ERR_FILE_WRITE) << at << ": " << status;
    // An early cancel comes before dst is made, and Tree would throw on a missing folder.
    if (!fs::exists(Host("dst"))) continue;
    // Walks what arrived, not what is missing: a cancelled copy may lack entries, but those
    // present must match the source in size and hash.
    for (auto const& [rel, file] : Tree(Host("dst"))) {
      // ASSERT, because source.at below would throw for a path the source does not have.
      ASSERT_EQ(source.count(rel), 1u) << rel;
      EXPECT_EQ(source.at(rel), file) << "cancel at " << at << ": " << rel;
    }
  }
  EXPECT_EQ(Tree(Host("src")), source);
}

TEST_F(CopyFilesTest, CancelBeforeTheStartTouchesNothing) {
  MakeHostFile(Host("src/a.txt"), "abc");
  // Cancels at the very first question, which both copies ask before they make anything at the
  // destination.
  g_cancelFrom = 1;
  EXPECT_EQ(fs->CopyFile("C:/dst.txt", "C:/src/a.txt", false, false, nullptr), ERR_USER_CANCELLED);
  g_questions = 0;
  EXPECT_EQ(fs->CopyDir("C:/dst", "C:/src", false, false, nullptr), ERR_USER_CANCELLED);
  EXPECT_FALSE(fs::exists(Host("dst.txt")));
  EXPECT_FALSE(fs::exists(Host("dst")));
  EXPECT_TRUE(log->Has("CopyFile cancel request detected"));
  EXPECT_TRUE(log->Has("CopyDir cancel request detected"));
}

TEST_F(CopyFilesTest, BadPathsAreRefusedAndLoseNothing) {
  MakeSourceTree();
  MakeHostFile(Host("keep/file.txt"), "keep me");
  MakeHostFile(Host("keep/inner/take.txt"), "inner take");
  auto const source = Tree(Host("src"));
  auto const keep = Tree(Host("keep"));
  // dest stands before src, the same order as in CopyFile and CopyDir. folder picks which of the
  // two is called, and what only labels a failure.
  struct Case {
    char const* what;
    bool folder;
    char const* dest;
    char const* src;
    int status;
  };
  // Overlap is judged on the resolved place, not on the spelling. "C:/src/./void/../one.txt" comes
  // down to C:/src/one.txt, the file that the backslash path names too, and "C:/keep/.." is the
  // drive's top folder, which holds keep.
  Case const cases[] = {
      {"no such drive", false, "Z:/x", "C:/src/one.txt", ERR_NO_VOLUME},
      {"no such drive (folder)", true, "C:/x", "Z:/src", ERR_NO_VOLUME},
      {"file onto itself", false, "C:/src/one.txt", "C:/src/one.txt", ERR_DUPLICATE_FILENAME},
      {"file onto itself by another spelling", false, "C:/src/./void/../one.txt",
       "C:\\src\\one.txt", ERR_DUPLICATE_FILENAME},
      {"folder onto itself", true, "C:/src", "C:/src", ERR_DUPLICATE_FILENAME},
      {"folder into itself", true, "C:/src/void/copy", "C:/src", ERR_DUPLICATE_FILENAME},
      {"folder into itself, spelt with ..", true, "C:/keep", "C:/keep/..", ERR_DUPLICATE_FILENAME},
      {"folder onto a folder holding it", true, "C:/keep", "C:/keep/inner", ERR_DUPLICATE_FILENAME},
      {"folder onto the drive's folder holding it", true, "C:/boot", "C:/src",
       ERR_DUPLICATE_FILENAME},
      {"folder onto the drive, no name", true, "C:/", "C:/src", B_BAD_VALUE},
      {"folder named ..", true, "C:/keep/..", "C:/src", B_BAD_VALUE},
      {"folder onto another drive's own folder", true, "D:/D", "C:/src", B_BAD_VALUE},
      {"destination outside the drive", false, "C:/../outside.txt", "C:/src/one.txt",
       ERR_FILE_NOT_FOUND},
      {"folder outside the drive", true, "C:/../outside", "C:/src", B_PERMISSION_DENIED},
      {"missing source file", false, "C:/keep/file.txt", "C:/src/none.txt", ERR_FILE_OPEN},
      {"missing source folder", true, "C:/keep", "C:/nothing", B_ENTRY_NOT_FOUND},
  };
  // All cases share one pair of trees, so both are compared after each call; that way a loss is
  // reported under the case that caused it.
  for (auto const& c : cases) {
    int const status = c.folder ? fs->CopyDir(c.dest, c.src, false, false, nullptr)
                                : fs->CopyFile(c.dest, c.src, false, false, nullptr);
    EXPECT_EQ(status, c.status) << c.what;
    EXPECT_EQ(Tree(Host("src")), source) << c.what;
    EXPECT_EQ(Tree(Host("keep")), keep) << c.what;
  }
  // Looked up under temp and not through Host, since these destinations climb out of the drive's
  // own folder.
  EXPECT_FALSE(fs::exists(temp + "/outside.txt"));
  EXPECT_FALSE(fs::exists(temp + "/outside"));
  EXPECT_FALSE(fs::exists(Host("x")));
}

TEST_F(CopyFilesTest, HostNameWithBackslashIsNotCopiedElsewhere) {
  // On the host this is one file name with a backslash in it. In a drive path the backslash
  // separates folders, so the name would read as b.txt inside a folder a; the checks below rule
  // out both forms at the destination.
  MakeHostFile(Host("src/a\\b.txt"), "tricky");
  EXPECT_EQ(fs->CopyDir("C:/dst", "C:/src", false, false, nullptr), B_BAD_VALUE);
  EXPECT_FALSE(fs::exists(Host("dst/a")));
  EXPECT_FALSE(fs::exists(Host("dst/a\\b.txt")));
  EXPECT_TRUE(fs::exists(Host("src/a\\b.txt")));
  EXPECT_TRUE(log->Has("the name holds a path separator"));
}

TEST_F(CopyFilesTest, FullDiskFailsTheCopyAndLeavesNoPartFile) {
  fs::create_directories(Host("full"));
  // Skipping here is harmless, as nothing has been mounted yet. The 1 MB limit is what makes the 3
  // MB file fail.
  if (mount("tmpfs", Host("full").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a 1 MB tmpfs here (needs root): " << std::strerror(errno);
  std::string const data = Random(3 * 1024 * 1024, 6);
  MakeHostFile(Host("src/three.raw"), data);
  MakeHostFile(Host("src/small.txt"), "fits");
  int const file = fs->CopyFile("C:/full/three.raw", "C:/src/three.raw", false, false, nullptr);
  // Results are gathered into variables while the tmpfs is mounted, because its files vanish with
  // umount. The checks wait until after it, so that no early return leaves the mount behind.
  bool const gone = !fs::exists(Host("full/three.raw"));
  // A folder copy: the small file fits, the big one does not.
  int const folder = fs->CopyDir("C:/full/dir", "C:/src", false, false, nullptr);
  std::map<std::string, std::pair<size_t, uintmax_t>> copied;
  if (fs::exists(Host("full/dir"))) copied = Tree(Host("full/dir"));
  umount(Host("full").c_str());
  EXPECT_EQ(file, ERR_FILE_WRITE);
  EXPECT_TRUE(gone);
  EXPECT_EQ(folder, ERR_FILE_WRITE);
  EXPECT_EQ(copied.count("three.raw"), 0u);
  EXPECT_EQ(ReadHostFile(Host("src/three.raw")), data);
}

// The 1 MB source is written before the limit is set, as it would break the limit itself. SIGXFSZ
// is ignored because by default it ends the process; ignored, the write past the limit fails with
// an error that the copy can report. 256 KB is two clusters, so the refusal comes with part of the
// file already written.
TEST_F(CopyFilesTest, RefusedWriteFailsTheCopyAndLeavesNoPartFile) {
  // The host refuses to let a file grow past 256 KB (as a full disk would);
  // the limit cannot be raised again, so the copy runs in a child process.
  MORVU_IN_CHILD_PROCESS({
    std::string const data = Random(1024 * 1024, 7);
    MakeHostFile(Host("src/big.raw"), data);
    signal(SIGXFSZ, SIG_IGN);
    rlimit const limit{256 * 1024, 256 * 1024};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    int const status = fs->CopyFile("C:/dst.raw", "C:/src/big.raw", false, false, nullptr);
    EXPECT_EQ(status, ERR_FILE_WRITE);
    EXPECT_FALSE(fs::exists(Host("dst.raw")));
    EXPECT_TRUE(log->Has("Remove incomplete C:/dst.raw rc 0"));
    EXPECT_EQ(ReadHostFile(Host("src/big.raw")), data);
  });
}

// The directory-entry copy hands the copy to the destination's volume with
// the path remainder.
class EntryCopyVolume : public Fat32Volume {
 public:
  explicit EntryCopyVolume(int id) : Fat32Volume(id, 0) {}
  // Only records its arguments and copies nothing. The test expects the 27 to come back unchanged
  // from the file system's CopyFile.
  int CopyFile(char const* path, Directory const* dir, DirEntry const* entry, long long from,
               long long length, ProgressReporter* reporter) override {
    calls.push_back({path, dir, entry, from, length, reporter});
    return 27;
  }
  struct Call {
    std::string path;
    Directory const* dir;
    DirEntry const* entry;
    long long from, length;
    ProgressReporter* reporter;
  };
  std::vector<Call> calls;
};

TEST_F(CopyFilesTest, EntryCopyGoesToTheDestinationVolume) {
  auto* volume = new EntryCopyVolume(13);
  // The volume set up before is deleted here, before its pointer is replaced.
  delete fs->SysVolume(13)->GetFileVolume();
  fs->SysVolume(13)->SetFileVolume(volume);
  DirEntry entry;
  entry.Size(0x12345);
  // dir and reporter are just recognisable addresses for checking that pointers are handed on.
  // Neither points to an object of its type, so nothing on this path may dereference them.
  auto const* dir = reinterpret_cast<Directory const*>(&entry);
  auto* reporter = reinterpret_cast<ProgressReporter*>(&entry);
  EXPECT_EQ(fs->CopyFile("D:/in/TAKE.WAV", dir, &entry, reporter), 27);
  // The lower-case drive letter must reach the same volume as "D:". This overload takes an
  // explicit range, while the one above passes 0 and the entry's size.
  EXPECT_EQ(fs->CopyFile("d:/x", dir, &entry, 100, 200, nullptr), 27);
  EXPECT_EQ(fs->CopyFile("Z:/x", dir, &entry, nullptr), ERR_NO_VOLUME);
  // Still two: the call for Z: failed before it reached any volume.
  ASSERT_EQ(volume->calls.size(), 2u);
  // The drive letter and colon are cut off, and the leading slash stays.
  EXPECT_EQ(volume->calls[0].path, "/in/TAKE.WAV");
  EXPECT_EQ(volume->calls[0].from, 0);
  EXPECT_EQ(volume->calls[0].length, 0x12345);
  EXPECT_EQ(volume->calls[0].reporter, reporter);
  EXPECT_EQ(volume->calls[0].entry, &entry);
  EXPECT_EQ(volume->calls[1].from, 100);
  EXPECT_EQ(volume->calls[1].length, 200);
}

}  // namespace

}  // namespace copy_files_test
