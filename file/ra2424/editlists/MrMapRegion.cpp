// Map regions: runs of consecutive samples of a sound with a buffer that holds them.
#include "file/ra2424/editlists/MrMapRegion.h"

#include <vector>

#include "file/ra2424/editlists/MrExtent.h"

// Manages buffers over runs of a sound's samples and hands out extents that refer to them. A
// request walks the sound's ordered regions under one lock, reuses those that cover part of the
// range and creates new ones for the gaps. Regions carry a use count, and the buffers beneath them
// a reference count of their own. When the use count reaches zero the region is unlinked under the
// lock and deleted outside it, which also gives back its data reference and its buffer.
MrMapRegion::MrMapRegion(long long first, unsigned long length, unsigned long alignment,
                         unsigned long bytesPerSample, unsigned char flag)
    : mFirst(first),
      mBufferStart(first),
      mLength(static_cast<uint32_t>(length)),
      mAlignment(static_cast<uint32_t>(alignment)),
      mBytesPerSample(static_cast<uint32_t>(bytesPerSample)) {
  mBuffer = new BufAlloc(length * bytesPerSample + 4, alignment, 1, flag);
  mBuffer->vIncRefCount();
  // If no memory was obtained the reference is dropped and the pointer cleared. The region still
  // exists, and GetMapAddress() then returns null.
  if (!mBuffer->GetAlignedPtr()) {
    mBuffer->vDecRefCount();
    mBuffer = nullptr;
  }
}

MrMapRegion::MrMapRegion(long long first, unsigned long length, unsigned long alignment,
                         unsigned long bytesPerSample, BufAlloc* buffer, long long bufferStart)
    : mFirst(first),
      mBufferStart(bufferStart),
      mLength(static_cast<uint32_t>(length)),
      mBuffer(buffer),
      mAlignment(static_cast<uint32_t>(alignment)),
      mBytesPerSample(static_cast<uint32_t>(bytesPerSample)) {
  // A shared buffer gets one more reference per region, matched by the destructor, so it outlasts
  // whichever region goes first.
  if (mBuffer) mBuffer->vIncRefCount();
}

MrMapRegion::~MrMapRegion() {
  if (mBuffer) mBuffer->vDecRefCount();
}

unsigned char* MrMapRegion::GetMapAddress() const {
  if (!mBuffer || !mBuffer->GetAlignedPtr()) return nullptr;
  // With 3 bytes per sample, a buffer starting at sample 1000 and a region starting at 1100, the
  // address is 300 bytes in. A region with its own buffer has equal starts and so offset 0.
  return static_cast<unsigned char*>(mBuffer->GetAlignedPtr()) +
         static_cast<long long>(mBytesPerSample) * (mFirst - mBufferStart);
}

MrReadMapRegion::MrReadMapRegion(long long first, unsigned long length, unsigned long alignment,
                                 unsigned long bytesPerSample, MappedSoundData* sound,
                                 unsigned char flag)
    : MrMapRegion(first, length, alignment, bytesPerSample, flag), mSound(sound) {
  mDataRegion = mSound->AddDataReference(first, length);
}

// This runs before the base destructor, so the data reference is gone before the buffer is
// released.
MrReadMapRegion::~MrReadMapRegion() { mSound->RemoveDataReference(mDataRegion); }

// ---- the sound's regions ---------------------------------------------------------

MrReadMapRegion* MappedSoundData::CreateMapRegion(long long start, unsigned long count,
                                                  unsigned long alignment, unsigned char flag) {
  return new MrReadMapRegion(start, count, alignment, GetSampleSize(), this, flag);
}

MrExtent* MappedSoundData::CreateExtent(MrReadMapRegion* region, unsigned long count,
                                        long long offset) {
  return new MrUserSoundExtent(this, region, count, offset);
}

void MappedSoundData::AddCleanMapRegion(MrReadMapRegion* region) {
  CMutexHold hold(sMapResource);
  LinkRegion(region);
}

