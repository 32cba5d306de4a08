// Settings and audio I/O configuration screens, and the menu entries that
// open them: so far placeholders with the entries' constructors, to be
// filled in here.
#pragma once

#include "ChannelMask.h"
#include "dialog/LeastDialog.h"
#include "dialog/MainDialog.h"
#include "dialog/SystemDialogs.h"

// Opened from the main screen's keys.
MORVU_LEAST_DIALOG(DigitalInputDialog)
MORVU_LEAST_DIALOG(MachineControlDialog)
MORVU_LEAST_DIALOG(MorvuLinkMasterDialog)
MORVU_LEAST_DIALOG(MorvuLinkSoloDialog)
MORVU_LEAST_DIALOG(MorvuLinkCancelDialog)
MORVU_LEAST_DIALOG(MorvuLinkSlaveDialog)

class HelpMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new HelpDialog(0, PopLevels()); }
};
MORVU_DIALOG_MENU_ITEM(ShutdownMenuItem, ShutdownDialog)

MORVU_LEAST_MENU_ENTRY(SystemVersionMenuItem, SystemVersionDialog)
MORVU_LEAST_MENU_ENTRY(SetClockMenuItem, SetClockDialog)
MORVU_LEAST_MENU_ENTRY(UpdateSoftwareMenuItem, UpdateSoftwareFromDialog)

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
