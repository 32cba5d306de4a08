// EDIT_SLAVES: copy, cut, paste and erase on this recorder over the tracks a
// master names, between MARK IN and MARK OUT. The edit record is taken
// from the controller, filled and handed back whole, and the edit runs as
// the controller's command.
#include <cinttypes>
#include <cstdio>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "control/inc/Controller.h"
#include "iface/Grafix.h"
#include "model/Clipboard.h"
#include "model/LocatePoint.h"
#include "model/NPEData.h"
#include "model/Song.h"
#include "model/System.h"
#include "netlink/NetworkLinkResult.h"
#include "netlink/NetworkLinkTask.h"

namespace {

using namespace mncp;
using LogMask = Controller::LogMask;

// The value is the operation byte as it stands in the packet and also the index into kNames, so
// the two lists must keep the same order. kErase must stay the highest, since EditCommand refuses
// whatever lies above it.
enum : int { kCopy = 0, kCut = 1, kPaste = 2, kErase = 3 };
// The temporary locate point at the clip's source.
constexpr int kPastePoint = -4;

char const* const kNames[] = {"copy", "cut", "paste", "erase"};

// Free memory is brought down to units of 1024 bytes before the comparison, so the limit is in
// those units too.
bool LowMemory() {
  return static_cast<long long>(RTXMemory::AvailableMemory() / 1024) < MORVU_lowMemLimit;
}

// Counts the mask's tracks from first up to, but not including, first + count; the paste uses it
// to look at each half of 24 tracks on its own.
int Count(LogMask mask, int first, int count) {
  LogMask part;
  for (int t = first; t < first + count; ++t)
    if (mask.Track(t) != 0) part.SetTrack(t);
  return QD6::TrackCount(part);
}

}  // namespace

// Returns 0 for a usable region, otherwise the result code that the callers hand straight to
// Result::Fail.
int NetworkLinkTask::IsInvalidEdit(SampleNumber in, SampleNumber out, SampleNumber fade,
                                   int fadeType) {
  static char const* const kFades[] = {"MID", "PRE", "POST"};
  Printf("MNC: Checking for valid edit: in=%09llx out=%09llx fade=%09llx fadeType=%s",
         static_cast<unsigned long long>(in.Sample()),
         static_cast<unsigned long long>(out.Sample()),
         static_cast<unsigned long long>(fade.Sample()),
         fadeType >= 0 && fadeType <= 2 ? kFades[fadeType] : "?");
  // Both points are tested for being set before their samples are compared; the comparisons below
  // have no meaning on an undefined point.
  if (in.IsInvalid()) {
    Printf("MNC COMMAND ERROR: In-point not defined");
    return kInPointUndefined;
  }
  if (out.IsInvalid()) {
    Printf("MNC COMMAND ERROR: Out-point not defined");
    return kOutPointUndefined;
  }
  if (out.Sample() <= in.Sample()) {
    Printf("MNC COMMAND ERROR: The out-point must follow the in-point.");
    return kOutBeforeIn;
  }
  // A region exactly as long as the crossfade is refused. With in = 1000 and fade = 480, out =
  // 1480 fails and 1481 passes.
  if (fadeType == 0 && out.Sample() <= in.Sample() + fade.Sample()) {
    Printf("MNC COMMAND ERROR: The edit region must be longer than >= crossfade time");
    return kShorterThanFade;
  }
  // Here the region must hold two whole fades: with in = 1000 and fade = 480, out must be at least
  // 1961.
  if (fadeType == 2 && out.Sample() <= in.Sample() + 2 * fade.Sample()) {
    Printf("MNC COMMAND ERROR: The edit region must be longer than >= 2X crossfade time");
    return kShorterThanTwoFades;
  }
  return 0;
}

