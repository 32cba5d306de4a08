// The free-cluster supply of a disk group: batches of 64 reserved clusters,
// the reserve of a volume, the move to the group's next volume, restarts.
#include "engine/ClusterStream.h"

#include <gtest/gtest.h>

#include <vector>

#include "MorvuSwitches.h"
#include "tests/support/RTXRuntimeFixture.h"
#include "engine/QD6.h"
#include "engine/tests/PoolVolume.h"

namespace {

struct Send {
  int group;
  int first;
  std::vector<ClusterID> batch;
};

// The engine side the stream talks to: it keeps what was sent, and moves
// the group to `other` when asked for a better volume.
class SupplyEngine : public QD6 {
 public:
  int SendMoreClusters(int group, ClusterID const* ids, int first) override {
    sends.push_back(
        {group, first, std::vector<ClusterID>(ids, ids + ClusterID::NumFreeClusters())});
    return sendStatus;
  }
  int GetBestVolume(int group) override {
    ++bestAsked;
    if (other == nullptr || other->FreeKBytes(1) <= static_cast<long long>(ReservedDiskSpace()))
      return -1;
    stream->Reset();
    stream->Volume(other);
    other = nullptr;
    return group;
  }
  std::vector<Send> sends;
  int sendStatus = 0;
  int bestAsked = 0;
  ClusterStream* stream = nullptr;
  FileVolume* other = nullptr;
};

class ClusterStreamTest : public rtxtest::RuntimeTest {
 protected:
  void SetUp() override {
    RuntimeTest::SetUp();
    saved = theQD6;
    theQD6 = &engine;
    engine.TracksPerDisk(8);  // 46080 KB kept on every volume
    stream.Group(2);
    engine.stream = &stream;
  }
  void TearDown() override {
    theQD6 = saved;
    MORVU_clusterDebug = 0;
    RuntimeTest::TearDown();
  }
  long long Reserve() const { return static_cast<long long>(engine.ReservedDiskSpace()); }
  static int Count(std::vector<ClusterID> const& batch) {
    int n = 0;
    for (ClusterID id : batch) n += id.ID() != 0 ? 1 : 0;
    return n;
  }

  QD6* saved = nullptr;
  SupplyEngine engine;
  ClusterStream stream;
};

}  // namespace

TEST_F(ClusterStreamTest, WithoutAVolumeARestartSendsAnEmptyBatchAndTheStreamIsFull) {
  MORVU_clusterDebug = 1u << 2;
  EXPECT_EQ(stream.MoreClusts(1), 0);
  ASSERT_EQ(engine.sends.size(), 1u);
  EXPECT_EQ(engine.sends[0].group, 2);
  EXPECT_EQ(engine.sends[0].first, 1);
  EXPECT_EQ(Count(engine.sends[0].batch), 0);
  EXPECT_EQ(stream.FullFlag(), 1);
  EXPECT_EQ(log->Count("MoreClusters(2): CLEAR ALL"), 1);
  EXPECT_EQ(log->Count("MoreClusters(2): CLUSTER=00000000H"), 64);
}

TEST_F(ClusterStreamTest, ARequestSendsThePreparedBatchAndARestartReclaimsFirst) {
  PoolVolume volume(1, Reserve() + 1000 * 128);
  stream.Volume(&volume);
  ASSERT_EQ(stream.MoreClusts(1), 0);
  ASSERT_EQ(stream.MoreClusts(0), 0);
  ASSERT_EQ(engine.sends.size(), 2u);
  EXPECT_EQ(engine.sends[0].batch.front(), ClusterID(1, 100));
  EXPECT_EQ(engine.sends[0].batch.back(), ClusterID(1, 163));
  EXPECT_EQ(engine.sends[1].first, 0);
  EXPECT_EQ(engine.sends[1].batch.front(), ClusterID(1, 164));  // prepared at the last call
  EXPECT_EQ(stream.Batch()[0], ClusterID(1, 228));              // and the next is ready
  EXPECT_EQ(stream.FullFlag(), 0);

  // A restart gives back what is still reserved: the same clusters again.
  ASSERT_EQ(stream.MoreClusts(1), 0);
  EXPECT_EQ(engine.sends[2].batch.front(), ClusterID(1, 100));

  // A failed send keeps the batch, to be sent again.
  engine.sendStatus = 12;
  ClusterID const kept = stream.Batch()[0];
  EXPECT_EQ(stream.MoreClusts(0), 12);
  EXPECT_TRUE(log->Has("MoreClusters(2): [000cH] Can't send more clusters!"));
  EXPECT_EQ(stream.Batch()[0], kept);
}

TEST_F(ClusterStreamTest, AtTheReserveTheBatchMovesToTheGroupsNextVolumeOrEndsEarly) {
  struct Case {
    char const* name;
    int clustersAboveReserve;  // on the current volume
    bool otherHasRoom;
    int expectedFromFirst;
    int expectedFromOther;
  };
  Case const cases[] = {
      {"next volume takes over", 10, true, 10, 54},
      {"no room elsewhere", 10, false, 10, 0},
      {"no room at all", 0, false, 0, 0},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.name);
    PoolVolume first(1, Reserve() + 128LL * c.clustersAboveReserve);
    PoolVolume second(2, Reserve() + (c.otherHasRoom ? 1000 * 128 : 0));
    engine.other = &second;
    engine.sends.clear();
    stream.Reset();
    stream.Volume(&first);
    ASSERT_EQ(stream.MoreClusts(1), 0);
    ASSERT_EQ(engine.sends.size(), 1u);
    int fromFirst = 0, fromSecond = 0;
    for (ClusterID id : engine.sends[0].batch) {
      fromFirst += id.ID() != 0 && id.DiskID() == 1 ? 1 : 0;
      fromSecond += id.ID() != 0 && id.DiskID() == 2 ? 1 : 0;
    }
    EXPECT_EQ(fromFirst, c.expectedFromFirst);
    EXPECT_EQ(fromSecond, c.expectedFromOther);
    EXPECT_EQ(stream.Volume(), c.otherHasRoom ? static_cast<FileVolume*>(&second) : &first);
    // The next batch is prepared at once, so the flag says whether another
    // batch can follow.
    EXPECT_EQ(stream.FullFlag(), c.otherHasRoom ? 0 : 1);
    stream.Volume(nullptr);
  }
}
