// The scratch record of the edit in preparation and the step that arms its tracks.
#include "dialog/frame/TrackSelectDialog.h"

#include <cstring>

#include "Controller.h"
#include "dialog/frame/Buttons.h"
#include "model/NPEData.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

constexpr unsigned kModifyKey = 74;

NPEData Edit_NPEStruct;

}  // namespace

NPEData* Edit_Edit = &Edit_NPEStruct;
int Edit_ModifyFlag = 0;

void Edit_GetData(int modify) {
  theController->NPEGetData(Edit_Edit);
  Edit_ModifyFlag = modify;
}

void Edit_SetData() {
  if (Edit_ModifyFlag != 0) theController->UndoEdit();
  theController->NPESetData(Edit_Edit);
}

int Edit_ModifyCancel(unsigned button) {
  if (Edit_ModifyFlag == 0) return 0;
  if (button != kModifyKey && button != Buttons::MENUPREV && button != Buttons::CANCEL) return 0;
  theController->UndoNPE();
  return 1;
}

TrackSelectDialog::TrackSelectDialog(int getData, LogMask all, int localOnly, int popLevels,
                                     unsigned cancel1, unsigned cancel2)
    : SelectionDialog(popLevels, cancel1, cancel2),
      getData(getData),
      all(all),
      localOnly(localOnly) {}

char* TrackSelectDialog::Selection() {
  char* text = SelectionDialog::Selection();
  if (text == nullptr || std::strstr(text, "TRACK ARM") == nullptr) return text;
  LogMask const mask = theController->EditMask();
  std::strcpy(selection, "TrackMask:");
  for (int k = 0; k < 8; k++) {
    unsigned bits = 0;
    for (int b = 0; b < 6; b++) bits |= static_cast<unsigned>(mask.Track(6 * k + b)) << b;
    selection[10 + k] = static_cast<char>(0x40 + bits);
  }
  selection[18] = '\0';
  return selection;
}

void TrackSelectDialog::Initialize() {
  if (getData != 0) {
    Edit_GetData(0);
    if (localOnly != 0) {
      LogMask const local = theController->LocalValidTracks();
      Edit_Edit->FromTracksLogical(Edit_Edit->FromTracksLogical() & local);
      Edit_Edit->ToTracksLogical(Edit_Edit->ToTracksLogical() & local);
    }
  }
  SelectionDialog::Initialize();
  theController->SetEditFlag(1);
  if (theDisplay != nullptr) {
    theDisplay->Led()->ButtonLight(kTrackSoloKey, 0);
    theDisplay->Led()->ButtonLight(kZoomSoloKey, 0);
  }
}

void TrackSelectDialog::SetValue(int value) {
  SelectionDialog::SetValue(value);
  LogMask mask = Value() == 0 ? all : LogMask();
  theController->SetEditMask(&mask, 0);
}

int TrackSelectDialog::ButtonPress(unsigned code) {
  if (Edit_ModifyCancel(code) != 0) return Cancel();
  if (!Buttons::IsTrack(code)) return SelectionDialog::ButtonPress(code);
  int const track = static_cast<int>(code) - 1 +
                    (theController->Tracks49_96Flag() != 0 ? BaseChannelMask::kTracks : 0);
  if (localOnly != 0 && track >= theController->NumLogicalTracks(0)) return Continue();
  if (Value() == 0) {
    SetValue(1);
    ShowCursor();
  }
  theController->SetTrackEdit(track);
  return Continue();
}