// A copy, cut or erase of the marked region on the masked tracks.
void NetworkLinkTask::EditRegion(int operation, char const* name, LogMask& mask, NPEData& edit,
                                 SampleNumber fade, Result& r) {
  Controller* const c = theController;
  if (LowMemory()) {
    Printf("MNC COMMAND ERROR: Out of memory, can't do %s (EDIT_SLAVES)", name);
    r.Fail(kOutOfMemory);
    return;
  }
  if (mask.IsZero()) {
    Printf("MNC COMMAND ERROR: No tracks enabled for %s in given track edit mask (EDIT_SLAVES)",
           name);
    r.Fail(kEditNoTracks);
    return;
  }
  edit.FromTracksLogical(mask);
  // Copy and cut also make the mask the controller's edit mask, and it stays set if the marks are
  // then refused. An erase leaves that mask alone.
  if (operation != kErase) c->SetEditMask(&mask, 0);
  SampleNumber const in = c->MarkIn(), out = c->MarkOut(), ref = c->MarkRef();
  // Fade type 0 asks for a region longer than one crossfade.
  int const invalid = IsInvalidEdit(in, out, fade, 0);
  if (invalid != 0) {
    Printf("MNC COMMAND ERROR: Invalid edit (EDIT_SLAVES)");
    r.Fail(invalid);
    return;
  }
  edit.FromStart(in);
  edit.FromEnd(out);
  edit.FromRef(ref);
  // The filled record has to be handed back before the command starts, because the command itself
  // is called without one.
  c->NPESetData(&edit);
  int const result = operation == kCopy  ? c->NPECopy(nullptr)
                     : operation == kCut ? c->NPECut(nullptr)
                                         : c->NPEErase(nullptr);
  // The commands give no finer reason here: every non-zero result is reported to the master as
  // lack of space.
  if (result != 0) {
    Printf("MNC COMMAND ERROR: No disk space, can't %s (EDIT_SLAVES)", name);
    r.Fail(kEditNoSpace);
    return;
  }
  r.dirty = 1;
  return;
}

// The clipboard pasted at the current position onto the masked tracks, in the
// mode the packet gives.
void NetworkLinkTask::PasteClipboard(NetworkLinkPacket* packet, LogMask& mask, NPEData& edit,
                                     SampleNumber fade, Result& r) {
  Controller* const c = theController;
  // Paste.
  // Every way out of a paste removes the temporary point.
  auto done = [&] {
    c->Song()->RemovePoint(kPastePoint);
    if (theGrafix != nullptr) theGrafix->ChangePoints();
  };
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No edit mode given (EDIT_SLAVES)");
    r.Fail(kFieldMissing);
    return;
  }
  // The mode is read only now, from the byte that EditCommand left behind the track mask.
  int const mode = packet->GetData8();
  if (mode != 0 && mode != 1) {
    Printf("MNC COMMAND ERROR: Invalid edit mode given (EDIT_SLAVES)");
    r.Fail(kEditModeInvalid);
    done();
    return;
  }
  Clipboard const* clip = c->System()->Clip();
  // The clip's mask is physical while the packet's is logical; it is converted so that the track
  // counts further down compare like with like.
  LogMask const clipTracks = c->Physical2LogicalMask(c->System()->ClipMask());
  Song* const song = c->Song();
  // The tests form one chain, so the master hears of the first obstacle only, and an empty
  // clipboard is named before a wrong format or rate.
  if (clip->Length().Sample() == 0) {
    Printf("MNC COMMAND ERROR: Nothing to paste, clipboard empty (EDIT_SLAVES)");
    r.Fail(kClipboardEmpty);
  } else if (QD6::TrackCount(clipTracks) == 0) {
    Printf("MNC COMMAND ERROR: No tracks to paste (EDIT_SLAVES)");
    r.Fail(kClipboardNoTracks);
  } else if (LowMemory()) {
    Printf("MNC COMMAND ERROR: Out of memory, can't do paste (EDIT_SLAVES)");
    r.Fail(kOutOfMemory);
  } else if (clip->SourceAudioFormat() != song->AudioFormat()) {
    Printf("MNC COMMAND ERROR: Wrong bit resolution, paste cancelled (EDIT_SLAVES)");
    r.Fail(kClipboardFormat);
  } else if (clip->SourceSampleRate() != song->SampleRate()) {
    Printf(
        "MNC COMMAND ERROR:  Cannot paste a clip that has a different sample rate "
        "(EDIT_SLAVES)");
    r.Fail(kClipboardRate);
  }
  if (r.code == 0) {
    // Only the clip's length matters for this check, so the clip is laid out from zero and tested
    // like a marked region, which makes a clip no longer than the crossfade fail.
    SampleNumber const zero = SampleNumber(0).Bias();
    int const invalid =
        IsInvalidEdit(zero, SampleNumber(zero.Sample() + clip->Length().Sample()), fade, 0);
    if (invalid != 0) r.Fail(invalid);
  }
  if (r.code != 0) {
    done();
    return;
  }
  // The destination and point list that came with the record are cleared here and filled again
  // once the transport has stopped.
  edit.ToStart(SampleNumber::Invalid());
  edit.PointCount(0);
  if (!edit.FromStart().IsInvalid()) {
    song->AddPoint(new LocatePoint(edit.FromStart(), kPastePoint, ""));
    if (theGrafix != nullptr) theGrafix->ChangePoints();
  }
  // The target must offer a whole multiple of the clip's tracks: a clip of 2 goes onto 2 or 4
  // tracks but not onto 3. The test for zero comes first and keeps the remainder from dividing by
  // zero.
  int const required = QD6::TrackCount(clipTracks), given = QD6::TrackCount(mask);
  if (required == 0 || given == 0 || given % required != 0) {
    char text[40];
    if (required == 1)
      std::snprintf(text, sizeof text, "%01d track required", required);
    else
      std::snprintf(text, sizeof text, "%02d tracks required", required);
    Printf("MNC COMMAND ERROR: %s", text);
    r.Fail(kPasteTrackCount);
    done();
    return;
  }
  if (c->MorvuLinkFlag() != 0) {
    // Each half of 24 tracks must satisfy the rule by itself. A clip with 2 tracks in the first
    // half and a mask with 2 in the second passes the total count, but gives from = 2 and to = 0
    // here and is refused.
    for (int half = 0; half < 2; ++half) {
      int const from = Count(clipTracks, half * 24, 24), to = Count(mask, half * 24, 24);
      if ((from == 0) != (to == 0) || (from != 0 && to % from != 0)) {
        Printf("MNC COMMAND ERROR: Can't move audio between machines");
        r.Fail(kPasteAcrossMachines);
        done();
        return;
      }
    }
  }
  // The position is read after the stop, so that the record's point, its paste point and its
  // destination all carry the same sample.
  c->Stop();
  SampleNumber const at = c->CurSample();
  if (edit.PointCount() == 0) edit.AddPoint(at, 0);
  edit.PastePoint(0, at);
  edit.PasteType(0, 0);
  edit.ToStart(at);
  edit.ToTracksLogical(mask);
  edit.EditMode(mode);
  c->NPESetData(&edit);
  if (c->NPEPaste(nullptr) != 0) {
    Printf("MNC COMMAND ERROR: No disk space, can't paste (EDIT_SLAVES)");
    r.Fail(kEditNoSpace);
  } else {
    r.dirty = 1;
  }
  done();
  return;
}

