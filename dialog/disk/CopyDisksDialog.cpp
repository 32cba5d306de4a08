// CLONE MORVU DISK: one audio disk copied onto another.
#include "dialog/disk/CopyDisksDialog.h"

#include <cstdio>
#include <string>

#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "rembus/Display.h"

namespace {

// The options stand in the order of the ids, so a field's value is the id itself; 'X' is option 7,
// which is kNoDisk.
char const M_ids[] = "&0&1&2&3&4&5&6&X";

void Rows(char const* row0, char const* row1) {
  if (theDisplay == nullptr) return;
  theDisplay->Lcd()->WriteString(0, 0, row0, 0);
  theDisplay->Lcd()->WriteString(0, 1, row1, 1);
}

// A refusal that leaves the ids open for another choice.
void Refuse(char const* row0, char const* row1) {
  theDialogManager->PushDialog(new MessageDialog(row0, row1, 0));
  theDialogManager->ProcessDialog();
}

}  // namespace

// Shows the percentage and the time left. 125000000 microseconds are 125 seconds, shown as "
// 2:05"; from 999 minutes on, the three digits no longer suffice and dashes appear.
int DiskCopyReporter::Report(long long microsecondsLeft) {
  char row0[32], row1[32];
  std::snprintf(row0, sizeof row0, "COPY %d:->%d: %3d%%", source, destination,
                Percent(static_cast<unsigned>(blockCount), static_cast<unsigned>(totalBlocks)));
  long const seconds = static_cast<long>(microsecondsLeft / 1000000);
  if (seconds / 60 > 998)
    std::snprintf(row1, sizeof row1, "TIME LEFT  --:--");
  else
    std::snprintf(row1, sizeof row1, "TIME LEFT %3ld:%02ld", seconds / 60, seconds % 60);
  Rows(row0, row1);
  return 0;
}

// Reacts to one code and ignores the others. The blanks after the ids cover the percentage that
// the other Report wrote in the same row.
int DiskCopyReporter::Report(DirEntry const*, int code) {
  if (code != -7) return 0;
  char row0[24];
  std::snprintf(row0, sizeof row0, "COPY %d:->%d:     ", source, destination);
  Rows(row0, "MAPPING WAVES...");
  Printf("Mapping waves");
  return 0;
}

void CopyDisksDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SOURCE ID: x"));
  AddField(new StaticField(0, 0, 1, "  COPY ID: x"));
  sourceField = new ValueField(1, 11, 0, 1, M_ids, kNoDisk, 1);
  copyField = new ValueField(2, 11, 1, 1, M_ids, kNoDisk, 1);
  AddField(sourceField);
  AddField(copyField);
}

// Returns the id itself when a device of type 0 answers there, otherwise kNoDisk, so the result
// can go straight into a field.
int CopyDisksDialog::Scan(int id) {
  SCSIDevice* const device = SCSI::Device(static_cast<unsigned>(id));
  return device != nullptr && device->DeviceType() == 0 ? id : kNoDisk;
}

void CopyDisksDialog::Initialize() {
  FieldDialog::Initialize();
  // Mounted disks end the setup here, before playback is stopped or the bus scanned.
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) {
    char line[24];
    std::snprintf(line, sizeof line, "UN%s DISKS", DIALOG_mountName);
    Message(line, nullptr, 1);
    return;
  }
  {
    BlinkOpBlock block(this, "    STOPPING    ");
    theController->Stop();
  }
  CursorOff();
  int source = kNoDisk, copy = kNoDisk;
  {
    BlinkOpBlock block(this, "    SCANNING    ");
    SCSI::Scan();
    source = Scan(0);
    // Either outcome of this call is kNoDisk, so the copy field starts at 'X' and the user has to
    // pick the destination.
    copy = Scan(kNoDisk);
  }
  sourceField->SetValue(source);
  copyField->SetValue(copy);
  SetFocus(3);
  Refresh();
}

char* CopyDisksDialog::Selection() {
  // Each id in M_ids takes two characters, the '&' and its letter. Value 3 reads index 7, which is
  // '3'; kNoDisk reads index 15, which is 'X'.
  std::snprintf(text, sizeof text, "SOURCE ID: %c\n  COPY ID: %c",
                M_ids[2 * sourceField->Value() + 1], M_ids[2 * copyField->Value() + 1]);
  return text;
}

