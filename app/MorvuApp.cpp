// The application's start-up and shut-down.
//
// The runtime's start-up stage (Startup, run at the end of RTXSystem::Init)
// logs the version and the machine, initialises the singletons in order
// (buttons, SCSI, the file system, the hardware engine, the graphics
// display's semaphores) and opens the serial ports; its shut-down stage
// quits them in the reverse order. Between the two, ReadyToRun starts the
// desktop window (or the headless console), creates the display model, the
// controller, the dialog manager, the remote buses, the macro and key-log
// recorders and the network link, schedules the tasks, makes the CD and
// sound players and has the controller load its records; QuitRequested has
// the controller save them, ends the desktop and those tasks again before
// the runtime goes, and the players after it.
#include "iface/Archiver.h"
#include "app/MorvuApp.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <cstring>
#include <ctime>
#include <vector>

#include "ContCommand.h"
#include "Controller.h"
#include "Drivers/RTXUART.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "VersionStamp.h"
#include "app/CDPlayer.h"
#include "iface/CFTManager.h"
#include "app/DesktopWindow.h"
#include "app/FirstUseDisks.h"
#include "app/KeyboardEmulation.h"
#include "app/MainDialogCD.h"
#include "app/SoundPlayer.h"
#include "control/inc/ControllerBusy.h"
#include "dialog/BusyIndicators.h"
#include "dialog/Buttons.h"
#include "dialog/DialogManager.h"
#include "dialog/EventRecorders.h"
#include "iface/MorvuEvent.h"
#include "dialog/MorvuSystem.h"
#include "engine/QD6.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"
#include "file/filelib/FileSystem.h"
#include "file/hfs/HFSVolume.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/SoundDataDestructor.h"
#include "file/ra2424/TrackManager.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "iface/NetworkLink.h"
#include "netlink/NetworkLinkTasks.h"
#include "platform/app/Message.h"
#include "platform/gui/GuiDefs.h"
#include "platform/storage/HostPaths.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"

char const APP_SIGNATURE[] = "application/x-vnd.MORVU-24";

int32_t MORVU_remoteCommPort = 0;
int32_t MORVU_grafixResolution = 1;
int32_t MORVU_showNewVerReadMe = 0;
int32_t MORVU_majorVer = 0;
int32_t MORVU_minorVer = 0;
int32_t MORVU_buildVer = 0;
int32_t MORVU_buildType = 0;

RTXSimpleCommPort* remotePort = nullptr;
RTXSimpleCommPort* remotePort2 = nullptr;
RTXCommPort* morvuLinkPort = nullptr;
RTXCommPort* midiPort = nullptr;
RTXCommPort* sonyPort = nullptr;
RTXSimpleCommPort* molcdPort = nullptr;

