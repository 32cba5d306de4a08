// The preference screens: one-screen choices, numbers, lists of texts and times, the analog
// reference levels and the sync-mark trigger.
#include "dialog/settings/PrefsDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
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

// Shows the preference screens and stores what is accepted. Most screens are a table row holding
// the text, a function that turns the stored value into an option or number, and one that stores
// the answer; shared dialog classes run these rows. Changes are marked through Dirty, with mask 4
// for preferences and 1 for the current song, and Pref also forwards values that the slaves share.
// The analog level and sync-mark screens form chains in which an Accept pushes the next dialog
// with one more pop level.
void Dirty(unsigned mask) { theController->DirtyState(mask); }

// Stores, forwards when the slaves share it, marks the preferences.
void Pref(void (::Prefs::*set)(int), int value, int link = 0) {
  (P()->*set)(value);
  // Sent as the 32-bit value: -1 has every bit set.
  if (link != 0) TellLink(link, static_cast<uint32_t>(value));
  // Marked without comparing old and new, so accepting an unchanged value marks the preferences
  // too.
  Dirty(4);
}

using Row = PrefsChoiceDialog::Row;

// Hands the stored value on as the option index without mapping or clamping it, so it suits only
// preferences whose stored values are the option numbers themselves.
int Idx(int value) { return value; }

// Option and stored value run in opposite directions: SECONDS is option 0 but stores 1, and FRAMES
// is option 1 but stores 0.
Row const kDefaultField{"DEF SMPTE FIELD:\n &SECONDS &FRAMES",
                        [] { return P()->DefaultField() != 0 ? 0 : 1; },
                        [](int o) { Pref(&::Prefs::DefaultField, o == 0 ? 1 : 0, 0x29); }};
Row const kShowSubframes{"SHOW SUBFRAMES:\n&DISABLED &ENABLED", [] { return P()->ShowSubframes(); },
                         [](int o) { Pref(&::Prefs::ShowSubframes, o, 0x2a); }};
// Only a stored 1 is shown as YES; any other value appears as NO. Several rows below test for 1 in
// the same way.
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
                       // Choosing either clock clears this flag in the graphics, while OFF leaves
                       // it alone. The graphics object may be absent.
                       if (o != 0 && theGrafix != nullptr) theGrafix->ClockDisplayOnFlag(0);
                     }};
Row const kSuperReclaim{"AUTO RECLAIM:\n&DISABLED &ENABLED",
                        [] { return Idx(P()->SuperReclaimFlag()); },
                        [](int o) {
                          // Set through the controller instead of Pref, so the preferences have to
                          // be marked here, and nothing is sent over the link.
                          theController->SuperReclaimFlag(o);
                          Dirty(4);
                        }};
Row const kWriteVerify{"RECORD VERIFY:\n&DISABLED &ENABLED",
                       [] { return Idx(P()->WriteVerifyFlag()); },
                       [](int o) {
                         // Goes through the controller as auto reclaim does, with the mark made
                         // separately.
                         theController->WriteVerifyFlag(o);
                         Dirty(4);
                       }};
Row const kMorvuLinkCable{"TERMINATE LINK\nDB9: &IN &OUT &NONE", [] { return 2; }, [](int) {}};
Row const kParallelMode{"PARALLEL MODE:\n&OFF &FILM &MULTI",
                        [] {
                          // The stored values are not in screen order: 0 is FILM, 1 is MULTI, and
                          // everything else shows as OFF.
                          int const v = P()->ParallelMode();
                          return v == 0 ? 1 : v == 1 ? 2 : 0;
                        },
                        [](int o) {
                          // The inverse of the mapping above: OFF stores 2, FILM stores 0 and
                          // MULTI stores 1. Both mappings must change together.
                          Pref(&::Prefs::ParallelMode, o == 1 ? 0 : o == 2 ? 1 : 2);
                        }};
