// The file, project, edit, preferences, diagnostics and expert branches of
// the main screen's menu tree: every entry and the screen it opens, the
// hidden groups, and the entries that look at the machine first, walked
// with the keys from the main screen.
#include <gtest/gtest.h>
#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "Drivers/audio/Audio.h"
#include "MorvuSwitches.h"
#include "ScriptFixture.h"
#include "iface/BackgroundTaskManager.h"
#include "dialog/archive/ArchiveDialogs.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/disk/DiskDialogs.h"
#include "dialog/edit/EditLocateDialogs.h"
#include "dialog/export/ExportDialogs.h"
#include "dialog/frame/HiddenMenuItems.h"
#include "dialog/frame/MainDialog.h"
#include "dialog/frame/MenuItem.h"
#include "dialog/frame/MenuList.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/settings/SettingsDialogs.h"
#include "dialog/edit/VariSpeedDialog.h"
#include "file/filelib/records/CFileManagementData.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/Grafix.h"
#include "tests/support/GrafixRecorder.h"
#include "control/inc/ProjectFiles.h"
#include "file/filelib/records/TextFileStream.h"
#include "model/DataSet.h"
#include "model/Prefs.h"
#include "model/TrackConfig.h"
#include "platform/storage/HostPaths.h"
#include "model/Region.h"
#include "platform/kernel/Clock.h"
#include "tests/support/ProcessState.h"
#include "dialog/tests/MenuTree.h"
#include "dialog/tests/LcdRow.h"

