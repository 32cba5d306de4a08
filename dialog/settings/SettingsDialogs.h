// Settings and audio I/O configuration screens, and the menu entries that
// open them.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/settings/CardDialogs.h"
#include "dialog/settings/DigitalIODialogs.h"
#include "dialog/settings/LinkDialogs.h"
#include "dialog/settings/MachineControlDialogs.h"
#include "dialog/settings/PrefsDialogs.h"
#include "dialog/settings/RoutingDialogs.h"
#include "dialog/settings/SyncDialogs.h"

// Gives each settings screen a menu entry class that the registry can place in a menu. An entry
// holds no setting itself: when it is chosen, its NewDialog makes the screen and hands over the
// entry's pop levels, and from there the dialog reads and writes the setting.
// MORVU_DIALOG_MENU_ITEM pairs an entry class with the dialog class it opens. Three entries are
// written out instead, because they need more than that pairing: one passes an extra argument, one
// reads the controller first, and one opens a screen by its identifier.
MORVU_DIALOG_MENU_ITEM(SetClockMenuItem, SetClockDialog)

class SyncRefMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  // The 0 means no preference for the digital input, so the screen starts on the controller's
  // current sync source. A nonzero first argument would start it on the source that fits the
  // digital input format; with format 4, for example, that is ADAT even if the controller is on
  // word clock. The same screen is also registered as MainScreen::kSyncSource, where the caller's
  // mode takes this place.
  Dialog* NewDialog() const override { return new SyncSourceDialog(0, PopLevels()); }
};
// Entry and dialog names do not always match, so search for both when changing one:
// SlaveIDMenuItem opens MorvuLinkSlaveIDDialog, and DigitalInputFormatMenuItem opens
// DigitalInputDialog. The label the user sees is in neither; it stands in the registry's table,
// where LostSyncRecordMenuItem is "LOST SYNC IN REC".
MORVU_DIALOG_MENU_ITEM(SyncOutputMenuItem, SyncOutputDialog)
MORVU_DIALOG_MENU_ITEM(LostSyncRecordMenuItem, LostSyncRecordDialog)

MORVU_DIALOG_MENU_ITEM(TimecodeFormatMenuItem, TimecodeFormatDialog)
MORVU_DIALOG_MENU_ITEM(TimecodeRateMenuItem, TimecodeRateDialog)
MORVU_DIALOG_MENU_ITEM(SmpteLockSpeedMenuItem, SmpteLockSpeedDialog)
MORVU_DIALOG_MENU_ITEM(FreewheelMenuItem, FreewheelDialog)
MORVU_DIALOG_MENU_ITEM(StaticSmpteOutMenuItem, StaticSmpteOutDialog)
MORVU_DIALOG_MENU_ITEM(RechaseModeMenuItem, RechaseModeDialog)
MORVU_DIALOG_MENU_ITEM(ShowSyncDriftMenuItem, ShowSyncDriftDialog)
MORVU_DIALOG_MENU_ITEM(SyncThresholdMenuItem, SyncThresholdDialog)
MORVU_DIALOG_MENU_ITEM(PowerUpChaseMenuItem, PowerUpChaseDialog)

MORVU_DIALOG_MENU_ITEM(MorvuLinkMenuItem, MorvuLinkMasterDialog)
MORVU_DIALOG_MENU_ITEM(MorvuLinkSoloMenuItem, MorvuLinkSoloDialog)
MORVU_DIALOG_MENU_ITEM(SlaveIDMenuItem, MorvuLinkSlaveIDDialog)

MORVU_DIALOG_MENU_ITEM(MachineControlMenuItem, MachineControlDialog)
MORVU_DIALOG_MENU_ITEM(MachineControlTypeMenuItem, MachineControlTypeDialog)

MORVU_DIALOG_MENU_ITEM(SonyIDMenuItem, SonyIDDialog)
MORVU_DIALOG_MENU_ITEM(SonyChaseModeMenuItem, SonyChaseModeDialog)
MORVU_DIALOG_MENU_ITEM(SonyEditPresetModeMenuItem, SonyEditPresetModeDialog)
MORVU_DIALOG_MENU_ITEM(SonyVarispeedModeMenuItem, SonyVarispeedModeDialog)
MORVU_DIALOG_MENU_ITEM(SonyShuttleZeroModeMenuItem, SonyShuttleZeroModeDialog)
MORVU_DIALOG_MENU_ITEM(SonyFakeSmpteOutCueMenuItem, SonyFakeSmpteOutCueDialog)
MORVU_DIALOG_MENU_ITEM(SonyFakeSmpteOutCueAndGoMenuItem, SonyFakeSmpteOutCueAndGoDialog)
MORVU_DIALOG_MENU_ITEM(MidiIDMenuItem, MidiIDDialog)

