// The edit parameters of one edit: source and destination tracks and range, reference point.
#include "model/NPEData.h"

#include <cstddef>
#include <cstring>

#include <utility>

#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileStream.h"
#include "model/ControllerHooks.h"

// Holds the settings of one edit and moves them between memory, files and undo copies. Export and
// Import use a keyed record with one entry per paste point, Write and Read the raw memory image,
// and Read also takes three older field-by-field layouts. The track masks are kept as physical
// tracks and cut to the controller's tracks by the getters. SaveUndo, GetUndo and SwapUndo share
// CopyFields, which carries pointCount, and then move the points themselves. The crossfade times
// go through atomic accessors, as another task reads them.
int IsClipboardOperation(int operation) {
  switch (operation) {
    case 2:
    case 3:
    case 4:
    case 9:
    case 10: return 1;
    default: return 0;
  }
}

// Indexed by the operation code 0 to 13 without a check, so a new operation needs an entry here
// and a larger array in the header. Code 4, for example, gives 14.
int const NPEData::mungeCount[14] = {0, 0, 6, 4, 14, 18, 2, 12, 6, 0, 2, 14, 14, 14};

// Compile-time checks that need no call; they sit in a member because the fields are private.
// Write and Read file the memory as it lies, so a moved field would change the meaning of existing
// images. The 99 points of 8 bytes from 72 end at 864, where the types begin.
void NPEData::CheckLayout() {
  static_assert(offsetof(NPEData, toTracks) == 32);
  static_assert(offsetof(NPEData, loopCount) == 48);
  static_assert(offsetof(NPEData, editMode) == 64);
  static_assert(offsetof(NPEData, points) == 72);
  static_assert(offsetof(NPEData, types) == 864);
  static_assert(offsetof(NPEData, gainStart) == 1260);
  static_assert(offsetof(NPEData, punchXfadeTime) == 1268);
  static_assert(offsetof(NPEData, playXfadeTime) == 1276);
  static_assert(offsetof(NPEData, xfadeType) == 1280);
  static_assert(offsetof(NPEData, pitchChange) == 1284);
  static_assert(offsetof(NPEData, unused) == 1288);
}

NPEData::NPEData() {
  // The memset and the raw image both need a class without virtual methods or owning members.
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  Reset(1);
}

NPEData::~NPEData() = default;

void NPEData::Reset(int all) {
  fromTracks = ChannelMaskTemplate<PhysicalChannelMaskType>();
  toTracks = ChannelMaskTemplate<PhysicalChannelMaskType>();
  fromStart.MakeInvalid();
  fromEnd.MakeInvalid();
  fromRef.MakeInvalid();
  toStart.MakeInvalid();
  for (int i = 0; i < kMaxPoints; i++) {
    points[i] = 0;
    types[i] = 0;
  }
  std::memset(unused, 0, sizeof unused);
  // A partial reset keeps pointCount: 3 points stay 3, now with position 0 and type 0.
  if (all == 0) return;
  loopCount = slideTime = editXfadeCount = editMode = pointCount = 0;
  gainStart = gainEnd = xfadeType = pitchChange = 0;
  editXfadeTime = punchXfadeTime = donePunchXfadeTime = playXfadeTime = 5;
}

// Brings the edit crossfade time back to 0 to 9999 after a read: 12000 becomes 9999, -3 becomes 0.
// A value within the range is not stored again.
void NPEData::ClampXfadeTime() {
  int const time = EditXfadeTime();
  if (time < 0) EditXfadeTime(0);
  if (time > kMaxXfadeTime) EditXfadeTime(kMaxXfadeTime);
}

