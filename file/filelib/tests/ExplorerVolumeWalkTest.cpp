// The explorer cursor on a SCSI volume id: the walk goes through the
// volume's own explorer-cursor operations. A small in-memory volume plays
// the volume; it keeps a current folder and selection as the audio volume's
// match does, and records the paths and patterns it was given.
#include <gtest/gtest.h>

#include <map>

#include "ErrorCodes.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/tests/ExplorerFixture.h"

namespace explorertest {
namespace {

// Folders are keyed by path with a leading slash and no trailing one: the root is "", and SONG1
// below PROJECTS is "/PROJECTS/SONG1". The cursor is three fields, current, hasDir and selected.
// The opening and selecting calls move it, and the Make... calls read it.
class TreeVolume : public Fat32Volume {
 public:
  struct Item {
    std::string name;
    std::string longName;
    bool folder = false;
    unsigned long flags = 0;
  };

  // The root key is created up front, so a match on "*.*" succeeds even while the volume is empty.
  explicit TreeVolume(int id) : Fat32Volume(id, 0) { tree[""]; }

  // Entries keep the order in which they are added, and that is the order the cursor walks. A
  // folder gets its own key at once, so it can be opened while still empty.
  void Add(std::string const& folder, std::string const& name, bool isFolder,
           std::string const& longName = "", unsigned long flags = 0) {
    tree[folder].push_back({name, longName, isFolder, flags});
    if (isFolder) tree[folder + "/" + name];
  }

  int Mount(int) override { return 0; }
  bool IsMounted() const override { return true; }
  int Unmount(int) override { return 0; }

  int InitFindFirst(char const* pattern, unsigned char attributes) override {
    patterns.push_back(pattern);
    EXPECT_EQ(attributes, 0x80);
    std::string folder = pattern;
    // The length test comes first because size() - 3 is unsigned and would wrap for a shorter
    // pattern.
    if (folder.size() >= 3 && folder.compare(folder.size() - 3, 3, "*.*") == 0)
      folder.resize(folder.size() - 3);
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Looks up with count, since operator[] would create the missing folder and make every later
    // match on it succeed.
    if (tree.count(folder) == 0) return B_ENTRY_NOT_FOUND;
    current = folder;
    hasDir = true;
    selected = -1;
    return 0;
  }
  bool HasDir() override { return hasDir; }
  bool RootDirFlag() override { return hasDir && current.empty(); }
  bool IsSubdir() override { return selected >= 0 && Items()[selected].folder; }
  int CurDirEntries() override { return static_cast<int>(Items().size()); }