namespace menu_branches_test {

using namespace dialogtest;

namespace {

// The switches are globals that outlive a test, and the menus read them when they are built, so a
// value left behind would change the entries the next test sees. The edits flag gets its own line
// because it rests at 1, where the hidden-entry switches rest at 0.
testsupport::AtEachTestEnd restoreSwitches([] {
  HiddenEntrySwitchesOff();
  MORVU_allowEditsFlag = 1;
});

// The switches these tests assume; other test files leave them otherwise.
void StartSwitches() {
  // Plain assignments like these reach only a MainDialog built afterwards. Once the menus exist, a
  // test must follow the assignment with the matching call, such as MAINDIAL_ClapperFlag, to make
  // the lists take up the new value.
  MORVU_expertFlag = 0;
  MORVU_ioDebugFlag = 0;
  MORVU_clapperFlag = 0;
  MORVU_allowEditsFlag = 1;
}

// An audio board whose jog speed a test can choose. It is never handed to MainDialog, so the tests
// declare it first: it then exists while the menus are built and is destroyed after them.
class JogAudio : public Audio {
 public:
  // The factor decides whether the preferences menu gets MAX JOG RATE: with the default of 1 the
  // entry is not built, with 4 it is. A test therefore sets jog before it constructs MainDialog.
  int MaxJogFactor() const override { return jog; }
  int jog = 1;
};

// Names a screen by its dynamic type, so the expected texts can be compared with class names and
// no screen needs a name of its own. A class inside a namespace would come out with its qualifier.
std::string TypeName(Dialog const& d) {
  // A subclass that only fixes the varispeed screen's mode is that screen.
  if (dynamic_cast<VariSpeedDialog const*>(&d) != nullptr) return "VariSpeedDialog";
  // A status other than 0 means the name could not be demangled. The raw type name is used then,
  // so a comparison fails with readable text.
  int status = 0;
  // With no buffer passed in, __cxa_demangle allocates the result with malloc and the caller owns
  // it. It is copied into the string before the free below; on failure the pointer is null, which
  // free accepts.
  char* name = abi::__cxa_demangle(typeid(d).name(), nullptr, nullptr, &status);
  std::string out = status == 0 ? name : typeid(d).name();
  std::free(name);
  return out;
}

// Each active entry with the screen it opens, or its submenu and that
// submenu's entries (the I/O routing list is the I/O menu's).
void Print(MenuList const* list, int depth, std::ostringstream& out) {
  // The first callback decides whether a submenu's entries are printed, the second supplies the
  // text after the equals sign. The first looks at the list's own title, colon included, and not
  // at the entry that leads to it. I/O ROUTING therefore prints its heading line with nothing
  // beneath it. An entry that opens no screen prints as "none", which no line of the expected text
  // contains.
  PrintMenu(
      list, depth, out,
      [](MenuList const* sub) { return std::string(sub->Name()) != "I/O ROUTING:"; },
      [](Dialog const* screen) { return screen != nullptr ? TypeName(*screen) : "none"; });
}

// Finds a top-level menu by its entry's label, which differs from the title of the list behind it:
// "FILE MENU" leads to the list "MAIN/FILE MENU:". The cast is unchecked, so the label must belong
// to an entry that opens a list and not to one that opens a screen.
MenuList* Branch(MainDialog const& main, std::string const& entry) {
  for (int i = 0; i < main.Menu()->NumItems(); i++)
    if (main.Menu()->Item(i)->Name() == entry)
      return static_cast<MenuListMenuItem*>(main.Menu()->Item(i))->List();
  // Callers have to expect null for a label that is not in the menu: Branches skips it, and the
  // switch test asserts on its four lists before using them.
  return nullptr;
}

// Writes the six branches as one text in a fixed order, so that a single comparison covers labels,
// order, nesting and screens.
std::string Branches(MainDialog const& main) {
  std::ostringstream out;
  for (char const* top : {"FILE MENU", "PROJECT MENU", "EDIT MENU", "PREFERENCES MENU",
                          "DIAGNOSTICS MENU", "EXPERT MENU"}) {
    MenuList* list = Branch(main, top);
    // A branch that is absent leaves a gap in the text, which then shows up as a difference from
    // kBranches instead of a crash.
    if (list == nullptr) continue;
    out << top << " > " << list->Name() << "\n";
    // Depth 1 gives the entries the two-space indent of the expected text, and each further level
    // adds two more, as in the four spaces before SHOW SIZE.
    Print(list, 1, out);
  }
  return out.str();
}

// The two lists that stand under two menus each.
constexpr char kFilePrefs[] =
    "  FILE PREFS > FILE PREFS:\n"
    "    SHOW SIZE = ShowBackupSizeDialog\n"
    "    IMPRT PROJ START = ImportProjectStartTimeDialog\n"
    "    EXPORT FORMAT = ExportFileFormatDialog\n"
    "    FILL SILENCE = FillSilenceDialog\n"
    "    REFORMAT QUALITY = ResampleAudioQualityDialog\n"
    "    WRITE VERIFY = WriteVerifyDVDDialog\n"
    "    FILE NAME FORMAT = FileNameOptionDialog\n"
    "    DVD BURN MODE = DVDBurnModeDialog\n"
    "    DVD BURN SPEED = DVDBurnSpeedDialog\n";
// Both shared texts are indented for a list directly below a top-level menu, which holds in each
// place they are used. They are character arrays, so kBranches starts from an empty std::string:
// adding a literal to one of them directly would be adding two pointers, which does not compile.
constexpr char kProjectPrefs[] =
    "  PROJECT PREFS > PROJECT PREFS:\n"
    "    NEW PROJ SETTNGS = DefaultSettingsDialog\n"
    "    NEW PROJ NUMBER = NewProjectNumberDialog\n"
    "    DEF SAMPLE RATE = DefaultSampleRateDialog\n"
    "    DEF BIT RES = DefaultAudioFormatDialog\n"
    "    DEF TC FORMAT = DefaultTimecodeFormatDialog\n"
    "    DEF TC RATE = DefaultTimecodeRateDialog\n"
    "    DEF START TIME = DefaultStartTimeDialog\n"
    "    DEF UNDO LEVEL = DefaultUndoLevelsDialog\n"
    "    DEF WAVE NS FLR = DefaultWaveNoiseFloorDialog\n";

// Every entry with every switch on: without a file system the template
// folder is empty, so DELETE TEMPLATE says so.
std::string const kBranches = std::string() +
                              "FILE MENU > MAIN/FILE MENU:\n"
                              "  BACKUP = BackupToDialog\n"
                              "  RESTORE = RestoreFromDialog\n"
                              "  EXPORT = ExportMenuDialog\n"
                              "  IMPORT = ImportFromDialog\n"
                              "  FLATTEN PROJECTS = FlattenFillSilenceDialog\n"
                              "  FILE MANAGEMENT = BrowserDialog\n"
                              "  MAKE DVDCD IMAGE = MakeImageDialog\n"
                              "  BURN DATA CD/DVD = SelectImgAndBurnDVDCDDialog\n"
                              "  BURN AUDIO CD = BurnFromDialog\n"
                              "  FINALIZE CD = FinalizeCDDialog\n"
                              "  DEL IMG FILE = ImageFileDeleteDialog\n"
                              "  MACROS = LoadSaveMacroDialog\n"
                              "  MIX AUTOMATION = MixAutomationDialog\n" +
                              kFilePrefs +
                              "PROJECT MENU > MAIN/PROJ MENU:\n"
                              "  GOTO PROJECT = GotoProjectDialog\n"
                              "  NEW PROJECT = CreateProjectDialog\n"
                              "  COPY PROJECT = CopyLocalProjectDialog\n"
                              "  DELETE PROJECT = DeleteProjectDialog\n"
                              "  NAME PROJECT = NameProjectDialog\n"
                              "  RENUMBER PROJECT = RenumberProjectDialog\n"
                              "  SAMPLE RATE = ProjectSampleRateDialog\n"
                              "  BIT RESOLUTION = ProjectAudioFormatDialog\n"
                              "  TC FORMAT = TimecodeFormatDialog\n"
                              "  TC RATE = TimecodeRateDialog\n"
                              "  START TIME = ProjectStartTimeDialog\n"
                              "  SYNC OFFSET = SyncOffsetDialog\n"
                              "  DISPLAY MODE = DisplayModeDialog\n"
                              "  MIDI TEMPO MAP = MidiTempoMapDialog\n"
                              "  VARISPEED = VariSpeedDialog\n"
                              "  UNDO LEVEL = UndoLevelsDialog\n"
                              "  STOP AT LOCATE = AutoLocateModeDialog\n"
                              "  WAVE NOISE FLOOR = ProjectWaveNoiseFloorDialog\n"
                              "  NAME TRACK = TrackNameDialog\n"
                              "  RENUMBER LOCATES = RenumberAllDialog\n"
                              "  REBUILD WAVES = RebuildWavesDialog\n"
                              "  I/O ROUTING > I/O ROUTING:\n"
                              "  PROJECT NOTES = ProjNotesMenuDialog\n" +
                              kProjectPrefs +
                              "  TEMPLATE MENU > TEMPLATE MENU:\n"
                              "    MAKE TEMPLATE = MakeProjectTemplateDialog\n"
                              "    IMPORT TEMPLATE = ImportProjectTemplatesFromDialog\n"
                              "    EXPORT TEMPLATE = ExportTemplatesDialog\n"
                              "    DELETE TEMPLATE = MessageDialog\n"
                              "EDIT MENU > MAIN/EDIT MENU:\n"
                              "  UNDO EDIT = UndoDialog\n"
                              "  REDO EDIT = RedoDialog\n"
                              "  MODIFY EDIT = MessageDialog\n"
                              "  CUT = CutFromTracksDialog\n"
                              "  COPY = CopyFromTracksDialog\n"
                              "  PASTE = PasteToTracksDialog\n"
                              "  MOVE = MoveFromTracksDialog\n"
                              "  ERASE = EraseFromTracksDialog\n"
                              "  LOOP = LoopFromTracksDialog\n"
                              "  SLIDE = SlideFromTracksDialog\n"
                              "  INSERT SILENCE = InsertFromTracksDialog\n"
                              "  REVERSE = ReverseClipboardDialog\n"
                              "  GAIN/FADE = GainFromTracksDialog\n"
                              "  LISTEN = ListenDialog\n"
                              "  EDIT XFADE TIME = EditXfadeDialog\n"
                              "  REC XFADE TIME = PunchXfadeDialog\n"
                              "  CROSSFADE TYPE = XfadeTypeDialog\n"
                              "  MUTE TRACKS = MuteTracksDialog\n"
                              "  RECORD SAFE = RecSafeDialog\n"
                              "PREFERENCES MENU > MAIN/PREFS MENU:\n"
                              "  DEF SMPTE FIELD = DefaultFieldDialog\n"
                              "  SHOW SUBFRAMES = ShowSubframesDialog\n"
                              "  SCROLL PROJ LED = ScrollProjectLedDialog\n"
                              "  TRACK SOLO MODE = SoloModeDialog\n"
                              "  ZOOM SOLO AUDIO = SoloZoomAudioDialog\n"
                              "  SLIDE TIME UNITS = SlideUnitsDialog\n"
                              "  FFWD & REW RATE = WindRateDialog\n"
                              "  MAX JOG RATE = MaxJogRateDialog\n"
                              "  PEAK HOLD TIME = PeakHoldDialog\n"
                              "  CLIP HOLD TIME = ClipHoldDialog\n"
                              "  SYNC MRK TRIGGER = SyncMarkTriggerTracksDialog\n"
                              "  SAVE STATE DELAY = SaveStateDialog\n"
                              "  SCRN-SAVER MENU > SCREEN PREFS:\n"
                              "    SAVER DELAY = ScreenSaverDialog\n"
                              "    IMAGE EFFECTS = ScreenSaverEffectsDialog\n"
                              "  AUTO RECLAIM = SuperReclaimDialog\n"
                              "  TRK ARM GROUPING = TrkArmGroupingDialog\n"
                              "  IGNORE AES FLAGS = AESFlagIgnoreDialog\n"
                              "  UNMOUNT PORTABLE = ConvertOnUnmountDialog\n"
                              "  MORVUVIEW RES = GraphicsResModeDialog\n"
                              "  CLOCK MODE = ClockModeDialog\n"
                              "  MUTE I/O ON STOP = MuteIOOnStopDialog\n"
                              "  ARROW KEY GOTO = ArrowKeyLocateDialog\n"
                              "  ASSIGN FT-SWITCH = FootSwitchAssignDialog\n"
                              "  ASSIGN MMC LOC = MMCLocateAssignDialog\n"
                              "  RECORD PREFS > RECORD PREFS:\n"
                              "    1-BUTTON RECORD = OneButtonRecordDialog\n"
                              "    TRACK ARM ACTION = TrackArmActionDialog\n"
                              "    RECORD MK IN/OUT = AutoMarkInOutDialog\n"
                              "    LOW DISK WARNING = LowDiskDialog\n"
                              "    RECORD VERIFY = WriteVerifyDialog\n"
                              "    RECORD ON CHASE = RecordOnChaseDialog\n"
                              "    PROJECT PER TAKE = NewProjectPerTakeDialog\n"
                              "    RECORD RECOVERY = RecordRecoveryEnabledDialog\n" +
                              kFilePrefs + kProjectPrefs +
                              "  NETWORK PREFS > NETWORK PREFS:\n"
                              "    INTERFACE PREFS > INTERFACE PREFS:\n"
                              "      HOST NAME = NetworkHostNameDialog\n"
                              "      DHCP SERVER = NetworkDHCPEnabledDialog\n"
                              "      LOCAL IP ADDRESS = NetworkLocalIPDialog\n"
                              "      SUBNET MASK = NetworkSubnetMaskDialog\n"
                              "      GATEWAY = NetworkGatewayDialog\n"
                              "      PRIMARY DNS = NetworkPrimaryDNSDialog\n"
                              "      SECONDARY DNS = NetworkSecondaryDNSDialog\n"
                              "      SMTP HOST = NetworkMailServerDialog\n"
                              "      FTP SERVER = NetworkFtpEnabledDialog\n"
                              "      FTP LOGIN NAME = NetworkLocalUserNameDialog\n"
                              "      FTP PASSWORD = NetworkLocalUserPasswordDialog\n"
                              "    SERVER PREFS > SERVER PREFS:\n"
                              "      NETWORK PROTOCOL = NetworkTransferProtocolDialog\n"
                              "      SERVER IP ADDR = NetworkServerIPDialog\n"
                              "      SERVER NAME = NetworkServerNameDialog\n"
                              "      SERVER SHARE = NetworkServerShareDialog\n"
                              "      CLIENT WORKGROUP = NetworkClientWorkgroupDialog\n"
                              "    EMAIL PREFS > MAIL PREFS:\n"
                              "      COMPANY NAME = NetworkMailFromDialog\n"
                              "      LOCATION = NetworkMailFromLocDialog\n"
                              "      REPLY EMAIL = NetworkMailReplyToDialog\n"
                              "    NETWORK CONTROL = NetworkControlEnabledDialog\n"
                              "  REMOTE PREFS = RemotePortConfigureDialog\n"
                              "DIAGNOSTICS MENU > MAIN/DIAG MENU:\n"
                              "  SCAN SCSI BUS = ScanSCSIDialog\n"
                              "  INIT DISK = InitDiskDialog\n"
                              "  CHECK DISK = CheckDiskDialog\n"
                              "  REPAIR DISK = RepairDiskDialog\n"
                              "  CHECK PROJECT = CheckProjectDialog\n"
                              "  SET STARTUP PROJ = ForceStartupProjectDialog\n"
                              "  REALTIME ERRORS = RealtimeErrorDialog\n"
                              "  VERIFY DISKS = VerifyDisksDialog\n"
                              "  SHOW AUDIO LEVEL = AudioInMeasureDialog\n"
                              "  PING IP ADDRESS = PingDialog\n"
                              "  CONFIGURE DEBUG = ConfigureDebugDialog\n"
                              "  SAVE DEBUG = SaveDebugChoiceDialog\n"
                              "  EMAIL DEBUG = SendDebugChoiceDialog\n"
                              "  RESTART DESKTOP = RestartDesktopDialog\n"
                              "  FACTORY SETTINGS = FactorySettingsDialog\n"
                              "  INSTALL PREV VER = InstallPreviousDialog\n"
                              "  IN KELCHIP = InHC11Dialog\n"
                              "  OUT KELCHIP = OutHC11Dialog\n"
                              "  READ HN5 REG = ReadHN5Dialog\n"
                              "  WRITE HN5 REG = WriteHN5Dialog\n"
                              "  READ VELMORETTA = ReadVelmorettaDialog\n"
                              "  WRITE VELMORETTA = WriteVelmorettaDialog\n"
                              "  METER TEST = MeterTestDialog\n"
                              "  KEY TEST = KeyTestDialog\n"
                              "  LED TEST = LedTestDialog\n"
                              "  KEYLOG MENU > KEYLOG MENU:\n"
                              "    ENABLE/DISABLE = KeylogEnableDialog\n"
                              "    NEW KEYLOG = NewKeylogDialog\n"
                              "    SAVE KEYLOG = SaveKeylogDialog\n"
                              "    DUMP KEYLOG = DumpKeylogDialog\n"
                              "EXPERT MENU > MAIN/EXPERTMENU:\n"
                              "  DISABLE WAVES = DisableWaveformsDialog\n"
                              "  RECOVER AUDIO = RecoverAudioDialog\n"
                              "  RECOVER PROJECT = RecoverProjectFromDialog\n"
                              "  RECORD FILE SIZE = RecordFileSizeDialog\n"
                              "  SEAMLESS TRACKS = SeamlessTracksDialog\n"
                              "  STRESS TEST MODE = StressTestDialog\n"
                              "  SHOW FREE RAM = MessageDialog\n"
                              "  SAVE SCREEN = SaveScreenDialog\n"
                              "  SHOW DEFECT LIST = ShowDefectListDialog\n"
                              "  RECOVER BACKUPS = SalvageBackupDialog\n"
                              "  BACKUP OPTIMIZER = TapeOptimizationDialog\n"
                              "  SYNCHRONOUS SCSI = SynchronousSCSIDialog\n"
                              "  MORVULINK CABLE = MorvuLinkCableDialog\n"
                              "  SET ADAT TYPE = AdatLinkTypeDialog\n"
                              "  SUPPORT EMAIL = NetworkMailSupportAddrDialog\n"
                              "  SALES EMAIL = NetworkMailSalesAddrDialog\n"
                              "  CUSTOM KEY MAP = CustomKeymapDialog\n"
                              "  FORMAT DISK = FormatDeviceDialog\n";

}  // namespace

// The switches are raised before MainDialog is constructed, so its menus are built complete and
// need no refreshing calls for them. Only the CIFS entries are switched afterwards, through a call
// that takes the value as its argument.
TEST(MenuBranches, WithEverySwitchOnEveryEntryOpensItsScreen) {
  StartSwitches();
  JogAudio audio;
  // Must come before MainDialog, otherwise MAX JOG RATE would be missing between FFWD & REW RATE
  // and PEAK HOLD TIME.
  audio.jog = 4;
  MORVU_expertFlag = 1;
  MORVU_ioDebugFlag = 1;
  MORVU_clapperFlag = 1;
  MainDialog main(0);
  MAINDIAL_CifsFlag(1);
  // Adding, removing, renaming or moving a menu entry anywhere in the six branches means changing
  // kBranches as well.
  EXPECT_EQ(Branches(main), kBranches);
}

// Starts with only the expert menu opened up, then flips one switch at a time on the same
// MainDialog. The list pointers are fetched once and stay in use, because the calls change the
// entries inside the lists and do not replace the lists. MenuEntries is called again after each
// flip for the same reason.
TEST(MenuBranches, HiddenEntriesFollowTheirSwitches) {
  StartSwitches();
  JogAudio audio;
  MORVU_expertFlag = 1;
  MainDialog main(0);
  MenuList* edit = Branch(main, "EDIT MENU");
  MenuList* diag = Branch(main, "DIAGNOSTICS MENU");
  MenuList* expert = Branch(main, "EXPERT MENU");
  MenuList* prefs = Branch(main, "PREFERENCES MENU");
  // Later lines use all four lists, so a missing one has to end the test here.
  ASSERT_TRUE(edit && diag && expert && prefs);

  // A slow jog board builds no MAX JOG RATE; without the clapper option
  // SAVE STATE DELAY follows CLIP HOLD TIME.
  std::vector<std::string> const p = MenuEntries(prefs);
  // The complete preferences menu in kBranches has 28 entries. MAX JOG RATE and SYNC MRK TRIGGER
  // are absent at this point, which leaves 26.
  EXPECT_EQ(p.size(), 26u);
  // Positions 6 to 9 are the stretch in which both absent entries would stand: MAX JOG RATE after
  // FFWD & REW RATE, SYNC MRK TRIGGER after CLIP HOLD TIME.
  EXPECT_EQ(std::vector<std::string>(p.begin() + 6, p.begin() + 10),
            (std::vector<std::string>{"FFWD & REW RATE", "PEAK HOLD TIME", "CLIP HOLD TIME",
                                      "SAVE STATE DELAY"}));
  MORVU_clapperFlag = 1;
  MAINDIAL_ClapperFlag();
  // The entry comes in at its place in the order, not at the end: CLIP HOLD TIME is at index 8, so
  // it takes index 9 and pushes SAVE STATE DELAY to 10.
  EXPECT_EQ(MenuEntries(prefs)[9], "SYNC MRK TRIGGER");

  // I/O debugging off: the diagnostics end at INSTALL PREV VER and the
  // expert menu at CUSTOM KEY MAP.
  EXPECT_EQ(MenuEntries(diag).size(), 16u);
  EXPECT_EQ(MenuEntries(diag).back(), "INSTALL PREV VER");
  // Of the 18 expert entries only FORMAT DISK depends on I/O debugging, so 17 remain while it is
  // off.
  EXPECT_EQ(MenuEntries(expert).size(), 17u);
  EXPECT_EQ(MenuEntries(expert).back(), "CUSTOM KEY MAP");
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  // Ten entries join the 16: nine from IN KELCHIP to LED TEST, and KEYLOG MENU as the tenth.
  EXPECT_EQ(MenuEntries(diag).size(), 26u);
  EXPECT_EQ(MenuEntries(expert).back(), "FORMAT DISK");
  // A hidden submenu can be looked up only after its switch is on, so this check has to follow the
  // call above.
  EXPECT_EQ(MenuEntries(Submenu(diag, "KEYLOG MENU")).size(), 4u);

  // A mirrored pair allows no edits: nine entries are left.
  EXPECT_EQ(MenuEntries(edit).size(), 19u);
  MORVU_allowEditsFlag = 0;
  MAINDIAL_EnableEdits();
  // The ten entries from CUT to GAIN/FADE go out as one block, 19 less 10. Undo, redo, listening
  // and the crossfade, mute and record-safe settings stay.
  EXPECT_EQ(MenuEntries(edit),
            (std::vector<std::string>{"UNDO EDIT", "REDO EDIT", "MODIFY EDIT", "LISTEN",
                                      "EDIT XFADE TIME", "REC XFADE TIME", "CROSSFADE TYPE",
                                      "MUTE TRACKS", "RECORD SAFE"}));

  // The network screens switch their groups.
  MenuList* server = Submenu(Submenu(prefs, "NETWORK PREFS"), "SERVER PREFS");
  MAINDIAL_CifsFlag(0);
  // SERVER SHARE and CLIENT WORKGROUP are the two that go; the next call brings them back, which
  // shows that the switch works in both directions on a list that is already built.
  EXPECT_EQ(MenuEntries(server),
            (std::vector<std::string>{"NETWORK PROTOCOL", "SERVER IP ADDR", "SERVER NAME"}));
  MAINDIAL_CifsFlag(1);
  EXPECT_EQ(MenuEntries(server).size(), 5u);
  MenuList* iface = Submenu(Submenu(prefs, "NETWORK PREFS"), "INTERFACE PREFS");
  MAINDIAL_InterfaceFlag(0);
  MAINDIAL_FtpFlag(0);
  // Together the two calls remove seven of eleven entries: the five addresses from LOCAL IP
  // ADDRESS to SECONDARY DNS, and the FTP login name and password. DHCP SERVER and FTP SERVER
  // themselves stay, so the user can still reach those two settings.
  EXPECT_EQ(MenuEntries(iface),
            (std::vector<std::string>{"HOST NAME", "DHCP SERVER", "SMTP HOST", "FTP SERVER"}));
}

// Compares list pointers, not contents. Two equal but separate lists would fail here, and they
// would also lose the shared cursor position that the PROJECT PREFS walk further down relies on.
TEST(MenuBranches, FilePrefsAndProjectPrefsAreOneListEach) {
  JogAudio audio;
  MainDialog main(0);
  MenuList* prefs = Branch(main, "PREFERENCES MENU");
  EXPECT_EQ(Submenu(prefs, "PROJECT PREFS"),
            Submenu(Branch(main, "PROJECT MENU"), "PROJECT PREFS"));
  EXPECT_EQ(Submenu(prefs, "FILE PREFS"), Submenu(Branch(main, "FILE MENU"), "FILE PREFS"));
  // The I/O routing branch is the global list itself and not a copy, so whatever changes ioMenu
  // shows in the project menu too.
  EXPECT_EQ(Submenu(Branch(main, "PROJECT MENU"), "I/O ROUTING"), ioMenu);
}

namespace {

using dialogtest::Pad;

constexpr char B = '\x7F';

// Walks the menus by key presses on a running dialog manager, where the tests above only read the
// lists. Each test starts on the main screen, and Choose is given its path from there, so a walk
// has to end on the main screen before the next one begins.
class MenuWalk : public ScriptTest {
 protected:
  void SetUp() override {
    // Has to run before the base SetUp, after which the main screen already exists with its menus.
    // A test that wants more entries sets the flag itself and then makes the matching MAINDIAL_
    // call.
    StartSwitches();
    ScriptTest::SetUp();
    // Without a current main screen the walks have no starting point and BackToMain no target, so
    // the test stops here.
    ASSERT_NE(manager->MainDialog(), nullptr);
    ASSERT_EQ(manager->CurDialog(), manager->MainDialog());
  }
  void TearDown() override {
    // The base fixture is taken down first, so the file system is still there while it ends.
    // QuitFileSystem runs only for tests that called StartFileSystem with success.
    ScriptTest::TearDown();
    if (fileSystem) QuitFileSystem();
  }

