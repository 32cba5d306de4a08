// Songs for the song tests: a song with every kind of content, a field by
// field comparison of two songs, and project files laid out by hand the way
// each older version wrote them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "model/NPEData.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "file/filelib/records/FileStream.h"
#include "model/Clipboard.h"
#include "model/LocatePoint.h"
#include "model/Song.h"

namespace songtest {

// Fills a Song with known contents, checks two songs against one another with gtest expectations,
// and writes a song's fields to a FileStream in the layout of a given version number. A typical
// path is Fill, then a write and a read into a second song, then the ExpectSame helpers on the
// pair. WriteOldSong drives OldLayout, which keeps the version and the first failed write, so the
// order of its calls is the file format. Song positions are held with kBias added, while start
// times, region starts and points go to the file with the bias taken off.
constexpr long long kBias = SampleNumber::kBias;

inline Region* AddRegion(RegionList* list, long long start, unsigned long file, long long offset,
                         long long length) {
  // Only the start gets the bias; the file offset and the length are plain sample counts. Callers
  // therefore pass a start counted from zero.
  Region* r = new Region(SampleNumber(start + kBias), FileID(file), SampleNumber(offset),
                         SampleNumber(length));
  list->AddTail(r, 1);
  // The list already holds this region, so the returned pointer is for further changes, not for a
  // second insertion.
  return r;
}

inline RegionList* NewList() { return new RegionList(10); }

// Every setter, on tracks first to first+count-1: names, slips, one or two
// regions a track, points (user and reserved), two undo levels (a MOVE and
// a CUT with its clipboard) and notes.
inline void Fill(Song* s, int count = 24, int first = 0) {
  s->Name("ROUNDTRIP SONG");
  s->Reel("REEL7");
  s->Version("V2");
  // 172800000 samples are one hour at 48 kHz and half an hour at the 96000 set next. The unbiased
  // value still fits the 32-bit sample fields of the narrow layouts.
  s->StartTime(SampleNumber(kBias + 172800000LL));
  s->SampleRate(96000);
  // A negative value shows whether the sign survives: a 32-bit field holds -4800 as 0xFFFFED40,
  // which a reader must sign-extend.
  s->SyncOffset(SampleNumber(-4800));
  s->SyncSignFlag(1);
  s->PosSource(3);
  s->SmpteRate(2);
  s->VariSpeedFlag(1);
  s->VariSpeedFactor(-37);
  s->PreRollFlag(1);
  s->PreRoll(5);
  s->PostRoll(7);
  s->AudioFormat(2);
  s->DisplayMode(3);
  s->WaveFormFlag(1);
  s->WaveNoiseFloor(9);
  s->DamselModeUsed(0xABCD);
  s->FileFlattenMungeRatio(100);
  s->TheatreModeAction(0x11);
  for (int n = 0; n < Song::kRoutes; n++) {
    // The two tables differ, so a reader that swaps them is caught. Route 1, for example, gets
    // input 22 and output 5.
    s->InputRouting(n, 23 - n);
    s->OutputRouting(n, (n * 5) % 24);
  }
  // Four neighbouring fields get four different values, so an exchange of two of them fails in
  // ExpectSameSettings.
  s->DigitalInLeft(4);
  s->DigitalInRight(5);
  s->DigitalOutLeft(6);
  s->DigitalOutRight(7);
  s->DigitalInAllTracksFlag(0);
  s->DigitalInTracksPref(ChannelMaskTemplate<LogicalChannelMaskType>(0x00F00F, 0x000003));
  s->EightBusMode(1);
  s->StartMarkOffset(0xF0000);
  s->EndCount(12345);
  s->BeatsPerTenMinutes(900);
  s->BeatsPerBar(3);
  s->BeatsPerWholeNote(8);
  // Values are derived from the track number, so a list that lands on the wrong track is noticed.
  // Track 3 gets slip 103, a region at 3000 of length 503 from file 0x01000003 at offset 192, and,
  // as 3 divides by 3, a second one at 3800 of length 99. The first ends at 3503, so the two don't
  // overlap.
  for (int i = 0; i < count; i++) {
    int const t = first + i;
    std::string const name = "TRACK " + std::to_string(t);
    s->TrackName(t, name.c_str());
    s->SlipSample(t, 100 + t);
    AddRegion(s->RegionList(t), 1000 * t, 0x01000000 + t, 64 * t, 500 + t);
    if (t % 3 == 0) AddRegion(s->RegionList(t), 1000 * t + 800, 0x01000100 + t, 0, 99);
  }
  // Only the first track carries the flag, so ExpectSameLists sees both states of it when count is
  // above 1.
  s->RegionList(first)->ContainsEdits(1);
  // The points are added out of time order, 48000 before 16. ExpectSamePoints compares by index,
  // so both songs must end up with the same order.
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 48000), 2, "VERSE"));
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 16), 1, "INTRO"));
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 96000), -1, Song::ReservedName(-1)));
  // This offset needs more than 32 bits. OldLayout::Int keeps the low 32, so a layout before 289
  // would store this point at 0; a song meant for those versions needs smaller offsets.
  s->AddPoint(new LocatePoint(SampleNumber(kBias + 0x100000000LL), 108, "LAST"));

  s->UndoDimension(10);
  s->UndoLevel(1);
  s->UndoOperation(0, 5);  // MOVE
  s->UndoCurSample(0, SampleNumber(kBias + 777));
  // The list has to be installed before the next line can fetch it and add a region. Track first+1
  // lies within the filled range only if count is at least 2.
  s->UndoList(0, first + 1, NewList());
  AddRegion(s->UndoList(0, first + 1), 10, 0x02000001, 0, 40);
  s->UndoNPE(0)->EditXfadeTime(17);
  s->UndoOperation(1, 2);  // CUT
  s->UndoCurSample(1, SampleNumber(kBias + 888));
  s->UndoList(1, first + count - 1, NewList());
  AddRegion(s->UndoList(1, first + count - 1), 20, 0x02000002, 8, 50);
  s->UndoNPE(1)->PlayXfadeTime(9);
  // The pointer is used unchecked, so slot 1 must have its clipboard by now. Slot 0 holds a MOVE
  // and gets none here, which leaves one level with a clipboard and one without.
  Clipboard* clip = s->UndoClip(1);
  clip->Length(SampleNumber(4800));
  clip->RefDelta(SampleNumber(12));
  clip->SourceProjNum(4);
  clip->SourceSampleRate(44100);
  clip->SourceAudioFormat(2);
  clip->HasExtraXfadeData(1);
  clip->List(first, NewList());
  AddRegion(clip->List(first), 0, 0x02000003, 0, 4800);

  s->ProjNotes(0, "FIRST LINE");
  s->ProjNotes(4, "FIFTH");
  s->ProjNotes(98, "LAST LINE");
  s->TrackNotes(0, "KICK");
  s->TrackNotes(47, "VOX DOUBLE");
  s->TrackNotes(95, "END");
}

