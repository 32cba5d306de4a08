// The hardware engine: the engine interface over the DSP boards.
#include "engine/RealQD6B.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "Drivers/audio/Audio.h"
#include "Drivers/storage/Storage.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/BoardCallbacks.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "Playlist.h"
#include "RTXDebug.h"
#include "engine/WaveFormCache.h"
#include "rembus/Display.h"
#include "RTXEvent.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "Drivers/sync/SMPTE.h"
#include "RTXTask.h"
#include "engine/SyncSlaveJR37.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "engine/EngineShared.h"

// Drives playback and recording on the DSP boards: it brings up storage, audio and synchroniser,
// turns board messages into engine state and sends clusters and play lists back. Static route
// functions pass the messages to the instance in theRealQD6B. A stop moves pausingMode from
// Wait4Done through Wait4Tick to NoPausing; Done advances it and TimerThread ends it, while
// endOfTapeMode follows a stop at a limit and is ended by Tick. GetStatus hands position, speed
// and levels to other tasks. The constructor takes its track counts from the devices, so
// InitHardware has to come first.
RealQD6B* RealQD6B::theRealQD6B = nullptr;
std::atomic<int> QD6_outputSpeed{0};
std::atomic<int> QD6_interSpeed{0};

namespace {

// Holds the status of InitHardware as it came, so 0 means the boards are up and any other value is
// the first failure.
int M_FakeFlag = 0;
char const* const M_modeText[] = {"NoPausing", "Wait4Done", "Wait4Tick"};

// The text table is indexed by the PausingMode values, so a new mode needs its name at the same
// position. A mode outside 0 to 2 gives "?" instead of reading past the table.
char const* ModeName(int mode) { return mode >= 0 && mode <= 2 ? M_modeText[mode] : "?"; }

}  // namespace

int RealQD6B::FakeFlag() { return M_FakeFlag; }

RealQD6B::RealQD6B() {
  pauseEvent = new RTXEvent("RealQD6B::Pause");
  for (int g = 0; g < kGroups; ++g) clusterStreams[g].Group(g);
  // The array has no initialiser in the class. -1 marks a slot without a volume, since 0 is a
  // valid volume id.
  for (auto& row : groupVolumes)
    for (int& v : row) v = -1;
  // The shuttle limits come from the audio board when it gives them.
  if (theAudio != nullptr && theAudio->GetMinimumScrubFreq() != 0 &&
      theAudio->GetMaximumScrubFreq() != 0)
    SetScrubRates(static_cast<int32_t>(theAudio->GetMinimumScrubFreq()),
                  static_cast<int32_t>(theAudio->GetMaximumScrubFreq()));
  // A missing device counts as 0 tracks, which leaves the installed mask below empty.
  int const storageTracks = theStorage != nullptr ? theStorage->NumTracks() : 0;
  int const audioTracks = theAudio != nullptr ? theAudio->NumTracks() : 0;
  // One card is 24 tracks, two are 48; without a storage engine the base's count stays.
  if (theStorage != nullptr) SetNumTracks(storageTracks);
  // A track is installed when both devices have it. With 48 storage tracks and 24 audio tracks,
  // tracks 0 to 23 are set.
  PhysMask installed;
  for (int t = 0; t < BaseChannelMask::kTracks; ++t)
    if (t < storageTracks && t < audioTracks) installed.SetTrack(t);
  InstalledTracksMask(installed);
}

RealQD6B::~RealQD6B() {
  if (theRealQD6B == this) theRealQD6B = nullptr;
  // The slave is deleted here just while the synchroniser still has it selected; once another was
  // selected, NewSynch has deleted the old one. It is deselected first, so the synchroniser does
  // not keep a pointer to a deleted object.
  if (theSynchronizer != nullptr && chaseSlave != nullptr &&
      theSynchronizer->Slave() == chaseSlave) {
    theSynchronizer->SelectSyncSlave(nullptr);
    delete chaseSlave;
  }
  delete pauseEvent;
  delete timeAvg;
  delete freqAvg;
}

// ---- start-up and shut-down ----

int RealQD6B::Init() {
  // The status is 0 on success, while the return value and the SCSI flag are 1 on success. The
  // steps in between run after a failure too, so the host volumes are mounted even when the boards
  // did not come up.
  int const result = InitHardware();
  Printf("MORVU Hardware Init %s", result != 0 ? "FAILED!" : "successful");
  M_FakeFlag = result;
  // The /48 option may have set it already on a smaller machine.
  if (theStorage != nullptr && theStorage->NumTracks() > 24) MORVU_48Flag = 1;
  FileSystem::BytesPerCluster(131072);
  FileSystem::ByteRatio(2);
  if (theAudio != nullptr) theAudio->SampleSize(16);
  if (theFileSystem != nullptr) theFileSystem->MountAllHostVolumes();
  int const up = result == 0 ? 1 : 0;
  SCSI::InitFlag(up);
  return up;
}

// Does nothing when Init recorded a failure or waveform drawing is disabled. It relies on
// M_FakeFlag, so calling it before Init would take the hardware as present.
void RealQD6B::PrepareFirstMountFill() {
  if (M_FakeFlag == 0 && MORVU_grafixWaveDisableFlag == 0)
    waveFormCache.PrepareReset(WaveMemoryMode());
}

