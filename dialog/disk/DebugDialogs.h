// The debug screens of the diagnostics menu: the debug switches and the
// size of the on-screen debug list, a viewer of the captured debug text,
// the save of the on-screen lines into a file, and the two chains that
// hand the run's debug logs to the service staff: copied or zipped onto a
// chosen drive, or zipped and sent by e-mail to the support address.
#pragma once

#include "dialog/frame/ArchiveDeviceDialog.h"
#include "dialog/frame/DoFilesDialog.h"
#include "dialog/frame/FileManagement.h"
#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"
#include "dialog/frame/SelectionDialog.h"

class NumericField;
class ScrollingTextField;
class ValueField;
struct EmailInfoType;

class ConfigureDebugDialog : public FieldDialog {
 public:
  explicit ConfigureDebugDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int Accept() override;
  char* Selection() override;

 private:
  ValueField* systemField = nullptr;
  ValueField* scsiField = nullptr;
  NumericField* linesField = nullptr;
  ValueField* syncField = nullptr;
  char selection[48] = {};
};

// Scrolls through the capture ring line by line and sideways.
class ShowDebugDialog : public TwoLineDialog {
 public:
  static constexpr int kLineSize = 256;
  static constexpr int kMaxOffset = 254;

  explicit ShowDebugDialog(int popLevels) : TwoLineDialog(popLevels, 0, 0) {}
  void Initialize() override;
  void Refresh() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;

  void Home();
  void End();
  void Forward();
  void Backward();
  int Offset() const { return offset; }
  char const* TopLine() const { return top; }
  char const* BottomLine() const { return bottom; }

 private:
  void Clear();

  int offset = 0;
  char top[kLineSize] = {};
  char bottom[kLineSize] = {};
  char* topStart = nullptr;
  char* bottomStart = nullptr;
  char* next = nullptr;
};

// Nothing constructs it; it writes the on-screen lines under the name.
class SaveDebugDialog : public FileSaveAsDialog {
 public:
  using FileSaveAsDialog::FileSaveAsDialog;
  int SaveAs(char const* name) override;
};

// ---- the debug logs: save and send ------------------------------------------------

// Marks on the system volume's list of logs: the save chain's own mark, and
// the background operations the logs are handed to.
namespace debuglogs {
enum : int { kSaveMark = 29, kSave = 36, kZip = 37 };
// The choices of the first step.
enum : int { kSelected = 0, kCurrent = 1, kLast5 = 2, kLast20 = 3, kAll = 4 };
}  // namespace debuglogs

// "SAVE DEBUG:" / "EMAIL DEBUG:": which logs, from the newest on.
class DebugChoiceDialog : public FieldDialog {
 public:
  DebugChoiceDialog(int popLevels, bool send) : FieldDialog(popLevels, 0, 0), send(send) {}
  void AddFields() override;
  int Accept() override;

 private:
  bool send;
  ValueField* choice = nullptr;
};

class SaveDebugChoiceDialog : public DebugChoiceDialog {
 public:
  explicit SaveDebugChoiceDialog(int popLevels) : DebugChoiceDialog(popLevels, false) {}
};

class SendDebugChoiceDialog : public DebugChoiceDialog {
 public:
  explicit SendDebugChoiceDialog(int popLevels) : DebugChoiceDialog(popLevels, true) {}
};

// "DEBUG LOG:": PLUS marks the log shown, MINUS unmarks it (with SHIFT
// latched: every log).
class DebugSelectionDialog : public DoFilesDialog {
 public:
  DebugSelectionDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels,
                       bool send);
  ~DebugSelectionDialog() override;
  void Initialize() override;
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  bool send;
};

class SaveSelectedDebugDialog : public DebugSelectionDialog {
 public:
  SaveSelectedDebugDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels)
      : DebugSelectionDialog(list, explorer, popLevels, false) {}
};

class SendSelectedDebugDialog : public DebugSelectionDialog {
 public:
  SendSelectedDebugDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels)
      : DebugSelectionDialog(list, explorer, popLevels, true) {}
};

// "SAVE AS:" the logs as they are (TEXT) or as one zip file.
class SaveDebugAsDialog : public SelectionDialog {
 public:
  SaveDebugAsDialog(int popLevels, int backCount)
      : SelectionDialog(popLevels, 0, 0), backCount(backCount) {}
  char* FormatString() override;
  int InitialValue() override { return 0; }
  int ButtonPress(unsigned code) override;
  int Accept() override;

 private:
  int backCount;
  char text[32] = {};
};

// "SAVE TO:": a drive that can be written; then its folder.
class SaveDebugToDialog : public ArchiveDeviceDialog {
 public:
  SaveDebugToDialog(bool asText, int popLevels)
      : ArchiveDeviceDialog(popLevels, 3, true, true, true, false, true, asText, false, "SAVE TO:"),
        asText(asText) {}
  int Accept() override;

 private:
  [[maybe_unused]] bool asText;
};

// "DESCRIPTION:" names the folder (or the zip file) the logs go into; the
// screen follows the background copy or zip to its end.
class DebugDescDialog : public FileManagementDialog {
 public:
  static constexpr int kDescriptionLength = 27;

  DebugDescDialog(MoDirExplorer* explorer, int popLevels, int backCount);
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;

 protected:
  // The typed description, checked: false when it was refused.
  bool TakeDescription();
  // A task running on the background task manager: true to go on (after
  // cancelling it, when the user asked so).
  bool BusyCheck(int* result);
  // The task has ended successfully.
  virtual int Succeeded() = 0;

  int backCount;
  int blinkState = 0;
  int blinkCount = 0;
  char description[kDescriptionLength + 1] = {};
  ScrollingTextField* field = nullptr;
};

class SaveDebugDescDialog : public DebugDescDialog {
 public:
  SaveDebugDescDialog(MoDirExplorer* explorer, int targetKind, int popLevels, int backCount)
      : DebugDescDialog(explorer, popLevels, backCount), targetKind(targetKind) {}
  int Accept() override;
  int TargetKind() const { return targetKind; }

 protected:
  int Succeeded() override;

 private:
  int targetKind;
};

class SendDebugDescDialog : public DebugDescDialog {
 public:
  SendDebugDescDialog(CDList<CFileManagementData>& list, MoDirExplorer* explorer, int popLevels,
                      int backCount);
  ~SendDebugDescDialog() override;
  void Initialize() override;
  int Accept() override;
  EmailInfoType const* Request() const { return request; }

 protected:
  int Succeeded() override;

 private:
  CDList<CFileManagementData>& fileList;
  EmailInfoType* request = nullptr;
};
