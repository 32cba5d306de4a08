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
#include <memory>
#include <cstring>
#include <ctime>
#include <utility>
#include <vector>

#include "ContCommand.h"
#include "archiver/ArchiverTask.h"
#include "Controller.h"
#include "Drivers/uart/RTXUART.h"
#include "ErrorCodes.h"
#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "VersionStamp.h"
#include "app/CDPlayer.h"
#include "iface/BackgroundTaskManager.h"
#include "file/filelib/audio/CFTManager.h"
#include "app/DesktopWindow.h"
#include "app/DesktopWindowConsole.h"
#include "app/DesktopWindowFrame.h"
#include "app/FirstUseDisks.h"
#include "app/KeyboardEmulation.h"
#include "app/MainDialogCD.h"
#include "app/SoundPlayer.h"
#include "control/inc/ControllerBusy.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/Buttons.h"
#include "dialog/DialogFamilies.h"
#include "dialog/frame/MountProcedure.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/EventRecorders.h"
#include "iface/MorvuEvent.h"
#include "dialog/system/MorvuSystem.h"
#include "dialog/system/SystemCheckDialog.h"
#include "engine/QD6.h"
#include "engine/QD6IO.h"
#include "engine/RealQD6B.h"
#include "engine/WaveFormCache.h"
#include "file/filelib/records/FileSystem.h"
#include "file/hfs/HFSVolume.h"
#include "file/ra2424/OsThread.h"
#include "file/ra2424/editlists/SoundDataDestructor.h"
#include "file/ra2424/tracks/TrackManager.h"
#include "file/ra2424/volumes/VolumeManager.h"
#include "file/scsi/SCSI.h"
#include "iface/Grafix.h"
#include "model/Prefs.h"
#include "iface/NetworkLink.h"
#include "graphics/ViVarovi.h"
#include "link/MorvuLinkReceiver.h"
#include "link/MorvuLinkTask.h"
#include "link/MorvuLinkTransmitter.h"
#include "midi/MIDIMachineControl.h"
#include "midi/MIDIReceiver.h"
#include "midi/MIDITransmitter.h"
#include "netlink/NetworkLinkDisks.h"
#include "netlink/NetworkLinkPlayers.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetworkLinkTasks.h"
#include "platform/app/Message.h"
#include "platform/gui/GuiDefs.h"
#include "platform/storage/SystemPaths.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "rembus/RemoteBusTransmitter.h"
#include "sony/SonyTransceiver.h"
#include "sony/SonyTransportTask.h"

char const APP_SIGNATURE[] = "application/x-vnd.MORVU-24";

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

// A full screen no window shows is drawn once a second: enough for its
// saver's delay and its owed redraws, and nobody waits for its picture.
constexpr int kUnseenFramesPerRetrace = 60;

// Whether the hardware engine came up at start-up.
bool M_hardwareUp = false;

// The network link's own address; every address unless the machine names one.
std::string M_networkAddress = "*";

// The full-screen renderer's visible page in its desktop window; keys and
// mouse go to the renderer as the full screen's own.
class RendererScreen : public ScreenSource {
 public:
  explicit RendererScreen(ViVarovi* view) : view(view) {}
  int Width() const override { return view->ScreenWidth(); }
  int Height() const override { return view->ScreenHeight(); }
  platform::gui::Pixmap Frame() const override { return view->Screen().Render(); }
  void Input(platform::gui::InputEvent const& e) override { view->DeliverInput(e); }

 private:
  ViVarovi* view;
};
std::unique_ptr<RendererScreen> M_rendererScreen;

}  // namespace

void MorvuApp_NetworkAddress(char const* address) {
  M_networkAddress = address != nullptr && *address != '\0' ? address : "*";
}

namespace {
std::function<void()> M_picturesWait;
}  // namespace

void MorvuApp_DisplayPicturesWait(std::function<void()> wait) { M_picturesWait = std::move(wait); }