Row const kMonitorMode{"INPUT MODE:\n&FILM &MULTI-TRACK", [] { return Idx(P()->MonitorMode()); },
                       [](int o) { Pref(&::Prefs::MonitorMode, o); }};
Row const kSyncFrames{"T/C THRESHOLD:\n&LOW &MEDIUM &HIGH",
                      [] {
                        int const v = P()->SyncFrames();
                        // A stored 0 is shown as MEDIUM, the same as 10.
                        if (v == 0 || v == 10) return 1;
                        // Values between the three settings still find an option: 12 shows as HIGH
                        // and 8 as LOW.
                        return v > 10 ? 2 : 0;
                      },
                      [](int o) {
                        // LOW, MEDIUM and HIGH store 6, 10 and 14, which the function above maps
                        // back to the same options.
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
// The offset carries whole feet above the low 16 bits: 15 * 65536 is 0xF0000 and 12 * 65536 is
// 0xC0000. Any stored value other than 0xF0000 shows as 12:00.0.
Row const kDefaultFFOA{"DEF FFOA OFFSET:\n&12:00.0  &15:00.0",
                       [] { return P()->DefaultFFOAOffset() == 0xF0000 ? 1 : 0; },
                       [](int o) {
                         int const v = o == 1 ? 0xF0000 : 0xC0000;
                         P()->DefaultFFOAOffset(v);
                         // Song holds a default of its own, so both are set to keep them equal.
                         Song::DefaultFFOAOffset(v);
                         Dirty(4);
                       }};
Row const kFrameCalcMode{"FT/FR CALC MODE:\n&TIME    &DISTANCE",
                         [] { return Idx(P()->FrameCalcMode()); },
                         [](int o) {
                           // The mode is stored before the counters, locate points and displays
                           // are brought up to date, so that they can follow the new setting.
                           P()->FrameCalcMode(o);
                           theController->RecalcCounters();
                           theController->DefineLocatePoints();
                           theController->UpdateLCD();
                           if (theGrafix != nullptr) theGrafix->ChangePoints();
                           Dirty(4);
                         }};
// Belongs to the current song, not the preferences: it is read from the song, and mask 1 is
// marked.
Row const kEightBusMode{"8-BUS MODE:\n&DISABLED &ENABLED",
                        [] { return Idx(CurrentSong()->EightBusMode()); },
                        [](int o) {
                          CurrentSong()->EightBusMode(o);
                          // The audio driver gets the mode as read back from the song, not the
                          // option picked, so the two agree.
                          if (theAudio != nullptr)
                            theAudio->EightBusMode(CurrentSong()->EightBusMode());
                          Dirty(1);
                        }};
Row const kShowBackupSize{"SHOW SIZE\n&OFF &MBYTES &TIME",
                          [] {
                            // Only 1 and 2 are accepted as they are; any other stored value shows
                            // as OFF.
                            int const v = P()->ShowBackupSize();
                            return v == 1 || v == 2 ? v : 0;
                          },
                          [](int o) { Pref(&::Prefs::ShowBackupSize, o); }};
Row const kWriteVerifyDVD{"WRITE VERIFY\n&DISABLED &ENABLED",
                          [] { return Idx(P()->WriteVerifyDVDFlag()); },
                          [](int o) {
                            P()->WriteVerifyDVDFlag(o);
                            // The file code works from this global, so it is set along with the
                            // preference for the change to act at once.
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
                            // Only COMPACT at a sample rate above 48000 turns this light off; at
                            // exactly 48000, or with NORMAL, it is left alone.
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
// The code 0x39 makes Pref send this value over the link as well; rows without a code stay on this
// unit.
Row const kSoloZoomAudio{"ZOOM SOLO AUDIO:\n&DISABLED &ENABLED",
                         [] { return Idx(P()->SoloZoomAudio()); },
                         [](int o) { Pref(&::Prefs::SoloZoomAudio, o, 0x39); }};
Row const kScrollProjectLed{"SCROLL PROJ LED:\n &3X  &CONTINUOUS ",
                            [] { return Idx(P()->ScrollProjectLedFlag()); },
                            [](int o) { Pref(&::Prefs::ScrollProjectLedFlag, o, 0x3a); }};
Row const kMuteIOOnStop{
    "MUTE I/O ON STOP\n&DISABLED &ENABLED", [] { return Idx(P()->MuteIOOnStopFlag()); },
    [](int o) {
      // Stored before the re-arming below, so that it runs with the new setting in place.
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
                            // MAX is stored as 0, and any speed not listed above, such as 6, also
                            // shows as MAX.
                            default: return 4;
                          }
                        },
                        [](int o) {
                          // The inverse of the switch above, indexed by option: 8X is option 3 and
                          // stores 8.
                          static int const speed[] = {1, 2, 4, 8, 0};
                          // The clamp keeps the index inside the five entries.
                          Pref(&::Prefs::DVDBurnSpeed, speed[std::clamp(o, 0, 4)]);
                        }};
Row const kArrowKeyLocate{"ARROW KEY GOTO:\n&IN/OUT  &LOC LIST",
                          [] { return P()->ArrowKeyLocateFlag() != 0 ? 1 : 0; },
                          [](int o) { Pref(&::Prefs::ArrowKeyLocateFlag, o); }};
Row const kRecoveryWarning{"RECOVERY WARNING\n&DISABLED &ENABLED",
                           [] { return Idx(P()->RecoveryWarningEnabledFlag()); },
                           [](int o) { Pref(&::Prefs::RecoveryWarningEnabledFlag, o); }};
// The song's action is 0 for disabled, 1 for STOP and 2 for CUE NEXT. This screen offers only the
// last two, so a song still at 0 opens on CUE NEXT.
Row const kAutoLocateAction{"AT LOCATE POINT:\n&STOP   &CUE NEXT",
                            [] { return CurrentSong()->TheatreModeAction() == 1 ? 0 : 1; },
                            [](int o) {
                              // Option 0 stores 1 and option 1 stores 2; 0 is written only by
                              // AutoLocateModeDialog.
                              CurrentSong()->TheatreModeAction(static_cast<unsigned long>(o + 1));
                              Dirty(1);
                            }};

}  // namespace

// ---- the one-screen choices -------------------------------------------------------

MORVU_PREFS_CHOICE_BODY(DefaultFieldDialog, kDefaultField)
MORVU_PREFS_CHOICE_BODY(ShowSubframesDialog, kShowSubframes)
MORVU_PREFS_CHOICE_BODY(AutoMarkInOutDialog, kAutoMarkInOut)
MORVU_PREFS_CHOICE_BODY(ScreenSaverEffectsDialog, kScreenSaverEffects)
MORVU_PREFS_CHOICE_BODY(ScreenSaverImageDialog, kScreenSaverImage)
MORVU_PREFS_CHOICE_BODY(ClockModeDialog, kClockMode)
MORVU_PREFS_CHOICE_BODY(SuperReclaimDialog, kSuperReclaim)
MORVU_PREFS_CHOICE_BODY(WriteVerifyDialog, kWriteVerify)
MORVU_PREFS_CHOICE_BODY(MorvuLinkCableDialog, kMorvuLinkCable)
MORVU_PREFS_CHOICE_BODY(ParallelModeDialog, kParallelMode)
MORVU_PREFS_CHOICE_BODY(MonitorModeDialog, kMonitorMode)
MORVU_PREFS_CHOICE_BODY(SyncFramesDialog, kSyncFrames)
MORVU_PREFS_CHOICE_BODY(SonyChaseModeDialog, kSonyChaseMode)
MORVU_PREFS_CHOICE_BODY(SonyAutoChaseModeDialog, kSonyAutoChaseMode)
MORVU_PREFS_CHOICE_BODY(SonyEditPresetModeDialog, kSonyEditPresetMode)
MORVU_PREFS_CHOICE_BODY(SonyVarispeedModeDialog, kSonyVarispeedMode)
MORVU_PREFS_CHOICE_BODY(SonyShuttleZeroModeDialog, kSonyShuttleZeroMode)
MORVU_PREFS_CHOICE_BODY(SonyFakeSmpteOutCueDialog, kSonyFakeSmpteOutCue)
MORVU_PREFS_CHOICE_BODY(SonyFakeSmpteOutCueAndGoDialog, kSonyFakeSmpteOutCueAndGo)
MORVU_PREFS_CHOICE_BODY(DefaultFFOADialog, kDefaultFFOA)
MORVU_PREFS_CHOICE_BODY(FrameCalcModeDialog, kFrameCalcMode)
MORVU_PREFS_CHOICE_BODY(EightBusModeDialog, kEightBusMode)
MORVU_PREFS_CHOICE_BODY(ShowBackupSizeDialog, kShowBackupSize)
MORVU_PREFS_CHOICE_BODY(WriteVerifyDVDDialog, kWriteVerifyDVD)
MORVU_PREFS_CHOICE_BODY(ImportProjectStartTimeDialog, kImportProjectStartTime)
MORVU_PREFS_CHOICE_BODY(ExportFileFormatDialog, kExportFileFormat)
MORVU_PREFS_CHOICE_BODY(ResampleAudioQualityDialog, kResampleAudioQuality)
MORVU_PREFS_CHOICE_BODY(TrkArmGroupingDialog, kTrkArmGrouping)
MORVU_PREFS_CHOICE_BODY(DamselModeDialog, kDamselMode)
MORVU_PREFS_CHOICE_BODY(LimitWaveMemModeDialog, kLimitWaveMemMode)
MORVU_PREFS_CHOICE_BODY(AESFlagIgnoreDialog, kAESFlagIgnore)
MORVU_PREFS_CHOICE_BODY(ConvertOnUnmountDialog, kConvertOnUnmount)
MORVU_PREFS_CHOICE_BODY(SoloZoomAudioDialog, kSoloZoomAudio)
MORVU_PREFS_CHOICE_BODY(ScrollProjectLedDialog, kScrollProjectLed)
MORVU_PREFS_CHOICE_BODY(MuteIOOnStopDialog, kMuteIOOnStop)
MORVU_PREFS_CHOICE_BODY(DVDBurnSpeedDialog, kDVDBurnSpeed)
MORVU_PREFS_CHOICE_BODY(ArrowKeyLocateDialog, kArrowKeyLocate)
MORVU_PREFS_CHOICE_BODY(RecoveryWarningEnabledDialog, kRecoveryWarning)
MORVU_PREFS_CHOICE_BODY(AutoLocateActionDialog, kAutoLocateAction)

char* AutoLocateModeDialog::FormatString() {
  // A writable array because the return type is char*, and static so that the text outlives the
  // call.
  static char text[] = "STOP AT LOCATE:\n&DISABLED &ENABLED";
  return text;
}

// Either action, 1 or 2, counts as enabled.
int AutoLocateModeDialog::InitialValue() { return CurrentSong()->TheatreModeAction() != 0 ? 1 : 0; }

int AutoLocateModeDialog::Accept() {
  if (Value() == 1) {
    // ENABLED stores nothing yet. The action dialog writes the value, so leaving that dialog
    // without accepting keeps the song's old action.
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

// Stores through Pref and returns 0, the result that lets PrefsNumberDialog::Accept complete, so a
// row can return it directly.
int Stored(void (::Prefs::*set)(int), long v, int link) {
  Pref(set, static_cast<int>(v), link);
  return 0;
}

// The column and width, 2 and 3, place the number exactly over the "xxx" of the text; the two must
// be changed together. The range -1 to 999 fits the three places.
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
                         // The peaks now held were kept under the old time, so they are reset once
                         // the new one is stored.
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
// The minimum is 1, so a delay of zero cannot be entered.
Number const kSaveState{"SAVE STATE DELAY",
                        "   xx SECONDS",
                        3,
                        2,
                        1,
                        99,
                        2,
                        [] { return static_cast<long>(P()->SaveStateDelay()); },
                        [](Dialog*, long v) { return Stored(&::Prefs::SaveStateDelay, v, 0x28); }};
// A stored -1 is shown as 0, and an entered 0 is stored as -1 again. The slaves are sent the same
// converted value.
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
// Has no second text, because MidiIDDialog writes the rest of that row itself. The link code is 0,
// so the device ID stays with this unit.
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
                                  // Ten levels or fewer pass without a check. With 11, a unit of
                                  // exactly 16777216 bytes is still refused. The 1 returned keeps
                                  // the dialog open, and nothing has been stored at that point.
                                  if (v > 10 && Song::InstalledMemory() <= 16777216UL) {
                                    d->Message("ADD MORE MEMORY", "FOR LEVELS > 10", 1);
                                    return 1;
                                  }
                                  P()->UndoDimension(static_cast<int>(v));
                                  // Song's own default is set as well, so it does not lag behind
                                  // the preference.
                                  Song::DefaultUndoDimension(static_cast<int>(v));
                                  // 7 is 1 + 2 + 4, marking the song and the system record along
                                  // with the preferences.
                                  Dirty(7);
                                  return 0;
                                }};

}  // namespace

PrefsNumberDialog::PrefsNumberDialog(Row const& row, int popLevels)
    : FieldDialog(popLevels, 0, 0), row(row) {}

// The texts are added before the number, which lies over the placeholder characters of the second
// row.
void PrefsNumberDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, row.line0));
  if (row.line1 != nullptr) AddField(new StaticField(0, 0, 1, row.line1));
  // The value is read from the row here, when the fields are built, so the screen opens on the
  // setting in force.
  number = new NumericField(1, row.column, 1, row.width, row.initial(), row.minimum, row.maximum,
                            row.format, 0);
  AddField(number);
}

