// The small helpers the dialog screens share: the preferences, pushing a
// dialog, the LCD and lamps, the recorder's state, and the key and lamp
// codes more than one screen reads. Internal to the dialog library.
#pragma once

#include <cstdio>

#include "ChannelMask.h"
#include "Controller.h"
#include "Drivers/audio/Audio.h"
#include "archiver/ArchiverTask.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Archiver.h"
#include "iface/Grafix.h"
#include "iface/MorvuLink.h"
#include "model/NPEData.h"
#include "model/Project.h"
#include "model/Prefs.h"
#include "model/System.h"
#include "rembus/Display.h"

static inline ::Prefs* P() { return theController->Prefs(); }

// Null without a controller.
static inline ::Song* CurrentSong() {
  return theController != nullptr ? theController->Song() : nullptr;
}

// Without a manager (a test of a lone screen) the dialog is dropped.
static inline void Push(Dialog* dialog) {
  if (theDialogManager != nullptr)
    theDialogManager->PushDialog(dialog);
  else
    delete dialog;
}

// A chain's next step on the manager, over the step that opened it.
static inline int PushNextStep(Dialog* step, Dialog* next) {
  theDialogManager->PushDialog(next);
  return step->Continue();
}

static inline Prefs* ThePrefs() {
  return theController != nullptr ? theController->Prefs() : nullptr;
}

static inline LCD* Screen() { return theDisplay != nullptr ? theDisplay->Lcd() : nullptr; }

static inline bool Chasing() { return theController->SlaveChaseFlag() != 0; }

static inline bool Mounted() { return theQD6 != nullptr && theQD6->MountedFlag() != 0; }

// With nothing mounted the step says so (line 2 under it, if given) and the
// caller goes no further.
static inline bool NoDisks(Dialog const* step, char const* line2 = nullptr) {
  if (Mounted()) return false;
  char line[24];
  std::snprintf(line, sizeof line, "NO DISKS %sED", DIALOG_mountName);
  step->Message(line, line2, 1);
  return true;
}

static inline NPEData* SystemNPE() { return theController->System()->NPE(); }

static inline void PointsChanged() {
  if (theGrafix != nullptr) theGrafix->ChangePoints();
}

static inline void Light(unsigned code, int on) {
  if (theDisplay != nullptr) theDisplay->Led()->ButtonLight(code, on);
}

static inline int Installed(int (Audio::*count)()) {
  return theAudio != nullptr ? (theAudio->*count)() : 0;
}

static inline TrackMeters* Meters() {
  return theDisplay != nullptr ? theDisplay->Meters() : nullptr;
}

static inline void WriteAt(int column, int row, char const* text) {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(column, row, text, 1);
}

// A whole row: the text padded (or cut) to the display's 16 characters.
static inline void WriteRow(int row, char const* text) {
  if (theDisplay == nullptr) return;
  char line[17];
  std::snprintf(line, sizeof line, "%-16.16s", text != nullptr ? text : "");
  theDisplay->Lcd()->WriteString(0, row, line, 1);
}

// A message the screen waits on before it goes on.
static inline void Modal(char const* line0, char const* line1) {
  if (theDialogManager == nullptr) return;
  theDialogManager->PushDialog(new MessageDialog(line0, line1, 0));
  theDialogManager->ProcessDialog();
}

// A setting the link's slaves share.
static inline void TellLink(int parameter, unsigned long value) {
  if (theMorvuLink != nullptr) theMorvuLink->SetParameter(parameter, value, 0, nullptr);
}

static inline ProjectArray* Projects() {
  return theController != nullptr && theController->System() != nullptr
             ? theController->System()->Projects()
             : nullptr;
}

static inline Project* ProjectEntry(int number) {
  ProjectArray* list = Projects();
  return list != nullptr ? list->GetProject(number) : nullptr;
}

// The current project's number; none, without the preferences.
static inline int CurrentProject(int none = 0) {
  return theController != nullptr && theController->Prefs() != nullptr
             ? theController->Prefs()->CurProject()
             : none;
}

static inline void Centre(int row, char const* text) {
  if (theDisplay != nullptr) theDisplay->Lcd()->CenterString(row, text, 1, 1);
}

static inline bool IsEnabled(int id) {
  Prefs* const prefs = ThePrefs();
  return prefs == nullptr || prefs->IsDiskIDEnabled(id);
}

static inline FileVolume* VolumeOf(int id) {
  return theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
}

static inline ArchiverTask* Task() { return dynamic_cast<ArchiverTask*>(theArchiver); }

constexpr unsigned kDirtyPrefs = 4;

// The drive's door is open, or no drive answers.
constexpr int32_t kDoorOpen = static_cast<int32_t>(0x8000A012u);
constexpr int32_t kNotReady = static_cast<int32_t>(0x8000A00Cu);

// Panel key and lamp codes.
constexpr unsigned kPasteKey = 80;
constexpr unsigned kMarkInKey = 86;
constexpr unsigned kMarkOutKey = 87;
constexpr unsigned kMarkRefKey = 88;
constexpr unsigned kSlideKey = 76;
constexpr unsigned kEditLamps = 332;
constexpr unsigned kTrackSoloKey = 84;
constexpr unsigned kPrePostKey = 85;
constexpr unsigned kZoomSoloKey = 427;
constexpr unsigned kTrackSolo = 84;
constexpr unsigned kNameProject = 417;
constexpr unsigned kMarkLocKey = 64;
constexpr unsigned kRecallLocKey = 66;
constexpr unsigned kBackupKey = 93;
constexpr unsigned kHashKey = 145;
constexpr unsigned kShuttleKey = 150;
constexpr unsigned kJogKey = 151;
constexpr unsigned kMountKey = 394;
constexpr unsigned kRestoreKey = 411;
constexpr unsigned kScanSCSIKey = 412;
constexpr unsigned kUnmountKey = 444;

constexpr int kTracks = BaseChannelMask::kTracks;
constexpr int kMultiDrive = 8;
constexpr unsigned long kWaveMemory = 0x3FFFFFF;
constexpr char kTemp[] = "Temp";