// The selection and edit fields, in the order both text forms keep.
int NPEData::ReadEditFields(FileStream* stream) {
  // The first failing read stops the rest: the fields after it keep their old values, while those
  // before it are already replaced.
  SampleNumber const invalid = SampleNumber::Invalid();
  BaseChannelMask mask;
  int status = stream->Read(&mask, "FromTracks", BaseChannelMask(), 0);
  // The mask is read in its base type, so its two words are put into a physical mask here.
  if (status == 0)
    fromTracks = ChannelMaskTemplate<PhysicalChannelMaskType>(mask.Mask(0), mask.Mask(1));
  if (status == 0) status = stream->Read(&fromStart, "FromStart", invalid, 0);
  if (status == 0) status = stream->Read(&fromEnd, "FromEnd", invalid, 0);
  if (status == 0) status = stream->Read(&fromRef, "FromRef", invalid, 0);
  if (status == 0) status = stream->Read(&mask, "ToTracks", BaseChannelMask(), 0);
  if (status == 0)
    toTracks = ChannelMaskTemplate<PhysicalChannelMaskType>(mask.Mask(0), mask.Mask(1));
  if (status == 0) status = stream->Read(&toStart, "ToStart", invalid, 0);
  if (status == 0) status = stream->Read(&loopCount, "LoopCount", 0);
  if (status == 0) status = stream->Read(&slideTime, "SlideTime", 0);
  if (status == 0) status = stream->Read(&editXfadeTime, "EditXfadeTime", 5);
  if (status == 0) status = stream->Read(&editXfadeCount, "EditXfadeCount", 0);
  if (status == 0) status = stream->Read(&editMode, "EditMode", 0);
  return status;
}

// The gain and cross-fade fields that close the record.
int NPEData::ReadGainAndFades(FileStream* stream) {
  int status = 0;
  if (status == 0) status = stream->Read(&gainStart, "GainStart", 0);
  if (status == 0) status = stream->Read(&gainEnd, "GainEnd", 0);
  if (status == 0) status = stream->Read(&punchXfadeTime, "PunchXfadeTime", 5);
  if (status == 0) status = stream->Read(&donePunchXfadeTime, "DonePunchXfadeTime", 5);
  if (status == 0) status = stream->Read(&playXfadeTime, "PlayXfadeTime", 5);
  if (status == 0) status = stream->Read(&xfadeType, "XfadeType", 0);
  return status;
}

int NPEData::Export(FileStream* stream) const {
  int status = stream->WriteHeader("NPEData");
  if (status == 0) status = stream->Write(&fromTracks, "FromTracks");
  if (status == 0) status = stream->Write(&fromStart, "FromStart");
  if (status == 0) status = stream->Write(&fromEnd, "FromEnd");
  if (status == 0) status = stream->Write(&fromRef, "FromRef");
  if (status == 0) status = stream->Write(&toTracks, "ToTracks");
  if (status == 0) status = stream->Write(&toStart, "ToStart");
  if (status == 0) status = stream->Write(loopCount, "LoopCount");
  if (status == 0) status = stream->Write(slideTime, "SlideTime");
  if (status == 0) status = stream->Write(editXfadeTime, "EditXfadeTime");
  if (status == 0) status = stream->Write(editXfadeCount, "EditXfadeCount");
  if (status == 0) status = stream->Write(editMode, "EditMode");
  if (status == 0) status = stream->Write(pitchChange, "PitchChange");
  // Of the 32 reserved words the text record carries the first.
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused[0]), "Unused");
  if (status == 0) status = stream->Write(pointCount, "PointCount");
  // PointCount is filed as held, but 0 to 99 PastePoint entries follow. Import limits the count in
  // the same way, so a count of 120 still meets its 99 entries.
  int const points = pointCount < 0 ? 0 : (pointCount > kMaxPoints ? kMaxPoints : pointCount);
  for (int i = 0; status == 0 && i < points; i++) {
    status = stream->WriteHeader("PastePoint");
    if (status == 0) status = stream->Write(&this->points[i], "Point");
    if (status == 0) status = stream->Write(types[i], "Type");
  }
  if (status == 0) status = stream->Write(gainStart, "GainStart");
  if (status == 0) status = stream->Write(gainEnd, "GainEnd");
  if (status == 0) status = stream->Write(punchXfadeTime, "PunchXfadeTime");
  if (status == 0) status = stream->Write(donePunchXfadeTime, "DonePunchXfadeTime");
  if (status == 0) status = stream->Write(playXfadeTime, "PlayXfadeTime");
  if (status == 0) status = stream->Write(xfadeType, "XfadeType");
  return status;
}