  // Gives an empty string when no dialog is current, so a comparison fails with a message instead
  // of dereferencing null.
  std::string Screen() const { return manager->CurDialog() ? TypeName(*manager->CurDialog()) : ""; }
  void BackToMain() {
    // Eight presses are the limit, so a screen that does not react to CANCEL ends in the failed
    // assertion below and not in an endless loop. Nothing is pressed when the main screen is
    // already current.
    for (int i = 0; i < 8 && manager->CurDialog() != manager->MainDialog(); i++)
      Key(Buttons::CANCEL);
    ASSERT_EQ(manager->CurDialog(), manager->MainDialog());
  }

  void StartFileSystem() {
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    InitFileSystem();
    // The flag records what really came up, before the assertion can return, so TearDown never
    // quits a file system that failed to start.
    fileSystem = theFileSystem != nullptr;
    ASSERT_TRUE(fileSystem);
  }
  // A folder of the program's system folder: its system path, its host folder.
  std::string SystemPath(char const* folder) {
    // GetSystemPath fills all three buffers, but only the system path is used. The check is an
    // EXPECT because the ASSERT macros return without a value and cannot stand in a function that
    // returns a string.
    char letter[8], root[256], system[256];
    EXPECT_EQ(theFileSystem->GetSystemPath(letter, root, system, folder), 0);
    return std::string(system) + "/" + folder;
  }
  std::string SystemFolder(char const* folder) {
    // The same folder has two spellings. The program's own file classes, such as TextFileStream,
    // take the path from SystemPath; std::filesystem calls need the mapped host path from here.
    return platform::HostPaths::Map(SystemPath(folder));
  }

