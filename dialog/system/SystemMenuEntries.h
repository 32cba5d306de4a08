// The system family's menu entries that the settings menus' lists hold: the
// help, the shut-down and the version.
#pragma once

#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/system/HelpDialogs.h"
#include "dialog/system/SystemDialogs.h"
#include "dialog/system/SystemInfo.h"

MORVU_DIALOG_MENU_ITEM(ShutdownMenuItem, ShutdownDialog)
MORVU_DIALOG_MENU_ITEM(SystemVersionMenuItem, SystemVersionDialog)
class HelpMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override { return new HelpDialog(0, PopLevels()); }
};
