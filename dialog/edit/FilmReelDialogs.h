// Film work: the offset of the first frame of action after the start mark,
// and a project's reel number and version beside its name. The menu tree
// offers none of these screens; the LFOA entry sits with the project
// settings.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/frame/TextChoiceDialog.h"

class NumericField;
class TextField;

// Whether the new FFOA offset is applied relative to the start (ST) or to
// the first frame of action.
class FFOAMarkerDialog : public TextChoiceDialog {
 public:
  explicit FFOAMarkerDialog(int popLevels);
  int Accept() override;
};

class AssignOffsetDialog : public TextChoiceDialog {
 public:
  static constexpr int kTwelveFeet = 0xC0000;
  static constexpr int kFifteenFeet = 0xF0000;
  // relativeTo 0: the start time stays and the audio may move; 1: the
  // first frame of action stays and the start time moves.
  AssignOffsetDialog(int relativeTo, int popLevels);
  int Accept() override;
  int InitialValue() override;

 private:
  int32_t relativeTo;
};

class ShowReelDialog : public MessageDialog {
 public:
  explicit ShowReelDialog(int popLevels) : MessageDialog("", "", popLevels) {}
  void Initialize() override;
};

class EditReelDialog : public FieldDialog {
 public:
  explicit EditReelDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  int Accept() override;
  void AddFields() override;

 private:
  NumericField* number = nullptr;
  TextField* reel = nullptr;
  TextField* version = nullptr;
  TextField* name = nullptr;
};

class CopyReelDialog : public FieldDialog {
 public:
  explicit CopyReelDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void Initialize() override;
  int Accept() override;
  void AddFields() override;
  int Destination() const { return destination; }

 private:
  int32_t destination = 0;
  TextField* reel = nullptr;
  TextField* version = nullptr;
  char line0[24] = {};
  char line1[24] = {};
};

// A new reel of a project: its number, then its version.
class CreateReelNumberDialog : public FieldDialog {
 public:
  CreateReelNumberDialog(int project, char const* name, int popLevels);
  int Accept() override;
  void AddFields() override;

 private:
  int32_t project;
  char name[20] = {};
  TextField* reel = nullptr;
};

class CreateReelVersionDialog : public FieldDialog {
 public:
  CreateReelVersionDialog(int project, char const* name, char const* reel, int popLevels);
  int Accept() override;
  void AddFields() override;

 private:
  int32_t project;
  char name[20] = {};
  char reelText[12] = {};
  TextField* version = nullptr;
};
