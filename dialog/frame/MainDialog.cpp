// The screens the dialog manager opens itself.
#include "dialog/frame/MainDialog.h"

#include <cstdio>
#include <cstring>

#include "Drivers/sync/Synchronize.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "iface/DVDStatus.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuDialog.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MessageDialogs.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/MorvuLink.h"
#include "model/LocatePoint.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

// Turns keys, the wheel and ticks at the main screen into controller calls or new screens.
// ButtonPress deals with record-safe, tracks and transport, then gives the rest to Keys, which
// tries ScreenKey, ActionKey and finally a locate by digit. Some presses only leave a note:
// menuPending is acted on by the key's release, arrowPending and the CD requests by a later Tick.
// Tick also looks at flags of the controller and the link and shows them as messages. Without a
// controller, key and tick handling falls back to Dialog.
int32_t CDplayingFlag = 0;
// CDKeys sets this or the stop request and clears the other, so at most one is waiting; CDRequests
// carries it out on a later tick.
int32_t CDplayerPendingPlay = 0;
int32_t CDplayerPendingStop = 0;
// May be null; a play or stop then counts as failed, with an empty error text.
MainDialogCDPlayer* MAINDIAL_cdPlayer = nullptr;
char const* DIALOG_linkName = "MORVULINK";

namespace {

// Key codes the main screen handles beyond those the framework names.
enum Key : unsigned {
  kMarkLoc = kMarkLocKey,
  kAutoInput = 65,
  kRecallLoc = kRecallLocKey,
  kExtSyncFP = 67,
  kVariSpeed = 68,
  kAutoPunch = 69,
  kEditLoc = 71,
  kAutoPlay = 72,
  kUndo = 73,
  kModify = 74,
  kErase = 75,
  kSlide = 76,
  kLoop = 77,
  kCut = 78,
  kCopy = 79,
  kPaste = 80,
  kMove = 81,
  kRecClear = 83,
  kPrePost = 85,
  kMarkIn = 86,
  kMarkOut = 87,
  kMarkRef = 88,
  kClapper = 89,
  kEnterTime = 90,
  kProject = 91,
  kDigitalIO = 92,
  kBackup = kBackupKey,
  kChase = 94,
  kListen = 95,
  kOffset = 96,
  kExtSync = 98,
  kLetterB = 120,
  kLetterC = 121,
  kLetterD = 122,
  kLetterE = 123,
  kLetterH = 126,
  kLetterL = 130,
  kLetterM = 131,
  kLetterN = 132,
  kLetterV = 140,
  kHash = kHashKey,
  kShuttle = kShuttleKey,
  kJog = kJogKey,
  kLinkCancel = 171,
  kSnap = 380,
  kDiskSpace = 382,
  kSlip = 383,
  kPullup = 387,
  kInsertSpace = 390,
  kShiftFP = 392,
  kMount = kMountKey,
  kRestore = kRestoreKey,
  kScanSCSI = kScanSCSIKey,
  kNewProj = 413,
  kCopyProj = 414,
  kDelProj = 415,
  kNameTrack = 416,
  kNameProj = 417,
  kProjNotes = 418,
  kDisplay = 419,
  kZoomSolo = 427,
  kRedo = 428,
  kCapture = 429,
  kCalc = 430,
  kTracks49To96 = 431,
  kMvLink = 432,
  kMvLinkSolo = 433,
  kUnmount = kUnmountKey,
  kReverse = 445,
  kExport = 488,
  kImport = 490,
  kImportClip = 491,
  kGain = 517,
  kPitch = 518,
  kDigitalRouting = 519,
  kTimecodeFormat = 520,
  kMachineControl = 521,
};

// CDError clears this many bytes, so each buffer given to it must be at least this long.
constexpr int kErrorText = 80;
constexpr int kLine = 20;

bool Held(unsigned code) {
  return theDialogManager != nullptr && theDialogManager->IsButtonPressed(code) != 0;
}

bool Shifted() { return theDialogManager != nullptr && theDialogManager->IsShifted() != 0; }

::Prefs* Preferences() { return theController->Prefs(); }

// The menu tree's edit entries follow whether edits are allowed, whichever
// layer changed that last (mounting sets it below the dialogs).
void PushMenu(MenuList* menu) {
  MAINDIAL_EnableEdits();
  Push(new MenuDialog(menu, 0, 0));
}

void OpenScreen(MainScreen screen, unsigned key = 0, int mode = 0,
                SampleNumber at = SampleNumber(0)) {
  ScreenCall call;
  call.key = key;
  call.mode = mode;
  call.at = at;
  MAINDIAL_PushScreen(screen, call);
}

// Edits are refused while the disks run as a mirrored pair.
void PushEdit(MainScreen screen) {
  if (MORVU_allowEditsFlag != 0)
    OpenScreen(screen, 0, 1);
  else
    Push(new MessageDialog("   CAN'T EDIT   ", "  IN DUAL DISK  ", 0));
}

// Goes to the position that ApplyPreRoll makes of the given one, so that marks and locate points
// are approached with the pre-roll in force.
void LocateBefore(SampleNumber at) {
  SampleNumber to = theController->ApplyPreRoll(at);
  theController->GotoSample(&to, 1);
}

// Clearing first leaves a valid empty text when there is no player, so callers can compare or
// print it without a test.
void CDError(char* text) {
  std::memset(text, 0, kErrorText);
  if (MAINDIAL_cdPlayer != nullptr) MAINDIAL_cdPlayer->GetLastError(text, kErrorText);
}

// The value 1 is a code for a rate that was not indicated, not a rate. Whatever is not listed gets
// the general text. Alerts sorts out the value for nothing to report before it calls this.
char const* SampleRateText(unsigned long rate) {
  switch (rate) {
    case 32000: return " 32 KHz ILLEGAL";
    case 44056: return " 44.056 ILLEGAL";
    case 44100: return "44.1 KHz ILLEGAL";
    case 47952: return " 47.952 ILLEGAL";
    case 48000: return " 48 KHz ILLEGAL";
    case 64000: return " 64 KHz ILLEGAL";
    case 88112: return " 88.112 ILLEGAL";
    case 88200: return "88.2 KHz ILLEGAL";
    case 95904: return " 95.904 ILLEGAL";
    case 96000: return " 96 KHz ILLEGAL";
    case 128000: return "128 KHz ILLEGAL";
    case 176224: return "176.224 ILLEGAL";
    case 176400: return " 176.4 ILLEGAL ";
    case 191808: return "191.808 ILLEGAL";
    case 192000: return "192 KHz ILLEGAL";
    case 1: return "SRATE NOT INDIC";
    default: return "BAD SAMPLE RATE";
  }
}

}  // namespace

