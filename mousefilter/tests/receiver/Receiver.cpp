// A running application of the tests: prints every mouse message the
// filter broadcasts ('Frmv', 'Fdnw') with its fields, one line each.
#include <cstdio>

#include "platform/app/Application.h"

namespace {

class Receiver : public BApplication {
 public:
  Receiver() : BApplication("application/x-vnd.Morvu-MouseReceiver") {}
  void ReadyToRun() override {
    std::printf("ready\n");
    // Standard output is a file under the test, where stdio holds text back until its buffer
    // fills; without the flush the polling test would wait in vain.
    std::fflush(stdout);
  }
  void MessageReceived(BMessage* message) override {
    // Other messages go to the base class, so the application's ordinary handling still works.
    if (message->what != B_FOUR_CHAR("Frmv") && message->what != B_FOUR_CHAR("Fdnw")) {
      BApplication::MessageReceived(message);
      return;
    }
    // A field the message lacks keeps its -1, so a move prints clicks=-1.
    int32 buttons = -1;
    int64 when = -1;
    int32 clicks = -1;
    const void* where = nullptr;
    ssize_t size = 0;
    float point[2] = {-1, -1};
    message->FindInt32("buttons", &buttons);
    message->FindInt64("when", &when);
    message->FindInt32("clicks", &clicks);
    // The size is checked before the copy, so a point of another size prints as -1,-1.
    if (message->FindData("where", B_POINT_TYPE, &where, &size) == B_OK && size == sizeof point)
      __builtin_memcpy(point, where, sizeof point);
    std::printf("%s buttons=%d where=%g,%g when=%lld clicks=%d\n",
                message->what == B_FOUR_CHAR("Frmv") ? "Frmv" : "Fdnw", int(buttons),
                double(point[0]), double(point[1]), (long long)when, int(clicks));
    std::fflush(stdout);
  }
};

}  // namespace

int main() {
  auto* app = new Receiver;
  app->Run();
  delete app;
  return 0;
}
