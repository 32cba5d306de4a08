// Edit, locate and project screens, and the menu entries that open them;
// the edit family's screens are in the headers included below (the other
// families' screens these entries open are included where they are opened).
#pragma once

#include "dialog/edit/ChangeLocDialogs.h"
#include "dialog/edit/EditChainDialogs.h"
#include "dialog/edit/EditDialogs.h"
#include "dialog/edit/FilmReelDialogs.h"
#include "dialog/edit/FlattenDialogs.h"
#include "dialog/edit/ListenDialog.h"
#include "dialog/edit/ModImportDialogs.h"
#include "dialog/edit/ProjNotesDialogs.h"
#include "dialog/edit/RecoverProjectDialogs.h"
#include "dialog/edit/SlipDialog.h"
#include "dialog/edit/TimeEntryDialogs.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "dialog/edit/FormatDialogs.h"
#include "dialog/edit/ProjectDialogs.h"
#include "dialog/edit/ProjectSettingsDialogs.h"
#include "dialog/edit/TransportDialogs.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "SampleNumber.h"

// Stores the position in a numbered locate point (target 0) or in MARK IN
// (1), MARK OUT (2) or MARK REF (3).
// The position is captured when the screen opens; releasing the key that
// opened it stores it.
class MarkLocDialog : public CursorDialog {
 public:
  MarkLocDialog(unsigned key, int target, int popLevels);
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Tick() override;
  int Accept() override;
  unsigned Key() const { return key; }
  int Target() const { return target; }

 private:
  void ShowMark();
  SampleNumber ApplySnap(SampleNumber position) const;

  unsigned key;
  int32_t target;
  int32_t id = 0;
  SampleNumber position{0};
  int32_t digitPending = 0;
  int32_t pendingDigit = 0;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
};

// The varispeed screen of the VARISPEED key and the menu.
Dialog* NewVariSpeedDialog(int popLevels);

MORVU_DIALOG_MENU_ITEM(EraseAllMenuItem, EraseAllDialog)

// ---- the file, project and edit menus -------------------------------------

// A screen built with a mode from a menu gets mode 0; the keys of the main
// screen pass 1.
#define MORVU_MODE_MENU_ITEM(Item, Screen)                                    \
  class Item : public DialogMenuItem {                                        \
   public:                                                                    \
    using DialogMenuItem::DialogMenuItem;                                     \
    Dialog* NewDialog() const override { return new Screen(0, PopLevels()); } \
  };

MORVU_DIALOG_MENU_ITEM(FlattenFileMenuItem, FlattenFillSilenceDialog)

class GotoProjectMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new GotoProjectDialog(1, PopLevels()); }
};
MORVU_DIALOG_MENU_ITEM(CopyProjectMenuItem, CopyLocalProjectDialog)
MORVU_DIALOG_MENU_ITEM(DeleteProjectMenuItem, DeleteProjectDialog)
MORVU_DIALOG_MENU_ITEM(NameProjectMenuItem, NameProjectDialog)
MORVU_DIALOG_MENU_ITEM(RenumberProjectMenuItem, RenumberProjectDialog)
MORVU_DIALOG_MENU_ITEM(ProjectSampleRateMenuItem, ProjectSampleRateDialog)
MORVU_DIALOG_MENU_ITEM(ProjectAudioFormatMenuItem, ProjectAudioFormatDialog)
MORVU_DIALOG_MENU_ITEM(StartTimeMenuItem, ProjectStartTimeDialog)
MORVU_DIALOG_MENU_ITEM(DisplayModeMenuItem, DisplayModeDialog)
MORVU_DIALOG_MENU_ITEM(MidiTempoMapMenuItem, MidiTempoMapDialog)
MORVU_DIALOG_MENU_ITEM(UndoLevelsMenuItem, UndoLevelsDialog)
MORVU_DIALOG_MENU_ITEM(ProjectWaveNoiseFloorMenuItem, ProjectWaveNoiseFloorDialog)
MORVU_DIALOG_MENU_ITEM(TrackNameMenuItem, TrackNameDialog)
MORVU_DIALOG_MENU_ITEM(RenumberAllMenuItem, RenumberAllDialog)
MORVU_DIALOG_MENU_ITEM(RebuildWavesMenuItem, RebuildWavesDialog)
MORVU_DIALOG_MENU_ITEM(ProjNotesMenuItem, ProjNotesMenuDialog)
MORVU_DIALOG_MENU_ITEM(NewProjectNumberMenuItem, NewProjectNumberDialog)

MORVU_DIALOG_MENU_ITEM(UndoMenuItem, UndoDialog)
MORVU_DIALOG_MENU_ITEM(RedoMenuItem, RedoDialog)
class ModifyEditMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return ModifyEditDialog::NewDialog(PopLevels()); }
};
// A new edit from the menu refreshes the scratch record, as its key does.
#define MORVU_EDIT_MENU_ITEM(Item, Screen)                                    \
  class Item : public DialogMenuItem {                                        \
   public:                                                                    \
    using DialogMenuItem::DialogMenuItem;                                     \
    Dialog* NewDialog() const override { return new Screen(1, PopLevels()); } \
  };