void MainDialogCDPlayer::GetLastError(char* text, int size) {
  // Gives an empty text with its terminator. With size 0 there would be no room even for that, so
  // nothing is written.
  if (text != nullptr && size > 0) std::snprintf(text, static_cast<size_t>(size), "%s", "");
}

MainDialog::MainDialog(int popLevels) : Dialog(popLevels, 0, 0) { InitMenu(); }

MainDialog::~MainDialog() {
  // The tree is released while its root still exists; the root and the lists in branches are then
  // deleted here, as this dialog owns them.
  MAINDIAL_ReleaseTree(menu);
  delete menu;
  for (MenuList* list : branches) delete list;
}

// ---- release and wheel ----------------------------------------------------------

int MainDialog::ButtonRelease(unsigned code) {
  if (theController == nullptr) return Dialog::ButtonRelease(code);
  theController->ResetIdle();
  if (Buttons::IsTrack(code)) {
    // Track codes start at 1 and tracks at 0. With shift held on a linked system and
    // MORVU_kp4ManlyFlag at 0, the keys stand for tracks 24 higher: code 3 gives track 2, or 26
    // with shift.
    int track = static_cast<int>(code) - 1;
    if (Shifted() && theController->MorvuLinkFlag() != 0 && MORVU_kp4ManlyFlag == 0) track += 24;
    if (theController->ZoomTrackSoloFlag() != 0)
      theController->SetZoomTrackSolo(track, 0);
    else if (theController->TrackSoloFlag() != 0)
      theController->SetTrackSolo(track, 0);
    return Continue();
  }
  if (code == Buttons::MENUESC_FP) {
    // ButtonPress clears menuPending when a second-function key arrives, so it is still set here
    // only if the menu key was not used that way.
    if (menuPending != 0 && menu != nullptr) PushMenu(menu);
    menuPending = 0;
    return Continue();
  }
  // Ends the display that Arrow or the disk space key began. Letting go of either arrow is enough.
  if (code == Buttons::LEFT || code == Buttons::RIGHT || code == kDiskSpace) {
    theController->DisplayTimeRemaining(0);
    return Continue();
  }
  return Dialog::ButtonRelease(code);
}

int MainDialog::Wheel(int movement, unsigned counter) {
  if (theController != nullptr && theController->ShuttleFlag() != 0)
    theController->Shuttle(movement, counter);
  return Continue();
}

void M_SlippedSync() {
  if (theQD6 == nullptr) return;
  // Shift clears the offset instead of measuring one.
  if (Held(Buttons::SHIFT) || Held(kShiftFP)) {
    theQD6->SetSyncOffset(SampleNumber(0), 1);
    return;
  }
  // The offset is passed as a distance that is never negative, with a flag for its direction. A
  // bias of 1000 at sample 400 gives 600 and 1, while 400 at sample 1000 gives 600 and 0.
  long long const b = theQD6->GetBiphaseCounter().Bias().Sample();
  long long const c = theController != nullptr ? theController->CurSample().Sample() : 0;
  if (b > c)
    theQD6->SetSyncOffset(SampleNumber(b - c), 1);
  else
    theQD6->SetSyncOffset(SampleNumber(c - b), 0);
}

// ---- key press -------------------------------------------------------------------