namespace {

RTXSimpleCommPort* RemoteBusPort(int number) {
  return RTXCommPort::GetSimplePort(number, RTXCommPort::kBaud57600, RTXCommPort::kEightBits,
                                    RTXCommPort::kNoParity, RTXCommPort::kOneStopBit);
}

// A port of the table, reset (which enables it) once obtained.
RTXCommPort* ResetPort(int number, int baud, int parity) {
  RTXCommPort* port =
      RTXCommPort::GetPort(number, baud, RTXCommPort::kEightBits, parity, RTXCommPort::kOneStopBit);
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
  morvuLinkPort = ResetPort(4, RTXCommPort::kBaud38400, RTXCommPort::kNoParity);
  midiPort = ResetPort(6, RTXCommPort::kBaud31250, RTXCommPort::kNoParity);
  sonyPort = ResetPort(7, RTXCommPort::kBaud38400, RTXCommPort::kOddParity);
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
  waveFormCache.Configure(24, MORVU_grafixResolution == 1 ? 1 : 0);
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
  void Message(char const* line1, char const* line2, int time) override {
    if (theDialogManager != nullptr) theDialogManager->Message(line1, line2, time);
  }

 private:
  std::vector<BlinkOpBlock*> blocks;
};

DialogBusy M_dialogBusy;

// The CD and clip players for the network link's commands.
class LinkPlayers : public NetworkLinkPlayers {
 public:
  status_t MediaStatus() override { return B_DEV_status; }
  int CheckMediaPresent() override {
    return theCD_Player != nullptr ? theCD_Player->CheckMediaPresent() : 0;
  }
  status_t GetTracks(int* first, int* last) override {
    *first = *last = 0;
    return theCD_Player != nullptr ? theCD_Player->GetTracks(first, last) : -1;
  }
  status_t Play(int track) override {
    return Cd([&] { return theCD_Player->Play(track); });
  }
  status_t PlayRange(int first, int last) override {
    return Cd([&] { return theCD_Player->PlayRange(first, last); });
  }
  status_t PlayFrom(int track) override {
    return Cd([&] { return theCD_Player->PlayFrom(track); });
  }
  status_t Stop() override {
    return Cd([] { return theCD_Player->Stop(); });
  }
  status_t Pause() override {
    return Cd([] { return theCD_Player->Pause(); });
  }
  status_t Resume() override {
    return Cd([] { return theCD_Player->Resume(); });
  }
  status_t UnMute() override {
    return Cd([] { return theCD_Player->UnMute(); });
  }
  bool HasCompleted() override { return theCD_Player == nullptr || theCD_Player->HasCompleted(); }
  void LastError(char* text, int size) override {
    if (theCD_Player != nullptr)
      theCD_Player->GetLastError(text, size);
    else
      NetworkLinkPlayers::LastError(text, size);
  }
  status_t PlaySound(char const* path) override {
    return theSND_Player != nullptr ? theSND_Player->PlaySound(path) : B_NO_INIT;
  }
  void StopSound() override {
    if (theSND_Player != nullptr) theSND_Player->StopSound();
  }
  bool SoundPlaying() override { return theSND_Player != nullptr && theSND_Player->IsPlaying(); }
  int SoundProgress() override {
    return theSND_Player != nullptr ? theSND_Player->SoundProgressPercent() : 0;
  }

 private:
  template <class F>
  static status_t Cd(F f) {
    return theCD_Player != nullptr ? f() : -1;
  }
};

LinkPlayers M_linkPlayers;

// The disk operations and shut-down for the network link, run on the
// dialog task as the panel's own are.
class LinkDisks : public NetworkLinkDisks {
 public:
  bool Available() override { return theDialogManager != nullptr; }
  int Mount() override { return Call(&MountProcedure_LinkMount); }
  int Unmount() override { return Call(&MountProcedure_LinkUnmount); }
  void Shutdown() override { Call(&MountProcedure_LinkShutdown); }

