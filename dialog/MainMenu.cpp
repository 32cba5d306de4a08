// The menu tree of the main screen: its lists, the top menu and the
// system, disk, sync and I/O branches, and the hidden groups.
#include <new>

#include "Drivers/Audio.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/DialogSwitches.h"
#include "dialog/DiskDialogs.h"
#include "dialog/EditLocateDialogs.h"
#include "dialog/HiddenMenuItems.h"
#include "dialog/MainDialog.h"
#include "dialog/MenuItem.h"
#include "dialog/MenuList.h"
#include "dialog/SettingsDialogs.h"
#include "file/filelib/FileSystem.h"
#include "model/Prefs.h"

// Set by MainDialog::InitMenu to the I/O routing list, not to the wider I/O menu above it. Null
// until a first tree is built.
MenuList* ioMenu = nullptr;

namespace {

// The top list of the tree the group pointers belong to.
MenuList* currentTop = nullptr;

constexpr int kGroupSize = 30;

// An id is the index of a list both in kTitles and in the array InitMenu builds. kLists must stay
// last, since it is the count that sizes both arrays.
enum ListId {
  kMain,
  kSys,
  kDisk,
  kSync,
  kTc,
  kLink,
  kMachine,
  kNinePin,
  kMmc,
  kIo,
  kRouting,
  kAes,
  kAdat,
  kTdif,
  kMadi,
  kFile,
  kFilePrefs,
  kProj,
  kProjPrefs,
  kTemplate,
  kEdit,
  kPrefs,
  kScreenPrefs,
  kRecordPrefs,
  kNetworkPrefs,
  kInterfacePrefs,
  kServerPrefs,
  kMailPrefs,
  kDiag,
  kKeylog,
  kExpert,
  kLists
};

// Titles stand in the order of ListId: kIo is 9 and picks "MAIN/I/O MENU:", kRouting is 10 and
// picks "I/O ROUTING:". A new id in the middle needs its title at the same place, or the lists
// after it get the wrong titles; an id with no title leaves a null pointer at the end.
char const* const kTitles[kLists] = {
    "MAIN MENU:",       "MAIN/SYS MENU:",   "MAIN/DISK MENU:", "MAIN/SYNC MENU:", "TC SETTINGS:",
    "MORVULINK:",       "MACHINE CONTROL:", "9-PIN SETTINGS:", "MMC SETTINGS:",   "MAIN/I/O MENU:",
    "I/O ROUTING:",     "AES SETTINGS:",    "ADAT SETTINGS:",  "TDIF SETTINGS:",  "MADI SETTINGS:",
    "MAIN/FILE MENU:",  "FILE PREFS:",      "MAIN/PROJ MENU:", "PROJECT PREFS:",  "TEMPLATE MENU:",
    "MAIN/EDIT MENU:",  "MAIN/PREFS MENU:", "SCREEN PREFS:",   "RECORD PREFS:",   "NETWORK PREFS:",
    "INTERFACE PREFS:", "SERVER PREFS:",    "MAIL PREFS:",     "MAIN/DIAG MENU:", "KEYLOG MENU:",
    "MAIN/EXPERTMENU:",
};

// Gives 1 only when preferences can be reached and their transfer protocol flag is 0. Without a
// controller or preferences the result is 0, the same as for a nonzero protocol flag.
int InitialCifsFlag() {
  ::Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  return prefs != nullptr && prefs->NetworkTransferProtocolFlag() == 0 ? 1 : 0;
}

// Makes a new set of groups and overwrites the module-wide pointers. The Fill functions add
// entries through those pointers, so this has to run before them.
void MakeGroups() {
  M_DebugItems = new HiddenMenuItems(MORVU_ioDebugFlag, kGroupSize);
  M_ExpertItems = new HiddenMenuItems(MORVU_expertFlag, kGroupSize);
  M_EditItems = new HiddenMenuItems(MORVU_allowEditsFlag, kGroupSize);
  M_GamesItems = new HiddenMenuItems(MORVU_gamesFlag, kGroupSize);
  M_ClapperItems = new HiddenMenuItems(MORVU_clapperFlag, kGroupSize);
  // This group and the FTP one start at 1 and keep it when there is no file system to ask.
  M_InterfaceItems = new HiddenMenuItems(1, kGroupSize);
  M_FtpItems = new HiddenMenuItems(1, kGroupSize);
  M_CifsItems = new HiddenMenuItems(InitialCifsFlag(), kGroupSize);
  M_AESItems = new HiddenMenuItems(MAINDIAL_AESShown(), kGroupSize);
  M_ADATItems = new HiddenMenuItems(MAINDIAL_ADATShown(), kGroupSize);
  M_TDIFItems = new HiddenMenuItems(MAINDIAL_TDIFShown(), kGroupSize);
  M_MADIItems = new HiddenMenuItems(MAINDIAL_MADIShown(), kGroupSize);
  if (theFileSystem != nullptr) {
    // The two tests run in opposite senses: DHCP switched on clears the interface group, while FTP
    // switched off clears the FTP group.
    if (theFileSystem->IsDHCPEnabled()) M_InterfaceItems->SetFlag(0);
    if (!theFileSystem->IsFTPEnabled()) M_FtpItems->SetFlag(0);
  }
}

// Fills the top, system and disk lists. Entries take pointers to other lists, so all lists must
// exist before the first is filled; the list pointed at may still be empty at that moment.
void FillTop(MenuList** l) {
  MenuList* m = l[kMain];
  m->AddItem(new MenuListMenuItem("SYSTEM MENU", l[kSys]));
  m->AddItem(new MenuListMenuItem("DISK MENU", l[kDisk]));
  m->AddItem(new MenuListMenuItem("SYNC MENU", l[kSync]));
  m->AddItem(new MenuListMenuItem("I/O MENU", l[kIo]));
  m->AddItem(new MenuListMenuItem("FILE MENU", l[kFile]));
  m->AddItem(new MenuListMenuItem("PROJECT MENU", l[kProj]));
  m->AddItem(new MenuListMenuItem("EDIT MENU", l[kEdit]));
  m->AddItem(new MenuListMenuItem("PREFERENCES MENU", l[kPrefs]));
  m->AddItem(new MenuListMenuItem("DIAGNOSTICS MENU", l[kDiag]));
  // Added through the group instead of AddItem, which ties the entry to the expert group. It is
  // the one group entry in the top list, which is why MAINDIAL_ReleaseTree handles this group
  // apart from the others.
  M_ExpertItems->Add(m, new MenuListMenuItem("EXPERT MENU", l[kExpert]));
  m->AddItem(new HelpMenuItem("HELP MENU"));
  m->AddItem(new ShutdownMenuItem("SHUTDOWN MORVU"));

  MenuList* s = l[kSys];
  s->AddItem(new SystemVersionMenuItem("SYSTEM INFO"));
  s->AddItem(new SetClockMenuItem("SET TIME & DATE"));
  s->AddItem(new UpdateSoftwareMenuItem("UPDATE SOFTWARE"));
  // Both entries join one group, so a single flag covers them together.
  M_GamesItems->Add(s, new TetrisMenuItem("TOTRIS - COOL!"));
  M_GamesItems->Add(s, new PongMenuItem("PING - WAY COOL!"));

  MenuList* d = l[kDisk];
  d->AddItem(new MountFilesystemMenuItem("MOUNT / UNMOUNT"));
  d->AddItem(new ShowDiskSpaceMenuItem("SHOW DISK SPACE"));
  d->AddItem(new ReclaimSpaceMenuItem("RECLAIM SPACE"));
  d->AddItem(new MakeDiskPortableMenuItem("MAKE PORTABLE"));
  d->AddItem(new EraseAllMenuItem("ERASE ALL AUDIO"));
  d->AddItem(new InitDiskMenuItem("INIT DISK"));
  d->AddItem(new ConfigureDisksMenuItem("DISK MODE"));
  // Only where the hardware records 24 tracks at 192 kHz without
  // interleaving.
  if (theAudio != nullptr && theAudio->InterleaveFactor(192000) == 1)
    d->AddItem(new LiveRecord192ModeMenuItem("24 TRKS AT 192K"));
  d->AddItem(new Seamless64kMenuItem("SEAMLESS 64K"));
  d->AddItem(new CopyDisksMenuItem("CLONE MORVU DISK"));
  d->AddItem(new DiskNotesMenuItem("DISK NOTES"));
  d->AddItem(new EnableDiskIDMenuItem("ENABLE DISK ID"));
}

// Fills the sync list and the lists below it. MACHINE CONTROL leads to kMachine, and 9-PIN
// SETTINGS there leads on to kNinePin.
void FillSync(MenuList** l) {
  MenuList* s = l[kSync];
  s->AddItem(new MenuListMenuItem("TC SETTINGS", l[kTc]));
  s->AddItem(new SyncRefMenuItem("SYNC REFERENCE"));
  s->AddItem(new MenuListMenuItem("MORVULINK", l[kLink]));
  s->AddItem(new MenuListMenuItem("MACHINE CONTROL", l[kMachine]));
  s->AddItem(new SyncOutputMenuItem("SYNC REF OUTPUT"));
  s->AddItem(new LostSyncRecordMenuItem("LOST SYNC IN REC"));

  MenuList* t = l[kTc];
  t->AddItem(new TimecodeFormatMenuItem("TC FORMAT"));
  t->AddItem(new TimecodeRateMenuItem("TC RATE"));
  t->AddItem(new SmpteLockSpeedMenuItem("SMPTE LOCK SPEED"));
  t->AddItem(new FreewheelMenuItem("FREEWHEEL TIME"));
  t->AddItem(new StaticSmpteOutMenuItem("STATIC TC OUT"));
  t->AddItem(new RechaseModeMenuItem("CHASE MODE"));
  t->AddItem(new ShowSyncDriftMenuItem("SHOW SYNC DRIFT"));
  t->AddItem(new SyncThresholdMenuItem("SYNC THRESHOLD"));
  t->AddItem(new PowerUpChaseMenuItem("CHASE ON POWERUP"));

  MenuList* k = l[kLink];
  // Labels repeat across lists: ENABLE/DISABLE is also in the machine control list. The item class
  // tells such entries apart, not the label.
  k->AddItem(new MorvuLinkMenuItem("ENABLE/DISABLE"));
  k->AddItem(new MorvuLinkSoloMenuItem("MORVULINK SOLO"));
  k->AddItem(new SlaveIDMenuItem("MORVULINK ID"));

  MenuList* m = l[kMachine];
  m->AddItem(new MachineControlMenuItem("ENABLE/DISABLE"));
  m->AddItem(new MachineControlTypeMenuItem("SELECT TYPE"));
  m->AddItem(new MenuListMenuItem("9-PIN SETTINGS", l[kNinePin]));
  m->AddItem(new MenuListMenuItem("MMC SETTINGS", l[kMmc]));

  MenuList* n = l[kNinePin];
  n->AddItem(new SonyIDMenuItem("DEVICE ID"));
  n->AddItem(new SonyChaseModeMenuItem("9-PIN CHASE MODE"));
  n->AddItem(new SonyEditPresetModeMenuItem("TRACK ARM MODE"));
  n->AddItem(new SonyVarispeedModeMenuItem("VARISPEED MODE"));
  n->AddItem(new SonyShuttleZeroModeMenuItem("SHUTTLE-0 MODE"));
  n->AddItem(new SonyFakeSmpteOutCueMenuItem("TC OUT MODE-CUE"));
  n->AddItem(new SonyFakeSmpteOutCueAndGoMenuItem("TC OUT MODE-PLAY"));

  l[kMmc]->AddItem(new MidiIDMenuItem("DEVICE ID"));
}

// Fills the I/O list, the routing list and the four card lists. The card lists are filled whatever
// their groups' flags are; the groups hold only the entries that lead to them.
void FillIo(MenuList** l) {
  MenuList* io = l[kIo];
  io->AddItem(new MenuListMenuItem("I/O ROUTING", l[kRouting]));
  io->AddItem(new AudioLevelMenuItem("ANALOG I/O LEVEL"));
  io->AddItem(new DigitalInputFormatMenuItem("DIG IN FORMAT"));
  io->AddItem(new DigitalSDQMenuItem("DIG I/O SDQ"));
  io->AddItem(new DigitalOutputFormatMenuItem("DIG 2-CH OUTPUT"));
  M_AESItems->Add(io, new MenuListMenuItem("AES SETTINGS", l[kAes]));
  M_ADATItems->Add(io, new MenuListMenuItem("ADAT SETTINGS", l[kAdat]));
  M_TDIFItems->Add(io, new MenuListMenuItem("TDIF SETTINGS", l[kTdif]));
  M_MADIItems->Add(io, new MenuListMenuItem("MADI SETTINGS", l[kMadi]));

  MenuList* r = l[kRouting];
  r->AddItem(new InputRoutingMenuItem("INPUT ROUTING"));
  r->AddItem(new OutputRoutingMenuItem("OUTPUT ROUTING"));
  r->AddItem(new ResetRoutingMenuItem("RESET ROUTING"));
  r->AddItem(new Digital2ChRoutingMenuItem("DIG 2-CH ROUTING"));
  r->AddItem(new DigitalInTracksMenuItem("DIGITAL INPUTS"));
  r->AddItem(new EightBusModeMenuItem("8-BUS MODE"));

  MenuList* a = l[kAes];
  a->AddItem(new AESInputSampleRateMenuItem("SAMPLE RATE IN"));
  a->AddItem(new AESInputEmphasisMenuItem("EMPHASIS IN"));
  a->AddItem(new AESOutputEmphasisMenuItem("EMPHASIS OUT"));
  a->AddItem(new AESMultiCardTypeMenuItem("MULTI-CHNL TYPE"));

  MenuList* ad = l[kAdat];
  ad->AddItem(new ADATInRefSourceMenuItem("ADAT IN CLOCK"));
  ad->AddItem(new ADATInPulseWidthMenuItem("ADAT IN WIDTH"));
  ad->AddItem(new ADATInSamplingMenuItem("ADAT IN SMPL PT"));
  ad->AddItem(new ADATOutPulseWidthMenuItem("ADAT OUT WIDTH"));
  ad->AddItem(new ADATOutUserBitMenuItem("ADAT OUT USERBIT"));
  ad->AddItem(new ADATFactoryDefaultMenuItem("FACTORY DEFAULTS"));

  MenuList* t = l[kTdif];
  t->AddItem(new TdifInputSamplePointMenuItem("IN SAMPLE POINT"));
  t->AddItem(new TdifInputSampleRateMenuItem("SAMPLE RATE IN"));
  t->AddItem(new TdifInputEmphasisMenuItem("EMPHASIS IN"));
  t->AddItem(new TdifOutputEmphasisMenuItem("EMPHASIS OUT"));
  t->AddItem(new TdifCardTypeMenuItem("CARD TYPE"));

  MenuList* m = l[kMadi];
  m->AddItem(new MADIInputSampleRateMenuItem("SAMPLE RATE IN"));
  m->AddItem(new MADIInputEmphasisMenuItem("EMPHASIS IN"));
  m->AddItem(new MADIOutputEmphasisMenuItem("EMPHASIS OUT"));
  m->AddItem(new MADILegacy96kHzMenuItem("LEGACY MODE(96K)"));
  m->AddItem(new MADIInterlaceMenuItem("INTERLACE (48CH)"));
  m->AddItem(new MADIOpticalIOMenuItem("COAX/OPTICAL IN"));
  m->AddItem(new MADIUpdateFirmwareMenuItem("INSTALL FIRMWARE"));
}

}  // namespace

