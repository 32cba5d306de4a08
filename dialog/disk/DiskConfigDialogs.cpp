// DISK MODE: how the tracks are spread over the audio disks (one span, a single disk, two.
#include "dialog/disk/DiskConfigDialogs.h"

#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "dialog/disk/InitDiskDialogs.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "engine/QD6.h"
#include "file/filelib/audio/BootSector.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/scsi/SCSI.h"
#include "model/Prefs.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// The mode values chosen here end up in theController->DiskConfig. SINGLE DISK (132) and DUAL DISK
// (196) are menu values only: both end up running as mode 4, and the stored single disk id and the
// mirror flag tell them apart from a plain SPAN ALL.
constexpr int kSpanAll = 4;
constexpr int kCustom = 5;
constexpr int kMorvu48 = 6;
constexpr int kSingleDisk = 132;
constexpr int kDualDisk = 196;
// The preferences keep the mirror switch and the slave id in one number: bit 0x80 is the switch,
// the low seven bits are the id. Slave 3 with mirroring on is 0x83, and 0x83 & 0x7F gives 3 back.
constexpr int kMirrorOn = 0x80;
constexpr int kIdMask = 0x7F;

struct Mode {
  char const* name;
  int value;
};
// The row order is the order of the choices on screen. ConfigureDisksDialog::AddFields holds the
// row counts, 4 here and 2 for the other table, so a row added or removed needs the count changed
// there too.
Mode const M_Morvu2Modes[] = {
    {"CUSTOM", kCustom}, {"SPAN ALL", kSpanAll}, {"DUAL DISK", kDualDisk}, {"SINGLE DISK", 132}};
Mode const M_Morvu48Modes[] = {{"SPAN ALL", kMorvu48}, {"CUSTOM", kCustom}};

// The bus scanned for the disk choices under the SCANNING blink, the
// transport stopped first; the screen then shows them.
void ScanForChoice(Dialog* dialog, DiskEntryList& list, bool listDisabled, bool reset) {
  {
    // The inner block ends the blink before Refresh draws the result. The transport is stopped
    // before the scan touches the bus.
    BlinkOpBlock block(dialog, "    SCANNING    ");
    theController->Stop();
    list.Scan(listDisabled, reset);
  }
  dialog->Refresh();
}

// The entry of a stored id, the first when it is not listed.
long EntryOf(DiskEntryList const& list, int id) {
  int const at = list.IndexOf(id);
  return at >= 0 ? at : 0;
}

// The stored single (or master) disk and mirror slave, -1 without preferences.
int StoredSingleDisk() {
  Prefs const* const prefs = ThePrefs();
  return prefs != nullptr ? prefs->SingleDiskConfigID() : -1;
}
int StoredSlaveDisk() {
  Prefs const* const prefs = ThePrefs();
  return prefs != nullptr ? prefs->DualDiskMirrorID() & kIdMask : -1;
}

// The custom choice waits here between the screens: CustomTracksDialog fills the track count,
// CustomGroupingDialog the masks, and ConfigureDisksConfirmDialog copies both into the preferences
// once YES is chosen. It outlives the dialogs until DiskConfig_ForgetCustom puts the defaults
// back.
int newCustomTracksPerDisk = 24;
int newCustomGroupMasks[8] = {};

int Disabled(Dialog const* dialog, int id) {
  char line[24];
  std::snprintf(line, sizeof line, "   DISK ID: %X", id);
  return dialog->Message(line, "  IS DISABLED  ", 1);
}

// A null source gives an empty string, and a text longer than the target is cut and still
// terminated.
void Text(char* to, size_t size, char const* from) {
  std::snprintf(to, size, "%s", from != nullptr ? from : "");
}

}  // namespace

int DiskConfig_NewCustomTracksPerDisk() { return newCustomTracksPerDisk; }
// Groups count from 0 (A); a number outside 0 to 7 gives an empty mask instead of reading past the
// array.
int DiskConfig_NewCustomGroupMask(int group) {
  return group >= 0 && group < 8 ? newCustomGroupMasks[group] : 0;
}
void DiskConfig_ForgetCustom() {
  newCustomTracksPerDisk = 24;
  std::memset(newCustomGroupMasks, 0, sizeof newCustomGroupMasks);
}

