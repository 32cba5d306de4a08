// The preference screens that choose files: the new projects' template and
// the factory reset, the names of exported files, macro key files and mixer
// automation files.
#include "dialog/settings/PrefsDialogs.h"

#include "dialog/frame/TemplateFolders.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileNameTemplate.h"
#include "file/filelib/records/MoDirExplorer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "RTXDebug.h"
#include "TPreferences.h"
#include "control/inc/Controller.h"
#include "dialog/frame/AudioFormatDialog.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "dialog/settings/MacroVolumeDialogs.h"
#include "dialog/settings/SettingsChanged.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "model/Prefs.h"
#include "dialog/frame/Shorthands.h"

using settingsdialogs::Dirty;

// ---- new projects and the factory reset -----------------------------------------

char* DefaultSettingsDialog::FormatString() {
  // The order of the options gives the value: TEMPLATE is 0 and ASK is 1. InitialValue and Accept
  // both count on that order.
  static char text[] = "NEW PROJ SETTNGS\n &TEMPLATE   &ASK ";
  return text;
}

int DefaultSettingsDialog::InitialValue() { return P()->SettingsAsk() != 0 ? 1 : 0; }

// The answer is stored before the template list opens, so giving up in the list keeps the switch
// to TEMPLATE. With ASK there is no template to choose and the screen is done.
int DefaultSettingsDialog::Accept() {
  int const ask = Value() == 1 ? 1 : 0;
  if (P()->SettingsAsk() != ask) {
    // Each switch starts again from the built-in settings.
    P()->NewProjectTemplate(::Prefs::kDefaultSettings);
    P()->SettingsAsk(ask);
    Dirty();
  }
  if (ask == 1) return Complete();
  // The folder is opened first and its project list is built from the explorer afterwards; the
  // second call replaces the pointer that the first one may have set. If either step gives null,
  // the screen ends with the choice already stored.
  CDList<CFileManagementData>* list = nullptr;
  MoDirExplorer* explorer = Template_OpenFolder("Project Templates", nullptr, &list);
  if (explorer == nullptr) return Complete();
  list = Template_ProjectList(explorer, true);
  if (list == nullptr) return Complete();
  // One pop level is added for this screen, which stays below the list.
  theDialogManager->PushDialog(
      new SelectProjectTemplatePreferenceDialog(*list, explorer, PopLevels() + 1));
  return Continue();
}

// On a directory error no name row is made, so nameField is not set here. Initialize and Accept
// test the same error before they touch the selection.
void SelectProjectTemplatePreferenceDialog::AddFields() {
  if (DirErr() != 0) {
    AddField(new StaticField(0, 0, 0, "CANT MOUNT DRIVE"));
    AddField(new StaticField(1, 0, 1, "PRESS ANY BUTTON"));
    return;
  }
  nameField = AddNameRow("SELECT TEMPLATE:");
}

// Selects the stored template by name. When SelectFile reports a non-zero status, for instance
// because the list has no such file, the first file is selected instead, so that the name row has
// something to show.
void SelectProjectTemplatePreferenceDialog::Initialize() {
  SelectFileDialog::Initialize();
  if (DirErr() != 0) return;
  if (explorer->SelectFile(P()->NewProjectTemplate(), MoDirExplorer::kAnyKind) != 0)
    explorer->SelectFirstFile(MoDirExplorer::kAnyKind);
  UpdateSelectionName(-1);
}