// Goes through storage, audio and synchroniser in that order and carries on after a failure, so
// one bad device does not keep the others from starting. Storage and audio are initialised even
// when they already exist; an existing synchroniser is left as it is.
int RealQD6B::InitHardware() {
  int result = 0;
  // Keeps the first nonzero status. If storage gives 5 and audio then gives 7, the caller sees 5.
  auto keep = [&result](int status) {
    if (result == 0) result = status;
  };
  // Once, for the board driver and the storage engine's host path alike.
  BoardCallbacks::Install({RouteDone, RouteMoreLists, RouteMoreClusts, RouteRecClust, RouteError});
  if (theStorage == nullptr) Storage::Create(0);
  // Creation is checked by looking at the global again. A device that is still null is logged here
  // and then counted as ERR_NO_MEMORY below.
  if (theStorage == nullptr) AssertFailedLine("theStorage", __FILE__, __LINE__, 0);
  if (theStorage != nullptr) {
    keep(theStorage->Initialize());
  } else {
    keep(ERR_NO_MEMORY);
  }
  if (theAudio == nullptr) Audio::Create(0);
  if (theAudio == nullptr) AssertFailedLine("theAudio", __FILE__, __LINE__, 0);
  if (theAudio != nullptr) {
    keep(theAudio->Initialize());
    theAudio->SetPlaybackTracks(24, 0, PhysMask::AllTracks());
  } else {
    keep(ERR_NO_MEMORY);
  }
  if (theSynchronizer == nullptr) {
    Synchronize::Create(0);
    if (theSynchronizer == nullptr) AssertFailedLine("theSynchronizer", __FILE__, __LINE__, 0);
    keep(theSynchronizer != nullptr ? theSynchronizer->Initialize() : ERR_NO_MEMORY);
  }
  return result;
}

// Takes the devices down in the reverse of their start order. The routes are emptied after the
// devices are gone, so a message raised during a shutdown still finds its route function.
int RealQD6B::Quit() {
  if (theSynchronizer != nullptr) {
    theSynchronizer->Shutdown();
    delete theSynchronizer;
  }
  if (theAudio != nullptr) {
    theAudio->Shutdown();
    delete theAudio;
  }
  if (theStorage != nullptr) {
    theStorage->Shutdown();
    delete theStorage;
  }
  BoardCallbacks::Install({});
  if (theFileSystem != nullptr) theFileSystem->UnMountAllHostVolumes();
  return 0;
}

void RealQD6B::Initialize() {
  QD6::Initialize();  // which makes the chase slave
  // Set after the base class has finished, because from here on the route functions deliver board
  // messages to this object instead of logging and dropping them.
  theRealQD6B = this;
  // The operating system's volume is there from the start (the preferences
  // are read from it before any disk is mounted).
  sysVolume = theFileSystem != nullptr ? theFileSystem->Volume(FileSystem::kBootID) : nullptr;
}

int RealQD6B::NewSynch() {
  if (theSynchronizer == nullptr) return 0;
  // The new slave is selected before the old one is deleted, so the synchroniser never points at a
  // freed slave. Without a synchroniser nothing is made and chaseSlave keeps its value.
  SyncSlave* const old = theSynchronizer->Slave();
  chaseSlave = new SyncSlaveJR37(this);
  theSynchronizer->SelectSyncSlave(chaseSlave);
  delete old;
  return 1;
}

// ---- route functions: board messages before Initialize are dropped ----

void RealQD6B::RouteDone(unsigned char code) {
  if (theRealQD6B != nullptr)
    theRealQD6B->Done(code);
  else
    Printf("NO HARDWARE: Ignored Done( %04xH )", code);
}

void RealQD6B::RouteMoreLists(unsigned char track, unsigned char direction) {
  if (theRealQD6B != nullptr)
    theRealQD6B->MoreLists(track, direction);
  else
    Printf("NO HARDWARE: Ignored MoreLists( %04xH, %04xH )", track, direction);
}

void RealQD6B::RouteMoreClusts(unsigned char group) {
  if (theRealQD6B != nullptr)
    theRealQD6B->MoreClusts(group, 0);
  else
    Printf("NO HARDWARE: Ignored MoreClusts( %04xH )", group);
}

void RealQD6B::RouteRecClust(unsigned char track, Playlist* list) {
  if (theRealQD6B != nullptr)
    theRealQD6B->RecClust(track, list);
  else
    Printf("NO HARDWARE: Ignored RecClust( %04xH, %08xH )", track,
           static_cast<unsigned>(reinterpret_cast<uintptr_t>(list)));
}

void RealQD6B::RouteError(unsigned char code) {
  if (theRealQD6B != nullptr)
    theRealQD6B->Error(code);
  else
    Printf("NO HARDWARE: Ignored Error( %04xH )", code);
}

// ---- the wait loop ----

int RealQD6B::PollWhileWaiting(long long start) {
  // A result of 0 means that no message was waiting. The give-up time is tested in that case
  // alone, so a message that arrives late is still reported to the caller and not turned into -1.
  int result = theAudio != nullptr ? theAudio->ReadCommandBuffer() : 0;
  // Keeps what the buffer gave, because result may become -1 on the next line and the yield below
  // must still happen then.
  int const read = result;
  if (result == 0 && RTXSystem::Time() - start > kWaitGiveUpMicros) result = -1;
  if (read == 0) {
    // Yield once every 21 polls so that the boards and other tasks run.
    if (pollCounter != 0) {
      --pollCounter;
    } else {
      // The counter starts at 0, so the first empty poll sleeps at once, the next 20 do not, and
      // the one after them sleeps again. Polls that read a message leave the count alone.
      pollCounter = 20;
      RTXTask::Sleep(2);
    }
  }
  return result;
}

// The old mode is read for the log before the store, so the line shows the real transition. The
// mode is atomic because Done changes it on the controller task and TimerThread on the timer task.
void RealQD6B::SetPausingMode(int mode, char const* reason) {
  if (M_pauseDebugFlag != 0)
    Printf("Pausing: %s->%s: %s", ModeName(pausingMode.load()), ModeName(mode), reason);
  pausingMode.store(mode);
}