int MainDialog::ButtonPress(unsigned code) {
  if (theController == nullptr) return Dialog::ButtonPress(code);
  // While recording record-safe, only the keys that leave it act.
  if (theController->RecSafeFlag() != 0 && theController->State() == Controller::kRecording) {
    if (code == Buttons::PLAY || code == Buttons::PLAY_FP) {
      theController->RecSafeFlag(0);
      // PLAY does not act on the transport here but starts a countdown, whereas STOP below calls
      // the controller at once.
      PlayCountdown(MORVU_playTicks);
    } else if (code == Buttons::STOP || code == Buttons::STOP_FP) {
      theController->RecSafeFlag(0);
      BlinkOpBlock busy(this);
      theController->Stop();
    } else if (code == Buttons::RECSAFE) {
      theController->RecSafeFlag(0);
    }
    return Continue();
  }
  theController->ResetIdle();
  // This copy goes to TrackSolo alone, and a soloed link sets it to 0. TrackPress reads the switch
  // itself and is not affected.
  int kp4Manly = MORVU_kp4ManlyFlag;
  if (theController->MorvuLinkFlag() != 0 && theMorvuLink != nullptr && theMorvuLink->IsSoloed())
    kp4Manly = 0;
  if (Buttons::Is2ndFunc(code)) menuPending = 0;
  // Each pending action survives only the keys that belong to it. Any other key ends the play or
  // rewind countdown, or drops an arrow that Tick has not yet acted on.
  if (code != Buttons::RECORD && code != Buttons::RECORD_FP) PlayCountdown(0);
  if (code != Buttons::PLAY && code != Buttons::PLAY_FP) RewindCountdown(0);
  if (code != Buttons::LEFT && code != Buttons::RIGHT) arrowPending = 0;

  if (Buttons::IsTrack(code)) {
    TrackPress(code);
    return Continue();
  }
  if (Buttons::IsTransport(code) || Buttons::IsFootSwitch(code) || code == Buttons::CYCLE) {
    // Foot switch codes are turned into the panel codes six lower, so that Dialog handles one set.
    // The two groups must therefore keep the same order and that distance.
    if (code >= Buttons::PLAY_FP && code <= Buttons::FASTFWD_FP) code -= 6;
    return Dialog::ButtonPress(code);
  }
  if (code == kTrackSolo) {
    TrackSolo(kp4Manly);
    return Continue();
  }
  return Keys(code);
}

void MainDialog::TrackPress(unsigned code) {
  int track = static_cast<int>(code) - 1;
  if (Shifted() && theController->MorvuLinkFlag() != 0 && MORVU_kp4ManlyFlag == 0) track += 24;
  // With compact grouping the light for the upper tracks is put out and the key keeps its own
  // number. Otherwise the flag moves it up by BaseChannelMask::kTracks.
  if (theController->IsCompactGroupingOnAndAllowed() && MORVU_kp4ManlyFlag != 0)
    theController->Tracks49_96Light(0);
  else if (theController->Tracks49_96Flag() != 0)
    track += BaseChannelMask::kTracks;
  // Zoom solo comes before track solo, and both before input and arming. ButtonRelease makes the
  // same two solo calls with 0 when the key is let go.
  if (theController->ZoomTrackSoloFlag() != 0)
    theController->SetZoomTrackSolo(track, 1);
  else if (theController->TrackSoloFlag() != 0)
    theController->SetTrackSolo(track, 1);
  else if (Held(Buttons::SHIFT) && MORVU_kp4ManlyFlag != 0)
    theController->TrackInput(track);
  else
    theController->TrackArm(track);
}

// With kp4Manly at 0, shift switches zoom solo, and so does the plain key once zoom solo is on.
// With kp4Manly set, the key does nothing during zoom solo. In all other cases it switches
// ordinary track solo.
void MainDialog::TrackSolo(int kp4Manly) {
  if (kp4Manly == 0 && (Shifted() || theController->ZoomTrackSoloFlag() != 0)) {
    theController->ZoomTrackSolo(theController->ZoomTrackSoloFlag() == 0 ? 1 : 0, -1);
    // The flag is read again after the call. If solo is now on but no track is in the mask, the
    // screen for choosing tracks opens.
    if (theController->ZoomTrackSoloFlag() != 0 && theController->ZoomSoloMask().IsZero())
      OpenScreen(MainScreen::kTrackSolo);
    return;
  }
  if (theController->ZoomTrackSoloFlag() != 0) return;
  theController->TrackSolo(theController->TrackSoloFlag() == 0 ? 1 : 0, -1);
  if (theController->TrackSoloFlag() != 0 && theController->SoloMask().IsZero())
    OpenScreen(MainScreen::kTrackSolo);
}

int MainDialog::Keys(unsigned code) {
  switch (code) {
    // The menu opens on the release, unless the key was a modifier.
    case Buttons::MENUESC_FP: menuPending = 1; break;
    // These two return their own result instead of Continue, because the steps after mounting or
    // unmounting decide how the dialog goes on.
    case kMount: return Mount();
    case kUnmount: return Unmount();

    // Procedures.
    case Buttons::LEFT:
    case Buttons::RIGHT: Arrow(code); break;
    case kChase: Chase(); break;
    case Buttons::CANCEL: Cancel102(); break;
    case kLetterC:
    case kLetterD: CDKeys(code); break;
    case kCapture: Capture(); break;
    case kTracks49To96: Tracks49To96(); break;
    default:
      // Both return false for a key they do not know, so a digit locates only when neither has
      // claimed it.
      if (ScreenKey(code) || ActionKey(code)) break;
      if (Buttons::IsNumeric(code)) DigitLocate(code);
      break;
  }
  return Continue();
}