MORVU_DIALOG_MENU_ITEM(AudioLevelMenuItem, AudioLevelDialog)
MORVU_DIALOG_MENU_ITEM(DigitalInputFormatMenuItem, DigitalInputDialog)
MORVU_DIALOG_MENU_ITEM(DigitalSDQMenuItem, DigitalSDQDialog)
MORVU_DIALOG_MENU_ITEM(DigitalOutputFormatMenuItem, DigitalOutputDialog)

MORVU_DIALOG_MENU_ITEM(InputRoutingMenuItem, InputRoutingDialog)
MORVU_DIALOG_MENU_ITEM(OutputRoutingMenuItem, OutputRoutingDialog)
MORVU_DIALOG_MENU_ITEM(ResetRoutingMenuItem, ResetRoutingDialog)
MORVU_DIALOG_MENU_ITEM(Digital2ChRoutingMenuItem, Digital2ChRoutingDialog)
MORVU_DIALOG_MENU_ITEM(EightBusModeMenuItem, EightBusModeDialog)

class DigitalInTracksMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  // The body is in SettingsDialogs.cpp, which includes the controller's header. It asks the
  // controller for the valid audio tracks on every call, so the dialog gets the mask as it is when
  // the screen opens. With no controller it passes a default-constructed mask instead.
  Dialog* NewDialog() const override;
};

// The registry puts this entry at position 7 of the MADI menu. An entry declared in this header
// appears in a menu only through a row in such a table; the declaration alone places nothing.
MORVU_DIALOG_MENU_ITEM(MADIUpdateFirmwareMenuItem, MADIUpdateFirmwareDialog)

// ---- the file, project, preferences and expert menus ------------------------