// Kept apart from pausingMode because it finishes elsewhere: Tick clears it on the controller
// task, where the position can be moved onto the limit and the listener told.
void RealQD6B::SetEndOfTapeMode(int mode, char const* reason) {
  if (M_pauseDebugFlag != 0)
    Printf("EndTape: %s->%s: %s", ModeName(endOfTapeMode.load()), ModeName(mode), reason);
  endOfTapeMode.store(mode);
}

void RealQD6B::Notify(SampleNumber at) {
  if (QD6::Listener() != nullptr) QD6::Listener()->EngineSample(at);
}

// The installed mask is asked first, so the audio device is queried just for tracks that are in
// it. Without an audio device no track is valid.
int RealQD6B::IsValidAudioTrack(int track) const {
  return InstalledAudioTracksMask().Track(track) != 0 && theAudio != nullptr &&
                 theAudio->IsTrackValid(track) != 0
             ? 1
             : 0;
}

// ---- board callbacks ----

int RealQD6B::Done(unsigned char code) {
  QD6Listener* const listener = QD6::Listener();
  switch (code) {
    // Does not end the stop. It moves on to Wait4Tick, so that TimerThread can read the final
    // position before the mode returns to NoPausing. A pending end of tape moves along with it and
    // is ended by Tick. Outside Wait4Done the message is logged and changes nothing.
    case 64:  // the boards flushed after a stop
      if (pausingMode.load() == Wait4Done) {
        SetPausingMode(Wait4Tick, "SCSI Flushed received");
        if (endOfTapeMode.load() == Wait4Done)
          SetEndOfTapeMode(Wait4Tick, "SCSI Flush: hit a limit");
      } else {
        Printf("RealQD6B::Done( PAUSE ): Not expecting this message!");
      }
      break;
    case 65: {  // a delayed start began
      Printf("Delayed GO detected");
      if (M_PollWhileCueingFlag != 0)
        Printf("Delayed GO triggered during parallel CUE! trackMask=%08xH",
               static_cast<unsigned>(cueingMask.Mask(0)));
      ArmingSource const& source = Arming();
      bool const blinking = source.blinkRecord != nullptr && source.blinkRecord() != 0;
      bool const slaves = source.slavesRecording != nullptr && source.slavesRecording() != 0;
      // The listener gets 2 when the arm mask word is nonzero, slaves record or the record light
      // blinks, and 1 otherwise. With nothing armed but a slave recording, it is 2.
      int const newState = ArmMask().Mask(0) != 0 || slaves || blinking ? 2 : 1;
      if (listener != nullptr) {
        listener->EngineDirection(GetDirection());
        // The second argument is 1 just when the record light is not blinking and no stop is under
        // way.
        listener->EngineState(newState, !blinking && pausingMode.load() == NoPausing ? 1 : 0);
      }
      if (pausingMode.load() != NoPausing)
        Printf("*** If you were using older code, you'd be hearing a 3 kHz tone right now");
      break;
    }
    case 66:  // a delayed arm took effect
      Printf("Delayed ARM detected");
      // A pending punch-in goes before a pending punch-out. With neither pending, the message is
      // logged and nothing else happens.
      if (!AutoPunchInSample().IsInvalid()) {
        SetArmMasks(AutoPunchInArmMask(), AutoPunchInArmMask());
        // The punch-out values are copied before CancelAutoPunch drops the pending punch, then
        // queued again through QD6::PunchOut. Without the copies, a punch-out planned together
        // with this punch-in would be lost.
        PhysMask const keepOut = AutoPunchOutMonitorMask();
        SampleNumber const outAt = AutoPunchOutSample();
        CancelAutoPunch();
        QD6::PunchOut(keepOut, outAt);
        if (listener != nullptr) listener->EnginePunchIn();
      } else if (!AutoPunchOutSample().IsInvalid()) {
        // An empty record mask ends recording, and the monitor mask stored with the punch-out
        // takes over.
        SetArmMasks(PhysMask(), AutoPunchOutMonitorMask());
        CancelAutoPunch();
        if (listener != nullptr) listener->EnginePunchOut();
      }
      break;
    case 67:  // a stop at a limit began
      Printf("Delayed PAUSE detected");
      switch (pausingMode.load()) {
        case NoPausing:
          // The boards started this stop themselves, so no Pause call has set the mode. Without
          // this store the flush message, code 64, would be refused as unexpected.
          pausingMode.store(Wait4Done);
          SetEndOfTapeMode(Wait4Done, "DelayedPause: we hit a limit");
          Printf("Try to force an instant Pause");
          if (listener != nullptr) listener->EngineReady();
          break;
        case Wait4Done:
          SetEndOfTapeMode(Wait4Done, "DelayedPause: Already pausing but we hit a limit");
          break;
        // The flush has already arrived, so no further code 64 will move endOfTapeMode on. It goes
        // straight to Wait4Tick, which the next Tick picks up.
        default: SetEndOfTapeMode(Wait4Tick, "DelayedPause: Almost done!"); break;
      }
      break;
    default: Printf("Done(): Unknown cmd=%02x", code); break;
  }
  return 0;
}

