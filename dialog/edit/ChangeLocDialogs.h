// The EDIT LOC hub and its steps: edit, delete, create and swap locate
// points, and the renumbering of all user points. Each step that finishes
// writes what it did into the hub's prompt ("05 CREATED").
#pragma once

#include "dialog/edit/RecallLocDialog.h"
#include "dialog/frame/SMPTETransportDialog.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TextChoiceDialog.h"

class LocateIDField;
class StaticField;
class TextField;

// The prompt text: the reserved name or the two-digit id, a blank, the word.
void M_FormatPrompt(char* buffer, int id, char const* word);

// Removed or renumbered points reach the linked slaves as a new list.
void M_ResendLocates();

class ChangeLocDialog : public TextChoiceDialog {
 public:
  static constexpr int kPromptSize = 20;
  explicit ChangeLocDialog(int popLevels);
  void Initialize() override;
  int Accept() override;
  void Refresh() override;
  char const* Prompt() const { return prompt; }

 private:
  char prompt[kPromptSize] = {};
};

// A time entry on line 0 under the title "LOC:" on line 1, the transport
// keys working, with a blinking letter.
class SMPTELocDialog : public SMPTETransportDialog {
 public:
  SMPTELocDialog(char letter, int popLevels, unsigned cancelCode1, unsigned cancelCode2);
  int ButtonPress(unsigned code) override;
  int Tick() override;

 private:
  char letter;
  int32_t blinkCountdown = 0;
  int32_t blinkPhase = 0;
};

class NewLocDialog : public SMPTELocDialog {
 public:
  NewLocDialog(char* prompt, int popLevels);
  void Initialize() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;

 private:
  char* prompt;
  int32_t newID = 0;
  char idText[8] = {};
  TextField* name = nullptr;
};

class EditLocDialog : public SMPTELocDialog {
 public:
  EditLocDialog(char* prompt, int popLevels);
  void Initialize() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;
  SampleNumber InitialTime() override;
  void SetLocID(int id);

 private:
  LocateIDField* idField = nullptr;
  char* prompt;
  TextField* name = nullptr;
};

class DeleteLocsDialog : public TextChoiceDialog {
 public:
  DeleteLocsDialog(char* prompt, int popLevels);
  int Accept() override;

 private:
  char* prompt;
};

class DeleteLocDialog : public LocatePointDialog {
 public:
  DeleteLocDialog(char* prompt, int popLevels);
  int Accept() override;
  int Cancel() override;
  void AddFields() override;

 private:
  char* prompt;
};

class SwapLocDialog : public FieldDialog {
 public:
  SwapLocDialog(char* prompt, int popLevels);
  void Initialize() override;
  int Accept() override;
  int Cancel() override;
  void AddFields() override;
  void SetSwapID(int id);
  void SetWithID(int id);

 private:
  void ShowName(LocateIDField* field, TextField* name, int id);

  LocateIDField* swapField = nullptr;
  LocateIDField* withField = nullptr;
  TextField* swapName = nullptr;
  TextField* withName = nullptr;
  char* prompt;
};

class RenumberAllDialog : public TextChoiceDialog {
 public:
  explicit RenumberAllDialog(int popLevels);
  int Accept() override;
};
