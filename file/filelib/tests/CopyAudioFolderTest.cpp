// Folder copies from and onto a SCSI volume: the audio volume's walk
// (directory match, every copyable entry copied, the last failure reported,
// only a cancel stops) and the making of the new folder through the
// volume's own folder operations.
#include <filesystem>
#include <memory>

#include "ErrorCodes.h"
#include "file/filelib/audio/DirEntry.h"
#include "file/filelib/audio/DirMatch.h"
#include "file/filelib/audio/Directory.h"
#include "file/filelib/audio/Fat32Volume.h"
#include "file/filelib/records/FileBuffer.h"
#include "tests/support/VolumeFixture.h"

namespace {

namespace fs = std::filesystem;

int g_cancelAfter = 0;  // questions answered before "cancel"; 0: never
int g_questions = 0;
int Cancelling() { return g_cancelAfter > 0 && ++g_questions > g_cancelAfter ? 1 : 0; }

// A mounted SCSI volume whose folders and files are those of a host folder:
// 8.3 entries, matched and opened the way the audio volume does.
class FolderVolume : public Fat32Volume {
 public:
  FolderVolume(int id, std::string top) : Fat32Volume(id, 0), top(std::move(top)) {}

  // The system path of a path remainder, and its host path.
  std::string System(char const* rest) const {
    std::string path = rest != nullptr ? rest : "";
    for (char& c : path)
      if (c == '\\') c = '/';
    return top + "/" + path;
  }
  std::string Host(char const* rest) const { return platform::HostPaths::Map(System(rest)); }

