// VERIFY DISKS reads back the surface of one disk or of every drive with the drive's own VERIFY.
#include "dialog/disk/VerifyDiskDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Controller.h"
#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/NumericField.h"
#include "dialog/frame/StaticField.h"
#include "dialog/frame/ValueField.h"
#include "file/filelib/records/FileSystem.h"
#include "file/scsi/SCSI.h"
#include "file/scsi/SCSICommand.h"
#include "iface/DVDStatus.h"
#include "model/Prefs.h"
#include "platform/kernel/Errors.h"
#include "rembus/Display.h"

namespace {

constexpr int kCheckCondition = ERR_SCSI_CHECK_CONDITION;
constexpr unsigned char kVerify = 0x2F;
constexpr unsigned char kReassign = 0x07;

void Row(int row, char const* text) {
  if (theDisplay != nullptr) theDisplay->Lcd()->WriteString(0, row, text, 1);
}

// Gives the drive's size in its own blocks, or false for an id that is no drive, does not tell its
// size or has blocks other than 512 or 2048 bytes. Callers skip such ids, and sectors is then left
// unwritten.
bool SizeOf(int id, unsigned long* sectors) {
  unsigned long blocks = 0, length = 0;
  if (SCSI::IsDrive(static_cast<unsigned>(id)) == 0) return false;
  if (SCSI::GetDriveSize(static_cast<unsigned>(id), &blocks, &length) != 0) return false;
  if (length != 512 && length != 2048) return false;
  *sectors = blocks;
  return true;
}

// Sense key 3 is a medium error, and the additional code must also have bit 0x10 set: 0x11
// (unrecovered read error) passes, 0x0C (write error) does not. Sectors are reassigned only on
// this verdict.
bool IsMediumError(int status, unsigned char const* sense) {
  return status == kCheckCondition && (sense[2] & 0x0F) == 3 && (sense[12] & 0x10) != 0;
}

unsigned long SenseLBA(unsigned char const* sense) {
  // The address is stored high byte first: 00 01 E2 40 gives 0x0001E240, sector 123456.
  return static_cast<unsigned long>(sense[3]) << 24 | static_cast<unsigned long>(sense[4]) << 16 |
         static_cast<unsigned long>(sense[5]) << 8 | sense[6];
}

}  // namespace

// ---- the disk choice ----------------------------------------------------------------------

void VerifyDisksDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, "VERIFY DISK"));
  AddField(new StaticField(1, 0, 1, "ID:"));
  choice = new ValueField(2, 4, 1, 3, "&ALL&0&1&2&3&4&5&6&B", 0, 1);
  AddField(choice);
}

int VerifyDisksDialog::ButtonPress(unsigned code) {
  // While DVD_status is negative the screen takes no input except the two keys that leave it.
  if (DVD_status < 0 && code != Buttons::CANCEL && code != Buttons::MENUPREV) return Continue();
  return FieldDialog::ButtonPress(code);
}

int VerifyDisksDialog::Tick() {
  if (DVD_status < 0) {
    if (CursorFlag() != 0) CursorOff();
    // The countdown starts at 0, so the busy row is drawn on the first busy tick and then
    // alternates every sixth tick.
    if (--blinkCountdown <= 0) {
      blinkCountdown = 6;
      blinkFlag = blinkFlag != 0 ? 0 : 1;
      char line[20];
      DVD_BusyRow(line, blinkFlag != 0);
      Row(1, line);
    }
    // Remembering the busy state lets the branch below restore the fields and cursor once, on the
    // first tick after it ends, rather than on every tick.
    lastStatus = DVD_status;
  } else if (lastStatus != 0) {
    lastStatus = 0;
    Refresh();
    CursorOn();
    ShowCursor();
  }
  return FieldDialog::Tick();
}

char* VerifyDisksDialog::Selection() {
  char* const copy = choice != nullptr ? choice->Selection() : nullptr;
  std::snprintf(text, sizeof text, "%s", copy != nullptr ? copy : "");
  // The field's string is an allocated copy to be released here, which is why its characters move
  // into the dialog's own buffer first.
  delete[] copy;
  return text;
}

