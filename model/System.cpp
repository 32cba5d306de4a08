// The root record of the machine's system volume: the project list.
#include "model/System.h"

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "model/NPEData.h"
#include "model/RegionList.h"
#include "file/filelib/records/FileStream.h"
#include "model/Clipboard.h"
#include "model/Project.h"

// Owns the project list, the flattened names, the last edit parameters and the edit clipboard, and
// carries them to and from a stream in a text form (Export, Import) and a binary form (Write,
// Read). The parts go out in a fixed order and each reader takes them in that same order, stopping
// at the first error. Both forms hold a second, empty clipboard after the real one, which the
// readers load into a scratch object and drop. The remaining queries are answered from the
// clipboard.
int32_t SYSTEM_DebugFlag = 0;

// The four parts exist for the whole life of the object, so the other methods use them without
// null tests. Copying is disabled, since two objects would delete the same parts.
System::System()
    : projects(new ProjectArray), flats(new FlatArray), npe(new NPEData), clip(new Clipboard) {}

System::~System() {
  delete clip;
  delete npe;
  delete projects;
  delete flats;
}

int System::Export(FileStream* stream) const {
  int status = stream->WriteHeader("System");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(clusterSize), "ClusterSize");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused2), "Unused2");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused3), "Unused3");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused4), "Unused4");
  // An empty record between the system's keys and the edit parameters.
  if (status == 0) status = stream->WriteHeader("Prefs");
  if (status == 0) status = npe->Export(stream);
  if (status == 0) status = projects->Export(stream);
  if (status == 0) status = stream->WriteHeader("UndoInfo");
  // An operation of 0 tells Import that no undo mask or region lists follow, so it goes straight
  // on to the clipboard.
  if (status == 0) status = stream->Write(0, "UndoOperation");
  if (status == 0) status = stream->Write(0, "UndoProjNum");
  if (status == 0) status = clip->Export(stream, 24, 0);
  if (status == 0) {
    // The place of an undo clipboard; readers skip it.
    Clipboard const empty;
    status = empty.Export(stream, 24, 0);
  }
  if (status == 0) status = flats->Export(stream);
  return status;
}

int System::Import(FileStream* stream) {
  // The values are gathered here and stored only when all four have been read, so an error among
  // them leaves the object as it was. Later parts are read in place and may be partly loaded when
  // an error is returned.
  unsigned int words[4] = {clusterSize, unused2, unused3, unused4};
  int status = stream->ReadHeader("System");
  if (status == 0) status = stream->Read(&words[0], "ClusterSize", 0u);
  if (status == 0) status = stream->Read(&words[1], "Unused2", 0u);
  if (status == 0) status = stream->Read(&words[2], "Unused3", 0u);
  if (status == 0) status = stream->Read(&words[3], "Unused4", 0u);
  if (status != 0) return status;
  clusterSize = words[0];
  unused2 = words[1];
  unused3 = words[2];
  unused4 = words[3];

  status = stream->ReadHeader("Prefs");
  if (status == 0) status = npe->Import(stream);
  // Files up to version 291 hold projects 1 to 99.
  if (status == 0) status = projects->Import(stream, stream->FileVersion() <= 291 ? 100 : 0);
  int undoOperation = 0;
  if (status == 0) status = stream->ReadHeader("UndoInfo");
  if (status == 0) status = stream->Read(&undoOperation, "UndoOperation", 0);
  if (status == 0 && undoOperation != 0) {
    // Older files saved undo state: read past its region lists.
    unsigned int undoMask = 0;
    status = stream->ReadHeader("UndoState");
    if (status == 0) status = stream->Read(&undoMask, "UndoMask", 0u);
    for (int track = 0; status == 0 && track < 24; track++) {
      // Bit n stands for track n, and only tracks with their bit set have a list in the file: a
      // mask of 5 means two lists, for tracks 0 and 2.
      if ((undoMask & (1u << track)) == 0) continue;
      RegionList scratch(10);
      status = scratch.Import(stream, -1);
      // Runs after a failed import as well, so regions read before the error are released too.
      scratch.DestroyAll();
    }
  }
  if (status == 0) status = clip->Import(stream, 24, 0, -1);
  if (status == 0) {
    Clipboard scratch;
    // Must be read although the result is dropped, because the flattened names come after it. A
    // file that ends here still loads; other errors are kept.
    status = scratch.Import(stream, 24, 0, -1);
    if (status == ERR_END_OF_FILE) status = 0;
  }
  // Files that end before the flattened names load with the names as they are.
  if (status == 0) {
    status = flats->Import(stream);
    if (status == ERR_END_OF_FILE) status = 0;
  }
  return status;
}