 private:
  static int Call(int (*call)()) {
    return theDialogManager != nullptr ? theDialogManager->CallOnDialogTask(call) : -1;
  }
};

LinkDisks M_linkDisks;

int InitialiseFirstUseDisks() { return MorvuApp_InitialiseFirstUseDisks(theController); }

// The terminal's keys wait for the key emulation (the dialog manager), and
// a key held there lasts until the start-up is complete.
HeadlessConsole::StartUp ConsoleStartUp() {
  if (std::atomic_ref<DialogManager*>(theDialogManager).load(std::memory_order_acquire) == nullptr)
    return HeadlessConsole::kNoKeys;
  Controller* const controller = theController;
  return controller != nullptr && controller->StartupComplete() != 0 ? HeadlessConsole::kRunning
                                                                     : HeadlessConsole::kStarting;
}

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

// The console goes on asking whoever comes next; this run's answers go
// with it (a later run in this process, or a test, is no start-up of ours).
MorvuApp::~MorvuApp() { HeadlessConsole::StartUpHook(nullptr); }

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
  TrackLibraryLife::Reopen();  // an earlier run in this process closed it
  // The desktop window (minimised), or the headless console without a
  // display: before the runtime, so it shows the whole log.
  HeadlessConsole::StartUpHook(&ConsoleStartUp);
  if (!MorvuDesktop_Start()) std::fprintf(stderr, "Morvu24: no desktop window and no console\n");
  MORVU_CustomInstalled();
  ShowDebug(graphicsMode == 0);
  RTXSystem::Init();
  // The runtime names its log by the recorder's own path; where it lies
  // on this computer:
  if (char const* log = RTXDebug::LogFilePath(); log != nullptr && log[0] != '\0') {
    std::printf("The log is the file %s\n", platform::SystemPaths::ToHost(log).c_str());
    std::fflush(stdout);
  }
  MorvuApp_AnnounceFirstUseDisks();
  CreateTasks();
  ControllerBusy::Install(&M_dialogBusy);
  NetworkLinkPlayers::Install(&M_linkPlayers);
  NetworkLinkDisks::Install(&M_linkDisks);
  // The controller's progress lines on the dialogs' long-operation blocks.
  Controller::LongOpTextHook([](LongOpBlock* block, char const* text) { block->Text(text); });
  // The engine's I/O configuration warns on the LCD through the dialogs.
  QD6::ioHooks.message = [](char const* top, char const* bottom) {
    M_dialogBusy.Message(top, bottom, 0);
  };
  SystemCheckDialog::FirstUseDisksHook(&InitialiseFirstUseDisks);
  ScheduleTasks();
  // The players; a machine without a CD drive only logs it.
  (new CD_Player)->Init();
  MorvuApp_InstallMainDialogCD();  // the main screen's C + D chord
  (new SoundPlayer)->Init();
  // Record recovery only with a system disk for its copies.
  if (MORVU_useCFTFlag != 0) recoveryManager->Schedule();
  started = true;
  // The full-screen display in graphics mode; its rendering thread waits for
  // its pictures (the start does not) and for the draw lock released next.
  if (graphicsMode != 0 && theGrafix != nullptr) {
    ViVarovi::picturesWait = std::exchange(M_picturesWait, nullptr);
    ViVarovi::Install();
    // Keys of the full screen are the remote's; its LCD copy shows while a
    // dialog stands over the main one or a long operation runs.
    ViVarovi::keyEmulation = &M_EmulateKP4Key;
    ViVarovi::lcdWanted = [] {
      DialogManager const* d = theDialogManager;
      if (d != nullptr && d->CurDialog() != nullptr && d->CurDialog() != d->MainDialog())
        return true;
      return LongOpTimer::Showing() != 0;
    };
    Grafix::Create(0);
    theGrafix->Initialize();
    if (auto* view = dynamic_cast<ViVarovi*>(aViVarovi); view != nullptr && !M_rendererScreen) {
      M_rendererScreen = std::make_unique<RendererScreen>(view);
      if (!MorvuDesktop_ShowScreen(M_rendererScreen.get())) {
        // No window shows the full screen: its passes need not follow every
        // retrace, only keep its contents and the saver's delay.
        M_rendererScreen.reset();
        view->Screen().SetFramesPerRetrace(kUnseenFramesPerRetrace);
      }
    }
  }
  // Everything exists: the controller's initialisation may go on.
  if (theGrafix != nullptr) theGrafix->PutDrawSem();
  LoadRecords();
  dialogManager->Schedule();
  // The system check now waits for its sixth tick, the track library for
  // its thread and its dismount: the first mount's waveform fill meanwhile.
  if (M_hardwareUp) RealQD6B::PrepareFirstMountFill();
  Printf("Morvu24 started, machine root %s", platform::SystemPaths::BootFolder().c_str());
}

// After the controller's initialisation (it waits for the draw semaphore):
// the preferences read and applied and an empty current song, before the
// dialog task starts: its start-up check mounts the disks, loads the
// project and tells the controller that start-up is complete.
void MorvuApp::LoadRecords() {
  ContFunctionCommand load("LoadStartupRecords", [this] {
    controller->LoadStartupRecords();
    return 0;
  });
  controller->SendCommand(&load, 0);
}

