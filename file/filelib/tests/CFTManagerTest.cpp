// The crash-recovery task's partial regions: images posted without waiting,
// kept per volume and record list while a play or record volume is open,
// and appended to the lists' files only when the second's table copy was
// written.
#include "file/filelib/audio/CFTManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/RTXRuntimeFixture.h"

namespace {

class FakeVolumes : public CFTManager::Volumes {
 public:
  void SetNextRecoveryCluster(int, unsigned long, unsigned long) override {}
  int UpdateRecoveryCopies(int volumeId) override { return written.count(volumeId) ? 1 : 0; }
  void TakeCopy(uint16_t type, bool act) override { taken.emplace_back(type, act); }
  int AddRecoveryRegion(int volumeId, int list, unsigned char const* record, int bytes) override {
    files[{volumeId, list}].append(reinterpret_cast<char const*>(record),
                                   static_cast<size_t>(bytes));
    return 0;
  }
  bool HasRecoveryDir(int) override { return true; }
  std::map<int, int> written;
  std::map<std::pair<int, int>, std::string> files;
  std::vector<std::pair<uint16_t, bool>> taken;
};

bool g_open = true;

class CFTManagerTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    CFTManager::InstallVolumes(&volumes);
    CFTManager::InstallPlayOpenVol([] { return g_open; });
    g_open = true;
  }
  void TearDown() override {
    CFTManager::InstallVolumes(nullptr);
    CFTManager::InstallPlayOpenVol(nullptr);
    RuntimeTest::TearDown();
  }
  static std::vector<unsigned char> Image(unsigned char fill) {
    return std::vector<unsigned char>(CFTManager::kRegionBytes, fill);
  }
  static void Flush(CFTManager& m) {
    m.Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kFlush) << 16, 0, 0, 0}});
  }
  FakeVolumes volumes;
};

TEST_F(CFTManagerTest, PartialRegionsWaitForTheTableCopyOfTheirVolume) {
  EXPECT_FALSE(CFTManager::PostPartialRegion(Image(1).data(), 2, 3));  // no task
  CFTManager manager;
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(1).data(), 2, 3));
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(2).data(), 26, 3));  // list 26 mod 24
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(3).data(), 5, 4));
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(4).data(), 5, 10));  // no such volume
  EXPECT_EQ(manager.ProcessPending(), 4);
  EXPECT_EQ(manager.PartialRegionCount(3, 2), 2);
  EXPECT_EQ(manager.PartialRegionCount(4, 5), 1);

  // Volume 3's table was written this second, volume 4's not.
  volumes.written[3] = 1;
  Flush(manager);
  std::string const expected = std::string(48, '\1') + std::string(48, '\2');
  EXPECT_EQ(volumes.files[std::make_pair(3, 2)], expected);
  EXPECT_EQ(manager.PartialRegionCount(3, 2), 0);
  EXPECT_EQ(manager.PartialRegionCount(4, 5), 1);
  EXPECT_EQ(volumes.files.count(std::make_pair(4, 5)), 0u);
}

// A pass that closed its volume before its table copy was written leaves
// its regions behind; the next pass's first written copy must not carry
// them into the lists' files.
TEST_F(CFTManagerTest, RegionsOfAPassThatClosedItsVolumeAreNotSavedWithTheNext) {
  CFTManager manager;
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(1).data(), 0, 3));
  manager.ProcessPending();
  ASSERT_EQ(manager.PartialRegionCount(3, 0), 1);
  g_open = false;
  Flush(manager);
  EXPECT_EQ(manager.PartialRegionCount(3, 0), 0);
  g_open = true;
  volumes.written[3] = 1;
  ASSERT_TRUE(CFTManager::PostPartialRegion(Image(2).data(), 0, 3));
  manager.ProcessPending();
  Flush(manager);
  EXPECT_EQ(volumes.files[std::make_pair(3, 0)], std::string(48, '\2'));
}

// Clearing drops what waits at the call: a take's header record posted
// after it, before the task runs again (a busy machine), is still applied.
TEST_F(CFTManagerTest, ClearingDropsWhatWaitsAtTheCallNotWhatComesAfter) {
  CFTManager manager;
  using Taken = std::vector<std::pair<uint16_t, bool>>;
  for (bool const resume : {false, true}) {
    SCOPED_TRACE(resume ? "resume" : "suspend");
    volumes.taken.clear();
    ASSERT_TRUE(CFTManager::Post(CFTManager::kHeaderCopy));
    if (resume) {
      manager.Suspend(false);
      manager.Resume(true);
    } else {
      manager.Suspend(true);
    }
    EXPECT_EQ(volumes.taken, (Taken{{CFTManager::kHeaderCopy, false}}));
    ASSERT_TRUE(CFTManager::Post(CFTManager::kHeaderCopy));
    manager.Resume(false);
    EXPECT_EQ(manager.ProcessPending(), 1);
    EXPECT_EQ(volumes.taken,
              (Taken{{CFTManager::kHeaderCopy, false}, {CFTManager::kHeaderCopy, true}}));
  }
}

TEST_F(CFTManagerTest, WithNoOpenVolumeTheImageIsDroppedAndItsSlotFreed) {
  CFTManager manager;
  g_open = false;
  for (unsigned long i = 0; i < 2 * CFTManager::kQueueSize; ++i) {
    ASSERT_TRUE(CFTManager::PostPartialRegion(Image(7).data(), 0, 0)) << i;
    manager.ProcessPending();
  }
  EXPECT_EQ(manager.PartialRegionCount(0, 0), 0);
  // A full queue refuses the post; what is queued goes with the task.
  g_open = true;
  unsigned long posted = 0;
  while (CFTManager::PostPartialRegion(Image(8).data(), 0, 0)) ++posted;
  EXPECT_EQ(posted, CFTManager::kQueueSize);
}

}  // namespace

namespace {

// The manager's own lines only with "/CFTDEBUG" on; dropping messages is
// always said.
TEST_F(CFTManagerTest, ItsLinesFollowTheDebugSwitch) {
  int32_t const saved = MORVU_cftDebug;
  CFTManager manager;
  for (int on : {0, 1}) {
    SCOPED_TRACE(on);
    MORVU_cftDebug = on;
    log->Clear();
    manager.Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kNewProject) << 16, 0, 0, 0}});
    manager.Handle(RTXMessage{{static_cast<uint32_t>(CFTManager::kStopTimer) << 16, 0, 0, 0}});
    manager.Resume(true);
    EXPECT_EQ(log->Has("CFT: Going to new Project"), on == 1);
    EXPECT_EQ(log->Has("CFT:Suspending tick timer Clear Msg flag = 0"), on == 1);
    EXPECT_EQ(log->Has("CFT:Resuming CFT manager Clear Msg flag = 1"), on == 1);
    EXPECT_TRUE(log->Has("CFT: Resume Consuming messages"));
  }
  MORVU_cftDebug = saved;
}

TEST(CFTManagerText, HexadecimalTextStopsAtItsFirstNonDigit) {
  struct Case {
    char const* text;
    long value;
  } const cases[] = {{"0xff", 255}, {"12G4", 0x12}, {"0X1A", 26}, {"G1", 0}, {"", 0}};
  for (auto const& c : cases) EXPECT_EQ(CFTManager::axtoi(c.text), c.value) << c.text;
  EXPECT_EQ(CFTManager::axtoi(std::string(256, '1').c_str()), -1);
}

}  // namespace