// ---- the mode -----------------------------------------------------------------------------

int ConfigureDisksDialog::CurrentMode() {
  int const config = theController != nullptr ? theController->DiskConfig() : 0;
  Prefs* const prefs = ThePrefs();
  // Mode 4 with a stored single disk is shown as 4 + 128 = 132, so the list opens on SINGLE DISK.
  // A mirrored pair stores its master as the single disk and therefore reads as 132 as well.
  if (config == kSpanAll && prefs != nullptr && prefs->SingleDiskConfigID() >= 0)
    return config + 128;
  return config;
}

void ConfigureDisksDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "CONFIGURE DISKS:"));
  bool const wide = theQD6 != nullptr && theQD6->IsMultiProcessor();
  Mode const* table = wide ? M_Morvu48Modes : M_Morvu2Modes;
  int const n = wide ? 2 : 4;
  int const current = CurrentMode();
  // A running mode that is not in the table, such as 0 or 1, leaves the first row selected.
  int first = 0;
  for (int i = 0; i < n; i++) {
    // modes runs parallel to the names added to the field, so Accept can turn the field's index
    // back into a mode value.
    modes[i] = table[i].value;
    if (table[i].value == current) first = i;
  }
  field = new ValueField(1, 0, 1, 16, nullptr, first, 1);
  for (int i = 0; i < n; i++) field->AddValue(table[i].name);
  AddField(field);
}

char* ConfigureDisksDialog::Selection() {
  Text(text, sizeof text, field != nullptr ? field->Name() : nullptr);
  return text;
}

int ConfigureDisksDialog::Accept() {
  int const current = CurrentMode();
  int const index = field != nullptr ? field->Value() : 0;
  int const mode = index >= 0 && index < 8 ? modes[index] : 0;
  Dialog* next = nullptr;
  // Custom, single and dual go on to their own screens even when already in use, because the
  // groups or disks may still change. The remaining modes have no details, so choosing the current
  // one ends here without a confirmation.
  if (mode == kCustom) {
    next = new CustomTracksDialog(PopLevels() + 1);
  } else if (mode == kSingleDisk) {
    next = new SelectDiskDialog(PopLevels() + 1);
  } else if (mode == kDualDisk) {
    if (theFileSystem == nullptr || !theFileSystem->CanMirrorDisks())
      return Message("DUAL DISK NEEDS ", "VELMORETTA PLUS ", 0);
    next = new DiskMirrorDialog(PopLevels() + 1);
  } else {
    if (mode == current) return Dialog::Accept();
    // The -1 clears the stored single disk on confirmation; with an id left there, mode 4 would
    // read as SINGLE DISK again.
    next = new ConfigureDisksConfirmDialog(mode, -1, PopLevels() + 1);
  }
  theDialogManager->PushDialog(next);
  return Continue();
}

// ---- custom groups ------------------------------------------------------------------------

void CustomTracksDialog::AddFields() {
  // The entry starts from the stored preference, not from the pending value, so a count typed
  // earlier but not confirmed does not come back.
  Prefs* const prefs = ThePrefs();
  long const stored = prefs != nullptr ? prefs->CustomTracksPerDisk() : 24;
  AddNumber("CUSTOM TRACKS", "PER DISK:", 10, stored, 1, 24);
}

int CustomTracksDialog::Accept() {
  if (field != nullptr) {
    // The typing has to be closed first, so that the value read and clamped below is the finished
    // number.
    field->EndEntry();
    field->SetValue(field->Value());  // clamped to 1..24
    newCustomTracksPerDisk = static_cast<int>(field->Value());
  }
  theDialogManager->PushDialog(new CustomGroupingDialog(PopLevels() + 1));
  return Continue();
}

void CustomGroupingDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SCSI IDS:0123456"));
  AddField(new StaticField(1, 0, 1, "GROUPING:"));
  Prefs* const prefs = ThePrefs();
  for (int n = 0; n < 7; n++) {
    int group = 0;
    // The search stops at the first group whose mask holds this id, and g + 1 leaves 0 free for x,
    // no group. With a mask of 0x05 in group 1, ids 0 and 2 both show B.
    for (int g = 0; g < 8 && group == 0 && prefs != nullptr; g++)
      if ((prefs->CustomGroupMask(g) & (1 << n)) != 0) group = g + 1;
    groups[n] = new ValueField(n + 2, 9 + n, 1, 1, "&x&A&B&C&D&E&F", group, 1);
    AddField(groups[n]);
  }
}

char* CustomGroupingDialog::Selection() {
  auto* f = dynamic_cast<ValueField*>(CurField());
  Text(text, sizeof text, f != nullptr ? f->Name() : nullptr);
  return text;
}

int CustomGroupingDialog::Accept() {
  // The fields are turned around from a group per id to an id mask per group. Ids 0 and 1 on A and
  // id 2 on B give masks[0] = 0x03 and masks[1] = 0x04; an id left on x appears in no mask.
  int masks[8] = {};
  for (int n = 0; n < 7; n++) {
    int const v = groups[n] != nullptr ? groups[n]->Value() : 0;
    if (v > 0 && v <= 8) masks[v - 1] |= 1 << n;
  }
  // Group A must hold at least one disk; the check comes before the pending masks are overwritten,
  // so a refused grouping leaves them as they were.
  if (masks[0] == 0) return Message("NO GROUP A FOUND", nullptr, 0);
  Prefs* const prefs = ThePrefs();
  // Without preferences there is nothing to compare with, so the grouping counts as changed and
  // the confirmation is asked.
  bool differs = false;
  for (int g = 0; g < 8; g++) {
    newCustomGroupMasks[g] = masks[g];
    if (prefs == nullptr || prefs->CustomGroupMask(g) != masks[g]) differs = true;
  }
  // The confirmation is skipped only when custom mode is already running with the same tracks per
  // disk and the same eight masks.
  if (theController->DiskConfig() == kCustom && theQD6 != nullptr &&
      theQD6->TracksPerDisk() == newCustomTracksPerDisk && !differs)
    return Dialog::Accept();
  // The stored single disk id is handed through, so that confirming the custom mode writes the
  // same id back.
  int const single = prefs != nullptr ? prefs->SingleDiskConfigID() : -1;
  theDialogManager->PushDialog(new ConfigureDisksConfirmDialog(kCustom, single, PopLevels() + 1));
  return Continue();
}

// ---- the disks on the bus -----------------------------------------------------------------

