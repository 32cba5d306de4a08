// The macro keys as files "*.MAC" on a drive: a name typed and the set saved.
#include "dialog/settings/MacroFileDialogs.h"

#include <cstdio>
#include <cstring>

#include "RTXDebug.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Saves, loads and deletes macro files on the drive whose volume id the dialog was given. Each
// Accept puts a progress text on the second row, does its work, and passes a status to Ended,
// where 0 means success. Saving builds the file name from typed text, while loading and deleting
// take the name picked from the list. The macro manager saves and loads; deleting goes straight to
// the volume.
constexpr char kPattern[] = "\\*.MAC";
// Room for a full saved name: 12 typed characters and the 4 of ".MAC".
constexpr int kPickedLength = 16;

void Status(Dialog* d, char const* text) {
  d->CursorOff();
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, 1, text, 1);
}

// The picked name, at most 16 characters.
void Picked(FileSelectDialog const* d, char* out) {
  // The size counts the terminator, so 16 characters survive; with nothing picked the result is an
  // empty text, which the callers test for.
  std::snprintf(out, kPickedLength + 1, "%s",
                d->SelectedName() != nullptr ? d->SelectedName() : "");
  RTXDebug::Printf("%s selected", out);
}

// How a save, load or delete ended: the log line and the refusal, or the
// success, on the screen.
int Ended(Dialog const* d, int status, char const* logged, char const* failed, char const* done) {
  if (status != 0) {
    RTXDebug::Printf("%s", logged);
    return d->Message(failed, nullptr, 1);
  }
  return d->Message(done, nullptr, 1);
}

}  // namespace

// ---- saving ---------------------------------------------------------------------

MacroSaveDialog::MacroSaveDialog(int volumeId, int popLevels)
    : FieldDialog(popLevels, kNameProject, 0), volumeId(volumeId) {}

void MacroSaveDialog::Initialize() { FieldDialog::Initialize(); }

void MacroSaveDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "NAME THE MACRO:"));
  name = new ProjectNameField(1, 0, 1, kNameLength, "");
  AddField(name);
}

// "MY MIX" is padded with blanks, becomes "MY_MIX____" and so on to 255 characters, is cut back to
// "MY_MIX" and ends as "MY_MIX.MAC".
void MacroSaveDialog::FileName(char const* typed, char* out, int size) {
  char buffer[256];
  std::memset(buffer, ' ', sizeof buffer - 1);
  buffer[sizeof buffer - 1] = 0;
  // At most 12 characters are taken, and a null text counts as no characters.
  size_t const n = typed != nullptr ? strnlen(typed, kNameLength) : 0;
  std::memcpy(buffer, typed, n);
  FileSystem::ReplaceInvalidChars(buffer, 255, '_');
  FileSystem::ReplaceBlanks(buffer, 255, '_');
  // The padding has become '_' by now, so trimming removes it together with any '_' typed at the
  // end.
  size_t length = strnlen(buffer, 255);
  while (length > 0 && buffer[length - 1] == '_') length--;
  buffer[length] = 0;
  std::snprintf(out, static_cast<size_t>(size), "%s.MAC", buffer);
}

int MacroSaveDialog::Accept() {
  Status(this, "    SAVING...   ");
  char file[64];
  FileName(name->Text(), file, sizeof file);
  FileVolume* volume = VolumeOf(volumeId);
  bool refused = volume == nullptr;
  // Mounted first so that the search for an existing file can see the drive.
  if (volume != nullptr && !volume->IsMounted()) volume->Mount(0);
  if (!refused && volume->IsFile(file, 0)) {
    if (Confirm("OVERWRITE FILE?", 0, "NO", "YES") == 1)
      Status(this, "    SAVING...   ");
    else
      refused = true;
  }
  if (!refused && volumeId == FileSystem::kFloppyID && volume->IsMounted()) volume->Unmount(0);
  // Answering NO to the overwrite question gives status 1 without calling the manager, so it ends
  // like a failed save.
  int const status = refused ? 1 : theMacroManager->SaveMacrosAs(file, volumeId);
  return Ended(this, status, "There was an error saving the file.", "MACROS NOT SAVED",
               "  MACROS SAVED");
}

// ---- loading --------------------------------------------------------------------

MacroFilePickDialog::MacroFilePickDialog(int volumeId, char const* title, int popLevels)
    : FileSelectDialog(volumeId, title, kPattern, popLevels), volumeId(volumeId) {}

void MacroFilePickDialog::Initialize() { FileSelectDialog::Initialize(); }

MacroLoadDialog::MacroLoadDialog(int volumeId, int popLevels)
    : MacroFilePickDialog(volumeId, "LOAD MACROS:", popLevels) {}

int MacroLoadDialog::Accept() {
  char file[kPickedLength + 1];
  Picked(this, file);
  Status(this, "   LOADING...   ");
  // An empty name never reaches the manager; it counts as a failure.
  int const status = file[0] != 0 ? theMacroManager->LoadMacrosAs(file, VolumeId()) : 1;
  return Ended(this, status, "There was an error loading the file.", "MACRO NOT LOADED",
               " MACROS LOADED");
}

// ---- deleting -------------------------------------------------------------------

MacroDeleteDialog::MacroDeleteDialog(int volumeId, int popLevels)
    : MacroFilePickDialog(volumeId, "DELETE MACROS:", popLevels) {}

int MacroDeleteDialog::Accept() {
  char file[kPickedLength + 1];
  Picked(this, file);
  Status(this, "   DELETING...  ");
  // Needs both a name and a volume; lacking either, the status is 1 and nothing is removed.
  int const status = file[0] != 0 && Volume() != nullptr ? Volume()->RemoveFile(file) : 1;
  return Ended(this, status, "There was an error deleting the file.", "  NOT DELETED   ",
               " MACROS DELETED ");
}
