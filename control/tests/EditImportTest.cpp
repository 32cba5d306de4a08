// Import of one audio file of the image as one region: on a song track, or
// into the clipboard laid out from the crossfade lead-in, and the refusals.
#include <gtest/gtest.h>

#include <memory>

#include "control/inc/XfadeTimes.h"
#include "control/tests/AudioFileEngine.h"
#include "model/Clipboard.h"
#include "model/Prefs.h"
#include "model/System.h"

namespace {

using projecttest::kBias;

// Each test builds an audio file with Entry, passes its directory entry straight to DoImportEntry,
// and compares the resulting region list as the text that Regions makes of it.
class EditImport : public projecttest::AudioProjectTest {
 protected:
  void SetUp() override {
    AudioProjectTest::SetUp();
    Current("I");
  }
  // The directory entry of a file of n clusters.
  DirEntry* Entry(unsigned long id, int clusters) {
    MakeFile(id, clusters);
    // The member holds the file open while the test uses its entry; the next call to Entry deletes
    // it, so an earlier entry should not be used after that.
    file.reset(files->GetFile(FileID(id)));
    return file != nullptr ? file->Entry() : nullptr;
  }
  static std::string Regions(RegionList const* l) {
    std::string out;
    if (l == nullptr) return "<none>";
    for (RegionList::Position p = l->GetHeadPosition(); p != nullptr;) {
      Region const* r = l->GetNext(p);
      // Start less the bias, file id in decimal, offset in the file, length, then a space: file
      // 0x41 of 3 clusters placed at cluster 10 gives "10*spc:65:0:3*spc ", with the products
      // worked out.
      out += std::to_string(r->StartSample().Sample() - kBias) + ":" +
             std::to_string(static_cast<unsigned long>(r->File())) + ":" +
             std::to_string(r->FileOffset().Sample()) + ":" + std::to_string(r->Length().Sample()) +
             " ";
    }
    return out;
  }
  std::unique_ptr<AudioFile> file;
};

TEST_F(EditImport, AWholeFileBecomesOneRegionOnTheTrack) {
  DirEntry* e = Entry(0x41, 3);
  ASSERT_NE(e, nullptr);
  // Emptied first, because the comparison below expects the imported region to be the only one on
  // the track.
  controller->Song()->RegionList(5)->DestroyAll();
  SampleNumber at(kBias + 10 * spc);
  EXPECT_EQ(controller->DoImportEntry(e, 5, &at, 0), 0) << log->Text();
  EXPECT_EQ(Regions(controller->Song()->RegionList(5)),
            std::to_string(10 * spc) + ":65:0:" + std::to_string(3 * spc) + " ");
  EXPECT_EQ(controller->DirtyMask() & 0x03u, 0x03u);
}

TEST_F(EditImport, IntoTheClipboardTheListStartsAtTheLeadIn) {
  DirEntry* e = Entry(0x42, 2);
  controller->Prefs()->ImportDestination(1);
  Clipboard* clip = controller->System()->Clip();
  SampleNumber at(kBias + 5 * spc);
  EXPECT_EQ(controller->DoImportEntry(e, 2, &at, 1), 0) << log->Text();
  long long const lead =
      M_XfadeTime2Count(9999, static_cast<int>(controller->Song()->SampleRate()));
  // The region starts at the lead-in, not at the 5 clusters passed in.
  EXPECT_EQ(Regions(clip->List(2)),
            std::to_string(lead) + ":66:0:" + std::to_string(2 * spc) + " ");
  EXPECT_GE(clip->Length().Sample(), 2 * spc);
}

TEST_F(EditImport, AnEmptyFileOrATrackOutOfRangeIsRefused) {
  std::string const before = Regions(controller->Song()->RegionList(0));
  SampleNumber at(kBias);
  EXPECT_EQ(controller->DoImportEntry(Entry(0x43, 0), 0, &at, 0), 22);
  EXPECT_TRUE(log->Has("can't import zero length file 00000043.SND"));
  // Tracks count from 0 here and from 1 in the log, so 24 is reported as track 25.
  EXPECT_EQ(controller->DoImportEntry(Entry(0x44, 1), 24, &at, 0), 62);
  EXPECT_TRUE(log->Has("can't import 00000044.SND to track 25"));
  EXPECT_EQ(Regions(controller->Song()->RegionList(0)), before);
}

}  // namespace
