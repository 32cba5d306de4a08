// Edit, locate and project screens, and the menu entries that open them:
// so far placeholders with the constructors the main screen and the menus
// use, to be filled in here.
#pragma once

#include "dialog/LeastDialog.h"

// Stores the position in a numbered locate point (target 0) or in MARK IN
// (1), MARK OUT (2) or MARK REF (3).
class MarkLocDialog : public UnimplementedDialog {
 public:
  MarkLocDialog(unsigned key, int target, int popLevels)
      : UnimplementedDialog(popLevels, 0, 0), key(key), target(target) {}
  unsigned Key() const { return key; }
  int Target() const { return target; }

 private:
  unsigned key;
  int target;
};

MORVU_LEAST_DIALOG(ChangeLocDialog)
MORVU_LEAST_DIALOG(UndoDialog)
MORVU_LEAST_DIALOG(RedoDialog)
MORVU_LEAST_DIALOG(PrePostDialog)
MORVU_LEAST_DIALOG(LFOAMarkerDialog)
MORVU_LEAST_DIALOG(ListenDialog)
MORVU_LEAST_DIALOG(MuteTracksDialog)
MORVU_LEAST_DIALOG(TrackNameDialog)
MORVU_LEAST_DIALOG(SlipDialog)
MORVU_LEAST_DIALOG(CopyLocalProjectDialog)
MORVU_LEAST_DIALOG(DeleteProjectDialog)
MORVU_LEAST_DIALOG(NameProjectDialog)
MORVU_LEAST_DIALOG(ProjNotesMenuDialog)
MORVU_LEAST_DIALOG(DisplayModeDialog)
MORVU_LEAST_DIALOG(TimeCalcDialog)
MORVU_LEAST_DIALOG(ReverseClipboardDialog)
MORVU_LEAST_DIALOG(SoundMasterVariSpeedDialog)
// "SELECT TRACK" over "TO SOLO" comes with the solo screens.
MORVU_LEAST_DIALOG(TrackSoloDialog)

MORVU_LEAST_MODE_DIALOG(EraseFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(SlideDialog)
MORVU_LEAST_MODE_DIALOG(SlideFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(LoopFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(CutFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(CopyFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(PasteToTracksDialog)
MORVU_LEAST_MODE_DIALOG(MoveFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(InsertFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(GainFromTracksDialog)
MORVU_LEAST_MODE_DIALOG(EnterTimeDialog)
MORVU_LEAST_MODE_DIALOG(GotoProjectDialog)
MORVU_LEAST_MODE_DIALOG(CreateProjectDialog)

// Reopens the song's last undoable edit; none is kept yet.
class ModifyEditDialog : public UnimplementedDialog {
 public:
  using UnimplementedDialog::UnimplementedDialog;
  static Dialog* NewDialog(int popLevels);
};

// The varispeed screen of the VARISPEED key: the factor applied live.
class VariSpeedEntryDialog;
Dialog* NewVariSpeedDialog(int popLevels);

MORVU_LEAST_MENU_ENTRY(ReclaimSpaceMenuItem, ReclaimSpaceDialog)
MORVU_LEAST_MENU_ENTRY(EraseAllMenuItem, EraseAllDialog)

// The disk-notes menu while the engine has its disks mounted, else
// "NO DISKS MOUNTED".
class DiskNotesMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};
