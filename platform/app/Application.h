// Application-kit facade: BApplication on the program's main thread, over the
// application core (ApplicationCore.h). Run delivers ArgvReceived (when the
// program has arguments), then ReadyToRun, then messages until Quit; Ctrl-C
// and SIGTERM arrive as B_QUIT_REQUESTED.
#pragma once

#include <string>
#include <vector>

#include "platform/app/ApplicationCore.h"
#include "platform/app/Messenger.h"

class BApplication : public BLooper, public platform::app::Application {
 public:
  // The arguments are those of this process.
  explicit BApplication(const char* signature);
  ~BApplication() override;

  // While it runs, other programs reach it through the roster's broadcast
  // (AppRegistry.h).
  thread_id Run() override;
  void Quit() override { Application::Quit(); }

  virtual void ReadyToRun() {}
  virtual void ArgvReceived(int32 argc, char** argv) {
    (void)argc;
    (void)argv;
  }
  virtual void AppActivated(bool active) { (void)active; }
  virtual void AboutRequested() {}
  // B_ABOUT_REQUESTED and B_APP_ACTIVATED for the application itself go to
  // their hooks; everything else as in BLooper.
  void DispatchMessage(BMessage* message, BHandler* handler) override;

  // Whether the mouse cursor is hidden over the program's windows; the
  // window layer reads it (without a display there is no cursor to hide).
  void HideCursor() { cursorHidden_ = true; }
  void ShowCursor() { cursorHidden_ = false; }
  bool IsCursorHidden() const { return cursorHidden_; }

 protected:
  // An application with the given command line (tests).
  BApplication(const char* signature, std::vector<std::string> args);

  void OnArgv(int32 argc, char** argv) override { ArgvReceived(argc, argv); }
  void OnReadyToRun() override { ReadyToRun(); }

 private:
  bool cursorHidden_ = false;
};

// The running application (the one made last) and a messenger to it.
extern BApplication* be_app;
extern BMessenger be_app_messenger;
