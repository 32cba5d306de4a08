// The preference screens: one-screen choices, numbers and times, the analog reference levels.
#include "dialog/settings/PrefsDialogs.h"

#include "dialog/export/TemplateDialogs.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/MoDirExplorer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "TPreferences.h"
#include "control/inc/Controller.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StartupSettings.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/settings/MacroVolumeDialogs.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/Prefs.h"
#include "model/SampleCounter.h"
#include "model/Song.h"
#include "platform/kernel/OS.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

void Dirty(unsigned mask) { theController->DirtyState(mask); }

// Stores, forwards when the slaves share it, marks the preferences.
void Pref(void (::Prefs::*set)(int), int value, int link = 0) {
  (P()->*set)(value);
  // Sent as the 32-bit value: -1 has every bit set.
  if (link != 0) TellLink(link, static_cast<uint32_t>(value));
  Dirty(4);
}

using Row = PrefsChoiceDialog::Row;

int Idx(int value) { return value; }

Row const kDefaultField{"DEF SMPTE FIELD:\n &SECONDS &FRAMES",
                        [] { return P()->DefaultField() != 0 ? 0 : 1; },
                        [](int o) { Pref(&::Prefs::DefaultField, o == 0 ? 1 : 0, 0x29); }};
Row const kShowSubframes{"SHOW SUBFRAMES:\n&DISABLED &ENABLED", [] { return P()->ShowSubframes(); },
                         [](int o) { Pref(&::Prefs::ShowSubframes, o, 0x2a); }};
Row const kAutoMarkInOut{"UPDATE IN/OUT ON\nRECORD:  &NO  &YES",
                         [] { return P()->AutoMarkInOutFlag() == 1 ? 1 : 0; },
                         [](int o) { Pref(&::Prefs::AutoMarkInOutFlag, o); }};
Row const kScreenSaverEffects{"IMAGE EFFECTS:\n&DISABLED &ENABLED",
                              [] { return Idx(P()->ScreenSaverEffectsFlag()); },
                              [](int o) { Pref(&::Prefs::ScreenSaverEffectsFlag, o); }};
Row const kScreenSaverImage{"SELECT IMAGE:\n&DEFAULT &CUSTOM", [] { return 0; }, [](int) {}};
Row const kClockMode{"CLOCK MODE:\n&OFF &24-HR &12-HR", [] { return Idx(P()->ClockMode()); },
                     [](int o) {
                       Pref(&::Prefs::ClockMode, o);
                       if (o != 0 && theGrafix != nullptr) theGrafix->ClockDisplayOnFlag(0);
                     }};
Row const kSuperReclaim{"AUTO RECLAIM:\n&DISABLED &ENABLED",
                        [] { return Idx(P()->SuperReclaimFlag()); },
                        [](int o) {
                          theController->SuperReclaimFlag(o);
                          Dirty(4);
                        }};
Row const kWriteVerify{"RECORD VERIFY:\n&DISABLED &ENABLED",
                       [] { return Idx(P()->WriteVerifyFlag()); },
                       [](int o) {
                         theController->WriteVerifyFlag(o);
                         Dirty(4);
                       }};
Row const kMorvuLinkCable{"TERMINATE LINK\nDB9: &IN &OUT &NONE", [] { return 2; }, [](int) {}};
Row const kParallelMode{"PARALLEL MODE:\n&OFF &FILM &MULTI",
                        [] {
                          int const v = P()->ParallelMode();
                          return v == 0 ? 1 : v == 1 ? 2 : 0;
                        },
                        [](int o) {
                          Pref(&::Prefs::ParallelMode, o == 1 ? 0 : o == 2 ? 1 : 2);
                        }};
Row const kMonitorMode{"INPUT MODE:\n&FILM &MULTI-TRACK", [] { return Idx(P()->MonitorMode()); },
                       [](int o) { Pref(&::Prefs::MonitorMode, o); }};
Row const kSyncFrames{"T/C THRESHOLD:\n&LOW &MEDIUM &HIGH",
                      [] {
                        int const v = P()->SyncFrames();
                        if (v == 0 || v == 10) return 1;
                        return v > 10 ? 2 : 0;
                      },
                      [](int o) {
                        theController->SyncFrames(o == 0 ? 6 : o == 1 ? 10 : 14);
                        Dirty(4);
                      }};
Row const kSonyChaseMode{"9-PIN CHASE MODE\n  &9-PIN  &LOCAL",
                         [] { return P()->SonyChaseMode() == 1 ? 1 : 0; },
                         [](int o) { Pref(&::Prefs::SonyChaseMode, o); }};
Row const kSonyAutoChaseMode{"AUTO CHASE MODE:\n&EXT-TC &9PIN-PLAY",
                             [] { return P()->SonyAutoChaseMode() == 1 ? 1 : 0; },
                             [](int o) { Pref(&::Prefs::SonyAutoChaseMode, o); }};
Row const kSonyEditPresetMode{"TRACK ARM MODE:\n  &9-PIN  &LOCAL",
                              [] { return P()->SonyEditPresetMode() == 1 ? 1 : 0; },
                              [](int o) { Pref(&::Prefs::SonyEditPresetMode, o); }};
Row const kSonyVarispeedMode{"VARISPEED MODE:\n  &9-PIN  &LOCAL",
                             [] { return P()->SonyVarispeedMode() == 1 ? 1 : 0; },
                             [](int o) { Pref(&::Prefs::SonyVarispeedMode, o); }};
Row const kSonyShuttleZeroMode{"SHUTTLE-0 MODE:\n &STOP &SHUTTLE-0 ",
                               [] { return Idx(P()->SonyShuttleZeroMode()); },
                               [](int o) { Pref(&::Prefs::SonyShuttleZeroMode, o); }};
Row const kSonyFakeSmpteOutCue{"TC OUT MODE ON\nCUE: &NORMAL &TAPE",
                               [] { return Idx(P()->SonyFakeSmpteOutCue()); },
                               [](int o) { Pref(&::Prefs::SonyFakeSmpteOutCue, o); }};
Row const kSonyFakeSmpteOutCueAndGo{"TC OUT MODE ON\nPLAY:&NORMAL &TAPE",
                                    [] { return Idx(P()->SonyFakeSmpteOutCueAndGo()); },
                                    [](int o) { Pref(&::Prefs::SonyFakeSmpteOutCueAndGo, o); }};
Row const kDefaultFFOA{"DEF FFOA OFFSET:\n&12:00.0  &15:00.0",
                       [] { return P()->DefaultFFOAOffset() == 0xF0000 ? 1 : 0; },
                       [](int o) {
                         int const v = o == 1 ? 0xF0000 : 0xC0000;
                         P()->DefaultFFOAOffset(v);
                         Song::DefaultFFOAOffset(v);
                         Dirty(4);
                       }};
Row const kFrameCalcMode{"FT/FR CALC MODE:\n&TIME    &DISTANCE",
                         [] { return Idx(P()->FrameCalcMode()); },
                         [](int o) {
                           P()->FrameCalcMode(o);
                           theController->RecalcCounters();
                           theController->DefineLocatePoints();
                           theController->UpdateLCD();
                           if (theGrafix != nullptr) theGrafix->ChangePoints();
                           Dirty(4);
                         }};
Row const kEightBusMode{"8-BUS MODE:\n&DISABLED &ENABLED",
                        [] { return Idx(CurrentSong()->EightBusMode()); },
                        [](int o) {
                          CurrentSong()->EightBusMode(o);
                          if (theAudio != nullptr)
                            theAudio->EightBusMode(CurrentSong()->EightBusMode());
                          Dirty(1);
                        }};