// Takes no lock itself; callers must hold sMapResource. A region with the same first sample as an
// existing one goes after it.
void MappedSoundData::LinkRegion(MrReadMapRegion* region) {
  for (auto* r = static_cast<MrReadMapRegion*>(mMapRegions.Head()); r;
       r = static_cast<MrReadMapRegion*>(r->GetNext()))
    if (r->GetFirstSampleNum() > region->GetFirstSampleNum()) {
      mMapRegions.InsertBefore(r, region);
      return;
    }
  mMapRegions.PutTail(region);
}

void MappedSoundData::IncMapRefCount(MrReadMapRegion* region) {
  CMutexHold hold(sMapResource);
  ++region->mUseCount;
}

void MappedSoundData::DecMapRefCount(MrReadMapRegion* region) {
  bool last = false;
  {
    CMutexHold hold(sMapResource);
    // Count and unlinking change under one lock, so SD_GetExtentList() cannot find a region whose
    // count has already dropped to zero.
    if (--region->mUseCount == 0) {
      mMapRegions.Remove(region);
      last = true;
    }
  }
  // Deleting drops the region's reference on this sound, so not under the lock.
  if (last) delete region;
}

void MappedSoundData::MarkAllReadBuffersDirty() {
  CMutexHold hold(sMapResource);
  for (auto* r = static_cast<MrReadMapRegion*>(mMapRegions.Head()); r;
       r = static_cast<MrReadMapRegion*>(r->GetNext()))
    r->SetDirty(1);
}

void MappedSoundData::SD_GetExtentList(long long start, unsigned long count, MrExtentList* list,
                                       unsigned char where, unsigned char create) {
  if (count == 0) return;
  // Samples before the sound's start are silence. A start of -100 with count 250 gives 100 silent
  // samples and then 150 from sample 0; with start -300 all 250 are silent.
  if (start < 0) {
    unsigned long const n =
        -start < static_cast<long long>(count) ? static_cast<unsigned long>(-start) : count;
    list->PutExtent(new MrSilenceExtent(n), where);
    count -= n;
    start = 0;
    if (count == 0) return;
  }
  // Extents are collected in sample order and put on the caller's list after the lock is released.
  std::vector<MrExtent*> made;
  {
    CMutexHold hold(sMapResource);
    long long pos = start;
    unsigned long rest = count;
    // A new region for [pos, pos + n), widened to what the volume reads at once.
    auto gap = [&](unsigned long n) {
      // The alignment call may move first and length, so the extent's offset is taken as pos -
      // first and its own length stays n.
      long long first = pos;
      unsigned long length = n;
      unsigned long const alignment = GetDataAlignmentSize(first, length);
      MrReadMapRegion* r = CreateMapRegion(first, length, alignment, create);
      LinkRegion(r);
      made.push_back(CreateExtent(r, n, pos - first));
      pos += n;
      rest -= n;
    };
    auto* r = static_cast<MrReadMapRegion*>(mMapRegions.Head());
    while (r && rest > 0) {
      auto* next = static_cast<MrReadMapRegion*>(r->GetNext());
      // For samples 0 to 1000 and one region covering 400 to 600, this makes a gap of 400, an
      // extent of 200 on the region, and after the loop a last gap of 400.
      if (r->GetFirstSampleNum() > pos) {
        long long const room = r->GetFirstSampleNum() - pos;
        gap(room < static_cast<long long>(rest) ? static_cast<unsigned long>(room) : rest);
      }
      // A region that ends at or before pos is passed over. One that began earlier but still
      // covers pos is used from the middle.
      if (rest > 0 && pos < r->GetLastSampleNum() && pos >= r->GetFirstSampleNum()) {
        // Counts the new extent's use. A region made for a gap needs no such step, since its count
        // starts at 1.
        ++r->mUseCount;
        long long const room = r->GetLastSampleNum() - pos;
        unsigned long const n =
            room < static_cast<long long>(rest) ? static_cast<unsigned long>(room) : rest;
        made.push_back(CreateExtent(r, n, pos - r->GetFirstSampleNum()));
        pos += n;
        rest -= n;
      }
      r = next;
    }
    if (rest > 0) gap(rest);
  }
  for (MrExtent* e : made) list->PutExtent(e, where);
}
