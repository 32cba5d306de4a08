#include "dialog/archive/ArchiveDialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "CDList.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "archiver/ArchiverTask.h"
#include "control/inc/Controller.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/TextField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/CStorageDeviceData.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/MoDirExplorer.h"
#include "iface/DVDStatus.h"
#include "iface/MIDIControl.h"
#include "iface/SonyTransport.h"
#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Region.h"
#include "model/RegionList.h"
#include "model/Song.h"
#include "model/System.h"
#include "platform/storage/Volume.h"
#include "rembus/Display.h"

namespace {

ArchiverTask* Task() { return dynamic_cast<ArchiverTask*>(theArchiver); }

void Write(int row, char const* text) {
  if (theDisplay == nullptr) return;
  char line[17];
  std::snprintf(line, sizeof line, "%-16.16s", text != nullptr ? text : "");
  theDisplay->Lcd()->WriteString(0, row, line, 1);
}

// A host volume the platform mounts read-only (a CD, a locked share).
bool HostReadOnly(int deviceId) {
  if (deviceId <= 0) return false;
  BVolume volume(deviceId);
  return volume.InitCheck() == B_OK && volume.IsReadOnly();
}

}  // namespace

// ---- device choice ----------------------------------------------------------------------

ArchiveDeviceDialog::ArchiveDeviceDialog(int popLevels, int mode, bool hostDrives, bool floppy,
                                         bool network, bool web, bool hostDVD, bool scsiDisks,
                                         bool tapes)
    : FieldDialog(popLevels, 0, 0),
      mode(mode),
      kinds{hostDrives, floppy, network, web, hostDVD, scsiDisks, tapes},
      devices(new CDList<CStorageDeviceData>) {}

ArchiveDeviceDialog::~ArchiveDeviceDialog() {
  if (theFileSystem != nullptr) theFileSystem->DeleteDevices(*devices);
  delete devices;
}

void ArchiveDeviceDialog::Initialize() {
  if (theFileSystem != nullptr)
    theFileSystem->ScanDevices(*devices, kinds[0], kinds[1], kinds[2], kinds[3], kinds[4], kinds[5],
                               kinds[6], 0, 0, "");
  Printf("Archive devices: %d", DeviceCount());
  FieldDialog::Initialize();
  if (DeviceCount() == 0 && SayNotFound()) Message(" ARCHIVE DEVICE", "   NOT FOUND", 1);
}

void ArchiveDeviceDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, Title()));
  int const preferred = theController != nullptr ? theController->Prefs()->ArchiveDevice() : -1;
  int index = 0;
  int chosen = 0;
  options.clear();
  CDListIterator<CStorageDeviceData> it;
  it = *devices;
  for (CStorageDeviceData* d = it.node(); d != nullptr; d = ++it ? it.node() : nullptr) {
    char text[40];
    std::snprintf(text, sizeof text, "%s:%-14.14s", d->Letter(), d->Name());
    for (char* c = text; *c != 0; c++)
      if (*c == '&') *c = '+';
    Printf("Archive device %d: %s", d->VolumeID(), text);
    options += "&";
    options += text;
    if (d->VolumeID() == preferred) chosen = index;
    index++;
  }
  field = new ValueField(1, 0, 1, 16, options.c_str(), chosen, 1);
  AddField(field);
}

int ArchiveDeviceDialog::DeviceCount() const { return devices->numberOfItems(); }

CStorageDeviceData* ArchiveDeviceDialog::Chosen() const {
  if (field == nullptr) return nullptr;
  CDListIterator<CStorageDeviceData> it;
  it = *devices;
  int i = 0;
  for (CStorageDeviceData* d = it.node(); d != nullptr; d = ++it ? it.node() : nullptr, i++)
    if (i == field->Value()) return d;
  return nullptr;
}

int ArchiveDeviceDialog::ButtonPress(unsigned code) {
  if (code == Buttons::SPACE) {
    if (CStorageDeviceData* d = Chosen(); d != nullptr && theFileSystem != nullptr) {
      char path[8];
      std::snprintf(path, sizeof path, "%s:", d->Letter());
      char size[24];
      FileSystem::SizeString(size, theFileSystem->FreeBytes(path));
      char line[40];
      std::snprintf(line, sizeof line, " %s AVAILABLE", size);
      Message(line, nullptr, 0);
    }
    return Continue();
  }
  return FieldDialog::ButtonPress(code);
}

