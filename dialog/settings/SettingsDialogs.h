// Settings and audio I/O configuration screens, and the menu entries that
// open them: so far placeholders with the entries' constructors, to be
// filled in here.
#pragma once

#include "ChannelMask.h"
#include "dialog/edit/EditChainDialogs.h"
#include "dialog/edit/FormatDialogs.h"
#include "dialog/edit/ProjectSettingsDialogs.h"
#include "dialog/edit/TransportDialogs.h"
#include "dialog/frame/LeastDialog.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/settings/LinkDialogs.h"
#include "dialog/system/SystemDialogs.h"

// Opened from the main screen's keys.
MORVU_LEAST_DIALOG(DigitalInputDialog)
MORVU_LEAST_DIALOG(MachineControlDialog)
MORVU_LEAST_DIALOG(MorvuLinkSoloDialog)
MORVU_LEAST_DIALOG(MorvuLinkSlaveDialog)

class HelpMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new HelpDialog(0, PopLevels()); }
};
MORVU_DIALOG_MENU_ITEM(ShutdownMenuItem, ShutdownDialog)

MORVU_DIALOG_MENU_ITEM(SystemVersionMenuItem, SystemVersionDialog)
MORVU_LEAST_MENU_ENTRY(SetClockMenuItem, SetClockDialog)

MORVU_LEAST_MENU_ENTRY(ShowDiskSpaceMenuItem, ShowDiskSpaceDialog)
MORVU_LEAST_MENU_ENTRY(MakeDiskPortableMenuItem, MakeDiskPortableDialog)
MORVU_LEAST_MENU_ENTRY(ConfigureDisksMenuItem, ConfigureDisksDialog)
MORVU_LEAST_MENU_ENTRY(LiveRecord192ModeMenuItem, LiveRecord192ModeDialog)

class SyncRefMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new SyncSourceDialog(0, PopLevels()); }
};
MORVU_LEAST_MENU_ENTRY(SyncOutputMenuItem, SyncOutputDialog)
MORVU_LEAST_MENU_ENTRY(LostSyncRecordMenuItem, LostSyncRecordDialog)

MORVU_DIALOG_MENU_ITEM(TimecodeFormatMenuItem, TimecodeFormatDialog)
MORVU_LEAST_MENU_ENTRY(TimecodeRateMenuItem, TimecodeRateDialog)
MORVU_LEAST_MENU_ENTRY(SmpteLockSpeedMenuItem, SmpteLockSpeedDialog)
MORVU_LEAST_MENU_ENTRY(FreewheelMenuItem, FreewheelDialog)
MORVU_LEAST_MENU_ENTRY(StaticSmpteOutMenuItem, StaticSmpteOutDialog)
MORVU_LEAST_MENU_ENTRY(RechaseModeMenuItem, RechaseModeDialog)
MORVU_LEAST_MENU_ENTRY(ShowSyncDriftMenuItem, ShowSyncDriftDialog)
MORVU_LEAST_MENU_ENTRY(SyncThresholdMenuItem, SyncThresholdDialog)
MORVU_LEAST_MENU_ENTRY(PowerUpChaseMenuItem, PowerUpChaseDialog)

MORVU_DIALOG_MENU_ITEM(MorvuLinkMenuItem, MorvuLinkMasterDialog)
MORVU_DIALOG_MENU_ITEM(MorvuLinkSoloMenuItem, MorvuLinkSoloDialog)
MORVU_LEAST_MENU_ENTRY(SlaveIDMenuItem, MorvuLinkSlaveIDDialog)

MORVU_DIALOG_MENU_ITEM(MachineControlMenuItem, MachineControlDialog)
MORVU_LEAST_MENU_ENTRY(MachineControlTypeMenuItem, MachineControlTypeDialog)

MORVU_LEAST_MENU_ENTRY(SonyIDMenuItem, SonyIDDialog)
MORVU_LEAST_MENU_ENTRY(SonyChaseModeMenuItem, SonyChaseModeDialog)
MORVU_LEAST_MENU_ENTRY(SonyEditPresetModeMenuItem, SonyEditPresetModeDialog)
MORVU_LEAST_MENU_ENTRY(SonyVarispeedModeMenuItem, SonyVarispeedModeDialog)
MORVU_LEAST_MENU_ENTRY(SonyShuttleZeroModeMenuItem, SonyShuttleZeroModeDialog)
MORVU_LEAST_MENU_ENTRY(SonyFakeSmpteOutCueMenuItem, SonyFakeSmpteOutCueDialog)
MORVU_LEAST_MENU_ENTRY(SonyFakeSmpteOutCueAndGoMenuItem, SonyFakeSmpteOutCueAndGoDialog)
MORVU_LEAST_MENU_ENTRY(MidiIDMenuItem, MidiIDDialog)

