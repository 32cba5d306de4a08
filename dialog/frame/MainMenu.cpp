// The menu tree of the main screen: its lists, the top menu, every branch
// below it, and the hidden groups.
#include <new>

#include "Drivers/audio/Audio.h"
#include "RTXDebug.h"
#include "control/inc/Controller.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/settings/SettingsDialogs.h"
#include "file/filelib/records/FileSystem.h"
#include "model/Prefs.h"

MenuList* ioMenu = nullptr;

namespace {

// The top list of the tree the group pointers belong to.
MenuList* currentTop = nullptr;

constexpr int kGroupSize = 30;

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

char const* const kTitles[kLists] = {
    "MAIN MENU:",       "MAIN/SYS MENU:",   "MAIN/DISK MENU:", "MAIN/SYNC MENU:", "TC SETTINGS:",
    "MORVULINK:",       "MACHINE CONTROL:", "9-PIN SETTINGS:", "MMC SETTINGS:",   "MAIN/I/O MENU:",
    "I/O ROUTING:",     "AES SETTINGS:",    "ADAT SETTINGS:",  "TDIF SETTINGS:",  "MADI SETTINGS:",
    "MAIN/FILE MENU:",  "FILE PREFS:",      "MAIN/PROJ MENU:", "PROJECT PREFS:",  "TEMPLATE MENU:",
    "MAIN/EDIT MENU:",  "MAIN/PREFS MENU:", "SCREEN PREFS:",   "RECORD PREFS:",   "NETWORK PREFS:",
    "INTERFACE PREFS:", "SERVER PREFS:",    "MAIL PREFS:",     "MAIN/DIAG MENU:", "KEYLOG MENU:",
    "MAIN/EXPERTMENU:",
};

int InitialCifsFlag() {
  ::Prefs* prefs = theController != nullptr ? theController->Prefs() : nullptr;
  return prefs != nullptr && prefs->NetworkTransferProtocolFlag() == 0 ? 1 : 0;
}

// A group only lists items of its tree; the items stay with their lists.
void DeleteGroups() {
  for (HiddenMenuItems** group : {&M_DebugItems, &M_ExpertItems, &M_EditItems, &M_GamesItems,
                                  &M_ClapperItems, &M_InterfaceItems, &M_FtpItems, &M_CifsItems,
                                  &M_AESItems, &M_ADATItems, &M_TDIFItems, &M_MADIItems}) {
    delete *group;
    *group = nullptr;
  }
}

void MakeGroups() {
  M_DebugItems = new HiddenMenuItems(MORVU_ioDebugFlag, kGroupSize);
  M_ExpertItems = new HiddenMenuItems(MORVU_expertFlag, kGroupSize);
  M_EditItems = new HiddenMenuItems(MORVU_allowEditsFlag, kGroupSize);
  M_GamesItems = new HiddenMenuItems(MORVU_gamesFlag, kGroupSize);
  M_ClapperItems = new HiddenMenuItems(MORVU_clapperFlag, kGroupSize);
  M_InterfaceItems = new HiddenMenuItems(1, kGroupSize);
  M_FtpItems = new HiddenMenuItems(1, kGroupSize);
  M_CifsItems = new HiddenMenuItems(InitialCifsFlag(), kGroupSize);
  M_AESItems = new HiddenMenuItems(MAINDIAL_AESShown(), kGroupSize);
  M_ADATItems = new HiddenMenuItems(MAINDIAL_ADATShown(), kGroupSize);
  M_TDIFItems = new HiddenMenuItems(MAINDIAL_TDIFShown(), kGroupSize);
  M_MADIItems = new HiddenMenuItems(MAINDIAL_MADIShown(), kGroupSize);
  if (theFileSystem != nullptr) {
    if (theFileSystem->IsDHCPEnabled()) M_InterfaceItems->SetFlag(0);
    if (!theFileSystem->IsFTPEnabled()) M_FtpItems->SetFlag(0);
  }
}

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
  M_ExpertItems->Add(m, new MenuListMenuItem("EXPERT MENU", l[kExpert]));
  m->AddItem(new HelpMenuItem("HELP MENU"));
  m->AddItem(new ShutdownMenuItem("SHUTDOWN MORVU"));

