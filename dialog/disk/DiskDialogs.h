// Disk maintenance and diagnostics screens, and the menu entries that open
// them: so far placeholders with the constructors the main screen and the
// menus use, to be filled in here.
#pragma once

#include "dialog/frame/LeastDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/disk/PlaylistCheckDialogs.h"
#include "dialog/settings/CardDialogs.h"
#include "dialog/settings/PrefsDialogs.h"

MORVU_LEAST_DIALOG(EnableDiskIDDialog)
// Scans the SCSI bus and lists each id's device; its id and detail fields
// redraw the detail lines through ShowDetail, which comes with the scan.
class ScanSCSIDialog : public UnimplementedDialog {
 public:
  explicit ScanSCSIDialog(int popLevels) : UnimplementedDialog(popLevels, 0, 0) {}
  virtual void ShowDetail() {}
};
MORVU_LEAST_DIALOG(SelectDiskDialog)
MORVU_LEAST_DIALOG(DiskNotesMenuDialog)

MORVU_LEAST_MENU_ENTRY(TetrisMenuItem, TetrisDialog)
MORVU_LEAST_MENU_ENTRY(PongMenuItem, PongDialog)

MORVU_LEAST_MENU_ENTRY(MountFilesystemMenuItem, MountFilesystemDialog)
MORVU_LEAST_MENU_ENTRY(InitDiskMenuItem, InitDiskDialog)
MORVU_LEAST_MENU_ENTRY(Seamless64kMenuItem, Seamless64kDialog)
MORVU_LEAST_MENU_ENTRY(CopyDisksMenuItem, CopyDisksDialog)
MORVU_DIALOG_MENU_ITEM(EnableDiskIDMenuItem, EnableDiskIDDialog)