// Null until AddFields has created the number.
char* PrefsNumberDialog::Selection() { return number != nullptr ? number->Selection() : nullptr; }

int PrefsNumberDialog::Accept() {
  // A nonzero result means the row refused the value; the dialog then stays open for another
  // entry.
  if (row.accept(this, number->Value()) != 0) return Continue();
  return Complete();
}

// Defines only a constructor that binds the class to its row; all behaviour comes from
// PrefsNumberDialog. MidiIDDialog is written out below because it also overrides AddFields.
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
  // The base has to run first, since it creates the number used in the next two lines.
  PrefsNumberDialog::AddFields();
  // Registers ShowHex with the number field, so that the hexadecimal text can follow the value.
  number->FuncPtr(static_cast<FieldCallback>(&MidiIDDialog::ShowHex));
  // Called once by hand to draw the text for the opening value, before any change has been made.
  ShowHex(static_cast<int>(number->Value()));
}

void MidiIDDialog::ShowHex(int value) {
  char text[20];
  // Both forms come to 13 characters and fill columns 3 to 15, so the blanks wipe out "=ALL CALL"
  // when the value moves off 127. 127 gives "(7F)=ALL CALL" and 10 gives "(0A)".
  std::snprintf(text, sizeof text, value == 127 ? "(%02X)=ALL CALL" : "(%02X)         ",
                value & 0xFF);
  WriteAt(3, 1, text);
}

