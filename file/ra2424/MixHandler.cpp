#include "file/ra2424/MixHandler.h"

MixWriter::MixWriter(unsigned char pauseFlag)
    : InterfaceServer<MixWriteEvent>(kSimplePriority0, 5), mPause(pauseFlag) {}

MixWriter::~MixWriter() { Terminate(); }

void MixWriter::ProcessEvent(MixWriteEvent* block) {
  // Appending the samples to the target sound is added by the sound-data layer.
  ++mBlocksWritten;
  delete block;
}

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

void MixMixer::ProcessEvent(SubTrackMix* request) {
  // The sum of the sub-tracks is computed here by the sound-data layer.
  MixWriteEvent* block = new MixWriteEvent;
  block->mCount = request->mCount;
  block->mTarget = request->mTarget;
  delete request;
  if (!mWriter || !mWriter->AddEvent(block)) delete block;
}

bool MixMixer::AllDone() { return !Busy() && (!mWriter || !mWriter->Busy()); }

MixHandler::MixHandler(unsigned char pauseFlag)
    : InterfaceServer<SubTrackMix>(kSimplePriority0, 4), mMixer(nullptr) {
  mMixer = new MixMixer(pauseFlag);
  mMixer->Start();
  Start();
}

MixHandler::~MixHandler() {
  Terminate();
  delete mMixer;
  mMixer = nullptr;
}

void MixHandler::ProcessEvent(SubTrackMix* request) {
  // Reading the extent lists ahead is added by the sound-data layer.
  if (!mMixer || !mMixer->AddEvent(request)) delete request;
}

void MixHandler::WaitForCompletion() {
  while (Busy()) OsInterface::Sleep(200);
  while (mMixer && !mMixer->AllDone()) OsInterface::Sleep(200);
}
