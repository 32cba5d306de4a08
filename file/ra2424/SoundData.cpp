/*
 * Creates the shared locks and the sound table during static initialisation, and implements the
 * page-backed buffer.
 */
#include "file/ra2424/SoundData.h"

#include "file/ra2424/OsTime.h"

PriorityMutex* SoundData::sRefCntMutex = nullptr;
PriorityMutex* MappedSoundData::sMapResource = nullptr;
TwStringHashTable* SoundDataCreator::sSoundDataTable = nullptr;

namespace {
// The sound-data static initialiser; these live until the program ends.
struct SoundDataStatics {
  SoundDataStatics() {
    // This must run before the first SoundData is built, since its base class keeps the pointer it
    // is given then.
    SoundData::sRefCntMutex = new PriorityMutex(nullptr, kSimplePriority5);
    MappedSoundData::sMapResource = new PriorityMutex(nullptr, kSimplePriority5);
    SoundDataCreator::sSoundDataTable = new TwStringHashTable(997, 0);
  }
} gSoundDataStatics;
}  // namespace

SoundData::SoundData() : BaseProtectedRefCount(sRefCntMutex) {}

// mBuffer is initialised before mSize, which reads it; a failed allocation reports size 0.
BufAlloc::BufAlloc(unsigned long size)
    : mBuffer(OsLockedAlloc::Alloc(size)), mSize(mBuffer ? size : 0) {}

BufAlloc::~BufAlloc() { OsLockedAlloc::Free(mBuffer); }