// ---- lists of texts --------------------------------------------------------------

namespace {

using List = PrefsListDialog::Row;

// The names are padded with blanks to the field's width of 10, so a short name covers all of a
// longer one.
List const kSonyID{"RS422 DEVICE ID ",
                   "TYPE: xxxxxxxxxx",
                   6,
                   10,
                   "&BVU-950   &APR-24    &DVR-1000  &MORVU     &MORVU 24  ",
                   [] {
                     int const v = P()->SonyID();
                     if (v >= 0 && v <= 2) return v;
                     // Two stored types, 3 and 4, share the fourth name. Accepting that name
                     // stores 3, so a 4 does not survive an accept.
                     if (v == 3 || v == 4) return 3;
                     // 5 is the last name; an unknown type falls back to the first.
                     return v == 5 ? 4 : 0;
                   },
                   [](int o) {
                     // Indexed by option. It skips 4, so the last name stores 5.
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
                               // The stored rate is the list index itself; anything outside 0 to 5
                               // shows as the first entry, 24.
                               return v >= 0 && v <= 5 ? v : 0;
                             },
                             [](int o) {
                               P()->DefaultSmpteRate(o);
                               // Keeps Song's default rate equal to the preference.
                               Song::DefaultSmpteRate(o);
                               Dirty(4);
                             }};
// In the order of the list: the value each name stores.
int const kFillSilenceValue[] = {0, 1, 5, 4, 3, 2};
// Paired by position with the values above: "GAPS+BACK FILL" is entry 2 and stores 5. An entry
// added or moved in one array must be added or moved in the other.
char const* const kFillSilenceName[] = {
    "NO", "FRONT+GAPS+BACK", "GAPS+BACK FILL", "FRONT FILL+GAPS", "FILL GAPS ONLY", "ASK"};
// The options are null because the names are added one by one in FillSilenceDialog::AddFields. The
// field takes the whole row, 16 characters from column 0.
List const kFillSilence{
    "FILL SILENCE:",
    nullptr,
    0,
    16,
    nullptr,
    [] {
      int const v = P()->ExportFillSilenceFormat();
      // Searches for the stored value to get its place in the list: a stored 3 is found at 4,
      // "FILL GAPS ONLY".
      for (int o = 0; o < 6; o++)
        if (kFillSilenceValue[o] == v) return o;
      // A value that is not in the table shows as "NO".
      return 0;
    },
    [](int o) { Pref(&::Prefs::ExportFillSilenceFormat, kFillSilenceValue[std::clamp(o, 0, 5)]); }};

}  // namespace