  bool fileSystem = false;
};

}  // namespace

// The full table of screens is checked without keys above, so a few paths are enough here. They
// cover a screen three menus deep and two in the expert menu, which has to be opened up first
// because SetUp built the menus with the switch off.
TEST_F(MenuWalk, EachBranchOpensItsScreensFromTheMainScreen) {
  MORVU_expertFlag = 1;
  MAINDIAL_ExpertFlag();
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  struct Walk {
    std::vector<std::string> path;
    std::string screen;
    std::string row0;  // the screen's first line
  };
  // The first lines are written out to the full 16 columns of the display, trailing blanks
  // included, as in "REPLY EMAIL:" with four blanks.
  std::vector<Walk> const walks = {
      {{"PREFERENCES MENU", "NETWORK PREFS", "EMAIL PREFS", "REPLY EMAIL"},
       "NetworkMailReplyToDialog",
       "REPLY EMAIL:    "},
      {{"EXPERT MENU", "SET ADAT TYPE"}, "AdatLinkTypeDialog", "ADATLINK TYPE:  "},
      {{"EXPERT MENU", "CUSTOM KEY MAP"}, "CustomKeymapDialog", "CUSTOM KEY MAP: "},
  };
  for (Walk const& w : walks) {
    Choose(w.path);
    EXPECT_EQ(Screen(), w.screen);
    EXPECT_EQ(Row0(), w.row0) << w.screen;
    // Any answer completes the screen and closes every menu it came through.
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << w.screen;
    // Does nothing after a walk that ended as expected. After a failed one it returns to the main
    // screen, so the next path does not start inside a leftover menu.
    BackToMain();
  }
}

TEST_F(MenuWalk, TheMenusShowTheirTitlesAndEntries) {
  // MENUPREV on the main screen opens the menu tree; inside the tree the same key goes back one
  // level, as the last step of the script shows.
  Key(Buttons::MENUPREV);
  WalkTo("PREFERENCES MENU");
  Key(Buttons::ENTER);
  EXPECT_EQ(Row0(), Pad("MAIN/PREFS MENU:"));
  // The comparison leaves out the first column on both sides and checks the remaining 15.
  EXPECT_EQ(Row1().substr(1), Pad("DEF SMPTE FIELD").substr(1));
  // Each step gives a key and the two rows expected after it. The second UP shows that the cursor
  // stops at the first entry and does not wrap. The letter N jumps forward to NETWORK PREFS, the
  // only entry here with that initial. Leaving SERVER PREFS returns to the parent with the cursor
  // still on the entry that was opened.
  Run({
      {K(Buttons::DOWN), Pad("MAIN/PREFS MENU:"), Pad("SHOW SUBFRAMES")},
      {K(Buttons::UP), Pad("MAIN/PREFS MENU:"), Pad("DEF SMPTE FIELD")},
      {K(Buttons::UP), Pad("MAIN/PREFS MENU:"), Pad("DEF SMPTE FIELD")},
      {K(Letter('N')), Pad("MAIN/PREFS MENU:"), Pad("NETWORK PREFS")},
      {K(Buttons::ENTER), Pad("NETWORK PREFS:"), Pad("INTERFACE PREFS")},
      {K(Buttons::DOWN), Pad("NETWORK PREFS:"), Pad("SERVER PREFS")},
      {K(Buttons::ENTER), Pad("SERVER PREFS:"), Pad("NETWORK PROTOCOL")},
      {K(Buttons::MENUPREV), Pad("NETWORK PREFS:"), Pad("SERVER PREFS")},
  });
  BackToMain();
}

// Coming back from a screen keeps the place in this menu, but leaving the menu itself gives it up.
// The cursor is moved off the first entry beforehand, since otherwise both cases would look the
// same.
TEST_F(MenuWalk, TheKeylogMenuStartsAgainAtItsFirstEntry) {
  MORVU_ioDebugFlag = 1;
  MAINDIAL_IoDebugFlag();
  Choose({"DIAGNOSTICS MENU", "KEYLOG MENU"});
  EXPECT_EQ(Row0(), Pad("KEYLOG MENU:"));
  WalkTo("SAVE KEYLOG");
  Key(Buttons::ENTER);
  EXPECT_EQ(Screen(), "SaveKeylogDialog");
  Key(Buttons::MENUPREV);  // back to the key-log menu, on SAVE KEYLOG
  EXPECT_TRUE(Showing("SAVE KEYLOG")) << Row1();
  Key(Buttons::MENUPREV);
  EXPECT_TRUE(Showing("KEYLOG MENU")) << Row1();
  // Opened afresh the menu stands on ENABLE/DISABLE, although it was left on SAVE KEYLOG.
  Key(Buttons::ENTER);
  EXPECT_TRUE(Showing("ENABLE/DISABLE")) << Row1();
  BackToMain();
}

// Both menus open the same list object, and the list keeps its cursor. The sixth entry, DEF TC
// RATE, is chosen through one menu and must be showing when the other opens the list, where a
// fresh list would show NEW PROJ SETTNGS.
TEST_F(MenuWalk, ProjectPrefsRemembersTheEntryChosenThroughEitherMenu) {
  Choose({"PROJECT MENU", "PROJECT PREFS", "DEF TC RATE"});
  EXPECT_EQ(Screen(), "DefaultTimecodeRateDialog");
  // ENTER answers the screen and closes the menus behind it, which puts the next Choose back at
  // the main screen.
  Key(Buttons::ENTER);
  Choose({"PREFERENCES MENU", "PROJECT PREFS"});
  EXPECT_EQ(Row0(), Pad("PROJECT PREFS:"));
  EXPECT_TRUE(Showing("DEF TC RATE")) << Row1();
  BackToMain();
}

TEST_F(MenuWalk, ExportAndImportStoreTheirStartAndMarkThePreferences) {
  ::Prefs* prefs = theController->Prefs();
  // The three values set here all differ from those expected later: 0 becomes 4, 0 becomes 2 and 3
  // becomes 0. The checks can therefore pass only if choosing the entry wrote them.
  prefs->ExportRange(0);
  prefs->ImportDestination(0);
  theController->DriveSelectMode(3);
  // Without mounted disks each opens under its refusal.
  Choose({"FILE MENU", "EXPORT"});
  EXPECT_EQ(Screen(), "MessageDialog");
  // The refusal lies on top of the screen it belongs to, so the export screen was opened and its
  // starting values were stored in spite of the message.
  EXPECT_EQ(TypeName(*manager->CurDialog()->PrevDialog()), "ExportMenuDialog");
  EXPECT_EQ(prefs->ExportRange(), 4);
  EXPECT_EQ(theController->DriveSelectMode(), 0);
  // Tests the one bit, so other parts marked as changed at the same time do not matter.
  EXPECT_NE(theController->DirtyMask() & 4, 0u);
  Key(Buttons::ENTER);
  Choose({"FILE MENU", "IMPORT"});
  EXPECT_EQ(Screen(), "MessageDialog");
  EXPECT_EQ(TypeName(*manager->CurDialog()->PrevDialog()), "ImportFromDialog");
  EXPECT_EQ(prefs->ImportDestination(), 2);
  BackToMain();
}

// Goes through three states: indication on with a task at status 2, indication on with the task
// finished, and indication off with status 2 again. Only the first holds the disc screens back.
TEST_F(MenuWalk, DiscEntriesWaitForARunningBackgroundTask) {
  Grafix grafix;
  GrafixRecorder view;
  BackgroundTaskManager tasks;
  // The refusal needs both the indication and an unfinished status. The last part of the test sets
  // the same status without the indication, and the screen opens.
  grafix.BackgroundTaskLCDOnFlag(1);
  tasks.Status(2);
  for (char const* entry :
       {"MAKE DVDCD IMAGE", "BURN DATA CD/DVD", "BURN AUDIO CD", "FINALIZE CD", "DEL IMG FILE"}) {
    Choose({"FILE MENU", entry});
    EXPECT_EQ(Screen(), "MessageDialog") << entry;
    EXPECT_EQ(Row0(), " TASK RUNNING!  ") << entry;
    EXPECT_EQ(Row1(), "   TRY LATER    ") << entry;
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), manager->MainDialog()) << "the message closes the menus";
  }
  // Finished: the indication and the status are cleared and the screen opens.
  tasks.Status(BackgroundTaskManager::kFinished);
  // The screen opens (on this machine without drives under its messages).
  auto opened = [&] {
    // Goes down through the messages lying on top to the first real screen, since a plain Screen()
    // would only report MessageDialog.
    Dialog* d = manager->CurDialog();
    while (d != nullptr && TypeName(*d) == "MessageDialog") d = d->PrevDialog();
    return d != nullptr ? TypeName(*d) : std::string();
  };
  Choose({"FILE MENU", "MAKE DVDCD IMAGE"});
  EXPECT_EQ(opened(), "MakeImageDialog");
  // Choosing the entry itself did the clearing: the test had set the indication to 1 and the
  // status to finished. The last part depends on this, because it never switches the indication
  // off itself.
  EXPECT_EQ(grafix.BackgroundTaskLCDOnFlag(), 0);
  EXPECT_EQ(tasks.Status(), 0);
  BackToMain();
  // Without the indication nothing is asked.
  tasks.Status(2);
  Choose({"FILE MENU", "FINALIZE CD"});
  EXPECT_EQ(opened(), "FinalizeCDDialog");
  BackToMain();
}