  // Alone among the selectors, this one writes "." into name when nothing fits, and it still
  // returns B_ENTRY_NOT_FOUND.
  int SelectFirstFile(char* name, int kind, unsigned long* flags) override {
    return Pick(0, +1, kind, name, flags, true);
  }
  int SelectLastFile(char* name, int kind, unsigned long* flags) override {
    return Pick(static_cast<int>(Items().size()) - 1, -1, kind, name, flags, false);
  }
  // With nothing selected, selected + 1 is 0, so the walk starts at the first entry. The wrapped
  // pass covers the whole folder again, so a sole match is simply selected once more.
  int SelectNextFile(char* name, int kind, unsigned long* flags, bool wrap) override {
    if (Pick(selected + 1, +1, kind, name, flags, false) == 0) return 0;
    return wrap ? Pick(0, +1, kind, name, flags, false) : static_cast<int>(B_ENTRY_NOT_FOUND);
  }
  int SelectPrevFile(char* name, int kind, unsigned long* flags) override {
    return Pick(selected - 1, -1, kind, name, flags, false);
  }
  // Searches the folder as a ring, starting after the selection. With 3 entries and index 0
  // selected, k = 1 gives (0 + 1 + 3) % 3 = 1, and k = 3 comes back to index 0 last. An empty
  // folder skips the loop, so there is no modulo by zero.
  int SelectNextFile(char* name, char letter, int kind, unsigned long* flags) override {
    int const n = static_cast<int>(Items().size());
    for (int k = 1; k <= n; ++k) {
      int const i = (selected + k + n) % n;
      if (Fits(i, kind) && std::tolower(Items()[i].name[0]) == std::tolower(letter))
        return Take(i, name, flags);
    }
    return B_ENTRY_NOT_FOUND;
  }
  int SelectFile(char* name, char const* wanted, int kind, unsigned long* flags) override {
    for (int i = 0; i < static_cast<int>(Items().size()); ++i)
      if (Fits(i, kind) && Items()[i].name == wanted) return Take(i, name, flags);
    return B_ENTRY_NOT_FOUND;
  }
  // Works from the path and name passed in, not from the selected index. An empty name leads to
  // the root. On success path is rewritten in place, so its buffer must have room for the longer
  // text, and name becomes ".".
  int OpenCurrentDirectory(char* path, char* name, unsigned long* flags) override {
    // Recorded before the lookup, so failed attempts show up in opened too.
    opened.push_back(std::string(path) + "|" + name);
    std::string const next = name[0] == 0 ? std::string() : std::string(path) + "/" + name;
    if (tree.count(next) == 0) return B_ENTRY_NOT_FOUND;
    std::strcpy(path, next.c_str());
    current = next;
    hasDir = true;
    selected = -1;
    std::strcpy(name, ".");
    *flags = 0;
    return 0;
  }
  // Does not change folder itself: it searches the current one, so the match on the parent has to
  // come first.
  int SetToParentDir(char* name, char const* pattern, char const* leftName,
                     unsigned long* flags) override {
    parentCalls.push_back(std::string(pattern) + "|" + leftName);
    return SelectFile(name, leftName, 0, flags);
  }
  int SetToRootDir() override {
    current.clear();
    selected = -1;
    return 0;
  }
  // Builds a path such as "3:\PROJECTS\SONG1". The "3:" prefix is fixed and does not follow the id
  // given to the constructor.
  int MakePathName(char* out) override {
    if (!hasDir) return B_ENTRY_NOT_FOUND;
    std::string path = "3:" + current + "/";
    if (selected >= 0) path += Items()[selected].name;
    for (char& c : path)
      if (c == '/') c = '\\';
    std::strcpy(out, path.c_str());
    return 0;
  }
  int MakeDirName(char* out) override {
    if (!hasDir) return B_ENTRY_NOT_FOUND;
    // For the root rfind returns npos, and npos + 1 wraps to 0, so the whole, empty, string is
    // copied.
    std::strcpy(out, current.substr(current.rfind('/') + 1).c_str());
    return 0;
  }
  int MakeLongFileName(char* out) override {
    if (selected < 0) return B_ENTRY_NOT_FOUND;
    Item const& item = Items()[selected];
    std::strcpy(out, (item.longName.empty() ? item.name : item.longName).c_str());
    return 0;
  }
  // With bit 0x20 set only a folder matches; without it any entry of that name does. The path
  // needs a slash, and "/README.TXT" is looked up in the root.
  bool IsFile(char const* path, unsigned char attributes) override {
    isFileCalls.push_back(path);
    std::string const p = path;
    size_t const slash = p.rfind('/');
    if (slash == std::string::npos || tree.count(p.substr(0, slash)) == 0) return false;
    for (Item const& item : tree[p.substr(0, slash)])
      if (item.name == p.substr(slash + 1)) return (attributes & 0x20) == 0 || item.folder;
    return false;
  }
  // Makes no check for an existing name, so a repeated call would add a second entry. The new
  // folder goes to the end, which keeps the selected index valid.
  int CreateDir(char const* path, int, bool) override {
    std::string const p = path;
    size_t const slash = p.rfind('/');
    Add(p.substr(0, slash), p.substr(slash + 1), true);
    return 0;
  }
  // Only the request is recorded, as in RemoveFile; the tree keeps its entries under their old
  // names.
  int RenameFile(char const* path, char const* newName) override {
    renamed.push_back(std::string(path) + ">" + newName);
    return 0;
  }
  int RemoveFile(char const* path) override {
    removed.push_back(path);
    return 0;
  }

  std::vector<std::string> patterns, opened, parentCalls, isFileCalls, renamed, removed;