// Checks the selected file and stores it as the new projects' template. A refused file leaves the
// stored template as it was and the list open for another choice.
int SelectProjectTemplatePreferenceDialog::Accept() {
  if (DirErr() != 0) return Cancel();
  char* converted = nullptr;
  char* current = nullptr;
  // Both pointers start as null and become empty strings if the explorer leaves them so. The
  // strings hold copies, because the explorer is moved about below while name is still needed.
  explorer->GetConvertedName(converted);
  explorer->GetCurrentDirPath(current);
  std::string const name = converted != nullptr ? converted : "";
  std::string const dir = current != nullptr ? current : "";
  Printf("SelectProjectTemplatePreferenceDialog::Accept()  Selected:%s   CurrentDir:%s\n",
         name.c_str(), dir.c_str());
  char path[3 * FileSystem::kPathSize];
  // The device number is written as a hexadecimal digit in place of a drive letter: device 10 with
  // directory /T and file N gives "A:/T/N". snprintf cuts a longer path at the end of the buffer.
  std::snprintf(path, sizeof path, "%X:%s/%s", static_cast<unsigned>(explorer->DeviceID()),
                dir.c_str(), name.c_str());
  // The check looks into the folder itself, not at the list.
  explorer->TraverseList(false);
  if (theController->IsValidProjectTemplate(path)) {
    // The name alone is stored, without device or directory; Initialize looks it up in the list by
    // that same name.
    P()->NewProjectTemplate(name.c_str());
    Dirty();
    return Complete();
  }
  // TraverseList(false) was called for the check, so the project list is set up again before the
  // user goes on. ProcessDialog then runs the message, and the name row is redrawn after it.
  Template_ProjectList(explorer, false);
  theDialogManager->PushDialog(new MessageDialog("INVALID TEMPLATE", "PRESS ANY BUTTON", 0));
  theDialogManager->ProcessDialog();
  UpdateSelectionName(-1);
  return Continue();
}

void FactorySettingsDialog::AddFields() {
  choice = AddNoYesQuestion("RESET ALL PREFS", "PROCEED?");
}

// NO leaves at once and changes nothing. YES is refused while the save volume is also mounted as
// an audio volume; with no engine or no save volume there is nothing to test and the reset goes
// ahead.
int FactorySettingsDialog::Accept() {
  if (choice->Value() != 1) return Complete();
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save != nullptr && theQD6->IsMountedAudioVolume(save->VolumeID()) != 0)
    return Message("  CAN'T RESET  ", " WHILE MOUNTED ", 1);
  {
    // The inner block ends the blinking text before the closing message is shown.
    BlinkOpBlock busy(this, "   RESETTING    ");
    Printf("Reset prefs to factory settings\n");
    theController->ResetPrefs();
  }
  return Message("  PREFS RESET   ", "PRESS ANY BUTTON", 1);
}

// ---- file names of exported files ------------------------------------------------

namespace {

// The presets in the order of the list, with the value each stores.
char const kPresetNames[] =
    "&TRK-REGION (DOS)&PROJ-TRK-REGION&TRK-REGION-PROJ&TRK-REGION-NAME&TRK-PROJ-STAMP&TRK-NAME-"
    "STAMP";
// Indexed by the row of kPresetNames, so both lists must keep the same order and length. Row 1,
// PROJ-TRK-REGION, stores 5 and row 5, TRK-NAME-STAMP, stores 1.
int const kPresetValue[6] = {0, 5, 4, 3, 2, 1};

}  // namespace

char* FileNameOptionDialog::FormatString() {
  static char text[] = "FILE NAME FORMAT\n &PRESET  &CUSTOM";
  return text;
}

int FileNameOptionDialog::InitialValue() { return P()->FileNameOption() != 0 ? 1 : 0; }

// PRESET (0) or CUSTOM (1) is stored before the next screen opens, and nothing here takes it back
// if that screen is cancelled. Each choice leads to its own screen, which gets one more pop level
// for this one.
int FileNameOptionDialog::Accept() {
  P()->FileNameOption(Value());
  Dirty();
  if (Value() == 1)
    MAINDIAL_PushScreen(MainScreen::kFileNameTemplateMenu, {.popLevels = PopLevels() + 1});
  else
    theDialogManager->PushDialog(new FileNamePresetDialog(PopLevels() + 1));
  return Continue();
}

void FileNamePresetDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FILE NAME FORMAT"));
  // Turns the stored value back into a row by searching the table: a stored 2 is found in row 4. A
  // value that is not in the table shows the last row, and accepting that row stores 1.
  int shown = 5;
  for (int o = 0; o < 6; o++)
    if (kPresetValue[o] == P()->FileNameFormat()) shown = o;
  preset = AddChoice(nullptr, kPresetNames, shown);
}

int FileNamePresetDialog::Accept() {
  // The clamp keeps the index inside the six entries of the table, whatever the field returns.
  P()->FileNameFormat(kPresetValue[std::clamp(preset->Value(), 0, 5)]);
  Dirty();
  return Complete();
}

// ---- macro key files ------------------------------------------------------------

char* LoadSaveMacroDialog::FormatString() {
  static char text[] = "MACRO KEYS:\n&LOAD &SAVE &DELETE";
  return text;
}