MORVU_DIALOG_MENU_ITEM(AESInputSampleRateMenuItem, AESInputSampleRateDialog)
MORVU_DIALOG_MENU_ITEM(AESInputEmphasisMenuItem, AESInputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(AESOutputEmphasisMenuItem, AESOutputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(AESMultiCardTypeMenuItem, AESMultiCardTypeDialog)

MORVU_DIALOG_MENU_ITEM(ADATInRefSourceMenuItem, ADATInRefSourceDialog)
MORVU_DIALOG_MENU_ITEM(ADATInPulseWidthMenuItem, ADATInPulseWidthDialog)
MORVU_DIALOG_MENU_ITEM(ADATInSamplingMenuItem, ADATInSamplingDialog)
MORVU_DIALOG_MENU_ITEM(ADATOutPulseWidthMenuItem, ADATOutPulseWidthDialog)
MORVU_DIALOG_MENU_ITEM(ADATOutUserBitMenuItem, ADATOutUserBitDialog)
MORVU_DIALOG_MENU_ITEM(ADATFactoryDefaultMenuItem, ADATFactoryDefaultDialog)

MORVU_DIALOG_MENU_ITEM(TdifInputSamplePointMenuItem, TdifInputSamplePointDialog)
MORVU_DIALOG_MENU_ITEM(TdifInputSampleRateMenuItem, TdifInputSampleRateDialog)
MORVU_DIALOG_MENU_ITEM(TdifInputEmphasisMenuItem, TdifInputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(TdifOutputEmphasisMenuItem, TdifOutputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(TdifCardTypeMenuItem, TdifCardTypeDialog)

MORVU_DIALOG_MENU_ITEM(MADIInputSampleRateMenuItem, MADIInputSampleRateDialog)
MORVU_DIALOG_MENU_ITEM(MADIInputEmphasisMenuItem, MADIInputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(MADIOutputEmphasisMenuItem, MADIOutputEmphasisDialog)
MORVU_DIALOG_MENU_ITEM(MADILegacy96kHzMenuItem, MADILegacy96kHzDialog)
MORVU_DIALOG_MENU_ITEM(MADIInterlaceMenuItem, MADIInterlaceDialog)
MORVU_DIALOG_MENU_ITEM(MADIOpticalIOMenuItem, MADIOpticalIODialog)

// ---- the diagnostics and expert menus ----------------------------------------

MORVU_DIALOG_MENU_ITEM(ScanSCSIMenuItem, ScanSCSIDialog)
MORVU_LEAST_MENU_ENTRY(AudioInMeasureMenuItem, AudioInMeasureDialog)
MORVU_LEAST_MENU_ENTRY(CheckDiskMenuItem, CheckDiskDialog)
MORVU_LEAST_MENU_ENTRY(ConfigureDebugMenuItem, ConfigureDebugDialog)
MORVU_LEAST_MENU_ENTRY(DumpKeylogMenuItem, DumpKeylogDialog)
MORVU_DIALOG_MENU_ITEM(FactorySettingsMenuItem, FactorySettingsDialog)
MORVU_LEAST_MENU_ENTRY(FormatDiskMenuItem, FormatDeviceDialog)
MORVU_LEAST_MENU_ENTRY(InHC11MenuItem, InHC11Dialog)
MORVU_LEAST_MENU_ENTRY(KeyTestMenuItem, KeyTestDialog)
MORVU_LEAST_MENU_ENTRY(KeylogEnableMenuItem, KeylogEnableDialog)
MORVU_LEAST_MENU_ENTRY(LedTestMenuItem, LedTestDialog)
MORVU_LEAST_MENU_ENTRY(MeterTestMenuItem, MeterTestDialog)
MORVU_LEAST_MENU_ENTRY(NewKeylogMenuItem, NewKeylogDialog)
MORVU_LEAST_MENU_ENTRY(OutHC11MenuItem, OutHC11Dialog)
MORVU_LEAST_MENU_ENTRY(ReadHN5MenuItem, ReadHN5Dialog)
MORVU_LEAST_MENU_ENTRY(ReadVelmorettaMenuItem, ReadVelmorettaDialog)
MORVU_LEAST_MENU_ENTRY(RecordFileSizeMenuItem, RecordFileSizeDialog)
MORVU_LEAST_MENU_ENTRY(RepairDiskMenuItem, RepairDiskDialog)
MORVU_LEAST_MENU_ENTRY(SaveDebugMenuItem, SaveDebugChoiceDialog)
MORVU_LEAST_MENU_ENTRY(SaveKeylogMenuItem, SaveKeylogDialog)
MORVU_LEAST_MENU_ENTRY(SaveScreenMenuItem, SaveScreenDialog)
MORVU_LEAST_MENU_ENTRY(SeamlessTracksMenuItem, SeamlessTracksDialog)
MORVU_LEAST_MENU_ENTRY(SendDebugMenuItem, SendDebugChoiceDialog)
MORVU_LEAST_MENU_ENTRY(ShowDefectListMenuItem, ShowDefectListDialog)
MORVU_LEAST_MENU_ENTRY(StressTestMenuItem, StressTestDialog)
MORVU_LEAST_MENU_ENTRY(SynchronousSCSIMenuItem, SynchronousSCSIDialog)
MORVU_LEAST_MENU_ENTRY(TapeOptimizationMenuItem, TapeOptimizationDialog)
MORVU_LEAST_MENU_ENTRY(VerifyDisksMenuItem, VerifyDisksDialog)
MORVU_LEAST_MENU_ENTRY(WriteHN5MenuItem, WriteHN5Dialog)
MORVU_LEAST_MENU_ENTRY(WriteVelmorettaMenuItem, WriteVelmorettaDialog)

// Logs "%dK free memory" and shows the free memory and the regions held.
class FreeRamMenuItem : public DialogMenuItem {
 public:
  using DialogMenuItem::DialogMenuItem;
  Dialog* NewDialog() const override;
};

// Its list starts again at the first entry each time it is chosen.
class KeylogMenuItem : public MenuListMenuItem {
 public:
  using MenuListMenuItem::MenuListMenuItem;
  int Accept() override;
};
