// The key-log screens (switch the log on and off, begin a new log, copy it
// to the floppy, dump it into the debug log) and the service file screens
// whose save or load does nothing.
#pragma once

#include "dialog/frame/TextChoiceDialog.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/MessageDialogs.h"

class KeylogEnableDialog : public TextChoiceDialog {
 public:
  explicit KeylogEnableDialog(int popLevels)
      : TextChoiceDialog("KEYLOG MODE:\n&DISABLED &ENABLED", popLevels) {}
  int InitialValue() override;
  int Accept() override;
};

class NewKeylogDialog : public MessageDialog {
 public:
  explicit NewKeylogDialog(int popLevels)
      : MessageDialog("NEW KEYLOG BEGUN", "PRESS ANY BUTTON", popLevels) {}
  void Initialize() override;
};

class DumpKeylogDialog : public MessageDialog {
 public:
  explicit DumpKeylogDialog(int popLevels)
      : MessageDialog("KEYLOG DUMPED", "PRESS ANY BUTTON", popLevels) {}
  void Initialize() override;
};

class SaveKeylogDialog : public FileSaveAsDialog {
 public:
  explicit SaveKeylogDialog(int popLevels)
      : FileSaveAsDialog("SAVE KEYLOG INFO", "KEYLOG.TXT", popLevels) {}
  int SaveAs(char const* name) override;
};

// The name is asked and nothing is written.
class SaveScreenDialog : public FileSaveAsDialog {
 public:
  explicit SaveScreenDialog(int popLevels)
      : FileSaveAsDialog("SAVE SCREEN", "SCREEN.PCX", popLevels) {}
  int SaveAs(char const*) override { return 0; }
};

class SaveProfileDialog : public FileSaveAsDialog {
 public:
  explicit SaveProfileDialog(int popLevels)
      : FileSaveAsDialog("SAVE PROFILE RUN", "PROF.OUT", popLevels) {}
  int SaveAs(char const*) override { return 0; }
};

class LoadSymbolsDialog : public FileSelectDialog {
 public:
  explicit LoadSymbolsDialog(int popLevels)
      : FileSelectDialog(10, "LOAD SYMBOL FILE", "*.SYM", popLevels) {}
  int Accept() override { return Complete(); }
};

class CustomScreenSaverDialog : public FileSelectDialog {
 public:
  explicit CustomScreenSaverDialog(int popLevels)
      : FileSelectDialog(10, "SET CUSTOM IMAGE", "*.PCX", popLevels) {}
  int Accept() override { return Complete(); }
};