inline void ExpectSameLists(RegionList const* a, RegionList const* b, std::string const& what) {
  // Both lists may be missing, but not just one. A failed ASSERT leaves only this helper; the
  // caller goes on with its next track.
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a == nullptr) return;
  // This has to stop the helper on a difference, because the loop below uses a's count to index b
  // as well.
  ASSERT_EQ(a->GetCount(), b->GetCount()) << what;
  EXPECT_EQ(a->ContainsEdits(), b->ContainsEdits()) << what;
  for (int i = 0; i < a->GetCount(); i++) {
    Region const* x = a->GetAt(i);
    Region const* y = b->GetAt(i);
    EXPECT_EQ(x->StartSample().Sample(), y->StartSample().Sample()) << what << " region " << i;
    EXPECT_EQ(x->File().ID(), y->File().ID()) << what << " region " << i;
    EXPECT_EQ(x->FileOffset().Sample(), y->FileOffset().Sample()) << what << " region " << i;
    EXPECT_EQ(x->Length().Sample(), y->Length().Sample()) << what << " region " << i;
  }
}

// Tracks first to first+count-1 of a against tracks to to to+count-1 of b.
inline void ExpectSameTracks(Song const& a, Song const& b, int count, int first, int to) {
  for (int i = 0; i < count; i++) {
    // Failure messages carry a's track number. With first 0 and to 24, "track 3" means a's track 3
    // against b's track 27.
    std::string const what = "track " + std::to_string(first + i);
    EXPECT_STREQ(a.TrackName(first + i), b.TrackName(to + i)) << what;
    EXPECT_EQ(a.SlipSample(first + i), b.SlipSample(to + i)) << what;
    ExpectSameLists(a.RegionList(first + i), b.RegionList(to + i), what);
  }
}

