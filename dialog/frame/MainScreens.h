// The screens the framework opens without knowing them: the main dialog's
// keys, the dialog manager's start-up and shut-down screens and the station
// screen's keys. Each family registers the makers of its own screens at
// start-up; the framework asks for a screen by its name here.
#pragma once

#include <cstddef>

#include "SampleNumber.h"

class Dialog;
struct EmailInfoType;

enum class MainScreen {
  kSystemCheck,
  kShutdown,
  kNetworkUpdated,
  kMarkLoc,
  kRecallLoc,
  kSyncSource,
  kSoundMasterVariSpeed,
  kVariSpeed,
  kChangeLoc,
  kUndo,
  kRedo,
  kModifyEdit,
  kEraseFromTracks,
  kSlide,
  kSlideFromTracks,
  kLoopFromTracks,
  kCutFromTracks,
  kCopyFromTracks,
  kPasteToTracks,
  kMoveFromTracks,
  kInsertFromTracks,
  kGainFromTracks,
  kReverseClipboard,
  kPrePost,
  kLFOAMarker,
  kEnterTime,
  kAddTime,
  kSubtractTime,
  kTimeCalc,
  kGotoProject,
  kNewProject,
  kCopyLocalProject,
  kDeleteProject,
  kNameProject,
  kProjNotesMenu,
  kDisplayMode,
  kTrackName,
  kTrackSolo,
  kMuteTracks,
  kListen,
  kSlip,
  kDigitalInput,
  kSyncOffset,
  kTimecodeFormat,
  kMachineControl,
  kBrowser,
  kHelp,
  kMorvuLinkMaster,
  kMorvuLinkSolo,
  kMorvuLinkCancel,
  kMorvuLinkSlave,
  kMorvuLinkStartUp,
  kBackupTo,
  kRestoreFrom,
  kExportMenu,
  kImportFrom,
  kScanSCSI,
  kMountFilesystem,
  kEnableDiskID,
  kDiskNotesMenu,
  kSelectDisk,
  kDiskNotClosed,
  kRecordRecoverLowSpace,
  kCheckPlaylists,
  kLoadTemplate,
  kCreateProject,
  kShowPdf,
  kExportProgress,
  kImportChoice,
  kEmailRequest,
  kFileNameTemplateMenu,
  kBackupProgress,
  kFinalizeOption,
  kCount
};

// What a screen is opened with, as its constructor takes it; each maker
// reads the members its screen needs.
struct ScreenCall {
  int popLevels = 0;
  // The key that asked for the screen, 0 for none.
  unsigned key = 0;
  // The screen's first constructor argument where it takes a number.
  int mode = 0;
  // A position the screen starts from.
  SampleNumber at{0};
  // A title the screen shows.
  char const* title = nullptr;
  // A file the screen shows.
  char const* path = nullptr;
  // The e-mail request the screen fills; the caller keeps it.
  EmailInfoType* email = nullptr;
};

using ScreenMaker = Dialog* (*)(ScreenCall const& call);

// A later registration of the same screen replaces the earlier one.
void MAINDIAL_RegisterScreen(MainScreen screen, ScreenMaker make);

// Makers for the screens whose constructors take the call's members in one
// of the usual orders.
template <class Screen>
Dialog* MakeScreen(ScreenCall const& c) {
  return new Screen(c.popLevels);
}
template <class Screen>
Dialog* MakeModeScreen(ScreenCall const& c) {
  return new Screen(c.mode, c.popLevels);
}
// A run shown under the call's title.
template <class Screen>
Dialog* MakeTitledScreen(ScreenCall const& c) {
  return new Screen(c.title, c.popLevels);
}

struct ScreenEntry {
  MainScreen screen;
  ScreenMaker make;
};

void MAINDIAL_RegisterScreens(ScreenEntry const* entries, size_t count);

template <size_t N>
void MAINDIAL_RegisterScreens(ScreenEntry const (&entries)[N]) {
  MAINDIAL_RegisterScreens(entries, N);
}

// The new screen; null when its maker declines (the screen has nothing to
// show) or no family registered it (logged).
Dialog* MAINDIAL_NewScreen(MainScreen screen, ScreenCall const& call);

// Pushes the new screen on the dialog manager, if there is one.
void MAINDIAL_PushScreen(MainScreen screen, ScreenCall const& call);