int ArchiveDeviceDialog::Accept() {
  CStorageDeviceData* d = Chosen();
  if (d == nullptr) {
    Message(" ARCHIVE DEVICE", "   NOT FOUND", 0);
    return -1;
  }
  int const id = d->VolumeID();
  if (FileSystem::IsHostConnectedDVD(id) && DVD_status > 0) {
    Message(" TASK RUNNING!  ", "   TRY LATER    ", 0);
    return -1;
  }
  // Writing needs a medium that takes it.
  bool const writes = mode == 2 || mode == 3;
  bool const readOnly =
      FileSystem::IsSCSI(id) ? theFileSystem->IsReadOnlyDisk(id) : HostReadOnly(d->DeviceID());
  if (writes && readOnly) {
    Message("INSERT WRITEABLE", "      DISK      ", 0);
    return -1;
  }
  ::Prefs* prefs = theController->Prefs();
  int const old = theArchiver != nullptr ? theArchiver->Device() : -1;
  prefs->ArchiveDevice(id);
  prefs->BeOSDevice(d->DeviceID());
  theController->DirtyState(4);
  if (theArchiver != nullptr) {
    theArchiver->BeOSDevice(d->DeviceID());
    if (old != id) theArchiver->Device(id);
  }
  return 0;
}

// ---- archiver progress ------------------------------------------------------------------

TapeDialog::TapeDialog(char const* text, int popLevels) : TwoLineDialog(popLevels, 0, 0) {
  std::snprintf(label, sizeof label, "%s", text != nullptr ? text : "");
}

TapeDialog::~TapeDialog() { Restore(); }

void TapeDialog::Initialize() {
  TwoLineDialog::Initialize();
  mmcWasOn = MIDI_MMCEnabled();
  sonyWasOn = SonyTransceiverEnabled();
  Write(0, label);
  Write(1, "");
}

void TapeDialog::Refresh() {
  TwoLineDialog::Refresh();
  if (started) ShowStatus();
}

void TapeDialog::Restore() {
  if (!started) return;
  started = false;
  MIDI_EnableMMC(mmcWasOn);
  SonyTransceiverEnable(sonyWasOn ? 1 : 0);
  if (theArchiver != nullptr && theFileSystem != nullptr &&
      FileSystem::IsSCSI(theArchiver->Device()))
    theFileSystem->UnLock(theArchiver->Device());
}

int TapeDialog::MarkProjects(LongOpBlock* block, bool, bool, bool, bool all) {
  ArchiverTask* task = Task();
  ProjectArray* projects = theController->System()->Projects();
  int status = 0;
  for (int n = 1; n <= 999; n++) {
    Project* p = projects->GetProject(n);
    if (p == nullptr || (!all && p->SelectedFlag() == 0) || p->SelectedFlag() == 0) continue;
    if (block != nullptr) block->Printf(" MARK PROJ %03d  ", n);
    int const rc =
        theController->MarkProject(n, task != nullptr ? task->WorkingDataSet() : nullptr);
    if (rc != 0 && status == 0) status = rc;
  }
  if (task == nullptr) return status;
  // The audio the chosen tracks hold within the range, in 512-byte blocks.
  ::Song* song = theController->Song();
  int const bps = song->AudioFormat() == 2 ? 3 : 2;
  int const per = std::max(1, theController->PhysicalTracksPerLogicalTrack(song->SampleRate()));
  long long from = SampleNumber::ZeroBias().Sample();
  long long to = SampleNumber::BeyondEndOfTime().Sample();
  if (theArchiver->TimeRange() == Archiver::kMarkRange) {
    from = theController->MarkIn().Sample();
    to = theController->MarkOut().Sample();
  }
  Archiver::LogMask const tracks = theArchiver->ArchiveTracks();
  long long bytes = 0;
  for (int t = 0; t < 48; t++) {
    if (!tracks.Track(t)) continue;
    for (int k = 0; k < per; k++) {
      ::RegionList* list = song->RegionList(t * per + k);
      if (list == nullptr) continue;
      for (RegionList::Position at = list->GetHeadPosition(); at != nullptr;) {
        Region const* r = list->GetNext(at);
        long long const a = std::max(from, r->StartSample().Sample());
        long long const b = std::min(to, r->StartSample().Sample() + r->Length().Sample());
        if (b > a) bytes += (b - a) * bps;
      }
    }
  }
  task->AddBlockCount(static_cast<int>((bytes + 511) / 512));
  return status;
}