// The keys that open a screen; false for any other.
bool MainDialog::ScreenKey(unsigned code) {
  ::Prefs* prefs = Preferences();
  switch (code) {
    // One screen serves all four marking keys and is told which by the mode: 0 here, then 1, 2 and
    // 3 for the in, out and reference marks.
    case kMarkLoc: OpenScreen(MainScreen::kMarkLoc, kMarkLoc, 0); break;
    case kRecallLoc:
      // Keys that lead to a new position are ignored while chasing; kEnterTime and DigitLocate
      // follow the same rule.
      if (!Chasing()) OpenScreen(MainScreen::kRecallLoc, 0, 1);
      break;
    case kExtSyncFP:
    case kExtSync:
      OpenScreen(MainScreen::kSyncSource);
      // Opening the choice of sync source also clears the report of lost sync.
      theController->LostSyncFlag(0);
      break;
    case kVariSpeed:
      if (MORVU_soundMasterFlag != 0)
        OpenScreen(MainScreen::kSoundMasterVariSpeed);
      else
        OpenScreen(MainScreen::kVariSpeed);
      break;
    case kEditLoc: OpenScreen(MainScreen::kChangeLoc); break;
    case kUndo: OpenScreen(MainScreen::kUndo); break;
    case kModify: OpenScreen(MainScreen::kModifyEdit); break;
    case kErase: PushEdit(MainScreen::kEraseFromTracks); break;
    case kSlide:
      // Slip has a slide screen of its own. The test of MORVU_allowEditsFlag in PushEdit applies
      // only to the other one.
      if (MORVU_slipFlag != 0)
        OpenScreen(MainScreen::kSlide, 0, 1);
      else
        PushEdit(MainScreen::kSlideFromTracks);
      break;
    case kLoop: PushEdit(MainScreen::kLoopFromTracks); break;
    case kCut: PushEdit(MainScreen::kCutFromTracks); break;
    case kCopy: PushEdit(MainScreen::kCopyFromTracks); break;
    case kPaste: PushEdit(MainScreen::kPasteToTracks); break;
    case kMove: PushEdit(MainScreen::kMoveFromTracks); break;
    case kPrePost: OpenScreen(MainScreen::kPrePost); break;
    case kMarkIn: OpenScreen(MainScreen::kMarkLoc, kMarkIn, 1); break;
    case kMarkOut:
      if (Held(kPullup))
        OpenScreen(MainScreen::kLFOAMarker);
      else
        OpenScreen(MainScreen::kMarkLoc, kMarkOut, 2);
      break;
    case kMarkRef:
      // While a sync mark trigger is waiting, as kClapper can set it, this key calls it off and no
      // screen opens.
      if (theController->SyncMarkTriggerWaitingFlag() != 0)
        theController->SyncMarkTriggerWaitingFlag(0);
      else
        OpenScreen(MainScreen::kMarkLoc, kMarkRef, 3);
      break;
    case kEnterTime:
      if (!Chasing()) OpenScreen(MainScreen::kEnterTime, 0, 1);
      break;
    case kProject: OpenScreen(MainScreen::kGotoProject, 0, 1); break;
    case kDigitalIO: OpenScreen(MainScreen::kDigitalInput); break;
    case kBackup: OpenScreen(MainScreen::kBackupTo); break;
    case kListen: OpenScreen(MainScreen::kListen); break;
    case kOffset: OpenScreen(MainScreen::kSyncOffset); break;
    case Buttons::MENUPREV:
      if (menu != nullptr) PushMenu(menu);
      break;
    case kLetterB:
      if (Shifted()) OpenScreen(MainScreen::kBrowser);
      break;
    case kLetterE: OpenScreen(MainScreen::kEnableDiskID); break;
    case kLetterH:
    case Buttons::HELP:
    case Buttons::FIND: OpenScreen(MainScreen::kHelp, code, code == Buttons::FIND ? 1 : 0); break;
    case kLetterL:
    case kMvLink: OpenScreen(MainScreen::kMorvuLinkMaster); break;
    case kLetterM: OpenScreen(MainScreen::kMuteTracks); break;
    case kLetterN:
    case kNameTrack: OpenScreen(MainScreen::kTrackName); break;
    case Buttons::LETTER_S:
      // Shift locks the screen saver if it is not locked yet; once it is, the key opens the solo
      // screen with or without shift.
      if (Held(Buttons::SHIFT) && theController->ScreenSaverLock() == 0)
        theController->ScreenSaverLock(1);
      else
        OpenScreen(MainScreen::kMorvuLinkSolo);
      break;
    case kHash:
      if (Held(Buttons::SHIFT)) Push(new OptionDialog(0));
      break;
    case kLinkCancel: OpenScreen(MainScreen::kMorvuLinkCancel); break;
    case kSlip: OpenScreen(MainScreen::kSlip); break;
    case kInsertSpace: PushEdit(MainScreen::kInsertFromTracks); break;
    case kRestore: OpenScreen(MainScreen::kRestoreFrom); break;
    case kScanSCSI: OpenScreen(MainScreen::kScanSCSI); break;
    case kNewProj: OpenScreen(MainScreen::kNewProject); break;
    case kCopyProj: OpenScreen(MainScreen::kCopyLocalProject); break;
    case kDelProj: OpenScreen(MainScreen::kDeleteProject); break;
    case kNameProj: OpenScreen(MainScreen::kNameProject); break;
    case kProjNotes:
      // With shift the key is for disk notes, which need mounted disks; project notes open without
      // that test.
      if (!Shifted())
        OpenScreen(MainScreen::kProjNotesMenu);
      else if (theQD6 == nullptr || theQD6->MountedFlag() == 0)
        Push(new MessageDialog("NO DISKS MOUNTED", "PRESS ANY BUTTON", 0));
      else
        OpenScreen(MainScreen::kDiskNotesMenu);
      break;
    case kDisplay: OpenScreen(MainScreen::kDisplayMode); break;
    case kRedo: OpenScreen(MainScreen::kRedo); break;
    case kCalc: OpenScreen(MainScreen::kTimeCalc); break;
    case kMvLinkSolo: OpenScreen(MainScreen::kMorvuLinkSolo); break;
    case kReverse: PushEdit(MainScreen::kReverseClipboard); break;
    case kExport:
      // The range and the drive selection are set before the screen is opened, so that it starts
      // from them.
      if (prefs != nullptr) prefs->ExportRange(4);
      theController->DriveSelectMode(0);
      theController->DirtyState(4);
      OpenScreen(MainScreen::kExportMenu);
      break;
    case kImport:
    case kImportClip:
      // Both import keys share a screen; the stored destination, 0 or 1, tells them apart and must
      // be set before it opens.
      if (prefs != nullptr) prefs->ImportDestination(code == kImport ? 0 : 1);
      theController->DirtyState(4);
      OpenScreen(MainScreen::kImportFrom);
      break;
    case kGain:
    case kPitch: PushEdit(MainScreen::kGainFromTracks); break;
    case kDigitalRouting:
      if (ioMenu != nullptr) Push(new MenuDialog(ioMenu, 0, 0));
      break;
    case kTimecodeFormat: OpenScreen(MainScreen::kTimecodeFormat); break;
    case kMachineControl: OpenScreen(MainScreen::kMachineControl); break;
    default: return false;
  }
  return true;
}

