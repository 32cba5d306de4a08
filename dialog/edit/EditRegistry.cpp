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

// The screens the main dialog opens by name.
void RegisterEditScreens() {
  MAINDIAL_RegisterScreen(MainScreen::kMarkLoc, [](ScreenCall const& c) -> Dialog* {
    return new MarkLocDialog(c.key, c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kRecallLoc, [](ScreenCall const& c) -> Dialog* {
    return new RecallLocDialog(c.mode, c.title, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kSoundMasterVariSpeed, [](ScreenCall const& c) -> Dialog* {
    return new SoundMasterVariSpeedDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kVariSpeed, [](ScreenCall const& c) -> Dialog* {
    return NewVariSpeedDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kChangeLoc, [](ScreenCall const& c) -> Dialog* {
    return new ChangeLocDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kUndo, [](ScreenCall const& c) -> Dialog* {
    return new UndoDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kRedo, [](ScreenCall const& c) -> Dialog* {
    return new RedoDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kModifyEdit, [](ScreenCall const& c) -> Dialog* {
    return ModifyEditDialog::NewDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kEraseFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new EraseFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kSlide, [](ScreenCall const& c) -> Dialog* {
    return new SlideDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kSlideFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new SlideFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kLoopFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new LoopFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kCutFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new CutFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kCopyFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new CopyFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kPasteToTracks, [](ScreenCall const& c) -> Dialog* {
    return new PasteToTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kMoveFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new MoveFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kInsertFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new InsertFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kGainFromTracks, [](ScreenCall const& c) -> Dialog* {
    return new GainFromTracksDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kReverseClipboard, [](ScreenCall const& c) -> Dialog* {
    return new ReverseClipboardDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kPrePost, [](ScreenCall const& c) -> Dialog* {
    return new PrePostDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kLFOAMarker, [](ScreenCall const& c) -> Dialog* {
    return new LFOAMarkerDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kEnterTime, [](ScreenCall const& c) -> Dialog* {
    return new EnterTimeDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kAddTime, [](ScreenCall const& c) -> Dialog* {
    return new AddTimeDialog(c.at, c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kSubtractTime, [](ScreenCall const& c) -> Dialog* {
    return new SubtractTimeDialog(c.at, c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kTimeCalc, [](ScreenCall const& c) -> Dialog* {
    return new TimeCalcDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kGotoProject, [](ScreenCall const& c) -> Dialog* {
    return new GotoProjectDialog(c.mode, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kCreateProject, [](ScreenCall const& c) -> Dialog* {
    return new CreateProjectDialog(1, c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kCopyLocalProject, [](ScreenCall const& c) -> Dialog* {
    return new CopyLocalProjectDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kDeleteProject, [](ScreenCall const& c) -> Dialog* {
    return new DeleteProjectDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kNameProject, [](ScreenCall const& c) -> Dialog* {
    return new NameProjectDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kProjNotesMenu, [](ScreenCall const& c) -> Dialog* {
    return new ProjNotesMenuDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kDisplayMode, [](ScreenCall const& c) -> Dialog* {
    return new DisplayModeDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kTrackName, [](ScreenCall const& c) -> Dialog* {
    return new TrackNameDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kTrackSolo, [](ScreenCall const& c) -> Dialog* {
    return new TrackSoloDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kMuteTracks, [](ScreenCall const& c) -> Dialog* {
    return new MuteTracksDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kListen, [](ScreenCall const& c) -> Dialog* {
    return new ListenDialog(c.popLevels);
  });
  MAINDIAL_RegisterScreen(MainScreen::kSlip, [](ScreenCall const& c) -> Dialog* {
    return new SlipDialog(c.popLevels);
  });
}

// The edit, locate and project entries of the menus.
void AddEditMenuEntries() {
  using enum MenuListId;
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
  MAINDIAL_AddMenuEntries(entries);
}

}  // namespace

void EditDialogs_Register() {
  RegisterEditScreens();
  AddEditMenuEntries();
}