void DiskEntryList::Scan(bool listDisabled, bool reset) {
  count = 0;
  SCSI::Scan();
  for (int id = 0; id < 7 && count < kEntries; id++) {
    // The slot is kept only when count is raised. If id 3 turns out not to be a disk, id 4 reuses
    // the same slot, and the fresh Entry wipes what was written for id 3.
    Entry& e = entries[count];
    e = Entry{};
    e.id = id;
    e.letter[0] = FileSystem::VolumeToLetter(id);
    if (!listDisabled && !IsEnabled(id)) {
      Text(e.label, sizeof e.label, "DISABLED");
      count++;
      continue;
    }
    SCSIDevice* const device = SCSI::Device(static_cast<unsigned>(id));
    if (device == nullptr) {
      Text(e.label, sizeof e.label, "NO DISK");
      count++;
      continue;
    }
    bool const dvdRam = device->DeviceType() == SCSIDevice::kOptical && device->IsDVD_RAM();
    if (FileSystem::IsHostConnectedDVD(id) || !(device->IsDisk() || dvdRam)) continue;
    // A disk in a group keeps its object: the engine, the controller and
    // the display hold it (the other disk screens reset only free disks).
    if (reset && theQD6 != nullptr && theQD6->Volume2Group(id) < 0) theQD6->ResetVolume(id);
    // The volume is fetched after the possible reset, so the pointer is not one taken before it.
    FileVolume* const volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
    char const* deviceLabel = device->VolumeLabel();
    if (dvdRam) {
      // Every label format here yields at most 14 characters (4 + 10 for DVD, 3 + 11 for MO, 11
      // padded to 14 for the rest), which is what the selection row has room for.
      std::snprintf(e.label, sizeof e.label, "DVD %.10s", deviceLabel);
    } else if (device->IsMO()) {
      std::snprintf(e.label, sizeof e.label, "MO %.11s", deviceLabel);
    } else if ((volume != nullptr && volume->IsMounted()) || deviceLabel[0] != 0) {
      // A boot sector's own label is preferred to the one the device reports. No mount is tried in
      // this branch, as the volume is already mounted or the device has given a label.
      char const* label = volume != nullptr && volume->BootSector() != nullptr
                              ? volume->BootSector()->VolumeLabel()
                              : deviceLabel;
      std::snprintf(e.label, sizeof e.label, "%-14.11s", label);
    } else if (volume == nullptr) {
      Printf("Drive %d no volume", id);
      Text(e.label, sizeof e.label, "DISK");
    } else if (volume->Mount(0) != 0) {
      Printf("Drive %d won't mount", id);
      Text(e.label, sizeof e.label, "DISK");
    } else {
      if (volume->BootSector() != nullptr) {
        std::snprintf(e.label, sizeof e.label, "%-14.11s", volume->BootSector()->VolumeLabel());
      } else {
        Printf("Drive %d no bootsector", id);
        Text(e.label, sizeof e.label, "DISK");
      }
      volume->Unmount(1);
    }
    count++;
  }
}

int DiskEntryList::IndexOf(int id) const {
  for (int i = 0; i < count; i++)
    if (entries[i].id == id) return i;
  return -1;
}

// ---- a single disk ------------------------------------------------------------------------

void SelectDiskDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "SELECT DISK:"));
  field = new NumericField(1, 14, 0, 2, 0, 0, 31, 0, 0);
  field->FuncPtr(static_cast<FieldCallback>(&SelectDiskDialog::AdjustValue));
  AddField(field);
}

void SelectDiskDialog::Initialize() {
  FieldDialog::Initialize();
  // Disabled ids appear as DISABLED and no volume is reset, unlike the scan for the mirror screen.
  // The stored disk can be looked up only after this, because positions depend on what the scan
  // found.
  ScanForChoice(this, list, false, false);
  if (field != nullptr) field->SetValue(EntryOf(list, StoredSingleDisk()));
}

void SelectDiskDialog::Refresh() {
  FieldDialog::Refresh();
  if (field != nullptr) AdjustValue(static_cast<int>(field->Value()));
}

// Pulls the index back into the list and draws the entry. With five entries a value of 7 becomes
// 4; with an empty list it becomes 0 and nothing is drawn.
void SelectDiskDialog::AdjustValue(int value) {
  if (field == nullptr) return;
  if (value > list.count - 1) {
    value = list.count > 0 ? list.count - 1 : 0;
    field->Value(value);
  }
  if (theDisplay == nullptr || list.count == 0) return;
  DiskEntryList::Entry const& e = list.entries[value];
  char row[40];
  // One letter, the colon and 14 label characters fill 16 columns; the terminator at row[16] cuts
  // anything beyond them.
  std::snprintf(row, sizeof row, "%s:%-14s", e.letter, e.label);
  row[16] = 0;
  theDisplay->Lcd()->WriteString(0, 1, row, 1);
}

char* SelectDiskDialog::Selection() {
  std::snprintf(text, sizeof text, "%ld", field != nullptr ? field->Value() : 0L);
  return text;
}

int SelectDiskDialog::Accept() {
  // An empty list has no entry to index, so this test must come before the read below.
  if (list.count == 0 || field == nullptr) return Complete();
  int const id = list.entries[field->Value()].id;
  if (!IsEnabled(id)) return Disabled(this, id);
  Prefs* const prefs = ThePrefs();
  // Choosing the disk already in use needs no confirmation, unless mirroring is on: then the same
  // id still means a change, as the confirmation clears the mirror flag.
  if (theController != nullptr && theController->DiskConfig() == kSpanAll && prefs != nullptr &&
      prefs->SingleDiskConfigID() == id && (prefs->DualDiskMirrorID() & kMirrorOn) == 0)
    return Dialog::Accept();
  theDialogManager->PushDialog(new ConfigureDisksConfirmDialog(kSpanAll, id, PopLevels() + 1));
  return Continue();
}

