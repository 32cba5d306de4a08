// The explorer cursor over real host folders: selecting by position, kind,
// letter and name, entering and leaving folders, the saved position, and
// what it reports for display.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>

#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/tests/ExplorerFixture.h"
#include "tests/support/AsOrdinaryUser.h"

namespace explorertest {
namespace {

bool IsFolder(std::string const& path) { return std::filesystem::is_directory(path); }

TEST_F(ExplorerTest, InitialisesOnTheMountFolderWithNothingSelected) {
  MoDirExplorer fresh;
  char* text = nullptr;
  EXPECT_EQ(fresh.InitCheck(), -1);
  EXPECT_EQ(fresh.GetSelectionName(text), -1);  // getters answer the status until set up
  EXPECT_EQ(fresh.DeviceID(), -1);
  EXPECT_FALSE(fresh.IsInitialized());

  MakeFile("a.wav");
  EXPECT_EQ(Init(), 0);
  EXPECT_TRUE(explorer.IsInitialized());
  EXPECT_EQ(explorer.InitCheck(), 0);
  EXPECT_EQ(Selection(), ".");
  EXPECT_TRUE(explorer.IsMountDir());
  EXPECT_EQ(CurrentPath(), kMount);
  ASSERT_EQ(explorer.GetMountDirName(text), 0);
  EXPECT_STREQ(text, "!MORVU!");
  ASSERT_EQ(explorer.GetMountDirPath(text), 0);
  EXPECT_STREQ(text, kMount);
  ASSERT_EQ(explorer.GetCurrentDirName(text), 0);
  EXPECT_STREQ(text, "!MORVU!");
  ASSERT_EQ(explorer.GetWorkingPath(text), 0);  // the working entry is the folder itself
  EXPECT_STREQ(text, kMount);
  ASSERT_EQ(explorer.GetCurrentRelativeDirPath(text), 0);
  EXPECT_STREQ(text, "");
  EXPECT_TRUE(log->Has("MoDirExplorer Initialized C:/boot/home/!MORVU!"));
}

TEST_F(ExplorerTest, StepsThroughAFolderInItsOrderWithAndWithoutWrap) {
  for (char const* name : {"A", "B", "C", "D"}) MakeFile(name);
  MakeFolder("E");
  ASSERT_EQ(Init(), 0);
  std::vector<std::string> const order = Order();
  ASSERT_EQ(order.size(), 5u);

  // From "." the next step selects the first entry, then each in turn.
  for (size_t i = 0; i < order.size(); ++i) {
    ASSERT_EQ(explorer.SelectNextFile(0, false), 0) << i;
    EXPECT_EQ(Selection(), order[i]);
  }
  // At the end: without wrap the last stays selected, with wrap the first comes.
  EXPECT_EQ(explorer.SelectNextFile(0, false), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), order.back());
  EXPECT_EQ(explorer.SelectNextFile(0, true), 0);
  EXPECT_EQ(Selection(), order.front());

  // Previous never wraps: from the first it stays on the first.
  EXPECT_EQ(explorer.SelectPrevFile(0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), order.front());
  EXPECT_EQ(explorer.SelectLastFile(0), 0);
  EXPECT_EQ(Selection(), order.back());
  EXPECT_EQ(explorer.SelectPrevFile(0), 0);
  EXPECT_EQ(Selection(), order[order.size() - 2]);
  // The cursor stands after the entry selected: next gives the last again.
  EXPECT_EQ(explorer.SelectNextFile(0, false), 0);
  EXPECT_EQ(Selection(), order.back());