Row const kShowBackupSize{"SHOW SIZE\n&OFF &MBYTES &TIME",
                          [] {
                            int const v = P()->ShowBackupSize();
                            return v == 1 || v == 2 ? v : 0;
                          },
                          [](int o) { Pref(&::Prefs::ShowBackupSize, o); }};
Row const kWriteVerifyDVD{"WRITE VERIFY\n&DISABLED &ENABLED",
                          [] { return Idx(P()->WriteVerifyDVDFlag()); },
                          [](int o) {
                            P()->WriteVerifyDVDFlag(o);
                            FILESCSI_writeVerifyFlag = o;
                            Dirty(4);
                          }};
Row const kImportProjectStartTime{"IMPRT PROJ START\n &DEFAULT  &AUDIO ",
                                  [] { return Idx(P()->ImportProjectStartTime()); },
                                  [](int o) { Pref(&::Prefs::ImportProjectStartTime, o); }};
Row const kExportFileFormat{"FILE FORMAT:\n &WAV  &BWAV  &ASK",
                            [] { return Idx(P()->ExportFileFormat()); },
                            [](int o) { Pref(&::Prefs::ExportFileFormat, o); }};
Row const kResampleAudioQuality{"REFORMAT QUALITY\n  &Q1   &Q2   &Q3",
                                [] { return Idx(P()->ResampleAudioQualityFormat()); },
                                [](int o) { Pref(&::Prefs::ResampleAudioQualityFormat, o); }};
Row const kTrkArmGrouping{"TRK ARM GROUPING:\n &NORMAL &COMPACT",
                          [] { return Idx(P()->TrkArmGrouping()); },
                          [](int o) {
                            if (o == 1 && CurrentSong()->SampleRate() > 48000)
                              theController->Tracks49_96Light(0);
                            Pref(&::Prefs::TrkArmGrouping, o);
                          }};
Row const kDamselMode{"DAMSEL MODE:\n&DISABLED &ENABLED", [] { return Idx(P()->DamselMode()); },
                      [](int o) { Pref(&::Prefs::DamselMode, o); }};
Row const kLimitWaveMemMode{"WAVE MEM LIMIT:\n&6 HOURS &24 HOURS",
                            [] { return Idx(P()->LimitWaveMemMode()); },
                            [](int o) { Pref(&::Prefs::LimitWaveMemMode, o); }};
Row const kAESFlagIgnore{"IGNORE AES FLAGS\n&DISABLED &ENABLED",
                         [] { return Idx(P()->AESFlagIgnoreMode()); },
                         [](int o) { Pref(&::Prefs::AESFlagIgnoreMode, o); }};
Row const kConvertOnUnmount{"UNMOUNT PORTABLE\n    &NO   &ASK",
                            [] { return Idx(P()->ConvertOnUnmount()); },
                            [](int o) { Pref(&::Prefs::ConvertOnUnmount, o); }};
Row const kSoloZoomAudio{"ZOOM SOLO AUDIO:\n&DISABLED &ENABLED",
                         [] { return Idx(P()->SoloZoomAudio()); },
                         [](int o) { Pref(&::Prefs::SoloZoomAudio, o, 0x39); }};
Row const kScrollProjectLed{"SCROLL PROJ LED:\n &3X  &CONTINUOUS ",
                            [] { return Idx(P()->ScrollProjectLedFlag()); },
                            [](int o) { Pref(&::Prefs::ScrollProjectLedFlag, o, 0x3a); }};
Row const kMuteIOOnStop{
    "MUTE I/O ON STOP\n&DISABLED &ENABLED", [] { return Idx(P()->MuteIOOnStopFlag()); },
    [](int o) {
      Pref(&::Prefs::MuteIOOnStopFlag, o, 0x3b);
      // Re-armed with the present masks, the new muting acts at once.
      if (theQD6 != nullptr)
        theQD6->Arm(theQD6->ArmMask(), theQD6->MonitorMask(), SampleNumber::Immediate());
    }};
Row const kDVDBurnSpeed{"DVD BURN SPEED:\n&1X &2X &4X &8X &MAX",
                        [] {
                          switch (P()->DVDBurnSpeed()) {
                            case 1: return 0;
                            case 2: return 1;
                            case 4: return 2;
                            case 8: return 3;
                            default: return 4;
                          }
                        },
                        [](int o) {
                          static int const speed[] = {1, 2, 4, 8, 0};
                          Pref(&::Prefs::DVDBurnSpeed, speed[std::clamp(o, 0, 4)]);
                        }};
Row const kArrowKeyLocate{"ARROW KEY GOTO:\n&IN/OUT  &LOC LIST",
                          [] { return P()->ArrowKeyLocateFlag() != 0 ? 1 : 0; },
                          [](int o) { Pref(&::Prefs::ArrowKeyLocateFlag, o); }};
Row const kRecoveryWarning{"RECOVERY WARNING\n&DISABLED &ENABLED",
                           [] { return Idx(P()->RecoveryWarningEnabledFlag()); },
                           [](int o) { Pref(&::Prefs::RecoveryWarningEnabledFlag, o); }};
Row const kAutoLocateAction{"AT LOCATE POINT:\n&STOP   &CUE NEXT",
                            [] { return CurrentSong()->TheatreModeAction() == 1 ? 0 : 1; },
                            [](int o) {
                              CurrentSong()->TheatreModeAction(static_cast<unsigned long>(o + 1));
                              Dirty(1);
                            }};

}  // namespace

// ---- the one-screen choices -------------------------------------------------------

PrefsChoiceDialog::PrefsChoiceDialog(Row const& row, int popLevels)
    : SelectionDialog(popLevels, 0, 0), row(row) {
  std::snprintf(text, sizeof text, "%s", row.text);
}

int PrefsChoiceDialog::Accept() {
  row.accept(Value());
  return Complete();
}

#define MORVU_PREFS_CHOICE(Name, row) \
  Name::Name(int popLevels) : PrefsChoiceDialog(row, popLevels) {}