 private:
  std::vector<Item>& Items() { return tree[current]; }
  // Kind 0 accepts everything, 1 files, 2 folders; any other value fits nothing. The index must
  // already be in range.
  bool Fits(int i, int kind) {
    return kind == 0 || (kind == 1 && !Items()[i].folder) || (kind == 2 && Items()[i].folder);
  }
  int Take(int i, char* name, unsigned long* flags) {
    selected = i;
    std::strcpy(name, Items()[i].name.c_str());
    *flags = Items()[i].flags;
    return 0;
  }
  // Scans from one index in steps of +1 or -1 until an entry fits. A start outside the folder,
  // such as -1 in an empty one, ends the loop at once. A miss leaves the selection and flags
  // unchanged.
  int Pick(int from, int step, int kind, char* name, unsigned long* flags, bool dotWhenNone) {
    for (int i = from; i >= 0 && i < static_cast<int>(Items().size()); i += step)
      if (Fits(i, kind)) return Take(i, name, flags);
    if (dotWhenNone) std::strcpy(name, ".");
    return B_ENTRY_NOT_FOUND;
  }

  std::map<std::string, std::vector<Item>> tree;
  std::string current;
  // False until a match or an open succeeds; until then no path or folder name can be made.
  bool hasDir = false;
  // Index into the current folder's entries, with -1 for no selection. Every change of folder
  // resets it, because an index means nothing in another folder.
  int selected = -1;
};

class VolumeWalkTest : public ExplorerTest {
 protected:
  void SetUp() override {
    ExplorerTest::SetUp();
    disk = new TreeVolume(3);  // the volume manager's slot owns it
    fs->SysVolume(3)->SetFileVolume(disk);
    disk->Add("", "PROJECTS", true);
    disk->Add("", "README.TXT", false);
    // The order matters to the tests: SONG1, SONG2 and MIX~1.WAV become indexes 0, 1 and 2.
    disk->Add("/PROJECTS", "SONG1", true);
    disk->Add("/PROJECTS", "SONG2", true);
    disk->Add("/PROJECTS", "MIX~1.WAV", false, "Mix one.wav", 1);
    disk->Add("/PROJECTS/SONG1", "TAKE.WAV", false);
    scsi.DeviceID(3);
  }

  std::string Selection() { return ExplorerTest::Selection(&scsi); }
  std::string Path() { return CurrentPath(&scsi); }