TEST_F(MenuWalk, ShowFreeRamTellsTheMemoryAndTheRegions) {
  MORVU_expertFlag = 1;
  MAINDIAL_ExpertFlag();
  Choose({"EXPERT MENU", "SHOW FREE RAM"});
  EXPECT_EQ(Screen(), "MessageDialog");
  // Only the label is compared, 11 columns of it, because the amount of memory differs from run to
  // run.
  EXPECT_EQ(Row0().substr(0, 11), "FREE RAM:  ");
  char regions[32];
  // The format gives at least five digits with leading zeros: 12 regions print as "# REGIONS:
  // 00012", which is 11 characters plus 5 and fills the row exactly.
  std::snprintf(regions, sizeof regions, "# REGIONS: %5.5d", Region::GlobalCount());
  EXPECT_EQ(Row1(), regions);
  // The entry also writes the amount to the log, exactly once for one choice.
  EXPECT_EQ(Logged("K free memory"), 1);
  Key(Buttons::ENTER);
  EXPECT_EQ(manager->CurDialog(), manager->MainDialog());
}

TEST_F(MenuWalk, DeleteTemplateListsTheTemplateFolder) {
  StartFileSystem();
  // The marking screen walks the folder with the system disk's cursor.
  theFileSystem->MountAllHostVolumes();
  std::string const folder = SystemFolder("Project Templates");
  // The test does not create this folder; it has to be there once the file system is up and the
  // volumes are mounted. That makes the first choice below a case of an empty folder and not of a
  // missing one.
  ASSERT_TRUE(std::filesystem::is_directory(folder));
  Choose({"PROJECT MENU", "TEMPLATE MENU", "DELETE TEMPLATE"});
  Dismissed(" NO FILES FOUND ", "PRESS ANY BUTTON");

  // Made while the program is running: the second choice must read the folder again and offer the
  // marking screen instead of repeating the message.
  std::filesystem::create_directories(folder + "/SESSION A");  // a template is a folder
  Choose({"PROJECT MENU", "TEMPLATE MENU", "DELETE TEMPLATE"});
  EXPECT_EQ(Screen(), "DeleteSelectedTemplatesDialog");
  BackToMain();
}

