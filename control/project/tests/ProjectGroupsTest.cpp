// Two disk groups on two disks: each disk carries the system record and its
// own group's tracks of every project; loading joins them.
#include <gtest/gtest.h>

#include <string>

#include "ErrorCodes.h"
#include "tests/support/ProjectFixture.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_groups_test {

namespace {

using projecttest::kBias;
using projecttest::ProjectTest;
using Set = std::set<std::string>;

// 48 tracks; the files of tracks 24-47 are group 1's, as their disk reads them.
void Fill48(Song* s, char const* tag) {
  // Each track gets one region that no other track has. With tag "WIDE", track 30 starts at kBias
  // + 30000, lasts 530 samples and names file 0x0105701E: group 1 in the top byte, 'W' (0x57)
  // shifted by 12 bits, and the track number 0x1E. A region that lands on the wrong track or disk
  // therefore changes the text that Tracks builds.
  s->Reset(1);
  s->Name(tag);
  for (int t = 0; t < 48; t++) {
    if (s->RegionList(t) == nullptr) s->RegionList(t, new RegionList(10));
    unsigned long const file =
        (static_cast<unsigned long>(t / 24) << 24) | (static_cast<unsigned long>(tag[0]) << 12) | t;
    s->RegionList(t)->AddTail(new Region(SampleNumber(kBias + 1000 * t), FileID(file),
                                         SampleNumber(0), SampleNumber(500 + t)),
                              1);
  }
}

// Every track adds a bar, even one with no list or an empty list, so a region's place in the text
// gives its track. Just the first region of a list is written, which is enough for songs made by
// Fill48.
std::string Tracks(Song const& s, int first, int count) {
  std::string out;
  for (int t = first; t < first + count; t++) {
    RegionList const* l = s.RegionList(t);
    out += "|";
    if (l == nullptr || l->IsEmpty()) continue;
    Region const* r = l->GetHead();
    out += std::to_string(r->StartSample().Sample()) + "," +
           std::to_string(static_cast<unsigned long>(r->File())) + "," +
           std::to_string(r->Length().Sample());
  }
  return out;
}

class ProjectGroups : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    MountSecond(MakeVolumeImage("second.img", 8192));
    controller->Prefs()->CurProject(7);
    ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 0, 0), 0);
  }
};

TEST_F(ProjectGroups, EachDiskCarriesItsGroupsTracksAndALoadJoinsThem) {
  Project* entry = controller->System()->Projects()->GetProject(7);
  entry->Timestamp();
  ASSERT_EQ(controller->SaveSystem(0), 0);
  // Saving the system puts a system record on the second disk too, but no project file yet.
  // PROJ07.BIN has to come from the SaveProject below.
  EXPECT_EQ(SecondNames("PROJECTS"), (Set{"SYSTEM.BIN"}));
  ASSERT_EQ(controller->LoadSystem(), 0);
  ASSERT_NE(controller->GroupSystem(0), nullptr);
  ASSERT_NE(controller->GroupSystem(1), nullptr);

  // Named in the machine's list only: each group's record takes the name.
  controller->System()->Projects()->GetProject(7)->Name("WIDE");
  Fill48(controller->Song(), "WIDE");
  // Taken before the save, so that both the second disk's file and the joined song can be compared
  // with what was in memory.
  std::string const saved = Tracks(*controller->Song(), 0, 48);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0) << log->Text();
  EXPECT_TRUE(log->Has("Creating 1:\\PROJECTS\\PROJ07.BIN as 'WIDE' ..."));
  EXPECT_STREQ(controller->GroupSystem(1)->Projects()->GetProject(7)->Name(), "WIDE");
  EXPECT_EQ(Names("PROJECTS"), (Set{"PROJ07.BIN", "SYSTEM.BIN"}));
  EXPECT_EQ(SecondNames("RECOVERY"), (Set{"PROJ07.BIN", "SYSTEM.BIN"}));

  // The second disk's file holds tracks 25-48 alone.
  Song part(SampleNumber(0), 0, nullptr);
  int any = 0, here = 0, replace = 1, mode = 0;
  long rate = 0;
  ASSERT_EQ(M_LoadProject(&part, 7, engine->second, nullptr, "\\PROJECTS\\PROJ07.BIN", 24, 24, 1,
                          &any, &here, &replace, &mode, &rate),
            0);
  // Tracks appends track by track, so the length of the text for tracks 0-23 is the offset at
  // which the text for tracks 24-47 begins.
  EXPECT_EQ(Tracks(part, 24, 24), saved.substr(Tracks(*controller->Song(), 0, 24).size()));
  // Twenty-four bars with nothing between them: the file brought no region for the first group's
  // tracks.
  EXPECT_EQ(Tracks(part, 0, 24), std::string(24, '|'));

  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0) << log->Text();
  EXPECT_EQ(Tracks(*controller->Song(), 0, 48), saved);

  // Only group 1's own entry is cleared. TimestampProject has to define it again and leave bit
  // 0x02 set in the dirty mask.
  controller->GroupSystem(1)->Projects()->GetProject(7)->Reset();
  controller->TimestampProject(7);
  EXPECT_TRUE(controller->GroupSystem(1)->Projects()->GetProject(7)->IsDefined());
  EXPECT_EQ(controller->DirtyMask() & 0x02u, 0x02u);
}

TEST_F(ProjectGroups, DisksOfTwoRatesLoadWithTheFirst) {
  Fill48(controller->Song(), "RATE");
  controller->Song()->SampleRate(48000);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);
  // The save above wrote both disks at 48000. Now the second disk's file alone is written again at
  // 96000, so the two halves of project 7 disagree about the rate.
  controller->Song()->SampleRate(96000);
  ASSERT_EQ(M_SaveProject(7, controller->Song(), engine->second, 0, "\\PROJECTS\\PROJ07.TMP",
                          "\\PROJECTS\\PROJ07.TXT", "\\PROJECTS\\PROJ07.BIN", 24, 24),
            0);
  ASSERT_EQ(controller->LoadProject(7, 1, nullptr, 1, 0), 0);
  EXPECT_EQ(controller->Song()->SampleRate(), 48000);
  EXPECT_TRUE(log->Has("Sample Rate Mismatch: Use 48000, but also found 96000"));
  // Track 30 comes from the second disk: the mismatch is logged, yet that disk's regions are still
  // loaded.
  EXPECT_EQ(controller->Song()->RegionList(30)->GetCount(), 1);
}

}  // namespace

}  // namespace project_groups_test
