// The link commands of a linked system on a slave's side: what a slave does
// with each command of the master in its link task, through the same
// controller operations the master's own keys use.
#include <algorithm>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "RTXTime.h"
#include "control/inc/ControllerBusy.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "iface/MorvuLinkBlock.h"
#include "link/MorvuLinkPacket.h"
#include "link/MorvuLinkTask.h"
#include "link/LinkShared.h"
#include "model/NPEData.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"

namespace {

using namespace link_commands;

// This text and the other busy texts in these commands are padded with blanks to sixteen
// characters, with the words roughly in the middle.
char const* const kWorking = "    WORKING     ";

// A position from its low word and the high byte that follows when bytes
// remain: without it all ones stay Immediate, anything else is the low word.
SampleNumber Position(unsigned long low, MorvuLinkPacket& p) {
  // The high byte is taken from wherever the packet is being read, so a command with other fields
  // between the low word and the high byte must read those fields before it calls this.
  unsigned high = 0;
  if (p.DataLeft() > 0)
    high = p.GetData8();
  else
    high = low == 0xFFFFFFFF ? 0xFF : 0;
  // Only all ones in both parts mean Immediate. With low 0xFFFFFFFF and a high byte of 0 the
  // result is the ordinary position 4294967295.
  if (low == 0xFFFFFFFF && high == 0xFF) return SampleNumber::Immediate();
  // The high byte is widened to 64 bits before the shift, because shifting a 32-bit value by 32 is
  // undefined. High 1 and low 0x10 give 0x100000010.
  return SampleNumber(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

// A position that starts with its low word.
SampleNumber Position(MorvuLinkPacket& p) {
  // The low word is read in a statement of its own, so that it leaves the packet before the
  // optional high byte is looked for.
  unsigned long const low = p.GetData32();
  return Position(low, p);
}

// Follows the same rule as Position(), but for parts that were read earlier: commands that send
// several low words first and the high bytes behind them collect both and join them here. A
// negative high means that no high byte came.
SampleNumber Rebuild(unsigned long low, int high) {
  if (high < 0) high = low == 0xFFFFFFFF ? 0xFF : 0;
  if (low == 0xFFFFFFFF && high == 0xFF) return SampleNumber::Immediate();
  return SampleNumber(static_cast<long long>(static_cast<uint64_t>(high) << 32 | low));
}

// Reads a length byte and then that many characters. The length is cut to the bytes that remain: a
// length of 8 with 5 bytes left reads 5. A zero length gives an empty text.
std::string GetText(MorvuLinkPacket& p) {
  int n = static_cast<int>(p.GetData8());
  n = std::min(n, static_cast<int>(p.DataLeft()));
  std::string s(static_cast<size_t>(std::max(n, 0)), '\0');
  if (n > 0) p.GetData(s.data(), n);
  // Building the result from c_str() ends it at the first zero byte, so padding sent within the
  // counted length does not become part of the text.
  return std::string(s.c_str());
}

// Free bytes of the volume that flattening writes to.
long long FlattenFreeBytes() {
  // Without a controller, preferences, file system or volume the answer is 0 free bytes, which
  // makes the check in kCanSlavesFlatten refuse any flattening that needs space.
  Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  FileVolume* volume = theFileSystem != nullptr && prefs != nullptr
                           ? theFileSystem->Volume(prefs->SingleDiskConfigID())
                           : nullptr;
  return volume != nullptr ? volume->FreeBytes() : 0;
}

}  // namespace

// ---- a slave carries out the master's command ------------------------------------------

int MorvuLinkTask::Execute(MorvuLinkPacket& p) {
  // Dispatches one command. The result is 0, kErrUnknownCommand, -1 for a refusal here, or
  // whatever the controller operation returned. The controller is checked once at this point, and
  // the command handlers called below use it without checking again.
  Controller* c = theController;
  if (c == nullptr) return kErrUnknownCommand;
  // One step below kPriority; it is handed to the RTXTaskPriorityBlock that covers the alignment
  // data call.
  unsigned char const priority = static_cast<unsigned char>(kPriority - 1);
  switch (p.Command()) {
    case mvlink::kNothing:
      Printf(1, "MVLNK: Received a Nothing (how Zen)");
      c->Nothing();
      return 0;
    case mvlink::kWaitForSlaves: Printf(1, "MVLNK: Received a Wait For Slaves"); return 0;
    // Nothing is read from the packet before it is passed on, so the handler starts at the first
    // data byte and looks at the command again. A command added to this list also needs its case
    // in TransportCommand(), which otherwise answers kErrUnknownCommand.
    case mvlink::kSynchronousStop:
    case mvlink::kSynchronousPlay:
    case mvlink::kSynchronousRecord:
    case mvlink::kSynchronousWind:
    case mvlink::kPauseQD6:
    case mvlink::kStartQD6:
    case mvlink::kCueQD6:
    case mvlink::kCueSlaves:
    case mvlink::kScrubState:
    case mvlink::kScrubSpeed:
    case mvlink::kSyncJog:
    case mvlink::kSlipDelta:
    case mvlink::kAbortSyncJog: return TransportCommand(p);
    case mvlink::kMoveAudio: {
      Printf(1, "MVLNK: Received a Move Audio");
      // The offset travels in units of 16 samples and is signed. The cast to int32_t restores the
      // sign where unsigned long is wider than 32 bits: 0xFFFFFFFF becomes -1 and so -16 samples.
      SampleNumber offset(static_cast<long long>(static_cast<int32_t>(p.GetData32())) * 16);
      c->MoveAudio(&offset);
      return 0;
    }
    case mvlink::kSaveState: Printf(1, "MVLNK: Received a Save State"); return c->SaveState(0);
    case mvlink::kClearLocates: {
      Printf(1, "MVLNK: Received a Clear Locates");
      // The song may be missing; the state is marked dirty and the display told of the change in
      // either case.
      if (Song* song = CurrentSong()) song->RemoveAllPoints();
      c->DirtyState(1);
      if (theGrafix != nullptr) theGrafix->ChangePoints();
      return 0;
    }
    case mvlink::kShowPllLock:
      Printf(1, "MVLNK: Received a Show PLL Lock");
      c->ShowPllLock(static_cast<int>(p.GetData8()));
      return 0;
    case mvlink::kAlignmentCheck:
      Printf(1, "MVLNK: Received an Alignment Check");
      // A result of 0 means the trigger was not obtained. The check is then not started, and -1 is
      // returned as the command's failure.
      if (ClaimTrigger() == 0) {
        Printf("Failed to claim trigger for slave alignment check");
        return -1;
      }
      c->AlignmentCheck();
      return 0;
    case mvlink::kAlignmentData: {
      Printf(1, "MVLNK: Received an Alignment Data");
      RTXTaskPriorityBlock raised(priority, c);
      // The order on the line is low word, count, then the optional high byte, so the position can
      // be put together only after the count has been read.
      unsigned long const low = p.GetData32();
      unsigned long const count = p.GetData32();
      // Here a missing high byte means a plain 32-bit position, unlike in Position(): a low word
      // of all ones stays 4294967295 and becomes Immediate only when a high byte of 0xFF follows.
      SampleNumber at = p.DataLeft() > 0 ? Rebuild(low, static_cast<int>(p.GetData8()))
                                         : SampleNumber(static_cast<long long>(low));
      // The flag is set before the data is handed over, so it already stands while AlignmentData()
      // runs.
      localLocked.store(1);
      c->AlignmentData(&at, count);
      return 0;
    }
    case mvlink::kMount: return MountCommand(p);
    case mvlink::kShowDebugStatus: c->ShowDebugStatus(); return 0;
    case mvlink::kDigitalRouting: {
      int const enable = static_cast<int>(p.GetData8());
      digitalEnable.store(enable);
      Printf(1, "MVLNK: Received a Digital Enable = %d", enable);
      c->DigitalAssign();
      return 0;
    }
    case mvlink::kSynkenBlinken: c->SynkenBlinken(p.GetData32()); return 0;
    case mvlink::kScreenSaverLock: {
      int const lock = static_cast<int>(p.GetData8());
      Printf(1, lock == 1 ? "MVLNK: Received a screen saver lock"
                          : "MVLNK: Received a screen saver unlock");
      c->ScreenSaverLock(lock);
      return 0;
    }
    case mvlink::kResetPeaks:
      // The byte is optional and serves the log alone; ResetPeaks() runs the same whatever it
      // holds.
      Printf(1, "MVLNK: Received a reset peaks (%02x)", p.DataLeft() > 0 ? p.GetData8() : 0u);
      c->ResetPeaks();
      return 0;
    // Unlike the transport group, TrackCommand() answers 0 for a command it has no case for, so
    // one listed here but not handled there would pass as carried out.
    case mvlink::kTrackArm:
    case mvlink::kMultiTrackArm:
    case mvlink::kTrackSolo:
    case mvlink::kZoomTrackSolo:
    case mvlink::kEditMask:
    case mvlink::kMuteAudio:
    case mvlink::kDigitalInTracks:
    case mvlink::kNameTrack:
    case mvlink::kTrackNameRequest:
    case mvlink::kTrackEditLights:
    case mvlink::kTrackEditLightOn:
    case mvlink::kTrackNotes: return TrackCommand(p);
    case mvlink::kEditSlaves: return EditCommand(p);
    case mvlink::kUndoSlave: return UndoCommand(p);
    case mvlink::kResetUndo: c->ResetUndo(static_cast<int>(p.GetData16())); return 0;
    // ProjectCommand() also returns 0 from its default, so a new command in this group needs its
    // case there to have any effect.
    case mvlink::kNextLinkedProj:
    case mvlink::kNameProject:
    case mvlink::kCopyProject:
    case mvlink::kDeleteProject:
    case mvlink::kSwapProjects:
    case mvlink::kCanSlavesFlatten:
    case mvlink::kFlattenProjectFiles: return ProjectCommand(p);
    default: Printf(1, "MVLNK: Received an Unknown Command"); return kErrUnknownCommand;
  }
}

// The transport commands every slave follows at once: stop, play, record,
// wind, the QD6 and cue positions, scrub, jog and slip.
int MorvuLinkTask::TransportCommand(MorvuLinkPacket& p) {
  // The controller is not checked here because Execute() returns before the dispatch when there is
  // none.
  Controller* c = theController;
  unsigned char const priority = static_cast<unsigned char>(kPriority - 1);
  switch (p.Command()) {
    case mvlink::kSynchronousStop: {
      Printf(1, "MVLNK: Received a Synchronous Stop");
      SampleNumber at = Position(p);
      c->StopAt(&at);
      return 0;
    }
    case mvlink::kSynchronousPlay: {
      Printf(1, "MVLNK: Received a Synchronous Play");
      int const direction = static_cast<int>(p.GetData8());
      // The count passes through Realign() first, and the adjusted value, not the one from the
      // packet, goes both to Play() and to ReportStart().
      unsigned long const count = Realign(p.GetData32(), "PLAY");
      // An optional flags byte may follow, of which only bit 0 counts: 3 sets the abort flag, 2
      // does not. It is applied before Play(), so the flag is in place when the play begins.
      if (p.DataLeft() > 0 && (p.GetData8() & 1) != 0) c->AbortRecordFlag(1);
      c->Play(direction, count);
      ReportStart("PLAY", count);
      return 0;
    }
    case mvlink::kSynchronousRecord: {
      Printf(1, "MVLNK: Received a Synchronous Record");
      unsigned long const count = Realign(p.GetData32(), "RECORD");
      // The master's undo status for this recording is an optional byte, and 0 stands in when it
      // is missing.
      undoRecordStatus.store(p.DataLeft() > 0 ? static_cast<int>(p.GetData8()) : 0);
      // The status just stored is overridden with 0 when FirstTracks() holds for the present arm
      // mask. Both steps come before Record(), so the final value is settled before recording
      // starts.
      if (FirstTracks(c->ArmMask())) undoRecordStatus.store(0);
      c->Record(count);
      ReportStart("RECORD", count);
      return 0;
    }
    case mvlink::kSynchronousWind: {
      // The direction byte lies between the low word and the high byte, which is why the low word
      // is kept and Position() is called last.
      unsigned long const low = p.GetData32();
      int const direction = static_cast<int>(p.GetData8());
      SampleNumber const at = Position(low, p);
      // Wind commands can repeat while winding goes on. The state is entered again only when the
      // machine is not yet winding or the direction differs; otherwise just the position is
      // updated.
      if (!(c->State() == Controller::kWinding && c->Direction() == direction)) {
        // The direction is set before the winding state is entered, so that the change of state
        // already finds the new direction.
        c->Direction(direction);
        c->State(Controller::kWinding, 0);
      }
      c->CurSample(at);
      return 0;
    }
    case mvlink::kPauseQD6: {
      Printf(1, "MVLNK: Received a Pause QD6");
      // The layout is that of the wind command: low word, one byte, optional high byte. Reading
      // the mode after the position would take the mode byte for the high byte.
      unsigned long const low = p.GetData32();
      int const mode = static_cast<int>(p.GetData8());
      SampleNumber at = Position(low, p);
      c->PauseQD6(&at, mode);
      return 0;
    }
    case mvlink::kStartQD6: {
      Printf(1, "MVLNK: Received a Start QD6");
      // The mode is read in its own statement, because C++ does not fix the order in which the
      // arguments of one call are evaluated and the mode must leave the packet before the count.
      int const mode = static_cast<int>(p.GetData8());
      c->StartQD6(mode, Realign(p.GetData32(), "STARTQD6"));
      return 0;
    }
    case mvlink::kCueQD6: {
      Printf(1, "MVLNK: Received a Cue QD6");
      SampleNumber at = Position(p);
      c->CueQD6(&at);
      return 0;
    }
    case mvlink::kCueSlaves: {
      Printf(1, "MVLNK: Received a Cue");
      SampleNumber at = Position(p);
      ControllerBusyBlock busy(nullptr);
      c->GotoSample(&at, 0);
      // After the move, a pending request to restore the arm mask is served once: the saved copy
      // is turned from physical to logical tracks and armed, and the flag is cleared so that the
      // next cue does not arm again. A master skips this.
      if (!IsMaster() && c->RestoreSlaveArmMaskFlag() != 0) {
        LogMask armed = c->Physical2LogicalMask(c->ArmMaskCopy());
        c->MultiTrackArm(&armed, BaseChannelMask::kTracks);
        c->RestoreSlaveArmMaskFlag(0);
      }
      return 0;
    }
    case mvlink::kScrubState:
      Printf(1, "MVLNK: Received a Scrub State");
      return c->Scrub(static_cast<int>(p.GetData8()));
    case mvlink::kScrubSpeed: {
      // Speed is signed. Going through int32_t keeps 0xFFFFFFFF as -1 even where long has 64 bits.
      long const speed = static_cast<long>(static_cast<int32_t>(p.GetData32()));
      unsigned long const count = Realign(p.GetData32(), "SCRUBSPEED");
      // The packet is read before this block begins. The block lasts to the end of the case and so
      // covers both the seek and the transport update.
      RTXTaskPriorityBlock raised(priority, c);
      c->ShuttleToSeekSpeed(speed, count);
      c->UpdateTransport();
      return 0;
    }
    case mvlink::kSyncJog: {
      Printf(1, "MVLNK: Received a Sync Jog");
      int const value = static_cast<int>(static_cast<int32_t>(p.GetData32()));
      unsigned long const count = Realign(p.GetData32(), "SYNCJOG");
      // The mode is the last field on the line but the first argument of SyncJog(), so all three
      // are read into variables first to keep the packet's order.
      int const mode = static_cast<int>(p.GetData8());
      RTXTaskPriorityBlock raised(priority, c);
      c->SyncJog(mode, value, count);
      c->UpdateTransport();
      return 0;
    }
    case mvlink::kSlipDelta: {
      Printf(1, "MVLNK: Received a Slip Delta");
      // In units of 16 samples; a master's slip (an int of samples) fits
      // again, anything beyond is held at the int's limits.
      long long const samples = static_cast<long long>(static_cast<int32_t>(p.GetData32())) * 16;
      // Scaling is done in 64 bits and held only afterwards: 0x08000000 times 16 is 2147483648,
      // one more than a 32-bit int holds, and becomes 2147483647.
      int const delta = static_cast<int>(std::clamp<long long>(
          samples, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
      int const mode = static_cast<int>(p.GetData8());
      // SlipDelta() needs somewhere to report a change; the value is not used here.
      unsigned short changed = 0;
      RTXTaskPriorityBlock raised(priority, c);
      c->SlipDelta(delta, mode, &changed);
      return 0;
    }
    case mvlink::kAbortSyncJog:
      Printf(1, "MVLNK: Received an Abort Sync Jog");
      return c->AbortSyncJog();
    default: return kErrUnknownCommand;
  }
}

// Handles both directions. A nonzero first byte shuts the disks down; otherwise the sequence is
// mount, convert, then go to the current project, and the first step that fails ends it with its
// result.
int MorvuLinkTask::MountCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  int const unmount = static_cast<int>(p.GetData8());
  int const eject = static_cast<int>(p.GetData8());
  int const portable = static_cast<int>(p.GetData8());
  Printf(1, "MVLNK: Received a Mount (unmount = %d, eject = %d, portable = %d)", unmount, eject,
         portable);
  if (unmount != 0) {
    ControllerBusyBlock busy(nullptr);
    // The argument order differs from the line: portable goes before eject in the call, although
    // eject comes first in the packet.
    return c->Shutdown(nullptr, portable, eject, 1);
  }
  int result = 0;
  {
    // Each stage has its own braces so that its busy block ends before the next stage puts up
    // another text.
    ControllerBusyBlock busy("    MOUNTING    ");
    result = c->Mount(1);
  }
  if (result != 0) return result;
  {
    ControllerBusyBlock busy(" CONVERTING SYS ");
    // When both low bits of the mask are set, it is set to 1 before converting. A mask of 3 or 7
    // is replaced, while 1, 2 or 4 is left as it is.
    if ((c->ConvertMask() & 3) == 3) c->ConvertMask(1);
    result = c->ConvertAll(nullptr);
  }
  if (result != 0) return result;
  ControllerBusyBlock busy(nullptr);
  Prefs* prefs = CurrentPrefs();
  // Without preferences there is no current project to return to, so project 1 is chosen.
  result = c->GotoProject(prefs != nullptr ? prefs->CurProject() : 1, nullptr);
  // A disk with no defined project gets its state saved at once, but only when going to the
  // project succeeded. The state is marked dirty first, and the result returned remains that of
  // GotoProject().
  if (result == 0 && c->System() != nullptr && c->System()->Projects() != nullptr &&
      c->System()->Projects()->DefinedProjects() == 0) {
    Printf("Create the first project on this disk");
    c->DirtyState(1);
    c->SaveState(0);
  }
  return result;
}

int MorvuLinkTask::TrackCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  Song* song = CurrentSong();
  // For commands that name one slave: true only when the unit is this machine's ID and it is
  // acting as a slave. The arm, solo and mask commands carry no unit and are followed wherever
  // they arrive.
  auto addressed = [&](int unit) { return unit == UnitID() && IsSlave(); };
  switch (p.Command()) {
    case mvlink::kTrackArm: {
      Printf(1, "MVLNK: Received a Slave track arm");
      int const t = static_cast<int>(p.GetData8());
      // A punch mark may follow the track. It takes four bytes of position and a marker byte, 0xFF
      // for the in mark and 0xFE for the out mark; with another marker, or none, both marks stay
      // as they are.
      if (p.DataLeft() >= 4) {
        SampleNumber const at(static_cast<long long>(p.GetData32()));
        if (p.DataLeft() > 0) {
          unsigned const marker = p.GetData8();
          if (marker == 0xFF) c->MarkIn(at);
          if (marker == 0xFE) c->MarkOut(at);
        }
      }
      // Arming comes after the mark has been set and before the checks below, which therefore see
      // the new mark and the new arm mask.
      c->TrackArm(t);
      Prefs* prefs = CurrentPrefs();
      SampleNumber const in = c->MarkIn();
      bool const armedHere = FirstTracks(c->ArmMask());
      // The undo status is cleared in two cases, both needing FirstTracks() to hold: an automatic
      // punch is waiting with a valid in mark still ahead of the present position, or recording is
      // already running. In any other case the status from the last record command stands.
      if (prefs != nullptr && prefs->AutoPunchFlag() != 0 && c->BlinkRecordFlag() != 0 &&
          !in.IsInvalid() && in > c->CurSample() && armedHere)
        undoRecordStatus.store(0);
      else if (c->State() == Controller::kRecording && armedHere)
        undoRecordStatus.store(0);
      return 0;
    }
    case mvlink::kMultiTrackArm: {
      Printf(1, "MVLNK: Received a Slave multi-track arm");
      PhysMask const mask = GetMask(p);
      int const count = static_cast<int>(p.GetData8());
      // The line carries physical track masks, while MultiTrackArm() and SetEditMask() take
      // logical ones, so the mask is converted with this machine's own mapping.
      LogMask logical = c->Physical2LogicalMask(mask);
      c->MultiTrackArm(&logical, count);
      return 0;
    }
    case mvlink::kTrackSolo:
    case mvlink::kZoomTrackSolo: {
      Printf(1, "MVLNK: Received a Slave track solo");
      // The solo masks stay physical and are passed on unconverted, unlike the arm and edit masks.
      PhysMask mask = GetMask(p);
      int const state = static_cast<int>(p.GetData8());
      if (p.Command() == mvlink::kTrackSolo)
        c->SetSoloMask(&mask, state);
      else
        c->SetZoomSoloMask(&mask, state);
      return 0;
    }
    case mvlink::kEditMask: {
      Printf(1, "MVLNK: Received a track edit mask");
      LogMask logical = c->Physical2LogicalMask(GetMask(p));
      c->SetEditMask(&logical, 0);
      return 0;
    }
    case mvlink::kMuteAudio:
      Printf(1, "MVLNK: Received a MuteAudio");
      return c->MuteAudio(static_cast<int>(p.GetData8()), Controller::kNow);
    case mvlink::kDigitalInTracks: {
      Printf(1, "MVLNK: Received a Slave digital in tracks");
      PhysMask const mask = GetMask(p);
      int const all = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK:   Tracks = %08x, allTracks = %d", static_cast<unsigned>(mask.Mask(0)), all);
      // The song's digital input choice is written before SetDigitalIO() is called. Without a song
      // only that call is made.
      if (song != nullptr) {
        song->DigitalInAllTracksFlag(all);
        song->DigitalInTracksPref(c->Physical2LogicalMask(mask));
      }
      c->SetDigitalIO();
      return 0;
    }
    case mvlink::kNameTrack:
    case mvlink::kTrackNotes: {
      ControllerBusyBlock busy(kWorking);
      // All fields are read and logged before the unit is checked, so a name meant for another
      // slave still shows in this machine's log but changes nothing and returns 0.
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      std::string const text = GetText(p);
      bool const name = p.Command() == mvlink::kNameTrack;
      Printf(1, name ? "MVLNK: Received Track Name %d '%s'" : "MVLNK: Received Track Notes %d '%s'",
             track, text.c_str());
      if (!addressed(unit) || song == nullptr) return 0;
      if (name) {
        song->TrackName(track, text.c_str());
        if (theGrafix != nullptr) theGrafix->ChangeNames();
      } else {
        song->TrackNotes(track, text.c_str());
      }
      c->DirtyState(1);
      return 0;
    }
    case mvlink::kTrackNameRequest: {
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK: Received a Track Name request for slave %d, track %d", unit, track);
      if (!addressed(unit)) return 0;
      char const* name = song != nullptr ? song->TrackName(track) : nullptr;
      // The text is put in place first and the track number stored last. In the opposite order the
      // new number could be seen beside the name of an earlier request. A missing song or name
      // gives an empty text.
      slaveTrackName = name != nullptr ? name : "";
      trackNameRequest.store(track);
      return 0;
    }
    case mvlink::kTrackEditLights:
      // A master in broadcast mode is left out; any other machine switches its track name mode on
      // for a nonzero byte and off for 0.
      if (!(IsMaster() && IsBroadcastMode())) c->SlaveTrackNameMode(p.GetData8() != 0);
      return 0;
    case mvlink::kTrackEditLightOn: {
      int const unit = static_cast<int>(p.GetData8());
      int const track = static_cast<int>(p.GetData8());
      if (addressed(unit)) c->SlaveTrackNameButtonLight(track);
      return 0;
    }
    default: return 0;
  }
}

// Unpacks the master's whole edit, loads it into this machine's edit data and then runs the
// operation chosen by the type. Everything is read before anything is set, because the high bytes
// of the positions stand at the very end of the packet.
int MorvuLinkTask::EditCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  Printf(1, "MVLNK: Received an Edit");
  ControllerBusyBlock busy(kWorking);
  int const type = static_cast<int>(p.GetData8());
  PhysMask from = GetMask(p);
  PhysMask to = GetMask(p);
  int const target = static_cast<int>(p.GetData8());
  // The low words of from start, from end, from reference and to start, in that order. The high
  // bytes collected later use the same indexes.
  unsigned long low[4];
  for (unsigned long& l : low) l = p.GetData32();
  int const loops = static_cast<int>(p.GetData16());
  int const slide = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const xfadeTime = static_cast<int>(p.GetData16());
  int const xfadeCount = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const mode = static_cast<int>(p.GetData16());
  int const gainStart = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int const gainEnd = static_cast<int>(static_cast<int32_t>(p.GetData32()));
  int count = 0;
  unsigned long pointLow[NPEData::kMaxPoints] = {};
  int pointType[NPEData::kMaxPoints] = {};
  // Only a paste, type 4, carries a list of points, each a four-byte low word and a type byte; for
  // other types the count stays 0 and the next bytes are already the high bytes.
  if (type == 4) {
    // A sent count of 10 with 23 bytes left gives 4 points, since 23 / 5 is 4 and the smallest of
    // the three limits wins.
    int const sent = static_cast<int>(p.GetData8());
    // Never more points than the record or the packet's bytes hold.
    count = std::min({sent, NPEData::kMaxPoints, static_cast<int>(p.DataLeft()) / 5});
    for (int i = 0; i < count; ++i) {
      pointLow[i] = p.GetData32();
      pointType[i] = static_cast<int>(p.GetData8());
    }
  }
  // A value of -1 marks a high byte that never came, and Rebuild() then works from the low word
  // alone. A packet that ends after the low words therefore still gives usable positions.
  int high[4] = {-1, -1, -1, -1};
  int pointHigh[NPEData::kMaxPoints];
  std::fill(pointHigh, pointHigh + NPEData::kMaxPoints, -1);
  for (int& h : high)
    if (p.DataLeft() > 0) h = static_cast<int>(p.GetData8());
  // The points' high bytes follow the four of the edit itself, so this loop must run second. If
  // the packet ends part way, the remaining points keep -1.
  for (int i = 0; i < count; ++i)
    if (p.DataLeft() > 0) pointHigh[i] = static_cast<int>(p.GetData8());
  if (target == UnitID() || target == kAllSlaves) {
    Printf(1, "MVLNK: Slave %d is editing tracks", UnitID());
  } else {
    Printf(1, "MVLNK: Slave %d is NOT editing tracks", UnitID());
    // A slave that is not addressed does not leave here. It goes on with empty track masks, so its
    // edit data takes over the same positions and settings and the same operation is called, only
    // with no tracks chosen.
    from = PhysMask();
    to = PhysMask();
  }
  NPEData* npe = EditData();
  if (npe == nullptr) return 0;
  npe->FromStart(Rebuild(low[0], high[0]));
  npe->FromEnd(Rebuild(low[1], high[1]));
  npe->FromRef(Rebuild(low[2], high[2]));
  npe->ToStart(Rebuild(low[3], high[3]));
  // Tracks without installed storage are taken out of both masks. Without a QD6 the installed mask
  // is empty, and so are both results.
  PhysMask const installed = theQD6 != nullptr ? theQD6->InstalledStorageTracksMask() : PhysMask();
  npe->ToTracks(to & installed);
  npe->FromTracks(from & installed);
  npe->LoopCount(loops);
  npe->SlideTime(slide);
  npe->EditXfadeTime(xfadeTime);
  npe->EditXfadeCount(xfadeCount);
  npe->EditMode(mode);
  npe->GainStart(gainStart);
  npe->GainEnd(gainEnd);
  if (type == 4) {
    // The count is set before the points are filled in by index.
    npe->PointCount(count);
    for (int i = 0; i < count; ++i) {
      npe->PastePoint(i, Rebuild(pointLow[i], pointHigh[i]));
      npe->PasteType(i, pointType[i]);
    }
  }
  // The result of the operation becomes the command's result. An unknown type is logged and
  // returns 0, though the edit data has by then been filled.
  switch (type) {
    case 2: return c->NPECut(nullptr);
    case 3: return c->NPECopy(nullptr);
    case 4: return c->NPEPaste(nullptr);
    case 5: return c->NPEMove(nullptr);
    case 6: return c->NPEErase(nullptr);
    case 7: return c->NPELoop(nullptr);
    case 8: return c->NPESlide(nullptr);
    case 9: return c->NPEReverse(nullptr);
    case 11: return c->NPEInsert(nullptr);
    case 12: return c->NPEGainChange(nullptr);
    case 0x88: return c->NPESlideStart(nullptr);
    default: Printf(1, "MVLNK: Invalid Edit = %d", type); return 0;
  }
}

// Undoes or redoes one step, but only when the edit at that step here is the same kind of
// operation the master names.
int MorvuLinkTask::UndoCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  int const redo = static_cast<int>(p.GetData8());
  int const operation = static_cast<int>(p.GetData8());
  Song* song = CurrentSong();
  // No song or no undo levels means there is nothing to do, which counts as success. The check
  // also keeps the remainder below from dividing by zero.
  if (song == nullptr || song->UndoDimension() == 0) return 0;
  int const levels = song->UndoDimension();
  // Undo looks at the present level and redo at the one after it, wrapping round at the end: with
  // 10 levels and the present level 9, redo looks at level 0.
  int const level = redo != 0 ? (song->UndoLevel() + 1) % levels : song->UndoLevel();
  int const own = song->UndoOperation(level);
  // If this slave's history differs from the master's, going on would take back a different edit
  // from the one undone there, so the step is refused with -1.
  if (own != operation) {
    Printf(redo != 0 ? "Can't redo %d: Doesn't match master operation %d"
                     : "Can't undo %d: Doesn't match master operation %d",
           own, operation);
    return -1;
  }
  return redo != 0 ? c->RedoEdit() : c->UndoEdit();
}