int VerifyDisksDialog::Accept() {
  int const index = choice != nullptr ? choice->Value() : 0;
  // Index 0 is ALL and keeps the range 0 to 10. Indexes 1 to 7 stand for ids 0 to 6, so choosing
  // "3" gives index 4 and id 3; index 8 is B, whose id the file system supplies.
  int first = 0, last = 10;
  if (index == 8) {
    first = last = FileSystem::UseSCSI(FileSystem::UseHostConnectedDVD());
    if (DVD_status != 0) {
      ShowDVDStatus();
      return Message(" TASK RUNNING!  ", "   TRY LATER    ", 1);
    }
  } else if (index > 0) {
    first = last = index - 1;
    Prefs* const prefs = theController != nullptr ? theController->Prefs() : nullptr;
    if (prefs != nullptr && !prefs->IsDiskIDEnabled(first)) {
      char line[24];
      std::snprintf(line, sizeof line, "   DISK ID: %X", first);
      return Message(line, "  IS DISABLED  ", 1);
    }
  }
  theDialogManager->PushDialog(new VerifyAllDisksDialog(first, last, PopLevels() + 1));
  return Continue();
}

// ---- the verification ---------------------------------------------------------------------

void VerifyAllDisksDialog::Initialize() {
  TwoLineDialog::Initialize();
  {
    BlinkOpBlock block(this);
    theController->Stop();
    // A first pass over the ids counts the drives and adds up their sectors, so that the progress
    // display knows its totals before any verifying starts.
    for (int id = firstId; id <= lastId; id++) {
      unsigned long n = 0;
      if (!SizeOf(id, &n)) continue;
      drives++;
      totalSectors += n;
    }
  }
  currentId = firstId;
  CursorOff();
  if (drives == 0) Message("  INVALID DISK", nullptr, 1);
}

// Searches from currentId, which Tick moves on when a drive is finished. The per-disk counters
// restart here; errors and verified carry on over the whole run.
bool VerifyAllDisksDialog::StartNextDrive() {
  for (; currentId <= lastId; currentId++) {
    unsigned long n = 0;
    if (!SizeOf(currentId, &n)) continue;
    Printf("Verifying disk %x ...", currentId);
    sectors = n;
    position = 0;
    diskErrors = 0;
    driveNumber++;
    started = true;
    return true;
  }
  return false;
}

int VerifyAllDisksDialog::VerifyOnce(unsigned long first, unsigned long count,
                                     unsigned char* sense) {
  SCSICommand10 command(kVerify, first, static_cast<unsigned short>(count));
  int const status = SCSI::DoOnce(static_cast<unsigned>(currentId), &command);
  // Copied while the command still exists. It writes 32 bytes, so the caller's buffer must hold
  // that many.
  std::memcpy(sense, command.SenseBuffer(), 32);
  return status;
}

void VerifyAllDisksDialog::Reassign(unsigned long lba) {
  // A four-byte header whose last byte gives the length of what follows, 4, then one address with
  // its high byte first. The outcome is only logged; the sector was counted by the caller.
  unsigned char list[8] = {0,
                           0,
                           0,
                           4,
                           static_cast<unsigned char>(lba >> 24),
                           static_cast<unsigned char>(lba >> 16),
                           static_cast<unsigned char>(lba >> 8),
                           static_cast<unsigned char>(lba)};
  SCSICommand6 command(kReassign, 0, 0);
  command.DataBuffer(list);
  command.WriteCount(sizeof list);
  int const status = SCSI::DoOnce(static_cast<unsigned>(currentId), &command);
  if (status == 0)
    Printf("LBA=%08lxH reassigned\n", lba);
  else
    Printf("Can't reassign LBA=%08lxH RC=%02x[%s]\n", lba, status, ErrorText(status));
}