  EXPECT_EQ(explorer.CountFiles(0), 5);
  EXPECT_EQ(explorer.CountFiles(1), 4);
  EXPECT_EQ(explorer.CountFiles(2), 1);
  // Counting leaves the walk at the end: a wrapping step starts again.
  EXPECT_EQ(explorer.SelectNextFile(0, true), 0);
  EXPECT_EQ(Selection(), order.front());
}

TEST_F(ExplorerTest, KindsPickFilesOrFoldersAndPassOverBellFilesWhenStepping) {
  MakeFile("one.wav");
  MakeFile("two.wav");
  MakeFile("\athree.wav");
  MakeFile("\afour.wav");
  MakeFolder("SUB1");
  MakeFolder("SUB2");
  ASSERT_EQ(Init(), 0);
  std::vector<std::string> const order = Order();
  auto isFolder = [&](std::string const& n) { return IsFolder(InMount(n)); };
  auto isBell = [](std::string const& n) { return n[0] == '\a'; };

  std::vector<std::string> files, plainFiles, folders;
  for (auto const& n : order) {
    (isFolder(n) ? folders : files).push_back(n);
    if (!isFolder(n) && !isBell(n)) plainFiles.push_back(n);
  }
  // First, last and counting take every file, bell or not.
  ASSERT_EQ(explorer.SelectFirstFile(1), 0);
  EXPECT_EQ(Selection(), files.front());
  EXPECT_EQ(explorer.CountFiles(1), 4);
  ASSERT_EQ(explorer.SelectFirstFile(2), 0);
  EXPECT_EQ(Selection(), folders.front());
  ASSERT_EQ(explorer.SelectLastFile(2), 0);
  EXPECT_EQ(Selection(), folders.back());
  ASSERT_EQ(explorer.SelectLastFile(1), 0);
  // A last entry that is a folder gives the last plain file before it
  // (previous steps pass over bell files); a last file, bell or not, stays.
  std::string const expectedLast = isFolder(order.back()) ? plainFiles.back() : order.back();
  EXPECT_EQ(Selection(), expectedLast);

  // Stepping with kind 1 from the first plain file visits the plain files only.
  ASSERT_EQ(explorer.SelectFile(plainFiles.front().c_str(), 1), 0);
  EXPECT_EQ(explorer.SelectNextFile(1, false), 0);
  EXPECT_EQ(Selection(), plainFiles[1]);
  EXPECT_EQ(explorer.SelectNextFile(1, false), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), plainFiles[1]);
  EXPECT_EQ(explorer.SelectPrevFile(1), 0);
  EXPECT_EQ(Selection(), plainFiles[0]);

  // Folders only.
  ASSERT_EQ(explorer.SelectFirstFile(2), 0);
  EXPECT_EQ(explorer.SelectNextFile(2, false), 0);
  EXPECT_EQ(Selection(), folders[1]);
  EXPECT_TRUE(explorer.IsDirectory());
}

// The entry the letter jump must select: the next after `from` (wrapping,
// `from` itself last) whose first character matches the letter either case.
std::string NextByLetter(std::vector<std::string> const& order, std::string const& from,
                         char letter) {
  size_t start = 0;
  for (size_t i = 0; i < order.size(); ++i)
    if (order[i] == from) start = i + 1;
  for (size_t k = 0; k < order.size(); ++k) {
    std::string const& n = order[(start + k) % order.size()];
    if (std::tolower(static_cast<unsigned char>(n[0])) ==
        std::tolower(static_cast<unsigned char>(letter)))
      return n;
  }
  return "";
}

