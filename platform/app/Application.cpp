// Application-kit facade: BApplication on the program's main thread.
#include "platform/app/Application.h"

#include "platform/app/AppRegistry.h"

// Keeps the global application pointer and messenger in step with the newest BApplication, and
// routes the application's own messages to its hooks.
BApplication* be_app = nullptr;
BMessenger be_app_messenger;

BApplication::BApplication(const char* signature) : BApplication(signature, ProcessArguments()) {}

BApplication::BApplication(const char* signature, std::vector<std::string> args)
    : BLooper(signature, B_DISPLAY_PRIORITY, kPortCapacity),
      Application(signature, std::move(args)) {
  be_app = this;
  be_app_messenger = BMessenger(this);
}

thread_id BApplication::Run() {
  // Lives only as long as Run, so broadcasts arrive from before the loop starts until it has
  // ended.
  platform::app::AppEndpoint endpoint(this);
  return Application::Run();
}

BApplication::~BApplication() {
  // An older application that is destroyed must not clear the globals of a newer one.
  if (be_app == this) {
    be_app = nullptr;
    be_app_messenger = BMessenger();
  }
}

void BApplication::DispatchMessage(BMessage* message, BHandler* handler) {
  if (handler == this) {
    switch (message->what) {
      case B_ABOUT_REQUESTED: AboutRequested(); return;
      case B_APP_ACTIVATED: {
        bool active = false;
        message->FindBool("active", &active);
        AppActivated(active);
        return;
      }
      default: break;
    }
  }
  BLooper::DispatchMessage(message, handler);
}
