// Program-wide switches of the front-panel framework.
#include "dialog/frame/DialogSwitches.h"

int32_t MORVU_playTicks = 2;
int32_t MORVU_buttonsFlag = 0;
int32_t MORVU_gamesFlag = 0;
int32_t MORVU_clapperFlag = 0;
int32_t MORVU_slipFlag = 0;
int32_t MORVU_soundMasterFlag = 0;

// The options whose switches live below the front panel but above the
// runtime: bound here, where all of them are seen, before anything parses.
#include "Drivers/sync/SyncProcInterface.h"
#include "Drivers/sync/Synchronize.h"
#include "Drivers/t31lib/T31.h"
#include "control/inc/Fade.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "file/filelib/records/FileSystem.h"
#include "file/ftp/FtpLibrary.h"
#include "file/scsi/SCSI.h"
#include "model/Region.h"

namespace {

void ToggleKeylog() {
  if (theKeylogManager == nullptr) return;
  if (theKeylogManager->Active() != 0)
    theKeylogManager->Disable();
  else
    theKeylogManager->Enable();
}

struct OptionBinder {
  OptionBinder() {
    MORVU_BindOption("/BULK", &MORVU_bulkDebugFlag, nullptr);
    MORVU_BindOption("/BUTTONS", &MORVU_buttonsFlag, nullptr);
    MORVU_BindOption("/CLAP", &MORVU_clapperFlag, MAINDIAL_ClapperFlag);
    MORVU_BindOption("/DEBUG", MORVU_debugFlag, nullptr);
    MORVU_BindOption("/EXPERT", nullptr, MAINDIAL_ExpertFlag);
    MORVU_BindOption("/FSD", &FILESYS_DebugFlag, nullptr);
    MORVU_BindOption("/FTPDEBUG", &MORVU_ftpDebugFlag, nullptr);
    MORVU_BindOption("/GAMES", &MORVU_gamesFlag, MAINDIAL_GamesFlag);
    MORVU_BindOption("/IODEBUG", &MORVU_ioDebugFlag, MAINDIAL_IoDebugFlag);
    MORVU_BindOption("/KEYLOG", nullptr, ToggleKeylog);
    MORVU_BindOption("/NODEFECTS", &FILESCSI_defectsFlag, nullptr);
    MORVU_BindOption("/NOTAGS", &MORVU_tagsFlag, nullptr);
    MORVU_BindOption("/ODB", &T31_overlapDebugFlag, nullptr);
    MORVU_BindOption("/P", &MORVU_playTicks, nullptr);
    MORVU_BindOption("/REGION", &MORVU_regionFlag, nullptr);
    MORVU_BindOption("/MLFAST", &MORVU_mvlinkFastFlag, nullptr);
    MORVU_BindOption("/SCSIASYNC", &MORVU_scsiSync, nullptr);
    MORVU_BindOption("/SCSIULTRA", &MORVU_scsiUltra, nullptr);
    MORVU_BindOption("/SCSIWIDE", &MORVU_scsiWide, nullptr);
    MORVU_BindOption("/SLIP", &MORVU_slipFlag, nullptr);
    MORVU_BindOption("/SOUND", &MORVU_soundMasterFlag, nullptr);
    MORVU_BindOption("/SYNCTHRESH", &SYNC_thresholdAdjust, nullptr);
    MORVU_BindOption("/VERIFY", &FILESCSI_writeVerifyFlag, nullptr);
  }
};

OptionBinder const bindOptions;

}  // namespace
