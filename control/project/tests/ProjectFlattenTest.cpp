// The space a flatten of a project needs for its silence clusters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/AudioFileEngine.h"
#include "engine/RealQD6B.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"

namespace project_flatten_test {
namespace {

using projecttest::kBias;

class ProjectFlatten : public projecttest::AudioProjectTest {
 protected:
  void Add(Song* s, int track, long long start, long long length) {
    if (s->RegionList(track) == nullptr) s->RegionList(track, new RegionList(10));
    s->RegionList(track)->AddTail(
        new Region(SampleNumber(start), FileID(0x71), SampleNumber(0), SampleNumber(length)), 1);
  }
  long long Required(int front, int gaps) {
    controller->FlattenFillFront(front);
    controller->FlattenFillGaps(gaps);
    long long bytes = -1;
    EXPECT_EQ(controller->DoFlattenFilesRequiredSpace(7, &bytes), 0) << log->Text();
    return bytes;
  }
};

TEST_F(ProjectFlatten, SilenceCountsWholeClustersOfGapsAndOfTheFront) {
  MakeFile(0x71, 4);
  EmptyCurrent("F");
  Song* s = controller->Song();
  long long const earliest = kBias + 10 * spc;
  // Track 0: a gap of three and a half clusters, then one that abuts.
  Add(s, 0, earliest + 10 * spc, 2 * spc);
  Add(s, 0, earliest + 15 * spc + spc / 2, spc);
  Add(s, 0, earliest + 16 * spc + spc / 2, spc);
  // Track 1 holds the project's earliest region.
  Add(s, 1, earliest, spc);
  ASSERT_EQ(controller->SaveProject(7, 1, 0), 0);

  EXPECT_EQ(Required(0, 0), 0);
  EXPECT_EQ(Required(0, 1), 3 * static_cast<long long>(bytes));
  // Filling all adds the ten clusters in front of track 0's first region.
  EXPECT_EQ(Required(1, 1), 13 * static_cast<long long>(bytes));
  // Front filling alone fills nothing.
  EXPECT_EQ(Required(1, 0), 0);
}

}  // namespace

// The description every Broadcast-WAV header of a track's file carries, as
// the engine asks for it when it writes a header: fixed-width names, the
// start as timecode, at most 178 characters of the track's notes.
TEST_F(ProjectFlatten, HeaderDescriptionNamesProjectTrackStartAndNotes) {
  Song* s = controller->Song();
  s->TrackName(2, "Bass");
  s->TrackNotes(2, std::string(200, 'n').c_str());
  controller->System()->Projects()->GetProject(7)->Name("MYSONG");
  ASSERT_NE(RealQD6B::fileHooks.describe, nullptr);
  char text[256];
  RealQD6B::fileHooks.describe(text, sizeof text, 7, 2, SampleNumber(kBias + 48000LL * 3600));
  EXPECT_EQ(std::string(text),
            "PROJ007 MYSONG           TRK003 Bass             01:00:00:00.00 Notes: " +
                std::string(178, 'n'));
  controller->BuildBWAVHeaderDescription(text, sizeof text, 8, 0, SampleNumber(0));
  EXPECT_STREQ(text, "PROJ008 UNTITLED         TRK001                  00:00:00:00.00 Notes: ");
  // A longer name is cut to its 16 characters; a small buffer is not overrun.
  controller->System()->Projects()->GetProject(8)->Name("A NAME OF TWENTY CHARS");
  controller->BuildBWAVHeaderDescription(text, sizeof text, 8, 0, SampleNumber(0));
  EXPECT_EQ(std::string(text).substr(0, 25), "PROJ008 A NAME OF TWENTY ");
  char small[12];
  std::memset(small, 'x', sizeof small);
  controller->BuildBWAVHeaderDescription(small, 10, 8, 0, SampleNumber(0));
  EXPECT_STREQ(small, "PROJ008 A");
  EXPECT_EQ(small[11], 'x');
}

}  // namespace project_flatten_test