// The keys that act at once, without a screen; false for any other.
bool MainDialog::ActionKey(unsigned code) {
  ::Prefs* prefs = Preferences();
  switch (code) {
    case Buttons::UP:
      // The graphics display's vertical scroll has no display yet.
      if (!Held(kLetterV) && !Chasing()) {
        BlinkOpBlock busy(this);
        SampleNumber const ref = theController->MarkRef();
        // Without a valid reference mark the key does nothing.
        if (!ref.IsInvalid()) LocateBefore(ref);
      }
      break;
    case Buttons::DOWN:
      if (!Held(kLetterV) && !Chasing()) {
        BlinkOpBlock busy(this);
        theController->PlaySnippet(0);
      }
      break;
    case kAutoInput:
      // The present value is read from the preferences, but the new one is set through the
      // controller. With no preferences nothing is switched. The same holds for the next two keys.
      if (prefs != nullptr) theController->AutoInputFlag(prefs->AutoInputFlag() == 0 ? 1 : 0);
      theController->DirtyState(4);
      break;
    case kAutoPunch:
      if (prefs != nullptr) theController->AutoPunchFlag(prefs->AutoPunchFlag() == 0 ? 1 : 0);
      theController->DirtyState(4);
      break;
    case kAutoPlay:
      if (prefs != nullptr) theController->AutoPlayFlag(prefs->AutoPlayFlag() == 0 ? 1 : 0);
      theController->DirtyState(4);
      break;
    case Buttons::RECSAFE:
      theController->RecSafeFlag(theController->RecSafeFlag() == 0 ? 1 : 0);
      break;
    case kRecClear: theController->RecClear(); break;
    case kClapper:
      if (MORVU_clapperFlag != 0)
        theController->SyncMarkTriggerWaitingFlag(
            theController->SyncMarkTriggerWaitingFlag() == 0 ? 1 : 0);
      break;
    case Buttons::MINUS:
      // Ignored while Z or V is held. The current position is handed to the screen as the time to
      // subtract from.
      if (!Held(Buttons::LETTER_Z) && !Held(kLetterV) && !Chasing())
        OpenScreen(MainScreen::kSubtractTime, 0, 1, theController->CurSample());
      break;
    case Buttons::PLUS:
      if (!Held(Buttons::LETTER_Z) && !Held(kLetterV) && !Chasing())
        OpenScreen(MainScreen::kAddTime, 0, 1, theController->CurSample());
      break;
    // The braces give busy a scope of its own: without them the later case labels would jump past
    // its initialization, which C++ does not allow. It lives until the Stop or Scrub call has
    // returned.
    case kShuttle: {
      BlinkOpBlock busy(this);
      // A second press stops. Scrub(0) is used for shuttle here and Scrub(1) for jog below.
      if (theController->ShuttleFlag() != 0)
        theController->Stop();
      else
        theController->Scrub(0);
      break;
    }
    case kJog: {
      BlinkOpBlock busy(this);
      if (theController->JogFlag() != 0)
        theController->Stop();
      else
        theController->Scrub(1);
      break;
    }
    case Buttons::ARM_ALL: theController->ArmAll(); break;
    case kSnap:
      // Without preferences the whole condition is false, so snap is set to 0.
      theController->SnapMode(prefs != nullptr && prefs->SnapMode() == 0 ? 1 : 0);
      theController->DirtyState(4);
      break;
    // Shown only while the key is down; ButtonRelease switches it off.
    case kDiskSpace: theController->DisplayTimeRemaining(1); break;
    case kZoomSolo:
      theController->ZoomTrackSolo(theController->ZoomTrackSoloFlag() == 0 ? 1 : 0, -1);
      if (theController->ZoomTrackSoloFlag() != 0 && theController->ZoomSoloMask().IsZero())
        OpenScreen(MainScreen::kTrackSolo);
      break;
    default: return false;
  }
  return true;
}

void MainDialog::Arrow(unsigned code) {
  unsigned const other = code == Buttons::LEFT ? Buttons::RIGHT : Buttons::LEFT;
  // Both arrows together show the remaining time, and the locate that the first arrow had noted is
  // dropped.
  if (Held(other)) {
    theController->DisplayTimeRemaining(1);
    arrowPending = 0;
    return;
  }
  // Packs a tick count into the kArrowCount bits, with flags for direction and shift beside it.
  // The wait gives the second arrow time to arrive. A count of 3 goes to 2 and 1 on two ticks and
  // is acted on at the third. The count has to start at 1 or more, or the decrement in Tick would
  // borrow from the flags.
  arrowPending = static_cast<uint32_t>(MORVU_playTicks) & kArrowCount;
  if (code == Buttons::RIGHT) arrowPending |= kArrowRight;
  // Shift is noted at the press, so letting go of it before the action makes no difference.
  if (Shifted()) arrowPending |= kArrowShift;
}

