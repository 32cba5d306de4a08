// Registers the disk and diagnostics screens and menu entries with the dialog framework.
#include "dialog/disk/DiskRegistry.h"

#include "Drivers/audio/Audio.h"
#include "dialog/disk/DiskConfigDialogs.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/disk/DiskIdDialogs.h"
#include "dialog/disk/DiskMenuEntries.h"
#include "dialog/disk/DiskNotesDialogs.h"
#include "dialog/disk/PlaylistCheckDialogs.h"
#include "dialog/disk/ScanMountDialogs.h"
#include "dialog/disk/UnclosedDiskDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainScreens.h"
#include "dialog/frame/MenuTree.h"

namespace {

// Only where the hardware records 24 tracks at 192 kHz without
// interleaving.
bool Records192Live() { return theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1; }

}  // namespace

void DiskDialogs_Register() {
  static ScreenEntry const screens[] = {
      {MainScreen::kScanSCSI, MakeScreen<ScanSCSIDialog>},
      {MainScreen::kMountFilesystem, MakeScreen<MountFilesystemDialog>},
      {MainScreen::kEnableDiskID, MakeScreen<EnableDiskIDDialog>},
      {MainScreen::kDiskNotesMenu, MakeScreen<DiskNotesMenuDialog>},
      {MainScreen::kSelectDisk, MakeScreen<SelectDiskDialog>},
      {MainScreen::kDiskNotClosed, MakeScreen<DiskNotClosedDialog>},
      {MainScreen::kRecordRecoverLowSpace,
       [](ScreenCall const& c) -> Dialog* {
         return new RecordRecoverLowSpaceDialog("RECORD RECOVERY", "SPACE TOO LOW!", c.popLevels);
       }},
      {MainScreen::kCheckPlaylists, MakeModeScreen<CheckPlaylistsDialog>},
  };
  MAINDIAL_RegisterScreens(screens);
  using enum MenuListId;
  static MenuEntry const entries[] = {
      {kSys, 4, "TOTRIS - COOL!", MakeMenuItem<TetrisMenuItem>, &M_GamesItems},
      {kSys, 5, "PING - WAY COOL!", MakeMenuItem<PongMenuItem>, &M_GamesItems},
      {kDisk, 1, "MOUNT / UNMOUNT", MakeMenuItem<MountFilesystemMenuItem>},
      {kDisk, 6, "INIT DISK", MakeMenuItem<InitDiskMenuItem>},
      {kDisk, 9, "SEAMLESS 64K", MakeMenuItem<Seamless64kMenuItem>},
      {kDisk, 10, "CLONE MORVU DISK", MakeMenuItem<CopyDisksMenuItem>},
      {kDisk, 12, "ENABLE DISK ID", MakeMenuItem<EnableDiskIDMenuItem>},
      {kDiag, 1, "SCAN SCSI BUS", MakeMenuItem<ScanSCSIMenuItem>},
      {kDiag, 2, "INIT DISK", MakeMenuItem<InitDiskMenuItem>},
      {kDiag, 3, "CHECK DISK", MakeMenuItem<CheckDiskMenuItem>},
      {kDiag, 4, "REPAIR DISK", MakeMenuItem<RepairDiskMenuItem>},
      {kDiag, 5, "CHECK PROJECT", MakeMenuItem<CheckProjectMenuItem>},
      {kDiag, 7, "REALTIME ERRORS", MakeMenuItem<RealtimeErrorMenuItem>},
      {kDiag, 8, "VERIFY DISKS", MakeMenuItem<VerifyDisksMenuItem>},
      {kDiag, 9, "SHOW AUDIO LEVEL", MakeMenuItem<AudioInMeasureMenuItem>},
      {kDiag, 11, "CONFIGURE DEBUG", MakeMenuItem<ConfigureDebugMenuItem>},
      {kDiag, 12, "SAVE DEBUG", MakeMenuItem<SaveDebugMenuItem>},
      {kDiag, 13, "EMAIL DEBUG", MakeMenuItem<SendDebugMenuItem>},
      {kDiag, 17, "IN KELCHIP", MakeMenuItem<InHC11MenuItem>, &M_DebugItems},
      {kDiag, 18, "OUT KELCHIP", MakeMenuItem<OutHC11MenuItem>, &M_DebugItems},
      {kDiag, 19, "READ HN5 REG", MakeMenuItem<ReadHN5MenuItem>, &M_DebugItems},
      {kDiag, 20, "WRITE HN5 REG", MakeMenuItem<WriteHN5MenuItem>, &M_DebugItems},
      {kDiag, 21, "READ VELMORETTA", MakeMenuItem<ReadVelmorettaMenuItem>, &M_DebugItems},
      {kDiag, 22, "WRITE VELMORETTA", MakeMenuItem<WriteVelmorettaMenuItem>, &M_DebugItems},
      {kDiag, 23, "METER TEST", MakeMenuItem<MeterTestMenuItem>, &M_DebugItems},
      {kDiag, 24, "KEY TEST", MakeMenuItem<KeyTestMenuItem>, &M_DebugItems},
      {kDiag, 25, "LED TEST", MakeMenuItem<LedTestMenuItem>, &M_DebugItems},
      {kDiag, 26, "KEYLOG MENU", MakeSubmenuItem<KeylogMenuItem>, &M_DebugItems, kKeylog},
      {kKeylog, 1, "ENABLE/DISABLE", MakeMenuItem<KeylogEnableMenuItem>},
      {kKeylog, 2, "NEW KEYLOG", MakeMenuItem<NewKeylogMenuItem>},
      {kKeylog, 3, "SAVE KEYLOG", MakeMenuItem<SaveKeylogMenuItem>},
      {kKeylog, 4, "DUMP KEYLOG", MakeMenuItem<DumpKeylogMenuItem>, &M_DebugItems},
      {kExpert, 4, "RECORD FILE SIZE", MakeMenuItem<RecordFileSizeMenuItem>},
      {kExpert, 5, "SEAMLESS TRACKS", MakeMenuItem<SeamlessTracksMenuItem>},
      {kExpert, 6, "STRESS TEST MODE", MakeMenuItem<StressTestMenuItem>},
      {kExpert, 7, "SHOW FREE RAM", MakeMenuItem<FreeRamMenuItem>},
      {kExpert, 8, "SAVE SCREEN", MakeMenuItem<SaveScreenMenuItem>},
      {kExpert, 9, "SHOW DEFECT LIST", MakeMenuItem<ShowDefectListMenuItem>},
      {kExpert, 12, "SYNCHRONOUS SCSI", MakeMenuItem<SynchronousSCSIMenuItem>},
      {kExpert, 18, "FORMAT DISK", MakeMenuItem<FormatDiskMenuItem>, &M_DebugItems},
      {kStationMain, 1, "MOUNT", MakeMenuItem<MountFilesystemMenuItem>},
      {kStationMain, 11, "SCAN SCSI BUS", MakeMenuItem<ScanSCSIMenuItem>},
      {kStationMain, 14, "CONFIGURE DEBUG", MakeMenuItem<ConfigureDebugMenuItem>},
      {kStationMain, 15, "SAVE DEBUG", MakeMenuItem<SaveDebugMenuItem>},
      {kStationDisk, 1, "INIT DISK", MakeMenuItem<InitDiskMenuItem>},
      {kStationDisk, 2, "CHECK DISK", MakeMenuItem<CheckDiskMenuItem>},
      {kStationDisk, 3, "REPAIR DISK", MakeMenuItem<RepairDiskMenuItem>},
      {kStationDisk, 4, "VERIFY DISKS", MakeMenuItem<VerifyDisksMenuItem>},
      {kStationDisk, 5, "CLONE MORVU DISK", MakeMenuItem<CopyDisksMenuItem>},
      {kStationDisk, 7, "SHOW DEFECT LIST", MakeMenuItem<ShowDefectListMenuItem>, &M_ExpertItems},
      {kDisk, 3, "RECLAIM SPACE", MakeMenuItem<ReclaimSpaceMenuItem>},
      {kDisk, 11, "DISK NOTES", MakeMenuItem<DiskNotesMenuItem>},
      {kExpert, 2, "RECOVER AUDIO", MakeMenuItem<RecoverAudioMenuItem>},
      {kStationMain, 9, "RECLAIM SPACE", MakeMenuItem<ReclaimSpaceMenuItem>},
      {kDisk, 2, "SHOW DISK SPACE", MakeMenuItem<ShowDiskSpaceMenuItem>},
      {kDisk, 4, "MAKE PORTABLE", MakeMenuItem<MakeDiskPortableMenuItem>},
      {kDisk, 7, "DISK MODE", MakeMenuItem<ConfigureDisksMenuItem>},
      {kDisk, 8, "24 TRKS AT 192K", MakeMenuItem<LiveRecord192ModeMenuItem>, nullptr, kNone,
       Records192Live},
      {kRecordPrefs, 4, "LOW DISK WARNING", MakeMenuItem<LowDiskMenuItem>},
      {kStationMain, 7, "SHOW DISK SPACE", MakeMenuItem<ShowDiskSpaceMenuItem>},
      {kStationDisk, 6, "DISK MODE", MakeMenuItem<ConfigureDisksMenuItem>},
  };
  MAINDIAL_AddMenuEntries(entries);
}