// Follows the template named in the preferences through its outcomes: default settings, a valid
// template, a missing one, an invalid one, and finally the preference to ask each time. The order
// matters, because STUDIO A from the second step is still expected as the accepted name after the
// failures.
TEST_F(MenuWalk, NewProjectChecksTheNamedTemplate) {
  StartFileSystem();
  theFileSystem->MountAllHostVolumes();
  ASSERT_GT(theFileSystem->GetSystemDeviceBeID(), 0);
  // No MAINDIAL_ExpertFlag call follows, since the flag is wanted for the template check and not
  // for the expert menu.
  MORVU_expertFlag = 1;  // a template of any cluster size
  ::Prefs* prefs = theController->Prefs();
  // With asking off, NEW PROJECT takes the template named in the preferences and goes straight to
  // the create screen, provided that template passes the check.
  prefs->SettingsAsk(0);
  prefs->NewProjectTemplate(::Prefs::kDefaultSettings);
  Choose({"PROJECT MENU", "NEW PROJECT"});
  EXPECT_EQ(Screen(), "CreateProjectDialog");
  EXPECT_STREQ(theController->NewProjectTemplate(), ::Prefs::kDefaultSettings);
  BackToMain();

  // A template: one backup folder with its data set.
  std::string const folder = SystemFolder("Project Templates");
  std::string const system = SystemPath("Project Templates");
  // The data set lies three levels below the template folder: the template, one backup in it, and
  // that backup's system files. The folders are made through the host path, the file in them is
  // written through the system path.
  std::filesystem::create_directories(folder + "/STUDIO A/SESSION/MORVU System Files");
  {
    // The block ends the data set and its stream before the menu entry reads the file back.
    DataSet set;
    set.Name("TEMPLATE");
    set.Config()->ClusterSize(65536);
    std::string const path = system + "/STUDIO A/SESSION/MORVU System Files/DSET.TXT";
    TextFileStream stream(theFileSystem->Volume(theFileSystem->GetSystemDeviceID()), path.c_str(),
                          kDataSetFileVersion, 1);
    ASSERT_EQ(stream.Open(), 0);
    ASSERT_EQ(set.Export(&stream), 0);
    // Closing is asserted as well, because a file that was not written out completely would make
    // the valid template look invalid.
    ASSERT_EQ(stream.Close(), 0);
  }
  prefs->NewProjectTemplate("STUDIO A");
  Choose({"PROJECT MENU", "NEW PROJECT"});
  EXPECT_EQ(Screen(), "CreateProjectDialog");
  EXPECT_STREQ(theController->NewProjectTemplate(), "STUDIO A");
  BackToMain();

  struct Case {
    char const* name;
    char const* message;
  };
  // This folder exists but holds no backup, which makes it invalid. GONE is never created, which
  // makes it missing.
  std::filesystem::create_directories(folder + "/EMPTY");
  for (Case c : {Case{"GONE", "MISSING TEMPLATE"}, Case{"EMPTY", "INVALID TEMPLATE"}}) {
    prefs->NewProjectTemplate(c.name);
    Choose({"PROJECT MENU", "NEW PROJECT"});
    EXPECT_EQ(Row0(), c.message);
    EXPECT_EQ(Row1(), "PRESS ANY BUTTON");
    Key(Buttons::ENTER);  // the message closes; the choice of a template follows
    EXPECT_EQ(Screen(), "SelectProjectTemplateDialog") << c.name;
    auto* choice = static_cast<SelectProjectTemplateDialog*>(manager->CurDialog());
    // Collects the last part of each source path, so the names can be compared without the folder
    // they stand in.
    std::vector<std::string> offered;
    for (CFileManagementData* e = choice->List()->peekHead(); e != nullptr;
         e = choice->List()->next(e))
      offered.push_back(std::filesystem::path(e->SrcPath()).filename().string());
    // DEFAULT SETTINGS always; CURRENT SETTINGS only for a defined project.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "DEFAULT SETTINGS"), offered.end());
    // The usable template is still offered after another name failed, so the user can go on from
    // the message to a working choice.
    EXPECT_NE(std::find(offered.begin(), offered.end(), "STUDIO A"), offered.end());
    BackToMain();
  }
  // Two names fail but only one log line is expected, so the two kinds of failure are not reported
  // alike.
  EXPECT_EQ(Logged("Error: project template"), 1);
  EXPECT_STREQ(theController->NewProjectTemplate(), "STUDIO A") << "no failed name was taken";

  // With asking on, even the default settings no longer lead straight to the create screen; the
  // same name did so at the start of the test.
  prefs->SettingsAsk(1);
  prefs->NewProjectTemplate(::Prefs::kDefaultSettings);
  Choose({"PROJECT MENU", "NEW PROJECT"});
  EXPECT_EQ(Screen(), "SelectProjectTemplateDialog") << "the settings of each project are asked";
  BackToMain();
}

}  // namespace menu_branches_test