// The lists below the top one and the groups live to the end of the run;
// a later main dialog's tree replaces them in the module-wide pointers.
void MainDialog::InitMenu() {
  MakeGroups();
  MenuList* lists[kLists] = {};
  bool failed = false;
  for (int i = 0; i < kLists; i++) {
    // The nothrow form returns null instead of throwing, so the loop runs on and leaves each slot
    // either a list or null.
    lists[i] = new (std::nothrow) MenuList(kTitles[i]);
    if (lists[i] == nullptr) failed = true;
  }
  if (failed) {
    // Deleting a null pointer does nothing, so one loop clears a partly built array. No entries
    // have been added yet, so no list refers to another.
    for (MenuList* list : lists) delete list;
    Printf("NULL MAIN MENU!");
    return;
  }
  // Reached only when every list exists, so a failed build leaves menu, currentTop and ioMenu as
  // they were.
  menu = lists[kMain];
  currentTop = menu;
  ioMenu = lists[kRouting];
  FillTop(lists);
  FillSync(lists);
  FillIo(lists);
}

// The expert group's entry sits in the top list, which goes with its main
// dialog: the group must not outlive it.
void MAINDIAL_ReleaseTree(MenuList* top) {
  // A tree that has been replaced must not take the newer one's group with it. If dialog A builds
  // a tree and then B does, currentTop is B's list; releasing A's list returns here and B's expert
  // group stays.
  if (top == nullptr || top != currentTop) return;
  delete M_ExpertItems;
  M_ExpertItems = nullptr;
  // With the top list forgotten, a second call for the same list returns at the first test.
  currentTop = nullptr;
}