MORVU_EDIT_MENU_ITEM(CutMenuItem, CutFromTracksDialog)
MORVU_EDIT_MENU_ITEM(CopyMenuItem, CopyFromTracksDialog)
MORVU_EDIT_MENU_ITEM(PasteMenuItem, PasteToTracksDialog)
MORVU_EDIT_MENU_ITEM(MoveMenuItem, MoveFromTracksDialog)
MORVU_EDIT_MENU_ITEM(EraseMenuItem, EraseFromTracksDialog)
MORVU_EDIT_MENU_ITEM(LoopMenuItem, LoopFromTracksDialog)
MORVU_EDIT_MENU_ITEM(SlideMenuItem, SlideFromTracksDialog)
MORVU_EDIT_MENU_ITEM(InsertMenuItem, InsertFromTracksDialog)
MORVU_DIALOG_MENU_ITEM(ReverseMenuItem, ReverseClipboardDialog)
MORVU_EDIT_MENU_ITEM(GainChangeMenuItem, GainFromTracksDialog)
MORVU_DIALOG_MENU_ITEM(ListenMenuItem, ListenDialog)
MORVU_DIALOG_MENU_ITEM(EditXfadeMenuItem, EditXfadeDialog)
MORVU_DIALOG_MENU_ITEM(PunchXfadeMenuItem, PunchXfadeDialog)
MORVU_DIALOG_MENU_ITEM(XfadeTypeMenuItem, XfadeTypeDialog)
MORVU_DIALOG_MENU_ITEM(MuteMenuItem, MuteTracksDialog)
MORVU_DIALOG_MENU_ITEM(RecSafeMenuItem, RecSafeDialog)

MORVU_DIALOG_MENU_ITEM(DisableWaveformsMenuItem, DisableWaveformsDialog)
MORVU_DIALOG_MENU_ITEM(RecoverProjectMenuItem, RecoverProjectFromDialog)
MORVU_DIALOG_MENU_ITEM(ForceStartupProjectMenuItem, ForceStartupProjectDialog)

// Entries no menu of the tree lists: their screens are reached only where
// another screen opens them.
MORVU_DIALOG_MENU_ITEM(ShowReelMenuItem, ShowReelDialog)
MORVU_DIALOG_MENU_ITEM(EditReelMenuItem, EditReelDialog)
MORVU_DIALOG_MENU_ITEM(CopyReelMenuItem, CopyReelDialog)
MORVU_DIALOG_MENU_ITEM(ProjectTimecodeFormatMenuItem, ProjectTimecodeFormatDialog)
MORVU_DIALOG_MENU_ITEM(ProjectTimecodeRateMenuItem, ProjectTimecodeRateDialog)
MORVU_DIALOG_MENU_ITEM(TrackOrderMenuItem, TrackOrderDialog)
MORVU_DIALOG_MENU_ITEM(EditLocatesMenuItem, ChangeLocDialog)
MORVU_DIALOG_MENU_ITEM(FFOAMenuItem, FFOAMarkerDialog)
MORVU_DIALOG_MENU_ITEM(LFOAMenuItem, LFOAMarkerDialog)
MORVU_DIALOG_MENU_ITEM(ImportModMenuItem, ImportModDialog)

// The settings menus' entries of the edit family's defaults.
MORVU_DIALOG_MENU_ITEM(DefaultAudioFormatMenuItem, DefaultAudioFormatDialog)
MORVU_DIALOG_MENU_ITEM(DefaultSampleRateMenuItem, DefaultSampleRateDialog)
MORVU_DIALOG_MENU_ITEM(DefaultTimecodeFormatMenuItem, DefaultTimecodeFormatDialog)
MORVU_DIALOG_MENU_ITEM(DefaultTimecodeRateMenuItem, DefaultTimecodeRateDialog)
MORVU_DIALOG_MENU_ITEM(DefaultWaveNoiseFloorMenuItem, DefaultWaveNoiseFloorDialog)
MORVU_DIALOG_MENU_ITEM(MaxJogRateMenuItem, MaxJogRateDialog)
MORVU_DIALOG_MENU_ITEM(NewProjectPerTakeMenuItem, NewProjectPerTakeDialog)
MORVU_DIALOG_MENU_ITEM(OneButtonRecordMenuItem, OneButtonRecordDialog)
MORVU_DIALOG_MENU_ITEM(RecordOnChaseMenuItem, RecordOnChaseDialog)
MORVU_DIALOG_MENU_ITEM(SlideUnitsMenuItem, SlideUnitsDialog)
MORVU_DIALOG_MENU_ITEM(SoloModeMenuItem, SoloModeDialog)
MORVU_DIALOG_MENU_ITEM(TrackArmActionMenuItem, TrackArmActionDialog)
MORVU_DIALOG_MENU_ITEM(WindRateMenuItem, WindRateDialog)
MORVU_DIALOG_MENU_ITEM(RecordModeMenuItem, RecordModeDialog)