// ---- the confirmation ---------------------------------------------------------------------

char* DiskConfigConfirmDialog::FormatString() {
  // The same screen serves as question and as progress display. Once Configuring has set the flag,
  // Question is no longer consulted and the text stays on CONFIGURING.
  if (configuring != 0)
    std::snprintf(text, sizeof text, "CONFIGURE DISKS:\n+ CONFIGURING  +");
  else
    Question(text, sizeof text);
  return text;
}

void DiskConfigConfirmDialog::Configuring() {
  configuring = 1;
  Refresh();
}

void ConfigureDisksConfirmDialog::Question(char* text, size_t size) const {
  int const config = theController->DiskConfig();
  Prefs* const prefs = ThePrefs();
  int const single = prefs != nullptr ? prefs->SingleDiskConfigID() : -1;
  // Modes 0 and 1 are the INT and EXT disks, and a switch between them gets a milder question. So
  // does a move from one single disk to another, where both ids are 0 or more; going from a single
  // disk to SPAN ALL passes -1 and gets the audio warning.
  if ((config == 0 && mode == 1) || (config == 1 && mode == 0))
    std::snprintf(text, size, "SWITCH TO %s\nDISKS?  &NO  &YES", mode == 0 ? "INT" : "EXT");
  else if (config == kSpanAll && mode == kSpanAll && single >= 0 && singleDiskId >= 0)
    std::snprintf(text, size, "SWITCH TO ID %d?\n    &NO    &YES", singleDiskId);
  else
    std::snprintf(text, size, "CHANGE MAY LOSE\nAUDIO,OK? &NO &YES");
}

int ConfigureDisksConfirmDialog::Accept() {
  if (Value() == 0) return Message("CONFIG CANCELLED", nullptr, 1);
  // The old mode is read before anything changes, because CommonAfterMount is given it along with
  // the mount result.
  int const previous = theController->DiskConfig();
  if (Prefs* const prefs = ThePrefs()) {
    prefs->SingleDiskConfigID(singleDiskId);
    // Masking drops only the mirror flag: 0x83 becomes 3, so the slave id is still offered the
    // next time the mirror screen opens.
    prefs->DualDiskMirrorID(prefs->DualDiskMirrorID() & kIdMask);
    prefs->CustomTracksPerDisk(newCustomTracksPerDisk);
    for (int g = 0; g < 8; g++) prefs->CustomGroupMask(g, newCustomGroupMasks[g]);
  }
  theController->DirtyState(kDirtyPrefs);
  theController->SaveState(0);
  Configuring();
  // Mounted disks are released while the old mode still stands; the new mode is set after that and
  // mounted last. A non-zero unmount result leaves before the mode is switched.
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) {
    int const r = CommonUnmount(0, 0, 1);
    if (r != 0) return CommonAfterUnmount(r, 1, 0);
  }
  theController->DiskConfig(mode);
  return CommonAfterMount(CommonMount(1), 1, previous, 1);
}

// ---- two mirrored disks -------------------------------------------------------------------

void DiskMirrorDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "MASTER DISK:"));
  AddField(new StaticField(1, 0, 1, " SLAVE DISK:"));
  master = new NumericField(2, 13, 0, 2, 0, 0, 31, 1, 0);
  slave = new NumericField(3, 13, 1, 2, 0, 0, 31, 1, 0);
  master->FuncPtr(static_cast<FieldCallback>(&DiskMirrorDialog::AdjustValue));
  slave->FuncPtr(static_cast<FieldCallback>(&DiskMirrorDialog::AdjustValue));
  AddField(master);
  AddField(slave);
}