// Track 127 is no real track but stands for a change of direction on all of them. The first hook
// that fails ends that loop, and the remaining tracks are not told.
int RealQD6B::MoreLists(unsigned char track, unsigned char dir) {
  if (track == 127) {
    // Every track's play stream follows the new direction.
    for (int t = 0; t < NumTracks(); ++t) {
      if (IsValidAudioTrack(t) == 0 || playStreamHooks.changeDir == nullptr) continue;
      int const result = playStreamHooks.changeDir(t, CurSample(), direction);
      if (result != 0) return result;
    }
    return 0;
  }
  if (track >= NumTracks() || IsValidAudioTrack(track) == 0) {
    Printf("MoreLists(): INVALID TRACK=%02x", track);
    return 0;
  }
  // A request made for the other direction is just logged. The refill below still runs and does
  // not use dir.
  if (dir != direction)
    Printf("MoreLists( TR=%02xH, DIR=%02xH ): Ignoring CUR=%02xH", track, dir, direction.load());
  int const result = playStreamHooks.moreLists != nullptr ? playStreamHooks.moreLists(track, 0) : 0;
  // The track leaves the cueing mask whatever the hook returned, and also when no hook is
  // installed, so a failed refill does not keep a cue waiting for this track.
  cueingMask.ClearTrack(track);
  return result;
}

int RealQD6B::MoreClusts(unsigned char group, int first) {
  if (group >= kGroups) {
    Printf("MoreClusters(): INVALID GROUP=%02x", group);
    return 0;
  }
  // Without a volume for the group there is nothing to send; that is every
  // group after an unmount, which restarts them all, so it is not news.
  if (clusterStreams[group].Volume() == nullptr) return 0;
  int const result = clusterStreams[group].MoreClusts(first);
  // The mask gathers the tracks of full groups and is not cleared here. Tick compares it with the
  // armed tracks and tells the listener while the transport rolls.
  if (clusterStreams[group].FullFlag() != 0) outOfSpaceMask |= GroupMask(group);
  return result;
}

int RealQD6B::RecClust(unsigned char track, Playlist* list) {
  // The track is checked against the storage tracks and not the audio tracks, because this message
  // is about clusters on disk.
  if (track < NumTracks() && list != nullptr && InstalledStorageTracksMask().Track(track) != 0) {
    if (QD6::RecordStreams().recClust != nullptr) QD6::RecordStreams().recClust(track, list);
    // A silent list with a punch-out marks the end of a punched recording. The track is collected
    // here, and Tick takes its record channel away after a delay. Each further punch-out sets the
    // time anew, so the wait starts over for all tracks collected so far.
    if (list->IsSilent() && list->PunchOut() != 0) {
      std::lock_guard<std::mutex> guard(punchedOutLock);
      punchedOutMask.SetTrack(track);
      punchOutSysTime = RTXSystem::Time();
    }
  } else {
    Printf("RecClust(): INVALID TRACK = %02x, P(C:%06x,I:%06x,O:%06x)", track,
           list != nullptr ? static_cast<unsigned>(list->Cluster().ID()) : 0u,
           list != nullptr ? static_cast<unsigned>(list->InSample()) : 0u,
           list != nullptr ? static_cast<unsigned>(list->OutSample()) : 0u);
  }
  return 0;
}

int RealQD6B::Error(unsigned char code) {
  int track = 0;
  int kind = code;
  // Codes from 128 up carry the track in the low five bits and the kind in the upper three. Code
  // 165 (A5 hex) gives track 5 and kind 160. Lower codes are a kind alone and keep track 0.
  if (code >= 128) {
    track = code & 0x1F;
    kind = code & 0xE0;
  }
  int const group = Track2Group(track);
  switch (kind) {
    case 50:
    case 128:
    case 160:
    case 192:
    case 224:
      // While the holdoff runs, which Tick counts down, these kinds are dropped without being
      // counted.
      if (errorHoldoff != 0) break;
      if (kind == 50) {
        IncErrorHostSlow();
        break;
      }
      if (!IsGroup(group)) break;
      // These kinds are counted twice: in the base class, whose counts feed the periodic report,
      // and in the arrays here, which ErrorCount reads.
      if (kind == 128) {
        IncErrorHostPlay(group);
        ++errorList[group];
      }
      if (kind == 160) {
        IncErrorHostRecord(group);
        ++errorClust[group];
      }
      if (kind == 192) {
        IncErrorDiskRead(group);
        ++errorRead[group];
        if (QD6::Listener() != nullptr) QD6::Listener()->EngineSlowDisk(1);
      }
      if (kind == 224) {
        IncErrorDiskWrite(group);
        ++errorWrite[group];
      }
      break;
    case 14: {  // a SCSI check condition
      Printf("DSP ERROR: CHECK CONDITION!");
      unsigned char sense[Storage::kSenseBytes] = {};
      // Without a storage device the status is 13 and the sense bytes stay zero, so the messages
      // below print zeros.
      int const rc = theStorage != nullptr ? theStorage->GetSense(sense) : 13;
      if (rc == 0) {
        Printf("SENSE DATA: %02x %02x %02x %02x %02x %02x %02x %02x", sense[0], sense[1], sense[2],
               sense[3], sense[4], sense[5], sense[6], sense[7]);
        Printf("            %02x %02x %02x %02x %02x %02x %02x %02x", sense[8], sense[9], sense[10],
               sense[11], sense[12], sense[13], sense[14], sense[15]);
        // Space behind the blocks could not be had (the disk's own store is
        // full): the group is out of space, and the take stops where its
        // last cluster was written, with the disk-full message of the
        // stop, not a SCSI error for every refused cluster (nor an error
        // count: nothing played or recorded too late).
        int const full = (sense[2] & 0x0F) == 7 && sense[12] == 0x27 && sense[13] == 0x07
                             ? Volume2Group(sense[1])
                             : -1;
        // Leaves before the error count and the message hook. Tick does the reporting through
        // outOfSpaceMask.
        if (IsGroup(full)) {
          Printf("Disk %d is full", static_cast<int>(sense[1]));
          outOfSpaceMask |= GroupMask(full);
          return 0;
        }
        if (State() != kStopped && IsGroup(group)) IncErrorHostPlay(group);
      }
      char top[24], bottom[24];
      std::snprintf(top, sizeof top, "SCSI ERROR ID%d", sense[1]);
      std::snprintf(bottom, sizeof bottom, "K%02x ASC%02x ASQ%02x", sense[2], sense[12], sense[13]);
      Printf("%s %s", top, bottom);
      if (ioHooks.message != nullptr) ioHooks.message(top, bottom);
      // Status 12 is not passed on as a failure; other values reach the caller.
      return rc == 12 ? 0 : rc;
    }
    default: Printf("DSP ERROR: [%02xH:%02xH] %s", kind, track, ErrorText(kind)); break;
  }
  return 0;
}

