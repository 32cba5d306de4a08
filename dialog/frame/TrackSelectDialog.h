// The scratch record of the edit in preparation, which the edit chains and
// the export's track step fill, and the step that arms the tracks of either.
#pragma once

#include "ChannelMask.h"
#include "dialog/frame/SelectionDialog.h"

class NPEData;

// The one scratch record of the edit in preparation; never reseated.
extern NPEData* Edit_Edit;
// Set while a chain re-does the last edit.
extern int Edit_ModifyFlag;

// Copies the system's edit parameters into the scratch record.
void Edit_GetData(int modify);
// Makes the scratch record the system's edit parameters (a modify chain
// first takes the old edit back); the system keeps its crossfade type.
void Edit_SetData();
// 1 after restoring the parameters when a modify chain is left with MODIFY,
// MENU/PREV or CANCEL.
int Edit_ModifyCancel(unsigned button);

// ALL or TRACK ARM; the track keys arm tracks for editing.
class TrackSelectDialog : public SelectionDialog {
 public:
  using LogMask = ChannelMaskTemplate<LogicalChannelMaskType>;
  TrackSelectDialog(int getData, LogMask all, int localOnly, int popLevels, unsigned cancel1,
                    unsigned cancel2);
  char* Selection() override;
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override { return Continue(); }
  int InitialValue() override { return 0; }
  void SetValue(int value) override;

 protected:
  LogMask All() const { return all; }

 private:
  int32_t getData;
  LogMask all;
  int32_t localOnly;
  char selection[24] = {};
};