PrefsListDialog::PrefsListDialog(Row const& row, int popLevels)
    : ValueChoiceDialog(popLevels, 0, 0), row(row) {}

void PrefsListDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, row.line0));
  if (row.line1 != nullptr) AddField(new StaticField(0, 0, 1, row.line1));
  // The row supplies the option to open on, already converted from the stored value to a list
  // index.
  choice = new ValueField(1, row.column, 1, row.width, row.options, row.initial(), 1);
  AddField(choice);
}

int PrefsListDialog::Accept() {
  // A list row cannot refuse, unlike a number row: whatever is selected is stored and the dialog
  // completes.
  row.accept(choice->Value());
  return Complete();
}

SonyIDDialog::SonyIDDialog(int popLevels) : PrefsListDialog(kSonyID, popLevels) {}
DefaultDolbyTimecodeRateDialog::DefaultDolbyTimecodeRateDialog(int popLevels)
    : PrefsListDialog(kDefaultDolbyRate, popLevels) {}
FillSilenceDialog::FillSilenceDialog(int popLevels) : PrefsListDialog(kFillSilence, popLevels) {}

void FillSilenceDialog::AddFields() {
  PrefsListDialog::AddFields();
  // This must be the value field that the base has just added, as the cast is not checked.
  auto* list = static_cast<ValueField*>(Field(1));
  int const shown = kFillSilence.initial();
  // The list is started afresh before the six names go in, in the order of the table.
  list->InitValues();
  for (char const* name : kFillSilenceName) list->AddValue(name);
  // The base set the selection while the field had no options, so it is set again now that the
  // names exist.
  list->Value(shown);
}

