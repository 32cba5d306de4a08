// What the boards engine asks of the song, the preferences and the project
// data for its I/O configuration, routing and the reverse and gain
// renderings. The engine stands below the controller and reaches these
// through its hooks.
#include <new>

#include "control/inc/Controller.h"
#include "RTXDebug.h"
#include "control/inc/ControllerLink.h"
#include "engine/QD6.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"
#include "engine/SyncSlaveJR37.h"
#include "model/Clipboard.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "control/ControlShared.h"

namespace {

::Song* CurrentSong() { return theController != nullptr ? theController->Song() : nullptr; }
// The song, the controller and the preferences are looked up afresh at each call, so the engine
// sees a newly loaded song without the hooks being installed again. While one of them is missing,
// the value getters answer a neutral default.
int SyncTimecodeRate() { return theController != nullptr ? theController->SyncTimecodeRate() : 5; }
// With no preferences the answer is 1, where the flags read from the song fall back to 0.
int StaticSmpteOut() {
  ::Prefs* p = CurrentPrefs();
  return p != nullptr ? p->StaticSmpteOutFlag() : 1;
}
int SdqFactor() { return theController != nullptr ? theController->SDQFactor() : 1; }
int EightBusMode() {
  ::Song* s = CurrentSong();
  return s != nullptr ? s->EightBusMode() : 0;
}
int DigitalInAllTracks() {
  ::Song* s = CurrentSong();
  return s != nullptr ? s->DigitalInAllTracksFlag() : 0;
}
ChannelMaskTemplate<LogicalChannelMaskType> DigitalInTracksPref() {
  ::Song* s = CurrentSong();
  return s != nullptr ? s->DigitalInTracksPref() : ChannelMaskTemplate<LogicalChannelMaskType>();
}
ChannelMaskTemplate<LogicalChannelMaskType> ValidAudioTracks() {
  return theController != nullptr ? theController->ValidAudioTracks()
                                  : ChannelMaskTemplate<LogicalChannelMaskType>();
}
// Without a song the four outputs are left untouched, so the caller has to put its own defaults in
// them before the call.
void DigitalTracks(int* inLeft, int* inRight, int* outLeft, int* outRight) {
  ::Song* s = CurrentSong();
  if (s == nullptr) return;
  *inLeft = s->DigitalInLeft();
  *inRight = s->DigitalInRight();
  *outLeft = s->DigitalOutLeft();
  *outRight = s->DigitalOutRight();
}
int NumLogicalTracks() {
  return theController != nullptr ? theController->NumLogicalTracks(0) : BaseChannelMask::kTracks;
}
// Either flag alone is enough. DoMorvuLinkFlag clears the two together when the machine link is
// switched on, after which this answers 0.
int TdifRephase() {
  return PrefsFlag(&::Prefs::TdifRephaseFlag) != 0 || PrefsFlag(&::Prefs::TdifRephaseFlag48) != 0;
}
void SyncReset() { ControllerLink::Get().SyncReset(); }
// The fallback is straight-through routing: with no song, track 5 takes input 5. OutputRouting
// does the same for the outputs.
int InputRouting(int track) {
  ::Song* s = CurrentSong();
  return s != nullptr ? s->InputRouting(track) : track;
}
int OutputRouting(int output) {
  ::Song* s = CurrentSong();
  return s != nullptr ? s->OutputRouting(output) : output;
}
int SoloZoomAudio() { return PrefsFlag(&::Prefs::SoloZoomAudio); }
int TrackSoloFlag() { return theController != nullptr ? theController->TrackSoloFlag() : 0; }

// The renderings walk a list by index; lists are short.
int CountRegions(::RegionList* list) { return list->GetCount(); }

// Each call walks from the head again, so reading n regions one by one costs about n * n / 2
// steps. For i = 2 the loop passes k = 0 and 1 and fills the result from the third entry. An index
// below zero or past the end gives false, and so does a null entry; in these cases the output is
// not written.
bool RegionAt(::RegionList* list, int i, RealQD6B::RenderRegion* out) {
  RegionList::Position p = list->GetHeadPosition();
  for (int k = 0; p != nullptr; ++k) {
    Region const* r = list->GetNext(p);
    if (k != i) continue;
    if (r == nullptr) return false;
    out->start = r->StartSample();
    out->offset = r->FileOffset();
    out->length = r->Length();
    out->file = r->File();
    out->samplesPerCluster = r->SamplesPerCluster();
    return true;
  }
  return false;
}

// The constructor takes the file before the offset, unlike the order in which RegionAt fills the
// structure. The new region is handed to the list and is not deleted here. When memory runs out,
// the region is dropped with a message only, and the caller gets no sign of it.
void AddRegion(::RegionList* list, RealQD6B::RenderRegion const& made, int atHead) {
  auto* r = new (std::nothrow) Region(made.start, made.file, made.offset, made.length);
  if (r == nullptr) {
    Printf("Render: NULL REGION!");
    return;
  }
  if (atHead != 0)
    list->AddHead(r, 1);
  else
    list->AddTail(r, 1);
}

// The length is in samples. Zero stands for an empty clipboard as well as for a missing
// controller, system or clip, so the caller can't tell these apart.
long long ClipboardLength() {
  ::System* s = theController != nullptr ? theController->System() : nullptr;
  return s != nullptr && s->Clip() != nullptr ? s->Clip()->Length().Sample() : 0;
}

// As with DigitalTracks, the outputs keep the caller's values when there is nothing to read.
void Selection(long long* start, long long* length) {
  ::System* s = theController != nullptr ? theController->System() : nullptr;
  NPEData const* npe = s != nullptr ? s->NPE() : nullptr;
  if (npe == nullptr) return;
  *start = npe->FromStart().Sample();
  *length = npe->FromLength().Sample();
}

// The chase slave drives the transport through the controller's own
// commands; it runs on the controller task.
int CueQD6(SampleNumber* at) { return theController->DoCueQD6(at); }
// Unlike the getters above, the chase hooks use theController without a null test, so they may be
// called only while a controller exists.
int StartQD6(int direction, unsigned long go) { return theController->DoStartQD6(direction, go); }
int PauseQD6(SampleNumber* at, int now) { return theController->DoPauseQD6(at, now); }
void ChaseFakeCue(SampleNumber at, int value) { theController->FakeCue(at, value); }
int ChaseSyncJog(int a, int b) { return theController->DoSyncJog(a, b, 0xFFFFFFFFul); }
int ChaseAbortSyncJog() { return theController->DoAbortSyncJog(); }
int ChasePlay(int direction) { return theController->DoPlay(direction, 0xFFFFFFFFul); }
int ChaseState() { return static_cast<int>(theController->State()); }
// This sets the state directly and does not go through DoStop.
void ChaseStop() { theController->State(Controller::kStopped, 0); }
int ChaseSampleRate() { return theController->SampleRate(); }
SampleNumber ChaseCurSample() { return theController->CurSample(); }
int ChaseDirection() { return theController->Direction(); }
long ChaseMaxSlip() { return theController->MaxSlipSamples(); }
int ChaseTaskId() { return theController->ID(); }
// A soloed master counts as no master here, so the slave sees 1 only while the link is really
// being led from this unit.
int ChaseLinkMaster() {
  ControllerLink const& link = ControllerLink::Get();
  return link.IsMaster() && !link.IsSoloed() ? 1 : 0;
}

}  // namespace