  bool IsMounted() const override { return true; }
  int FileOpen(FileBuffer** out, char const* path, int mode, bool, bool) override {
    *out = nullptr;
    std::string const file = System(path);
    if (file.find("BROKEN") != std::string::npos) return ERR_FILE_READ;
    *out = new BeOSFileBuffer(ZString(file.c_str()), mode);
    int const opened = (*out)->Open(false);
    if (opened != 0) {
      delete *out;
      *out = nullptr;
    }
    return opened;
  }
  long long FileSize(char const* path) override {
    std::error_code ec;
    auto const size = fs::file_size(Host(path), ec);
    return ec ? -1 : static_cast<long long>(size);
  }
  int RemoveFile(char const* path) override {
    return fs::remove(Host(path)) ? 0 : ERR_FILE_NOT_FOUND;
  }
  bool IsFile(char const* path, unsigned char attributes) override {
    return attributes == DirMatch::kSubdir ? fs::is_directory(Host(path)) : fs::exists(Host(path));
  }
  int RemoveDir(char const* path, int, bool) override {
    removed.push_back(path);
    return fs::remove_all(Host(path)) > 0 ? 0 : ERR_DIR_NOT_FOUND;
  }
  int CreateDir(char const* path, int attributes, bool) override {
    createdWith = attributes;
    return fs::create_directory(Host(path)) ? 0 : ERR_DUPLICATE_FILENAME;
  }
  int InitFindFirst(DirMatch* match, char const* pattern, unsigned char attributes) override {
    std::string const text = pattern;
    size_t const cut = text.find_last_of("/\\");
    std::string const folder = Host(text.substr(0, cut).c_str());
    if (!fs::is_directory(folder)) return ERR_DIR_NOT_FOUND;
    // Each folder keeps its own listing while a nested walk runs.
    listings.push_back(std::make_unique<Directory>(this, folder));
    Directory* listing = listings.back().get();
    listing->AddEntry();                                   // an unused slot
    listing->AddEntry()->Attributes(DirEntry::kLongName);  // a long-name slot
    std::vector<std::string> names;
    for (auto const& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    for (auto const& name : names) {
      DirEntry* e = listing->AddEntry();
      e->SetFilename(name.c_str());
      if (fs::is_directory(folder + "/" + name)) e->Attributes(DirEntry::kSubdir);
      if (name.rfind("HID", 0) == 0) e->Attributes(DirEntry::kHidden);
    }
    *match = DirMatch(listing, text.substr(cut + 1).c_str(), attributes, false);
    return 0;
  }

  std::string top;
  std::vector<std::unique_ptr<Directory>> listings;
  std::vector<std::string> removed;
  int createdWith = -1;
};

class CopyAudioFolderTest : public voltest::VolumeTest {
 protected:
  void SetUp() override {
    VolumeTest::SetUp();
    g_cancelAfter = 0;
    g_questions = 0;
    fs->SetCancellingFunctionPointer(Cancelling);
    disk = new FolderVolume(3, "/boot/disk3");
    delete fs->SysVolume(3)->GetFileVolume();
    fs->SysVolume(3)->SetFileVolume(disk);
    MakeHostFile(root + "/disk3/TAKES/TAKE1.RAW", std::string(300000, 'a'));
    MakeHostFile(root + "/disk3/TAKES/TAKE2.RAW", std::string(10, 'b'));
    MakeHostFile(root + "/disk3/TAKES/BROKEN.RAW", "cannot be read");
    MakeHostFile(root + "/disk3/TAKES/HIDDEN.TXT", "not shown");
    MakeHostFile(root + "/disk3/TAKES/SONGS/SONG1.TXT", "first song");
  }
  FolderVolume* disk = nullptr;
};

TEST_F(CopyAudioFolderTest, EveryCopyableEntryIsCopiedAndTheFailureReported) {
  EXPECT_EQ(fs->CopyDir("C:/out", "3:\\TAKES", false, false, nullptr), ERR_FILE_READ);
  EXPECT_TRUE(ReadHostFile(Host("out/TAKE1.RAW")) == std::string(300000, 'a'));
  EXPECT_EQ(ReadHostFile(Host("out/TAKE2.RAW")), std::string(10, 'b'));
  EXPECT_EQ(ReadHostFile(Host("out/SONGS/SONG1.TXT")), "first song");
  EXPECT_FALSE(fs::exists(Host("out/BROKEN.RAW")));
  EXPECT_FALSE(fs::exists(Host("out/HIDDEN.TXT")));  // not a browse entry
  EXPECT_TRUE(log->Has("Can't open source file: 3:\\TAKES/BROKEN.RAW Err 18"));
}

TEST_F(CopyAudioFolderTest, OnlyACancelStopsTheWalk) {
  fs::remove(root + "/disk3/TAKES/BROKEN.RAW");
  // The questions: the folder, SONGS, SONG1.TXT at its start and before its
  // first and second cluster: the cancel comes after its only cluster.
  g_cancelAfter = 4;
  EXPECT_EQ(fs->CopyDir("C:/out", "3:\\TAKES", false, false, nullptr), ERR_USER_CANCELLED);
  // A cancelled file is no copy; the entries after it were not started.
  EXPECT_FALSE(fs::exists(Host("out/SONGS/SONG1.TXT")));
  EXPECT_FALSE(fs::exists(Host("out/TAKE1.RAW")));
  EXPECT_FALSE(fs::exists(Host("out/TAKE2.RAW")));
  EXPECT_EQ(g_questions, 5);
}

TEST_F(CopyAudioFolderTest, FolderOntoTheDiskReplacesTheSameNamedFolder) {
  MakeHostFile(Host("mix/MIX.WAV"), "mix");
  MakeHostFile(root + "/disk3/MIX/OLD.WAV", "old");
  ASSERT_EQ(fs->CopyDir("3:\\MIX", "C:/mix", false, false, nullptr), 0);
  EXPECT_EQ(disk->removed, (std::vector<std::string>{"\\MIX"}));
  EXPECT_EQ(disk->createdWith, 0x20);
  EXPECT_FALSE(fs::exists(root + "/disk3/MIX/OLD.WAV"));
  EXPECT_EQ(ReadHostFile(root + "/disk3/MIX/MIX.WAV"), "mix");
  EXPECT_TRUE(log->Has("Create Directory 3:\\MIX rc 0"));
}

}  // namespace