int MorvuLinkTask::ProjectCommand(MorvuLinkPacket& p) {
  Controller* c = theController;
  System* system = c->System();
  ProjectArray* projects = system != nullptr ? system->Projects() : nullptr;
  // A number's high byte comes after all the low bytes, when bytes remain.
  auto withHigh = [&](int low) {
    // Each call uses up one byte when one remains, so all the low bytes must be read first and the
    // calls made in the order of the numbers. A low byte of 0x2C followed by 0x01 gives project
    // 300; without the second byte it stays 44.
    return p.DataLeft() > 0 ? low | static_cast<int>(p.GetData8()) << 8 : low;
  };
  switch (p.Command()) {
    case mvlink::kNextLinkedProj: {
      int const low = static_cast<int>(p.GetData8());
      Printf(1, "MVLNK: Received a Project Number %d", low);
      int const project = withHigh(low);
      // The answer is left in nextLinkedProject: the result of NextFreeProject() for the master's
      // number or, with no project list, that number itself.
      nextLinkedProject.store(projects != nullptr ? projects->NextFreeProject(project) : project);
      return 0;
    }
    case mvlink::kNameProject: {
      ControllerBusyBlock busy(kWorking);
      int const low = static_cast<int>(p.GetData8());
      // The name lies between the two bytes of the number, so it has to be read before withHigh()
      // is called.
      std::string const name = GetText(p);
      int const project = withHigh(low);
      Printf(1, "MVLNK: Received Name project %d '%s'", project, name.c_str());
      int const result = c->NameProject(project, name.c_str(), nullptr, nullptr);
      if (result == 0) {
        if (theGrafix != nullptr) theGrafix->ChangeStatus();
        c->DirtyState(1);
      }
      return result;
    }
    case mvlink::kCopyProject:
    case mvlink::kSwapProjects: {
      ControllerBusyBlock busy(kWorking);
      int const lowA = static_cast<int>(p.GetData8());
      int const lowB = static_cast<int>(p.GetData8());
      // The packet holds both low bytes, then both high bytes. Separate statements keep the first
      // high byte with the first number.
      int const a = withHigh(lowA);
      int const b = withHigh(lowB);
      if (p.Command() == mvlink::kSwapProjects) {
        Printf(1, "MVLNK: Received Swap projects %d and %d", a, b);
        return c->SwapProjects(a, b);
      }
      // Only a copy has this further byte, behind the high bytes. If it is missing, the copy is
      // asked for without audio.
      bool const audio = p.DataLeft() > 0 && p.GetData8() != 0;
      Printf(1, "MVLNK: Received Copy project %d to %d", a, b);
      return c->CopyProject(a, b, audio);
    }
    case mvlink::kDeleteProject: {
      ControllerBusyBlock busy(kWorking);
      // The argument, and with it the low byte, is read before the body of withHigh() looks for
      // the high byte.
      int const project = withHigh(static_cast<int>(p.GetData8()));
      Printf(1, "MVLNK: Received Delete project %d", project);
      Project* defined = projects != nullptr ? projects->GetProject(project) : nullptr;
      // A project that is not defined on this slave is logged and answered with 0, so a master
      // deleting a project this slave never had gets no error.
      if (defined == nullptr || !defined->IsDefined()) {
        Printf("Cannot delete unused project %d", project);
        return 0;
      }
      return c->DeleteProject(project, 1);
    }
    case mvlink::kCanSlavesFlatten: {
      Printf(1, "MVLNK: Received a Can Slaves Flatten");
      int const project = static_cast<int>(p.GetData32());
      // Both fill settings are put into the controller before it is asked, and they stay there
      // after the answer.
      c->FlattenFillFront(static_cast<int>(p.GetData8()));
      c->FlattenFillGaps(static_cast<int>(p.GetData8()));
      // The two lines start out zeroed, so the message below prints empty text if the controller
      // leaves them untouched.
      char line1[32] = {}, line2[32] = {};
      bool ok = c->CanFlattenProject(project, line1, line2, nullptr) != 0;
      if (!ok) {
        // Space is looked at only after the controller has agreed, and then only for a nonzero
        // project with at least one fill setting on.
        Printf("MVLNK: Project %d: %s %s", project, line1, line2);
      } else if (project != 0 && (c->FlattenFillFront() != 0 || c->FlattenFillGaps() != 0)) {
        long long required = 0;
        c->FlattenFilesRequiredSpace(project, &required);
        long long const free = FlattenFreeBytes();
        // A need that exactly equals the free space passes, and a need of 0 passes even when the
        // free space is unknown and reported as 0.
        if (required != 0 && required > free) {
          Printf("MVLNK: Not enough space to flatten!");
          ok = false;
        }
      }
      // The verdict is kept inverted, 1 meaning that this slave cannot flatten. The command itself
      // returns 0 either way, so the refusal has to be read from this flag.
      slaveCannotFlatten.store(ok ? 0 : 1);
      return 0;
    }
    case mvlink::kFlattenProjectFiles: {
      Printf(1, "MVLNK: Received a Flatten Project Files");
      int const project = static_cast<int>(p.GetData32());
      c->FlattenFillFront(static_cast<int>(p.GetData8()));
      c->FlattenFillGaps(static_cast<int>(p.GetData8()));
      // The option byte may be absent, and 0 is then used.
      int const option = p.DataLeft() > 0 ? static_cast<int>(p.GetData8()) : 0;
      ControllerBusyBlock busy(" PRE-PROCESSING ");
      c->FlattenProjectFiles(project, nullptr, option);
      return 0;
    }
    default: return 0;
  }
}