namespace {

// Line settings (RTXCommPort's codes).
constexpr int kBaud31250 = 19;
constexpr int kBaud38400 = 16;
constexpr int kBaud57600 = 17;
constexpr int kEightBits = 3;
constexpr int kNoParity = 0;
constexpr int kOddParity = 1;
constexpr int kOneStopBit = 0;

// 'Togv': an outside program toggles the help.
constexpr uint32 kToggleHelp = 0x546F6776;
// 'Fdnw': the mouse filter's button-down message, "buttons" its bits.
constexpr uint32 kMouseDown = 0x46646E77;
constexpr int32 kPrimaryButton = 1;
constexpr int32 kSecondaryButton = 2;
// The keyboard keys a mouse click stands for while mouse jog is on.
constexpr int32 kPrimaryKey = 33;
constexpr int32 kSecondaryKey = 54;

// A press and a release of the key, as the keyboard emulation takes them.
void EmulateKeyClick(int32 key) {
  BMessage down(B_KEY_DOWN);
  down.AddInt32("key", key);
  M_EmulateKP4Key(&down);
  BMessage up(B_KEY_UP);
  up.AddInt32("key", key);
  M_EmulateKP4Key(&up);
}

// The network link's UDP ports: it receives on the first, sends to the second.
constexpr unsigned short kNetworkReceivePort = 8934;
constexpr unsigned short kNetworkSendPort = 8932;

// The processor speed from which the remote bus's transmit watchdog is on.
constexpr int kWatchdogMHz = 1450;

// Whether the hardware engine came up at start-up.
bool M_hardwareUp = false;

RTXSimpleCommPort* RemoteBusPort(int number) {
  return RTXCommPort::GetSimplePort(number, kBaud57600, kEightBits, kNoParity, kOneStopBit);
}

// A port of the table, reset (which enables it) once obtained.
RTXCommPort* ResetPort(int number, int baud, int parity) {
  RTXCommPort* port = RTXCommPort::GetPort(number, baud, kEightBits, parity, kOneStopBit);
  if (port != nullptr) port->Reset();
  return port;
}

void OpenSerialPorts() {
  switch (MORVU_remoteCommPort) {
    case 1:
      Printf("Get simple port: %d", 1);
      remotePort = RemoteBusPort(1);
      break;
    case 2:
      Printf("Get both port: %d + %d", 0, 1);
      remotePort2 = RemoteBusPort(0);
      remotePort = RemoteBusPort(1);
      break;
    default:
      Printf("Get simple port: %d", 0);
      remotePort = RemoteBusPort(0);
      break;
  }
  morvuLinkPort = ResetPort(4, kBaud38400, kNoParity);
  midiPort = ResetPort(6, kBaud31250, kNoParity);
  sonyPort = ResetPort(7, kBaud38400, kOddParity);
}

void LogVersionAndMachine() {
  unsigned major = 0, minor = 0, build = 0, type = 0;
  VersionStamp::Vantle(nullptr, &major, &minor, &build, &type);
  MORVU_majorVer = static_cast<int32_t>(major);
  MORVU_minorVer = static_cast<int32_t>(minor);
  MORVU_buildVer = static_cast<int32_t>(build);
  MORVU_buildType = static_cast<int32_t>(type);
  time_t const now = static_cast<time_t>(real_time_clock());
  char when[32] = "";
  tm local{};
  if (localtime_r(&now, &local) != nullptr) std::strftime(when, sizeof when, "%c", &local);
  Printf("MORVU 24: v%02d.%02d Startup %s", MORVU_majorVer, MORVU_minorVer, when);

  int ram = 0, mhz = 0;
  char processor[kSystemInfoText] = "";
  char system[kSystemInfoText] = "";
  if (MORVU_GetSystemInfo(&ram, processor, &mhz, system) != 0) return;
  Printf("CPU:  %s (%d MHz)", processor, mhz);
  Printf("RAM:  %d Mbytes", ram);
  Printf("BeOS: %s", system);
  if (mhz >= kWatchdogMHz) {
    MORVU_rbusWatchdogFlag = 1;
    Printf("Remote Bus: TX Watchdog enabled");
  }
}

void Startup(int, char const**) {
  LogVersionAndMachine();
  Buttons::Init();
  SCSI::Init();
  FileSystem::Init();
  M_hardwareUp = RealQD6B::Init() != 0;
  Grafix::Init();
  OpenSerialPorts();
}

void Shutdown() {
  Grafix::Quit();
  QD6::Quit();
  RealQD6B::Quit();
  M_hardwareUp = false;
  FileSystem::Quit();
  SCSI::Quit();
  Buttons::Quit();
  // The remote buses' ports are the start-up's own; the table's ports go
  // with the port service right after this.
  delete remotePort2;
  delete remotePort;
  remotePort = remotePort2 = nullptr;
  morvuLinkPort = midiPort = sonyPort = nullptr;
}

void CountFailedAssertion() {
  if (theQD6 != nullptr) theQD6->IncErrorAssert();
}

// For a task whose destructor leaves its thread to the runtime: asks the
// body to stop and waits until it has.
void EndBody(RTXTask* task) {
  if (task == nullptr || task->ID() < 0) return;
  task->StopFlag(1);
  status_t exitValue = 0;
  wait_for_thread(task->ID(), &exitValue);
}

// The controller's start-up records, read on its own task: the preferences
// read and applied and an empty current song.
// A step of the start-up run on the controller's task, as its commands run.
class StartupCommand : public ContCommand {
 public:
  StartupCommand(char const* name, std::function<void()> step)
      : ContCommand(0, 0, 0, 0, 0), name(name), step(std::move(step)) {}
  char const* Name() const override { return name; }
  int Execute() override {
    step();
    return 0;
  }