int CopyDisksDialog::Accept() {
  int const source = sourceField->Value(), copy = copyField->Value();
  char sourcePath[8], copyPath[8];
  std::snprintf(sourcePath, sizeof sourcePath, "%X:", static_cast<unsigned>(source));
  std::snprintf(copyPath, sizeof copyPath, "%X:", static_cast<unsigned>(copy));
  // Capacity is asked for a chosen id alone; -1 stands for no choice, and the checks below treat a
  // negative size as an invalid disk.
  long long const sourceBytes = source != kNoDisk ? theFileSystem->Capacity(sourcePath) : -1;
  long long const copyBytes = copy != kNoDisk ? theFileSystem->Capacity(copyPath) : -1;
  Prefs* const prefs = theController->Prefs();
  char line[24];
  // The disabled ids are refused first, ahead of the size checks, so a disabled disk gets its own
  // message and not "IS INVALID". kNoDisk is skipped here and caught below.
  for (int id : {source, copy})
    if (id != kNoDisk && !prefs->IsDiskIDEnabled(id)) {
      std::snprintf(line, sizeof line, "   DISK ID:%X", static_cast<unsigned>(id));
      Refuse(line, "  IS DISABLED  ");
      return Continue();
    }
  if (source == kNoDisk || sourceBytes < 0) {
    Refuse(" SOURCE DISK ID", "   IS INVALID  ");
    return Continue();
  }
  if (copy == kNoDisk || copyBytes < 0) {
    Refuse("  COPY DISK ID", "   IS INVALID  ");
    return Continue();
  }
  if (source == copy) {
    Refuse("CAN'T COPY DISK", "   TO ITSELF   ");
    return Continue();
  }
  int const exact = Confirm("SECTOR-BY-SECTOR", "COPY?", 0, "NO", "YES") == 1 ? 1 : 0;
  char size[24];
  if (exact != 0) {
    // An exact copy is measured against the whole source, free space included. A smaller
    // destination is still possible, but only after the user accepts that audio may be lost.
    if (copyBytes < sourceBytes) {
      FileSystem::SizeString(size, sourceBytes - copyBytes);
      Refuse("NOT ENOUGH SPACE", (std::string(size) + " XTRA REQ'D").c_str());
      if (ConfirmCC(" MAY LOSE AUDIO ", "PROCEED?", 0, "NO", "YES") != 1)
        return Message("CLONE CANCELLED", nullptr, 1);
    }
  } else {
    // The file copy needs room for the used part alone: a source of 9 GB with 6 GB free fits on a
    // 4 GB disk, as 3 GB are in use. Here a shortage ends the dialog with no way to go on.
    long long const used = sourceBytes - theFileSystem->FreeBytes(sourcePath);
    if (copyBytes < used) {
      FileSystem::SizeString(size, used - copyBytes);
      return Message("NOT ENOUGH SPACE", (std::string(size) + " XTRA REQ'D").c_str(), 1);
    }
  }
  if (Confirm("ARE YOU SURE?", 0, "NO", "YES") != 1) return Complete();
  // CopyDisk has already shown the reason when it fails, so the dialog just stays open for another
  // choice.
  if (CopyDisk(source, copy, exact) == 0) return Message("COPY SUCCESSFUL", nullptr, 1);
  return Continue();
}

// Returns 0 on success and the file system's status otherwise. It also returns 0 without copying
// when an id is kNoDisk; Accept has turned that case away before the call.
int CopyDisksDialog::CopyDisk(int source, int destination, int exact) {
  if (source == kNoDisk || destination == kNoDisk) return 0;
  CursorOff();
  int status = 0;
  {
    DiskCopyReporter reporter(source, destination);
    status = exact != 0
                 ? theFileSystem->CopyVolumeExact(source, destination, &reporter)
                 : theFileSystem->CopyVolume(source, destination, &reporter, MORVU_grafixWaveFlag);
  }
  CursorOn();
  if (status == 0) return 0;
  Printf("Can't copy disk %d to %d: %d", source, destination, status);
  char row0[24], row1[24];
  switch (status) {
    case 14:
      std::snprintf(row0, sizeof row0, "SCSI ERROR ID=%02x", SCSI::LastSenseID());
      // Sense key, code and qualifier are those of the last SCSI error, so they have to be read
      // before another SCSI command replaces them.
      std::snprintf(row1, sizeof row1, "K=%01xH C=%02xH Q=%02xH", SCSI::LastSenseKey(),
                    SCSI::LastSenseCode(), SCSI::LastSenseQualifier());
      Message(row0, row1, 1);
      Message("SCSI ERR DETECTD", "PRESS ANY BUTTON", 0);
      break;
    case 16: Message("DISK NOT FOUND", nullptr, 1); break;
    case 33:
      std::snprintf(row0, sizeof row0, "DISK %d TOO SMALL", destination);
      Message(row0, nullptr, 1);
      break;
    case 34: Message("SRC CAN'T EQUAL", "DEST. HIT A KEY", 1); break;
    case 52: Message("SRC NOT AUDIO", nullptr, 1); break;
    case 53: Message("DEST NOT AUDIO", nullptr, 1); break;
    default: Message("CAN'T COPY DISK", nullptr, 1); break;
  }
  return status;
}
