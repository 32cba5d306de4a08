// The engine's overview store reads the model's regions, lists and file maps.
#include <gtest/gtest.h>

#include "engine/QD6.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/RegionWaveHooks.h"
#include "tests/support/ModelFixture.h"
#include "tests/support/RegionFixture.h"

namespace {

// The hook table is a static that outlives a test, so SetUp saves it before the install and
// TearDown puts it back for whatever runs next in the same process.
class RegionWaveHooksTest : public modeltest::ModelTest {
 protected:
  void SetUp() override {
    ModelTest::SetUp();
    saved = QD6::waveHooks;
    InstallRegionWaveHooks();
  }
  void TearDown() override {
    QD6::waveHooks = saved;
    list.DestroyAll();
    ModelTest::TearDown();
  }
  regiontest::ClusterSize clusters{2048, 2};
  RegionList list{10};
  QD6WaveHooks saved;
};

}  // namespace

TEST_F(RegionWaveHooksTest, RegionsListsAndMapsReachTheStore) {
  regiontest::Fill(&list, {{0, 100, 0x11, 5}, {300, 50, 0x22, 0}});
  QD6WaveHooks const& h = QD6::waveHooks;
  RegionList* l = &list;
  ASSERT_EQ(h.listCount(l), 2);
  WaveSpan s;
  // The span's start comes back biased, so it is unbiased before the compare with 300, while the
  // length and file offset are compared as they are.
  ASSERT_TRUE(h.span(h.listRegion(l, 1), &s));
  EXPECT_EQ(s.start.Unbias().Sample(), 300);
  EXPECT_EQ(s.length.Sample(), 50);
  EXPECT_EQ(s.End().Sample(), list.GetAt(1)->EndSample().Sample());
  ASSERT_TRUE(h.span(h.listRegion(l, 0), &s));
  EXPECT_EQ(s.fileOffset.Sample(), 5);
  // Index 2 is one past the last of the two regions and gives null.
  EXPECT_EQ(h.listRegion(l, 2), nullptr);
  EXPECT_EQ(h.listLength(l), list.Length().Sample());
  FileMap map(0);
  map.Add(0x11, 0x01000011);
  unsigned long to = 0;
  EXPECT_EQ(h.fileMapLookup(&map, 0x11, &to), 1);
  EXPECT_EQ(to, 0x01000011u);
  // 0x22 was not added to this map, so the lookup returns 0.
  EXPECT_EQ(h.fileMapLookup(&map, 0x22, &to), 0);
}