// Unlike the text form, this one has no header records and no undo section, so the order of the
// calls alone defines the layout that Read depends on.
int System::Write(FileStream* stream) const {
  int status = stream->Write(static_cast<unsigned int>(clusterSize), "ClusterSize");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused2), "Unused2");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused3), "Unused3");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(unused4), "Unused4");
  if (status == 0) status = npe->Write(stream);
  if (status == 0) status = projects->Write(stream);
  if (status == 0) status = clip->Write(stream, 24, 0);
  if (status == 0) {
    Clipboard const empty;
    status = empty.Write(stream, 24, 0);
  }
  if (status == 0) status = flats->Write(stream);
  return status;
}

int System::Read(FileStream* stream) {
  unsigned long const v = stream->FileVersion();
  if (v < kOldestVersion || v > kVersion) return ERR_WRONG_OP_SYSTEM;
  // Set before the first item is read, because the width of the sample positions depends on it:
  // versions 294 and 295 use 64 bits, 289 to 293 use 32.
  stream->Sample64Flag(v > 293 ? 1 : 0);
  if (v <= 293) Printf(SYSTEM_DebugFlag, "System: Reading 32-bit SampleNumbers");

  unsigned int words[4] = {};
  int status = 0;
  for (int i = 0; status == 0 && i < 4; i++) status = stream->Read(&words[i], "", 0u);
  if (status != 0) return status;
  clusterSize = words[0];
  unused2 = words[1];
  unused3 = words[2];
  unused4 = words[3];

  // Version 289 gives 257, 290 to 292 give 258, 293 gives 259, and 294 and 295 give 260. Older and
  // newer versions were turned away above.
  int const layout = v == 289 ? 257 : v <= 292 ? 258 : v == 293 ? 259 : 260;
  status = npe->Read(stream, layout);
  if (status == 0) status = projects->Read(stream, v <= 291 ? 100 : 0);
  // Only version 295 uses the newer list layout. The scratch clipboard needs the same value, or
  // the stream would be out of step for the flattened names.
  int const listFormat = v <= 294 ? 256 : 257;
  if (status == 0) status = clip->Read(stream, listFormat, 24, 0, -1);
  if (status == 0) {
    Clipboard scratch;
    status = scratch.Read(stream, listFormat, 24, 0, -1);
    if (status == ERR_END_OF_FILE) status = 0;
  }
  if (status == 0) {
    status = flats->Read(stream);
    if (status == ERR_END_OF_FILE) status = 0;
  }
  return status;
}

int System::Map(FileMap*) { return 0; }

int System::ShareAllFiles(FileMap* map) {
  clip->ShareAllFiles(map);
  return 0;
}

bool System::IsFileUsed(FileID const& file) const { return clip->IsFileUsed(file) != 0; }

// Marks nothing and returns 0 when the clipboard does not belong to the given owner.
int System::MarkRegions(ClusterMap* map, int owner) const {
  if (clip->IsOwnedBy(owner) == 0) return 0;
  return clip->MarkRegions(map);
}

// A null array gives an empty mask. Otherwise the array must have kTracks entries, since each one
// is looked at.
ChannelMaskTemplate<PhysicalChannelMaskType> System::TrackMask(RegionList* const* lists) {
  ChannelMaskTemplate<PhysicalChannelMaskType> mask;
  for (int t = 0; lists != nullptr && t < BaseChannelMask::kTracks; t++)
    if (lists[t] != nullptr) mask.SetTrack(t);
  return mask;
}

ChannelMaskTemplate<PhysicalChannelMaskType> System::ClipMask() const { return clip->TrackMask(); }