MORVU_LEAST_MENU_ENTRY(AudioLevelMenuItem, AudioLevelDialog)
MORVU_DIALOG_MENU_ITEM(DigitalInputFormatMenuItem, DigitalInputDialog)
MORVU_LEAST_MENU_ENTRY(DigitalSDQMenuItem, DigitalSDQDialog)
MORVU_LEAST_MENU_ENTRY(DigitalOutputFormatMenuItem, DigitalOutputDialog)

MORVU_LEAST_MENU_ENTRY(InputRoutingMenuItem, InputRoutingDialog)
MORVU_LEAST_MENU_ENTRY(OutputRoutingMenuItem, OutputRoutingDialog)
MORVU_LEAST_MENU_ENTRY(ResetRoutingMenuItem, ResetRoutingDialog)
MORVU_LEAST_MENU_ENTRY(Digital2ChRoutingMenuItem, Digital2ChRoutingDialog)
MORVU_LEAST_MENU_ENTRY(EightBusModeMenuItem, EightBusModeDialog)

// Over the controller's valid audio tracks.
class DigitalInTracksDialog : public UnimplementedDialog {
 public:
  DigitalInTracksDialog(ChannelMaskTemplate<LogicalChannelMaskType> tracks, int popLevels)
      : UnimplementedDialog(popLevels, 0, 0), tracks(tracks) {}
  ChannelMaskTemplate<LogicalChannelMaskType> const& Tracks() const { return tracks; }

 private:
  ChannelMaskTemplate<LogicalChannelMaskType> tracks;
};
class DigitalInTracksMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

MORVU_LEAST_MENU_ENTRY(MADIUpdateFirmwareMenuItem, MADIUpdateFirmwareDialog)

// ---- the file, project, preferences and expert menus ------------------------