inline void ExpectSameSettings(Song const& a, Song const& b) {
  EXPECT_STREQ(a.Name(), b.Name());
  // The string comparison above ends at the terminator. This one covers the whole buffer, so
  // leftover bytes behind a shorter name count as a difference too.
  EXPECT_EQ(0, std::memcmp(a.Name(), b.Name(), Song::kNameSize));
  EXPECT_EQ(0, std::memcmp(a.Reel(), b.Reel(), Song::kReelSize));
  EXPECT_EQ(0, std::memcmp(a.Version(), b.Version(), Song::kVersionSize));
  EXPECT_EQ(a.StartTime().Sample(), b.StartTime().Sample());
  EXPECT_EQ(a.SampleRate(), b.SampleRate());
  EXPECT_EQ(a.SyncOffset().Sample(), b.SyncOffset().Sample());
  EXPECT_EQ(a.SyncSignFlag(), b.SyncSignFlag());
  EXPECT_EQ(a.SlaveSync(), b.SlaveSync());
  EXPECT_EQ(a.PosSource(), b.PosSource());
  EXPECT_EQ(a.SmpteRate(), b.SmpteRate());
  EXPECT_EQ(a.VideoRef(), b.VideoRef());
  EXPECT_EQ(a.FreewheelFrames(), b.FreewheelFrames());
  EXPECT_EQ(a.VariSpeedFlag(), b.VariSpeedFlag());
  EXPECT_EQ(a.VariSpeedFactor(), b.VariSpeedFactor());
  EXPECT_EQ(a.PreRollFlag(), b.PreRollFlag());
  EXPECT_EQ(a.PreRoll(), b.PreRoll());
  EXPECT_EQ(a.PostRoll(), b.PostRoll());
  EXPECT_EQ(a.BiphaseRate(), b.BiphaseRate());
  EXPECT_EQ(a.BiphaseBus(), b.BiphaseBus());
  EXPECT_EQ(a.AudioFormat(), b.AudioFormat());
  EXPECT_EQ(a.DisplayMode(), b.DisplayMode());
  EXPECT_EQ(a.WaveFormFlag(), b.WaveFormFlag());
  EXPECT_EQ(a.WaveNoiseFloor(), b.WaveNoiseFloor());
  EXPECT_EQ(a.DamselModeUsed(), b.DamselModeUsed());
  EXPECT_EQ(a.FileFlattenMungeRatio(), b.FileFlattenMungeRatio());
  EXPECT_EQ(a.TheatreModeAction(), b.TheatreModeAction());
  for (int n = 0; n < Song::kRoutes; n++) {
    EXPECT_EQ(a.InputRouting(n), b.InputRouting(n)) << n;
    EXPECT_EQ(a.OutputRouting(n), b.OutputRouting(n)) << n;
  }
  EXPECT_EQ(a.DigitalInLeft(), b.DigitalInLeft());
  EXPECT_EQ(a.DigitalInRight(), b.DigitalInRight());
  EXPECT_EQ(a.DigitalOutLeft(), b.DigitalOutLeft());
  EXPECT_EQ(a.DigitalOutRight(), b.DigitalOutRight());
  EXPECT_EQ(a.DigitalInAllTracksFlag(), b.DigitalInAllTracksFlag());
  EXPECT_TRUE(a.DigitalInTracksPref() == b.DigitalInTracksPref());
  EXPECT_EQ(a.EightBusMode(), b.EightBusMode());
  EXPECT_EQ(a.StartMarkOffset(), b.StartMarkOffset());
  EXPECT_EQ(a.EndCount(), b.EndCount());
  EXPECT_EQ(a.BeatsPerTenMinutes(), b.BeatsPerTenMinutes());
  EXPECT_EQ(a.BeatsPerBar(), b.BeatsPerBar());
  EXPECT_EQ(a.BeatsPerWholeNote(), b.BeatsPerWholeNote());
  EXPECT_EQ(a.UndoFormat(), b.UndoFormat());
}