MORVU_DIALOG_MENU_ITEM(AESFlagIgnoreMenuItem, AESFlagIgnoreDialog)
MORVU_DIALOG_MENU_ITEM(ArrowKeyLocateMenuItem, ArrowKeyLocateDialog)
MORVU_DIALOG_MENU_ITEM(AutoLocateModeMenuItem, AutoLocateModeDialog)
MORVU_DIALOG_MENU_ITEM(AutoMarkInOutMenuItem, AutoMarkInOutDialog)
MORVU_DIALOG_MENU_ITEM(ClipHoldMenuItem, ClipHoldDialog)
MORVU_DIALOG_MENU_ITEM(ClockModeMenuItem, ClockModeDialog)
MORVU_DIALOG_MENU_ITEM(ConvertOnUnmountMenuItem, ConvertOnUnmountDialog)
MORVU_DIALOG_MENU_ITEM(DVDBurnModeMenuItem, DVDBurnModeDialog)
MORVU_DIALOG_MENU_ITEM(DVDBurnSpeedMenuItem, DVDBurnSpeedDialog)
MORVU_DIALOG_MENU_ITEM(DefaultFieldMenuItem, DefaultFieldDialog)
MORVU_DIALOG_MENU_ITEM(DefaultSettingsMenuItem, DefaultSettingsDialog)
MORVU_DIALOG_MENU_ITEM(DefaultStartTimeMenuItem, DefaultStartTimeDialog)
MORVU_DIALOG_MENU_ITEM(DefaultUndoLevelsMenuItem, DefaultUndoLevelsDialog)
MORVU_DIALOG_MENU_ITEM(ExportFileFormatMenuItem, ExportFileFormatDialog)
MORVU_DIALOG_MENU_ITEM(FileNameFormatMenuItem, FileNameOptionDialog)
MORVU_DIALOG_MENU_ITEM(FillSilenceMenuItem, FillSilenceDialog)
MORVU_DIALOG_MENU_ITEM(FootSwitchAssignMenuItem, FootSwitchAssignDialog)
MORVU_DIALOG_MENU_ITEM(GraphicsResModeMenuItem, GraphicsResModeDialog)
MORVU_DIALOG_MENU_ITEM(ImportProjectStartTimeMenuItem, ImportProjectStartTimeDialog)
MORVU_DIALOG_MENU_ITEM(LoadSaveMacroKeysMenuItem, LoadSaveMacroDialog)
MORVU_DIALOG_MENU_ITEM(MMCLocateAssignMenuItem, MMCLocateAssignDialog)
MORVU_DIALOG_MENU_ITEM(MixAutomationMenuItem, MixAutomationDialog)
MORVU_DIALOG_MENU_ITEM(MorvuLinkCableMenuItem, MorvuLinkCableDialog)
MORVU_DIALOG_MENU_ITEM(MuteIOOnStopMenuItem, MuteIOOnStopDialog)
MORVU_DIALOG_MENU_ITEM(PeakHoldMenuItem, PeakHoldDialog)
MORVU_DIALOG_MENU_ITEM(RecordRecoveryMenuItem, RecordRecoveryEnabledDialog)
MORVU_DIALOG_MENU_ITEM(RemotePortConfigureMenuItem, RemotePortConfigureDialog)
MORVU_DIALOG_MENU_ITEM(ResampleAudioQualityMenuItem, ResampleAudioQualityDialog)
MORVU_DIALOG_MENU_ITEM(SaveStateMenuItem, SaveStateDialog)
MORVU_DIALOG_MENU_ITEM(ScreenSaverEffectsMenuItem, ScreenSaverEffectsDialog)
MORVU_DIALOG_MENU_ITEM(ScreenSaverMenuItem, ScreenSaverDialog)
MORVU_DIALOG_MENU_ITEM(ScrollProjectLedMenuItem, ScrollProjectLedDialog)
MORVU_DIALOG_MENU_ITEM(ShowBackupSizeMenuItem, ShowBackupSizeDialog)
MORVU_DIALOG_MENU_ITEM(ShowSubframesMenuItem, ShowSubframesDialog)
MORVU_DIALOG_MENU_ITEM(SoloZoomAudioMenuItem, SoloZoomAudioDialog)
MORVU_DIALOG_MENU_ITEM(SuperReclaimMenuItem, SuperReclaimDialog)
MORVU_DIALOG_MENU_ITEM(SyncMarkTriggerMenuItem, SyncMarkTriggerTracksDialog)
MORVU_DIALOG_MENU_ITEM(TrkArmGroupingMenuItem, TrkArmGroupingDialog)
MORVU_DIALOG_MENU_ITEM(WriteVerifyDVDMenuItem, WriteVerifyDVDDialog)
MORVU_DIALOG_MENU_ITEM(WriteVerifyMenuItem, WriteVerifyDialog)
MORVU_DIALOG_MENU_ITEM(SyncOffsetMenuItem, SyncOffsetDialog)
class VariSpeedMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  // Asks the dialog framework for MainScreen::kVariSpeed instead of naming a dialog class, and
  // sets only popLevels in the call. SettingsDialogs_Register does not register that screen, so
  // the entry depends on the edit family having done so before it is chosen.
  Dialog* NewDialog() const override;
};

// Entries that no menu places.
MORVU_DIALOG_MENU_ITEM(RecoveryWarningMenuItem, RecoveryWarningEnabledDialog)
MORVU_DIALOG_MENU_ITEM(ScreenSaverImageMenuItem, ScreenSaverImageDialog)
MORVU_DIALOG_MENU_ITEM(DefaultDolbyTimecodeRateMenuItem, DefaultDolbyTimecodeRateDialog)
MORVU_DIALOG_MENU_ITEM(ParallelModeMenuItem, ParallelModeDialog)
MORVU_DIALOG_MENU_ITEM(MonitorModeMenuItem, MonitorModeDialog)
MORVU_DIALOG_MENU_ITEM(SyncFramesMenuItem, SyncFramesDialog)
MORVU_DIALOG_MENU_ITEM(SonyAutoChaseModeMenuItem, SonyAutoChaseModeDialog)
MORVU_DIALOG_MENU_ITEM(FrameCalcModeMenuItem, FrameCalcModeDialog)
MORVU_DIALOG_MENU_ITEM(DefaultFFOAMenuItem, DefaultFFOADialog)
MORVU_DIALOG_MENU_ITEM(StartCountMenuItem, StartCountDialog)
MORVU_DIALOG_MENU_ITEM(DamselModeMenuItem, DamselModeDialog)
MORVU_DIALOG_MENU_ITEM(LimitWaveMemModeMenuItem, LimitWaveMemModeDialog)