MORVU_LEAST_MENU_ENTRY(AESFlagIgnoreMenuItem, AESFlagIgnoreDialog)
MORVU_LEAST_MENU_ENTRY(AdatLinkTypeMenuItem, AdatLinkTypeDialog)
MORVU_LEAST_MENU_ENTRY(ArrowKeyLocateMenuItem, ArrowKeyLocateDialog)
MORVU_LEAST_MENU_ENTRY(AutoLocateModeMenuItem, AutoLocateModeDialog)
MORVU_LEAST_MENU_ENTRY(AutoMarkInOutMenuItem, AutoMarkInOutDialog)
MORVU_LEAST_MENU_ENTRY(ClipHoldMenuItem, ClipHoldDialog)
MORVU_LEAST_MENU_ENTRY(ClockModeMenuItem, ClockModeDialog)
MORVU_LEAST_MENU_ENTRY(ConvertOnUnmountMenuItem, ConvertOnUnmountDialog)
MORVU_LEAST_MENU_ENTRY(DVDBurnModeMenuItem, DVDBurnModeDialog)
MORVU_LEAST_MENU_ENTRY(DVDBurnSpeedMenuItem, DVDBurnSpeedDialog)
MORVU_DIALOG_MENU_ITEM(DefaultAudioFormatMenuItem, DefaultAudioFormatDialog)
MORVU_LEAST_MENU_ENTRY(DefaultFieldMenuItem, DefaultFieldDialog)
MORVU_DIALOG_MENU_ITEM(DefaultSampleRateMenuItem, DefaultSampleRateDialog)
MORVU_LEAST_MENU_ENTRY(DefaultSettingsMenuItem, DefaultSettingsDialog)
MORVU_LEAST_MENU_ENTRY(DefaultStartTimeMenuItem, DefaultStartTimeDialog)
MORVU_DIALOG_MENU_ITEM(DefaultTimecodeFormatMenuItem, DefaultTimecodeFormatDialog)
MORVU_DIALOG_MENU_ITEM(DefaultTimecodeRateMenuItem, DefaultTimecodeRateDialog)
MORVU_LEAST_MENU_ENTRY(DefaultUndoLevelsMenuItem, DefaultUndoLevelsDialog)
MORVU_DIALOG_MENU_ITEM(DefaultWaveNoiseFloorMenuItem, DefaultWaveNoiseFloorDialog)
MORVU_LEAST_MENU_ENTRY(ExportFileFormatMenuItem, ExportFileFormatDialog)
MORVU_LEAST_MENU_ENTRY(FileNameFormatMenuItem, FileNameOptionDialog)
MORVU_LEAST_MENU_ENTRY(FillSilenceMenuItem, FillSilenceDialog)
MORVU_LEAST_MENU_ENTRY(FootSwitchAssignMenuItem, FootSwitchAssignDialog)
MORVU_LEAST_MENU_ENTRY(GraphicsResModeMenuItem, GraphicsResModeDialog)
MORVU_LEAST_MENU_ENTRY(ImportProjectStartTimeMenuItem, ImportProjectStartTimeDialog)
MORVU_LEAST_MENU_ENTRY(LoadSaveMacroKeysMenuItem, LoadSaveMacroDialog)
MORVU_LEAST_MENU_ENTRY(LowDiskMenuItem, LowDiskDialog)
MORVU_LEAST_MENU_ENTRY(MMCLocateAssignMenuItem, MMCLocateAssignDialog)
MORVU_DIALOG_MENU_ITEM(MaxJogRateMenuItem, MaxJogRateDialog)
MORVU_LEAST_MENU_ENTRY(MixAutomationMenuItem, MixAutomationDialog)
MORVU_LEAST_MENU_ENTRY(MorvuLinkCableMenuItem, MorvuLinkCableDialog)
MORVU_LEAST_MENU_ENTRY(MuteIOOnStopMenuItem, MuteIOOnStopDialog)
MORVU_DIALOG_MENU_ITEM(NewProjectPerTakeMenuItem, NewProjectPerTakeDialog)
MORVU_DIALOG_MENU_ITEM(OneButtonRecordMenuItem, OneButtonRecordDialog)
MORVU_LEAST_MENU_ENTRY(PeakHoldMenuItem, PeakHoldDialog)
MORVU_DIALOG_MENU_ITEM(RecordOnChaseMenuItem, RecordOnChaseDialog)
MORVU_LEAST_MENU_ENTRY(RecordRecoveryMenuItem, RecordRecoveryEnabledDialog)
MORVU_LEAST_MENU_ENTRY(RemotePortConfigureMenuItem, RemotePortConfigureDialog)
MORVU_LEAST_MENU_ENTRY(ResampleAudioQualityMenuItem, ResampleAudioQualityDialog)
MORVU_LEAST_MENU_ENTRY(SaveStateMenuItem, SaveStateDialog)
MORVU_LEAST_MENU_ENTRY(ScreenSaverEffectsMenuItem, ScreenSaverEffectsDialog)
MORVU_LEAST_MENU_ENTRY(ScreenSaverMenuItem, ScreenSaverDialog)
MORVU_LEAST_MENU_ENTRY(ScrollProjectLedMenuItem, ScrollProjectLedDialog)
MORVU_LEAST_MENU_ENTRY(ShowBackupSizeMenuItem, ShowBackupSizeDialog)
MORVU_LEAST_MENU_ENTRY(ShowSubframesMenuItem, ShowSubframesDialog)
MORVU_DIALOG_MENU_ITEM(SlideUnitsMenuItem, SlideUnitsDialog)
MORVU_DIALOG_MENU_ITEM(SoloModeMenuItem, SoloModeDialog)
MORVU_LEAST_MENU_ENTRY(SoloZoomAudioMenuItem, SoloZoomAudioDialog)
MORVU_LEAST_MENU_ENTRY(SuperReclaimMenuItem, SuperReclaimDialog)
MORVU_LEAST_MENU_ENTRY(SyncMarkTriggerMenuItem, SyncMarkTriggerTracksDialog)
MORVU_DIALOG_MENU_ITEM(TrackArmActionMenuItem, TrackArmActionDialog)
MORVU_LEAST_MENU_ENTRY(TrkArmGroupingMenuItem, TrkArmGroupingDialog)
MORVU_DIALOG_MENU_ITEM(WindRateMenuItem, WindRateDialog)
MORVU_LEAST_MENU_ENTRY(WriteVerifyDVDMenuItem, WriteVerifyDVDDialog)
MORVU_LEAST_MENU_ENTRY(WriteVerifyMenuItem, WriteVerifyDialog)
class VariSpeedMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