MORVU_PREFS_CHOICE(DefaultFieldDialog, kDefaultField)
MORVU_PREFS_CHOICE(ShowSubframesDialog, kShowSubframes)
MORVU_PREFS_CHOICE(AutoMarkInOutDialog, kAutoMarkInOut)
MORVU_PREFS_CHOICE(ScreenSaverEffectsDialog, kScreenSaverEffects)
MORVU_PREFS_CHOICE(ScreenSaverImageDialog, kScreenSaverImage)
MORVU_PREFS_CHOICE(ClockModeDialog, kClockMode)
MORVU_PREFS_CHOICE(SuperReclaimDialog, kSuperReclaim)
MORVU_PREFS_CHOICE(WriteVerifyDialog, kWriteVerify)
MORVU_PREFS_CHOICE(MorvuLinkCableDialog, kMorvuLinkCable)
MORVU_PREFS_CHOICE(ParallelModeDialog, kParallelMode)
MORVU_PREFS_CHOICE(MonitorModeDialog, kMonitorMode)
MORVU_PREFS_CHOICE(SyncFramesDialog, kSyncFrames)
MORVU_PREFS_CHOICE(SonyChaseModeDialog, kSonyChaseMode)
MORVU_PREFS_CHOICE(SonyAutoChaseModeDialog, kSonyAutoChaseMode)
MORVU_PREFS_CHOICE(SonyEditPresetModeDialog, kSonyEditPresetMode)
MORVU_PREFS_CHOICE(SonyVarispeedModeDialog, kSonyVarispeedMode)
MORVU_PREFS_CHOICE(SonyShuttleZeroModeDialog, kSonyShuttleZeroMode)
MORVU_PREFS_CHOICE(SonyFakeSmpteOutCueDialog, kSonyFakeSmpteOutCue)
MORVU_PREFS_CHOICE(SonyFakeSmpteOutCueAndGoDialog, kSonyFakeSmpteOutCueAndGo)
MORVU_PREFS_CHOICE(DefaultFFOADialog, kDefaultFFOA)
MORVU_PREFS_CHOICE(FrameCalcModeDialog, kFrameCalcMode)
MORVU_PREFS_CHOICE(EightBusModeDialog, kEightBusMode)
MORVU_PREFS_CHOICE(ShowBackupSizeDialog, kShowBackupSize)
MORVU_PREFS_CHOICE(WriteVerifyDVDDialog, kWriteVerifyDVD)
MORVU_PREFS_CHOICE(ImportProjectStartTimeDialog, kImportProjectStartTime)
MORVU_PREFS_CHOICE(ExportFileFormatDialog, kExportFileFormat)
MORVU_PREFS_CHOICE(ResampleAudioQualityDialog, kResampleAudioQuality)
MORVU_PREFS_CHOICE(TrkArmGroupingDialog, kTrkArmGrouping)
MORVU_PREFS_CHOICE(DamselModeDialog, kDamselMode)
MORVU_PREFS_CHOICE(LimitWaveMemModeDialog, kLimitWaveMemMode)
MORVU_PREFS_CHOICE(AESFlagIgnoreDialog, kAESFlagIgnore)
MORVU_PREFS_CHOICE(ConvertOnUnmountDialog, kConvertOnUnmount)
MORVU_PREFS_CHOICE(SoloZoomAudioDialog, kSoloZoomAudio)
MORVU_PREFS_CHOICE(ScrollProjectLedDialog, kScrollProjectLed)
MORVU_PREFS_CHOICE(MuteIOOnStopDialog, kMuteIOOnStop)
MORVU_PREFS_CHOICE(DVDBurnSpeedDialog, kDVDBurnSpeed)
MORVU_PREFS_CHOICE(ArrowKeyLocateDialog, kArrowKeyLocate)
MORVU_PREFS_CHOICE(RecoveryWarningEnabledDialog, kRecoveryWarning)
MORVU_PREFS_CHOICE(AutoLocateActionDialog, kAutoLocateAction)
#undef MORVU_PREFS_CHOICE

char* AutoLocateModeDialog::FormatString() {
  static char text[] = "STOP AT LOCATE:\n&DISABLED &ENABLED";
  return text;
}

int AutoLocateModeDialog::InitialValue() { return CurrentSong()->TheatreModeAction() != 0 ? 1 : 0; }

int AutoLocateModeDialog::Accept() {
  if (Value() == 1) {
    theDialogManager->PushDialog(new AutoLocateActionDialog(PopLevels() + 1));
    return Continue();
  }
  CurrentSong()->TheatreModeAction(0);
  Dirty(1);
  return Complete();
}

// ---- numbers ------------------------------------------------------------------

namespace {

using Number = PrefsNumberDialog::Row;

int Stored(void (::Prefs::*set)(int), long v, int link) {
  Pref(set, static_cast<int>(v), link);
  return 0;
}

Number const kPeakHold{"PEAK HOLD TIME:",
                       "  xxx SECONDS",
                       2,
                       3,
                       -1,
                       999,
                       2,
                       [] { return static_cast<long>(P()->PeakHoldTime()); },
                       [](Dialog*, long v) {
                         Stored(&::Prefs::PeakHoldTime, v, 0x25);
                         theController->ResetPeaks();
                         return 0;
                       }};
Number const kClipHold{"CLIP HOLD TIME:",
                       "  xxx SECONDS",
                       2,
                       3,
                       -1,
                       999,
                       2,
                       [] { return static_cast<long>(P()->ClipHoldTime()); },
                       [](Dialog*, long v) {
                         Stored(&::Prefs::ClipHoldTime, v, 0x26);
                         theController->ResetPeaks();
                         return 0;
                       }};
Number const kSaveState{"SAVE STATE DELAY",
                        "   xx SECONDS",
                        3,
                        2,
                        1,
                        99,
                        2,
                        [] { return static_cast<long>(P()->SaveStateDelay()); },
                        [](Dialog*, long v) { return Stored(&::Prefs::SaveStateDelay, v, 0x28); }};
Number const kScreenSaver{"SCREEN SAVER",
                          "DELAY xxx SECS",
                          6,
                          3,
                          0,
                          999,
                          2,
                          [] { return static_cast<long>(std::max(P()->ScreenSaverDelay(), 0)); },
                          [](Dialog*, long v) {
                            // 0 switches the saver off.
                            return Stored(&::Prefs::ScreenSaverDelay, v == 0 ? -1 : v, 0x2e);
                          }};
Number const kMidiID{"MMC DEVICE ID:",
                     nullptr,
                     0,
                     3,
                     0,
                     127,
                     1,
                     [] { return static_cast<long>(P()->MidiID()); },
                     [](Dialog*, long v) { return Stored(&::Prefs::MidiID, v, 0); }};
Number const kDefaultUndoLevels{"DEF UNDO LEVELS:",
                                "       xx",
                                7,
                                2,
                                0,
                                99,
                                2,
                                [] { return static_cast<long>(P()->UndoDimension()); },
                                [](Dialog* d, long v) {
                                  if (v > 10 && Song::InstalledMemory() <= 16777216UL) {
                                    d->Message("ADD MORE MEMORY", "FOR LEVELS > 10", 1);
                                    return 1;
                                  }
                                  P()->UndoDimension(static_cast<int>(v));
                                  Song::DefaultUndoDimension(static_cast<int>(v));
                                  Dirty(7);
                                  return 0;
                                }};

}  // namespace

PrefsNumberDialog::PrefsNumberDialog(Row const& row, int popLevels)
    : FieldDialog(popLevels, 0, 0), row(row) {}

void PrefsNumberDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, row.line0));
  if (row.line1 != nullptr) AddField(new StaticField(0, 0, 1, row.line1));
  number = new NumericField(1, row.column, 1, row.width, row.initial(), row.minimum, row.maximum,
                            row.format, 0);
  AddField(number);
}

char* PrefsNumberDialog::Selection() { return number != nullptr ? number->Selection() : nullptr; }

int PrefsNumberDialog::Accept() {
  if (row.accept(this, number->Value()) != 0) return Continue();
  return Complete();
}

#define MORVU_PREFS_NUMBER(Name, row) \
  Name::Name(int popLevels) : PrefsNumberDialog(row, popLevels) {}
MORVU_PREFS_NUMBER(PeakHoldDialog, kPeakHold)
MORVU_PREFS_NUMBER(ClipHoldDialog, kClipHold)
MORVU_PREFS_NUMBER(SaveStateDialog, kSaveState)
MORVU_PREFS_NUMBER(ScreenSaverDialog, kScreenSaver)
MORVU_PREFS_NUMBER(DefaultUndoLevelsDialog, kDefaultUndoLevels)
#undef MORVU_PREFS_NUMBER

MidiIDDialog::MidiIDDialog(int popLevels) : PrefsNumberDialog(kMidiID, popLevels) {}