 private:
  char const* name;
  std::function<void()> step;
};

// Save flags of the shut-down: what is dirty saved as it is (no text copy of
// everything, the disks left as they are), the monitor muted.
constexpr int kShutdownSaveFlags = 0x8000;

// The controller's long operations blink on the current dialog; the
// blocks nest as the controller's scopes do.
class DialogBusy : public ControllerBusy {
 public:
  void Show(char const* text) override { blocks.push_back(new BlinkOpBlock(nullptr, text)); }
  void Hide() override {
    if (blocks.empty()) return;
    delete blocks.back();
    blocks.pop_back();
  }

 private:
  std::vector<BlinkOpBlock*> blocks;
};

DialogBusy M_dialogBusy;

template <class T>
void DeleteTrackLibrarySingleton() {
  delete Global<T>::ExistingPointer();
}

}  // namespace

void MorvuApp_RegisterHooks() {
  RTXSystem::ApplicationHooks(&Startup, &Shutdown);
  RTXCommPort::CardUARTHooks(&RTXUART_Init, &RTXUART_Quit);
  AssertionHook(&CountFailedAssertion);
  HFSVolume::Register();
}

// ---- the application -------------------------------------------------------------

MorvuApp::MorvuApp() : BApplication(APP_SIGNATURE) { HideCursor(); }

MorvuApp::MorvuApp(std::vector<std::string> args) : BApplication(APP_SIGNATURE, std::move(args)) {
  HideCursor();
}

MorvuApp::~MorvuApp() = default;

void MorvuApp::ArgvReceived(int32 argc, char** argv) {
  if (argc <= 1 || argv == nullptr || argv[1] == nullptr) return;
  // The run-time options given on the command line (a graphics mode is no
  // option of theirs and is ignored there).
  MORVU_ParseArguments(argc, argv);
  if (std::strcmp(argv[1], "/GFXMODE0") == 0) {
    graphicsMode = 0;
    MORVU_debugWinOnlyFlag = 1;
  } else if (std::strcmp(argv[1], "/GFXMODE1") == 0) {
    graphicsMode = 1;
  } else if (std::strcmp(argv[1], "/GFXMODE2") == 0) {
    graphicsMode = 2;
  }
}

void MorvuApp::ShowDebug(bool show) {
  MorvuDesktop_Show(show);
  if (show)
    ShowCursor();
  else
    HideCursor();
}

void MorvuApp::ReadyToRun() {
  // The desktop window (minimised), or the headless console without a
  // display: before the runtime, so it shows the whole log.
  if (!MorvuDesktop_Start()) std::fprintf(stderr, "Morvu24: no desktop window and no console\n");
  MORVU_CustomInstalled();
  ShowDebug(graphicsMode == 0);
  RTXSystem::Init();
  CreateTasks();
  ControllerBusy::Install(&M_dialogBusy);
  // The engine's I/O configuration warns on the LCD through the dialogs.
  QD6::ioHooks.message = [](char const* top, char const* bottom) {
    if (theDialogManager != nullptr) theDialogManager->Message(top, bottom, 0);
  };
  ScheduleTasks();
  // The players; a machine without a CD drive only logs it.
  (new CD_Player)->Init();
  MorvuApp_InstallMainDialogCD();  // the main screen's C + D chord
  (new SoundPlayer)->Init();
  // Record recovery only with a system disk for its copies.
  if (MORVU_useCFTFlag != 0) recoveryManager->Schedule();
  started = true;
  // Everything exists: the controller's initialisation may go on.
  if (theGrafix != nullptr) theGrafix->PutDrawSem();
  LoadRecords();
  Printf("Morvu24 started, machine root %s", platform::HostPaths::Root().c_str());
}

