// The sample rate, the audio format and the timecode rate, and the rate
// arithmetic the transport uses. Each project setting goes to the linked
// recorders first and is then applied inside a link command scope.
#include "Drivers/sync/AdatParameters.h"
#include "Drivers/audio/Audio.h"
#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "control/inc/SongLock.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerLink.h"
#include "iface/Grafix.h"
#include "iface/MorvuLinkBlock.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/NPEData.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

int Controller::SampleRate() const {
  long rate = theSong != nullptr ? theSong->SampleRate() : 48000;
  if (rate < 32000 || rate > 192000) rate = 48000;
  return static_cast<int>(rate / PhysicalTracksPerLogicalTrack(0));
}

int Controller::MaxProjectSampleRate() const {
  ControllerLink const& link = ControllerLink::Get();
  if (link.IsMaster()) {
    int const slaves = link.SlaveMaxSampleRate();
    if (slaves <= 192000) return slaves;
  }
  return 192000;
}

bool Controller::MasterChaseRefIsPlaying() const {
  return theSynchronizer != nullptr && theSynchronizer->MasterChaseRefIsPlaying() != 0;
}

int Controller::SyncTimecodeRate() const {
  if (theSong != nullptr) return theSong->SmpteRate();
  return thePrefs != nullptr ? thePrefs->SmpteRate() : ::Song::DefaultSmpteRate();
}

void Controller::SyncTimecodeRate(int code) {
  if (theSong != nullptr) theSong->SmpteRate(code);
  if (thePrefs != nullptr) thePrefs->SmpteRate(code);
}

int Controller::SmpteRate() const {
  int const code = SyncTimecodeRate();
  return code >= 0 && code <= 7 ? code : 5;
}

namespace {

// The ADAT speed mode by rate and data rate factor.
int AdatSpeedMode(long rate, int sdq) {
  if (rate <= 48000) return 0;
  if (rate <= 96000) return sdq == 2 ? 0 : 4;
  if (sdq == 2) return 4;
  if (sdq == 4) return 0;
  return 8;
}

int SdqOf(int factor) { return factor == 2 || factor == 4 ? factor : 1; }

}  // namespace

int Controller::DoSampleRate(long rate, int force) {
  // Nothing says what a rate outside the machine's range would do: refuse
  // it before anything changes.
  if (!InRange(rate, 32000, 192000, "Sample rate")) return 1;
  ControllerLink& link = ControllerLink::Get();
  link.SetParameter(0, static_cast<unsigned long>(rate), 0, nullptr);
  MorvuLinkBlock scope;
  DoStop();
  unsigned long const current = theSynchronizer != nullptr
                                    ? theSynchronizer->GetSongSampleRate()
                                    : static_cast<unsigned long>(theSong->SampleRate());
  if (force == 0 && current == static_cast<unsigned long>(rate)) {
    Printf("Sample Rate unchanged at %ld", rate);
    return 0;
  }
  if (theQD6 != nullptr) theQD6->MonitorMute(0);
  Printf("Controller::DoSampleRate(): Slave tracks have been reset!");
  ResetPeaks();
  if (theQD6 == nullptr || theQD6->GetSynchronizer() != 7) DoSlaveSyncFlag(0);
  int const variSpeed = theSong->VariSpeedFlag();
  DoVariSpeedFlag(0);
  theSong->SampleRate(rate);
  if (theSynchronizer != nullptr)
    theSynchronizer->SetSongSampleRate(static_cast<unsigned long>(rate));

  long ioRate = rate;
  if (rate <= 48000) {
    sdqFactor = 1;
  } else if (rate <= 96000) {
    sdqFactor = SdqOf(thePrefs->SDQFactor96k());
    if (sdqFactor == 2) ioRate = rate / 2;
  } else {
    sdqFactor = SdqOf(thePrefs->SDQFactor192k());
    if (sdqFactor == 4) ioRate = rate / 4;
    if (sdqFactor == 2) ioRate = rate / 2;
  }
  Printf("Sample Rate: I/O = %ld Hz with SDQ=%d", ioRate, sdqFactor);
  unsigned int status = 0;
  if (theQD6 != nullptr) {
    theQD6->SetSampleRate(static_cast<unsigned long>(SampleRate()),
                          static_cast<unsigned long>(ioRate), &status);
    theQD6->ConfigureIO();
  }
  int const mode = AdatSpeedMode(rate, sdqFactor);
  thePrefs->AdatParams()->Value(AdatParameters::kSpeedMode, mode);
  thePrefs->AdatParams48()->Value(AdatParameters::kSpeedMode, mode);
  if (theQD6 != nullptr)
    theQD6->SetAdatParameters(thePrefs->AdatParams(), thePrefs->AdatParams48());

  // The boards' clocks settle at the new rate before the monitors return.
  Audio::Settle(800000);
  if (theQD6 != nullptr) theQD6->MonitorRestore();
  LogMask armed = Physical2LogicalMask(ArmMask());
  DoMultiTrackArm(&armed, BaseChannelMask::kTracks);
  DoDigitalAssign();
  {
    // The animation task and the dialogs format positions with the counters,
    // the renderer under the song lock (see RecalcCounters).
    RTXSemaphoreBlock const song(SongSem());
    std::lock_guard<std::recursive_mutex> hold(panelLock);
    for (SampleCounter* c : counters)
      if (c != nullptr) c->SampleRate(SampleRate());
  }
  if (theSystem != nullptr && theSystem->NPE() != nullptr) {
    NPEData const* npe = theSystem->NPE();
    DoXfadeTime(npe->EditXfadeTime(), npe->PlayXfadeTime(), npe->PunchXfadeTime(),
                npe->DonePunchXfadeTime());
  }
  if (link.IsMaster() || (theQD6 != nullptr && theQD6->IsMultiProcessor())) {
    // Half a second for the boards at the new rate before the resync; boards
    // that settle at once (the simulated ones) need it only when linked units
    // are to follow.
    if (link.IsMaster())
      RTXTask::Sleep(145);
    else
      Audio::Settle(145LL * RTXTask::kTickMicros);
    link.SyncReset();
  }
  soloMask = PhysMask();
  zoomSoloMask = PhysMask();
  numViewableTracks = NumLogicalTracks(0);
  if (MORVU_debugWinOnlyFlag == 0 && theGrafix != nullptr)
    theGrafix->NumViewableTracks(numViewableTracks);
  link.GetLogicalTrackCount();
  link.SetSlavesFirstTrack();
  DoVariSpeedFlag(variSpeed);
  return 0;
}

