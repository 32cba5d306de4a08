// The import file list: where AddFile places files (by name, by a fixed
// track, after or beside the files already listed), what it refuses and
// how a refusal leaves the list, the converted lengths and start times,
// and the shared rate and word-length queries.
#include <gtest/gtest.h>

#include "ErrorCodes.h"
#include "tests/support/ImportFixture.h"

namespace archiver_import_list_test {
namespace {

using namespace importtest;

class ArchiverImportListTest : public ImportTest {
 protected:
  void SetUp() override {
    ImportTest::SetUp();
    QD6::Create();
    Make();
  }
  void TearDown() override {
    if (archiver) archiver->DelFile(nullptr, 1);
    ImportTest::TearDown();
    QD6::Quit();
  }
  // "name@start-end" of each record of list i.
  std::string List(int i) {
    std::string out;
    CDList<CImportFileData>* l = archiver->ImportFileList(i);
    for (CImportFileData* r = l->peekHead(); r != nullptr; r = l->next(r))
      out += std::string(out.empty() ? "" : " ") + r->FileName() + "@" +
             std::to_string(r->StartSample().Sample()) + "-" +
             std::to_string(r->EndSample().Sample());
    return out;
  }
  int AddAt(std::string const& name, int track) { return Add(name, &track); }
};

TEST_F(ArchiverImportListTest, PlainFilesGoToTheTrackTheirNameAsksForOrFollowOnAFixedTrack) {
  ASSERT_TRUE(Sox("T05 take.wav", "-r 48000 -b 16 -c 1", 1000));
  ASSERT_TRUE(Sox("t05 second.wav", "-r 48000 -b 16 -c 1", 500));
  ASSERT_TRUE(Sox("other.wav", "-r 48000 -b 16 -c 2", 300));
  int track = -1;
  ASSERT_EQ(Add("T05 take.wav", &track), 0) << log.Text();
  EXPECT_EQ(track, 4);
  EXPECT_EQ(List(4), "T05 take.wav@0-999");
  // Track 5's list holds a file already: the next track.
  track = -1;
  ASSERT_EQ(Add("t05 second.wav", &track), 0);
  EXPECT_EQ(track, 5);
  // No prefix: the search starts at track 0; a stereo file fills two lists.
  track = -1;
  ASSERT_EQ(Add("other.wav", &track), 0);
  EXPECT_EQ(track, 0);
  EXPECT_EQ(List(0), "other.wav@0-299");
  EXPECT_EQ(List(1), "other.wav@0-299");
  EXPECT_EQ(archiver->ArchiveTracks().Mask(0), 0x33u);
  EXPECT_EQ(archiver->CountFiles(-1), 4);

  // Given one fixed track, plain files are laid end to end.
  // Listed already: only updated, with its own start track.
  track = 5;
  EXPECT_EQ(Add("t05 second.wav", &track, 48000, 24), 0);
  EXPECT_EQ(track, 5);
  EXPECT_EQ(List(5), "t05 second.wav@0-499");
  EXPECT_EQ(archiver->ImportFileList(5)->peekHead()->TargetBitsPerSample(), 24);
  EXPECT_EQ(archiver->CountFiles(5), 1);
  ASSERT_TRUE(Sox("a.wav", "-r 48000 -b 16 -c 1", 100));
  ASSERT_TRUE(Sox("b.wav", "-r 48000 -b 16 -c 1", 50));
  EXPECT_EQ(AddAt("a.wav", 12), 0);
  EXPECT_EQ(AddAt("b.wav", 12), 0);
  EXPECT_EQ(List(12), "a.wav@0-99 b.wav@100-149");

  EXPECT_EQ(archiver->DelFile(const_cast<char*>("other.wav"), 0), 1);
  EXPECT_EQ(archiver->DelFile(const_cast<char*>("other.wav"), 0), 0);
  EXPECT_EQ(archiver->ArchiveTracks().Mask(0), 0x1030u);
  int where = -1;
  SampleNumber start(-5);
  ASSERT_NE(archiver->LookupFile(const_cast<char*>("b.wav"), &where, &start), nullptr);
  EXPECT_EQ(where, 12);
  EXPECT_EQ(start.Sample(), 100);
}

TEST_F(ArchiverImportListTest, BroadcastFilesShareATrackUnlessTheyOverlap) {
  Bwav("one.wav", 48000, 1, SF_FORMAT_PCM_24, 1000, 48000);
  Bwav("two.wav", 48000, 1, SF_FORMAT_PCM_24, 1000, 49000);    // right after one
  Bwav("three.wav", 48000, 1, SF_FORMAT_PCM_24, 1000, 49999);  // overlaps two by one sample
  Bwav("wide.wav", 48000, 2, SF_FORMAT_PCM_24, 10, 0);
  EXPECT_EQ(AddAt("one.wav", 3), 0);
  EXPECT_EQ(AddAt("two.wav", 3), 0);
  std::string const before = List(3);
  EXPECT_EQ(AddAt("three.wav", 3), ERR_AUDIO_OVERLAPS);
  EXPECT_EQ(List(3), before);
  EXPECT_TRUE(log.Has("Import: track 04: three.wav (00000c34f-00000c736) overlaps two.wav"));
  // An automatic choice moves on to the next free track.
  int track = 3;
  track = -1;
  ASSERT_TRUE(std::filesystem::copy_file(Path("three.wav"), Path("T04 three.wav")));
  EXPECT_EQ(Add("T04 three.wav", &track), 0);
  EXPECT_EQ(track, 4);
  // A stereo file whose second track holds a mono file, and one past the last track.
  EXPECT_EQ(AddAt("wide.wav", 2), ERR_TRACK_TAKEN);
  EXPECT_EQ(AddAt("wide.wav", 23), ERR_BAD_TRACK_RANGE);
  EXPECT_EQ(List(2), "");
  EXPECT_EQ(archiver->CountFiles(-1), 3);
}

TEST_F(ArchiverImportListTest, TimeStampsMustStayWithin24Hours) {
  long long const limit = 48000LL * 86400;
  struct Case {
    char const* what;
    long long reference;
    int status;
    char const* line;
  } const cases[] = {
      {"last sample at 24 hours", limit - 99, 0, nullptr},
      {"one sample later", limit - 98, ERR_BAD_TIME_STAMP, "+ length 64 beyond 24 hours"},
      {"stamp beyond 24 hours", limit + 1, ERR_BAD_TIME_STAMP, "bwav time stamp"},
  };
  int n = 0;
  for (Case const& c : cases) {
    SCOPED_TRACE(c.what);
    std::string const name = "stamp" + std::to_string(n) + ".wav";
    Bwav(name, 48000, 1, SF_FORMAT_PCM_16, 100, static_cast<unsigned long long>(c.reference));
    log.Clear();
    EXPECT_EQ(AddAt(name, n++), c.status);
    if (c.line != nullptr) {
      EXPECT_TRUE(log.Has(c.line)) << log.Text();
    }
  }
  EXPECT_EQ(archiver->CountFiles(-1), 1);
}

TEST_F(ArchiverImportListTest, TargetsConvertLengthAndStartAndAreSharedOrNot) {
  EXPECT_EQ(archiver->GetTargetSampleRate(), 0);
  EXPECT_EQ(archiver->GetFileSampleRate(), -1);
  Bwav("cd.wav", 44100, 2, SF_FORMAT_PCM_16, 44100, 44100);
  ASSERT_TRUE(Sox("hi.wav", "-r 96000 -b 24 -c 1", 960));
  int track = 0;
  ASSERT_EQ(Add("cd.wav", &track, 48000, 24), 0) << log.Text();
  CImportFileData const* r = archiver->LookupFile(const_cast<char*>("cd.wav"), nullptr, nullptr);
  ASSERT_NE(r, nullptr);
  // 176400 bytes x 48000/44100 x 24/16, cut to whole 24-bit stereo frames.
  EXPECT_EQ(r->DataLength(), 288000ul);
  EXPECT_EQ(r->StartSample().Sample(), 48000);
  EXPECT_EQ(r->EndSample().Sample(), 48000 + 48000 - 1);
  EXPECT_EQ(archiver->GetReformatFileCount(), 2);  // one record on each of its tracks
  track = 5;
  ASSERT_EQ(Add("hi.wav", &track), 0);
  EXPECT_EQ(archiver->GetFileSampleRate(), -1);
  EXPECT_EQ(archiver->GetFileBitsPerSample(), -1);
  EXPECT_EQ(archiver->GetTargetSampleRate(), 0);
  EXPECT_EQ(archiver->GetTargetBitsPerSample(), 24);
  archiver->SetTargetSampleRate(48000);
  EXPECT_EQ(archiver->GetTargetSampleRate(), 48000);
  EXPECT_EQ(archiver->GetReformatFileCount(), 3);
}

}  // namespace

}  // namespace archiver_import_list_test