// While the controller still runs: what is dirty saved, the disks unmounted.
void MorvuApp::SaveRecords() {
  int const status = controller->Shutdown(nullptr, kShutdownSaveFlags, 0, 1);
  if (status != 0) Printf("Shut-down: unmount failed [%s]", ErrorText(status));
  int const unsaved = controller->UnsavedStatus();
  if (unsaved != 0) Printf("Shut-down: not everything was saved [%s]", ErrorText(unsaved));
  shutDownClean = unsaved == 0;
}

void MorvuApp::CreateTasks() {
  display = new Display(molcdPort);
  // The hardware engine, when the boards came up; otherwise the controller
  // makes its own engine without boards.
  if (M_hardwareUp && theQD6 == nullptr) theQD6 = new RealQD6B;
  controller = new Controller;
  DIALOG_RegisterFamilies();
  dialogManager = new DialogManager;
  // The archiver task; its settings are what the backup, export and
  // template screens share.
  archiver = new ArchiverTask;
  busTransmitter[0] = new RemoteBusTransmitter(remotePort);
  busReceiver[0] = new RemoteBusReceiver(remotePort);
  if (MORVU_remoteCommPort == 2) {
    busTransmitter[1] = new RemoteBusTransmitter(remotePort2);
    busReceiver[1] = new RemoteBusReceiver(remotePort2);
  }
  macroManager = new MacroManager;
  keylogManager = new KeylogManager;
  recoveryManager = new CFTManager;
  backgroundManager = new BackgroundTaskManager;
  networkLink = new NetworkLinkTask(kNetworkReceivePort, kNetworkSendPort, M_networkAddress);
  networkReceiver = new NetworkLinkReceiver(networkLink);
  networkTransmitter = new NetworkLinkTransmitter(networkLink);
  // MIDI in and out share the port; the synchronizer gets their functions.
  midiReceiver = new MIDIReceiver(midiPort);
  midiMachineControl = new MIDIMachineControl;
  midiTransmitter = new MIDITransmitter(midiPort);
  sonyTransceiver = new SonyTransceiver(sonyPort);
  sonyTransport = new SonyTransportTask;
  // The machine link: its task, then its receiver and transmitter on the
  // link port.
  morvuLink = new MorvuLinkTask;
  linkReceiver = new MorvuLinkReceiver(morvuLinkPort);
  linkTransmitter = new MorvuLinkTransmitter(morvuLinkPort);
}

void MorvuApp::ScheduleTasks() {
  busTransmitter[0]->Schedule();
  busReceiver[0]->Schedule();
  if (busTransmitter[1] != nullptr) busTransmitter[1]->Schedule();
  if (busReceiver[1] != nullptr) busReceiver[1]->Schedule();
  controller->Schedule();
  if (auto* task = dynamic_cast<ArchiverTask*>(archiver)) task->Schedule();
  // The dialog manager comes last, once the controller's records are read.
  // They record the key copies the dialog manager passes them.
  macroManager->Schedule();
  keylogManager->Schedule();
  networkLink->Schedule();
  networkReceiver->Schedule();
  networkTransmitter->Schedule();
  midiReceiver->Schedule();
  midiMachineControl->Schedule();
  midiTransmitter->Schedule();
  sonyTransceiver->Schedule();
  sonyTransport->Schedule();
  // Like the link task, both stop for good at start with /MLINKBB.
  if (MORVU_machineLinkFlag == 0) {
    linkReceiver->Schedule();
    linkTransmitter->Schedule();
  } else {
    Printf("MVLNK: machine link receiver and transmitter stopped (/MLINKBB)");
  }
  morvuLink->Schedule();
  backgroundManager->Schedule();
}