// ---- a parameter from the master ----------------------------------------------------------

namespace {

// The controller takes all four times in one call, so changing a single one by parameters 4 to 7
// sends the other three again from the edit data.
void ApplyXfadeTimes(Controller* c, NPEData* npe) {
  c->XfadeTime(npe->EditXfadeTime(), npe->PlayXfadeTime(), npe->PunchXfadeTime(),
               npe->DonePunchXfadeTime());
}

// The clock set from a broken-down time whose fields the parameter replaces.
void SetClock(int id, unsigned long value) {
  // Time, day and year come as separate parameters, so the fields one of them does not carry are
  // kept from the clock's present local time.
  time_t now = time(nullptr);
  tm t{};
  localtime_r(&now, &t);
  Printf("***Cur Time: %d:%d:%d (dst %d)", t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  Printf("***Cur Date: %d-%d-%d (w%d y%d)", t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_yday);
  if (id == 48) {
    Printf("***timeValue = %08lx", value);
    // One byte each, seconds lowest: 0x01173B1E sets 23:59:30 with the daylight saving flag at 1.
    t.tm_sec = static_cast<int>(value & 0xFF);
    t.tm_min = static_cast<int>((value >> 8) & 0xFF);
    t.tm_hour = static_cast<int>((value >> 16) & 0xFF);
    t.tm_isdst = static_cast<int>((value >> 24) & 0xFF);
    Printf("***New Time: %d:%d:%d (dst %d)", t.tm_hour, t.tm_min, t.tm_sec, t.tm_isdst);
  } else {
    Printf(id == 49 ? "***dayValue = %08lx" : "***yearValue = %08lx", value);
    if (id == 49) {
      // Weekday and day of the month take a byte each and the day of the year the upper 16 bits,
      // as its range up to 365 does not fit in a byte.
      t.tm_wday = static_cast<int>(value & 0xFF);
      t.tm_mday = static_cast<int>((value >> 8) & 0xFF);
      t.tm_yday = static_cast<int>((value >> 16) & 0xFFFF);
    } else {
      // The values go into the tm fields unchanged, so they count as that structure does, months
      // from 0 and years from 1900: 0x7D02 gives month 2 and year 125, which is March 2025.
      t.tm_mon = static_cast<int>(value & 0xFF);
      t.tm_year = static_cast<int>((value >> 8) & 0xFFFF);
    }
    Printf("***New Date: %d-%d-%d (w%d y%d)", t.tm_year, t.tm_mon, t.tm_mday, t.tm_wday, t.tm_yday);
  }
  RTXTime::SetCurrentTime(&t);
}

// What a parameter sets: the controller, its song, settings and edit data.
struct Targets {
  Controller* c;
  Song* song;
  Prefs* prefs;
  NPEData* npe;
};

// The song, preferences and edit data can each be null and are checked where they are used. The
// controller is not, since ApplyParameter() returns early without one.
Targets ParameterTargets() { return {theController, CurrentSong(), CurrentPrefs(), EditData()}; }

}  // namespace

// Parameters 0 to 30: the transport's and the project's settings, solo,
// locate points and the display.
int MorvuLinkTask::ApplyControlParameter(int id, unsigned long value, int extra, char const* name,
                                         SampleNumber position) {
  auto const [c, song, prefs, npe] = ParameterTargets();
  // Many settings are plain ints, so the word is narrowed once here; the packed ones below are
  // taken apart from the unsigned value instead.
  int const v = static_cast<int>(value);
  switch (id) {
    case 0:
      // An unchanged rate does nothing. A new one needs a stopped transport and, once audio is
      // recorded, a rate with the same interleave factor as the present one; otherwise it is
      // logged and left alone.
      if (song != nullptr && v != song->SampleRate()) {
        if (c->State() != Controller::kStopped) {
          Printf("MVLNK: Can't change sample rate while playing");
        } else if (song->HasAudio() != 0 && theAudio != nullptr &&
                   theAudio->InterleaveFactor(song->SampleRate()) !=
                       theAudio->InterleaveFactor(v)) {
          Printf("MVLNK: Can't change sample rate to another range--audio recorded");
        } else {
          c->SampleRate(v, 0);
        }
      }
      break;
    case 1: c->VariSpeedFlag(v); break;
    case 2: c->VariSpeedFactor(v); break;
    case 3: c->SmpteRate(v); break;
    case 4:
    case 5:
    case 6:
    case 7:
      // One of the four crossfade times is replaced, then the whole set is passed to the
      // controller. Without edit data there is nowhere to keep it and nothing happens.
      if (npe != nullptr) {
        if (id == 4) npe->EditXfadeTime(v);
        if (id == 5) npe->PlayXfadeTime(v);
        if (id == 6) npe->PunchXfadeTime(v);
        if (id == 7) npe->DonePunchXfadeTime(v);
        ApplyXfadeTimes(c, npe);
      }
      break;
    case 8: c->ForceLongCrossfadeFlag(v); break;
    case 9:
      if (song != nullptr) song->PreRoll(v);
      break;
    case 10:
      if (song != nullptr) song->PostRoll(v);
      break;
    case 11: c->PreRollFlag(v); break;
    case 12: c->AutoInputFlag(v); break;
    case 13: c->AutoPlayFlag(v); break;
    case 14: c->AutoPunchFlag(v); break;
    case 15: c->CycleFlag(v); break;
    case 16: c->RecSafeFlag(v); break;
    case 17: c->RecClear(); break;
    case 18: c->TrackSolo(v, extra); break;
    case 19: c->ZoomTrackSolo(v, extra); break;
    case 20:
      // The project is changed only if it is not already current, and the outcome is returned; the
      // other parameters here end with 0.
      if (prefs != nullptr && v != prefs->CurProject()) return c->GotoProject(v, nullptr);
      return 0;
    case 21: c->StartTime(&position); break;
    case 22:
      // Negative extras choose a mark: -1 in, -2 out, -3 reference. Any other value is the number
      // of a locate point, which also takes the name.
      if (extra == -1)
        c->MarkIn(position);
      else if (extra == -2)
        c->MarkOut(position);
      else if (extra == -3)
        c->MarkRef(position);
      else
        c->MarkPoint(position, extra, name);
      if (theGrafix != nullptr) theGrafix->ChangePoints();
      break;
    case 23: c->Listen(v); break;
    case 24:
      if (song != nullptr) song->DisplayMode(v);
      c->SetPrefs();
      break;
    case 25: c->SyncDisplay(v); break;
    case 26: c->SyncOffset(&position, extra); break;
    case 27:
      if (song != nullptr) {
        // Three tempo fields share the word: 0x040304B0 means 1200 beats in ten minutes, which is
        // 120 a minute, with 3 beats to the bar and 4 to the whole note.
        song->BeatsPerTenMinutes(static_cast<int>(value & 0xFFFF));
        song->BeatsPerBar(static_cast<int>((value >> 16) & 0xFF));
        song->BeatsPerWholeNote(static_cast<int>(value >> 24));
      }
      c->SetPrefs();
      c->RecalcCounters();
      if (theGrafix != nullptr) theGrafix->ChangeScale();
      break;
    case 28:
      if (theGrafix == nullptr) break;
      // The value chooses which display setting is meant and extra carries its new amount; numbers
      // without a case are ignored.
      switch (v) {
        case 0: theGrafix->HorzZoom(extra); break;
        case 1: theGrafix->DebugFlag(extra); break;
        case 6: theGrafix->VertZoom(extra, 0); break;
        case 7: theGrafix->VertScroll(extra); break;
        case 8: theGrafix->VertZoomSolo(extra); break;
        default: break;
      }
      break;
    case 29: {
      // The master's number of undo levels is held to what this machine's memory allows: 10 up to
      // and including 16 MB, 99 above. A request for 50 on a 16 MB machine becomes 10.
      int const most = RTXMemory::InstalledMemory() <= 16UL * 1024 * 1024 ? 10 : 99;
      int const levels = std::min(v, most);
      // The comparison uses the limited number, so repeating a request that was cut down does not
      // reload the undo history again.
      if (song != nullptr && levels != song->UndoDimension()) {
        c->ReloadUndo(levels);
        song->UndoDimension(levels);
        if (theGrafix != nullptr) theGrafix->ChangeStatus();
      }
      break;
    }
    case 30: c->SetEditFlag(v); break;
    default: break;
  }
  return 0;
}

// Parameters 31 to 59: the preferences, the defaults of new projects, the
// clock and the audio format.
int MorvuLinkTask::ApplySystemParameter(int id, unsigned long value, MorvuLinkPacket& p) {
  auto const [c, song, prefs, npe] = ParameterTargets();
  int const v = static_cast<int>(value);
  switch (id) {
    case 45:
      // The default goes both to the stored preferences and to the Song class; the second is set
      // even when there are no preferences.
      if (prefs != nullptr) prefs->DefaultSampleRate(v);
      Song::DefaultSampleRate(v);
      break;
    case 48:
    case 49:
    case 50: SetClock(id, value); break;
    case 51:
      if (prefs != nullptr) prefs->DefaultWaveNoiseFloor(static_cast<int>(value & 0xFFFF));
      break;
    case 52:
      // Stricter than the sample rate: once the song has any audio, no change of format is
      // accepted, and the transport must be stopped as well.
      if (song != nullptr && v != song->AudioFormat()) {
        if (c->State() != Controller::kStopped)
          Printf("MVLNK: Can't change audio format while playing");
        else if (song->HasAudio() != 0)
          Printf("MVLNK: Can't change audio format--audio recorded");
        else
          c->AudioFormat(v);
      }
      break;
    case 53:
      if (npe != nullptr) npe->XfadeType(v);
      break;
    case 54:
      // Two 16-bit numbers share the word: 0x00020005 passes 5 first and 2 second.
      c->SetSDQFactor(static_cast<int>(value & 0xFFFF), static_cast<int>(value >> 16));
      break;
    case 55: {
      int first = v;
      // This parameter alone carries a second 32-bit word, which is why the packet is handed to
      // this method.
      int const viewable = static_cast<int>(p.GetData32());
      // A first track above 95 falls back to 0. The corrected number is what gets stored, shown
      // and logged.
      if (first > 95) first = 0;
      firstTrack.store(first);
      viewableTracks.store(viewable);
      if (theGrafix != nullptr) theGrafix->SetFirstTrack(first, viewable);
      Printf("MVLINK: First track is %d viewable %d", first, viewable);
      break;
    }
    case 56: c->WaveNoiseFloor(v); break;
    case 57:
      if (prefs != nullptr) prefs->SoloZoomAudio(v);
      break;
    case 58:
      if (prefs != nullptr) prefs->ScrollProjectLedFlag(v);
      break;
    case 59:
      if (prefs != nullptr) prefs->MuteIOOnStopFlag(v);
      // The QD6 is given its own arm and monitor masks again with an immediate position, after the
      // preference has been changed, so the call already runs with the new setting.
      if (theQD6 != nullptr)
        theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
      break;
    default:
      // These numbers are plain preferences with nothing further to do. Number 45 lies in the
      // range but has its own case above, because it also sets the default in Song.
      if (id >= 31 && id <= 47 && prefs != nullptr) {
        switch (id) {
          case 31: prefs->DigitalFormat(v); break;
          case 32: prefs->SlideUnits(v); break;
          case 33: prefs->RecordMode(v); break;
          case 34: prefs->ArmMode(v); break;
          case 35: prefs->SoloMode(v); break;
          case 36: prefs->SnapMode(v); break;
          case 37: prefs->PeakHoldTime(v); break;
          case 38: prefs->ClipHoldTime(v); break;
          case 39: prefs->WindRate(v); break;
          case 40: prefs->SaveStateDelay(v); break;
          case 41: prefs->DefaultField(v); break;
          case 42: prefs->ShowSubframes(v); break;
          case 43: prefs->DiskLowMinutes(v); break;
          case 44: prefs->BackupMode(v); break;
          case 46: prefs->ScreenSaverDelay(v); break;
          case 47: prefs->AdatRouting(v); break;
          default: break;
        }
        break;
      }
      Printf("MVLNK: Received an Unknown Parameter");
      break;
  }
  return 0;
}

// Reads the fields that all parameters share and passes them on. The order on the line is the
// value, the extra byte, the name, then the high byte of a position, and the reads below must keep
// it.
int MorvuLinkTask::ApplyParameter(int id, MorvuLinkPacket& p) {
  Controller* c = theController;
  if (c == nullptr) return 0;
  unsigned long const value = p.GetData32();
  int extra = 0;
  char name[11] = {};
  // The byte is signed, so 0xFF arrives as -1; parameter 22 relies on this to tell the marks from
  // the numbered points.
  if (ExtraParameter(id) || id == 22) extra = static_cast<int8_t>(p.GetData8());
  if (id == 22) {
    // Ten bytes of name are always taken, but the tenth is overwritten by the ending zero, so at
    // most nine characters are kept.
    p.GetData(name, 10);
    name[9] = '\0';
  }
  // For parameters that hold a position the value is its low word. Others get position 0 and must
  // not look for a high byte, as the next bytes may be their own data.
  SampleNumber position = SampleParameter(id) ? Position(value, p) : SampleNumber(0);
  // Everything outside 0 to 30 goes to the second method, whose default logs the numbers it does
  // not know.
  if (id >= 0 && id <= 30) return ApplyControlParameter(id, value, extra, name, position);
  return ApplySystemParameter(id, value, p);
}