void MidiIDDialog::AddFields() {
  PrefsNumberDialog::AddFields();
  number->FuncPtr(static_cast<FieldCallback>(&MidiIDDialog::ShowHex));
  ShowHex(static_cast<int>(number->Value()));
}

void MidiIDDialog::ShowHex(int value) {
  char text[20];
  std::snprintf(text, sizeof text, value == 127 ? "(%02X)=ALL CALL" : "(%02X)         ",
                value & 0xFF);
  WriteAt(3, 1, text);
}

// ---- lists of texts --------------------------------------------------------------

namespace {

using List = PrefsListDialog::Row;

List const kSonyID{"RS422 DEVICE ID ",
                   "TYPE: xxxxxxxxxx",
                   6,
                   10,
                   "&BVU-950   &APR-24    &DVR-1000  &MORVU     &MORVU 24  ",
                   [] {
                     int const v = P()->SonyID();
                     if (v >= 0 && v <= 2) return v;
                     if (v == 3 || v == 4) return 3;
                     return v == 5 ? 4 : 0;
                   },
                   [](int o) {
                     static int const type[] = {0, 1, 2, 3, 5};
                     Pref(&::Prefs::SonyID, type[std::clamp(o, 0, 4)]);
                   }};
List const kDefaultDolbyRate{"DEF SMPTE RATE:",
                             "RATE:",
                             6,
                             10,
                             "&24&25&29.97&29.97 DROP&30 DROP&30",
                             [] {
                               int const v = P()->DefaultSmpteRate();
                               return v >= 0 && v <= 5 ? v : 0;
                             },
                             [](int o) {
                               P()->DefaultSmpteRate(o);
                               Song::DefaultSmpteRate(o);
                               Dirty(4);
                             }};
// In the order of the list: the value each name stores.
int const kFillSilenceValue[] = {0, 1, 5, 4, 3, 2};
char const* const kFillSilenceName[] = {
    "NO", "FRONT+GAPS+BACK", "GAPS+BACK FILL", "FRONT FILL+GAPS", "FILL GAPS ONLY", "ASK"};
List const kFillSilence{
    "FILL SILENCE:",
    nullptr,
    0,
    16,
    nullptr,
    [] {
      int const v = P()->ExportFillSilenceFormat();
      for (int o = 0; o < 6; o++)
        if (kFillSilenceValue[o] == v) return o;
      return 0;
    },
    [](int o) { Pref(&::Prefs::ExportFillSilenceFormat, kFillSilenceValue[std::clamp(o, 0, 5)]); }};

}  // namespace

PrefsListDialog::PrefsListDialog(Row const& row, int popLevels)
    : FieldDialog(popLevels, 0, 0), row(row) {}

PrefsListDialog::~PrefsListDialog() { delete[] selection; }

void PrefsListDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, row.line0));
  if (row.line1 != nullptr) AddField(new StaticField(0, 0, 1, row.line1));
  list = new ValueField(1, row.column, 1, row.width, row.options, row.initial(), 1);
  AddField(list);
}

char* PrefsListDialog::Selection() {
  delete[] selection;
  selection = list != nullptr ? list->Selection() : nullptr;
  return selection;
}

int PrefsListDialog::Accept() {
  row.accept(list->Value());
  return Complete();
}

SonyIDDialog::SonyIDDialog(int popLevels) : PrefsListDialog(kSonyID, popLevels) {}
DefaultDolbyTimecodeRateDialog::DefaultDolbyTimecodeRateDialog(int popLevels)
    : PrefsListDialog(kDefaultDolbyRate, popLevels) {}
FillSilenceDialog::FillSilenceDialog(int popLevels) : PrefsListDialog(kFillSilence, popLevels) {}

void FillSilenceDialog::AddFields() {
  PrefsListDialog::AddFields();
  auto* list = static_cast<ValueField*>(Field(1));
  int const shown = kFillSilence.initial();
  list->InitValues();
  for (char const* name : kFillSilenceName) list->AddValue(name);
  list->Value(shown);
}

// ---- times --------------------------------------------------------------------

void StartTimeDialog::Initialize() {
  DisplayMode(0);  // the timecode counter
  SMPTEDialog::Initialize();
}

int StartTimeDialog::Accept() {
  if (IsValidSMPTE() == 0) return Continue();
  StartTime(GetSample());
  return Complete();
}

SampleNumber DefaultStartTimeDialog::StartTime() const {
  int fields[SampleCounter::kFields] = {};
  SampleCounter* counter = theController->SmpteCounter();
  counter->IntToValue(static_cast<int>(P()->DefaultStartMask()), fields);
  return counter->GetSample(fields, 0).Bias();
}

void DefaultStartTimeDialog::StartTime(SampleNumber time) {
  int fields[SampleCounter::kFields] = {};
  SampleCounter* counter = theController->SmpteCounter();
  counter->SetSample(time.Unbias(), fields, 0);
  unsigned long const packed = static_cast<uint32_t>(counter->ValueToInt(fields));
  P()->DefaultStartMask(packed);
  Song::DefaultStartMask(packed);
  Dirty(4);
}

void StartCountDialog::Initialize() {
  DisplayMode(2);  // feet and frames
  SMPTEDialog::Initialize();
}

SampleNumber StartCountDialog::InitialTime() {
  IntToValue(P()->StartCount());
  return GetSample();
}

int StartCountDialog::Accept() {
  if (IsValidSMPTE() == 0) return Continue();
  P()->StartCount(ValueToInt());
  Dirty(4);
  return Complete();
}

// ---- analog reference levels ----------------------------------------------------

char* AudioLevelDialog::FormatString() {
  static char text[] = "REFERENCE TO:\n &0 dBFS  &+4 dBu";
  return text;
}

int AudioLevelDialog::Accept() {
  int const next = PopLevels() + 1;
  if (Value() == 0)
    theDialogManager->PushDialog(new AnalogInMaxDialog(next));
  else
    theDialogManager->PushDialog(new AnalogInHeadroomDialog(next));
  return Continue();
}

void AnalogLevelDialog::AddFields() {
  int const shift = output != 0 ? 4 : 2;
  AddField(new StaticField(0, 0, 0, output != 0 ? "ANALOG OUT:" : "ANALOG IN:"));
  AddField(new StaticField(0, 0, 1, headroom != 0 ? "+4 dBu= " : "0 dBFS= "));
  // The names reach to the end of the row.
  level = new ValueField(
      1, 8, 1, 8,
      headroom != 0 ? "&-14 dBFS&-16 dBFS&-18 dBFS&-20 dBFS" : "&+18 dBu&+20 dBu&+22 dBu&+24 dBu",
      (P()->AudioLevel() >> shift) & 3, 1);
  AddField(level);
}

int AnalogLevelDialog::Accept() {
  int const shift = output != 0 ? 4 : 2;
  int value = P()->AudioLevel();
  value = (value & ~(3 << shift)) | ((level->Value() & 3) << shift);
  theController->AudioLevel(value);
  Dirty(4);
  if (output != 0) return Complete();
  int const next = PopLevels() + 1;
  if (headroom != 0)
    theDialogManager->PushDialog(new AnalogOutHeadroomDialog(next));
  else
    theDialogManager->PushDialog(new AnalogOutMaxDialog(next));
  return Continue();
}

// ---- sync-mark trigger --------------------------------------------------------

