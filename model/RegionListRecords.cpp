// The region list's queries of its files and clusters, their bookkeeping in the
// file maps, and the list's records in a project file.
#include "model/RegionList.h"

#include "model/FileMap.h"

#include <atomic>

#include "ErrorCodes.h"
#include "engine/QD6.h"
#include "RTXDebug.h"
#include "file/filelib/records/FileStream.h"
#include "model/Region.h"
#include "model/SampleText.h"

// ---- queries and file bookkeeping -------------------------------------------------------------

int RegionList::ContainsSharedFiles() const {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    if (n->data->File().IsLib()) return 1;
  return 0;
}

int RegionList::IsFileUsed(FileID const& file) const {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    if (n->data->File().ID() == file.ID()) return 1;
  return 0;
}

void RegionList::ForceAllGroups(int group) {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    n->data->File().GroupID(static_cast<unsigned long>(group));
}

void RegionList::MoveRegions(SampleNumber delta) {
  if (delta.Sample() < 0)
    MoveRegionsBackward(SampleNumber(-delta.Sample()));
  else
    MoveRegionsForward(delta);
}

void RegionList::Shift(long long delta) {
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    n->data->StartSample(SampleNumber(n->data->StartSample().Sample() + delta));
}

long long RegionList::ClusterCount() const {
  long long clusters = 0;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) clusters += n->data->ClusterCount();
  return clusters;
}

unsigned long RegionList::DiskSpace() const {
  unsigned long long bytes = 0;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    bytes += static_cast<unsigned long long>(n->data->ClusterCount()) * n->data->BytesPerCluster();
  return static_cast<uint32_t>(bytes >> 10);
}

void RegionList::ShareAllFiles(FileMap* map) {
  if (theQD6 == nullptr) return;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) theQD6->ShareRegion(n->data, map);
}

// The map may replace or remove the region it is given, so the walk takes
// the next node first.
int RegionList::Map(FileMap* map) {
  if (map == nullptr) return 0;
  for (CNode* n = m_pNodeHead; n != nullptr;) {
    CNode* const next = n->pNext;
    map->Map(this, n, n->data);
    n = next;
  }
  return 0;
}

int RegionList::AdjustFileOffset(OffsetMap* map, SampleNumber from, SampleNumber to) {
  if (map == nullptr) return 0;
  for (CNode* n = m_pNodeHead; n != nullptr;) {
    CNode* const next = n->pNext;
    if (map->AdjustFileOffset(n->data, from, to) != 0) DestroyAt(n);
    n = next;
  }
  return 0;
}

namespace {
std::atomic<RegionList::ClusterMarker> M_clusterMarker{nullptr};
}  // namespace

void RegionList::SetClusterMarker(ClusterMarker marker) { M_clusterMarker.store(marker); }

int RegionList::MarkRegions(ClusterMap* map) const {
  ClusterMarker const mark = M_clusterMarker.load();
  if (map == nullptr || mark == nullptr) return 0;
  int status = 0;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) {
    int const s = mark(map, n->data);
    if (status == 0) status = s;
  }
  return status;
}

// The part of every region inside [from, to), as a byte range of its file.
void RegionList::MapMerge(OffsetMap* map, SampleNumber from, SampleNumber to) const {
  if (map == nullptr) return;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) {
    Region const* r = n->data;
    long long const start = r->StartSample().Sample();
    long long const end = start + r->Length().Sample();
    long long const first = start > from.Sample() ? start : from.Sample();
    long long const last = end < to.Sample() ? end : to.Sample();
    if (last <= first) continue;
    long long const spc = r->SamplesPerCluster();
    long long const bpc = static_cast<long long>(r->BytesPerCluster());
    long long const offset = r->FileOffset().Sample() + (first - start);
    long long const bytes = spc > 0 ? offset * bpc / spc : 0;
    long long const length = spc > 0 ? (last - first) * bpc / spc : 0;
    map->Merge(static_cast<unsigned long>(r->File()), SampleNumber(offset), bytes, length);
  }
}

void RegionList::ListFiles(TrackMap* map, int track) const {
  if (map == nullptr) return;
  ChannelMaskTemplate<PhysicalChannelMaskType> mask;
  if (track >= 0 && track < BaseChannelMask::kTracks) mask.SetTrack(track);
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext)
    map->Merge(static_cast<unsigned long>(n->data->File()), mask);
}

// ---- records ------------------------------------------------------------------------------------

namespace {

// Both forms open the list's record with its mask and region count.
int WriteListHead(FileStream* stream, unsigned int mask, int count) {
  int status = stream->WriteHeader("RegionList");
  if (status == 0) status = stream->Write(mask, "RegionListMask");
  if (status == 0) status = stream->Write(count, "RegionCount");
  return status;
}

}  // namespace

int RegionList::Export(FileStream* stream) const {
  int status = WriteListHead(stream, static_cast<unsigned int>(mask), GetCount());
  if (status != 0) return status;
  // Every region is written; the last one's status is the result.
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) status = n->data->Export(stream);
  return status;
}

int RegionList::Write(FileStream* stream) const {
  int status = WriteListHead(stream, static_cast<unsigned int>(mask), GetCount());
  if (status != 0) return status;
  for (CNode* n = m_pNodeHead; n != nullptr; n = n->pNext) status = n->data->Write(stream);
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
  int regionCount = 0;
  if (status == 0 && (text || version > 256)) status = stream->Read(&m, "RegionListMask", 0u);
  if (status == 0) status = stream->Read(&regionCount, "RegionCount", 0);
  if (status == 0) mask = m;
  if (status == 0 && regionCount < 0) {
    // A negative count would silently empty the track.
    Printf("RegionList: bad RegionCount %08x", static_cast<unsigned>(regionCount));
    status = ERR_NO_MEMORY;
  }
  // The count is only a claim: every region must really be in the record
  // (a missing text record reads as an empty region), so a huge count ends
  // at the first one that is not there.
  for (int n = 0; status == 0 && n < regionCount; n++) {
    Region* region =
        new (std::nothrow) Region(SampleNumber(0), FileID(0), SampleNumber(0), SampleNumber(0));
    if (region == nullptr) {
      Printf("NULL REGION");
      status = ERR_NO_MEMORY;
      break;
    }
    status = text ? region->Import(stream) : region->Read(stream, 257);
    if (status != 0) {
      delete region;
      break;
    }
    Region const* last = m_pNodeTail != nullptr ? m_pNodeTail->data : nullptr;
    // A missing text record reads as a region of nothing (no file, no
    // length); a negative length or an overlap cannot come from a track.
    long long const n64 = region->Length().Sample();
    if (n64 < 0 || (n64 == 0 && region->File().ID() == 0) ||
        (last != nullptr && region->StartSample().Sample() <= last->EndSample().Sample())) {
      Printf("RegionList: region %d of %d refused (S%09llx L%09llx)", n, regionCount,
             U(region->StartSample().Unbias()), U(region->Length()));
      delete region;
      status = ERR_NO_MEMORY;
      break;
    }
    if (AddTail(region, 1) == nullptr) status = ERR_NO_MEMORY;
  }
  if (group >= 0) ForceAllGroups(group);
  return status;
}