// ---- times --------------------------------------------------------------------

void StartTimeDialog::Initialize() {
  DisplayMode(0);  // the timecode counter
  SMPTEDialog::Initialize();
}

int StartTimeDialog::Accept() {
  // An impossible time keeps the dialog open, and nothing is stored.
  if (IsValidSMPTE() == 0) return Continue();
  // Only checks and hands over the time; where it is kept is decided by the StartTime setter, as
  // in DefaultStartTimeDialog.
  StartTime(GetSample());
  return Complete();
}

// The preference holds the time as packed counter fields, not as a sample. It is unpacked with the
// timecode counter, converted to a sample and then biased.
SampleNumber DefaultStartTimeDialog::StartTime() const {
  int fields[SampleCounter::kFields] = {};
  SampleCounter* counter = theController->SmpteCounter();
  counter->IntToValue(static_cast<int>(P()->DefaultStartMask()), fields);
  return counter->GetSample(fields, 0).Bias();
}

// Runs the getter's steps backwards: unbias, split into fields, pack. A change to one of the two
// needs the matching change in the other, or the time shown will drift from the time stored.
void DefaultStartTimeDialog::StartTime(SampleNumber time) {
  int fields[SampleCounter::kFields] = {};
  SampleCounter* counter = theController->SmpteCounter();
  counter->SetSample(time.Unbias(), fields, 0);
  // Passing through 32 unsigned bits stops a set top bit from being sign-extended where long has
  // 64 bits: 0x80000000 stays that and does not become 0xFFFFFFFF80000000.
  unsigned long const packed = static_cast<uint32_t>(counter->ValueToInt(fields));
  P()->DefaultStartMask(packed);
  // Song gets the same packed value as its own default.
  Song::DefaultStartMask(packed);
  Dirty(4);
}