  MenuList* s = l[kSys];
  s->AddItem(new SystemVersionMenuItem("SYSTEM INFO"));
  s->AddItem(new SetClockMenuItem("SET TIME & DATE"));
  s->AddItem(new UpdateSoftwareMenuItem("UPDATE SOFTWARE"));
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

void FillFileProjEdit(MenuList** l) {
  MenuList* f = l[kFile];
  f->AddItem(new BackupMenuItem("BACKUP"));
  f->AddItem(new RestoreMenuItem("RESTORE"));
  f->AddItem(new ExportMenuItem("EXPORT"));
  f->AddItem(new ImportMenuItem("IMPORT"));
  f->AddItem(new FlattenFileMenuItem("FLATTEN PROJECTS"));
  f->AddItem(new FileManagementMenuItem("FILE MANAGEMENT"));
  f->AddItem(new MakeImageMenuItem("MAKE DVDCD IMAGE"));
  f->AddItem(new BurnDVDCDMenuItem("BURN DATA CD/DVD"));
  f->AddItem(new BurnAudioCDMenuItem("BURN AUDIO CD"));
  f->AddItem(new FinalizeCDMenuItem("FINALIZE CD"));
  f->AddItem(new DeleteImageFileMenuItem("DEL IMG FILE"));
  f->AddItem(new LoadSaveMacroKeysMenuItem("MACROS"));
  f->AddItem(new MixAutomationMenuItem("MIX AUTOMATION"));
  f->AddItem(new MenuListMenuItem("FILE PREFS", l[kFilePrefs]));

  MenuList* fp = l[kFilePrefs];
  fp->AddItem(new ShowBackupSizeMenuItem("SHOW SIZE"));
  fp->AddItem(new ImportProjectStartTimeMenuItem("IMPRT PROJ START"));
  fp->AddItem(new ExportFileFormatMenuItem("EXPORT FORMAT"));
  fp->AddItem(new FillSilenceMenuItem("FILL SILENCE"));
  fp->AddItem(new ResampleAudioQualityMenuItem("REFORMAT QUALITY"));
  fp->AddItem(new WriteVerifyDVDMenuItem("WRITE VERIFY"));
  fp->AddItem(new FileNameFormatMenuItem("FILE NAME FORMAT"));
  fp->AddItem(new DVDBurnModeMenuItem("DVD BURN MODE"));
  fp->AddItem(new DVDBurnSpeedMenuItem("DVD BURN SPEED"));

  MenuList* p = l[kProj];
  p->AddItem(new GotoProjectMenuItem("GOTO PROJECT"));
  p->AddItem(new CreateProjectMenuItem("NEW PROJECT"));
  p->AddItem(new CopyProjectMenuItem("COPY PROJECT"));
  p->AddItem(new DeleteProjectMenuItem("DELETE PROJECT"));
  p->AddItem(new NameProjectMenuItem("NAME PROJECT"));
  p->AddItem(new RenumberProjectMenuItem("RENUMBER PROJECT"));
  p->AddItem(new ProjectSampleRateMenuItem("SAMPLE RATE"));
  p->AddItem(new ProjectAudioFormatMenuItem("BIT RESOLUTION"));
  p->AddItem(new TimecodeFormatMenuItem("TC FORMAT"));
  p->AddItem(new TimecodeRateMenuItem("TC RATE"));
  p->AddItem(new StartTimeMenuItem("START TIME"));
  p->AddItem(new SyncOffsetMenuItem("SYNC OFFSET"));
  p->AddItem(new DisplayModeMenuItem("DISPLAY MODE"));
  p->AddItem(new MidiTempoMapMenuItem("MIDI TEMPO MAP"));
  p->AddItem(new VariSpeedMenuItem("VARISPEED"));
  p->AddItem(new UndoLevelsMenuItem("UNDO LEVEL"));
  p->AddItem(new AutoLocateModeMenuItem("STOP AT LOCATE"));
  p->AddItem(new ProjectWaveNoiseFloorMenuItem("WAVE NOISE FLOOR"));
  p->AddItem(new TrackNameMenuItem("NAME TRACK"));
  p->AddItem(new RenumberAllMenuItem("RENUMBER LOCATES"));
  p->AddItem(new RebuildWavesMenuItem("REBUILD WAVES"));
  p->AddItem(new MenuListMenuItem("I/O ROUTING", l[kRouting]));
  p->AddItem(new ProjNotesMenuItem("PROJECT NOTES"));
  p->AddItem(new MenuListMenuItem("PROJECT PREFS", l[kProjPrefs]));
  p->AddItem(new MenuListMenuItem("TEMPLATE MENU", l[kTemplate]));

  MenuList* pp = l[kProjPrefs];
  pp->AddItem(new DefaultSettingsMenuItem("NEW PROJ SETTNGS"));
  pp->AddItem(new NewProjectNumberMenuItem("NEW PROJ NUMBER"));
  pp->AddItem(new DefaultSampleRateMenuItem("DEF SAMPLE RATE"));
  pp->AddItem(new DefaultAudioFormatMenuItem("DEF BIT RES"));
  pp->AddItem(new DefaultTimecodeFormatMenuItem("DEF TC FORMAT"));
  pp->AddItem(new DefaultTimecodeRateMenuItem("DEF TC RATE"));
  pp->AddItem(new DefaultStartTimeMenuItem("DEF START TIME"));
  pp->AddItem(new DefaultUndoLevelsMenuItem("DEF UNDO LEVEL"));
  pp->AddItem(new DefaultWaveNoiseFloorMenuItem("DEF WAVE NS FLR"));

  MenuList* t = l[kTemplate];
  t->AddItem(new MakeProjectTemplateMenuItem("MAKE TEMPLATE"));
  t->AddItem(new ImportProjectTemplatesMenuItem("IMPORT TEMPLATE"));
  t->AddItem(new ExportProjectTemplatesMenuItem("EXPORT TEMPLATE"));
  t->AddItem(new DeleteProjectTemplatesMenuItem("DELETE TEMPLATE"));

  MenuList* e = l[kEdit];
  e->AddItem(new UndoMenuItem("UNDO EDIT"));
  e->AddItem(new RedoMenuItem("REDO EDIT"));
  e->AddItem(new ModifyEditMenuItem("MODIFY EDIT"));
  M_EditItems->Add(e, new CutMenuItem("CUT"));
  M_EditItems->Add(e, new CopyMenuItem("COPY"));
  M_EditItems->Add(e, new PasteMenuItem("PASTE"));
  M_EditItems->Add(e, new MoveMenuItem("MOVE"));
  M_EditItems->Add(e, new EraseMenuItem("ERASE"));
  M_EditItems->Add(e, new LoopMenuItem("LOOP"));
  M_EditItems->Add(e, new SlideMenuItem("SLIDE"));
  M_EditItems->Add(e, new InsertMenuItem("INSERT SILENCE"));
  M_EditItems->Add(e, new ReverseMenuItem("REVERSE"));
  M_EditItems->Add(e, new GainChangeMenuItem("GAIN/FADE"));
  e->AddItem(new ListenMenuItem("LISTEN"));
  e->AddItem(new EditXfadeMenuItem("EDIT XFADE TIME"));
  e->AddItem(new PunchXfadeMenuItem("REC XFADE TIME"));
  e->AddItem(new XfadeTypeMenuItem("CROSSFADE TYPE"));
  e->AddItem(new MuteMenuItem("MUTE TRACKS"));
  e->AddItem(new RecSafeMenuItem("RECORD SAFE"));
}

void FillPrefs(MenuList** l) {
  MenuList* p = l[kPrefs];
  p->AddItem(new DefaultFieldMenuItem("DEF SMPTE FIELD"));
  p->AddItem(new ShowSubframesMenuItem("SHOW SUBFRAMES"));
  p->AddItem(new ScrollProjectLedMenuItem("SCROLL PROJ LED"));
  p->AddItem(new SoloModeMenuItem("TRACK SOLO MODE"));
  p->AddItem(new SoloZoomAudioMenuItem("ZOOM SOLO AUDIO"));
  p->AddItem(new SlideUnitsMenuItem("SLIDE TIME UNITS"));
  p->AddItem(new WindRateMenuItem("FFWD & REW RATE"));
  // Only boards that jog faster than play speed have a rate to choose.
  if (theAudio != nullptr && theAudio->MaxJogFactor() > 1)
    p->AddItem(new MaxJogRateMenuItem("MAX JOG RATE"));
  p->AddItem(new PeakHoldMenuItem("PEAK HOLD TIME"));
  p->AddItem(new ClipHoldMenuItem("CLIP HOLD TIME"));
  M_ClapperItems->Add(p, new SyncMarkTriggerMenuItem("SYNC MRK TRIGGER"));
  p->AddItem(new SaveStateMenuItem("SAVE STATE DELAY"));
  p->AddItem(new MenuListMenuItem("SCRN-SAVER MENU", l[kScreenPrefs]));
  p->AddItem(new SuperReclaimMenuItem("AUTO RECLAIM"));
  p->AddItem(new TrkArmGroupingMenuItem("TRK ARM GROUPING"));
  p->AddItem(new AESFlagIgnoreMenuItem("IGNORE AES FLAGS"));
  p->AddItem(new ConvertOnUnmountMenuItem("UNMOUNT PORTABLE"));
  p->AddItem(new GraphicsResModeMenuItem("MORVUVIEW RES"));
  p->AddItem(new ClockModeMenuItem("CLOCK MODE"));
  p->AddItem(new MuteIOOnStopMenuItem("MUTE I/O ON STOP"));
  p->AddItem(new ArrowKeyLocateMenuItem("ARROW KEY GOTO"));
  p->AddItem(new FootSwitchAssignMenuItem("ASSIGN FT-SWITCH"));
  p->AddItem(new MMCLocateAssignMenuItem("ASSIGN MMC LOC"));
  p->AddItem(new MenuListMenuItem("RECORD PREFS", l[kRecordPrefs]));
  p->AddItem(new MenuListMenuItem("FILE PREFS", l[kFilePrefs]));
  p->AddItem(new MenuListMenuItem("PROJECT PREFS", l[kProjPrefs]));
  p->AddItem(new MenuListMenuItem("NETWORK PREFS", l[kNetworkPrefs]));
  p->AddItem(new RemotePortConfigureMenuItem("REMOTE PREFS"));

  MenuList* s = l[kScreenPrefs];
  s->AddItem(new ScreenSaverMenuItem("SAVER DELAY"));
  s->AddItem(new ScreenSaverEffectsMenuItem("IMAGE EFFECTS"));

  MenuList* r = l[kRecordPrefs];
  r->AddItem(new OneButtonRecordMenuItem("1-BUTTON RECORD"));
  r->AddItem(new TrackArmActionMenuItem("TRACK ARM ACTION"));
  r->AddItem(new AutoMarkInOutMenuItem("RECORD MK IN/OUT"));
  r->AddItem(new LowDiskMenuItem("LOW DISK WARNING"));
  r->AddItem(new WriteVerifyMenuItem("RECORD VERIFY"));
  r->AddItem(new RecordOnChaseMenuItem("RECORD ON CHASE"));
  r->AddItem(new NewProjectPerTakeMenuItem("PROJECT PER TAKE"));
  r->AddItem(new RecordRecoveryMenuItem("RECORD RECOVERY"));

  MenuList* n = l[kNetworkPrefs];
  n->AddItem(new MenuListMenuItem("INTERFACE PREFS", l[kInterfacePrefs]));
  n->AddItem(new MenuListMenuItem("SERVER PREFS", l[kServerPrefs]));
  n->AddItem(new MenuListMenuItem("EMAIL PREFS", l[kMailPrefs]));
  n->AddItem(new NetworkControlEnabledMenuItem("NETWORK CONTROL"));

  MenuList* i = l[kInterfacePrefs];
  i->AddItem(new NetworkHostNameMenuItem("HOST NAME"));
  i->AddItem(new NetworkDHCPEnabledMenuItem("DHCP SERVER"));
  M_InterfaceItems->Add(i, new NetworkLocalIPMenuItem("LOCAL IP ADDRESS"));
  M_InterfaceItems->Add(i, new NetworkSubnetMaskMenuItem("SUBNET MASK"));
  M_InterfaceItems->Add(i, new NetworkGatewayMenuItem("GATEWAY"));
  M_InterfaceItems->Add(i, new NetworkPrimaryDNSMenuItem("PRIMARY DNS"));
  M_InterfaceItems->Add(i, new NetworkSecondaryDNSMenuItem("SECONDARY DNS"));
  i->AddItem(new NetworkMailServerMenuItem("SMTP HOST"));
  i->AddItem(new NetworkFtpEnabledMenuItem("FTP SERVER"));
  M_FtpItems->Add(i, new NetworkLocalUserNameMenuItem("FTP LOGIN NAME"));
  M_FtpItems->Add(i, new NetworkLocalUserPasswordMenuItem("FTP PASSWORD"));

  MenuList* sv = l[kServerPrefs];
  sv->AddItem(new NetworkTransferProtocolMenuItem("NETWORK PROTOCOL"));
  sv->AddItem(new NetworkServerIPMenuItem("SERVER IP ADDR"));
  sv->AddItem(new NetworkServerNameMenuItem("SERVER NAME"));
  M_CifsItems->Add(sv, new NetworkServerShareMenuItem("SERVER SHARE"));
  M_CifsItems->Add(sv, new NetworkClientWorkgroupMenuItem("CLIENT WORKGROUP"));

  MenuList* m = l[kMailPrefs];
  m->AddItem(new NetworkMailFromMenuItem("COMPANY NAME"));
  m->AddItem(new NetworkMailFromLocMenuItem("LOCATION"));
  m->AddItem(new NetworkMailReplyToMenuItem("REPLY EMAIL"));
}

void FillDiagExpert(MenuList** l) {
  MenuList* d = l[kDiag];
  d->AddItem(new ScanSCSIMenuItem("SCAN SCSI BUS"));
  d->AddItem(new InitDiskMenuItem("INIT DISK"));
  d->AddItem(new CheckDiskMenuItem("CHECK DISK"));
  d->AddItem(new RepairDiskMenuItem("REPAIR DISK"));
  d->AddItem(new CheckProjectMenuItem("CHECK PROJECT"));
  d->AddItem(new ForceStartupProjectMenuItem("SET STARTUP PROJ"));
  d->AddItem(new RealtimeErrorMenuItem("REALTIME ERRORS"));
  d->AddItem(new VerifyDisksMenuItem("VERIFY DISKS"));
  d->AddItem(new AudioInMeasureMenuItem("SHOW AUDIO LEVEL"));
  d->AddItem(new PingMenuItem("PING IP ADDRESS"));
  d->AddItem(new ConfigureDebugMenuItem("CONFIGURE DEBUG"));
  d->AddItem(new SaveDebugMenuItem("SAVE DEBUG"));
  d->AddItem(new SendDebugMenuItem("EMAIL DEBUG"));
  d->AddItem(new RestartDesktopMenuItem("RESTART DESKTOP"));
  d->AddItem(new FactorySettingsMenuItem("FACTORY SETTINGS"));
  d->AddItem(new InstallPreviousMenuItem("INSTALL PREV VER"));
  M_DebugItems->Add(d, new InHC11MenuItem("IN KELCHIP"));
  M_DebugItems->Add(d, new OutHC11MenuItem("OUT KELCHIP"));
  M_DebugItems->Add(d, new ReadHN5MenuItem("READ HN5 REG"));
  M_DebugItems->Add(d, new WriteHN5MenuItem("WRITE HN5 REG"));
  M_DebugItems->Add(d, new ReadVelmorettaMenuItem("READ VELMORETTA"));
  M_DebugItems->Add(d, new WriteVelmorettaMenuItem("WRITE VELMORETTA"));
  M_DebugItems->Add(d, new MeterTestMenuItem("METER TEST"));
  M_DebugItems->Add(d, new KeyTestMenuItem("KEY TEST"));
  M_DebugItems->Add(d, new LedTestMenuItem("LED TEST"));
  M_DebugItems->Add(d, new KeylogMenuItem("KEYLOG MENU", l[kKeylog]));

  MenuList* k = l[kKeylog];
  k->AddItem(new KeylogEnableMenuItem("ENABLE/DISABLE"));
  k->AddItem(new NewKeylogMenuItem("NEW KEYLOG"));
  k->AddItem(new SaveKeylogMenuItem("SAVE KEYLOG"));
  M_DebugItems->Add(k, new DumpKeylogMenuItem("DUMP KEYLOG"));

  MenuList* x = l[kExpert];
  x->AddItem(new DisableWaveformsMenuItem("DISABLE WAVES"));
  x->AddItem(new RecoverAudioMenuItem("RECOVER AUDIO"));
  x->AddItem(new RecoverProjectMenuItem("RECOVER PROJECT"));
  x->AddItem(new RecordFileSizeMenuItem("RECORD FILE SIZE"));
  x->AddItem(new SeamlessTracksMenuItem("SEAMLESS TRACKS"));
  x->AddItem(new StressTestMenuItem("STRESS TEST MODE"));
  x->AddItem(new FreeRamMenuItem("SHOW FREE RAM"));
  x->AddItem(new SaveScreenMenuItem("SAVE SCREEN"));
  x->AddItem(new ShowDefectListMenuItem("SHOW DEFECT LIST"));
  x->AddItem(new SalvageBackupMenuItem("RECOVER BACKUPS"));
  x->AddItem(new TapeOptimizationMenuItem("BACKUP OPTIMIZER"));
  x->AddItem(new SynchronousSCSIMenuItem("SYNCHRONOUS SCSI"));
  x->AddItem(new MorvuLinkCableMenuItem("MORVULINK CABLE"));
  x->AddItem(new AdatLinkTypeMenuItem("SET ADAT TYPE"));
  x->AddItem(new NetworkMailSupportAddrMenuItem("SUPPORT EMAIL"));
  x->AddItem(new NetworkMailSalesAddrMenuItem("SALES EMAIL"));
  x->AddItem(new CustomKeymapMenuItem("CUSTOM KEY MAP"));
  M_DebugItems->Add(x, new FormatDiskMenuItem("FORMAT DISK"));
}

}  // namespace

// The lists go with this main dialog; the groups and ioMenu with the tree
// that is current when it goes (a later main dialog's tree replaces them).
void MainDialog::InitMenu() {
  MakeGroups();
  MenuList* lists[kLists] = {};
  bool failed = false;
  for (int i = 0; i < kLists; i++) {
    lists[i] = new (std::nothrow) MenuList(kTitles[i]);
    if (lists[i] == nullptr) failed = true;
  }
  if (failed) {
    for (MenuList* list : lists) delete list;
    Printf("NULL MAIN MENU!");
    return;
  }
  menu = lists[kMain];
  branches.assign(lists + 1, lists + kLists);
  currentTop = menu;
  ioMenu = lists[kRouting];
  FillTop(lists);
  FillSync(lists);
  FillIo(lists);
  FillFileProjEdit(lists);
  FillPrefs(lists);
  FillDiagExpert(lists);
}

// The groups hold items of the tree's lists, which go with their main
// dialog: no group may outlive them.
void MAINDIAL_ReleaseTree(MenuList* top) {
  if (top == nullptr || top != currentTop) return;
  DeleteGroups();
  ioMenu = nullptr;
  currentTop = nullptr;
}
