// Registers the edit, locate and project screens and menu entries with the dialog framework.
#include "dialog/edit/EditRegistry.h"

#include "Drivers/audio/Audio.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/edit/ProjectDialogs.h"
#include "dialog/edit/RecallLocDialog.h"
#include "dialog/edit/TimeEntryDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"

namespace {

// Only boards that jog faster than play speed have a rate to choose.
bool JogsFasterThanPlay() { return theAudio != nullptr && theAudio->MaxJogFactor() > 1; }

// The time screens start from the call's position.
template <class Screen>
Dialog* WithTime(ScreenCall const& c) {
  // The constructor of Screen must take the position first, then the mode and the pop level, in
  // that order. Each instantiation is an ordinary function, so it fits the same table slot as the
  // lambdas below. The new screen isn't kept here: whoever makes the call owns it.
  return new Screen(c.at, c.mode, c.popLevels);
}

// The screens the main dialog opens by name.
void RegisterEditScreens() {
  // The form of a row follows the screen's constructor. MakeScreen suits one that takes just the
  // pop level, such as UndoDialog, and MakeModeScreen one that takes a mode before it, such as
  // CutFromTracksDialog, where the mode becomes getData. Anything else has a lambda:
  // kCreateProject fixes its first argument at 1 whatever mode the call carries, and kModifyEdit
  // goes through a static function because ModifyEditDialog isn't a Dialog itself but picks one.
  // The table is static, so its rows stay valid after this function returns.
  static ScreenEntry const screens[] = {
      {MainScreen::kMarkLoc,
       [](ScreenCall const& c) -> Dialog* {
         // The key goes along because this screen stores its position when the key that opened it
         // is released. The mode serves as the target, so a call with mode 2 marks the out point
         // and one with mode 0 a numbered locate point.
         return new MarkLocDialog(c.key, c.mode, c.popLevels);
       }},
      {MainScreen::kRecallLoc,
       [](ScreenCall const& c) -> Dialog* {
         // The one row that passes the caller's title on; the mode comes before it, unlike in the
         // row above, where the key leads.
         return new RecallLocDialog(c.mode, c.title, c.popLevels);
       }},
      {MainScreen::kSoundMasterVariSpeed, MakeScreen<SoundMasterVariSpeedDialog>},
      {MainScreen::kVariSpeed,
       [](ScreenCall const& c) -> Dialog* { return NewVariSpeedDialog(c.popLevels); }},
      {MainScreen::kChangeLoc, MakeScreen<ChangeLocDialog>},
      {MainScreen::kUndo, MakeScreen<UndoDialog>},
      {MainScreen::kRedo, MakeScreen<RedoDialog>},
      {MainScreen::kModifyEdit,
       [](ScreenCall const& c) -> Dialog* { return ModifyEditDialog::NewDialog(c.popLevels); }},
      {MainScreen::kEraseFromTracks, MakeModeScreen<EraseFromTracksDialog>},
      {MainScreen::kSlide, MakeModeScreen<SlideDialog>},
      {MainScreen::kSlideFromTracks, MakeModeScreen<SlideFromTracksDialog>},
      {MainScreen::kLoopFromTracks, MakeModeScreen<LoopFromTracksDialog>},
      {MainScreen::kCutFromTracks, MakeModeScreen<CutFromTracksDialog>},
      {MainScreen::kCopyFromTracks, MakeModeScreen<CopyFromTracksDialog>},
      {MainScreen::kPasteToTracks, MakeModeScreen<PasteToTracksDialog>},
      {MainScreen::kMoveFromTracks, MakeModeScreen<MoveFromTracksDialog>},
      {MainScreen::kInsertFromTracks, MakeModeScreen<InsertFromTracksDialog>},
      {MainScreen::kGainFromTracks, MakeModeScreen<GainFromTracksDialog>},
      {MainScreen::kReverseClipboard, MakeScreen<ReverseClipboardDialog>},
      {MainScreen::kPrePost, MakeScreen<PrePostDialog>},
      {MainScreen::kLFOAMarker, MakeScreen<LFOAMarkerDialog>},
      {MainScreen::kEnterTime, MakeModeScreen<EnterTimeDialog>},
      {MainScreen::kAddTime, WithTime<AddTimeDialog>},
      {MainScreen::kSubtractTime, WithTime<SubtractTimeDialog>},
      {MainScreen::kTimeCalc, MakeScreen<TimeCalcDialog>},
      {MainScreen::kGotoProject, MakeModeScreen<GotoProjectDialog>},
      {MainScreen::kCreateProject,
       [](ScreenCall const& c) -> Dialog* { return new CreateProjectDialog(1, c.popLevels); }},
      {MainScreen::kCopyLocalProject, MakeScreen<CopyLocalProjectDialog>},
      {MainScreen::kDeleteProject, MakeScreen<DeleteProjectDialog>},
      {MainScreen::kNameProject, MakeScreen<NameProjectDialog>},
      {MainScreen::kProjNotesMenu, MakeScreen<ProjNotesMenuDialog>},
      {MainScreen::kDisplayMode, MakeScreen<DisplayModeDialog>},
      {MainScreen::kTrackName, MakeScreen<TrackNameDialog>},
      {MainScreen::kTrackSolo, MakeScreen<TrackSoloDialog>},
      {MainScreen::kMuteTracks, MakeScreen<MuteTracksDialog>},
      {MainScreen::kListen, MakeScreen<ListenDialog>},
      {MainScreen::kSlip, MakeScreen<SlipDialog>},
  };
  // The array goes over whole, with no count or end marker, so a new row needs no other change
  // here.
  MAINDIAL_RegisterScreens(screens);
}

// The edit, locate and project entries of the menus.
void AddEditMenuEntries() {
  using enum MenuListId;
  // Within one list each number is used once, and gaps occur: kProj goes from 1 to 3. The label
  // belongs to the row and not to the item class, so one class can serve two menus:
  // EraseAllMenuItem is "ERASE ALL AUDIO" in kDisk and "ERASE ALL DISKS" in kStationMain. The MAX
  // JOG RATE row spells out nullptr and kNone just to reach the last field, its condition. That
  // function is passed, not called, so filling the table doesn't touch theAudio; when it is
  // called, no audio object or a factor of 1 gives false and a factor of 2 gives true.
  static MenuEntry const entries[] = {
      {kDisk, 5, "ERASE ALL AUDIO", MakeMenuItem<EraseAllMenuItem>},
      {kFile, 5, "FLATTEN PROJECTS", MakeMenuItem<FlattenFileMenuItem>},
      {kProj, 1, "GOTO PROJECT", MakeMenuItem<GotoProjectMenuItem>},
      {kProj, 3, "COPY PROJECT", MakeMenuItem<CopyProjectMenuItem>},
      {kProj, 4, "DELETE PROJECT", MakeMenuItem<DeleteProjectMenuItem>},
      {kProj, 5, "NAME PROJECT", MakeMenuItem<NameProjectMenuItem>},
      {kProj, 6, "RENUMBER PROJECT", MakeMenuItem<RenumberProjectMenuItem>},
      {kProj, 7, "SAMPLE RATE", MakeMenuItem<ProjectSampleRateMenuItem>},
      {kProj, 8, "BIT RESOLUTION", MakeMenuItem<ProjectAudioFormatMenuItem>},
      {kProj, 11, "START TIME", MakeMenuItem<StartTimeMenuItem>},
      {kProj, 13, "DISPLAY MODE", MakeMenuItem<DisplayModeMenuItem>},
      {kProj, 14, "MIDI TEMPO MAP", MakeMenuItem<MidiTempoMapMenuItem>},
      {kProj, 16, "UNDO LEVEL", MakeMenuItem<UndoLevelsMenuItem>},
      {kProj, 18, "WAVE NOISE FLOOR", MakeMenuItem<ProjectWaveNoiseFloorMenuItem>},
      {kProj, 19, "NAME TRACK", MakeMenuItem<TrackNameMenuItem>},
      {kProj, 20, "RENUMBER LOCATES", MakeMenuItem<RenumberAllMenuItem>},
      {kProj, 21, "REBUILD WAVES", MakeMenuItem<RebuildWavesMenuItem>},
      {kProj, 23, "PROJECT NOTES", MakeMenuItem<ProjNotesMenuItem>},
      {kProjPrefs, 2, "NEW PROJ NUMBER", MakeMenuItem<NewProjectNumberMenuItem>},
      {kEdit, 1, "UNDO EDIT", MakeMenuItem<UndoMenuItem>},
      {kEdit, 2, "REDO EDIT", MakeMenuItem<RedoMenuItem>},
      {kEdit, 3, "MODIFY EDIT", MakeMenuItem<ModifyEditMenuItem>},
      {kEdit, 4, "CUT", MakeMenuItem<CutMenuItem>, &M_EditItems},
      {kEdit, 5, "COPY", MakeMenuItem<CopyMenuItem>, &M_EditItems},
      {kEdit, 6, "PASTE", MakeMenuItem<PasteMenuItem>, &M_EditItems},
      {kEdit, 7, "MOVE", MakeMenuItem<MoveMenuItem>, &M_EditItems},
      {kEdit, 8, "ERASE", MakeMenuItem<EraseMenuItem>, &M_EditItems},
      {kEdit, 9, "LOOP", MakeMenuItem<LoopMenuItem>, &M_EditItems},
      {kEdit, 10, "SLIDE", MakeMenuItem<SlideMenuItem>, &M_EditItems},
      {kEdit, 11, "INSERT SILENCE", MakeMenuItem<InsertMenuItem>, &M_EditItems},
      {kEdit, 12, "REVERSE", MakeMenuItem<ReverseMenuItem>, &M_EditItems},
      {kEdit, 13, "GAIN/FADE", MakeMenuItem<GainChangeMenuItem>, &M_EditItems},
      {kEdit, 14, "LISTEN", MakeMenuItem<ListenMenuItem>},
      {kEdit, 15, "EDIT XFADE TIME", MakeMenuItem<EditXfadeMenuItem>},
      {kEdit, 16, "REC XFADE TIME", MakeMenuItem<PunchXfadeMenuItem>},
      {kEdit, 17, "CROSSFADE TYPE", MakeMenuItem<XfadeTypeMenuItem>},
      {kEdit, 18, "MUTE TRACKS", MakeMenuItem<MuteMenuItem>},
      {kEdit, 19, "RECORD SAFE", MakeMenuItem<RecSafeMenuItem>},
      {kDiag, 6, "SET STARTUP PROJ", MakeMenuItem<ForceStartupProjectMenuItem>},
      {kExpert, 1, "DISABLE WAVES", MakeMenuItem<DisableWaveformsMenuItem>},
      {kExpert, 3, "RECOVER PROJECT", MakeMenuItem<RecoverProjectMenuItem>},
      {kStationMain, 8, "DELETE PROJECT", MakeMenuItem<DeleteProjectMenuItem>},
      {kStationMain, 10, "ERASE ALL DISKS", MakeMenuItem<EraseAllMenuItem>},
      {kProjPrefs, 3, "DEF SAMPLE RATE", MakeMenuItem<DefaultSampleRateMenuItem>},
      {kProjPrefs, 4, "DEF BIT RES", MakeMenuItem<DefaultAudioFormatMenuItem>},
      {kProjPrefs, 5, "DEF TC FORMAT", MakeMenuItem<DefaultTimecodeFormatMenuItem>},
      {kProjPrefs, 6, "DEF TC RATE", MakeMenuItem<DefaultTimecodeRateMenuItem>},
      {kProjPrefs, 9, "DEF WAVE NS FLR", MakeMenuItem<DefaultWaveNoiseFloorMenuItem>},
      {kPrefs, 4, "TRACK SOLO MODE", MakeMenuItem<SoloModeMenuItem>},
      {kPrefs, 6, "SLIDE TIME UNITS", MakeMenuItem<SlideUnitsMenuItem>},
      {kPrefs, 7, "FFWD & REW RATE", MakeMenuItem<WindRateMenuItem>},
      {kPrefs, 8, "MAX JOG RATE", MakeMenuItem<MaxJogRateMenuItem>, nullptr, kNone,
       JogsFasterThanPlay},
      {kRecordPrefs, 1, "1-BUTTON RECORD", MakeMenuItem<OneButtonRecordMenuItem>},
      {kRecordPrefs, 2, "TRACK ARM ACTION", MakeMenuItem<TrackArmActionMenuItem>},
      {kRecordPrefs, 6, "RECORD ON CHASE", MakeMenuItem<RecordOnChaseMenuItem>},
      {kRecordPrefs, 7, "PROJECT PER TAKE", MakeMenuItem<NewProjectPerTakeMenuItem>},
  };
  // The rows hold maker functions, so no item or screen is built by filling the table. An item
  // creates its screen later, in its NewDialog().
  MAINDIAL_AddMenuEntries(entries);
}

}  // namespace

// The only function here with external linkage; the tables and helpers stay private to this
// source. It keeps no record of having run, so a second call would hand both tables over again.
void EditDialogs_Register() {
  // Screens opened by name take the mode from the call, so a cut can start with or without
  // refreshing the scratch record.
  RegisterEditScreens();
  // The same edits opened from a menu have their mode fixed at 1 by the item class. The two tables
  // are independent: a screen wanted both by name and in a menu, as UndoDialog is, needs a row in
  // each.
  AddEditMenuEntries();
}
