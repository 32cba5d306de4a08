// Registers the settings screens and menu entries with the dialog framework.
#include "dialog/settings/SettingsRegistry.h"

#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"
#include "dialog/settings/DigitalIODialogs.h"
#include "dialog/settings/LinkDialogs.h"
#include "dialog/settings/MachineControlDialogs.h"
#include "dialog/settings/SettingsDialogs.h"
#include "dialog/settings/SyncDialogs.h"

// Connects the settings screens to the dialog framework in two ways. First it registers makers for
// the screens that other code opens by a MainScreen identifier; then it adds a table of menu rows,
// each with a maker for its entry. No dialog or menu item is created here: a maker runs when its
// screen or entry is wanted, and the pop levels reach the dialog through it. Several screens can
// be reached by both routes, so a changed constructor has to be followed in the lambda here as
// well as in the menu entry class.
void SettingsDialogs_Register() {
  // The only maker that uses the call's mode. It becomes the dialog's first argument, where any
  // nonzero value starts the list on the source matching the digital input format. The menu's
  // "SYNC REFERENCE" row reaches the same dialog through SyncRefMenuItem, which passes 0 there.
  MAINDIAL_RegisterScreen(MainScreen::kSyncSource, [](ScreenCall const& c) -> Dialog* {
    return new SyncSourceDialog(c.mode, c.popLevels);
  });
  // The return type is written as Dialog* on each of these lambdas so that all have one signature,
  // whatever class they create; without it each would return its own dialog type. None of them
  // captures anything, so all they know of the caller is the ScreenCall.
  MAINDIAL_RegisterScreen(MainScreen::kDigitalInput, [](ScreenCall const& c) -> Dialog* {
    return new DigitalInputDialog(c.popLevels);
  });
  // Also in the project menu as "SYNC OFFSET", by way of SyncOffsetMenuItem.
  MAINDIAL_RegisterScreen(MainScreen::kSyncOffset, [](ScreenCall const& c) -> Dialog* {
    return new SyncOffsetDialog(c.popLevels);
  });
  // Opening this screen leads on to the timecode rate: its Accept pushes TimecodeRateDialog. The
  // rate screen has menu rows of its own but no registration here.
  MAINDIAL_RegisterScreen(MainScreen::kTimecodeFormat, [](ScreenCall const& c) -> Dialog* {
    return new TimecodeFormatDialog(c.popLevels);
  });
  // The same dialog as "ENABLE/DISABLE" in the machine control menu. The link menu has a row with
  // the identical label, so the label alone does not tell which screen is meant.
  MAINDIAL_RegisterScreen(MainScreen::kMachineControl, [](ScreenCall const& c) -> Dialog* {
    return new MachineControlDialog(c.popLevels);
  });
  // Shares its dialog with the link menu's "ENABLE/DISABLE" row.
  MAINDIAL_RegisterScreen(MainScreen::kMorvuLinkMaster, [](ScreenCall const& c) -> Dialog* {
    return new MorvuLinkMasterDialog(c.popLevels);
  });
  // Shares its dialog with the link menu's "MORVULINK SOLO" row.
  MAINDIAL_RegisterScreen(MainScreen::kMorvuLinkSolo, [](ScreenCall const& c) -> Dialog* {
    return new MorvuLinkSoloDialog(c.popLevels);
  });
  // This screen and the two after it have no row in the table below, so within this function the
  // identifier is the only way to them.
  MAINDIAL_RegisterScreen(MainScreen::kMorvuLinkStartUp, [](ScreenCall const& c) -> Dialog* {
    return new MorvuLinkStartUpDialog(c.popLevels);
  });
  // A separate identifier from kMorvuLinkStartUp, so a caller asks for the start-up or the cancel
  // screen directly, without a mode.
  MAINDIAL_RegisterScreen(MainScreen::kMorvuLinkCancel, [](ScreenCall const& c) -> Dialog* {
    return new MorvuLinkCancelDialog(c.popLevels);
  });
  // Not the slave's ID screen: that is MorvuLinkSlaveIDDialog, opened by the "MORVULINK ID" row.
  MAINDIAL_RegisterScreen(MainScreen::kMorvuLinkSlave, [](ScreenCall const& c) -> Dialog* {
    return new MorvuLinkSlaveDialog(c.popLevels);
  });
  using enum MenuListId;
  // A row gives the menu, the position in it, the label and the entry's maker. Read the position
  // from the number, not from the row's place: MADI 7 stands before MADI 1 to 6, and project 12
  // comes after project 17. Numbers may have gaps, as in sync with 2, 5 and 6. No label here is
  // longer than 16 characters. One entry class may serve several menus: TimecodeFormatMenuItem is
  // row 1 of the timecode menu and row 9 of the project menu.
  static MenuEntry const entries[] = {
      {kSys, 2, "SET TIME & DATE", MakeMenuItem<SetClockMenuItem>},
      {kSync, 2, "SYNC REFERENCE", MakeMenuItem<SyncRefMenuItem>},
      {kSync, 5, "SYNC REF OUTPUT", MakeMenuItem<SyncOutputMenuItem>},
      {kSync, 6, "LOST SYNC IN REC", MakeMenuItem<LostSyncRecordMenuItem>},
      {kTc, 1, "TC FORMAT", MakeMenuItem<TimecodeFormatMenuItem>},
      {kTc, 2, "TC RATE", MakeMenuItem<TimecodeRateMenuItem>},
      {kTc, 3, "SMPTE LOCK SPEED", MakeMenuItem<SmpteLockSpeedMenuItem>},
      {kTc, 4, "FREEWHEEL TIME", MakeMenuItem<FreewheelMenuItem>},
      {kTc, 5, "STATIC TC OUT", MakeMenuItem<StaticSmpteOutMenuItem>},
      {kTc, 6, "CHASE MODE", MakeMenuItem<RechaseModeMenuItem>},
      {kTc, 7, "SHOW SYNC DRIFT", MakeMenuItem<ShowSyncDriftMenuItem>},
      {kTc, 8, "SYNC THRESHOLD", MakeMenuItem<SyncThresholdMenuItem>},
      {kTc, 9, "CHASE ON POWERUP", MakeMenuItem<PowerUpChaseMenuItem>},
      {kLink, 1, "ENABLE/DISABLE", MakeMenuItem<MorvuLinkMenuItem>},
      {kLink, 2, "MORVULINK SOLO", MakeMenuItem<MorvuLinkSoloMenuItem>},
      {kLink, 3, "MORVULINK ID", MakeMenuItem<SlaveIDMenuItem>},
      {kMachine, 1, "ENABLE/DISABLE", MakeMenuItem<MachineControlMenuItem>},
      {kMachine, 2, "SELECT TYPE", MakeMenuItem<MachineControlTypeMenuItem>},
      {kNinePin, 1, "DEVICE ID", MakeMenuItem<SonyIDMenuItem>},
      {kNinePin, 2, "9-PIN CHASE MODE", MakeMenuItem<SonyChaseModeMenuItem>},
      {kNinePin, 3, "TRACK ARM MODE", MakeMenuItem<SonyEditPresetModeMenuItem>},
      {kNinePin, 4, "VARISPEED MODE", MakeMenuItem<SonyVarispeedModeMenuItem>},
      {kNinePin, 5, "SHUTTLE-0 MODE", MakeMenuItem<SonyShuttleZeroModeMenuItem>},
      {kNinePin, 6, "TC OUT MODE-CUE", MakeMenuItem<SonyFakeSmpteOutCueMenuItem>},
      {kNinePin, 7, "TC OUT MODE-PLAY", MakeMenuItem<SonyFakeSmpteOutCueAndGoMenuItem>},
      {kMmc, 1, "DEVICE ID", MakeMenuItem<MidiIDMenuItem>},
      {kIo, 2, "ANALOG I/O LEVEL", MakeMenuItem<AudioLevelMenuItem>},
      {kIo, 3, "DIG IN FORMAT", MakeMenuItem<DigitalInputFormatMenuItem>},
      {kIo, 4, "DIG I/O SDQ", MakeMenuItem<DigitalSDQMenuItem>},
      {kIo, 5, "DIG 2-CH OUTPUT", MakeMenuItem<DigitalOutputFormatMenuItem>},
      {kRouting, 1, "INPUT ROUTING", MakeMenuItem<InputRoutingMenuItem>},
      {kRouting, 2, "OUTPUT ROUTING", MakeMenuItem<OutputRoutingMenuItem>},
      {kRouting, 3, "RESET ROUTING", MakeMenuItem<ResetRoutingMenuItem>},
      {kRouting, 4, "DIG 2-CH ROUTING", MakeMenuItem<Digital2ChRoutingMenuItem>},
      {kRouting, 5, "DIGITAL INPUTS", MakeMenuItem<DigitalInTracksMenuItem>},
      {kRouting, 6, "8-BUS MODE", MakeMenuItem<EightBusModeMenuItem>},
      {kMadi, 7, "INSTALL FIRMWARE", MakeMenuItem<MADIUpdateFirmwareMenuItem>},
      {kFile, 12, "MACROS", MakeMenuItem<LoadSaveMacroKeysMenuItem>},
      {kFile, 13, "MIX AUTOMATION", MakeMenuItem<MixAutomationMenuItem>},
      {kFilePrefs, 1, "SHOW SIZE", MakeMenuItem<ShowBackupSizeMenuItem>},
      {kFilePrefs, 2, "IMPRT PROJ START", MakeMenuItem<ImportProjectStartTimeMenuItem>},
      {kFilePrefs, 3, "EXPORT FORMAT", MakeMenuItem<ExportFileFormatMenuItem>},
      {kFilePrefs, 4, "FILL SILENCE", MakeMenuItem<FillSilenceMenuItem>},
      {kFilePrefs, 5, "REFORMAT QUALITY", MakeMenuItem<ResampleAudioQualityMenuItem>},
      {kFilePrefs, 6, "WRITE VERIFY", MakeMenuItem<WriteVerifyDVDMenuItem>},
      {kFilePrefs, 7, "FILE NAME FORMAT", MakeMenuItem<FileNameFormatMenuItem>},
      {kFilePrefs, 8, "DVD BURN MODE", MakeMenuItem<DVDBurnModeMenuItem>},
      {kFilePrefs, 9, "DVD BURN SPEED", MakeMenuItem<DVDBurnSpeedMenuItem>},
      {kProj, 9, "TC FORMAT", MakeMenuItem<TimecodeFormatMenuItem>},
      {kProj, 10, "TC RATE", MakeMenuItem<TimecodeRateMenuItem>},
      {kProj, 15, "VARISPEED", MakeMenuItem<VariSpeedMenuItem>},
      {kProj, 17, "STOP AT LOCATE", MakeMenuItem<AutoLocateModeMenuItem>},
      {kProjPrefs, 1, "NEW PROJ SETTNGS", MakeMenuItem<DefaultSettingsMenuItem>},
      {kProjPrefs, 7, "DEF START TIME", MakeMenuItem<DefaultStartTimeMenuItem>},
      {kProjPrefs, 8, "DEF UNDO LEVEL", MakeMenuItem<DefaultUndoLevelsMenuItem>},
      {kPrefs, 1, "DEF SMPTE FIELD", MakeMenuItem<DefaultFieldMenuItem>},
      {kPrefs, 2, "SHOW SUBFRAMES", MakeMenuItem<ShowSubframesMenuItem>},
      {kPrefs, 3, "SCROLL PROJ LED", MakeMenuItem<ScrollProjectLedMenuItem>},
      {kPrefs, 5, "ZOOM SOLO AUDIO", MakeMenuItem<SoloZoomAudioMenuItem>},
      {kPrefs, 9, "PEAK HOLD TIME", MakeMenuItem<PeakHoldMenuItem>},
      {kPrefs, 10, "CLIP HOLD TIME", MakeMenuItem<ClipHoldMenuItem>},
      {kPrefs, 11, "SYNC MRK TRIGGER", MakeMenuItem<SyncMarkTriggerMenuItem>, &M_ClapperItems},
      {kPrefs, 12, "SAVE STATE DELAY", MakeMenuItem<SaveStateMenuItem>},
      {kPrefs, 14, "AUTO RECLAIM", MakeMenuItem<SuperReclaimMenuItem>},
      {kPrefs, 15, "TRK ARM GROUPING", MakeMenuItem<TrkArmGroupingMenuItem>},
      {kPrefs, 16, "IGNORE AES FLAGS", MakeMenuItem<AESFlagIgnoreMenuItem>},
      {kPrefs, 17, "UNMOUNT PORTABLE", MakeMenuItem<ConvertOnUnmountMenuItem>},
      {kPrefs, 18, "MORVUVIEW RES", MakeMenuItem<GraphicsResModeMenuItem>},
      {kPrefs, 19, "CLOCK MODE", MakeMenuItem<ClockModeMenuItem>},
      {kPrefs, 20, "MUTE I/O ON STOP", MakeMenuItem<MuteIOOnStopMenuItem>},
      {kPrefs, 21, "ARROW KEY GOTO", MakeMenuItem<ArrowKeyLocateMenuItem>},
      {kPrefs, 22, "ASSIGN FT-SWITCH", MakeMenuItem<FootSwitchAssignMenuItem>},
      {kPrefs, 23, "ASSIGN MMC LOC", MakeMenuItem<MMCLocateAssignMenuItem>},
      {kPrefs, 28, "REMOTE PREFS", MakeMenuItem<RemotePortConfigureMenuItem>},
      {kScreenPrefs, 1, "SAVER DELAY", MakeMenuItem<ScreenSaverMenuItem>},
      {kScreenPrefs, 2, "IMAGE EFFECTS", MakeMenuItem<ScreenSaverEffectsMenuItem>},
      {kRecordPrefs, 3, "RECORD MK IN/OUT", MakeMenuItem<AutoMarkInOutMenuItem>},
      {kRecordPrefs, 5, "RECORD VERIFY", MakeMenuItem<WriteVerifyMenuItem>},
      {kRecordPrefs, 8, "RECORD RECOVERY", MakeMenuItem<RecordRecoveryMenuItem>},
      {kExpert, 13, "MORVULINK CABLE", MakeMenuItem<MorvuLinkCableMenuItem>},
      {kStationPrefs, 1, "SHOW SIZE", MakeMenuItem<ShowBackupSizeMenuItem>},
      {kStationPrefs, 2, "EXPORT FORMAT", MakeMenuItem<ExportFileFormatMenuItem>},
      {kStationPrefs, 3, "FILL SILENCE", MakeMenuItem<FillSilenceMenuItem>},
      {kStationPrefs, 4, "REFORMAT QUALITY", MakeMenuItem<ResampleAudioQualityMenuItem>},
      {kStationPrefs, 5, "WRITE VERIFY", MakeMenuItem<WriteVerifyDVDMenuItem>},
      {kStationPrefs, 6, "FILE NAME FORMAT", MakeMenuItem<FileNameFormatMenuItem>, &M_ExpertItems},
      {kProj, 12, "SYNC OFFSET", MakeMenuItem<SyncOffsetMenuItem>},
      {kAes, 1, "SAMPLE RATE IN", MakeMenuItem<AESInputSampleRateMenuItem>},
      {kAes, 2, "EMPHASIS IN", MakeMenuItem<AESInputEmphasisMenuItem>},
      {kAes, 3, "EMPHASIS OUT", MakeMenuItem<AESOutputEmphasisMenuItem>},
      {kAes, 4, "MULTI-CHNL TYPE", MakeMenuItem<AESMultiCardTypeMenuItem>},
      {kAdat, 1, "ADAT IN CLOCK", MakeMenuItem<ADATInRefSourceMenuItem>},
      {kAdat, 2, "ADAT IN WIDTH", MakeMenuItem<ADATInPulseWidthMenuItem>},
      {kAdat, 3, "ADAT IN SMPL PT", MakeMenuItem<ADATInSamplingMenuItem>},
      {kAdat, 4, "ADAT OUT WIDTH", MakeMenuItem<ADATOutPulseWidthMenuItem>},
      {kAdat, 5, "ADAT OUT USERBIT", MakeMenuItem<ADATOutUserBitMenuItem>},
      {kAdat, 6, "FACTORY DEFAULTS", MakeMenuItem<ADATFactoryDefaultMenuItem>},
      {kTdif, 1, "IN SAMPLE POINT", MakeMenuItem<TdifInputSamplePointMenuItem>},
      {kTdif, 2, "SAMPLE RATE IN", MakeMenuItem<TdifInputSampleRateMenuItem>},
      {kTdif, 3, "EMPHASIS IN", MakeMenuItem<TdifInputEmphasisMenuItem>},
      {kTdif, 4, "EMPHASIS OUT", MakeMenuItem<TdifOutputEmphasisMenuItem>},
      {kTdif, 5, "CARD TYPE", MakeMenuItem<TdifCardTypeMenuItem>},
      {kMadi, 1, "SAMPLE RATE IN", MakeMenuItem<MADIInputSampleRateMenuItem>},
      {kMadi, 2, "EMPHASIS IN", MakeMenuItem<MADIInputEmphasisMenuItem>},
      {kMadi, 3, "EMPHASIS OUT", MakeMenuItem<MADIOutputEmphasisMenuItem>},
      {kMadi, 4, "LEGACY MODE(96K)", MakeMenuItem<MADILegacy96kHzMenuItem>},
      {kMadi, 5, "INTERLACE (48CH)", MakeMenuItem<MADIInterlaceMenuItem>},
      {kMadi, 6, "COAX/OPTICAL IN", MakeMenuItem<MADIOpticalIOMenuItem>},
      {kDiag, 15, "FACTORY SETTINGS", MakeMenuItem<FactorySettingsMenuItem>},
  };
  // Two rows carry a fifth member, the address of M_ClapperItems or M_ExpertItems; in the others
  // it keeps its default. The condition belongs to the row and not to the entry class: "FILE NAME
  // FORMAT" has it in the station preferences but not in the file preferences. Take care with the
  // two verify entries too: both "WRITE VERIFY" rows use WriteVerifyDVDMenuItem, while "RECORD
  // VERIFY" uses WriteVerifyMenuItem. The table is static, so its rows outlive this call.
  MAINDIAL_AddMenuEntries(entries);
}