inline void ExpectSamePoints(Song const& a, Song const& b) {
  // The count must agree before the loop, which takes a's count as the limit for both songs.
  ASSERT_EQ(a.NumPoints(), b.NumPoints());
  for (int i = 0; i < a.NumPoints(); i++) {
    LocatePoint const* p = a.Index2Point(i);
    LocatePoint const* q = b.Index2Point(i);
    EXPECT_EQ(p->SongOffset().Sample(), q->SongOffset().Sample()) << i;
    EXPECT_EQ(p->ID(), q->ID()) << i;
    EXPECT_EQ(0, std::memcmp(p->Name(), q->Name(), LocatePoint::kNameSize)) << i;
  }
}

inline void ExpectSameNotes(Song const& a, Song const& b) {
  // Unused lines are compared as well, so a note that was read into the wrong line fails at both
  // places.
  for (int n = 0; n < Song::kProjNoteLines; n++) EXPECT_STREQ(a.ProjNotes(n), b.ProjNotes(n)) << n;
  for (int n = 0; n < Song::kTrackNoteEntries; n++)
    EXPECT_STREQ(a.TrackNotes(n), b.TrackNotes(n)) << n;
}

inline void ExpectSameClip(Clipboard const* a, Clipboard const* b, std::string const& what) {
  ASSERT_EQ(a == nullptr, b == nullptr) << what;
  if (a == nullptr) return;
  EXPECT_EQ(a->Length().Sample(), b->Length().Sample()) << what;
  EXPECT_EQ(a->RefDelta().Sample(), b->RefDelta().Sample()) << what;
  EXPECT_EQ(a->SourceProjNum(), b->SourceProjNum()) << what;
  EXPECT_EQ(a->SourceSampleRate(), b->SourceSampleRate()) << what;
  EXPECT_EQ(a->SourceAudioFormat(), b->SourceAudioFormat()) << what;
  EXPECT_EQ(a->HasExtraXfadeData(), b->HasExtraXfadeData()) << what;
  for (int t = 0; t < Clipboard::kTracks; t++)
    ExpectSameLists(a->List(t), b->List(t), what + " list " + std::to_string(t));
}

// The undo levels of a and b, slot for slot (a's slots are where b read
// them: the writer's ring order, oldest first from slot 0).
inline void ExpectSameUndo(Song& a, Song& b, int aSlot, int bSlot) {
  std::string const what = "undo slot " + std::to_string(aSlot);
  EXPECT_EQ(a.UndoOperation(aSlot), b.UndoOperation(bSlot)) << what;
  EXPECT_EQ(a.UndoFlag(aSlot), b.UndoFlag(bSlot)) << what;
  EXPECT_EQ(a.UndoCurSample(aSlot).Sample(), b.UndoCurSample(bSlot).Sample()) << what;
  for (int t = 0; t < Song::kTracks; t++)
    ExpectSameLists(a.UndoList(aSlot, t), b.UndoList(bSlot, t),
                    what + " track " + std::to_string(t));
  // The whole object is compared as raw bytes, so a field added to NPEData is covered without a
  // change here, and so is any padding between fields.
  EXPECT_EQ(0, std::memcmp(a.UndoNPE(aSlot), b.UndoNPE(bSlot), sizeof(NPEData))) << what;
  // The operation of a decides. If b holds another operation, the expectation above has already
  // failed but not returned, and ExpectSameClip then reports a clipboard missing on one side.
  if (IsClipboardOperation(a.UndoOperation(aSlot)))
    ExpectSameClip(a.UndoClip(aSlot), b.UndoClip(bSlot), what);
}