namespace {

MultiTrackSelectDialog::Mask ValidTracks() {
  return theController != nullptr ? theController->ValidTracks() : MultiTrackSelectDialog::Mask();
}

MultiTrackSelectDialog::Mask TriggerTracks() {
  MultiTrackSelectDialog::Mask const valid = ValidTracks();
  if (theController == nullptr) return valid;
  MultiTrackSelectDialog::Mask const stored = P()->SyncMarkTriggerTracksPref();
  return stored.IsValid() ? stored & valid : valid;
}

int TriggerOption() {
  return theController != nullptr && P()->SyncMarkTriggerAllTracksFlag() == 0 ? 1 : 0;
}

}  // namespace

SyncMarkTriggerTracksDialog::SyncMarkTriggerTracksDialog(int popLevels)
    : MultiTrackSelectDialog(ValidTracks(), Mask::Zero(), TriggerTracks(), 0, TriggerOption(), 1, 0,
                             popLevels, 0, 0) {
  std::snprintf(text, sizeof text, "%s", "TRIGGER:  TRACKS\n &ALL  &TRACK ARM ");
}

void SyncMarkTriggerTracksDialog::Initialize() { MultiTrackSelectDialog::Initialize(); }

int SyncMarkTriggerTracksDialog::Accept() {
  theDialogManager->PushDialog(new SyncMarkTriggerLevelDialog(PopLevels() + 1));
  theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
  if (Value() == 1) {
    P()->SyncMarkTriggerTracksPref(Picked());
    P()->SyncMarkTriggerAllTracksFlag(0);
  } else {
    P()->SyncMarkTriggerAllTracksFlag(1);
  }
  Dirty(4);
  return Continue();
}

void SyncMarkTriggerLevelDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "TRIGGER:THRESHLD"));
  AddField(new StaticField(0, 0, 1, "     xxx dB     "));
  level =
      new NumericField(1, 5, 1, 3, std::clamp(P()->SyncMarkTriggerLevel(), -80, 0), -80, 0, 2, 0);
  AddField(level);
}

char* SyncMarkTriggerLevelDialog::Selection() {
  return level != nullptr ? level->Selection() : nullptr;
}

int SyncMarkTriggerLevelDialog::Accept() {
  theDialogManager->PushDialog(new SyncMarkTriggerModeDialog(PopLevels() + 1));
  P()->SyncMarkTriggerLevel(static_cast<int>(level->Value()));
  theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
  Dirty(4);
  return Continue();
}

char* SyncMarkTriggerModeDialog::FormatString() {
  static char text[] = "TRIGGER:    MODE\n &PEAK &THRESHOLD ";
  return text;
}

int SyncMarkTriggerModeDialog::InitialValue() { return P()->SyncMarkTriggerMode() == 1 ? 1 : 0; }

int SyncMarkTriggerModeDialog::Accept() {
  theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
  int const mode = Value() == 1 ? 1 : 0;
  P()->SyncMarkTriggerMode(mode);
  theController->SetSyncMarkTriggerMode(mode);
  Dirty(4);
  return Complete();
}

// ---- foot switches and MMC locate targets --------------------------------------

namespace {

constexpr int kMacro1 = 395;
constexpr int kMacro8 = 402;
constexpr int kLeft = 100;
constexpr int kRight = 101;
int const kFootDefault[] = {-3, -2, -1};
char const* const kFootDefaultName[] = {"PLAY/STOP    ", "LAST LOC     ", "PUNCH IN/OUT "};

}  // namespace

void KeyAssignDialog::AddFields() {
  if (mmc != 0) {
    AddField(new StaticField(0, 0, 0, "ASSIGN MMC LOC  "));
    AddField(new StaticField(0, 0, 1, "xx:             "));
    // Shown in hexadecimal, 08 to 0F.
    number = new NumericField(1, 0, 1, 2, 8, 8, 15, 0x12, 0);
    function = new ValueField(2, 3, 1, 13,
                              "&MACRO 8&MACRO 7&MACRO 6&MACRO 5&MACRO 4&MACRO 3&MACRO 2&MACRO "
                              "1&GOTO PREV LOC&GOTO NEXT LOC&GOTO SYNC MRK",
                              10, 1);
  } else {
    AddField(new StaticField(0, 0, 0, "ASSIGN FT-SWITCH"));
    AddField(new StaticField(0, 0, 1, "x:              "));
    number = new NumericField(1, 0, 1, 1, 1, 1, 3, 2, 0);
    function = new ValueField(
        2, 3, 1, 13, "&MACRO 8&MACRO 7&MACRO 6&MACRO 5&MACRO 4&MACRO 3&MACRO 2&MACRO 1&DEFAULT", 8,
        1);
  }
  AddField(number);
  AddField(function);
  number->FuncPtr(static_cast<FieldCallback>(&KeyAssignDialog::ShowEntry));
  function->FuncPtr(static_cast<FieldCallback>(&KeyAssignDialog::SetButtonFunction));
}

void KeyAssignDialog::Initialize() {
  FieldDialog::Initialize();
  for (int i = 0; i < Entries(); i++)
    working[i] = mmc != 0 ? P()->MMCLocateAssign(i) : P()->FootSwitchAssign(i);
  ShowEntry(FirstNumber());
}

void KeyAssignDialog::ShowEntry(int n) {
  int const entry = n - FirstNumber();
  if (entry < 0 || entry >= Entries()) return;
  int const code = working[entry];
  int option = mmc != 0 ? 10 : 8;
  if (code >= kMacro1 && code <= kMacro8)
    option = kMacro8 - code;
  else if (mmc != 0 && code == kLeft)
    option = 8;
  else if (mmc != 0 && code == kRight)
    option = 9;
  // Reports back: the entry holds its option's code from now on.
  function->SetValue(option);
}

void KeyAssignDialog::SetButtonFunction(int option) {
  int const entry = static_cast<int>(number->Value()) - FirstNumber();
  if (entry < 0 || entry >= Entries()) return;
  int code = 0;
  if (option >= 0 && option <= 7)
    code = kMacro8 - option;
  else if (mmc != 0 && option == 8)
    code = kLeft;
  else if (mmc != 0 && option == 9)
    code = kRight;
  working[entry] = code;
  if (mmc == 0 && option == 8) WriteAt(3, 1, kFootDefaultName[entry]);
}

int KeyAssignDialog::Accept() {
  for (int i = 0; i < Entries(); i++) {
    if (mmc != 0)
      P()->MMCLocateAssign(i, working[i]);
    else
      P()->FootSwitchAssign(i, working[i] == 0 ? kFootDefault[i] : working[i]);
  }
  Dirty(4);
  return Complete();
}

// ---- settings read at start-up ---------------------------------------------------

namespace {

int StartupSetting(char const* key) {
  TPreferences prefs(MORVU_PREFS_FILE);
  prefs.ReadOnly();
  int32 value = 0;
  if (prefs.InitCheck() != B_OK || prefs.FindInt32(key, &value) != B_OK) return 0;
  return value;
}

}  // namespace

char* GraphicsResModeDialog::FormatString() {
  static char text[] = "SELECT RES:\n&800x600 &1024x768";
  return text;
}

int GraphicsResModeDialog::InitialValue() { return StartupSetting("graphics_resolution"); }

int GraphicsResModeDialog::Accept() {
  if (Value() == MORVU_grafixResolution) return Complete();
  MORVU_StoreStartupSetting("graphics_resolution", Value());
  return Message("REBOOT TO CHANGE", "MORVUVIEW RES", 1);
}