// Returns false only when the packet is some other command. True means that the packet was dealt
// with, and success or failure is then in the result.
bool NetworkLinkTask::EditCommand(NetworkLinkPacket* packet, Result& r) {
  if (packet->Command() != kEditSlaves) return false;
  // Held until the edit has returned, so the record taken from the controller is filled and used
  // without another holder of editSem coming between.
  RTXSemaphoreBlock hold(editSem, 0);
  Controller* const c = theController;
  if (!packet->MoreBytes()) {
    Printf("MNC COMMAND ERROR: No edit operation given");
    r.Fail(kFieldMissing);
    return true;
  }
  int const operation = packet->GetData8();
  LogMask mask;
  // A paste's mode byte follows the mask.
  if (!ReadTrackMask(packet, &mask, operation == kPaste ? 1 : 0)) {
    Printf("MNC COMMAND ERROR: No logical edit mask given");
    r.Fail(kFieldMissing);
    return true;
  }
  // Must come before kNames is indexed. The mask has been read by now, so a packet with an unknown
  // operation and no mask is reported as lacking the mask.
  if (operation > kErase) {
    Printf("MNC COMMAND ERROR: Unsupported edit type (EDIT_SLAVES)");
    r.Fail(kEditUnsupported);
    return true;
  }
  char const* const name = kNames[operation];
  NPEData edit;
  // Starting from the controller's own record keeps the settings that are not filled in here,
  // among them the crossfade length used for the checks.
  c->NPEGetData(&edit);
  SampleNumber const fade(edit.EditXfadeCount());

  if (operation != kPaste) {
    EditRegion(operation, name, mask, edit, fade, r);
    return true;
  }

  PasteClipboard(packet, mask, edit, fade, r);
  return true;
}
