// The macro keys as files "*.MAC" on a drive: a name typed and the set
// saved, or a file picked and loaded or deleted. The macro manager writes
// and reads the files.
#pragma once

#include "dialog/frame/FieldDialog.h"
#include "dialog/frame/FileDialogs.h"

class ProjectNameField;

class MacroSaveDialog : public FieldDialog {
 public:
  static constexpr int kNameLength = 12;

  MacroSaveDialog(int volumeId, int popLevels);
  void Initialize() override;
  int Accept() override;
  void AddFields() override;
  int VolumeId() const { return volumeId; }
  // The typed name as it is stored: blanks and forbidden characters as
  // '_', no trailing '_', ".MAC" after it.
  static void FileName(char const* typed, char* out, int size);

 private:
  int32_t volumeId;
  ProjectNameField* name = nullptr;
};

// A "*.MAC" file of the drive picked for loading or deleting.
class MacroFilePickDialog : public FileSelectDialog {
 public:
  MacroFilePickDialog(int volumeId, char const* title, int popLevels);
  void Initialize() override;
  int VolumeId() const { return volumeId; }

 private:
  int32_t volumeId;
};

class MacroLoadDialog : public MacroFilePickDialog {
 public:
  MacroLoadDialog(int volumeId, int popLevels);
  int Accept() override;
};

class MacroDeleteDialog : public MacroFilePickDialog {
 public:
  MacroDeleteDialog(int volumeId, int popLevels);
  int Accept() override;
};
