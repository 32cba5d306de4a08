// The sync, timecode and audio I/O settings: each is kept in the
// preferences or the song and handed to the engine; the shared ones go to
// the link first.
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "RTXDebug.h"
#include "RTXTask.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "control/inc/SongLock.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/Song.h"

namespace {

// The biphase rate last applied this run.
int32_t lastRate = -1;

// 16-bit converters take nominal levels, the others levels in dBu at 0 dBFS.
int InstalledAnalogBits() { return theAudio != nullptr ? theAudio->InstalledAnalogBits() : 0; }

// The rate a digital input runs at under a song rate: pulled-down rates
// arrive at their nominal ones.
int NominalRate(long songRate) {
  if (songRate == 48000 || songRate == 47952) return 48000;
  if (songRate == 44100 || songRate == 44056 || songRate == 44055) return 44100;
  return 32000;
}

}  // namespace

int Controller::SyncBiphaseRate() const { return thePrefs->BiphaseRate(); }
void Controller::SyncBiphaseRate(int rate) { thePrefs->BiphaseRate(rate); }
int Controller::SyncBiphaseBus() const { return thePrefs->BiphaseBus(); }
void Controller::SyncBiphaseBus(int bus) { thePrefs->BiphaseBus(bus); }
int Controller::SyncFreewheelFrames() const { return thePrefs->FreewheelFrames(); }
void Controller::SyncFreewheelFrames(int frames) { thePrefs->FreewheelFrames(frames); }
int Controller::SyncVideoRef() const { return thePrefs->VideoRef(); }
void Controller::SyncVideoRef(int ref) { thePrefs->VideoRef(ref); }

int Controller::DoBiphaseRate(int rate) {
  bool const changed = rate != lastRate;
  SampleNumber const counter = theQD6->GetBiphaseCounter();
  SyncBiphaseRate(rate);
  lastRate = SyncBiphaseRate();
  theQD6->SetBiphaseRate(SyncBiphaseRate());
  // A new rate keeps the film position.
  if (changed) theQD6->SetBiphaseCounter(counter);
  return 0;
}

int Controller::DoBiphaseBus(int bus) {
  SyncBiphaseBus(bus);
  theQD6->SetBiphaseBus(SyncBiphaseBus());
  return 0;
}

int Controller::DoBiphaseCounter(SampleNumber* counter) {
  if (counter != nullptr) theQD6->SetBiphaseCounter(*counter);
  return 0;
}

int Controller::DoStartTime(SampleNumber* start) {
  if (start != nullptr) {
    // The renderer's status line reads it under the song lock: two words.
    RTXSemaphoreBlock const lock(SongSem());
    theSong->StartTime(*start);
  }
  ControllerLink::Get().SetParameterSampleNumber(21, theSong->StartTime(), 0, nullptr);
  RecalcCounters();
  return DoDefineLocatePoints();
}

int Controller::DoFreewheelFrames(int frames) {
  SyncFreewheelFrames(frames);
  theQD6->SetFreewheelFrames(SyncFreewheelFrames());
  return 0;
}

int Controller::DoVideoRate(int rate) {
  SyncVideoRef(rate);
  theQD6->SetVideoRate(SyncVideoRef());
  return 0;
}

int Controller::DoSyncOutput(int output) {
  thePrefs->SyncOutput(output);
  theQD6->SetSyncOutput(thePrefs->SyncOutput());
  return 0;
}

int Controller::DoSyncFrames(int frames) {
  thePrefs->SyncFrames(frames);
  theQD6->SetSyncFrames(thePrefs->SyncFrames());
  return 0;
}

int Controller::DoSyncOffset(SampleNumber* offset, int negative) {
  SampleNumber const at = offset != nullptr ? *offset : SampleNumber(0);
  {
    // The renderer reads the offset and its sign under the song lock.
    RTXSemaphoreBlock const lock(SongSem());
    theSong->SyncSignFlag(negative);
    theSong->SyncOffset(at);
  }
  ControllerLink::Get().SetParameterSampleNumber(26, at, static_cast<unsigned long>(negative),
                                                 nullptr);
  theQD6->SetSyncOffset(at, negative);
  return 0;
}

int Controller::DoAudioLevel(int levels) {
  thePrefs->AudioLevel(levels);
  int input, output;
  if (InstalledAnalogBits() == 16) {
    input = (levels & 1) != 0 ? -10 : 4;
    output = (levels & 2) != 0 ? -10 : 4;
  } else {
    input = 18 + 2 * ((levels >> 2) & 3);
    output = 18 + 2 * ((levels >> 4) & 3);
  }
  theQD6->SetAnalogLevels(input, output);
  return 0;
}

int Controller::DoWriteVerifyFlag(int on) {
  thePrefs->WriteVerifyFlag(on);
  theQD6->SetVerifyFlag(on);
  return 0;
}

int Controller::DoSetDigitalIO() {
  int const format = thePrefs->DigitalFormat();
  PhysMask const tracks = Logical2PhysicalMask(theSong->DigitalInTracksPref());
  ControllerLink& link = ControllerLink::Get();
  link.SetParameter(31, static_cast<unsigned long>(format), 0, nullptr);
  link.DigitalInTracks(tracks, theSong->DigitalInAllTracksFlag(), theSong->DigitalInLeft(),
                       theSong->DigitalInRight(), theSong->DigitalOutLeft(),
                       theSong->DigitalOutRight());
  MorvuLinkBlock scope;
  theQD6->SetDigitalFormat(format);
  return DoDigitalAssign();
}

int Controller::DoDigitalAssign() {
  int const lock = syncLockFlag & 3;
  int const routing = lock == 0 || lock == 2 ? 1 : 0;
  ControllerLink::Get().DigitalRouting(routing);
  MorvuLinkBlock scope;
  // The digital receivers settle on the input before it is checked.
  Audio::Settle(58LL * RTXTask::kTickMicros);
  DigitalInputCheck();
  theQD6->SetDigitalRouting(thePrefs->DigitalFormat());
  return 0;
}

int Controller::DoIORouting() { return theQD6->SetIORouting(); }

int Controller::DoShowPllLock(int lockFlag) {
  Printf("ShowPLLLock( lockFlag=%d )", lockFlag);
  theQD6->DisablePLLLockInd(lockFlag == 0 ? 1 : 0, 0);
  return 0;
}

void Controller::DigitalInputCheck() {
  if (theSynchronizer == nullptr) return;
  int const format = thePrefs->DigitalFormat();
  long const songRate = theSong->SampleRate();
  int pair = thePrefs->AesMultiSyncChannelPair();
  if ((format & ~1) == 2) {
    pair = -1;
    int const incoming = theSynchronizer->GetAESInFormat();
    if (incoming != -1 && incoming != (format & 1)) badInputFormat = incoming;
  } else if (format != 16 && format != 17) {
    if ((format & ~1) == 8) {
      int const rate = theSynchronizer->GetTDIFInSampleRate(nullptr);
      if (rate != 0 && rate != NominalRate(songRate)) badSampleRate = static_cast<uint32_t>(rate);
    }
    return;
  }
  int rate = 0, status = 0;
  theSynchronizer->GetAESInStatus(&rate, &status, pair);
  Printf("---Incoming sample rate = %d", rate);
  // The AES input runs at the base rate under a high-rate song.
  if (songRate > 48000) return;
  if (rate == -1)
    badSampleRate = 1;
  else if (rate != 0 && rate != NominalRate(songRate))
    badSampleRate = static_cast<uint32_t>(rate);
}
