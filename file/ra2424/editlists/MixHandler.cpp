// The mixing pipeline of an imported track: the handler reads ahead.
#include "file/ra2424/editlists/MixHandler.h"

#include <cstring>

// Each DoMix call becomes a SubTrackMix that crosses three event servers and ends as one block
// written to the target sound. MixHandler fills the extents' buffers, MixMixer sums both
// sub-tracks into a MixWriteEvent, and MixWriter writes it out. Ownership moves with the pointer:
// if AddEvent refuses an event the sender deletes it, otherwise the receiving stage does. Target
// and track are only borrowed, so both must outlive the queued work, which WaitForCompletion can
// confirm.
SubTrackMix::SubTrackMix(long long start, unsigned long count, SoundData* target,
                         PlayableTrackObj* track, unsigned char reverse)
    : mStart(start),
      mCount(static_cast<uint32_t>(count)),
      mTarget(target),
      mTrack(track),
      mReverse(reverse) {
  if (mTrack)
    for (unsigned short i = 0; i < 2; ++i)
      mExtents[i] = mTrack->GetExtentList(i, start, count, reverse, 1);
}

SubTrackMix::~SubTrackMix() {
  delete mExtents[0];
  delete mExtents[1];
}

MixWriteEvent::MixWriteEvent(uint32_t count, SoundData* target) : mCount(count), mTarget(target) {
  if (!target) return;
  unsigned long const bytes = target->GetSampleSize() * count;
  // A count of 0 still asks for one byte, so an empty range does not request an empty allocation.
  mBuffer = new BufAlloc(bytes ? bytes : 1, 4096, 1, 0);
  mBuffer->vIncRefCount();
  if (!mBuffer->GetAlignedPtr()) {
    // Dropping the reference and clearing the pointer together keeps the destructor from releasing
    // it a second time.
    mBuffer->vDecRefCount();
    mBuffer = nullptr;
    return;
  }
  // The mixer adds to what the block holds, so it must start as silence; stretches no extent
  // covers stay zero.
  std::memset(mBuffer->GetAlignedPtr(), 0, bytes);
}

MixWriteEvent::~MixWriteEvent() {
  if (mBuffer) mBuffer->vDecRefCount();
}

unsigned char* MixWriteEvent::GetSamples() const {
  return mBuffer ? static_cast<unsigned char*>(mBuffer->GetAlignedPtr()) : nullptr;
}

// ---- writer ----------------------------------------------------------------------

MixWriter::MixWriter(unsigned char pauseFlag)
    : InterfaceServer<MixWriteEvent>(kSimplePriority0, 5), mPause(pauseFlag) {}

// The thread has to stop while this class's ProcessEvent and members still exist; in the base
// destructor it would be too late.
MixWriter::~MixWriter() { Terminate(); }

void MixWriter::ProcessEvent(MixWriteEvent* block) {
  if (mPause) SoundDataCreator::PauseBackupForTransport();
  // The sound reports a failed or short write itself; the render goes on.
  if (block->mTarget && block->GetSamples())
    block->mTarget->WriteSamples(block->mCount, block->GetSamples(), 1);
  // Counts blocks handled, including those without a target or whose write came up short.
  ++mBlocksWritten;
  delete block;
}

// ---- mixer -----------------------------------------------------------------------

MixMixer::MixMixer(unsigned char pauseFlag)
    : InterfaceServer<SubTrackMix>(kSimplePriority0, 4), mWriter(nullptr), mPause(pauseFlag) {
  mWriter = new MixWriter(pauseFlag);
  mWriter->Start();
}

// Each stage ends its own thread before it deletes the stage it feeds, so no
// ProcessEvent can still be handing work to a deleted server.
MixMixer::~MixMixer() {
  Terminate();
  delete mWriter;
  mWriter = nullptr;
}