void DiskMirrorDialog::Initialize() {
  FieldDialog::Initialize();
  // This scan also probes disabled disks and shows them by label; Accept then refuses them by id.
  // It resets the volumes that are in no group as well.
  ScanForChoice(this, list, true, true);
  if (master != nullptr) master->SetValue(EntryOf(list, StoredSingleDisk()));
  if (slave != nullptr) slave->SetValue(EntryOf(list, StoredSlaveDisk()));
}

void DiskMirrorDialog::Refresh() {
  FieldDialog::Refresh();
  AdjustValue(0);
}

// The callback value is ignored, since it does not tell which of the two fields moved; both are
// limited to the last entry instead.
void DiskMirrorDialog::AdjustValue(int) {
  long const last = list.count > 0 ? list.count - 1 : 0;
  for (NumericField* f : {master, slave})
    if (f != nullptr && f->Value() > last) f->Value(last);
}

char* DiskMirrorDialog::Selection() {
  std::snprintf(text, sizeof text, "%ld", master != nullptr ? master->Value() : 0L);
  return text;
}

int DiskMirrorDialog::Accept() {
  if (list.count == 0 || master == nullptr || slave == nullptr) return Complete();
  // Both indexes are limited once more right before they are used to read the list.
  AdjustValue(0);
  int const masterId = list.entries[master->Value()].id;
  int const slaveId = list.entries[slave->Value()].id;
  if (masterId == slaveId) return Message("MASTER AND SLAVE", "IDS MUST DIFFER", 0);
  if (!IsEnabled(masterId)) return Disabled(this, masterId);
  if (!IsEnabled(slaveId)) return Disabled(this, slaveId);
  theDialogManager->PushDialog(new DiskMirrorConfirmDialog(masterId, slaveId, PopLevels() + 1));
  return Continue();
}

void DiskMirrorConfirmDialog::Question(char* text, size_t size) const {
  std::snprintf(text, size, "ARE DISKS EXACT \nCOPIES?  &NO &YES ");
}