// Macro files are not touched while a macro is recorded or played. The two tests are separate, so
// each state that holds gives its own message; without a macro manager neither can hold. After a
// refusal the screen stays open.
int LoadSaveMacroDialog::Accept() {
  bool refused = false;
  if (theMacroManager != nullptr && theMacroManager->IsMacroRecording() != 0) {
    Message("CAN'T CONTINUE", "MACRO RECORDING", 1);
    refused = true;
  }
  if (theMacroManager != nullptr && theMacroManager->IsMacroPlaying() != 0) {
    Message("CAN'T CONTINUE", "MACRO PLAYING", 1);
    refused = true;
  }
  if (!refused) {
    int const levels = PopLevels() + 1;
    // The casts give the three branches one common type, which the conditional operator needs.
    // LOAD is 0 and SAVE is 1; the last branch, DELETE, takes the rest.
    Dialog* next = Value() == 0   ? static_cast<Dialog*>(new SelectMacroLoadDialog(levels))
                   : Value() == 1 ? static_cast<Dialog*>(new SelectMacroSaveDialog(levels))
                                  : static_cast<Dialog*>(new SelectMacroDeleteDialog(levels));
    theDialogManager->PushDialog(next);
  }
  return Continue();
}

// ---- mixer automation files ------------------------------------------------------

namespace {

constexpr int kFloppy = 10;
// Base names shared by both directions of the copy. FloppyPath and ProjectPath add the rest, so a
// name added here also needs the array size and the loops that count to 6 changed.
char const* const kMixerFiles[6] = {"AUTO", "CUE", "DYLIB", "EQLIB", "SNAP", "SYSF"};

// The floppy's files carry no project number, so a set saved from one project can be loaded into
// another. The caller must pass a volume that is not null.
std::string FloppyPath(FileVolume* floppy, char const* base) {
  char path[256];
  std::snprintf(path, sizeof path, "A:%s/%s.%s", floppy->FloppyMountPoint(), base, "DAT");
  return path;
}

// The project number keeps the sets of several projects apart in one directory: AUTO in project 7
// becomes \MIXER\AUTO_07.DAT behind the volume's letter.
std::string ProjectPath(FileVolume* save, char const* base) {
  char path[256];
  std::snprintf(path, sizeof path, "%c:\\MIXER\\%s_%02d.%s",
                FileSystem::VolumeToLetter(save->VolumeID()), base, P()->CurProject(), "DAT");
  return path;
}

// The volume's own form of a drive-letter path: what follows "X:".
char const* OnVolume(std::string const& path) { return path.c_str() + 2; }

}  // namespace

char* MixAutomationDialog::FormatString() {
  static char text[] = "MIX AUTOMATION:\n&DMXR100";
  return text;
}

// There is a single mixer to choose, so the value is not looked at.
int MixAutomationDialog::Accept() {
  theDialogManager->PushDialog(new SelectMixerDialog(PopLevels() + 1));
  return Continue();
}

char* SelectMixerDialog::FormatString() {
  static char text[] = "COPY FILES TO\n &PROJECT  &FLOPPY ";
  return text;
}

// Tries to mount up to three times and asks for a disk between the tries, so the user is asked
// twice at most. NO ends it early, and a missing volume counts as a failure.
bool SelectMixerDialog::MountFloppy(FileVolume* floppy) {
  if (floppy == nullptr) return false;
  for (int attempt = 0; attempt < 3; attempt++) {
    int status;
    {
      // The block takes the busy text away before the question can appear.
      BlinkOpBlock busy(this, " MOUNTING DISK  ");
      status = floppy->Mount(0);
    }
    if (status == 0) return true;
    if (attempt < 2 && Confirm("INSERT FLOPPY", 1, "NO", "YES") != 1) return false;
  }
  return false;
}

