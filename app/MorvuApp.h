// The recorder application: the settings read before it runs, the runtime's
// start-up and shut-down stages, and the application object that creates
// every long-lived part of the program in a fixed order and takes it down
// again when asked to quit.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MorvuSwitches.h"
#include "platform/app/Application.h"

class Archiver;
class BackgroundTaskManager;
class CFTManager;
class Controller;
class DialogManager;
class Display;
class KeylogManager;
class MacroManager;
class MIDIMachineControl;
class MIDIReceiver;
class MIDITransmitter;
class NetworkLinkTask;
class NetworkLinkReceiver;
class NetworkLinkTransmitter;
class SonyTransceiver;
class SonyTransportTask;
class RTXCommPort;
class RTXSimpleCommPort;
class RemoteBusReceiver;
class RemoteBusTransmitter;

extern char const APP_SIGNATURE[];

// The program's version stamp, read at start-up.
extern int32_t MORVU_majorVer;
extern int32_t MORVU_minorVer;
extern int32_t MORVU_buildVer;
extern int32_t MORVU_buildType;

// The remote-bus ports (the second only in remote-port mode 2); null until
// the start-up.
extern RTXSimpleCommPort* remotePort;
extern RTXSimpleCommPort* remotePort2;
// The machine link (port 4), MIDI (port 6) and Sony 9-pin (port 7).
extern RTXCommPort* morvuLinkPort;
extern RTXCommPort* midiPort;
extern RTXCommPort* sonyPort;
// The display module's own port; never opened.
extern RTXSimpleCommPort* molcdPort;

// Registers the application's hooks with the runtime (its start-up and
// shut-down, the sync card's UART classes, the engine's assertion count)
// and the HFS engine with the volume manager;
// before RTXSystem::Init.
void MorvuApp_RegisterHooks();

// The settings file before the application runs: written with its defaults
// when new or unreadable, read into the globals above, the system disk
// mounted (record recovery off without one), the use count advanced and the
// file written back.
void MorvuApp_ReadSettings();

class TPreferences;
// Writes the settings a new "Morvu24_prefs" starts with: the unit identifier
// (empty), the time of this start, the use count 0, the resolution, the
// remote-port mode, record recovery on and the disc-burning defaults.
void MorvuApp_SetDefaultSettings(TPreferences* prefs);

// The unit's own IPv4 address for the network link ("*": every address),
// before the application runs; the machine says it.
void MorvuApp_NetworkAddress(char const* address);

// What the full-screen display must wait for before it loads its pictures
// (main writes them on a thread of their own while the runtime starts),
// given before the application runs; called once, by the display's
// rendering thread (the start goes on meanwhile).
void MorvuApp_DisplayPicturesWait(std::function<void()> wait);

class MorvuLinkReceiver;
class MorvuLinkTask;
class MorvuLinkTransmitter;

class MorvuApp : public BApplication {
 public:
  // Graphics mode 1; the mouse cursor hidden.
  MorvuApp();
  ~MorvuApp() override;

  void MessageReceived(BMessage* message) override;
  // The shut-down, once: true the first time, false on every later call.
  bool QuitRequested() override;
  // The start-up.
  void ReadyToRun() override;
  // "/GFXMODE0", "/GFXMODE1" or "/GFXMODE2" as the first argument.
  void ArgvReceived(int32 argc, char** argv) override;
  void AppActivated(bool) override {}

  // The desktop window minimised (false) or shown (true), the cursor with it.
  void ShowDebug(bool show);
  bool IsQuitting() const { return quitting.load(); }
  // Whether the quit saved everything and unmounted the disks.
  bool ShutDownClean() const { return shutDownClean; }
  int32_t GraphicsMode() const { return graphicsMode; }

 protected:
  // An application with the given command line (tests).
  explicit MorvuApp(std::vector<std::string> args);

 private:
  void CreateTasks();
  void ScheduleTasks();
  void EndTasks();
  void LoadRecords();
  void SaveRecords();

  int32_t graphicsMode = 1;
  std::atomic<bool> quitting{false};
  bool started = false;
  bool shutDownClean = true;

  // What the start-up made, in the order it made them.
  Display* display = nullptr;
  Controller* controller = nullptr;
  DialogManager* dialogManager = nullptr;
  Archiver* archiver = nullptr;
  RemoteBusTransmitter* busTransmitter[2] = {};
  RemoteBusReceiver* busReceiver[2] = {};
  MacroManager* macroManager = nullptr;
  KeylogManager* keylogManager = nullptr;
  CFTManager* recoveryManager = nullptr;
  BackgroundTaskManager* backgroundManager = nullptr;
  NetworkLinkTask* networkLink = nullptr;
  NetworkLinkReceiver* networkReceiver = nullptr;
  SonyTransceiver* sonyTransceiver = nullptr;
  MorvuLinkTask* morvuLink = nullptr;
  MorvuLinkReceiver* linkReceiver = nullptr;
  MorvuLinkTransmitter* linkTransmitter = nullptr;
  SonyTransportTask* sonyTransport = nullptr;
  NetworkLinkTransmitter* networkTransmitter = nullptr;
  MIDIReceiver* midiReceiver = nullptr;
  MIDIMachineControl* midiMachineControl = nullptr;
  MIDITransmitter* midiTransmitter = nullptr;
};