void MainDialog::Chase() {
  int const on = theController->SlaveChaseFlag() == 0 ? 1 : 0;
  ::Prefs* prefs = Preferences();
  // Asked only when chase is being switched on with sync source 0, and not when RechaseFlag is 2.
  // Both NO and a cancelled question come back as 0 or less and leave chase off.
  if (on != 0 && theController->SyncSource() == 0 && prefs != nullptr &&
      prefs->RechaseFlag() != 2) {
    int const answer = ConfirmCC("INTERNAL SYNC!", "PROCEED?", 1, "NO", "YES");
    if (answer <= 0) return;
  }
  BlinkOpBlock busy(this);
  // For sync source 8 the offset is worked out before chase begins, so that chase starts with it
  // in place.
  if (on != 0 && theController->SyncSource() == 8) M_SlippedSync();
  theController->SlaveChaseFlag(on);
}

void MainDialog::Cancel102() {
  if (Held(Buttons::SHIFT)) theController->ResetPeaks();
  // Not an alternative to the line above: with shift on a slave the peaks are reset and the cancel
  // screen opens too.
  if (theMorvuLink != nullptr && theMorvuLink->IsSlave()) OpenScreen(MainScreen::kMorvuLinkCancel);
  // The background-task LCD of the graphics display has no display yet.
}

void MainDialog::DigitLocate(unsigned code) {
  if (Chasing()) return;
  int const n = static_cast<int>(code - Buttons::DIGIT0);
  SampleNumber position(0);
  ::Song* song = theController->Song();
  if (song != nullptr) {
    // Digit 0 stands for the start of the song, the others for the locate point with that id.
    if (n == 0) {
      position = song->StartTime();
    } else if (LocatePoint* point = song->Point(n)) {
      position = point->SongOffset();
    }
  }
  // No song or no such point leaves the position at 0, and the key then does nothing. A start or
  // point at sample 0 ends here as well.
  if (position.Sample() == 0) return;
  // LocateIDField reads this id as its first choice, so the next such field opens on the point
  // just used. Digit 0 names no point and is not kept.
  if (n != 0) theController->LastLocateID(n);
  BlinkOpBlock busy(this);
  LocateBefore(position);
}

void MainDialog::CDKeys(unsigned code) {
  if (Held(kLetterC) && Held(kLetterD)) {
    bool const media = MAINDIAL_cdPlayer != nullptr && MAINDIAL_cdPlayer->CheckMediaPresent();
    char text[kErrorText];
    CDError(text);
    // Without media a request is still accepted if the player reports exactly "Device not ready".
    // Any other error text, even an empty one, ends here and marks the player as not playing.
    if (!media && std::strcmp(text, "Device not ready") != 0) {
      CDplayingFlag = 0;
      return;
    }
    // Only notes a request, depending on whether the player is thought to be playing; CDRequests
    // makes the call later.
    if (CDplayingFlag != 0) {
      CDplayerPendingStop = 1;
      CDplayerPendingPlay = 0;
    } else {
      CDplayerPendingPlay = 1;
      CDplayerPendingStop = 0;
    }
    return;
  }
  // Reached when C and D are not both down, so shift with D alone shows the debug status.
  if (code == kLetterD && Held(Buttons::SHIFT)) theController->ShowDebugStatus();
}

void MainDialog::Capture() {
  if (theSynchronizer == nullptr) return;
  long long const t = theSynchronizer->GetCurrentMasterTime().Bias().Sample();
  long long const c = theController->CurSample().Sample();
  // The distance is kept positive and the direction passed beside it: master time 5000 at sample
  // 2000 gives 3000 and 1, the reverse gives 3000 and 0.
  SampleNumber d(t > c ? t - c : c - t);
  theController->SyncOffset(&d, t > c ? 1 : 0);
  theController->DirtyState(1);
}

void MainDialog::Tracks49To96() {
  if (MORVU_kp4ManlyFlag == 0 || theMorvuLink == nullptr) return;
  // The upper tracks belong to a slave here, so the key needs a master in broadcast mode and an
  // active slave 2, tested next.
  if (!theMorvuLink->IsMaster() || !theMorvuLink->IsBroadcastMode()) return;
  if (theMorvuLink->ActiveSlave(2) == 0) return;
  ::Prefs* prefs = Preferences();
  ::Song* song = theController->Song();
  int const grouping = prefs != nullptr ? prefs->TrkArmGrouping() : 0;
  // Grouping 0 always allows the switch, also when there are no preferences. Grouping 1 allows it
  // only for a song of at most 48000 samples a second, and any other value never does.
  if (grouping == 0 || (grouping == 1 && song != nullptr && song->SampleRate() <= 48000))
    theController->Tracks49_96Light(theController->Tracks49_96Flag() == 0 ? 1 : 0);
}

// ---- tick ------------------------------------------------------------------------