int Controller::DoAudioFormat(int format) {
  ControllerLink::Get().SetParameter(52, static_cast<unsigned long>(format), 0, nullptr);
  MorvuLinkBlock scope;
  DoStop();
  if (theQD6 != nullptr && theQD6->AudioFormat() == format) {
    Printf("Audio Format unchanged at %d", format);
    return 0;
  }
  int const hadAudio = theSong->HasAudio();
  theSong->AudioFormat(format);
  if (theQD6 != nullptr) theQD6->SetAudioFormat(format);
  MORVU_allowEditsFlag = 1;
  // The edit menus and the re-cue of an empty song belong to the menus and
  // the project manager, which follow the switch and the song.
  (void)hadAudio;
  return 0;
}

int Controller::DoSmpteRate(int code) {
  // Codes 0 to 7 are the timecode rates; another would be filed with the song.
  if (!InRange(code, 0, 7, "Timecode rate")) return 1;
  ControllerLink::Get().SetParameter(3, static_cast<unsigned long>(code), 0, nullptr);
  MorvuLinkBlock scope;
  SyncTimecodeRate(code);
  RecalcCounters();
  if (theQD6 != nullptr) theQD6->SetSMPTERate(SyncTimecodeRate());
  UpdateLCD();
  return 0;
}

int Controller::DoWaveNoiseFloor(int level) {
  ControllerLink::Get().SetParameter(56, static_cast<unsigned long>(level), 0, nullptr);
  MorvuLinkBlock scope;
  theSong->WaveNoiseFloor(static_cast<unsigned char>(level));
  return 0;
}

int Controller::DoForceSyncReset() {
  ControllerLink::Get().SyncReset();
  return 0;
}

int Controller::DoStressTest(int on) {
  MORVU_stressFlag = on;
  if (theQD6 != nullptr) theQD6->SetChannelsPerDisk();
  SampleNumber at = curSample;
  return DoGotoSample(&at, 0);
}

int Controller::DoSeamlessTracks(int tracks) {
  MORVU_seemlessTracks = tracks;
  if (theQD6 != nullptr) theQD6->SetChannelsPerDisk();
  SampleNumber at = curSample;
  return DoGotoSample(&at, 0);
}

int Controller::DoSuperReclaimFlag(int on) {
  thePrefs->SuperReclaimFlag(on);
  return 0;
}