TEST_F(ExplorerTest, JumpsByLetterEitherCaseWrappingAndFindsTheExactNameOnly) {
  for (char const* name : {"Bravo", "alpha", "beta", "Charlie", "alPHA"}) MakeFile(name);
  ASSERT_EQ(Init(), 0);
  std::vector<std::string> const order = Order();

  ASSERT_EQ(explorer.SelectNextFile('b', 0), 0);
  std::string const first = Selection();
  EXPECT_EQ(first, NextByLetter(order, "", 'b'));
  ASSERT_EQ(explorer.SelectNextFile('B', 0), 0);
  EXPECT_EQ(Selection(), NextByLetter(order, first, 'b'));
  EXPECT_NE(Selection(), first);
  // Only the current entry begins with C: it stays, and that is success.
  ASSERT_EQ(explorer.SelectFile("Charlie", 0), 0);
  EXPECT_EQ(explorer.SelectNextFile('c', 0), 0);
  EXPECT_EQ(Selection(), "Charlie");
  // None begins with z.
  EXPECT_EQ(explorer.SelectNextFile('z', 0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), "Charlie");

  // By name: exact case, whatever the cursor.
  ASSERT_EQ(explorer.SelectLastFile(0), 0);
  EXPECT_EQ(explorer.SelectFile("alpha", 0), 0);
  EXPECT_EQ(Selection(), "alpha");
  EXPECT_EQ(explorer.SelectFile("alPHA", 0), 0);
  EXPECT_EQ(Selection(), "alPHA");
  EXPECT_EQ(explorer.SelectFile("ALPHA", 0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), "alPHA");
  EXPECT_EQ(explorer.SelectFile("Bravo", 2), B_ENTRY_NOT_FOUND);  // not a folder
}

TEST_F(ExplorerTest, EntersFoldersGoesBackToParentAndTop) {
  MakeFile("A/B/deep.wav");
  MakeFile("A/x.wav");
  MakeFile("top.wav");
  ASSERT_EQ(Init(), 0);
  char* text = nullptr;

  EXPECT_EQ(explorer.OpenCurrentDirectory(), B_ENTRY_NOT_FOUND);  // "." selected
  ASSERT_EQ(explorer.SelectFile("top.wav", 0), 0);
  EXPECT_EQ(explorer.OpenCurrentDirectory(), 0);  // a file: nothing changes
  EXPECT_EQ(Selection(), "top.wav");
  EXPECT_EQ(CurrentPath(), kMount);

  ASSERT_EQ(explorer.SelectDirectory("A", 2), 0);
  EXPECT_EQ(Selection(), "A");
  EXPECT_EQ(explorer.SelectDirectory("top.wav", 2), B_BAD_VALUE);  // not a folder
  EXPECT_EQ(Selection(), ".");
  ASSERT_EQ(explorer.SelectDirectory("A", 2), 0);
  ASSERT_EQ(explorer.OpenCurrentDirectory(), 0);
  EXPECT_EQ(Selection(), ".");
  EXPECT_FALSE(explorer.IsMountDir());
  EXPECT_EQ(CurrentPath(), std::string(kMount) + "/A");
  ASSERT_EQ(explorer.GetCurrentDirName(text), 0);
  EXPECT_STREQ(text, "A");
  ASSERT_EQ(explorer.GetParentDirName(text), 0);
  EXPECT_STREQ(text, "!MORVU!");
  ASSERT_EQ(explorer.GetCurrentRelativeDirPath(text), 0);
  EXPECT_STREQ(text, "A");

  ASSERT_EQ(explorer.SelectFile("B", 2), 0);
  ASSERT_EQ(explorer.OpenCurrentDirectory(), 0);
  ASSERT_EQ(explorer.GetCurrentRelativeDirPath(text), 0);
  EXPECT_STREQ(text, "A/B");
  ASSERT_EQ(explorer.SelectFirstFile(0), 0);
  EXPECT_EQ(Selection(), "deep.wav");
  ASSERT_EQ(explorer.GetWorkingPath(text), 0);
  EXPECT_EQ(std::string(text), std::string(kMount) + "/A/B/deep.wav");

  // Back up: the folder just left is selected and the walk goes on after it.
  ASSERT_EQ(explorer.OpenParentDirectory(), 0);
  EXPECT_EQ(Selection(), "B");
  EXPECT_EQ(CurrentPath(), std::string(kMount) + "/A");
  std::vector<std::string> const inA = Order("A");
  size_t const at = std::find(inA.begin(), inA.end(), "B") - inA.begin();
  if (at + 1 < inA.size()) {
    EXPECT_EQ(explorer.SelectNextFile(0, false), 0);
    EXPECT_EQ(Selection(), inA[at + 1]);
  } else {
    EXPECT_EQ(explorer.SelectNextFile(0, false), B_ENTRY_NOT_FOUND);
  }
  // At the mount folder the explorer stays and nothing is selected.
  ASSERT_NO_FATAL_FAILURE(ExpectUpToTheTop(&explorer, "A", ""));
  EXPECT_EQ(CurrentPath(), kMount);

  // The top from deep down is the mount folder, never above it.
  ASSERT_EQ(Init(std::string(kMount) + "/A/B"), 0);
  EXPECT_EQ(CurrentPath(), std::string(kMount) + "/A/B");
  EXPECT_EQ(explorer.OpenRootDirectory(), 0);
  EXPECT_EQ(Selection(), "");
  EXPECT_TRUE(explorer.IsMountDir());
  // The working entry still lies in A/B: the default leaf is the branch to it.
  EXPECT_EQ(explorer.SelectDefaultLeaf(), 0);
  EXPECT_EQ(Selection(), "A");
  ASSERT_EQ(explorer.SelectFile("top.wav", 0), 0);
  EXPECT_EQ(explorer.SelectDefaultLeaf(), B_BAD_VALUE);  // the working entry is a file here
}