char* RemotePortConfigureDialog::FormatString() {
  static char text[] = "REMOTE PORT:\n&COM1 &COM2 &BOTH";
  return text;
}

int RemotePortConfigureDialog::InitialValue() { return StartupSetting("remote_port_mode"); }

int RemotePortConfigureDialog::Accept() {
  if (Value() == MORVU_remoteCommPort) return Complete();
  MORVU_StoreStartupSetting("remote_port_mode", Value());
  MORVU_remoteCommPort = Value();
  return Message("REBOOT TO CHANGE", "REMOTE PORT", 1);
}

char* RecordRecoveryEnabledDialog::FormatString() {
  static char text[] = "RECORD RECOVERY\n&DISABLED &ENABLED";
  return text;
}

int RecordRecoveryEnabledDialog::InitialValue() { return MORVU_useCFTFlag != 0 ? 1 : 0; }

int RecordRecoveryEnabledDialog::Accept() {
  if (Value() == (MORVU_useCFTFlag != 0 ? 1 : 0)) return Complete();
  {
    TPreferences prefs(MORVU_PREFS_FILE);
    if (Value() == 1) {
      prefs.SetInt32("record_recovery_mode", 1);
      P()->RecoveryWarningEnabledFlag(1);
      Dirty(4);
      Printf("CFT: Record recovery enabled\n");
    } else {
      prefs.SetInt32("record_recovery_mode", 0);
      Printf("CFT: Record recovery disabled\n");
    }
  }
  RunMessageDialog("SHUTDOWN TO", "ENABLE CHANGES");
  if (theDialogManager != nullptr) {
    MAINDIAL_PushScreen(MainScreen::kShutdown, {});
    theDialogManager->ProcessDialog();
  }
  return Complete();
}

char* DVDBurnModeDialog::FormatString() {
  static char text[] = "DVD BURN MODE:\n  &NORMAL  &SAFE  ";
  return text;
}

int DVDBurnModeDialog::InitialValue() { return P()->DVDBurnMode() != 0 ? 1 : 0; }

int DVDBurnModeDialog::Accept() {
  if (Value() == P()->DVDBurnMode()) return Complete();
  P()->DVDBurnMode(Value());
  Dirty(4);
  theController->SaveState(0);
  if (theFileSystem != nullptr) theFileSystem->ATAPIDriverSettings(P()->DVDBurnMode());
  RTXSystem::SyncCommand();
  RunMessageDialog("REBOOT TO ENABLE",
                   P()->DVDBurnMode() != 0 ? " DVD SAFE MODE  " : "DVD NORMAL MODE");
  return Complete();
}

// ---- new projects and the factory reset -----------------------------------------

char* DefaultSettingsDialog::FormatString() {
  static char text[] = "NEW PROJ SETTNGS\n &TEMPLATE   &ASK ";
  return text;
}

int DefaultSettingsDialog::InitialValue() { return P()->SettingsAsk() != 0 ? 1 : 0; }

int DefaultSettingsDialog::Accept() {
  int const ask = Value() == 1 ? 1 : 0;
  if (P()->SettingsAsk() != ask) {
    // Each switch starts again from the built-in settings.
    P()->NewProjectTemplate(::Prefs::kDefaultSettings);
    P()->SettingsAsk(ask);
    Dirty(4);
  }
  if (ask == 1) return Complete();
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* explorer = Template_OpenFolder("Project Templates", nullptr, &list);
  if (explorer == nullptr) return Complete();
  list = Template_ProjectList(explorer, true);
  if (list == nullptr) return Complete();
  theDialogManager->PushDialog(
      new SelectProjectTemplatePreferenceDialog(*list, explorer, PopLevels() + 1));
  return Continue();
}

void SelectProjectTemplatePreferenceDialog::AddFields() {
  if (DirErr() != 0) {
    AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
    AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
    return;
  }
  AddField(new StaticField(0, 0, 0, "SELECT TEMPLATE:"));
  nameField = new ScrollingStaticField(1, 0, 1, 16, ".               ", 0);
  AddField(nameField);
}

void SelectProjectTemplatePreferenceDialog::Initialize() {
  SelectFileDialog::Initialize();
  if (DirErr() != 0) return;
  if (explorer->SelectFile(P()->NewProjectTemplate(), MoDirExplorer::kAnyKind) != 0)
    explorer->SelectFirstFile(MoDirExplorer::kAnyKind);
  UpdateSelectionName(-1);
}

int SelectProjectTemplatePreferenceDialog::Accept() {
  if (DirErr() != 0) return Cancel();
  char* converted = nullptr;
  char* current = nullptr;
  explorer->GetConvertedName(converted);
  explorer->GetCurrentDirPath(current);
  std::string const name = converted != nullptr ? converted : "";
  std::string const dir = current != nullptr ? current : "";
  Printf("SelectProjectTemplatePreferenceDialog::Accept()  Selected:%s   CurrentDir:%s\n",
         name.c_str(), dir.c_str());
  char path[3 * FileSystem::kPathSize];
  std::snprintf(path, sizeof path, "%X:%s/%s", static_cast<unsigned>(explorer->DeviceID()),
                dir.c_str(), name.c_str());
  // The check looks into the folder itself, not at the list.
  explorer->TraverseList(false);
  if (theController->IsValidProjectTemplate(path)) {
    P()->NewProjectTemplate(name.c_str());
    Dirty(4);
    return Complete();
  }
  Template_ProjectList(explorer, false);
  theDialogManager->PushDialog(new MessageDialog("INVALID TEMPLATE", "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
  UpdateSelectionName(-1);
  return Continue();
}

FactorySettingsDialog::~FactorySettingsDialog() { delete[] selection; }

void FactorySettingsDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "RESET ALL PREFS"));
  AddField(new StaticField(0, 0, 1, "PROCEED?"));
  answer = new ValueField(1, 9, 1, 3, "&NO&YES", 0, 1);
  AddField(answer);
}

char* FactorySettingsDialog::Selection() {
  delete[] selection;
  selection = answer != nullptr ? answer->Selection() : nullptr;
  return selection;
}

int FactorySettingsDialog::Accept() {
  if (answer->Value() != 1) return Complete();
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0)
    return Message("  CAN'T RESET  ", " WHILE MOUNTED ", 1);
  {
    BlinkOpBlock busy(this, "   RESETTING    ");
    Printf("Reset prefs to factory settings\n");
    theController->ResetPrefs();
  }
  return Message("  PREFS RESET   ", "PRESS ANY BUTTON", 1);
}

// ---- the clock ------------------------------------------------------------------

namespace {

int const kDaysPerMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
constexpr int kHoldOffTicks = 40;

}  // namespace

void SetClockDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "DATE:YYYY-Mmm-DD"));
  AddField(new StaticField(0, 0, 1, "TIME:   HH:MM:SS"));
  year = new NumericField(1, 5, 0, 4, 1980, 1980, 2099, 2, 0);
  month = new ValueField(2, 10, 0, 3, "&Jan&Feb&Mar&Apr&May&Jun&Jul&Aug&Sep&Oct&Nov&Dec", 0, 1);
  day = new NumericField(3, 14, 0, 2, 1, 1, 31, 2, 0);
  hour = new NumericField(4, 8, 1, 2, 0, 0, 23, 2, 0);
  minute = new NumericField(5, 11, 1, 2, 0, 0, 59, 2, 0);
  second = new NumericField(6, 14, 1, 2, 0, 0, 59, 2, 0);
  AddField(year);
  AddField(month);
  AddField(day);
  AddField(hour);
  AddField(minute);
  AddField(second);
  year->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetYear));
  month->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetMonth));
  day->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetDay));
  hour->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetHour));
  minute->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetMinute));
  second->FuncPtr(static_cast<FieldCallback>(&SetClockDialog::SetSecond));
}