  TreeVolume* disk = nullptr;
  MoDirExplorer scsi;
};

TEST_F(VolumeWalkTest, NeedsAVolumeAndListsItsRoot) {
  EXPECT_EQ(scsi.InitExplorer("", "", 0, nullptr, 1), B_BAD_VALUE);
  EXPECT_TRUE(log->Has("MoDirExplorer Could not initialize - bad volume"));
  EXPECT_EQ(scsi.InitCheck(), B_BAD_VALUE);

  ASSERT_EQ(scsi.InitExplorer("", "", 0, disk, 1), 0);
  EXPECT_EQ(disk->patterns.back(), "*.*");
  EXPECT_TRUE(log->Has("MoDirExplorer Initialized 3:"));
  EXPECT_EQ(Selection(), ".");
  EXPECT_TRUE(scsi.IsMountDir());
  EXPECT_EQ(Path(), "");
  // PROJECTS and README.TXT; entries inside PROJECTS are not counted.
  EXPECT_EQ(scsi.CountFiles(0), 2);
  char* text = nullptr;
  EXPECT_EQ(scsi.GetMountDirPath(text), 0);  // no mount folder on the volume walk
  EXPECT_STREQ(text, "");
  EXPECT_NE(scsi.GetMountDirName(text), 0);

  // A folder below the root: "<path>/*.*".
  ASSERT_EQ(scsi.InitExplorer("/PROJECTS", "", 0, disk, 1), 0);
  EXPECT_EQ(disk->patterns.back(), "/PROJECTS/*.*");
  EXPECT_EQ(scsi.InitExplorer("/NOWHERE", "", 0, disk, 1), B_ENTRY_NOT_FOUND);
}

TEST_F(VolumeWalkTest, SelectsThroughTheVolumeAndReportsItsNames) {
  ASSERT_EQ(scsi.InitExplorer("/PROJECTS", "", 0, disk, 1), 0);
  ASSERT_EQ(scsi.SelectNextFile(0, false), 0);  // from "." the first
  EXPECT_EQ(Selection(), "SONG1");
  EXPECT_TRUE(scsi.IsDirectory());
  ASSERT_EQ(scsi.SelectLastFile(0), 0);
  EXPECT_EQ(Selection(), "MIX~1.WAV");
  EXPECT_EQ(scsi.SelectionFlags(), 1u);  // the volume's flags for the entry
  EXPECT_FALSE(scsi.IsDirectory());
  char* text = nullptr;
  ASSERT_EQ(scsi.GetSelectionLongName(text), 0);
  EXPECT_STREQ(text, "Mix one.wav");
  // The last entry is selected, so the scan starts at index 3 and finds nothing. The selection
  // stays put, and the wrapping call below then goes round to SONG1.
  EXPECT_EQ(scsi.SelectNextFile(0, false), B_ENTRY_NOT_FOUND);
  ASSERT_EQ(scsi.SelectNextFile(0, true), 0);
  EXPECT_EQ(Selection(), "SONG1");
  // The letter search starts after SONG1 and ignores case, so it reaches SONG2 rather than
  // matching SONG1 again.
  ASSERT_EQ(scsi.SelectNextFile('s', 0), 0);
  EXPECT_EQ(Selection(), "SONG2");
  ASSERT_EQ(scsi.SelectPrevFile(0), 0);
  EXPECT_EQ(Selection(), "SONG1");
  ASSERT_EQ(scsi.SelectFile("MIX~1.WAV", 1), 0);
  EXPECT_EQ(Path(), "/PROJECTS");
  ASSERT_EQ(scsi.GetCurrentDirName(text), 0);
  EXPECT_STREQ(text, "PROJECTS");
  EXPECT_EQ(scsi.SelectFile("NONE", 0), B_ENTRY_NOT_FOUND);
  // The working entry belongs to the host walk.
  EXPECT_EQ(scsi.SetWorkingEntry(), 0);
}

TEST_F(VolumeWalkTest, EntersAndLeavesFoldersOfTheVolume) {
  ASSERT_EQ(scsi.InitExplorer("", "", 0, disk, 1), 0);
  ASSERT_EQ(scsi.SelectDirectory("PROJECTS", 2), 0);
  ASSERT_EQ(scsi.OpenCurrentDirectory(), 0);
  // At the root the path part is empty, hence nothing before the bar.
  EXPECT_EQ(disk->opened.back(), "|PROJECTS");
  EXPECT_EQ(Selection(), ".");
  EXPECT_EQ(Path(), "/PROJECTS");
  ASSERT_EQ(scsi.SelectFile("SONG1", 2), 0);
  ASSERT_EQ(scsi.OpenCurrentDirectory(), 0);
  EXPECT_EQ(Path(), "/PROJECTS/SONG1");
  char* text = nullptr;
  ASSERT_EQ(scsi.GetParentDirName(text), 0);
  EXPECT_STREQ(text, "PROJECTS");

  // Up: a match on the parent, then the folder left is selected there.
  ASSERT_EQ(scsi.OpenParentDirectory(), 0);
  EXPECT_EQ(disk->patterns.back(), "/PROJECTS/*.*");
  EXPECT_EQ(disk->parentCalls.back(), "/PROJECTS/*.*|SONG1");
  EXPECT_EQ(Selection(), "SONG1");
  EXPECT_EQ(Path(), "/PROJECTS");
  // At the root up is the root: nothing selected.
  ASSERT_NO_FATAL_FAILURE(ExpectUpToTheTop(&scsi, "PROJECTS", "."));

  // Top from deep down.
  ASSERT_EQ(scsi.InitExplorer("/PROJECTS/SONG1", "", 0, disk, 1), 0);
  EXPECT_EQ(scsi.OpenRootDirectory(), 0);
  EXPECT_TRUE(scsi.IsMountDir());
  EXPECT_EQ(Path(), "");
  EXPECT_EQ(scsi.OpenCurrentDirectory(), B_ENTRY_NOT_FOUND);  // "." selected
}

TEST_F(VolumeWalkTest, ChangesEntriesThroughTheVolume) {
  ASSERT_EQ(scsi.InitExplorer("/PROJECTS", "", 0, disk, 1), 0);
  EXPECT_EQ(scsi.CreateDirectory("", 2), B_BAD_VALUE);
  // The name is caught by the IsFile lookup before CreateDir is reached.
  EXPECT_EQ(scsi.CreateDirectory("SONG1", 2), B_FILE_EXISTS);
  EXPECT_EQ(disk->isFileCalls.back(), "/PROJECTS/SONG1");
  ASSERT_EQ(scsi.CreateDirectory("SONG3", 2), 0);
  EXPECT_EQ(Selection(), "SONG3");
  EXPECT_TRUE(disk->IsFile("/PROJECTS/SONG3", 0x20));

  EXPECT_EQ(scsi.RenameFile("SONG3", "SONG4"), 0);
  EXPECT_EQ(disk->renamed.back(), "/PROJECTS/SONG3>SONG4");
  // Succeeds although the tree still says SONG3, since the volume only records the call; what is
  // tested is the full path built from folder and name.
  EXPECT_EQ(scsi.RemoveFile("SONG4"), 0);
  EXPECT_EQ(disk->removed.back(), "/PROJECTS/SONG4");
  EXPECT_EQ(scsi.MoveFile("SONG1", "/PROJECTS/SONG2"), B_ENTRY_NOT_FOUND);  // not on these ids
  EXPECT_EQ(scsi.RenameFile("SONG1", "A\\B"), B_BAD_VALUE);
  // Still one entry: the name with a backslash was refused before the volume was asked to rename.
  EXPECT_TRUE(disk->renamed.size() == 1u);

  // Without a volume nothing is reached.
  MoDirExplorer bare;
  bare.DeviceID(4);
  EXPECT_EQ(bare.SelectFirstFile(0), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(bare.RemoveFile("X"), B_ENTRY_NOT_FOUND);
  EXPECT_EQ(bare.CreateDirectory("X", 2), B_BAD_VALUE);
  EXPECT_FALSE(bare.IsDirectory());
  EXPECT_FALSE(bare.IsMountDir());
}

TEST_F(VolumeWalkTest, FindsDataSetRecordsOnTheVolume) {
  disk->Add("", "DSET2", true);
  // Only the .TMP record exists, so the lookup of the .TXT name fails first and the search goes on
  // to .TMP.
  disk->Add("/DSET2", "DSET02.TMP", false);
  ASSERT_EQ(scsi.InitExplorer("", "", 0, disk, 1), 0);
  ASSERT_EQ(scsi.SelectFile("DSET2", 2), 0);
  EXPECT_TRUE(scsi.IsDSET());
  EXPECT_EQ(disk->isFileCalls.front(), "/DSET2/DSET02.TXT");
  EXPECT_EQ(disk->isFileCalls.back(), "/DSET2/DSET02.TMP");
  char nameBuffer[16] = {};
  char extensionBuffer[8] = {};
  // The results are checked in the arrays themselves, so the call has to write through these
  // pointers, not just redirect them.
  char* name = nameBuffer;
  char* extension = extensionBuffer;
  EXPECT_EQ(scsi.GetDataSetFileName(name, extension), 0);
  EXPECT_STREQ(nameBuffer, "DSET02");
  EXPECT_STREQ(extensionBuffer, ".TMP");
  EXPECT_EQ(scsi.Volume(), disk);  // the volume of "3:" holds it

  char buffer[MoDirExplorer::kTextSize] = {};
  char* description = buffer;
  EXPECT_EQ(scsi.GetDataSetDesc(description), 0);
  EXPECT_STREQ(buffer, "DSET2:<partial backup>");

  // The volume of id 5 has no slot volume: "No volume".
  MoDirExplorer other;
  other.DeviceID(5);
  // Walking works here because the volume is passed in directly; the data set name depends on the
  // slot of the device id, which is why only that call fails.
  ASSERT_EQ(other.InitExplorer("", "", 0, disk, 1), 0);
  ASSERT_EQ(other.SelectFile("DSET2", 2), 0);
  EXPECT_EQ(other.GetDataSetFileName(name, extension), ERR_NO_VOLUME);
}

}  // namespace
}  // namespace explorertest