// The kinds are the values that Error decodes from a code. An unknown kind or a group outside 0 to
// 9 gives 0.
int RealQD6B::ErrorCount(int kind, int group) const {
  if (group < 0 || group >= kGroups) return 0;
  switch (kind) {
    case 128: return errorList[group];
    case 160: return errorClust[group];
    case 192: return errorRead[group];
    case 224: return errorWrite[group];
    default: return 0;
  }
}

// ---- what the streams send to the boards ----

int RealQD6B::SendMoreClusters(int group, ClusterID const* clusters, int first) {
  if (theStorage == nullptr) return 0;
  return Logged(theStorage->MoreClusters(static_cast<unsigned char>(group), clusters, first),
                "Storage MoreClusters");
}

int RealQD6B::SendMorePlaylists(int track, Playlist const* lists, int first) {
  if (theStorage == nullptr || track < 0 || track >= NumTracks()) return 0;
  bool sounding = false;
  // Looks at NumPlaylists() entries, so the caller must pass a full set. A track gets its play
  // channel with its first sounding list, and a track with silent lists takes none.
  for (int i = 0; i < Playlist::NumPlaylists(); ++i) sounding = sounding || !lists[i].IsSilent();
  if (sounding && assignedPlayMask.Track(track) == 0) {
    assignedPlayMask.SetTrack(track);
    // Muted tracks stay in assignedPlayMask but are left out of what is sent. With tracks 0 and 1
    // assigned, 1 muted and 2 new, the boards get 0 and 2. The assignment goes out before the
    // lists, so the channel exists when they arrive.
    PhysMask const play = assignedPlayMask & ~MuteTracksMask();
    Logged(theStorage->AssignChannels(play,
                                      theAudio != nullptr ? theAudio->RecordTracks() : PhysMask(),
                                      AutoPunchInSample().IsInvalid() ? 0 : 1),
           "Storage AssignChannels for MorePlaylists");
  }
  return Logged(theStorage->MorePlaylists(static_cast<unsigned char>(track), lists, first),
                "Storage MorePlaylists");
}

int RealQD6B::CuePlayStream(int track, unsigned char index, unsigned long offset) {
  if (theStorage == nullptr) return 0;
  int const status = theStorage->Cue(static_cast<unsigned char>(track), index, offset);
  if (status != 0) {
    char text[80];
    snprintf(text, sizeof text, "Storage Cue( track=%02xH, index=%02xH, offset=%06lxH )", track,
             index, offset);
    PrintError(status, text);
  }
  return status;
}

int RealQD6B::MungeClusters(MungeOp const* ops, int count, int flag) {
  if (theStorage == nullptr) return 0;
  // The count is narrowed to 16 bits, so one call can carry at most 65535 operations.
  return Logged(theStorage->ComputeMungeBlock(ops, static_cast<unsigned short>(count), flag),
                "Storage Munge");
}

// ---- status poll and tick ----

