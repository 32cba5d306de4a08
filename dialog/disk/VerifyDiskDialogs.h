// VERIFY DISKS reads back the surface of one disk or of every drive with
// the drive's own VERIFY, a few chunks on each dialog tick, has the drive
// reassign every bad sector it finds and reports the count. SHOW DEFECT
// LIST steps through the blocks of a drive's grown defect list.
#pragma once

#include <cstdint>

#include "dialog/disk/InitDiskDialogs.h"
#include "dialog/frame/FieldDialog.h"

class NumericField;
class ReadDefectsSCSI;
class ValueField;

class VerifyDisksDialog : public FieldDialog {
 public:
  explicit VerifyDisksDialog(int popLevels) : FieldDialog(popLevels, 0, 0) {}
  void AddFields() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;
  int Accept() override;
  char* Selection() override;

 private:
  ValueField* choice = nullptr;
  int blinkFlag = 0;
  int blinkCountdown = 0;
  int32_t lastStatus = 0;
  char text[24] = {};
};

class VerifyAllDisksDialog : public TwoLineDialog {
 public:
  static constexpr int kChunk = 128;
  static constexpr int kChunksPerTick = 8;
  // A chunk that fails as a whole although its sectors pass one by one is
  // verified again at most this often, then counted as one bad cluster.
  static constexpr int kReverifies = 3;

  VerifyAllDisksDialog(int firstId, int lastId, int popLevels)
      : TwoLineDialog(popLevels, 0, 0), firstId(firstId), lastId(lastId) {}
  void Initialize() override;
  int Tick() override;
  int ButtonPress(unsigned code) override;
  void Finish() override;

 private:
  // One VERIFY(10) without retry; the status, the command's sense kept.
  int VerifyOnce(unsigned long first, unsigned long count, unsigned char* sense);
  void VerifyChunk(unsigned long first, unsigned long count);
  void Reassign(unsigned long lba);
  bool StartNextDrive();

  int firstId, lastId;
  int drives = 0;
  unsigned long long totalSectors = 0;
  unsigned long long verified = 0;
  int errors = 0;
  int diskErrors = 0;
  int currentId = 0;
  unsigned long position = 0;
  unsigned long sectors = 0;
  int driveNumber = 0;
  bool started = false;
};

class ShowDefectListDialog : public DiskDialog {
 public:
  explicit ShowDefectListDialog(int popLevels) : DiskDialog("DEFECT LIST:", popLevels) {}
  int Accept() override;
};

class DefectListDialog : public FieldDialog {
 public:
  // Takes the answered command over.
  DefectListDialog(int id, ReadDefectsSCSI* defects, int popLevels);
  ~DefectListDialog() override;
  void AddFields() override;
  void Initialize() override;
  char* Selection() override;
  void SetDefect(int index);

 private:
  [[maybe_unused]] int id;
  ReadDefectsSCSI* defects;
  NumericField* field = nullptr;
  char title[20] = {};
  char text[24] = {};
};