void SetClockDialog::Initialize() {
  FieldDialog::Initialize();
  edit = tm{};
  RTXTime::GetCurrentTime(&opening);
  lastFocus = nullptr;
  Tick();  // every field differs from the cleared time: all are loaded
  SetField(1);
}

int SetClockDialog::Tick() {
  busy = 1;
  if (CurField() != lastFocus) {
    lastFocus = CurField();
    holdOff = 0;
  }
  if (holdOff > 0) holdOff--;
  tm now{};
  RTXTime::GetCurrentTime(&now);
  if (holdOff == 0 && year != nullptr) {
    if (now.tm_year != edit.tm_year) {
      year->SetValue(now.tm_year + 1900);
      SetMaxDay();
    }
    if (now.tm_mon != edit.tm_mon) {
      month->SetValue(now.tm_mon);
      month->Show();
      SetMaxDay();
    }
    if (now.tm_mday != edit.tm_mday) day->SetValue(now.tm_mday);
    if (now.tm_hour != edit.tm_hour) hour->SetValue(now.tm_hour);
    if (now.tm_min != edit.tm_min) minute->SetValue(now.tm_min);
    if (now.tm_sec != edit.tm_sec) second->SetValue(now.tm_sec);
    ShowCursor();
  }
  edit = now;
  busy = 0;
  return Dialog::Tick();
}

void SetClockDialog::SetYear(int v) {
  if (busy != 0) return;
  edit.tm_year = v - 1900;
  SetMaxDay();
  UpdateClock();
}

void SetClockDialog::SetMonth(int v) {
  if (busy != 0) return;
  edit.tm_mon = v;
  SetMaxDay();
  UpdateClock();
}

#define MORVU_CLOCK_SETTER(Name, member) \
  void SetClockDialog::Name(int v) {     \
    if (busy != 0) return;               \
    edit.member = v;                     \
    UpdateClock();                       \
  }
MORVU_CLOCK_SETTER(SetDay, tm_mday)
MORVU_CLOCK_SETTER(SetHour, tm_hour)
MORVU_CLOCK_SETTER(SetMinute, tm_min)
MORVU_CLOCK_SETTER(SetSecond, tm_sec)
#undef MORVU_CLOCK_SETTER

void SetClockDialog::UpdateClock() {
  holdOff = kHoldOffTicks;
  // The recorder's own clock: the host's stays as it is.
  RTXTime::SetCurrentTime(&edit);
  tm normal = edit;
  normal.tm_isdst = -1;
  if (mktime(&normal) != static_cast<time_t>(-1)) edit = normal;
  auto const u = [](int v) { return static_cast<unsigned long>(static_cast<unsigned>(v)); };
  TellLink(0x30, u(edit.tm_sec) + (u(edit.tm_min) << 8) + (u(edit.tm_hour) << 16) +
                     (u(edit.tm_isdst) << 24));
  TellLink(0x31, u(edit.tm_wday) + (u(edit.tm_mday) << 8) + (u(edit.tm_yday) << 16));
  TellLink(0x32, u(edit.tm_mon) + (u(edit.tm_year) << 8));
}

void SetClockDialog::SetMaxDay() {
  if (month == nullptr || year == nullptr || day == nullptr) return;
  int const m = std::clamp(month->Value(), 0, 11);
  long const y = year->Value();
  int days = kDaysPerMonth[m];
  if (m == 1 && y % 4 == 0 && (y % 400 == 0 || y % 100 != 0)) days = 29;
  day->Maximum(days);
  day->SetValue(std::min(day->Value(), static_cast<long>(days)));
}

int SetClockDialog::Cancel() {
  edit = opening;
  UpdateClock();
  return Dialog::Cancel();
}

// ---- file names of exported files ------------------------------------------------

namespace {

// The presets in the order of the list, with the value each stores.
char const kPresetNames[] =
    "&TRK-REGION (DOS)&PROJ-TRK-REGION&TRK-REGION-PROJ&TRK-REGION-NAME&TRK-PROJ-STAMP&TRK-NAME-"
    "STAMP";
int const kPresetValue[6] = {0, 5, 4, 3, 2, 1};

}  // namespace

char* FileNameOptionDialog::FormatString() {
  static char text[] = "FILE NAME FORMAT\n &PRESET  &CUSTOM";
  return text;
}

int FileNameOptionDialog::InitialValue() { return P()->FileNameOption() != 0 ? 1 : 0; }

int FileNameOptionDialog::Accept() {
  P()->FileNameOption(Value());
  Dirty(4);
  if (Value() == 1)
    theDialogManager->PushDialog(new FileNameTemplateMenuDialog(PopLevels() + 1));
  else
    theDialogManager->PushDialog(new FileNamePresetDialog(PopLevels() + 1));
  return Continue();
}

void FileNamePresetDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FILE NAME FORMAT"));
  int shown = 5;
  for (int o = 0; o < 6; o++)
    if (kPresetValue[o] == P()->FileNameFormat()) shown = o;
  preset = new ValueField(1, 0, 1, 16, kPresetNames, shown, 1);
  AddField(preset);
}

int FileNamePresetDialog::Accept() {
  P()->FileNameFormat(kPresetValue[std::clamp(preset->Value(), 0, 5)]);
  Dirty(4);
  return Complete();
}

void FileNameTemplateMenuDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CUSTOM FORMAT:"));
  operation = new ValueField(1, 0, 1, 16,
                             "&DELETE TEMPLATE&EDIT TEMPLATE&EXPORT TEMPLATE&IMPORT TEMPLATE&MAKE "
                             "TEMPLATE&SELECT TEMPLATE",
                             5, 1);
  AddField(operation);
}

int FileNameTemplateMenuDialog::Accept() {
  int const pop = PopLevels() + 1;
  int const chosen = operation->Value();
  // Every choice starts on the folder with the preferred template selected
  // (the maker offers its name).
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* explorer =
      Template_OpenFolder("File Name Templates", P()->FileNameTemplate(), &list);
  if (chosen == 4) {
    FileNameTemplate* working = Template_Working();
    if (working == nullptr) return Message("CANT FIND VOLUME", "PRESS ANY BUTTON", 0);
    working->Reset();
    theDialogManager->PushDialog(new MakeFileNameTemplateDialog(pop));
    return Continue();
  }
  if (chosen == 1 || chosen == 5) {
    if (list == nullptr) return Message(" CAN'T FIND DIR ", "PRESS ANY BUTTON", 0);
    if (chosen == 5 && Template_Count(list) == 0)
      return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 0);
    if (chosen == 1)
      theDialogManager->PushDialog(new EditFileNameTemplateDialog(*list, explorer, pop));
    else
      theDialogManager->PushDialog(new SelectFileNameTemplateDialog(*list, explorer, pop));
    return Continue();
  }
  if (chosen == 2) {
    // Without the folder there is no cursor either: the screen says so.
    static CDList<CFileManagementData> none;
    theDialogManager->PushDialog(new ExportTemplatesDialog(list != nullptr ? *list : none, explorer,
                                                           MoDirExplorer::kFileKind, pop));
    return Continue();
  }
  if (chosen == 3) {
    theDialogManager->PushDialog(new ImportFileNameTemplatesFromDialog(pop));
    return Continue();
  }
  // DELETE TEMPLATE: every mark cleared, the delete list empty.
  if (explorer == nullptr || list == nullptr ||
      explorer->SelectFirstFile(MoDirExplorer::kFileKind) != 0)
    return Message(" NO FILES FOUND ", "PRESS ANY BUTTON", 1);
  theFileSystem->SetEntryOperation(list, 0, 0);
  theFileSystem->DelEntry(theFileSystem->FileDeleteList(), "", 1);
  theDialogManager->PushDialog(
      new DeleteSelectedTemplatesDialog(*list, explorer, MoDirExplorer::kFileKind, pop));
  return Continue();
}