int RealQD6B::GetStatus() {
  if (theAudio == nullptr) return 0;
  unsigned short word = 2, load = 0;
  SampleNumber sample;
  long levels[BaseChannelMask::kTracks] = {};
  unsigned long counter = 0, dspTime = 0;
  PhysMask recording;
  int const rc =
      theAudio->GetStatus(&word, &sample, &load, levels, &counter, &dspTime, &recording, 0);
  // On a failed read nothing has been changed yet, and TimerThread also leaves a running stop for
  // the next poll.
  if (rc != 0) return rc;
  // The board's firmware reports bit 0 while going; the engine keeps 4 for
  // going and 2 for ready.
  status.store((word & 0x7F & 1) != 0 ? 4 : 2);
  lastCounter.store(counter);
  // The board's second word is not a clock of its own (the simulated board
  // counts the samples it moved there): measure against system time.
  MeasureSpeed(counter, 0);
  // At rest the board's position is ignored, so it cannot overwrite one that the engine has set
  // itself. During a stop it is still taken, which brings in the final position.
  if (status.load() == 4 || pausingMode.load() != NoPausing || smpteOutDelay != 0) {
    SetCurSample(sample);
    Notify(sample);
  }
  for (int t = 0; t < BaseChannelMask::kTracks; ++t)
    QD6_PeakLevel[t].store(static_cast<int32_t>(levels[t]), std::memory_order_relaxed);
  TrackMeters const* meters = theDisplay != nullptr ? theDisplay->Meters() : nullptr;
  if (meters != nullptr && meters->BallisticsFlag() != 0) {
    uint32_t const waveIndex =
        static_cast<uint32_t>(WaveFormCache::SampleToIndex(sample.Unbias().Sample(), 0));
    bool const waves = waveFormCache.Active() != 0;
    bool const rolling = theQD6 != nullptr && theQD6->IsRolling();
    // Held for the whole loop, because RecStreamInSample and RecInOutSamples copy the shown values
    // from other tasks.
    std::lock_guard<std::mutex> shown(recShownLock);
    for (int t = 0; t < BaseChannelMask::kTracks; ++t) {
      if (IsValidAudioTrack(t) != 0) {
        // The meters take the upper 16 bits of the level: 12340000 hex becomes 1234 hex.
        short const level = static_cast<short>(levels[t] >> 16);
        StoreLevels(t, level, level);
        // The boards' flags and the engine's own arming: a flag alone on a
        // track that is not armed records nothing.
        bool const rec = recording.Track(t) != 0 && ArmMask().Track(t) != 0;
        // A start of 0 means not recording, so the first recording poll sets it and later polls
        // leave it alone.
        if (rec && recInSamples[t].Sample() == 0) recInSamples[t] = sample;
        if (!rec && recInSamples[t].Sample() != 0) {
          // A punch-out: the stretch stays drawn while the pass rolls on.
          recInOut[t].emplace_back(recInSamples[t], sample);
          recInSamples[t] = SampleNumber(0);
        }
        // Finished stretches belong to one roll and are dropped when the transport no longer
        // rolls.
        if (!rolling) recInOut[t].clear();
        recInShown[t] = recInSamples[t];
        if (waves && rec) {
          waveFormCache.SetWaveAmp(level, waveIndex, t);
          // The indexes the poll skipped get the same peak, a few at most.
          if (recInSamples[t].Sample() != 0 && recInSamples[t].Sample() != sample.Sample() &&
              waveIndex - lastWaveIndex > 1) {
            // If the last poll was at index 100 and this one is at 104, indexes 101 to 103 get
            // this level. After 21 fills the loop logs and stops, so a large jump in position
            // cannot keep the poll busy.
            int filled = 0;
            for (uint32_t gap = lastWaveIndex + 1; gap < waveIndex; ++gap) {
              if (++filled > 21) {
                Printf("Filling more than %d gaps???", 21);
                Printf("gapIndex %ud lastWaveIndex %ud waveIndex %ud", gap, lastWaveIndex,
                       waveIndex);
                break;
              }
              waveFormCache.SetWaveAmp(level, gap, t);
            }
          }
        }
      } else {
        ResetLevel(t);
      }
    }
    // Moves on at each metered poll, recording or not, so a new pass does not fill the overview
    // back to the previous one.
    lastWaveIndex = waveIndex;
    SendLevels();
  }
  return 0;
}

SampleNumber RealQD6B::RecStreamInSample(int track) const {
  if (track < 0 || track >= BaseChannelMask::kTracks) return SampleNumber(0);
  std::lock_guard<std::mutex> shown(recShownLock);
  return recInShown[track];
}

std::vector<std::pair<SampleNumber, SampleNumber>> RealQD6B::RecInOutSamples(int track) const {
  if (track < 0 || track >= BaseChannelMask::kTracks) return {};
  // The copy is made under the lock, so the caller can go through it while the status poll adds
  // stretches.
  std::lock_guard<std::mutex> shown(recShownLock);
  return recInOut[track];
}

// Samples counted over time passed, averaged over the last 128 polls at
// least 50 ms apart; the boards' own clock when they have one.
void RealQD6B::MeasureSpeed(unsigned long counter, unsigned long dspTime) {
  long long const now = RTXSystem::Time();
  if (!measured) {
    if (timeAvg == nullptr) timeAvg = new RunningAverage(128);
    if (freqAvg == nullptr) freqAvg = new RunningAverage(128);
    measured = true;
  } else {
    // The board clock wraps at 24 bits, hence the correction below. A dspTime of 0 means there is
    // no such clock, and the system time difference replaces the result.
    long long dt = static_cast<long>(dspTime) - static_cast<long>(lastDSPTime);
    if (dt < 0) dt += 0x1000000;
    if (dspTime == 0) dt = now - lastSysTime;
    // Returns before the last values are updated, so a short interval is not lost but grows until
    // it exceeds 50 ms.
    if (dt <= 50000) return;
    long dc =
        static_cast<long>(counter & 0xFFFFFF) - static_cast<long>(lastSpeedCounter & 0xFFFFFF);
    // Corrects one wrap of the 24-bit counter. From FFFFF0 to 000010 hex the difference is
    // negative, and adding 1000000 hex gives 20 hex, which is 32 samples.
    if (dc < 0) dc += 0x1000000;
    timeAvg->NewSample(static_cast<int>(dt));
    freqAvg->NewSample(static_cast<int>(dc));
    // Both averages get a value in the same call, so their totals cover the same stretch. With an
    // adjustment of 1000, 4800 samples in 100 ms give 48000. A total below 1 ms gives 0 and avoids
    // the division.
    long long const ms = timeAvg->Total() / 1000;
    long long speed =
        ms > 0 ? static_cast<long long>(freqAvg->Total()) *
                     (theAudio != nullptr ? theAudio->CounterFrequencyAdjustment() : 1000) / ms
               : 0;
    if (speed < 0) speed = 0;
    if (speed > 249999) speed = 249999;
    QD6_outputSpeed.store(static_cast<int>(speed));
    // The scrub rate is a fixed-point factor with 24 fraction bits, so 800000 hex halves the
    // speed: 48000 becomes 24000.
    QD6_interSpeed.store(State() == kSeeking
                             ? static_cast<int>((speed * static_cast<long long>(scrubRate)) >> 24)
                             : static_cast<int>(speed));
  }
  lastSpeedCounter = counter;
  lastSysTime = now;
  lastDSPTime = dspTime;
}

void RealQD6B::TimerThread() {
  if (GetStatus() != 0) return;
  // Runs after GetStatus, which saw the stop still pending and so stored the board's last
  // position. Clearing the mode earlier would lose that update once the boards have halted.
  if (pausingMode.load() == Wait4Tick && status.load() != 4) {
    SetPausingMode(NoPausing, "Final TimerThread tick");
    // Taking and clearing the request in one step gives one signal per request, and none when
    // nobody asked.
    if (pauseEventWanted.exchange(0) != 0) {
      if (M_pauseDebugFlag != 0) Printf("Signaling pauseEvent");
      pauseEvent->Signal(2, 1);
    }
  }
}