// Each task is ended by its own destructor, which stops its thread and
// waits for it. The reverse of the start, except that whatever feeds another
// task goes before it: the remote buses' key events feed the dialog
// manager, whose key copies feed the macro and key-log recorders.
void MorvuApp::EndTasks() {
  // The controller's tick reaches into the link, the recorders and the
  // dialogs: it stops before any of them goes (the records are saved).
  controller->EndTask();
  // The link's task stops first (it sends through the transmitter); its
  // receiver feeds it and goes next, then the transmitter. The task itself
  // goes last: the dialogs, the remote buses and the engine's timer thread
  // read its state to the end.
  EndBody(morvuLink);
  delete linkReceiver;
  delete linkTransmitter;
  linkReceiver = nullptr;
  linkTransmitter = nullptr;
  // Machine control's commands are answered "not run" from here on; the
  // receiver feeds it and goes first.
  delete midiReceiver;
  delete midiMachineControl;
  delete midiTransmitter;
  midiReceiver = nullptr;
  midiMachineControl = nullptr;
  midiTransmitter = nullptr;
  // Its body waits at most a second for a message; it must be gone before
  // the queue it waits on.
  EndBody(recoveryManager);
  delete recoveryManager;
  recoveryManager = nullptr;
  delete backgroundManager;
  backgroundManager = nullptr;
  delete networkTransmitter;
  delete networkReceiver;
  delete networkLink;
  networkTransmitter = nullptr;
  networkReceiver = nullptr;
  networkLink = nullptr;
  // The transport reads the transceiver's list; it goes first.
  delete sonyTransport;
  delete sonyTransceiver;
  sonyTransport = nullptr;
  sonyTransceiver = nullptr;
  // A receiver closes its bus's line to end its read; its transmitter stops
  // sending first.
  for (RemoteBusTransmitter* tx : busTransmitter)
    if (tx != nullptr) tx->StopFlag(1);
  for (int i = 1; i >= 0; --i) {
    delete busReceiver[i];
    busReceiver[i] = nullptr;
  }
  ControllerBusy::Install(nullptr);
  NetworkLinkPlayers::Install(nullptr);
  NetworkLinkDisks::Install(nullptr);
  Controller::LongOpTextHook(nullptr);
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
  delete morvuLink;
  morvuLink = nullptr;
  delete display;
  display = nullptr;
}

bool MorvuApp::QuitRequested() {
  // The stop flag and the quitting flag are one: set once, never cleared.
  if (quitting.exchange(true)) return false;
  BApplication::QuitRequested();

  Printf("Quit:\tprepare track manager to unmount everthing");
  {
    // Closed first, so that a start-up scan using the managers gives up;
    // then the lock waits for it to let them go.
    TrackLibraryLife::Close();
    CMutexHold life(TrackLibraryLife::Lock());
    SimpleThread::TerminateAllThreads();
    DeleteTrackLibrarySingleton<TrackManager>();
    DeleteTrackLibrarySingleton<SoundDataDestructor>();
    delete gVolumeManager;
    gVolumeManager = nullptr;
    trackMan = nullptr;
  }

  // Its key events and LCD copy stop before the tasks they reach.
  MorvuDesktop_Stop();
  M_rendererScreen.reset();
  if (!started) return true;  // the runtime never ran
  // The renderer's thread reads the controller, the song and the engine
  // (the screen saver's pass too): it ends before the tasks that own them.
  Grafix::StopRenderer();
  ViVarovi::picturesWait = nullptr;  // the thread is gone: a wait it never ran is the caller's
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
  } else if (message != nullptr && theBackgroundTaskManager != nullptr) {
    // The drive-status daemon's and the burning programs' reports become
    // the background task manager's events.
    // 'dSTA', 'iSTR', 'iSTA', 'cSTA', 'cCOM', 'iCOM', 'cSTR', 'cFIX', 'cTMB', 'iTSZ',
    // 'cCEN', 'iCEN', 'cEND', 'iEND'.
    static constexpr struct {
      uint32 what;
      uint32_t event;
    } kReports[] = {
        {0x64535441, 7},  {0x69535452, 8},  {0x69535441, 9},  {0x63535441, 10}, {0x63434F4D, 11},
        {0x69434F4D, 12}, {0x63535452, 13}, {0x63464958, 14}, {0x63544D42, 15}, {0x6954535A, 16},
        {0x6343454E, 17}, {0x6943454E, 18}, {0x63454E44, 19}, {0x69454E44, 20},
    };
    for (auto const& r : kReports) {
      if (message->what != r.what) continue;
      int32 value = 0;
      if (message->FindInt32(r.event == 7 ? "status" : "wParam", &value) != B_OK) value = 0;
      theBackgroundTaskManager->QueueEvent(MorvuEvent(r.event, static_cast<uint32_t>(value)), 0);
      break;
    }
  }
  BApplication::MessageReceived(message);
}
