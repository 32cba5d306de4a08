// Files from the front panel: a list of the files of a volume that match a
// pattern, one chosen with the wheel or the arrows; a short file name typed
// with the letter keys and saved on the floppy, asking before an overwrite;
// a longer name scrolled through one row and checked for blanks and
// forbidden characters. Concrete screens act on the chosen file in Accept,
// write the file in SaveAs, or read the name left in their buffer.
#pragma once

#include "dialog/frame/FieldDialog.h"

class FileVolume;
class ScrollingTextField;
class TextField;
class ValueField;

// A screen on the files of one volume: the volume looked up as the screen
// starts, a floppy unmounted again as it closes.
class VolumeFileDialog : public FieldDialog {
 public:
  ~VolumeFileDialog() override;
  void Initialize() override;

 protected:
  VolumeFileDialog(int volumeId, int popLevels)
      : FieldDialog(popLevels, 0, 0), volumeId(volumeId) {}
  FileVolume* Volume() const { return volume; }

  FileVolume* volume = nullptr;

 private:
  int32_t volumeId;
};

class FileSelectDialog : public VolumeFileDialog {
 public:
  static constexpr int kMaxFiles = 50;
  static constexpr int kNameSize = 16;

  // Neither text is copied. The pattern may name a folder below the
  // volume's root ("MACROS/*.MAC"); the names match it in either case.
  FileSelectDialog(int volumeId, char const* title, char const* pattern, int popLevels);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  void AddFields() override;

  int FileCount() const { return fileCount; }
  char const* FileName(int i) const { return i >= 0 && i < fileCount ? names[i] : nullptr; }
  // The name shown, or null when none was found.
  char const* SelectedName() const;

 private:
  int ListFiles();

  char const* title;
  char const* pattern;
  ValueField* list = nullptr;
  int32_t fileCount = 0;
  char names[kMaxFiles][kNameSize] = {};
};

class FileSaveAsDialog : public VolumeFileDialog {
 public:
  // The name is saved on the floppy (volume id 10) unless another volume is
  // named.
  FileSaveAsDialog(char const* title, char const* defaultName, int popLevels);
  FileSaveAsDialog(char const* title, char const* defaultName, int popLevels, int volumeId);
  int Accept() override;
  void AddFields() override;
  // Writes the file under the name on the volume: 0 for success.
  virtual int SaveAs(char const* name) = 0;

 private:
  char const* title;
  char const* defaultName;
  TextField* nameField = nullptr;
};

class LongNameDialog : public FieldDialog {
 public:
  // buffer holds the first name and receives the result (size with the
  // terminating NUL); *result is 1 when the name was accepted, else 0.
  LongNameDialog(char* title, char* buffer, int size, int* result, int popLevels,
                 unsigned int cancelCode1, unsigned int cancelCode2);
  void Initialize() override;
  int ButtonPress(unsigned code) override;
  int Accept() override;
  void AddFields() override;

 protected:
  // Takes the field's text into the buffer and checks it as Accept does
  // (a blank name, characters a file name cannot hold), showing the
  // refusal; true when the name may be used.
  bool TakeCheckedName();

 private:
  // Copies the field's text into the buffer without trailing blanks.
  void TakeName();
  // Shows the message over the title in a nested run of the event loop.
  void Tell(char const* line1) const;
  // The first character at or after from that may not stand in a name, or
  // -1; a name of dots alone is refused at its first dot.
  int BadChar(int from) const;
  void Refuse(int at);

  char* title;
  char* buffer;
  int32_t size;
  int* result;
  ScrollingTextField* nameField = nullptr;
};

// Byte-wise order of two names, as strcmp.
int M_CompareFiles(void const* a, void const* b);
// Replaces every from in the text by to.
void M_MapChar(char* text, char from, char to);