int DiskMirrorConfirmDialog::Accept() {
  int init = 0;
  // YES claims the disks are already exact copies and asks once more. NO does not cancel: it
  // offers to initialize both drives, and init = 1 carries that choice through the steps below.
  if (Value() == 1) {
    if (Confirm("ARE YOU SURE?", 0, "NO", "YES") == 0) return Dialog::Accept();
  } else {
    char line[24];
    std::snprintf(line, sizeof line, "INIT DRIVES %d+%d?", masterId, slaveId);
    if (Confirm(line, "", 0, "NO", "YES") == 0) return Message("CONFIG CANCELLED", nullptr, 1);
    init = 1;
  }
  int const previous = theController->DiskConfig();
  if (masterId < 0 || masterId > 9 || slaveId < 0 || slaveId > 9)
    return Message("NOT SCSI DISKS", nullptr, 1);
  unsigned long masterSectors = 0, slaveSectors = 0;
  unsigned short sectorSize = 0;
  int masterType = 0, slaveType = 0;
  // The checks from here to the size test run before anything is stored, unmounted or erased, so
  // each refusal leaves the current setup in place.
  if (SCSI::CheckDrive(static_cast<unsigned>(masterId), &masterSectors, &sectorSize, &masterType) !=
          0 ||
      SCSI::CheckDrive(static_cast<unsigned>(slaveId), &slaveSectors, &sectorSize, &slaveType) != 0)
    return Message("CANT CHECK DISKS", nullptr, 1);
  auto audio = [](int type) { return type == 0 || type == 5 || type == 7; };
  if (!audio(masterType)) return Message("MASTER NOT AUDIO", nullptr, 1);
  if (!audio(slaveType)) return Message("SLAVE NOT AUDIO", nullptr, 1);
  // A slave of equal or greater sector count is accepted; a smaller one could not hold everything
  // the master can.
  if (slaveSectors < masterSectors) return Message("SLAVE TOO SMALL", nullptr, 1);

  // These defaults stand unless the type asked for changes them: the cluster is 0x20000 = 131072
  // bytes, kind 1 lets the user choose it, and kind 64 fixes it at 0x8000 = 32768 bytes with three
  // meta clusters.
  int kind = 0, clusterBytes = 0x20000, metaClusters = 1, waves = 0;
  if (init != 0) {
    int lastButton = 0;
    // The dialog writes its answers through pointers to these locals, so ProcessDialog has to run
    // it to its end right here before they are read. CANCEL leaves the whole screen, MENUPREV
    // returns to this question.
    theDialogManager->PushDialog(new InitAudioVolumeTypeDialog(&kind, &lastButton, 0));
    theDialogManager->ProcessDialog();
    if (lastButton == Buttons::CANCEL) return Cancel();
    if (lastButton == Buttons::MENUPREV) return Continue();
    if (kind == 1) {
      lastButton = 0;
      theDialogManager->PushDialog(new InitClusterReturnDialog(&clusterBytes, &lastButton, 0));
      theDialogManager->ProcessDialog();
      if (lastButton == Buttons::CANCEL) return Cancel();
      if (lastButton == Buttons::MENUPREV) return Continue();
    } else if (kind == 64) {
      clusterBytes = 0x8000;
      metaClusters = 3;
    }
    waves = Confirm("INIT FOR WAVES?", 1, "NO", "YES");
    // With too little memory the wave option is dropped, and the user may go on without it. A NO
    // sets init to 0, which skips the erase question and ends as cancelled.
    if (waves != 0 && InitDisk_Memory() <= kWaveMemory) {
      waves = 0;
      init = Confirm("INSUFFICIENT RAM", "CONTINUE?", 1, "NO", "YES");
    }
    if (init != 0) init = Confirm("ERASE OLD DATA?", 0, "NO", "YES");
    if (init == 0) return Message("CONFIG CANCELLED", nullptr, 1);
  }

  Configuring();
  if (Prefs* const prefs = ThePrefs()) {
    prefs->SingleDiskConfigID(masterId);
    // Slave 3 is stored as 0x80 | 3 = 0x83, while the master goes into the single disk id. That is
    // why the pair runs as mode 4.
    prefs->DualDiskMirrorID(kMirrorOn | slaveId);
  }
  theController->DirtyState(kDirtyPrefs);
  theController->SaveState(0);
  if (theQD6 != nullptr && theQD6->MountedFlag() != 0) {
    int const r = CommonUnmount(0, 0, 1);
    if (r != 0) return CommonAfterUnmount(r, 1, 0);
  }
  if (theFileSystem != nullptr) {
    // The file system is told the pair first, then mirroring is switched on, and both happen
    // before the controller changes mode.
    theFileSystem->SetMirrorParameters(masterId, slaveId);
    theFileSystem->MirrorActive(1);
  }
  MORVU_allowEditsFlag = 0;
  MAINDIAL_EnableEdits();
  theController->DiskConfig(kSpanAll);

  int status = 0;
  // The loop does nothing when the disks were declared copies. Otherwise it takes the two disks in
  // id order, whichever is the master, passes over one that is in no group, and stops at the first
  // failure.
  for (int id = 0; init != 0 && id <= 9 && status == 0; id++) {
    if ((id != masterId && id != slaveId) || theQD6 == nullptr || theQD6->Volume2Group(id) == -1)
      continue;
    // The flag carries the result out of the block, so the CHECKING blink has ended before
    // INITIALIZING begins.
    bool marked = false;
    {
      BlinkOpBlock block(this, "    CHECKING    ");
      theQD6->ResetVolume(id);
      FileVolume* const volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
      if (volume != nullptr && volume->Mount(0) == 0) {
        marked = true;
        volume->Unmount(0);
      }
    }
    if (marked) {
      BlinkOpBlock block(this, "  INITIALIZING  ");
      status = theQD6->InitDisk(id, clusterBytes, metaClusters, kind, waves, 0);
    }
  }
  // The disks are mounted only if no initialization failed; an error goes straight to
  // CommonAfterMount together with the previous mode.
  if (status == 0) status = CommonMount(1);
  return CommonAfterMount(status, 1, previous, 1);
}
