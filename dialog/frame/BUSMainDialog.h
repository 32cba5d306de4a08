// The bottom screen of a station build (a recorder without the front
// panel): a short menu of disk, archive and service functions straight on
// the LCD, with a few keys of its own. The dialog manager builds it instead
// of the main screen while MORVU_stationFlag is set.
#pragma once

#include "dialog/frame/FieldDialog.h"

class HiddenMenuItems;
class MenuList;
class ValueField;

class BUSMainDialog : public FieldDialog {
 public:
  explicit BUSMainDialog(int popLevels);
  ~BUSMainDialog() override;
  BUSMainDialog(BUSMainDialog const&) = delete;
  BUSMainDialog& operator=(BUSMainDialog const&) = delete;

  char* Selection() override;
  int ButtonPress(unsigned button) override;
  int ButtonRelease(unsigned button) override;
  int Accept() override;
  void Refresh() override;
  void AddFields() override;

  // The first entry reads UNMOUNT while the disks are mounted.
  void AdjustName(int value);
  MenuList* Menu() const { return menu; }

 private:
  void InitMenu();
  static unsigned Swap(unsigned code);

  MenuList* menu = nullptr;
  // The lists below the top one, owned here as well.
  MenuList* disk = nullptr;
  MenuList* prefs = nullptr;
  HiddenMenuItems* expert = nullptr;
  ValueField* value = nullptr;
};
