#include "model/RegionList.h"

#include <new>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "model/Region.h"
#include "file/filelib/FileStream.h"

RegionList::RegionList(int size) : blockSize(size > 0 ? size : 1) {
  if (size <= 0) AfxAssertFailedLine(__FILE__, __LINE__);
}

RegionList::~RegionList() { RemoveAll(); }

void RegionList::AddTail(Region* region, int delType) {
  try {
    regions.push_back(region);
  } catch (std::bad_alloc const&) {
    if (delType == 1) delete region;
  }
}

void RegionList::DestroyAll() {
  for (Region* r : regions) delete r;
  regions.clear();
}

RegionList* RegionList::Duplicate() const {
  RegionList* copy = new (std::nothrow) RegionList(10);
  if (copy == nullptr) {
    Printf("NULL REGIONLIST!");
    return nullptr;
  }
  for (Region const* r : regions) {
    Region* twin = new (std::nothrow) Region(*r);
    if (twin != nullptr) copy->AddTail(twin, 1);
  }
  return copy;
}

int RegionList::ContainsSharedFiles() const {
  for (Region const* r : regions)
    if (r->File().IsLib()) return 1;
  return 0;
}

int RegionList::IsFileUsed(FileID const& file) const {
  for (Region const* r : regions)
    if (r->File().ID() == file.ID()) return 1;
  return 0;
}

void RegionList::ForceAllGroups(int group) {
  for (Region* r : regions) r->File().GroupID(static_cast<unsigned long>(group));
}

void RegionList::MoveRegions(SampleNumber delta) {
  for (Region* r : regions)
    r->StartSample(SampleNumber(r->StartSample().Sample() + delta.Sample()));
}

// The maps' per-region operations belong to project management; until they
// are there a list gives them nothing to do.
int RegionList::Map(FileMap*) { return 0; }
int RegionList::AdjustFileOffset(OffsetMap*, SampleNumber, SampleNumber) { return 0; }
int RegionList::MarkRegions(ClusterMap*) const { return 0; }
void RegionList::ShareAllFiles(FileMap*) {}
void RegionList::MapMerge(OffsetMap*, SampleNumber, SampleNumber) const {}
void RegionList::ListFiles(TrackMap*, int) const {}

int RegionList::Export(FileStream* stream) const {
  int status = stream->WriteHeader("RegionList");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(mask), "RegionListMask");
  if (status == 0) status = stream->Write(GetCount(), "RegionCount");
  if (status != 0) return status;
  // Every region is written; the last one's status is the result.
  for (Region const* r : regions) status = r->Export(stream);
  return status;
}

int RegionList::Write(FileStream* stream) const {
  int status = stream->WriteHeader("RegionList");
  if (status == 0) status = stream->Write(static_cast<unsigned int>(mask), "RegionListMask");
  if (status == 0) status = stream->Write(GetCount(), "RegionCount");
  if (status != 0) return status;
  for (Region const* r : regions) status = r->Write(stream);
  return status;
}

int RegionList::Import(FileStream* stream, int group) {
  return ReadRegions(stream, true, 257, group);
}

int RegionList::Read(FileStream* stream, int version, int group) {
  return ReadRegions(stream, false, version, group);
}

int RegionList::ReadRegions(FileStream* stream, bool text, int version, int group) {
  DestroyAll();
  int status = stream->ReadHeader("RegionList");
  unsigned int m = 0;
  int count = 0;
  if (status == 0 && (text || version > 256)) status = stream->Read(&m, "RegionListMask", 0u);
  if (status == 0) status = stream->Read(&count, "RegionCount", 0);
  if (status == 0) mask = m;
  for (int n = 0; status == 0 && n < count; n++) {
    Region* region =
        new (std::nothrow) Region(SampleNumber(0), FileID(0), SampleNumber(0), SampleNumber(0));
    if (region == nullptr) {
      Printf("NULL REGION");
      status = ERR_NO_MEMORY;
      break;
    }
    status = text ? region->Import(stream) : region->Read(stream, 257);
    AddTail(region, 1);
  }
  if (group >= 0) ForceAllGroups(group);
  return status;
}
