// System services, network and sync screens: the shut-down and install
// questions, the desktop restart, the custom key map, the ADAT link type,
// and the screens of the other system Parts through their own headers.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/DialogMenuEntry.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/system/EmailDialogs.h"
#include "dialog/system/HelpDialogs.h"
#include "dialog/system/NetworkDialogs.h"
#include "dialog/system/SystemInfo.h"

class ValueField;

// Applies a pending change of the network set-up; true when a reboot is
// needed. No set-up is kept yet: false.
bool MORVU_NetworkingHasChanged();

// A question whose YES saves the state, unmounts the disks and leaves a
// final screen that never closes. Mode bit 0: the target software is older;
// bit 1: older than 3.35.
class QuitDialog : public SelectionDialog {
 public:
  QuitDialog(int mode, char const* question1, char const* question2, char const* final1,
             char const* final2, int popLevels);
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int Accept() override;

 protected:
  int mode;
  char const* question1;
  char const* question2;

 private:
  char const* final1;
  char const* final2;
  char text[48] = {};
};

// "SYSTEM SHUTDOWN" / "PROCEED?".
class ShutdownDialog : public QuitDialog {
 public:
  explicit ShutdownDialog(int popLevels)
      : QuitDialog(0, "SYSTEM SHUTDOWN", "PROCEED?", "YOU MAY SAFELY", "TURN OFF POWER",
                   popLevels) {}
};

class RestartDesktopDialog : public SelectionDialog {
 public:
  explicit RestartDesktopDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override { return 1; }
  int Accept() override;

 private:
  char text[40] = "RESTART DESKTOP?\n    &NO    &YES";
};

// The remote's custom key map (preference CustomKeymap, 0 standard).
class CustomKeymapDialog : public FieldDialog {
 public:
  explicit CustomKeymapDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;

 private:
  ValueField* value = nullptr;
};

// The ADAT link type the boards take at the next start: none or type I,
// or type II.
class AdatLinkTypeDialog : public SelectionDialog {
 public:
  explicit AdatLinkTypeDialog(int popLevels) : SelectionDialog(popLevels, 0, 0) {}
  char* FormatString() override { return text; }
  int InitialValue() override;
  int Accept() override;

 private:
  char text[40] = "ADATLINK TYPE:\n  &NONE/I   &II   ";
};

MORVU_DIALOG_MENU_ITEM(RestartDesktopMenuItem, RestartDesktopDialog)
MORVU_DIALOG_MENU_ITEM(AdatLinkTypeMenuItem, AdatLinkTypeDialog)
MORVU_DIALOG_MENU_ITEM(CustomKeymapMenuItem, CustomKeymapDialog)

// After QuitDialog, which the install question builds on.
#include "dialog/system/SoftwareUpdate.h"
