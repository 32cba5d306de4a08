// The engine's interface to the audio hardware.
#include "Drivers/audio/Audio.h"

#include "Drivers/sync/Kelchip.h"
#include "Drivers/t31lib/T31.h"
#include "RTXTask.h"

// Keeps theAudio pointing at the device constructed last, ends the chip and board objects in a
// fixed order, and supplies base answers that a derived device may override.
Audio* theAudio = nullptr;

Audio::Audio() { theAudio = this; }

void Audio::Settle(long long micros) {
  // While the audio device is being made (the clock chip's start-up), the boards answer.
  bool const atOnce = theAudio != nullptr ? theAudio->SettlesAtOnce()
                                          : theJR37 != nullptr && theJR37->SettlesAtOnce();
  if (!atOnce) RTXTask::Sleepus(micros);
}

Audio::~Audio() {
  // A device built later has already taken the pointer over, so destroying an older one must leave
  // it alone; without the test theAudio would become null while a live device exists.
  if (theAudio == this) theAudio = nullptr;
}

void Audio::Shutdown() {
  if (thePB9 != nullptr) {
    thePB9->Shutdown();
    delete thePB9;
  }
  if (theJR37 != nullptr) {
    theJR37->Shutdown();
    delete theJR37;
  }
}

void Audio::InstallCallbackFunctions(DoneFn done, MoreListsFn moreLists, MoreClustsFn moreClusts,
                                     RecClustFn recClust, ErrorFn error) {
  BoardCallbacks::Install({done, moreLists, moreClusts, recClust, error});
}

SampleNumber Audio::CueBoundary(SampleNumber sample, int) const { return sample; }

int Audio::InterleaveFactor(unsigned long) const { return 1; }