void StartCountDialog::Initialize() {
  DisplayMode(2);  // feet and frames
  SMPTEDialog::Initialize();
}

SampleNumber StartCountDialog::InitialTime() {
  // The packed count is loaded into the dialog's own fields first; GetSample then works from those
  // fields.
  IntToValue(P()->StartCount());
  return GetSample();
}

int StartCountDialog::Accept() {
  if (IsValidSMPTE() == 0) return Continue();
  // Stored in the packed form that InitialTime unpacks, with no conversion to a sample in between.
  P()->StartCount(ValueToInt());
  Dirty(4);
  return Complete();
}

// ---- analog reference levels ----------------------------------------------------

char* AudioLevelDialog::FormatString() {
  // Static and writable for the same reason as the text in AutoLocateModeDialog.
  static char text[] = "REFERENCE TO:\n &0 dBFS  &+4 dBu";
  return text;
}

int AudioLevelDialog::Accept() {
  int const next = PopLevels() + 1;
  // Stores nothing itself. 0 dBFS leads to the maximum level screens and +4 dBu to the headroom
  // screens, input first in both cases.
  if (Value() == 0)
    theDialogManager->PushDialog(new AnalogInMaxDialog(next));
  else
    theDialogManager->PushDialog(new AnalogInHeadroomDialog(next));
  return Continue();
}

void AnalogLevelDialog::AddFields() {
  // One preference holds both settings, two bits each: input in bits 2 and 3, output in bits 4 and
  // 5. Accept must use the same shifts.
  int const shift = output != 0 ? 4 : 2;
  AddField(new StaticField(0, 0, 0, output != 0 ? "ANALOG OUT:" : "ANALOG IN:"));
  // Either text is 8 characters long, so the value begins at column 8.
  AddField(new StaticField(0, 0, 1, headroom != 0 ? "+4 dBu= " : "0 dBFS= "));
  // The names reach to the end of the row.
  level = new ValueField(
      1, 8, 1, 8,
      headroom != 0 ? "&-14 dBFS&-16 dBFS&-18 dBFS&-20 dBFS" : "&+18 dBu&+20 dBu&+22 dBu&+24 dBu",
      (P()->AudioLevel() >> shift) & 3, 1);
  // Both lists name the same four settings, so one index serves either reference: +18 dBu at 0
  // dBFS puts +4 dBu at 18 - 4 = 14 dB below, which is -14 dBFS.
  AddField(level);
}