// ---- project files as the older versions laid them out ------------------------

// Writes values the way a binary file of one version holds them.
class OldLayout {
 public:
  OldLayout(FileStream* s, int version) : s(s), v(version) {}
  // From version 289 samples are written as SampleNumber objects; before that they are 32-bit
  // integers.
  bool Wide() const { return v >= 289; }
  // The cast picks the unsigned int overload of Write and keeps the low 32 bits, so -37 goes out
  // as 0xFFFFFFDB.
  void Int(long long x) { Check(s->Write(static_cast<unsigned int>(x), nullptr)); }
  void Byte(unsigned x) { Check(s->Write(static_cast<unsigned char>(x), nullptr)); }
  void Text(char const* t) { Check(s->Write(t, nullptr)); }
  void Raw(void const* data, int n) { Check(s->Write(data, n)); }
  void Sample(long long x) {
    if (Wide()) {
      SampleNumber const n(x);
      Check(s->Write(&n, nullptr));
    } else {
      Int(x);
    }
  }
  void Mask(unsigned long w0, unsigned long w1) {
    BaseChannelMask const m(w0, w1);
    Check(s->Write(&m, nullptr));
  }
  // One region list: "RegionListMask" only from version 291.
  void List(RegionList const* l) {
    // The mask is written as 0 whatever the list's ContainsEdits says; the flag itself is not put
    // into the file here.
    if (v >= 291) Int(0);
    // A missing list is written like an empty one, as a count of 0 with no records after it.
    int const n = l != nullptr ? l->GetCount() : 0;
    Int(n);
    for (int i = 0; i < n; i++) {
      Region const* r = l->GetAt(i);
      unsigned char const reserved[12] = {};
      Raw(reserved, 12);
      // The start is the one value of the record that loses its bias; offset and length go out as
      // held. In a narrow layout a record takes 12 + 4 * 4 + 4 = 32 bytes.
      Sample(r->StartSample().Unbias().Sample());
      Int(static_cast<long long>(r->File().ID()));
      Sample(r->FileOffset().Sample());
      Sample(r->Length().Sample());
      Raw(reserved, 4);
    }
  }
  // Edit parameters: the 1416-byte image from 289, the field layouts 257
  // to 259 before, all zero but the crossfade times given.
  void NPE(int editXfade, int playXfade) {
    if (v >= 289) {
      NPEData npe;
      npe.EditXfadeTime(editXfade);
      npe.PlayXfadeTime(playXfade);
      Check(npe.Write(s));
      return;
    }
    // Versions 280 and 281 have layouts of their own and 282 to 288 share 259. A version below 280
    // would also fall through to 259, so callers should stay at 280 or above.
    int const layout = v == 280 ? 257 : v == 281 ? 258 : 259;
    Mask(0, 0);
    for (int i = 0; i < 3; i++) Sample(-1);
    Mask(0, 0);
    Sample(-1);
    Int(0);  // loop count
    Int(0);  // slide time
    Int(editXfade);
    Int(0);  // crossfade count
    Int(0);  // edit mode
    Int(0);  // point count
    // Both tables have a fixed 99 entries and are written in full even though the point count is
    // 0.
    for (int i = 0; i < 99; i++) Sample(0);
    for (int i = 0; i < 99; i++) Int(0);
    // Layout 257 ends before this block, so a version 280 file drops playXfade. The 9 that Fill
    // gives undo slot 1 can't come back from such a file.
    if (layout >= 258) {
      Int(0);
      Int(0);
      Int(5);
      Int(5);
      Int(playXfade);
      Int(0);
    }
    if (layout >= 259) Int(0);
  }
  // A "ClipState" of the given range; before 289 the high mask word first.
  void Clip(Clipboard const* c, int count, int first) {
    Sample(c->Length().Sample());
    Sample(c->RefDelta().Sample());
    Int(c->SourceProjNum());
    Int(c->SourceSampleRate());
    Int(c->SourceAudioFormat());
    Int(c->HasExtraXfadeData());
    Int(0);
    Int(0);
    BaseChannelMask m;
    // Bits are relative to first: with first 24, a list on track 26 sets bit 2. The loop that
    // writes the lists must use the same test, or mask and lists disagree.
    for (int i = 0; i < count; i++)
      if (c->List(first + i) != nullptr) m.SetTrack(i);
    if (Wide()) {
      Mask(m.Mask(0), m.Mask(1));
    } else {
      // Two separate integers are needed here because Mask hands both words over as one object,
      // which leaves no say in their order.
      Int(static_cast<long long>(m.Mask(1)));
      Int(static_cast<long long>(m.Mask(0)));
    }
    for (int i = 0; i < count; i++)
      if (c->List(first + i) != nullptr) List(c->List(first + i));
  }
  int Status() const { return status; }

