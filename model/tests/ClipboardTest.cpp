// The clipboard: its bookkeeping, undo exchanges, file-map walkers and the
// record "ClipState" with its track lists in both forms.
#include <gtest/gtest.h>

#include <string>

#include "ErrorCodes.h"
#include "model/FileMap.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Clipboard.h"
#include "tests/support/ModelFixture.h"

namespace clipboard_test {
namespace {

using modeltest::ModelTest;
using modeltest::PutWord;
using modeltest::TextFile;

// A list with one region per start given (biased starts, file id = start).
// One sample each, so that rising starts never overlap (the readers refuse
// overlapping regions).
RegionList* ListOf(std::initializer_list<long long> starts) {
  auto* list = new RegionList(10);
  for (long long s : starts)
    list->AddTail(new Region(SampleNumber(s).Bias(), FileID(static_cast<unsigned long>(s)),
                             SampleNumber(0), SampleNumber(1)),
                  1);
  return list;
}

// Region::GlobalCount is read at the start and compared after the later steps, so a leaked region
// shows up as a wrong count. The checks are relative to that first value because other regions may
// be alive already.
TEST(Clipboard, NewResetAndOwnership) {
  int const before = Region::GlobalCount();
  RegionList* refused = nullptr;
  {
    Clipboard clip;
    EXPECT_EQ(clip.SourceProjNum(), -1);
    EXPECT_EQ(clip.SourceSampleRate(), 0);
    EXPECT_EQ(clip.Length(), 0);
    EXPECT_TRUE(clip.TrackMask().IsZero());
    clip.List(4, ListOf({1, 2}));
    clip.List(47, ListOf({3}));
    clip.GroupList(7, 0, ListOf({4}));
    clip.SourceProjNum(12);
    clip.SourceSampleRate(96000);
    clip.SourceAudioFormat(2);
    clip.HasExtraXfadeData(1);
    clip.RefDelta(SampleNumber(33));
    EXPECT_EQ(clip.IsOwnedBy(12), 1);
    EXPECT_EQ(clip.IsOwnedBy(-1), 0);
    // Track 4 is bit 4 of the first word, 0x10. Track 47 is bit 47 - 24 = 23 of the second,
    // 0x800000. The group list of track 0 adds no bit.
    EXPECT_EQ(clip.TrackMask(), (ChannelMaskTemplate<PhysicalChannelMaskType>(0x10, 0x800000)));
    EXPECT_EQ(Region::GlobalCount(), before + 4);

    clip.Reset(SampleNumber(500));
    EXPECT_EQ(Region::GlobalCount(), before);  // every list and region deleted
    EXPECT_EQ(clip.List(4), nullptr);
    EXPECT_EQ(clip.GroupList(7, 0), nullptr);
    EXPECT_EQ(clip.Length(), 500);
    EXPECT_EQ(clip.RefDelta(), 0);
    EXPECT_EQ(clip.SourceProjNum(), -1);
    EXPECT_EQ(clip.SourceSampleRate(), 0);
    EXPECT_EQ(clip.SourceAudioFormat(), 0);
    // Reset puts the source fields back to their starting values but leaves this flag as it was
    // set.
    EXPECT_EQ(clip.HasExtraXfadeData(), 1);

    clip.List(1, ListOf({9}));
    refused = ListOf({9});
    clip.List(48, refused);  // outside: not stored (and so ours to free)
    EXPECT_EQ(clip.List(48), nullptr);
  }
  EXPECT_EQ(Region::GlobalCount(), before + 1);  // the list refused at 48 only
  refused->DestroyAll();
  delete refused;
  EXPECT_EQ(Region::GlobalCount(), before);
}

// SaveUndo copies the lists, SwapUndo exchanges them with another clipboard, and GetUndo takes
// them away from its argument. The steps build on each other: what other holds after the swap is
// what taker receives.
TEST_F(ModelTest, ClipboardUndoExchanges) {
  Clipboard clip;
  clip.List(2, ListOf({10}));
  clip.GroupList(1, 5, ListOf({20}));
  clip.Length(SampleNumber(1000));
  clip.SourceProjNum(4);
  clip.HasExtraXfadeData(1);

  Clipboard copy;
  clip.SaveUndo(&copy);
  ASSERT_NE(copy.List(2), nullptr);
  EXPECT_NE(copy.List(2), clip.List(2));  // a copy of its own
  EXPECT_EQ(copy.List(2)->GetHead()->StartSample(), clip.List(2)->GetHead()->StartSample());
  ASSERT_NE(copy.GroupList(1, 5), nullptr);
  EXPECT_EQ(copy.Length(), 1000);
  EXPECT_EQ(copy.SourceProjNum(), 4);
  // The flag is 1 in clip, so a 0 here shows that SaveUndo does not carry it over.
  EXPECT_EQ(copy.HasExtraXfadeData(), 0);

  Clipboard other;
  other.List(7, ListOf({30}));
  other.SourceProjNum(9);
  // The pointer is kept so that the checks below can tell a list that changed hands from a copy
  // with equal contents.
  RegionList* const mine = clip.List(2);
  clip.SwapUndo(&other);
  EXPECT_EQ(other.List(2), mine);
  EXPECT_EQ(clip.List(2), nullptr);
  ASSERT_NE(clip.List(7), nullptr);
  EXPECT_EQ(clip.SourceProjNum(), 9);
  EXPECT_EQ(other.SourceProjNum(), 4);
  EXPECT_EQ(clip.HasExtraXfadeData(), 1);  // not exchanged

  Clipboard taker;
  taker.GetUndo(&other);
  EXPECT_EQ(taker.List(2), mine);
  EXPECT_EQ(other.List(2), nullptr);
  EXPECT_EQ(taker.SourceProjNum(), 4);

  // Each call with a null clipboard logs its own message and leaves this clipboard's lists alone,
  // which the list still on track 7 shows.
  clip.SwapUndo(nullptr);
  clip.SaveUndo(nullptr);
  clip.GetUndo(nullptr);
  EXPECT_TRUE(log->Has("Can't swap null clipboard"));
  EXPECT_TRUE(log->Has("Undo clipboard is not defined"));
  EXPECT_TRUE(log->Has("Can't get null clipboard"));
  ASSERT_NE(clip.List(7), nullptr);
}

TEST(Clipboard, WalkersVisitTrackAndGroupLists) {
  Clipboard clip;
  // ListOf uses the start as the file id, so these lists refer to files 0x30 and 0x640, and the
  // walkers can be asked for them by number.
  clip.List(3, ListOf({0x30}));
  clip.GroupList(6, 40, ListOf({0x640}));
  EXPECT_EQ(clip.IsFileUsed(FileID(0x30)), 1);
  EXPECT_EQ(clip.IsFileUsed(FileID(0x640)), 1);
  EXPECT_EQ(clip.IsFileUsed(FileID(0x31)), 0);

  FileMap map;
  EXPECT_EQ(clip.Map(&map, 48, 0), 0);
  EXPECT_EQ(map.LocalTrack(), 40);  // the group lists come after the track lists
  FileMap narrow;
  EXPECT_EQ(clip.Map(&narrow, 8, 0), 0);
  EXPECT_EQ(narrow.LocalTrack(), 3);  // the group list of track 40 is outside the range
}

TEST_F(ModelTest, ClipboardOnlyTheFiledRangeIsWritten) {
  Clipboard clip;
  // Track 30 lies past the 24 tracks from 0 that Export is asked for, so both mask words come out
  // zero and no region list follows.
  clip.List(30, ListOf({1}));
  ASSERT_EQ(
      (Save<TextFileStream>("CLIP.TXT", 295, [&](FileStream* s) { return clip.Export(s, 24, 0); })),
      0);
  std::string const text = HostFile("CLIP.TXT");
  EXPECT_NE(text.find("ClipMask=00000000\r\nClipMaskHigh=00000000\r\nEND=ClipState"),
            std::string::npos);
  EXPECT_EQ(text.find("RegionList"), std::string::npos);
}

TEST_F(ModelTest, ClipboardTextRangeMovesTracks) {
  Clipboard clip;
  // Four tracks from 2 are filed, that is 2 to 5, and each is numbered from the start of the
  // range. Track 2 becomes bit 0 and track 5 bit 3, which gives the mask 9; read back from 10 they
  // land on tracks 10 and 13, mask 0x2400.
  clip.List(2, ListOf({200, 201}));
  clip.List(5, ListOf({500}));
  clip.List(7, ListOf({700}));  // outside the range
  clip.GroupList(0, 2, ListOf({9}));
  // The length needs more than 32 bits, so its text form takes two keys: low word 23456789, high
  // word 00000001.
  clip.Length(SampleNumber(0x123456789LL));
  clip.RefDelta(SampleNumber(44));
  clip.SourceProjNum(3);
  clip.SourceSampleRate(48000);
  clip.SourceAudioFormat(2);
  ASSERT_EQ(
      (Save<TextFileStream>("CLIP.TXT", 295, [&](FileStream* s) { return clip.Export(s, 4, 2); })),
      0);
  std::string const text = HostFile("CLIP.TXT");
  EXPECT_NE(text.find("BEGIN=ClipState\r\nClipLength=23456789\r\nClipLengthHigh=00000001\r\n"
                      "RefDelta=0000002c\r\nSourceProjNum=00000003\r\n"),
            std::string::npos);
  EXPECT_NE(text.find("ClipMask=00000009\r\n"), std::string::npos);
  // The two filed lists have different counts, so the place of each count shows that the lists are
  // written in rising track order.
  size_t const first = text.find("RegionCount=00000002");
  size_t const second = text.find("RegionCount=00000001");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(second, std::string::npos);
  EXPECT_LT(first, second);

  Clipboard back;
  back.List(0, ListOf({1}));
  ASSERT_EQ((Load<TextFileStream>("CLIP.TXT", 295,
                                  [&](FileStream* s) { return back.Import(s, 4, 10, -1); })),
            0);
  EXPECT_EQ(back.List(0), nullptr);  // reading starts from an empty clipboard
  ASSERT_NE(back.List(10), nullptr);
  ASSERT_NE(back.List(13), nullptr);
  EXPECT_EQ(back.TrackMask(), (ChannelMaskTemplate<PhysicalChannelMaskType>(0x2400, 0)));
  EXPECT_EQ(back.List(10)->GetCount(), 2);
  EXPECT_EQ(back.List(10)->GetTail()->StartSample(), SampleNumber(201).Bias());
  EXPECT_EQ(back.List(13)->GetHead()->File().ID(), 500u);
  EXPECT_EQ(back.Length(), 0x123456789LL);
  EXPECT_EQ(back.RefDelta(), 44);
  EXPECT_EQ(back.SourceAudioFormat(), 2);
  EXPECT_EQ(back.GroupList(0, 2), nullptr);  // never filed
}

TEST_F(ModelTest, ClipboardBinaryRoundTripWithGroup) {
  Clipboard clip;
  clip.List(0, ListOf({-5, 7}));
  clip.List(23, ListOf({0x7FFFFFFFFLL}));
  clip.Length(SampleNumber(-3));
  ASSERT_EQ((Save<BinaryFileStream>("CLIP.BIN", 295,
                                    [&](FileStream* s) { return clip.Write(s, 24, 0); })),
            0);
  Clipboard back;
  ASSERT_EQ((Load<BinaryFileStream>("CLIP.BIN", 295,
                                    [&](FileStream* s) {
                                      // The samples were written in 64 bits, so the stream is told
                                      // so before Read; the file of version 288 in the next test
                                      // is read without this and takes 32 bits.
                                      s->Sample64Flag(1);
                                      return back.Read(s, 257, 24, 0, 2);
                                    })),
            0);
  ASSERT_NE(back.List(0), nullptr);
  ASSERT_NE(back.List(23), nullptr);
  EXPECT_EQ(back.List(0)->GetHead()->StartSample(), SampleNumber(-5).Bias());
  EXPECT_EQ(back.List(23)->GetHead()->StartSample(), SampleNumber(0x7FFFFFFFFLL).Bias());
  EXPECT_EQ(back.List(0)->GetHead()->File().GroupID(), 2u);  // the group forced on every region
  EXPECT_EQ(back.Length(), -3);
}

// Files before version 289 hold 32-bit samples and the mask's word of
// tracks 24-47 first.
TEST_F(ModelTest, ClipboardBinaryOfVersion288) {
  std::string file;
  PutWord(&file, 288);
  PutWord(&file, 0x40);  // ClipLength, 32 bits
  PutWord(&file, 0);     // RefDelta
  PutWord(&file, 5);     // SourceProjNum
  for (int i = 0; i < 5; i++) PutWord(&file, 0);
  // Bit 0 of this word is track 24, and bit 2 of the next is track 2. The reader has to exchange
  // the words, so the mask read is 0x4 in the first and 0x1 in the second.
  PutWord(&file, 0x000001);                                // tracks 24-47
  PutWord(&file, 0x000004);                                // tracks 0-23
  // One bit is set in each mask word, so two lists follow, each no more than a count of zero.
  for (int list = 0; list < 2; list++) PutWord(&file, 0);  // format 256: a count, no mask
  PutHostFile("CLIP.BIN", file);
  Clipboard back;
  ASSERT_EQ((Load<BinaryFileStream>("CLIP.BIN", 295,
                                    [&](FileStream* s) { return back.Read(s, 256, 48, 0, -1); })),
            0);
  EXPECT_EQ(back.TrackMask(), (ChannelMaskTemplate<PhysicalChannelMaskType>(0x4, 0x1)));
  EXPECT_EQ(back.Length(), 0x40);
  EXPECT_EQ(back.SourceProjNum(), 5);
}

TEST_F(ModelTest, ClipboardMissingKeysTakeTheReadersDefaults) {
  PutHostFile("CLIP.TXT",
              TextFile(295, {"", "BEGIN=ClipState", "ClipLength=00000010", "END=ClipState"}));
  Clipboard back;
  // The rate is set beforehand to show that a missing key overwrites the field with 0 rather than
  // leaving it alone.
  back.SourceSampleRate(44100);
  ASSERT_EQ((Load<TextFileStream>("CLIP.TXT", 295,
                                  [&](FileStream* s) { return back.Import(s, 24, 0, -1); })),
            0);
  EXPECT_EQ(back.SourceProjNum(), 0);  // not -1
  EXPECT_EQ(back.SourceSampleRate(), 0);
  EXPECT_EQ(back.Length(), 0x10);
  EXPECT_TRUE(back.TrackMask().IsZero());
}

TEST_F(ModelTest, ClipboardFileEndingInsideAListKeepsWhatWasRead) {
  Clipboard clip;
  clip.List(1, ListOf({1}));
  // Track 2 is written after track 1, so the bytes cut from the end fall in its list, and the list
  // of track 1 is still whole.
  clip.List(2, ListOf({2, 3}));
  ASSERT_EQ((Save<BinaryFileStream>("CLIP.BIN", 295,
                                    [&](FileStream* s) { return clip.Write(s, 24, 0); })),
            0);
  std::string file = HostFile("CLIP.BIN");
  file.resize(file.size() - 10);
  PutHostFile("CLIP.BIN", file);
  Clipboard back;
  EXPECT_EQ((Load<BinaryFileStream>("CLIP.BIN", 295,
                                    [&](FileStream* s) {
                                      s->Sample64Flag(1);
                                      return back.Read(s, 257, 24, 0, -1);
                                    })),
            ERR_END_OF_FILE);
  ASSERT_NE(back.List(1), nullptr);
  EXPECT_EQ(back.List(1)->GetCount(), 1);
  // Just the first region is checked here; the test leaves open whether the region that was cut
  // stays in the list.
  ASSERT_NE(back.List(2), nullptr);
  EXPECT_EQ(back.List(2)->GetHead()->StartSample(), SampleNumber(2).Bias());
}

}  // namespace

}  // namespace clipboard_test