// Copies the six automation files between the save volume and the floppy, in the direction chosen:
// PROJECT is 0, FLOPPY is 1. Without a save volume or file system the screen just stays open.
int SelectMixerDialog::Accept() {
  FileVolume* save = theQD6 != nullptr ? theQD6->SaveVolume() : nullptr;
  if (save == nullptr || theFileSystem == nullptr) {
    Printf("No save volume\n");
    return Continue();
  }
  // The floppy explorer's mount is given up first, then the volume's own. If the volume will not
  // unmount, the screen stays open and no file has been touched.
  theFileSystem->UnmountFloppyExplr();
  FileVolume* floppy = theFileSystem->Volume(kFloppy);
  if (floppy != nullptr && floppy->Unmount(1) != 0) return Continue();
  bool failed = false;
  char const* const mixer = "\\MIXER";
  if (Value() == 0) {
    // From the floppy into the project: every file is tried, the latest status stands.
    int status = 0;
    if (!save->IsFile(mixer, 32)) {
      if (save->CreateDir(mixer, 32, false) == 0) {
        Printf("The directory %s was created\n", mixer);
      } else {
        Printf("The directory %s could not be opened or created\n", mixer);
        Message("MIXER DIRECTORY ", "NOT CREATED     ", 0);
        failed = true;
      }
    }
    // The disk is asked for after the directory is known to exist, so a failure there does not
    // cost the user a disk change.
    if (!failed) failed = !MountFloppy(floppy);
    bool asked = false;
    for (int i = 0; i < 6 && !failed; i++) {
      std::string const project = ProjectPath(save, kMixerFiles[i]);
      if (!save->IsFile(OnVolume(project), 0)) continue;
      // The question comes with the first old file found and its answer covers the rest. With no
      // old files it is not asked at all. NO takes the path of an aborted copy, before anything is
      // erased.
      if (!asked) {
        asked = true;
        if (Confirm("ERASE OLD FILES?", 0, "NO", "YES") != 1) {
          failed = true;
          break;
        }
      }
      status = theFileSystem->RemoveFile(project.c_str());
    }
    if (!failed) {
      {
        BlinkOpBlock busy(this, " COPYING FILES  ");
        for (char const* base : kMixerFiles) {
          std::string const from = FloppyPath(floppy, base);
          // A file missing on the floppy is passed over and does not count as an error.
          if (!floppy->IsFile(OnVolume(from), 0)) continue;
          status = theFileSystem->CopyFile(ProjectPath(save, base).c_str(), from.c_str(), true,
                                           false, nullptr);
        }
      }
      if (floppy->IsMounted()) floppy->Unmount(1);
      failed = status != 0;
    }
    if (failed) return Message("ERROR:AUTOMATION", "COPY ABORTED", 1);
    return Message("AUTOMATION FILES", "COPIED TO PROJ", 1);
  }
  // From the project onto the floppy: the first failure ends it.
  if (save->IsFile(mixer, 32)) failed = !MountFloppy(floppy);
  bool asked = false;
  // A floppy that is null or not mounted ends the loop before its first pass, which also keeps
  // FloppyPath from getting a null volume.
  for (int i = 0; i < 6 && !failed && floppy != nullptr && floppy->IsMounted(); i++) {
    std::string const project = ProjectPath(save, kMixerFiles[i]);
    std::string const onFloppy = FloppyPath(floppy, kMixerFiles[i]);
    // A file on the floppy is erased when the project has one to replace it; the others stay on
    // the disk.
    if (!save->IsFile(OnVolume(project), 0) || !floppy->IsFile(OnVolume(onFloppy), 0)) continue;
    if (!asked) {
      asked = true;
      if (Confirm("ERASE OLD FILES?", 0, "NO", "YES") != 1) {
        failed = true;
        break;
      }
    }
    if (theFileSystem->RemoveFile(onFloppy.c_str()) != 0) failed = true;
  }
  if (!failed && floppy != nullptr && floppy->IsMounted()) {
    {
      BlinkOpBlock busy(this, " COPYING FILES  ");
      for (int i = 0; i < 6 && !failed; i++) {
        std::string const project = ProjectPath(save, kMixerFiles[i]);
        if (!save->IsFile(OnVolume(project), 0)) continue;
        if (theFileSystem->CopyFile(FloppyPath(floppy, kMixerFiles[i]).c_str(), project.c_str(),
                                    true, false, nullptr) != 0)
          failed = true;
      }
    }
    // The unmount counts as part of the job here: if it fails, the user gets the error message
    // although the copies went through.
    if (!failed && floppy->Unmount(1) != 0) failed = true;
  }
  if (failed) return Message("ERROR:AUTOMATION", "COPY ABORTED", 1);
  return Message("AUTOMATION FILES", "COPIED TO FLOPPY", 1);
}
