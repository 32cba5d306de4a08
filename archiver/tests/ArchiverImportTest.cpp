// The import into tracks, the whole request flow on the archiver task: WAV
// files sox made and Broadcast-WAV files libsndfile made, in the archive
// folder of a host drive, imported into the current project or the
// clipboard on an audio volume (a FAT32 image made by mkfs.vfat) through
// the running controller. What mtools copies out of the volume is compared
// with sox's own reading of the source: bit for bit without conversion,
// within -90 dB of sox's conversion with one.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "archiver/ArchiverTask.h"
#include "tests/support/ArchiverFixture.h"
#include "tests/support/AudioVolumeFixture.h"
#include "tests/support/ImportFixture.h"
#include "tests/support/AudioFileEngine.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "XfadeTimes.h"

namespace archiver_import_test {

namespace {

using projecttest::kBias;

using ArchiverImportTest = archivertest::AudioVolumeTest;

TEST_F(ArchiverImportTest, AStereoBroadcastFileLandsAtItsStampBitForBit) {
  long const frames = 3 * 48000 + 123;  // several clusters and a partial last one
  Bwav("mix.wav", 48000, 2, SF_FORMAT_PCM_24, frames, 96000);
  ASSERT_EQ(Add("mix.wav", 2), 0) << log->Text();
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_EQ(archiver->CountFiles(-1), 0);  // the list is emptied
  EXPECT_EQ(archiver->RestoredDataFlag(), 1);
  for (int channel = 0; channel < 2; channel++) {
    SCOPED_TRACE(channel);
    std::vector<Region const*> regions = Regions(controller->Song()->RegionList(2 + channel));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->StartSample().Sample(), kBias + 96000);
    EXPECT_EQ(regions[0]->Length().Sample(), frames);
    std::string const expected = SoxRaw(Path("mix.wav"), channel + 1, 24);
    ASSERT_EQ(expected.size(), static_cast<size_t>(frames) * 3);
    EXPECT_TRUE(RegionBytes(regions[0], 3) == expected);
  }
  EXPECT_STREQ(controller->Song()->TrackName(2), "mix");
  EXPECT_EQ(imports->made, 2);
}

// The boards' edit boundaries fall every 16 samples.
struct GridAudio : Audio {
  SampleNumber EditBoundary(SampleNumber s, int) const override {
    return SampleNumber(s.Sample() - s.Sample() % 16);
  }
};

// Two physical tracks to a logical one above 48 kHz, as on the boards.
struct TwoTrackAudio : Audio {
  int InterleaveFactor(unsigned long rate) const override { return rate > 48000 ? 2 : 1; }
};

// The import onto boards of the kind given.
template <class Kind>
class ImportOnBoardsTest : public ArchiverImportTest {
 protected:
  std::unique_ptr<Audio> Boards() override { return std::make_unique<Kind>(); }
};
using ArchiverImportGridTest = ImportOnBoardsTest<GridAudio>;
using ArchiverImport96kTest = ImportOnBoardsTest<TwoTrackAudio>;

TEST_F(ArchiverImportGridTest, OnAnEditGridTheFirstSampleStillLandsAtItsStamp) {
  Bwav("late.wav", 48000, 1, SF_FORMAT_PCM_16, 5000, 48005);
  ASSERT_EQ(Add("late.wav", 3), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Import: fill 10 bytes to buffer boundary")) << log->Text();
  std::vector<Region const*> regions = Regions(controller->Song()->RegionList(3));
  ASSERT_EQ(regions.size(), 1u);
  // The region begins on the boundary before the stamp; silence up to it.
  EXPECT_EQ(regions[0]->StartSample().Sample() % 16, 0);
  EXPECT_EQ(regions[0]->StartSample().Sample(), kBias + 48000);
  std::string const expected = std::string(10, '\0') + SoxRaw(Path("late.wav"), 1, 16);
  std::string const got = RegionBytes(regions[0], 2);
  // The region's length may stop at the last boundary of the file.
  EXPECT_GT(got.size(), expected.size() - 2 * 16);
  EXPECT_TRUE(got == expected.substr(0, got.size()));
}

TEST_F(ArchiverImportTest, PlainFilesOnOneTrackShareTheirAudioFile) {
  Sox("a.wav", "-r 48000 -b 16 -c 1", 1.5);
  Sox("b.wav", "-r 48000 -b 16 -c 1", 0.75);
  ASSERT_EQ(Add("a.wav", 0), 0);
  ASSERT_EQ(Add("b.wav", 0), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::vector<Region const*> regions = Regions(controller->Song()->RegionList(0));
  ASSERT_EQ(regions.size(), 1u);  // one run, one file
  EXPECT_EQ(imports->made, 1);
  EXPECT_EQ(regions[0]->StartSample().Sample(), kBias);
  std::string const expected = SoxRaw(Path("a.wav"), 1, 16) + SoxRaw(Path("b.wav"), 1, 16);
  EXPECT_EQ(regions[0]->Length().Sample(), static_cast<long long>(expected.size() / 2));
  EXPECT_TRUE(RegionBytes(regions[0], 2) == expected);
}

TEST_F(ArchiverImportTest, AFileLongerThanTheLargestFileSizeGoesIntoSeveralFiles) {
  // Files of 40 clusters on this volume: 20480 samples of 16 bits.
  Volume()->MaxFileSize(40 * bytes);
  size_t const perFile = 40 * bytes / 2;
  Sox("long.wav", "-r 48000 -b 16 -c 2", 1.0);
  ASSERT_EQ(Add("long.wav", 2), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_EQ(imports->made, 6);  // three on each track
  for (int channel = 0; channel < 2; channel++) {
    SCOPED_TRACE(channel);
    std::vector<Region const*> const regions = Regions(controller->Song()->RegionList(2 + channel));
    ASSERT_EQ(regions.size(), 3u);
    // Each file is entered where the one before it ends; the last holds
    // the rest.
    std::string all;
    std::set<std::string> files;
    for (size_t k = 0; k < regions.size(); k++) {
      SCOPED_TRACE(k);
      EXPECT_EQ(regions[k]->StartSample().Sample(), kBias + static_cast<long long>(k * perFile));
      EXPECT_EQ(regions[k]->Length().Sample(),
                static_cast<long long>(k < 2 ? perFile : 48000 - 2 * perFile));
      files.insert(Name(regions[k]->File().ID()));
      all += RegionBytes(regions[k], 2);
    }
    EXPECT_EQ(files.size(), 3u);
    EXPECT_TRUE(all == SoxRaw(Path("long.wav"), channel + 1, 16));
  }
}

TEST_F(ArchiverImportTest, AFilesNameIsLoggedAndNamesItsTrackInTheDisplayCodePage) {
  std::string const name = "Caf\xC3\xA9 \xC3\x96l\xC3\xA9.wav";  // UTF-8, as the host lists it
  auto shown = [](std::string const& utf8) {
    char out[1024];
    long length = sizeof out - 1;
    EXPECT_EQ(FileSystem::ConvertFromUTF8(utf8.c_str(), out, &length), 0);
    return std::string(out, static_cast<size_t>(std::max(length, 0L)));
  };
  std::string const path = shown("/boot/home/import/" + name);
  ASSERT_NE(path, "/boot/home/import/" + name);
  Sox(name, "-r 48000 -b 16 -c 1", 0.1);
  ASSERT_EQ(Add(name, 0), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Read from " + path + " rc 0")) << log->Text();
  EXPECT_FALSE(log->Has("Read from /boot/home/import/" + name)) << log->Text();
  std::string const track = shown(name);
  EXPECT_EQ(controller->Song()->TrackName(0), track.substr(0, track.rfind('.')));
}

TEST_F(ArchiverImportTest, AConvertedFileIsWithin90dBOfSoxsConversion) {
  Sox("cd.wav", "-r 44100 -b 16 -c 2", 2.0);
  ASSERT_EQ(Add("cd.wav", 4, 48000, 24), 0) << log->Text();
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_TRUE(log->Has("Resample Ratio     : 1.088435"));
  for (int channel = 0; channel < 2; channel++) {
    SCOPED_TRACE(channel);
    std::vector<Region const*> regions = Regions(controller->Song()->RegionList(4 + channel));
    ASSERT_EQ(regions.size(), 1u);
    std::string const got = RegionBytes(regions[0], 3);
    std::string const want = SoxRaw(Path("cd.wav"), channel + 1, 24, "rate -v 48000");
    ASSERT_GT(got.size(), 3u * 90000);
    ASSERT_GT(want.size(), 3u * 90000);
    auto sample = [](std::string const& s, size_t i) {
      int v =
          (static_cast<unsigned char>(s[3 * i]) | static_cast<unsigned char>(s[3 * i + 1]) << 8 |
           static_cast<signed char>(s[3 * i + 2]) << 16);
      return v / 8388608.0;
    };
    // The middle of the file: the filters' edges aside.
    double signal = 0, error = 0;
    for (size_t i = 4800; i < 86400; i++) {
      double const a = sample(got, i), b = sample(want, i);
      signal += b * b;
      error += (a - b) * (a - b);
    }
    double const db = 10 * std::log10(error / signal);
    EXPECT_LT(db, -90.0) << db;
  }
}

TEST_F(ArchiverImportTest, AFileThatDoesNotFitImportsNothing) {
  Sox("long.wav", "-r 48000 -b 16 -c 2", 20.0);
  ASSERT_EQ(Add("long.wav", 0), 0);
  // Leave less than the file needs beyond the recording reserve.
  long long const free =
      Volume()->FreeBytes() - static_cast<long long>(theQD6->ReservedDiskSpace()) * 1024;
  ASSERT_GT(free, 0);
  std::string const filler = temp + "/filler";
  std::ofstream(filler, std::ios::binary) << std::string(static_cast<size_t>(free - 1000000), 'x');
  ASSERT_TRUE(Tool("/usr/bin/mcopy", {"-i", image, filler, "::FILLER"}).Succeeded());
  Mount(image);
  files->volume = engine->volume;
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL);
  EXPECT_EQ(Regions(controller->Song()->RegionList(0)).size(), 0u);
  EXPECT_EQ(imports->made, 0);
  std::vector<std::string> const m = Messages();
  ASSERT_EQ(m.size(), 2u) << ::testing::PrintToString(m);
  EXPECT_EQ(m[0], "AUDIO DRIVE FULL|");
  EXPECT_NE(m[1].find(" XTRA REQ'D"), std::string::npos) << m[1];
}

TEST_F(ArchiverImport96kTest, A96kHzFileSpreadsItsFramesOverTwoPhysicalTracks) {
  long const frames = 2 * 96000 + 77;
  Bwav("hi.wav", 96000, 1, SF_FORMAT_PCM_24, frames, 96000);
  ASSERT_EQ(Add("hi.wav", 0, 96000, 24), 0) << log->Text();
  EXPECT_EQ(
      archiver->LookupFile(const_cast<char*>("hi.wav"), nullptr, nullptr)->StartSample().Sample(),
      48000);  // the stamp counts the samples of one physical track
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::string const all = SoxRaw(Path("hi.wav"), 1, 24);
  for (int v = 0; v < 2; v++) {
    SCOPED_TRACE(v);
    std::vector<Region const*> regions = Regions(controller->Song()->RegionList(v));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->StartSample().Sample(), kBias + 48000);
    std::string expected;
    for (size_t f = static_cast<size_t>(v); f < static_cast<size_t>(frames); f += 2)
      expected += all.substr(f * 3, 3);
    std::string const got = RegionBytes(regions[0], 3);
    // The odd frame count leaves the second track one sample short.
    ASSERT_GE(got.size(), expected.size() - (v == 1 ? 0 : 3));
    EXPECT_TRUE(got.substr(0, expected.size()) == expected.substr(0, got.size()));
  }
}

TEST_F(ArchiverImportTest, IntoTheClipboardEveryFileStartsAtZero) {
  controller->Prefs()->ImportDestination(1);
  Bwav("l.wav", 48000, 1, SF_FORMAT_PCM_16, 4000, 48000);
  Bwav("r.wav", 48000, 1, SF_FORMAT_PCM_16, 4000, 48000);
  Bwav("late.wav", 48000, 1, SF_FORMAT_PCM_16, 4000, 96000);
  ASSERT_EQ(Add("l.wav", 0), 0);
  ASSERT_EQ(Add("r.wav", 1), 0);
  // The clipboard takes one file a track.
  EXPECT_EQ(Add("late.wav", 1), ERR_TRACK_TAKEN);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  Clipboard* clip = controller->System()->Clip();
  // Entered at the song's zero, each list then begins at the crossfade lead-in.
  long long const leadIn = M_XfadeTime2Count(9999, 48000);
  for (int t = 0; t < 2; t++) {
    std::vector<Region const*> regions = Regions(clip->List(t));
    ASSERT_EQ(regions.size(), 1u) << t;
    EXPECT_EQ(regions[0]->StartSample().Sample(), kBias + leadIn);
    EXPECT_EQ(regions[0]->Length().Sample(), 4000);
  }
  EXPECT_EQ(Regions(controller->Song()->RegionList(0)).size(), 0u);
  // Both stamps agree: the clip keeps where they came from.
  EXPECT_EQ(archiver->ClipStart().Sample(), 48000);
  EXPECT_EQ(controller->System()->NPE()->FromStart().Sample(), kBias + 48000);

  // Files with different stamps leave the clip's origin unknown.
  ASSERT_EQ(Add("l.wav", 0), 0);
  ASSERT_EQ(Add("late.wav", 1), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_TRUE(archiver->ClipStart().IsInvalid());
  EXPECT_TRUE(log->Has("time stamp 000017700 differs from previous stamp 00000bb80"));
}

TEST_F(ArchiverImportTest, TheOverviewOfEveryClusterGoesToTheVolumesWaveformFile) {
  MORVU_grafixWaveFlag = 1;
  Sox("tone.wav", "-r 48000 -b 16 -c 1", 0.5);
  ASSERT_EQ(Add("tone.wav", 0), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  std::vector<Region const*> regions = Regions(controller->Song()->RegionList(0));
  ASSERT_EQ(regions.size(), 1u);
  std::vector<unsigned long> const chain = Chain(regions[0]->File().ID());
  ASSERT_GT(chain.size(), 10u);
  std::string const overview = Extract("WAVEFORM/WAVE00.RAW");
  ASSERT_NE(overview, "<none>") << log->Text();
  // One byte a cluster (1 KB clusters), at the cluster's place: a tone at
  // half scale shows in every cluster of the file.
  for (unsigned long c : chain) {
    ASSERT_LT(c, overview.size());
    EXPECT_GT(static_cast<unsigned char>(overview[c]), 100) << c;
  }
}

TEST_F(ArchiverImportTest, ATruncatedFileStopsTheImportWithWhatItHeldEntered) {
  Sox("whole.wav", "-r 48000 -b 16 -c 1", 1.0);
  std::string bytes;
  {
    std::ifstream in(Path("whole.wav"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string const audio = SoxRaw(Path("whole.wav"), 1, 16);
  // The data chunk still claims the whole second; 30001 bytes are gone.
  std::ofstream(Path("cut.wav"), std::ios::binary) << bytes.substr(0, bytes.size() - 30001);
  std::string const kept = audio.substr(0, audio.size() - 30001);
  ASSERT_EQ(Add("cut.wav", 1), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), ERR_FILE_READ);
  EXPECT_TRUE(log->Has("End-of-file: expecting")) << log->Text();
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "CAN'T READ FILE:|cut.wav         "), m.end())
      << ::testing::PrintToString(m);
  std::vector<Region const*> regions = Regions(controller->Song()->RegionList(1));
  ASSERT_EQ(regions.size(), 1u);
  // Whole samples of what the file held.
  EXPECT_EQ(regions[0]->Length().Sample(), static_cast<long long>(kept.size() / 2));
  EXPECT_TRUE(RegionBytes(regions[0], 2) == kept.substr(0, kept.size() / 2 * 2));
}

TEST_F(ArchiverImportTest, AProjectInUseIsLeftAndTheImportGoesToAFreeOne) {
  ProjectArray* projects = controller->System()->Projects();
  projects->GetProject(7)->Time(12345);
  int const expected = projects->NextFreeProject(-1);
  ASSERT_GT(expected, 0);
  ASSERT_NE(expected, 7);
  Sox("t.wav", "-r 48000 -b 16 -c 1", 0.1);
  ASSERT_EQ(Add("t.wav", 0), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), 0) << log->Text();
  EXPECT_EQ(archiver->SaveProjectNumber(), 7);
  EXPECT_EQ(archiver->ProjectNumber(), expected);
  EXPECT_EQ(controller->Prefs()->CurProject(), expected);
  EXPECT_EQ(Regions(controller->Song()->RegionList(0)).size(), 1u);

  // With every number in use there is nowhere to go.
  for (int n = 1; n < ProjectArray::kSlots; n++) projects->GetProject(n)->Time(1);
  ASSERT_EQ(Add("t.wav", 0), 0);
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), ERR_PROJECT_LOAD);
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "NO MORE PROJECTS|"), m.end())
      << ::testing::PrintToString(m);
}