// The analog I/O start-up gate stays with the engine's own default until the
// start-up check sets it, so it is not installed here.
// The analog I/O stays muted, and arming leaves it alone, until the
// start-up is complete.
int ControllerStartupComplete() {
  // Without a controller the answer is 0, which the engine reads as start-up not finished, so the
  // outputs stay muted.
  return theController != nullptr ? theController->StartupComplete() : 0;
}

// Each of the three tables is built in a local and then assigned whole, so a hook not set here
// goes back to its default. Calling with false therefore removes the whole set in one go. That has
// to happen before theController goes away, since the chase hooks dereference it unchecked.
void InstallEngineSettingsHooks(bool on) {
  QD6IOHooks io;
  if (on) {
    io.syncTimecodeRate = &SyncTimecodeRate;
    io.staticSmpteOut = &StaticSmpteOut;
    io.sdqFactor = &SdqFactor;
    io.eightBusMode = &EightBusMode;
    io.digitalInAllTracks = &DigitalInAllTracks;
    io.digitalInTracksPref = &DigitalInTracksPref;
    io.validAudioTracks = &ValidAudioTracks;
    io.aesTracks = &DigitalTracks;
    io.numLogicalTracks = &NumLogicalTracks;
    io.tdifRephase = &TdifRephase;
    io.syncReset = &SyncReset;
    io.inputRouting = &InputRouting;
    io.outputRouting = &OutputRouting;
    io.soloZoomAudio = &SoloZoomAudio;
    io.trackSoloFlag = &TrackSoloFlag;
    io.startupComplete = &ControllerStartupComplete;
    // The assignment below replaces the entire table, so the message hook must be copied from the
    // live one or it would be lost. This is done only when switching on; switching off returns it
    // to its default too.
    io.message = QD6::ioHooks.message;  // the application's, kept
  }
  QD6::ioHooks = io;
  RealQD6B::RenderHooks render;
  if (on) {
    render.count = &CountRegions;
    render.region = &RegionAt;
    render.add = &AddRegion;
    render.clipboardLength = &ClipboardLength;
    render.selection = &Selection;
  }
  RealQD6B::renderHooks = render;
  SyncSlaveJR37::ControllerHooks chase;
  if (on) {
    chase.cue = &CueQD6;
    chase.start = &StartQD6;
    chase.pause = &PauseQD6;
    chase.fakeCue = &ChaseFakeCue;
    chase.syncJog = &ChaseSyncJog;
    chase.abortSyncJog = &ChaseAbortSyncJog;
    chase.play = &ChasePlay;
    chase.state = &ChaseState;
    chase.stop = &ChaseStop;
    chase.sampleRate = &ChaseSampleRate;
    chase.curSample = &ChaseCurSample;
    chase.direction = &ChaseDirection;
    chase.maxSlip = &ChaseMaxSlip;
    chase.taskId = &ChaseTaskId;
    chase.linkMaster = &ChaseLinkMaster;
  }
  // The hooks are static, so this one table serves every SyncSlaveJR37 object.
  SyncSlaveJR37::hooks = chase;
}