// After the controller's initialisation (it waits for the draw semaphore):
// the preferences, then the audio disks with the system record, then the
// project the preferences name. A machine without audio disks runs on the
// preferences alone.
void MorvuApp::LoadRecords() {
  StartupCommand load("LoadStartupRecords", [this] { controller->LoadStartupRecords(); });
  controller->SendCommand(&load, 0);
  int status = controller->Mount(0);
  // A fresh machine's blank disks are initialised on first use.
  if (status != 0 && MorvuApp_InitialiseFirstUseDisks(controller) > 0)
    status = controller->Mount(0);
  if (status != 0) {
    Printf("Start-up: no audio disks mounted [%s]", ErrorText(status));
  } else {
    LoadProjectAndTake();
  }
  // With or without disks: the power-up settings are behind, and the analog
  // I/O may be unmuted now.
  StartupCommand complete("StartupComplete", [this] {
    controller->StartupComplete(1);
    Printf("SystemCheckDialog: Startup complete!");
    if (theQD6 != nullptr) theQD6->ConfigureIO();
  });
  controller->SendCommand(&complete, 0);
}

void MorvuApp::LoadProjectAndTake() {
  // A disk left open by a crash in a recording: restored from the copies on
  // the system disk, its take back on the tracks of the current project.
  bool recovered = false;
  StartupCommand restore("RecoverUnclosedSaveVolume",
                         [&] { recovered = controller->RecoverUnclosedSaveVolume(); });
  controller->SendCommand(&restore, 0);
  int const project = controller->Prefs()->CurProject();
  int const status = controller->GotoProject(project, nullptr);
  if (status != 0) Printf("Start-up: can't load project %d [%s]", project, ErrorText(status));
  if (recovered && status == 0) {
    StartupCommand take("RecoverPartialRegions", [this] {
      if (theQD6 != nullptr && theQD6->SaveVolume() != nullptr)
        controller->RecoverPartialRegions(theQD6->SaveVolume()->VolumeID());
    });
    controller->SendCommand(&take, 0);
  }
}

// While the controller still runs: what is dirty saved, the disks unmounted.
void MorvuApp::SaveRecords() {
  int const status = controller->Shutdown(nullptr, kShutdownSaveFlags, 0, 1);
  if (status != 0) Printf("Shut-down: unmount failed [%s]", ErrorText(status));
}

void MorvuApp::CreateTasks() {
  display = new Display(molcdPort);
  // The hardware engine, when the boards came up; otherwise the controller
  // makes its own engine without boards.
  if (M_hardwareUp && theQD6 == nullptr) theQD6 = new RealQD6B;
  controller = new Controller;
  dialogManager = new DialogManager;
  // The archive settings the backup, export and template screens share.
  archiver = new Archiver;
  busTransmitter[0] = new RemoteBusTransmitter(remotePort);
  busReceiver[0] = new RemoteBusReceiver(remotePort);
  if (MORVU_remoteCommPort == 2) {
    busTransmitter[1] = new RemoteBusTransmitter(remotePort2);
    busReceiver[1] = new RemoteBusReceiver(remotePort2);
  }
  macroManager = new MacroManager;
  keylogManager = new KeylogManager;
  recoveryManager = new CFTManager;
  networkLink = new NetworkLink(kNetworkReceivePort, kNetworkSendPort);
  networkReceiver = new NetworkLinkReceiver;
  networkTransmitter = new NetworkLinkTransmitter;
}

