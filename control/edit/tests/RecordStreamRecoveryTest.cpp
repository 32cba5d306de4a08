// With record recovery on, every file a record stream starts is reported to
// the crash-recovery task as a partial region, which the task appends to the
// record list's .REG file on the system disk when the second's table copy
// is written.
#include <filesystem>

#include "file/filelib/audio/CFTManager.h"
#include "control/edit/tests/RecordStreamFixture.h"

namespace rstest {
namespace {

class RecordStreamRecoveryTest : public RecordStreamTest {
 protected:
  void SetUp() override {
    RecordStreamTest::SetUp();
    std::filesystem::create_directories(Host("home/!MORVU!"));
    // Only the recorder's own volumes keep copies: its maker's name.
    for (auto& image : images) {
      std::fstream f(image.second, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(3);
      f.write("MORVU5.0", 8);
    }
  }
  void TearDown() override {
    MORVU_useCFTFlag = 0;
    CFTManager::InstallPlayOpenVol(nullptr);
    RecordStreamTest::TearDown();
  }
  // One second of the task: what was posted, then the flush.
  void Second(CFTManager& manager) {
    manager.ProcessPending();
    manager.Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kFlush) << 16, 0, 0, 0}});
  }
  Directory* AudioDir(Fat32Volume* v) {
    DirMatch m;
    if (v->InitFindFirst(&m, "\\AUDIO\\*.*", 0) != 0) return nullptr;
    m.FindFirst(0);
    Directory* dir = m.Dir();
    v->DeInitFindFirst(&m);
    return dir;
  }
  // A file of the system disk, by the recorder's path.
  std::string Contents(std::string const& path) {
    std::ifstream in(Host(path.substr(std::string("/boot/").size())), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static long long Word(std::string const& s, size_t at, int bytes) {
    unsigned long long v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return static_cast<long long>(v);
  }
};

TEST_F(RecordStreamRecoveryTest, EachNewFileOfAPunchReachesTheRegionFile) {
  MORVU_useCFTFlag = 1;
  CFTManager manager;
  CFTManager::InstallPlayOpenVol([] { return true; });
  MountBoth();
  ASSERT_TRUE(first->FAT()->KeepsRecovery());
  Directory* dir = AudioDir(first);
  ASSERT_NE(dir, nullptr);
  std::string const reg = dir->RecoveryRegionName(track);
  ASSERT_FALSE(reg.empty());
  EXPECT_NE(reg.find("/projects/PartialRecoveryRegionList03.REG"), std::string::npos) << reg;

  first->Limit(static_cast<unsigned long>(2 * S * 2));
  PunchIn(3000);
  Recorded(first, 0, S);
  Second(manager);
  // The region recorded so far: its place and file, nothing of it yet.
  std::string bytes = Contents(reg);
  ASSERT_EQ(bytes.size(), 48u);
  EXPECT_EQ(Word(bytes, 0, 8), 3000 + kBias);
  FileID const file(static_cast<unsigned long>(Word(bytes, 24, 4)));
  EXPECT_EQ(file, Stream().File());
  EXPECT_EQ(Word(bytes, 8, 8), 0);
  EXPECT_EQ(Word(bytes, 16, 8), 0);
  EXPECT_EQ(Word(bytes, 44, 2), track);
  // A file's later clusters add nothing; the next file adds its region.
  Recorded(first, 0, S);
  Second(manager);
  EXPECT_EQ(Contents(reg).size(), 48u);
  Recorded(first, 0, S);
  Second(manager);
  bytes = Contents(reg);
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(Word(bytes, 48, 8), 3000 + 2 * S + kBias);
  EXPECT_NE(Word(bytes, 48 + 24, 4), static_cast<long long>(file.ID()));
  PunchOut();
  std::vector<NewRegion> r = Regions();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].file, file.ID());
  EXPECT_EQ(static_cast<long long>(r[1].file), Word(bytes, 48 + 24, 4));
}

// A second punch into the last cluster of the first one continues its
// file more than a cluster in: its image says where, so that a crash puts
// it back from that sample of the file, not from the file's first.
TEST_F(RecordStreamRecoveryTest, APunchThatContinuesAFileKeepsWhereInTheFileItBegan) {
  MORVU_useCFTFlag = 1;
  CFTManager manager;
  CFTManager::InstallPlayOpenVol([] { return true; });
  MountBoth();
  Directory* dir = AudioDir(first);
  ASSERT_NE(dir, nullptr);
  std::string const reg = dir->RecoveryRegionName(track);
  ClusterID const shared = PunchTwiceIntoOneCluster();
  long long const second = SecondPunch();
  pos = second + S - 700;
  Give(Playlist(shared, 700, S));
  Recorded(first, 0, S);
  Second(manager);
  PunchOut();
  std::string const bytes = Contents(reg);
  ASSERT_EQ(bytes.size(), 96u);
  EXPECT_EQ(Word(bytes, 48, 8), second + kBias);
  EXPECT_EQ(Word(bytes, 48 + 24, 4), Word(bytes, 24, 4));
  EXPECT_EQ(Word(bytes, 48 + 8, 8), S + 700);
  SampleNumber start, offset;
  FileID file;
  int t = -1;
  RecordStream::ReadRegionImage(reinterpret_cast<unsigned char const*>(bytes.data() + 48), &start,
                                &file, &t, nullptr, &offset);
  EXPECT_EQ(offset.Sample(), S + 700);
  EXPECT_EQ(t, track);
}

// Off, or while no play or record volume is open, nothing is kept.
TEST_F(RecordStreamRecoveryTest, NothingIsKeptWhenRecoveryIsOffOrTheVolumeClosed) {
  for (int open : {0, 1}) {
    SCOPED_TRACE(open);
    TearDown();
    SetUp();
    MORVU_useCFTFlag = open;
    CFTManager manager;
    CFTManager::InstallPlayOpenVol(open != 0 ? +[] { return false; } : +[] { return true; });
    MountBoth();
    PunchIn(0);
    Recorded(first, 0, S);
    int posted = 0;
    RTXMessage m{};
    while (manager.MessageQueue()->ReceiveMessage(m, -1) == 0) {
      if (static_cast<uint16_t>(m.word[0] >> 16) == CFTManager::kPartialRegion) ++posted;
      manager.Handle(m);
    }
    EXPECT_EQ(posted, open);
    EXPECT_EQ(manager.PartialRegionCount(kId, track), 0);
    Directory* dir = AudioDir(first);
    ASSERT_NE(dir, nullptr);
    if (open != 0) {
      EXPECT_EQ(Contents(dir->RecoveryRegionName(track)), "");
    } else {
      EXPECT_TRUE(dir->RecoveryRegionName(track).empty());
    }
    PunchOut();
  }
}

}  // namespace
}  // namespace rstest