TEST_F(ArchiverImportTest, ADiskThatFillsDuringTheImportStopsIt) {
  Sox("big.wav", "-r 48000 -b 16 -c 2", 3.0);
  Sox("next.wav", "-r 48000 -b 16 -c 1", 0.5);
  ASSERT_EQ(Add("big.wav", 0), 0);
  ASSERT_EQ(Add("next.wav", 6), 0);
  imports->fillAfterCheck = true;
  ASSERT_NO_FATAL_FAILURE(Import());
  EXPECT_EQ(archiver->ErrorCode(), ERR_DISK_FULL) << log->Text();
  std::vector<std::string> const m = Messages();
  EXPECT_NE(std::find(m.begin(), m.end(), "CANT IMPORT FILE|big.wav         "), m.end())
      << ::testing::PrintToString(m);
  // What was written before the disk filled is on the tracks; the files
  // after it are not imported, and the list is empty.
  std::vector<Region const*> regions = Regions(controller->Song()->RegionList(0));
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_GT(regions[0]->Length().Sample(), 0);
  EXPECT_LT(regions[0]->Length().Sample(), 3 * 48000);
  EXPECT_TRUE(RegionBytes(regions[0], 2) ==
              SoxRaw(Path("big.wav"), 1, 16).substr(0, RegionBytes(regions[0], 2).size()));
  EXPECT_EQ(Regions(controller->Song()->RegionList(6)).size(), 0u);
  EXPECT_EQ(archiver->CountFiles(-1), 0);
}

}  // namespace

}  // namespace archiver_import_test