// The caller must have checked that the target, the block's buffer and extent list i exist.
void MixMixer::MixSubTrack(SubTrackMix* request, int i, MixWriteEvent* block) {
  unsigned long const b = block->mTarget->GetSampleSize();
  bool const reverse = request->mReverse != 0;
  PeGainQueue* queue = request->mTrack ? request->mTrack->GetGainQueue(
                                             static_cast<unsigned short>(i), request->mStart,
                                             request->mCount, request->mReverse, 0)
                                       : nullptr;
  PeGainPair* pair = queue ? queue->FirstGainPair() : nullptr;
  // Without a gain pair the gain stays 0 and the sub-track adds nothing.
  float gain = pair ? pair->GetGainStart() : 0.0f;
  float slope = pair ? pair->GetGainSlope() : 0.0f;
  PeGainPair* next = pair ? queue->GetNextGainPair(pair) : nullptr;

  // With start 1000 and count 500, t runs from 1000 up to 1500, or from 1500 down to 1000 in
  // reverse.
  long long t = reverse ? request->mStart + request->mCount : request->mStart;
  unsigned char* pos = block->GetSamples();
  // Bounds the writing by the block, even if the extents add up to more than the range.
  unsigned char* const end = pos + static_cast<size_t>(b) * request->mCount;
  for (MrExtent* e = request->mExtents[i]->FirstExtent(); e && pos < end;
       e = request->mExtents[i]->GetNextExtent(e)) {
    unsigned long const length = e->GetLength();
    bool const dither = e->GetSampleSizeInBytes() == 3 && b == 2;
    for (unsigned long k = 0; k < length && pos < end; ++k) {
      long const s = e->GetSampleVal(reverse ? length - 1 - k : k);
      double const sum =
          static_cast<double>(s) * gain + static_cast<double>(MrExtent::GetSampValFromBuff(pos, b));
      long v = static_cast<long>(sum);  // toward zero
      // Unclamped, the byte store would wrap a loud sum to the opposite sign: 6000000 + 5000000 is
      // held at 8388607.
      if (v > 8388607) v = 8388607;
      if (v < -8388608) v = -8388608;
      MrExtent::SetSampValInBuff(pos, v, b, dither);
      gain += slope;
      // A falling slope stops at silence instead of inverting the signal; the negated test also
      // turns NaN into 0.
      if (!(gain > 0.0f)) gain = 0.0f;
      pos += b;
      t += reverse ? -1 : 1;
      // Time has already advanced, so a new pair governs the following sample. It replaces the
      // accumulated gain, and at most one pair is taken per sample.
      if (next && (reverse ? next->GetStartTime() >= t : next->GetStartTime() <= t)) {
        gain = next->GetGainStart();
        slope = next->GetGainSlope();
        next = queue->GetNextGainPair(next);
      }
    }
  }
  delete queue;
}

void MixMixer::ProcessEvent(SubTrackMix* request) {
  if (mPause) SoundDataCreator::PauseBackupForTransport();
  auto* block = new MixWriteEvent(request->mCount, request->mTarget);
  if (request->mTarget && !block->GetSamples()) {
    // No buffer ("Out Of Memory" was raised): nothing of this range is written.
    delete block;
    delete request;
    return;
  }
  if (request->mTarget) {
    for (int i = 0; i < 2; ++i)
      if (request->mExtents[i] && request->mExtents[i]->ContainsAnySoundExtent())
        MixSubTrack(request, i, block);
    // Swapping waits until both sub-tracks are summed, because MixSubTrack reads its earlier
    // result back as little-endian.
    EndianType const endian = request->mTarget->GetEndian();
    if (endian != 0)
      MrExtent::CheckEndian(block->GetSamples(), block->mCount, request->mTarget->GetSampleSize(),
                            endian);
  }
  // The block carries its own count and target, so the extents can go before AddEvent possibly
  // waits on a full queue.
  delete request;
  if (!mWriter || !mWriter->AddEvent(block)) delete block;
}

// The mixer is asked first, as its work moves on to the writer; asked the other way round, a block
// handed over in between could be missed.
bool MixMixer::AllDone() { return !Busy() && (!mWriter || !mWriter->Busy()); }

// ---- handler ---------------------------------------------------------------------

MixHandler::MixHandler(unsigned char pauseFlag)
    : InterfaceServer<SubTrackMix>(kSimplePriority0, 4), mMixer(nullptr) {
  mMixer = new MixMixer(pauseFlag);
  mMixer->Start();
  // Started last, so the mixer is already running when the first request is passed on.
  Start();
}

MixHandler::~MixHandler() {
  Terminate();
  delete mMixer;
  mMixer = nullptr;
}

void MixHandler::ProcessEvent(SubTrackMix* request) {
  // This kind also reads regions marked as not to be read, since the mixer is about to use them.
  for (MrExtentList* list : request->mExtents)
    if (list) list->ReadSync(kReadIfDirty);
  if (!mMixer || !mMixer->AddEvent(request)) delete request;
}

void MixHandler::DoMix(long long start, unsigned long count, SoundData* target,
                       PlayableTrackObj* track, unsigned char reverse) {
  auto* request = new SubTrackMix(start, count, target, track, reverse);
  if (!AddEvent(request)) delete request;
}

// Waits in the direction the work flows; a DoMix from another thread meanwhile could make an idle
// stage busy again.
void MixHandler::WaitForCompletion() {
  while (Busy()) OsInterface::Sleep(200);
  while (mMixer && !mMixer->AllDone()) OsInterface::Sleep(200);
}