TEST_F(ExplorerTest, FallsBackToTheMountFolderWhenTheCurrentFolderIsGone) {
  MakeFile("A/x.wav");
  std::string const gone = std::string(kMount) + "/A/GONE/DEEPER";
  EXPECT_EQ(Init(gone), 0);
  EXPECT_TRUE(explorer.IsMountDir());
  EXPECT_EQ(Selection(), ".");
  EXPECT_TRUE(log->Has("MoDirExplorer::Init() Could not find currentDir=" + gone +
                       "   Using mount dir instead."));
  // Each step down from the mount folder is logged until the first missing one.
  EXPECT_TRUE(log->Has("InitCurrentDir()  currentDir.SetTo( \"/boot/home/!MORVU!\" )=No error"));
  EXPECT_TRUE(log->Has("InitCurrentDir()  currentDir.SetTo( \"/boot/home/!MORVU!/A\" )=No error"));
  EXPECT_TRUE(
      log->Has("InitCurrentDir()  currentDir.SetTo( \"/boot/home/!MORVU!/A/GONE\" )=No such file "
               "or directory"));

  // A mount folder that does not exist is a failed set-up, kept for the getters.
  MoDirExplorer other;
  other.DeviceID(13);
  int const status = other.InitExplorer("/boot/nothing", "/boot/nothing", 0, nullptr, 1);
  EXPECT_EQ(status, B_ENTRY_NOT_FOUND);
  EXPECT_EQ(other.InitCheck(), B_ENTRY_NOT_FOUND);
  EXPECT_FALSE(other.IsInitialized());
  char* text = nullptr;
  EXPECT_EQ(other.GetCurrentDirName(text), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(log->Has("GetCurrentDirName error: initstat"));
  EXPECT_TRUE(log->Has("MoDirExplorer Could not initialize /boot/nothing"));
}

TEST_F(ExplorerTest, SavesAndRestoresThePosition) {
  MakeFile("A/x.wav");
  MakeFile("A/y.wav");
  ASSERT_EQ(Init(std::string(kMount) + "/A"), 0);

  // "." is saved as an empty selection; restoring selects nothing by name.
  EXPECT_EQ(explorer.InitSave(), 0);
  EXPECT_EQ(Selection(), "");
  EXPECT_TRUE(log->Has("Set Path /boot/home/!MORVU!/A/"));
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(explorer.InitRestore(nullptr), 0);
  EXPECT_EQ(CurrentPath(), std::string(kMount) + "/A");
  EXPECT_EQ(Selection(), "");

  // A selected entry comes back selected.
  ASSERT_EQ(explorer.SelectFile("y.wav", 0), 0);
  EXPECT_EQ(explorer.InitSave(), 0);
  ASSERT_EQ(Init(), 0);
  EXPECT_EQ(explorer.InitRestore(nullptr), 0);
  EXPECT_EQ(Selection(), "y.wav");
  EXPECT_TRUE(log->Has("Restore Path /boot/home/!MORVU!/A/y.wav stat 0"));
  char* text = nullptr;
  ASSERT_EQ(explorer.GetWorkingName(text), 0);
  EXPECT_STREQ(text, "y.wav");

  // The saved entry is gone: back to the mount folder with its status.
  ASSERT_EQ(explorer.InitSave(), 0);
  std::filesystem::remove(InMount("A/y.wav"));
  EXPECT_EQ(explorer.InitRestore(nullptr), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(explorer.IsMountDir());

  explorer.InitClear();
  EXPECT_TRUE(log->Has("Clear Path"));
  EXPECT_EQ(explorer.InitRestore(nullptr), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(log->Has("Restore Path: nothing to restore"));
  EXPECT_TRUE(explorer.IsMountDir());
  EXPECT_EQ(Selection(), ".");
}

TEST_F(ExplorerTest, CreatesMovesRenamesAndRemovesEntries) {
  MakeFile("a.wav", "AAAA");
  MakeFile("b.wav", "BBBB");
  MakeFolder("DEST");
  MakeFile("DEST/b.wav", "old");
  ASSERT_EQ(Init(), 0);

  ASSERT_EQ(explorer.CreateDirectory("NEW", 2), 0);
  EXPECT_TRUE(IsFolder(InMount("NEW")));
  EXPECT_EQ(Selection(), "NEW");
  EXPECT_EQ(explorer.CreateDirectory("NEW", 2), B_FILE_EXISTS);

  EXPECT_EQ(explorer.RenameFile("a.wav", "c.wav"), 0);
  EXPECT_EQ(ReadHostFile(InMount("c.wav")), "AAAA");
  EXPECT_FALSE(std::filesystem::exists(InMount("a.wav")));
  // Never onto an existing entry.
  EXPECT_EQ(explorer.RenameFile("c.wav", "b.wav"), B_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile(InMount("b.wav")), "BBBB");
  EXPECT_EQ(explorer.RenameFile("missing.wav", "d.wav"), B_ENTRY_NOT_FOUND);

  std::string const dest = std::string(kMount) + "/DEST";
  EXPECT_EQ(explorer.MoveFile("c.wav", dest.c_str()), 0);
  EXPECT_EQ(ReadHostFile(InMount("DEST/c.wav")), "AAAA");
  EXPECT_EQ(explorer.MoveFile("b.wav", dest.c_str()), B_FILE_EXISTS);
  EXPECT_EQ(ReadHostFile(InMount("DEST/b.wav")), "old");
  EXPECT_EQ(ReadHostFile(InMount("b.wav")), "BBBB");
  EXPECT_EQ(explorer.MoveFile("b.wav", "/boot/home/!MORVU!/NOWHERE"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.MoveFile("zz.wav", dest.c_str()), B_ENTRY_NOT_FOUND);

  EXPECT_EQ(explorer.RemoveFile("DEST"), B_DIRECTORY_NOT_EMPTY);
  EXPECT_TRUE(IsFolder(InMount("DEST")));
  EXPECT_EQ(explorer.RemoveFile("b.wav"), 0);
  EXPECT_FALSE(std::filesystem::exists(InMount("b.wav")));
  EXPECT_EQ(explorer.RemoveFile("b.wav"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.RemoveFile("NEW"), 0);
  EXPECT_FALSE(std::filesystem::exists(InMount("NEW")));
}

TEST_F(ExplorerTest, RefusesBadNamesWithoutTouchingAnything) {
  MakeFile("a.wav");
  ASSERT_EQ(Init(), 0);
  std::string const tooLong(300, 'n');
  std::string const longest(255, 'k');  // the longest leaf a host folder allows
  struct Case {
    std::string name;
    int status;
  } const cases[] = {
      {"", B_BAD_VALUE},           {".", B_BAD_VALUE},       {"..", B_BAD_VALUE},
      {"../escaped", B_BAD_VALUE}, {"sub/dir", B_BAD_VALUE}, {tooLong, B_NAME_TOO_LONG},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 20));
    EXPECT_EQ(explorer.CreateDirectory(c.name.c_str(), 2), c.status);
    EXPECT_EQ(explorer.RenameFile("a.wav", c.name.c_str()), c.status);
    EXPECT_EQ(explorer.RemoveFile(c.name.c_str()), c.status);
    EXPECT_EQ(explorer.MoveFile(c.name.c_str(), kMount), c.status);
  }
  EXPECT_EQ(explorer.SelectFile(tooLong.c_str(), 0), B_NAME_TOO_LONG);
  EXPECT_EQ(explorer.SelectDirectory(tooLong.c_str(), 2), B_NAME_TOO_LONG);
  // Nothing was made anywhere, and a.wav is still there.
  EXPECT_EQ(Order(), std::vector<std::string>{"a.wav"});
  EXPECT_FALSE(std::filesystem::exists(Host("home/escaped")));

  // A leaf of 255 bytes still fits the buffers.
  ASSERT_EQ(explorer.CreateDirectory(longest.c_str(), 2), 0);
  EXPECT_EQ(Selection(), longest);

  // A path longer than the buffers hold: refused, not cut.
  std::string const deep = std::string(kMount) + "/" + std::string(250, 'p');
  EXPECT_EQ(explorer.InitExplorer(deep.c_str(), kMount, 0, nullptr, 1), B_NAME_TOO_LONG);
  EXPECT_EQ(explorer.InitCheck(), B_NAME_TOO_LONG);
  EXPECT_EQ(Init(), 0);
  // Entering a folder whose path would not fit the current path text.
  ASSERT_EQ(explorer.SelectDirectory(longest.c_str(), 2), 0);
  ASSERT_EQ(explorer.OpenCurrentDirectory(), B_NAME_TOO_LONG);
  EXPECT_TRUE(explorer.IsMountDir());
  EXPECT_EQ(Selection(), longest);
  EXPECT_EQ(CurrentPath(), kMount);
}

TEST_F(ExplorerTest, AFolderThatVanishesGivesClearStatuses) {
  MakeFile("A/one.wav");
  MakeFile("A/two.wav");
  MakeFile("A/three.wav");
  MakeFolder("A/SUB");
  MakeFolder("B");
  ASSERT_EQ(Init(std::string(kMount) + "/A"), 0);
  std::vector<std::string> const order = Order("A");

  // An entry removed after the walk started is passed over.
  size_t i = 1;
  while (order[i] == "SUB") ++i;
  ASSERT_LT(i + 1, order.size());
  ASSERT_EQ(explorer.SelectFile(order[i - 1].c_str(), 0), 0);
  std::filesystem::remove(InMount("A/" + order[i]));
  ASSERT_EQ(explorer.SelectNextFile(0, false), 0);
  EXPECT_EQ(Selection(), order[i + 1]);

  // The selected folder is removed before it is entered: reported, not entered.
  ASSERT_EQ(explorer.SelectFile("SUB", 2), 0);
  std::filesystem::remove_all(InMount("A/SUB"));
  EXPECT_EQ(explorer.OpenCurrentDirectory(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(CurrentPath(), std::string(kMount) + "/A");

  // The current folder itself is removed under the cursor.
  std::filesystem::remove_all(InMount("A"));
  EXPECT_EQ(explorer.SelectFirstFile(0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), ".");
  EXPECT_EQ(explorer.CountFiles(0), 0);
  EXPECT_EQ(explorer.SelectFile("one.wav", 0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.CreateDirectory("NEW", 2), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.RemoveFile("one.wav"), B_ENTRY_NOT_FOUND);
  EXPECT_FALSE(std::filesystem::exists(InMount("A")));
  // Going up lands in the parent without selecting the folder that is gone.
  EXPECT_EQ(explorer.OpenParentDirectory(), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), ".");
  EXPECT_TRUE(explorer.IsMountDir());
  ASSERT_EQ(explorer.SelectNextFile(0, false), 0);
  EXPECT_EQ(Selection(), "B");

  // The mount folder itself is removed: the walk finds nothing and says so.
  std::filesystem::remove_all(Host("home/!MORVU!"));
  EXPECT_EQ(explorer.SelectFirstFile(0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.SelectLastFile(0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(explorer.SelectNextFile('b', 0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(Selection(), ".");
}

// Folder permissions hold only for an ordinary user: the test drops root's
// effective ids for its block when it runs as root.
using testsupport::AsOrdinaryUser;

TEST_F(ExplorerTest, AFolderItMayNotReadGivesThePermissionStatus) {
  MakeFile("CLOSED/inside.wav");
  MakeFile("READONLY/kept.wav");
  MakeFile("open.wav");
  for (std::string const& dir : {temp, root, Host("home"), Host("home/!MORVU!")})
    ASSERT_EQ(chmod(dir.c_str(), 0777), 0);
  ASSERT_EQ(chmod(InMount("CLOSED").c_str(), 0), 0);
  ASSERT_EQ(chmod(InMount("READONLY").c_str(), 0555), 0);
  {
    AsOrdinaryUser user;
    if (!user.Ok()) GTEST_SKIP() << "running as root without the right to drop it";
    // A current folder below one it may not enter: the mount folder instead.
    std::string const below = std::string(kMount) + "/CLOSED/SUB";
    EXPECT_EQ(Init(below), 0);
    EXPECT_TRUE(explorer.IsMountDir());
    EXPECT_TRUE(log->Has(
        "InitCurrentDir()  currentDir.SetTo( \"/boot/home/!MORVU!/CLOSED\" )=Permission denied"));

    // Entering it is refused with the status; the explorer stays where it was.
    ASSERT_EQ(explorer.SelectDirectory("CLOSED", 2), 0);
    EXPECT_EQ(explorer.OpenCurrentDirectory(), B_PERMISSION_DENIED);
    EXPECT_TRUE(explorer.IsMountDir());
    EXPECT_EQ(Selection(), "CLOSED");
    EXPECT_EQ(CurrentPath(), kMount);
    ASSERT_EQ(explorer.SelectFile("open.wav", 0), 0);

    // A folder it may read but not change: nothing is made, renamed or removed.
    ASSERT_EQ(explorer.SelectDirectory("READONLY", 2), 0);
    ASSERT_EQ(explorer.OpenCurrentDirectory(), 0);
    EXPECT_EQ(explorer.CreateDirectory("NEW", 2), B_PERMISSION_DENIED);
    EXPECT_EQ(explorer.RenameFile("kept.wav", "moved.wav"), B_PERMISSION_DENIED);
    EXPECT_EQ(explorer.RemoveFile("kept.wav"), B_PERMISSION_DENIED);
    ASSERT_EQ(explorer.SelectFirstFile(0), 0);
    EXPECT_EQ(Selection(), "kept.wav");
  }
  EXPECT_EQ(Order("READONLY"), std::vector<std::string>{"kept.wav"});
  chmod(InMount("CLOSED").c_str(), 0755);
  chmod(InMount("READONLY").c_str(), 0755);
}

TEST_F(ExplorerTest, FileListEntriesAndTheNetworkExplorer) {
  MakeFile("a.wav");
  ASSERT_EQ(Init(), 0);
  ASSERT_EQ(explorer.SelectFile("a.wav", 0), 0);
  auto* list = fs->FileList(FileSystem::kBootID);
  ASSERT_EQ(fs->AddEntry(list, "C:/boot/home/!MORVU!/a.wav", 0, 0, 0, 0, 0, 0), 0);
  CFileManagementData* entry = explorer.GetCurrentFileListEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->SrcPath(), "C:/boot/home/!MORVU!/a.wav");

  // The network explorer keys its entries "N:" and goes back to "/boot" on unmount.
  MoDirExplorer net;
  net.DeviceID(FileSystem::kNetworkID);
  MakeFile("net/song.wav");
  std::string const folder = std::string(kMount) + "/net";
  ASSERT_EQ(
      net.InitExplorer(folder.c_str(), folder.c_str(), 7, fs->Volume(FileSystem::kNetworkID), 1),
      0);
  ASSERT_EQ(net.SelectFile("song.wav", 0), 0);
  ASSERT_EQ(fs->AddEntry(fs->FileList(FileSystem::kNetworkID),
                         ("N:" + folder + "/song.wav").c_str(), 0, 0, 0, 0, 0, 0),
            0);
  entry = net.GetCurrentFileListEntry();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(std::string(entry->SrcPath()), "N:" + folder + "/song.wav");
  EXPECT_EQ(net.Unmount(), 0);
  EXPECT_FALSE(net.IsInitialized());
  char* text = nullptr;
  ASSERT_EQ(net.GetMountDirPath(text), 0);
  EXPECT_STREQ(text, "/boot");

  // Any other explorer just leaves its folders.
  EXPECT_EQ(explorer.Unmount(), 0);
  EXPECT_FALSE(explorer.IsInitialized());
  EXPECT_NE(explorer.SelectFirstFile(0), 0);
}

TEST_F(ExplorerTest, ReportsNamesForDisplayAndAddsFiles) {
  MakeFile("Caf\xC3\xA9.wav");
  MakeFile("A/take.wav");
  // Set up from the constructor: no volume, platform device 0.
  MoDirExplorer made(kMount, kMount, 3);
  EXPECT_EQ(made.InitCheck(), 0);
  ASSERT_EQ(made.SelectFile("Caf\xC3\xA9.wav", 0), 0);
  char* text = nullptr;
  // The display code page has one byte for the accented letter.
  ASSERT_EQ(made.GetConvertedName(text), 0);
  EXPECT_EQ(std::string(text).substr(0, 3), "Caf");
  EXPECT_EQ(std::strlen(text), 8u);
  ASSERT_EQ(made.GetSelectionLongName(text), 0);  // the host name is the long name
  EXPECT_STREQ(text, "Caf\xC3\xA9.wav");

  // A file added by its full path joins the id's list and is selected.
  ASSERT_EQ(Init(std::string(kMount) + "/A"), 0);
  char path[] = "C:/boot/home/!MORVU!/A/take.wav";
  EXPECT_EQ(explorer.AddFile(path), 0);
  EXPECT_EQ(Selection(), "take.wav");
  EXPECT_NE(fs->GetEntry(fs->FileList(FileSystem::kBootID), path), nullptr);

  // A position saved on another platform device is not restored.
  ASSERT_EQ(explorer.InitSave(), 0);
  explorer.BeOSdeviceID(9);
  EXPECT_EQ(explorer.InitRestore(nullptr), B_ENTRY_NOT_FOUND);
  EXPECT_TRUE(explorer.IsMountDir());
}

TEST_F(ExplorerTest, DebugDumpLogsThePosition) {
  MakeFile("A/x.wav");
  ASSERT_EQ(Init(std::string(kMount) + "/A"), 0);
  ASSERT_EQ(explorer.SelectFile("x.wav", 0), 0);
  log->Clear();
  explorer.DebugDump(0);
  EXPECT_EQ(log->Text(), "");
  explorer.DebugDump(1);
  EXPECT_TRUE(log->Has("SelectionPath: /boot/home/!MORVU!/A/x.wav"));
  explorer.DebugDump(3);
  EXPECT_TRUE(log->Has("Selection: x.wav"));
  EXPECT_TRUE(log->Has("Current: A   currentpath: /boot/home/!MORVU!/A"));
  EXPECT_TRUE(log->Has("Mount: !MORVU!   mountpath: /boot/home/!MORVU!"));
  EXPECT_TRUE(log->Has("Working: x.wav   workingpath: /boot/home/!MORVU!/A/x.wav"));
}

}  // namespace
}  // namespace explorertest