int TapeDialog::ButtonPress(unsigned code) {
  if (started && (code == Buttons::CANCEL || code == Buttons::MENUPREV)) {
    if (theArchiver != nullptr) theArchiver->Abort();
    return Continue();
  }
  if (started) return Continue();
  return TwoLineDialog::ButtonPress(code);
}

void TapeDialog::ShowStatus() {
  if (theArchiver == nullptr) return;
  Write(0, label);
  Write(1, theArchiver->Status());
}

int TapeDialog::Tick() {
  if (!started || ended || theArchiver == nullptr) return TwoLineDialog::Tick();
  // What the archiver has to say comes first.
  while (theArchiver->MessageCount() > 0) {
    char line1[24] = {};
    char line2[24] = {};
    theArchiver->GetMessage(line1, line2);
    Printf("%s: %s / %s", label, line1, line2);
    theDialogManager->PushDialog(
        new MessageDialog(line1, line2[0] != 0 ? line2 : "PRESS ANY BUTTON", 0));
    theDialogManager->ProcessDialog();
  }
  int const state = theArchiver->State();
  switch (state) {
    case Archiver::kConfirming:
      if (theArchiver->ErrorCode() != 0) {
        theArchiver->Abort();
      } else {
        theArchiver->Confirm(1);
        theArchiver->Ready();
      }
      break;
    case Archiver::kSet: theArchiver->Set(); break;
    case Archiver::kIdle:
      if (lastState == -1) break;  // not under way yet
      ended = true;
      Restore();
      Finished(theArchiver->ErrorCode());
      return Continue();
    default: ShowStatus(); break;
  }
  if (state != Archiver::kIdle) lastState = state;
  return Continue();
}

void TapeDialog::Finished(int error) {
  char word[20];
  std::snprintf(word, sizeof word, "%s", label);
  if (char* colon = std::strchr(word, ':')) *colon = 0;
  char line[48];
  if (error == 0) {
    std::snprintf(line, sizeof line, "%s COMPLETE", word);
    Message(line, nullptr, 1);
  } else if (error == ERR_USER_CANCELLED) {
    Message(ExportCancelText(label, line, sizeof line), nullptr, 1);
  } else {
    std::snprintf(line, sizeof line, "%s FAILED", word);
    // The LCD shows the error's text in capitals.
    char why[24];
    std::snprintf(why, sizeof why, "%-16.16s", ErrorText(error));
    for (char* c = why; *c != 0; c++)
      *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    Message(line, why, 1);
  }
}

// ---- export file name -------------------------------------------------------------------

NameExportFileDialog::NameExportFileDialog(char* buffer, int length, int popLevels)
    : FieldDialog(popLevels, 0, 0), buffer(buffer), length(length) {}

void NameExportFileDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "FILE NAME:"));
  text = new ScrollingTextField(1, 0, 1, 16, length - 1, buffer, 0, 0, 0);
  AddField(text);
}

int NameExportFileDialog::Accept() {
  std::snprintf(buffer, static_cast<size_t>(length), "%s", text->Text());
  FileSystem::StripBlanks(buffer, static_cast<int>(std::strlen(buffer)));
  if (buffer[0] == 0) std::snprintf(buffer, static_cast<size_t>(length), "untitled-stereo.wav");
  theController->ArchiveFileName(buffer);
  theDialogManager->PushDialog(new ExportDialog("EXPORT:", PopLevels() + 1));
  return Continue();
}