int NPEData::Import(FileStream* stream) {
  int status = stream->ReadHeader("NPEData");
  if (status == 0) status = ReadEditFields(stream);
  if (status == 0) status = stream->Read(&pitchChange, "PitchChange", 0);
  if (status == 0) status = stream->Read(&unused[0], "Unused", 0u);
  if (status == 0) status = stream->Read(&pointCount, "PointCount", 0);
  if (status == 0) {
    // Room for 99 points: the first 99 of a longer list are kept.
    if (pointCount > kMaxPoints) pointCount = kMaxPoints;
    if (pointCount < 0) pointCount = 0;
  }
  for (int i = 0; status == 0 && i < pointCount; i++) {
    status = stream->ReadHeader("PastePoint");
    if (status == 0) status = stream->Read(&points[i], "Point", SampleNumber(0), 0);
    if (status == 0) status = stream->Read(&types[i], "Type", 0);
  }
  if (status == 0) status = ReadGainAndFades(stream);
  // Runs after a failed read too, as the time may have been replaced before the failure.
  ClampXfadeTime();
  return status;
}

// The stored masks go out whole, including tracks the getters would hide.
int NPEData::Write(FileStream* stream) const {
  return stream->Write(static_cast<void const*>(this), kImageSize);
}

int NPEData::Read(FileStream* stream, int version) {
  int status;
  if (version == 260) {
    // Into a copy: a short file leaves the record as it was.
    NPEData image = *this;
    status = stream->Read(static_cast<void*>(&image), kImageSize);
    if (status == 0) *this = image;
  } else if (version >= 257 && version <= 259) {
    status = ReadFields(stream, version);
  } else {
    // Leaves before the clamp, so a refused version changes nothing.
    return ERR_WRONG_OP_SYSTEM;
  }
  ClampXfadeTime();
  return status;
}

// The older layouts hold 99 points followed by 99 types whatever pointCount says, unlike the pairs
// of Import. Version 258 adds gains and fades, 259 the pitch; what a version lacks keeps its
// present value.
int NPEData::ReadFields(FileStream* stream, int version) {
  int status = ReadEditFields(stream);
  if (status == 0) status = stream->Read(&pointCount, "PointCount", 0);
  for (int i = 0; status == 0 && i < kMaxPoints; i++)
    status = stream->Read(&points[i], "Point", SampleNumber(0), 0);
  for (int i = 0; status == 0 && i < kMaxPoints; i++) status = stream->Read(&types[i], "Type", 0);
  if (version >= 258) {
    if (status == 0) status = ReadGainAndFades(stream);
  }
  if (version >= 259 && status == 0) status = stream->Read(&pitchChange, "PitchChange", 0);
  return status;
}

NPEData::PhysMask NPEData::FromTracks() const { return fromTracks & ControllerValidTracks(); }
NPEData::PhysMask NPEData::ToTracks() const { return toTracks & ControllerValidTracks(); }
NPEData::LogMask NPEData::FromTracksLogical() const {
  return ControllerPhysical2Logical(FromTracks());
}
void NPEData::FromTracksLogical(LogMask mask) { fromTracks = ControllerLogical2Physical(mask); }
NPEData::LogMask NPEData::ToTracksLogical() const { return ControllerPhysical2Logical(ToTracks()); }
void NPEData::ToTracksLogical(LogMask mask) { toTracks = ControllerLogical2Physical(mask); }

void NPEData::AddPoint(SampleNumber position, int type) {
  // A negative count would index in front of the arrays.
  if (pointCount < 0 || pointCount >= kMaxPoints) return;
  points[pointCount] = position;
  types[pointCount] = type;
  pointCount++;
}

void NPEData::DeletePoint(int index) {
  if (index < 0 || index >= pointCount || index >= kMaxPoints) return;
  // An older file can bring in a count above 99, so the move stays within the arrays. With 4
  // points, deleting index 1 moves 2 to 1 and 3 to 2; slot 3 keeps its old content behind the new
  // count of 3.
  int const last = pointCount < kMaxPoints ? pointCount : kMaxPoints;
  for (int i = index; i + 1 < last; i++) {
    points[i] = points[i + 1];
    types[i] = types[i + 1];
  }
  pointCount--;
}