void MainDialog::ArrowAction() {
  BlinkOpBlock busy(this);
  bool const right = (arrowPending & kArrowRight) != 0;
  // In jog the arrow nudges the position. Otherwise it acts only if the key is not repeating and
  // the controller is not chasing.
  if (theController->JogFlag() != 0) {
    theController->NudgeScrub(right ? 1 : 0);
  } else if ((theDialogManager == nullptr || theDialogManager->RepeatFlag() == 0) && !Chasing()) {
    if ((arrowPending & kArrowShift) != 0) {
      theController->PlaySnippet(right ? 2 : 1);
    } else {
      // Starts from the out mark for the right arrow and the in mark for the left. If the
      // preference is set, NextLocPoint gets the address of p and can replace it with a locate
      // point. An invalid position leads to no locate.
      SampleNumber p = right ? theController->MarkOut() : theController->MarkIn();
      ::Prefs* prefs = Preferences();
      if (prefs != nullptr && prefs->ArrowKeyLocateFlag() != 0)
        theController->NextLocPoint(&p, right ? 1 : 0, 1);
      if (!p.IsInvalid()) LocateBefore(p);
    }
  }
  // Cleared on each path, even when nothing was done, so that Tick does not act on the same press
  // again.
  arrowPending = 0;
}

void MainDialog::Alerts() {
  if (theController->DiskFullPunchOutFlag() != 0) {
    // Each notice here is cleared before its message is pushed, so a later tick does not show it
    // twice.
    theController->DiskFullPunchOutFlag(0);
    Push(new MessageDialog("NO DISK SPACE", "CAN'T RECORD", 0));
    // The failed save that follows is told once this is read.
    return;
  }
  if (theController->SaveFailedFlag() == 1) {
    // Set to 2 and not to 0, which records that the failure has been told; only the value 1 brings
    // up the message.
    theController->SaveFailedFlag(2);
    Push(new MessageDialog("CAN'T SAVE PROJ", "CHECK DISK SPACE", 0));
  }
  if (theController->CantChaseFlag() != 0) {
    theController->CantChaseFlag(0);
    Push(new MessageDialog("SYNC PROCESSOR", "NOT INSTALLED", 0));
  }
  if (theController->CantScrubFlag() != 0) {
    theController->CantScrubFlag(0);
    Push(new MessageDialog("CAN'T SCRUB", "WHILE CHASING", 0));
  }
  ::Prefs* prefs = Preferences();
  if (prefs != nullptr && prefs->AESFlagIgnoreMode() == 0) {
    int const format = theController->BadInputFormat();
    // -1 means nothing to report, and the value is put back to it once the message is out.
    if (format != -1) {
      char const* text = format == 0   ? "AES/EBU ILLEGAL"
                         : format == 1 ? " S/PDIF ILLEGAL"
                                       : "BAD INPUT FORMAT";
      if (theDialogManager != nullptr) theDialogManager->Message(text, nullptr, 0);
      theController->BadInputFormat(-1);
    }
  }
  if (prefs != nullptr && prefs->AESFlagIgnoreMode() == 0) {
    // unsigned long may have 32 or 64 bits. Cut down to 32, the -1 stored below compares equal to
    // 0xFFFFFFFF on both.
    uint32_t const rate = static_cast<uint32_t>(theController->BadSampleRate());
    if (rate != 0xFFFFFFFFu) {
      if (theDialogManager != nullptr) theDialogManager->Message(SampleRateText(rate), nullptr, 0);
      theController->BadSampleRate(static_cast<unsigned long>(-1));
    }
  }
  if (netCheckPending != 0) {
    netCheckPending = 0;
    OpenScreen(MainScreen::kNetworkUpdated);
  }
  if (nicCheckPending != 0) {
    nicCheckPending = 0;
    if (theFileSystem != nullptr && theFileSystem->NetworkCardHasChanged())
      Push(new LoopForeverDialog("NEW NIC FOUND", "REBOOT MORVU", 0));
  }
  if (theMorvuLink != nullptr) {
    // One number carries two values: the slave in the low eight bits and a signed sample count
    // above them. For 1282, which is 5 * 256 + 2, the message reads SLAVE2 and +5 SAMPLES.
    int const f = theMorvuLink->RealignMessageFlag();
    if (f != 0) {
      char line1[kLine];
      char line2[kLine];
      std::snprintf(line1, sizeof line1, "SLAVE%d SYNC ERR:", f & 0xFF);
      std::snprintf(line2, sizeof line2, "%+d SAMPLES", f >> 8);
      theMorvuLink->RealignMessageFlag(0);
      Push(new MessageDialog(line1, line2, 0));
    }
    int const m = theMorvuLink->TimeoutMask();
    if (m != 0) {
      char line1[kLine];
      char line2[kLine];
      // -1 stands for the master; any other nonzero value is printed as the id of the unit.
      if (m == -1)
        std::snprintf(line2, sizeof line2, "COMM WITH MASTER");
      else
        std::snprintf(line2, sizeof line2, "COMM WITH ID=%d", m);
      theMorvuLink->TimeoutMask(0);
      std::snprintf(line1, sizeof line1, "LOST %s", DIALOG_linkName);
      Push(new MessageDialog(line1, line2, 0));
    }
    if (theMorvuLink->ConfigureSlavesFlag() != 0) OpenScreen(MainScreen::kMorvuLinkSlave);
    if (theMorvuLink->DisableMorvuLinkFlag() != 0) {
      theMorvuLink->DisableMorvuLinkFlag(0);
      Push(new MessageTimeoutDialog(DIALOG_linkName, "DISABLED", 0, 40));
    }
  }
  if (FILESCSI_driveTooLargeFlag != 0) {
    FILESCSI_driveTooLargeFlag = 0;
    Push(new MessageDialog("VOLUME SIZE ERR", "CALL TECH SUPP", 0));
  }
}