// ---- macro key files ------------------------------------------------------------

char* LoadSaveMacroDialog::FormatString() {
  static char text[] = "MACRO KEYS:\n&LOAD &SAVE &DELETE";
  return text;
}

int LoadSaveMacroDialog::Accept() {
  bool refused = false;
  if (theMacroManager != nullptr && theMacroManager->IsMacroRecording() != 0) {
    Message("CAN'T CONTINUE", "MACRO RECORDING", 1);
    refused = true;
  }
  if (theMacroManager != nullptr && theMacroManager->IsMacroPlaying() != 0) {
    Message("CAN'T CONTINUE", "MACRO PLAYING", 1);
    refused = true;
  }
  if (!refused) {
    int const levels = PopLevels() + 1;
    Dialog* next = Value() == 0   ? static_cast<Dialog*>(new SelectMacroLoadDialog(levels))
                   : Value() == 1 ? static_cast<Dialog*>(new SelectMacroSaveDialog(levels))
                                  : static_cast<Dialog*>(new SelectMacroDeleteDialog(levels));
    theDialogManager->PushDialog(next);
  }
  return Continue();
}

// ---- mixer automation files ------------------------------------------------------

namespace {

constexpr int kFloppy = 10;
char const* const kMixerFiles[6] = {"AUTO", "CUE", "DYLIB", "EQLIB", "SNAP", "SYSF"};

std::string FloppyPath(FileVolume* floppy, char const* base) {
  char path[256];
  std::snprintf(path, sizeof path, "A:%s/%s.%s", floppy->FloppyMountPoint(), base, "DAT");
  return path;
}

std::string ProjectPath(FileVolume* save, char const* base) {
  char path[256];
  std::snprintf(path, sizeof path, "%c:\\MIXER\\%s_%02d.%s",
                FileSystem::VolumeToLetter(save->VolumeID()), base, P()->CurProject(), "DAT");
  return path;
}

// The volume's own form of a drive-letter path: what follows "X:".
char const* OnVolume(std::string const& path) { return path.c_str() + 2; }

}  // namespace

char* MixAutomationDialog::FormatString() {
  static char text[] = "MIX AUTOMATION:\n&DMXR100";
  return text;
}

int MixAutomationDialog::Accept() {
  theDialogManager->PushDialog(new SelectMixerDialog(PopLevels() + 1));
  return Continue();
}

char* SelectMixerDialog::FormatString() {
  static char text[] = "COPY FILES TO\n &PROJECT  &FLOPPY ";
  return text;
}

bool SelectMixerDialog::MountFloppy(FileVolume* floppy) {
  if (floppy == nullptr) return false;
  for (int attempt = 0; attempt < 3; attempt++) {
    int status;
    {
      BlinkOpBlock busy(this, " MOUNTING DISK  ");
      status = floppy->Mount(0);
    }
    if (status == 0) return true;
    if (attempt < 2 && Confirm("INSERT FLOPPY", 1, "NO", "YES") != 1) return false;
  }
  return false;
}

int SelectMixerDialog::Accept() {
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save == nullptr || theFileSystem == nullptr) {
    Printf("No save volume\n");
    return Continue();
  }
  theFileSystem->UnmountFloppyExplr();
  FileVolume* floppy = theFileSystem->Volume(kFloppy);
  if (floppy != nullptr && floppy->Unmount(1) != 0) return Continue();
  bool failed = false;
  char const* const mixer = "\\MIXER";
  if (Value() == 0) {
    // From the floppy into the project: every file is tried, the latest status stands.
    int status = 0;
    if (!save->IsFile(mixer, 32)) {
      if (save->CreateDir(mixer, 32, false) == 0) {
        Printf("The directory %s was created\n", mixer);
      } else {
        Printf("The directory %s could not be opened or created\n", mixer);
        Message("MIXER DIRECTORY ", "NOT CREATED     ", 0);
        failed = true;
      }
    }
    if (!failed) failed = !MountFloppy(floppy);
    bool asked = false;
    for (int i = 0; i < 6 && !failed; i++) {
      std::string const project = ProjectPath(save, kMixerFiles[i]);
      if (!save->IsFile(OnVolume(project), 0)) continue;
      if (!asked) {
        asked = true;
        if (Confirm("ERASE OLD FILES?", 0, "NO", "YES") != 1) {
          failed = true;
          break;
        }
      }
      status = theFileSystem->RemoveFile(project.c_str());
    }
    if (!failed) {
      {
        BlinkOpBlock busy(this, " COPYING FILES  ");
        for (char const* base : kMixerFiles) {
          std::string const from = FloppyPath(floppy, base);
          if (!floppy->IsFile(OnVolume(from), 0)) continue;
          status = theFileSystem->CopyFile(ProjectPath(save, base).c_str(), from.c_str(), true,
                                           false, nullptr);
        }
      }
      if (floppy->IsMounted()) floppy->Unmount(1);
      failed = status != 0;
    }
    if (failed) return Message("ERROR:AUTOMATION", "COPY ABORTED", 1);
    return Message("AUTOMATION FILES", "COPIED TO PROJ", 1);
  }
  // From the project onto the floppy: the first failure ends it.
  if (save->IsFile(mixer, 32)) failed = !MountFloppy(floppy);
  bool asked = false;
  for (int i = 0; i < 6 && !failed && floppy != nullptr && floppy->IsMounted(); i++) {
    std::string const project = ProjectPath(save, kMixerFiles[i]);
    std::string const onFloppy = FloppyPath(floppy, kMixerFiles[i]);
    if (!save->IsFile(OnVolume(project), 0) || !floppy->IsFile(OnVolume(onFloppy), 0)) continue;
    if (!asked) {
      asked = true;
      if (Confirm("ERASE OLD FILES?", 0, "NO", "YES") != 1) {
        failed = true;
        break;
      }
    }
    if (theFileSystem->RemoveFile(onFloppy.c_str()) != 0) failed = true;
  }
  if (!failed && floppy != nullptr && floppy->IsMounted()) {
    {
      BlinkOpBlock busy(this, " COPYING FILES  ");
      for (int i = 0; i < 6 && !failed; i++) {
        std::string const project = ProjectPath(save, kMixerFiles[i]);
        if (!save->IsFile(OnVolume(project), 0)) continue;
        if (theFileSystem->CopyFile(FloppyPath(floppy, kMixerFiles[i]).c_str(), project.c_str(),
                                    true, false, nullptr) != 0)
          failed = true;
      }
    }
    if (!failed && floppy->Unmount(1) != 0) failed = true;
  }
  if (failed) return Message("ERROR:AUTOMATION", "COPY ABORTED", 1);
  return Message("AUTOMATION FILES", "COPIED TO FLOPPY", 1);
}