int NPEData::IsPoint(SampleNumber position, int type) const {
  int const last = pointCount < kMaxPoints ? pointCount : kMaxPoints;
  for (int i = 0; i < last; i++)
    if (points[i].Sample() == position.Sample() && types[i] == type) return 1;
  return 0;
}

void NPEData::XfadeTime(int milliseconds, long sampleRate) {
  int const time =
      milliseconds < 0 ? 0 : (milliseconds > kMaxXfadeTime ? kMaxXfadeTime : milliseconds);
  EditXfadeTime(time);
  // Half the time is converted, passed through EditBoundary and doubled, so the count is even. The
  // halving is in whole milliseconds: 5 ms at 48000 gives 2 * 48000 / 1000 = 96 and, without an
  // audio object, a count of 192.
  long long const half = static_cast<long long>(time / 2) * sampleRate / 1000;
  long long const x =
      theAudio != nullptr ? theAudio->EditBoundary(SampleNumber(half), 0).Sample() : half;
  editXfadeCount = static_cast<int32_t>(2 * x);
  Printf("***XfadeTime: time = %d, samples = %d", time, static_cast<int>(x));
}

// Going through the accessors keeps the crossfade times atomic and cuts the masks to the
// controller's tracks. The reserved words are not carried.
void NPEData::CopyFields(NPEData const& from) {
  FromStart(from.FromStart());
  FromEnd(from.FromEnd());
  FromRef(from.FromRef());
  ToStart(from.ToStart());
  ToTracks(from.ToTracks());
  FromTracks(from.FromTracks());
  LoopCount(from.LoopCount());
  GainStart(from.GainStart());
  GainEnd(from.GainEnd());
  PitchChange(from.PitchChange());
  SlideTime(from.SlideTime());
  EditXfadeTime(from.EditXfadeTime());
  EditXfadeCount(from.EditXfadeCount());
  EditMode(from.EditMode());
  PunchXfadeTime(from.PunchXfadeTime());
  DonePunchXfadeTime(from.DonePunchXfadeTime());
  PlayXfadeTime(from.PlayXfadeTime());
  XfadeType(from.XfadeType());
  PointCount(from.PointCount());
}

void NPEData::SaveUndo(NPEData* copy) {
  if (copy == nullptr) {
    Printf("Can't save null NPE");
    return;
  }
  if (pointCount >= kMaxPoints + 1) {
    Printf("Fixing pointCount from %d to %d", pointCount, kMaxPoints);
    // Done on the live record before the copy, so both end with 99.
    pointCount = kMaxPoints;
  }
  copy->CopyFields(*this);
  for (int i = 0; i < pointCount && i < kMaxPoints; i++) {
    copy->PastePoint(i, PastePoint(i));
    copy->PasteType(i, PasteType(i));
  }
}

void NPEData::GetUndo(NPEData const* copy) {
  if (copy == nullptr) return;
  // Comes first, because the loop below is bounded by the pointCount this brings in.
  CopyFields(*copy);
  for (int i = 0; i < pointCount && i < kMaxPoints; i++) {
    PastePoint(i, copy->PastePoint(i));
    PasteType(i, copy->PasteType(i));
  }
}

void NPEData::SwapUndo(NPEData* copy) {
  if (copy == nullptr) {
    Printf("Can't swap null NPE");
    return;
  }
  // CopyFields overwrites this record, so its old fields have to be kept for the copy.
  NPEData const mine = *this;
  CopyFields(*copy);
  copy->CopyFields(mine);
  // All 99 slots are exchanged, as the two counts may differ: with 2 points here and 5 in the
  // copy, 5 have to come over.
  for (int i = 0; i < kMaxPoints; i++) {
    std::swap(points[i], copy->points[i]);
    std::swap(types[i], copy->types[i]);
  }
}