void RealQD6B::Tick() {
  QD6::Tick();
  if (errorHoldoff != 0) --errorHoldoff;
  if (smpteOutDelay != 0) --smpteOutDelay;
  // While the boards go, the slips the play streams took wear off again.
  if (status.load() == 4 && MORVU_timerFreq > 0) {
    long const d = MaxSlipSamples() * (1168 / MORVU_timerFreq) / 2730;
    for (int& a : slipAmounts) {
      if (a == 0) continue;
      // An amount within one step goes to 0 and does not swing past it. With d at 19, a slip of 50
      // goes to 31, 12 and 0, and -50 does the same from below.
      if (std::labs(a) <= d)
        a = 0;
      else
        a += a > 0 ? -static_cast<int>(d) : static_cast<int>(d);
    }
  }
  if (endOfTapeMode.load() == Wait4Tick) {
    SetEndOfTapeMode(NoPausing, "Tick() received");
    QD6Listener* const listener = QD6::Listener();
    // Without a pending stop position the boards ran into the start or end of the valid range.
    // With one, the stop was asked for, so the listener hears that the engine is ready and not
    // that the tape ended.
    if (PendingStopSample().IsInvalid()) {
      long long const e =
          theAudio != nullptr ? Low32(theAudio->EditBoundary(SampleNumber(1600), 0)) : 1600;
      // The boards may halt a little before the limit, so a position within e of it is moved onto
      // it. With e at 1600 and the last sample at 1000000, a halt at 998500 becomes 1000000.
      // Elsewhere the position stays.
      if (CurSample() >= LastValidSample() - e)
        SetCurSample(LastValidSample());
      else if (CurSample() <= FirstValidSample() + e)
        SetCurSample(FirstValidSample());
      Notify(CurSample());
      if (listener != nullptr) listener->EngineEndOfTape(State() != kSeeking ? 1 : 0);
    } else {
      Notify(CurSample());
      if (listener != nullptr) listener->EngineReady();
    }
  }
  UpdateDiskFull(0);
  // Board callbacks run inside this call. A punch-out they collect is seen just below, while an
  // end of tape they raise waits for the next tick.
  if (theAudio != nullptr) theAudio->ReadCommandBuffer();
  PhysMask punched;
  if (theStorage != nullptr && theAudio != nullptr) {
    std::lock_guard<std::mutex> guard(punchedOutLock);
    // The wait is the time of 48000 samples in microseconds: one second when PlaySpeed() is 48000,
    // two when it is 24000.
    if (!punchedOutMask.IsZero() &&
        RTXSystem::Time() - punchOutSysTime > static_cast<long long>(48000000000LL / PlaySpeed())) {
      // The mask is taken and cleared under the lock, and the boards are told after it is
      // released, so no other task waits on them for it.
      punched = punchedOutMask;
      punchedOutMask.ClearAllTracks();
    }
  }
  // The mask can be nonzero just when both devices were found above, so they are used here without
  // another check. The punched tracks lose their record channels, and the play channels stay.
  if (!punched.IsZero())
    Logged(
        theStorage->AssignChannels(theAudio->PlayTracks(), theAudio->RecordTracks() & ~punched, 0),
        "Storage AssignChannels for PunchOut");
  // A pending slip-and-cue is over once the position has passed it.
  if (slipCueSample.Sample() != 0 &&
      (direction == 1 ? CurSample() > slipCueSample : CurSample() < slipCueSample)) {
    slipCueSample = SampleNumber(0);
    delayedSlipMask.ClearAllTracks();
  }
  // Repeats on each tick while the condition holds, so the listener has to cope with repeated
  // calls.
  if (State() == kRolling && !(outOfSpaceMask & ArmMask()).IsZero() && QD6::Listener() != nullptr)
    QD6::Listener()->EngineOutOfSpace();
  ReportErrors();
}

void RealQD6B::ReportErrors() {
  // After a report the next 360 ticks neither compare totals nor clear the slow-disk warning,
  // which keeps a run of errors from flooding the log.
  if (reportHoldoff != 0) {
    --reportHoldoff;
    return;
  }
  int32_t const total = ErrorTotal();
  // No new errors since the last report, so the slow-disk warning that Error raised is taken back.
  if (total == reportedErrorTotal) {
    if (QD6::Listener() != nullptr) QD6::Listener()->EngineSlowDisk(0);
    return;
  }
  tm now{};
  RTXTime::GetCurrentTime(&now);
  char date[40];
  std::strftime(date, sizeof date, "%Y-%b-%d %H:%M:%S", &now);
  SMPTE const at(TimecodeRateCode(), SampleRate(), CurSample().Unbias(), 1);
  char position[40];
  std::snprintf(position, sizeof position, "%02d:%02d:%02d:%02d.%02d  ", at.GetHours(),
                at.GetMinutes(), at.GetSeconds(), at.GetFrames(), at.GetSubFrames());
  Printf("ERRORS DETECTED AT %s [%s]", date, position);
  Printf("T%06x R%06x W%06x P%06x R%06x H%06x A%06x", static_cast<unsigned>(total),
         static_cast<unsigned>(ErrorDiskRead()), static_cast<unsigned>(ErrorDiskWrite()),
         static_cast<unsigned>(ErrorHostPlay()), static_cast<unsigned>(ErrorHostRecord()),
         static_cast<unsigned>(ErrorHostSlow()), static_cast<unsigned>(ErrorAssert()));
  for (int g = 0; g < kErrorGroups; ++g) {
    struct {
      char const* format;
      int32_t count;
    } const counts[] = {{"R[%02x]:%06x", ErrorDiskRead(g)},
                        {"W[%02x]:%06x", ErrorDiskWrite(g)},
                        {"L[%02x]:%06x", ErrorHostPlay(g)},
                        {"C[%02x]:%06x", ErrorHostRecord(g)}};
    for (auto const& c : counts)
      if (c.count != 0) Printf(c.format, g, static_cast<unsigned>(c.count));
  }
  // The group counts start again after printing, so the next report shows what came since this
  // one. The total to compare with is the one read at the top.
  ResetGroupErrors();
  reportedErrorTotal = total;
  reportHoldoff = 360;
}