int AnalogLevelDialog::Accept() {
  int const shift = output != 0 ? 4 : 2;
  int value = P()->AudioLevel();
  // Clears this setting's two bits and puts the new index there, leaving the rest alone. With 0x14
  // stored, picking output index 2 gives 0x04 | 0x20 = 0x24.
  value = (value & ~(3 << shift)) | ((level->Value() & 3) << shift);
  theController->AudioLevel(value);
  Dirty(4);
  // The output screen is the last of the chain; the input screen goes on to the output.
  if (output != 0) return Complete();
  int const next = PopLevels() + 1;
  // Stays with the reference chosen at the start, so input and output are entered in the same
  // terms.
  if (headroom != 0)
    theDialogManager->PushDialog(new AnalogOutHeadroomDialog(next));
  else
    theDialogManager->PushDialog(new AnalogOutMaxDialog(next));
  return Continue();
}

// ---- sync-mark trigger --------------------------------------------------------

namespace {

// Called while the dialog's base is being constructed, hence the check for a missing controller.
MultiTrackSelectDialog::Mask ValidTracks() {
  return theController != nullptr ? theController->ValidTracks() : MultiTrackSelectDialog::Mask();
}

MultiTrackSelectDialog::Mask TriggerTracks() {
  MultiTrackSelectDialog::Mask const valid = ValidTracks();
  if (theController == nullptr) return valid;
  MultiTrackSelectDialog::Mask const stored = P()->SyncMarkTriggerTracksPref();
  // A stored selection is cut down to the tracks that are valid now; if none was validly stored,
  // all valid tracks are offered.
  return stored.IsValid() ? stored & valid : valid;
}

// The flag means all tracks, while option 1 is TRACK ARM, so a flag of 0 gives 1. Without a
// controller the screen opens on ALL.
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
  // The controller is given the stored level here, before the level screen is accepted.
  theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
  if (Value() == 1) {
    // The picked tracks are stored only with TRACK ARM. ALL changes just the flag, so an earlier
    // selection is still there the next time.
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
  // The stored level is clamped to -80 to 0 before it is shown, so the field never opens outside
  // its own limits. Three places from column 5 cover the "xxx".
  level =
      new NumericField(1, 5, 1, 3, std::clamp(P()->SyncMarkTriggerLevel(), -80, 0), -80, 0, 2, 0);
  AddField(level);
}

char* SyncMarkTriggerLevelDialog::Selection() {
  // Null until AddFields has run.
  return level != nullptr ? level->Selection() : nullptr;
}

int SyncMarkTriggerLevelDialog::Accept() {
  theDialogManager->PushDialog(new SyncMarkTriggerModeDialog(PopLevels() + 1));
  // Stored first, because the next line reads the level back from the preferences to set the
  // controller.
  P()->SyncMarkTriggerLevel(static_cast<int>(level->Value()));
  theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
  Dirty(4);
  return Continue();
}

namespace {
// The last screen of the trigger chain. Only a stored 1 shows as THRESHOLD.
Row const kSyncMarkTriggerMode{"TRIGGER:    MODE\n &PEAK &THRESHOLD ",
                               [] { return P()->SyncMarkTriggerMode() == 1 ? 1 : 0; },
                               [](int o) {
                                 // The level is set again together with the mode, so the
                                 // controller has both from the preferences.
                                 theController->SetThresholdLevel(P()->SyncMarkTriggerLevel());
                                 int const mode = o == 1 ? 1 : 0;
                                 P()->SyncMarkTriggerMode(mode);
                                 // The controller keeps a mode of its own, so storing the
                                 // preference alone would not change it.
                                 theController->SetSyncMarkTriggerMode(mode);
                                 Dirty(4);
                               }};
}  // namespace

MORVU_PREFS_CHOICE_BODY(SyncMarkTriggerModeDialog, kSyncMarkTriggerMode)