void MainDialog::CDRequests() {
  // An open door or a player that is not ready ends the playing state but leaves a request
  // waiting. So does any other nonzero status below, and the request is tried again once the
  // status is 0.
  if (DVD_status == kDoorOpen || DVD_status == kNotReady) {
    CDplayingFlag = 0;
    return;
  }
  if (DVD_status != 0) return;
  char text[kErrorText];
  if (CDplayerPendingPlay != 0) {
    // A missing player gives -1 and so takes the same path as a failed call.
    int const r = MAINDIAL_cdPlayer != nullptr ? MAINDIAL_cdPlayer->PlayFrom(1) : -1;
    if (r == -1) {
      CDError(text);
      Printf("CD_Player Test Failed: %s (Play)", text);
    } else {
      Printf("CD_Player Test: Playing from track 1");
      CDplayingFlag = 1;
    }
    // Cleared after a failure as well, so a request is tried only once.
    CDplayerPendingPlay = 0;
  } else if (CDplayerPendingStop != 0) {
    int const r = MAINDIAL_cdPlayer != nullptr ? MAINDIAL_cdPlayer->Stop() : -1;
    if (r == -1) {
      CDError(text);
      Printf("CD_Player Test Failed: %s (Stop)", text);
    } else {
      Printf("CD_Player Test: Stop");
    }
    // The player counts as stopped even if the call failed, so the next C and D press asks for
    // play.
    CDplayingFlag = 0;
    CDplayerPendingStop = 0;
  }
}

// MOUNT: the disks when none is mounted; with disks mounted on a spanned
// set-up of one chosen disk, the disk choice.
int MainDialog::Mount() {
  if (theQD6 == nullptr || theQD6->MountedFlag() == 0) {
    // Checked before any mounting work is begun; a refusal leaves everything as it was.
    if (MountProcedure_RefuseWhileRunning(DIALOG_mountName)) return Continue();
    int const status = CommonMount(2);
    return CommonAfterMount(status, 2, 0, 1);
  }
  ::Prefs* prefs = Preferences();
  // Besides the disk set-up, a chosen disk id of 0 or more is required. In other cases the key
  // does nothing when disks are mounted.
  if (theController->DiskConfig() == 4 && prefs != nullptr && prefs->SingleDiskConfigID() >= 0)
    OpenScreen(MainScreen::kSelectDisk);
  return Continue();
}

// UNMOUNT: with the conversion preference, a disk of older software may be
// made portable first (asked); a native Broadcast-WAV disk gets a warning.
int MainDialog::Unmount() {
  if (theQD6 == nullptr || theQD6->MountedFlag() == 0) return Continue();
  char operation[16];
  std::snprintf(operation, sizeof operation, "UN%s", DIALOG_mountName);
  if (MountProcedure_RefuseWhileRunning(operation)) return Continue();
  ::Prefs* prefs = Preferences();
  FileVolume* save = theQD6->SaveVolume();
  // The disk counts as native only if the save volume is also mounted for audio. A native disk is
  // not asked about; its case is passed on as convert to CommonAfterUnmount.
  bool const native = save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0 &&
                      save->IsNativeBWAV();
  bool const convertOnUnmount = prefs != nullptr && prefs->ConvertOnUnmount() != 0;
  int portable = 0;
  int const convert = native && convertOnUnmount ? 1 : 0;
  if (!native && convertOnUnmount) {
    int const answer = ConfirmCC("MAKE PORTABLE?", 0, "NO", "YES");
    // -1 gives up the whole unmount, while NO goes on with it and leaves the disk as it is.
    if (answer == -1) return Continue();
    if (answer == 1) {
      // Push only puts the warning up, and ProcessDialog then runs it until it is answered. The
      // dialog writes to reply through its address, so it must be finished before the lambda
      // returns.
      auto warned = [](char const* line0, char const* line1) {
        int reply = 0;
        Push(new WarningDialog(line0, line1, &reply, 0));
        theDialogManager->ProcessDialog();
        return reply != -1;
      };
      ::System* system = theController->System();
      // The first warning appears only if a project beyond 99 is defined, because && skips the
      // call otherwise. Refusing either warning abandons the unmount.
      if (system != nullptr && system->Projects()->LastDefinedProject() > 99 &&
          !warned("PROJ>99:USE ONLY", "IN 3.30 OR ABOVE"))
        return Continue();
      if (!warned(" MAY LOSE AUDIO ", "IN 3.26 OR BELOW")) return Continue();
      // Set only after the warnings have been accepted, and handed to CommonUnmount below.
      portable = 1;
    }
  }
  int const status = CommonUnmount(portable, 1, 2);
  return CommonAfterUnmount(status, 2, convert);
}

int MainDialog::Tick() {
  if (theController == nullptr) return Dialog::Tick();
  if (arrowPending != 0) {
    // Acts when the count is down to 1. Until then the subtraction changes only the count, and the
    // direction and shift flags stay as the press left them.
    if ((arrowPending & kArrowCount) == 1)
      ArrowAction();
    else
      arrowPending--;
  }
  Alerts();
  CDRequests();
  return Dialog::Tick();
}

// ---- the other screens of the manager ---------------------------------------------

void NoHelpDialog::Initialize() {
  TwoLineDialog::Initialize();
  if (theDisplay == nullptr) return;
  // Comes after the base class has set itself up, so the two lines replace whatever is on the
  // display by then.
  theDisplay->Lcd()->Clear();
  theDisplay->Lcd()->WriteString(0, 0, "HELP NOT FOUND", 1);
  theDisplay->Lcd()->WriteString(0, 1, "PRESS ANY BUTTON", 1);
}