int RealQD6B::ReadCounter(unsigned long* counter) {
  unsigned long c = 0;
  // Without an audio device the counter reads 0 and the status is 0. A null pointer is allowed and
  // just drops the value.
  int const rc = theAudio != nullptr ? theAudio->ReadCounter(&c) : 0;
  if (counter != nullptr) *counter = c;
  return rc;
}

int RealQD6B::ReadLastCounter(unsigned long* counter) {
  // Gives the counter of the last good status poll without asking the boards.
  if (counter != nullptr) *counter = lastCounter.load();
  return 0;
}

int RealQD6B::ReadSyncTime(unsigned long* counter, SampleNumber* sample) {
  unsigned long c = 0;
  SampleNumber s;
  int const rc = theAudio != nullptr ? theAudio->GetSyncTime(&c, &s) : 0;
  // The previous value is replaced just when the counter has changed, so reading the same sync
  // time twice does not lose it.
  if (c != lastSyncCounter) {
    prevSyncCounter = lastSyncCounter;
    lastSyncCounter = c;
  }
  if (counter != nullptr) *counter = c;
  if (sample != nullptr) *sample = s;
  return rc;
}

int RealQD6B::GetHardwareSample(SampleNumber* sample, unsigned long* counter, long long* time,
                                int board) {
  // The device's status is not passed on. Without a device the caller's variables stay as they
  // were.
  if (theAudio != nullptr) theAudio->GetStatus(sample, counter, time, board);
  return 0;
}

namespace {
// Reads a difference of 24-bit counters as signed, so that it works across a wrap: 000020 hex is
// 32 ahead and FFFFF0 hex is 16 behind.
long SignedCounter(unsigned long v) {
  v &= 0xFFFFFF;
  return v & 0x800000 ? static_cast<long>(v) - 0x1000000 : static_cast<long>(v);
}
}  // namespace

void RealQD6B::CheckCounterHeadroom(unsigned long* count, char const* name,
                                    unsigned long* headroom) {
  unsigned long result = 0;
  // The value FFFFFFFF hex is no counter to check: it is left unchanged and the headroom reported
  // is 0.
  if (*count != 0xFFFFFFFF) {
    unsigned long current = 0;
    ReadCounter(&current);
    long const h = CounterHeadroom();
    long const diff = SignedCounter(*count - current);
    // A count already passed gives a negative difference and is moved as well. With h at 64,
    // current at FFFFF0 and the count at 000010 hex, the difference is 32, so the count becomes
    // 000030 hex before GoBoundary adjusts it.
    if (diff < h) {
      Printf("%s ERROR: Current=%08xH Change=%08xH Error=%08xH", name,
             static_cast<unsigned>(current), static_cast<unsigned>(*count),
             static_cast<unsigned>(diff));
      *count = theAudio != nullptr ? theAudio->GoBoundary((current + h) & 0xFFFFFF, 0)
                                   : (current + h) & 0xFFFFFF;
      result = static_cast<unsigned long>(h);
    } else {
      // Remembers the smallest margin met so far and logs it when a new low comes up.
      if (static_cast<unsigned long>(diff) < minCounterHeadroom) {
        minCounterHeadroom = static_cast<unsigned long>(diff);
        Printf("%s: Max Headroom = %d", name, static_cast<int>(diff));
      }
      result = static_cast<unsigned long>(diff);
    }
  }
  if (headroom != nullptr) *headroom = result;
}

void RealQD6B::CheckSampleHeadroom(SampleNumber* at, char const* name) {
  // A stopped transport or an immediate stop has no position to reach in time, so the position
  // stays as given.
  if (State() == kStopped || at->IsImmediate() || theAudio == nullptr) return;
  long long const h = Low32(theAudio->EditBoundary(SampleNumber(1024), 0));
  long long const cur = CurSample();
  long long const pos = *at;
  long long margin = 0x7FFFFFFF;
  // Measured in the direction of travel, so in reverse a smaller position is the one ahead. Larger
  // distances than the start value of margin are capped to it.
  long long const ahead = GetDirection() == 1 ? pos - cur : cur - pos;
  if (ahead < 0)
    margin = h - 1;  // already passed
  else if (ahead <= margin)
    margin = ahead;
  // With h at 1024, going forward from 10000, a stop at 10500 is 500 ahead and moves to 11024
  // before CueBoundary adjusts it. A passed position was given h - 1 above so that it takes this
  // branch too.
  if (margin < h) {
    Printf("%s ERROR: Current=%09llxH Change=%09llxH Error=%08xH", name,
           static_cast<unsigned long long>(cur), static_cast<unsigned long long>(pos),
           static_cast<unsigned>(margin));
    *at = theAudio->CueBoundary(SampleNumber(GetDirection() == 1 ? cur + h : cur - h), 0);
  } else if (margin < minSampleHeadroom) {
    minSampleHeadroom = margin;
    Printf("%s: Max Headroom = %d", name, static_cast<int>(margin));
  }
}
