// What MorvuCheck and MorvuReset share: the two lines on show, the
// user-interface thread that puts them on the remote and feeds its keys to
// "KeyQueue", the wait for a key, ending the launcher, and the three keys
// of the recorder's settings file that the reset writes.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/app/Application.h"
#include "platform/kernel/OS.h"
#include "platform/kernel/ProgramOptions.h"

extern port_id keyQueue;
extern sem_id quitUIRequested;
extern sem_id quitInstallerRequested;

// Sets both lines and prints them ("\n%s\n%s\n\n"); longer lines are cut
// to 16 characters.
void Tools_ShowLines(const char* line1, const char* line2);

// The two lines on show (16 characters and a terminator each), copied
// together: the working thread sets them while the remote's thread and the
// window read them, and a reader never sees one half written or one line of
// the last pair beside the other of the pair before.
struct ToolsLines {
  char line1[17];
  char line2[17];
};
ToolsLines Tools_Lines();

// The "UserInterface" thread: the remote shows the lines, its keys go to
// "KeyQueue", until "QuitUIRequested" is released.
status_t Tools_UserInterface(void* data);

// Keys typed on standard input go to "KeyQueue" as the window's keys do
// (headless there is no window to type into).
void Tools_StartKeyboard();

// The 'DATA' message code and the 24-hour wait for a key.
constexpr uint32 kToolsData = 0x44415441;  // 'DATA'
constexpr bigtime_t kToolsKeyWait = 86400000000LL;

// Waits on "KeyQueue" until a line feed arrives (when enterEnds) or the time
// runs out; other keys are ignored. True when ENTER ended it.
bool Tools_WaitForKey(bool enterEnds, bigtime_t timeout = kToolsKeyWait);

// Ends "/boot/home/morvu/MorvuLaunch" when it runs: true when it did.
bool Tools_TerminateMorvuLaunch();

// Stops a thread the way the tools do: suspend it, release its semaphore,
// wait for its end.
void Tools_StopThread(thread_id thread, sem_id release);

// The skeleton of both tools' applications: the cursor hidden, their
// installer and user-interface threads, and the 'DATA' messages whose
// "which" the application acts on.
class ToolsApplication : public BApplication {
 public:
  explicit ToolsApplication(const char* signature) : BApplication(signature) { HideCursor(); }
  void MessageReceived(BMessage* message) override;
  // What the program ends with once the application has run.
  virtual int ExitStatus() const { return 0; }

 protected:
  virtual void ToolsMessage(int32 which) = 0;
  // Posts a 'DATA' message with this "which".
  void Send(int32 which);
  // Stops both threads, then deletes "QuitInstallerRequested",
  // "QuitUIRequested" and "KeyQueue".
  void StopThreads();

  thread_id installer = -1;
  thread_id ui = -1;
};

// A tool's main: its options checked (a usage or an error ends it there),
// then App made, run and deleted; the status to end with.
template <class App>
int Tools_Main(int argc, char** argv, const char* program, const char* usage) {
  int const early = platform::CheckProgramOptions(argc, argv, program, usage);
  if (early >= 0) return early;
  auto* app = new App;
  app->Run();
  int const status = app->ExitStatus();
  delete app;
  std::fflush(stdout);
  return status;
}

// "Morvu24_prefs" of the common settings folder: keeps every other key,
// sets "last_used" (int64), "use_count" (int32) and "user_string", and
// writes the file as the recorder does (a flattened 'pref' message, through
// a temporary file renamed over it). B_OK or the failing step's status.
status_t Tools_MarkRecorderSettings(int64 lastUsed, int32 useCount, const char* userString);