// On a medium error the sectors are tried singly, bad ones reassigned, and the whole chunk
// verified again. With kReverifies at 3, passes 0 to 2 may search the sectors; a failure on pass 3
// counts as one bad cluster. Any other kind of error is counted at once, without a search.
void VerifyAllDisksDialog::VerifyChunk(unsigned long first, unsigned long count) {
  unsigned char sense[32] = {};
  for (int pass = 0;; pass++) {
    int const status = VerifyOnce(first, count, sense);
    if (status == 0) return;
    if (!IsMediumError(status, sense) || pass >= kReverifies) {
      errors++;
      diskErrors++;
      Printf(
          "%04x: Cluster beginning at Sector %08lxH is bad: RC=%02x[%s] "
          "SENSE(K:%1x,C:%02x,Q:%02x,LBA:%08lx)",
          diskErrors, first, status, ErrorText(status), sense[2] & 0x0F, sense[12], sense[13],
          SenseLBA(sense));
      return;
    }
    for (unsigned long s = first; s < first + count; s++) {
      unsigned char one[32] = {};
      int const r = VerifyOnce(s, 1, one);
      if (r == 0) continue;
      errors++;
      diskErrors++;
      if (IsMediumError(r, one)) {
        Printf("%04x: Sector %08lxH, LBA=%08lxH is bad", diskErrors, s, SenseLBA(one));
        // The drive's reported address is reassigned, not the loop's s.
        Reassign(SenseLBA(one));
      } else {
        Printf("%04x: Sector %08lxH is bad: RC=%02x[%s] SENSE(K:%1x,C:%02x,Q:%02x,LBA:%08lx)",
               diskErrors, s, r, ErrorText(r), one[2] & 0x0F, one[12], one[13], SenseLBA(one));
      }
    }
    Printf("Reverifying cluster beginning at %08lxH\n", first);
  }
}

int VerifyAllDisksDialog::Tick() {
  // Zero drives means no run: none was found, the result has been shown or the user cancelled.
  if (drives == 0) return TwoLineDialog::Tick();
  if (!started && !StartNextDrive()) {
    char const letter = FileSystem::VolumeToLetter(firstId);
    // The texts are made for 16 columns: 3 disks with 42 errors give "3 DISKS, 42 ERRS". From 1000
    // errors on, the count becomes >999 and a space is dropped to make room.
    char text[40];
    if (drives == 1)
      std::snprintf(text, sizeof text, "DISK %c:%4d ERRS", letter, errors);
    else if (errors < 1000)
      std::snprintf(text, sizeof text, "%d DISKS,%3d ERRS", drives, errors);
    else
      std::snprintf(text, sizeof text, "%dDISKS,>999 ERRS", drives);
    Printf("%d disks verified with %04xH defects.", drives, errors);
    drives = 0;  // the run is over: later ticks do nothing
    return Message(text, nullptr, 1);
  }
  char const letter = FileSystem::VolumeToLetter(currentId);
  char row0[40], row1[40];
  if (lastId == firstId)
    std::snprintf(row0, sizeof row0, "VER %c:  %08lx", letter, position);
  else
    std::snprintf(row0, sizeof row0, "%c:%08lx  D%d/%d", letter, position, driveNumber, drives);
  // Taken before this tick's chunks, so the display trails by one tick. The 64-bit counters keep
  // 100 * verified from overflowing on large drives.
  int const percent = totalSectors != 0 ? static_cast<int>(100 * verified / totalSectors) : 100;
  std::snprintf(row1, sizeof row1, "%4d ERRORS %3d%%", errors, percent);
  // Cuts both rows to the display's 16 columns; "D10/11" would otherwise run past the end.
  row0[16] = row1[16] = 0;
  Row(0, row0);
  Row(1, row1);

  // At most 8 * 128 = 1024 sectors a tick, so keys are still served during a long run.
  unsigned long const limit = std::min<unsigned long>(position + kChunksPerTick * kChunk, sectors);
  for (unsigned long at = position; at < limit; at += kChunk) {
    // Only a last partial chunk is shortened: with 2100 sectors the chunk at 2048 gets 2100 % 128
    // = 52. When the size is a multiple of 128 the test is false and the length stays 128, not 0.
    unsigned long const length = at + kChunk > sectors ? sectors % kChunk : kChunk;
    VerifyChunk(at, length);
  }
  verified += limit - position;
  position = limit;
  if (position >= sectors) {
    Printf("Disk %x verified with %d errors in %08lxH sectors.", currentId, diskErrors, sectors);
    currentId++;
    // Makes the next tick look for another drive, or show the result if none is left.
    started = false;
  }
  return Continue();
}