void MorvuApp::ScheduleTasks() {
  busTransmitter[0]->Schedule();
  busReceiver[0]->Schedule();
  if (busTransmitter[1] != nullptr) busTransmitter[1]->Schedule();
  if (busReceiver[1] != nullptr) busReceiver[1]->Schedule();
  controller->Schedule();
  dialogManager->Schedule();
  // They record the key copies the dialog manager passes them.
  macroManager->Schedule();
  keylogManager->Schedule();
  networkReceiver->Schedule();
  networkTransmitter->Schedule();
}

// Each task is ended by its own destructor, which stops its thread and
// waits for it. The reverse of the start, except that whatever feeds another
// task goes before it: the remote buses' key events feed the dialog
// manager, whose key copies feed the macro and key-log recorders.
void MorvuApp::EndTasks() {
  // The controller's tick reaches into the link, the recorders and the
  // dialogs: it stops before any of them goes (the records are saved).
  controller->EndTask();
  // Its body waits at most a second for a message; it must be gone before
  // the queue it waits on.
  EndBody(recoveryManager);
  delete recoveryManager;
  recoveryManager = nullptr;
  delete networkTransmitter;
  delete networkReceiver;
  delete networkLink;
  networkTransmitter = nullptr;
  networkReceiver = nullptr;
  networkLink = nullptr;
  // A receiver closes its bus's line to end its read; its transmitter stops
  // sending first.
  for (RemoteBusTransmitter* tx : busTransmitter)
    if (tx != nullptr) tx->StopFlag(1);
  for (int i = 1; i >= 0; --i) {
    delete busReceiver[i];
    busReceiver[i] = nullptr;
  }
  ControllerBusy::Install(nullptr);
  QD6::ioHooks.message = nullptr;
  delete dialogManager;
  dialogManager = nullptr;
  delete archiver;
  archiver = nullptr;
  delete keylogManager;
  keylogManager = nullptr;
  delete macroManager;
  macroManager = nullptr;
  for (int i = 1; i >= 0; --i) {
    delete busTransmitter[i];
    busTransmitter[i] = nullptr;
  }
  delete controller;
  controller = nullptr;
  delete display;
  display = nullptr;
}

bool MorvuApp::QuitRequested() {
  // The stop flag and the quitting flag are one: set once, never cleared.
  if (quitting.exchange(true)) return false;
  BApplication::QuitRequested();

  Printf("Quit:\tprepare track manager to unmount everthing");
  SimpleThread::TerminateAllThreads();
  DeleteTrackLibrarySingleton<TrackManager>();
  DeleteTrackLibrarySingleton<SoundDataDestructor>();

  // Its key events and LCD copy stop before the tasks they reach.
  MorvuDesktop_Stop();
  if (!started) return true;  // the runtime never ran
  SaveRecords();
  EndTasks();
  Printf("Shutdown the system");
  RTXSystem::Quit();
  delete theSND_Player;  // it mutes the CD player while it plays
  MorvuApp_RemoveMainDialogCD();
  delete theCD_Player;
  return true;
}

void MorvuApp::MessageReceived(BMessage* message) {
  if (message != nullptr && message->what == kToggleHelp && theDialogManager != nullptr) {
    theDialogManager->QueueEvent(MorvuEvent(MorvuEvent::kPress, Buttons::HELP), 0);
    theDialogManager->QueueEvent(MorvuEvent(MorvuEvent::kRelease, Buttons::HELP), 0);
  } else if (message != nullptr && message->what == kMouseDown && MORVU_useMouseJogFlag != 0) {
    int32 buttons = 0;
    if (message->FindInt32("buttons", &buttons) != B_OK) buttons = 0;
    if ((buttons & kSecondaryButton) != 0) EmulateKeyClick(kSecondaryKey);
    if ((buttons & kPrimaryButton) != 0) EmulateKeyClick(kPrimaryKey);
  }
  BApplication::MessageReceived(message);
}