 private:
  void Check(int st) {
    // The first failure is kept and later ones don't replace it. Writes after a failure are still
    // attempted, so callers need to look at Status only once, at the end.
    if (status == 0) status = st;
  }
  // Borrowed: nothing here closes or deletes the stream, so it must outlive this object.
  FileStream* s;
  int v;
  int status = 0;
};

// The whole project file of version v for song a (tracks 0-23), with the
// undo levels a holds in slots 0 and 1 and extra info and tempo bytes that
// the reader must skip. Routing, flattening and the reserved block only
// where the version has them.
inline int WriteOldSong(FileStream* stream, int v, Song& a) {
  // The song needs undo slots 0 and 1 with their edit parameters, and should use tracks 0 to 23
  // only, as the loops below stop there. Fill with its default arguments gives such a song.
  OldLayout o(stream, v);
  o.Text(a.Name());
  o.Text(a.Reel());
  o.Text(a.Version());
  o.Sample(a.StartTime().Unbias().Sample());
  o.Sample(a.SyncOffset().Sample());
  long long const ints[] = {a.SyncSignFlag(),
                            a.SampleRate(),
                            a.SlaveSync(),
                            a.PosSource(),
                            a.SmpteRate(),
                            a.VideoRef(),
                            1,
                            a.FreewheelFrames(),
                            a.VariSpeedFlag(),
                            a.VariSpeedFactor(),
                            a.PreRollFlag(),
                            a.PreRoll(),
                            a.PostRoll(),
                            a.BiphaseRate(),
                            a.BiphaseBus(),
                            a.AudioFormat(),
                            a.DisplayMode(),
                            a.StartMarkOffset(),
                            a.EndCount(),
                            a.UndoFormat()};
  // The array order is the order in the file. Its long long elements are cut to 32 bits by Int.
  for (long long x : ints) o.Int(x);
  o.Byte(a.WaveFormFlag());
  o.Byte(a.WaveNoiseFloor());
  // Two zero bytes complete a group of four with the two flags before them.
  o.Byte(0);
  o.Byte(0);
  o.Int(static_cast<long long>(a.DamselModeUsed()));
  // The version tests build on one another: 289 has the flattening block but no routing, 290 and
  // later have both, and earlier versions go straight on to the track names.
  if (v >= 290) {
    for (int n = 0; n < Song::kRoutes; n++) o.Int(a.InputRouting(n));
    for (int n = 0; n < Song::kRoutes; n++) o.Int(a.OutputRouting(n));
    o.Int(a.DigitalInLeft());
    o.Int(a.DigitalInRight());
    o.Int(a.DigitalOutLeft());
    o.Int(a.DigitalOutRight());
    o.Int(a.DigitalInAllTracksFlag());
    o.Mask(a.DigitalInTracksPref().Mask(0), a.DigitalInTracksPref().Mask(1));
    o.Int(a.EightBusMode());
  }
  if (v >= 289) {
    o.Int(static_cast<long long>(a.FileFlattenMungeRatio()));
    o.Int(static_cast<long long>(a.TheatreModeAction()));
    unsigned char reserved[Song::kUnusedSize] = {};
    o.Raw(reserved, sizeof reserved);
  }
  for (int i = 0; i < 24; i++) o.Text(a.TrackName(i));
  for (int i = 0; i < 24; i++) o.Int(a.SlipSample(i));
  // The count stands here, but the points themselves follow only after the info and tempo records.
  o.Int(a.NumPoints());
  o.Int(6);  // info record of 6 bytes
  // The size includes the terminator: five characters and a zero byte make 6. It must match the
  // length written before it, or a reader skipping by that length loses its place. The tempo map
  // below follows the same rule with 3.
  o.Raw("INFO!", 6);
  long long const tempo[] = {
      a.BeatsPerTenMinutes(), a.BeatsPerBar(), a.BeatsPerWholeNote(), 0, 0, 0, 0};
  for (long long x : tempo) o.Int(x);
  o.Int(3);  // tempo map of 3 bytes
  o.Raw("TM", 3);
  for (int i = 0; i < a.NumPoints(); i++) {
    LocatePoint const* p = a.Index2Point(i);
    if (v >= 289) {
      // The point writes to the stream directly, so its failure never reaches the status in
      // OldLayout and has to be returned here. After an earlier failure the point is not written,
      // and that first status is returned at the end.
      if (o.Status() == 0 && p->Write(stream) != 0) return -1;
      continue;
    }
    o.Sample(p->SongOffset().Unbias().Sample());
    o.Int(p->ID());
    o.Raw(p->Name(), LocatePoint::kNameSize);
    o.Raw("\0\0", 2);
    for (int k = 0; k < 4; k++) o.Int(0);
  }
  for (int i = 0; i < 24; i++) o.List(a.RegionList(i));
  // Undo: slots 0 and 1, oldest first.
  o.Int(a.UndoDimension());
  // The level count is fixed, so the loop below must write exactly two slots.
  o.Int(2);
  for (int slot = 0; slot < 2; slot++) {
    o.Int(a.UndoOperation(slot));
    o.Int(0);
    o.Sample(a.UndoCurSample(slot).Sample());
    // The mask is what tells which tracks the lists after it belong to, since they carry no track
    // number. A list on track 24 or above would be named in the mask but not written.
    BaseChannelMask const m = a.UndoMask(slot);
    o.Mask(m.Mask(0), m.Mask(1));
    for (int t = 0; t < 24; t++)
      if (a.UndoList(slot, t) != nullptr) o.List(a.UndoList(slot, t));
    o.NPE(a.UndoNPE(slot)->EditXfadeTime(), a.UndoNPE(slot)->PlayXfadeTime());
    // The clipboard follows only for operations that have one. With Fill's song, slot 0 ends after
    // its edit parameters and slot 1 goes on with a clipboard.
    if (IsClipboardOperation(a.UndoOperation(slot))) o.Clip(a.UndoClip(slot), 24, 0);
  }
  // Notes: line 1 and track 2.
  o.Int(static_cast<long long>(std::strlen(a.ProjNotes(0))) + 1 + 4 + 8);
  // The size just written counts three integers, the text and one byte for its end: "FIRST LINE"
  // gives 10 + 1 + 4 + 8 = 23.
  o.Int(1);
  o.Int(1);
  o.Int(static_cast<long long>(std::strlen(a.ProjNotes(0))));
  o.Text(a.ProjNotes(0));
  o.Int(static_cast<long long>(std::strlen(a.TrackNotes(1))) + 1 + 4 + 8);
  o.Int(1);
  o.Int(2);
  o.Int(static_cast<long long>(std::strlen(a.TrackNotes(1))));
  o.Text(a.TrackNotes(1));
  // The result is 0 if no write failed, otherwise the status of the first one that did.
  return o.Status();
}

}  // namespace songtest