int VerifyAllDisksDialog::ButtonPress(unsigned code) {
  if (code != Buttons::MENUESC_FP && code != Buttons::MENUPREV && code != Buttons::CANCEL)
    return Continue();
  if (Confirm("CANCEL VERIFY?", 1, "NO", "YES") != 1) return Continue();
  Printf("Verify aborted at %d:%08lxH", currentId, position);
  // Stops Tick from verifying further or showing the final count.
  drives = 0;
  return Message("VERIFY CANCELLED", nullptr, 1);
}

void VerifyAllDisksDialog::Finish() {
  {
    BlinkOpBlock block(this);
    SampleNumber at = theController->CurSample();
    // Initialize stopped the controller; this sends it to its current sample again, and CursorOn
    // below undoes the CursorOff made there.
    theController->GotoSample(&at, 0);
  }
  CursorOn();
  TwoLineDialog::Finish();
}

// ---- the defect list ----------------------------------------------------------------------

int ShowDefectListDialog::Accept() {
  int const id = SelectedVolumeID();
  // On the heap because the list dialog takes it over and deletes it. If the command fails no
  // dialog is opened, so it is deleted here.
  auto* command = new ReadDefectsSCSI(0, 1, 1, 1024);
  int status = 0;
  {
    BlinkOpBlock block(this);
    theController->Stop();
    status = SCSI::Do(static_cast<unsigned>(id), command);
    if (status != 0) {
      delete command;
      command = nullptr;
    }
    SampleNumber at = theController->CurSample();
    theController->GotoSample(&at, 0);
  }
  if (status != 0) return Message("CANT GET DEFECTS", nullptr, 1);
  theDialogManager->PushDialog(new DefectListDialog(id, command, PopLevels() + 1));
  return Continue();
}

DefectListDialog::DefectListDialog(int id, ReadDefectsSCSI* defects, int popLevels)
    : FieldDialog(popLevels, 0, 0), id(id), defects(defects) {
  // Built in the constructor, since AddFields hands this buffer to a static field.
  std::snprintf(title, sizeof title, "DISK %d DEFECTS:", id);
}

DefectListDialog::~DefectListDialog() { delete defects; }

void DefectListDialog::AddFields() {
  AddField(new StaticField(0, 0, 0, title));
  AddField(new StaticField(1, 4, 1, ":"));
  int const count = defects != nullptr ? defects->LogicalDefectCount() : 0;
  // The wheel's range is 0 to count: 0 stands for the total, 1 to count for the defects, so an
  // empty list offers only the total.
  field = new NumericField(2, 0, 1, 4, 0, 0, count, 2, 0);
  field->FuncPtr(static_cast<FieldCallback>(&DefectListDialog::SetDefect));
  AddField(field);
}

void DefectListDialog::Initialize() {
  FieldDialog::Initialize();
  // Draws the first line by hand; the field starts at 0, so this is the total.
  if (field != nullptr) SetDefect(static_cast<int>(field->Value()));
}

char* DefectListDialog::Selection() {
  std::snprintf(text, sizeof text, "%04ld", field != nullptr ? field->Value() : 0L);
  return text;
}

void DefectListDialog::SetDefect(int index) {
  if (theDisplay == nullptr || defects == nullptr) return;
  char line[24];
  if (index == 0) {
    // Sixteen characters from column 0, covering the index and its colon. A defect is written from
    // column 4 instead, leaving the four index digits visible; index 1 shows LogicalDefect(0).
    std::snprintf(line, sizeof line, "TOTAL:%5d DEFS", defects->LogicalDefectCount());
    theDisplay->Lcd()->WriteString(0, 1, line, 1);
  } else {
    // The colon after the index, which the total covered, and the address.
    std::snprintf(line, sizeof line, ":LBA%08lx", defects->LogicalDefect(index - 1));
    theDisplay->Lcd()->WriteString(4, 1, line, 1);
  }
}
