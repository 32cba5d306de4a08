// The roster's broadcast: a running application receives it through its
// socket in the applications folder; sockets whose application has gone
// are cleared away.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "platform/app/AppRegistry.h"
#include "platform/app/Application.h"
#include "platform/app/Roster.h"
#include "tests/support/TempMachineRoot.h"

namespace {

class Listener : public BApplication {
 public:
  Listener() : BApplication("application/x-vnd.test-broadcast", {"broadcast"}) {}
  void ReadyToRun() override {
    sender = std::thread([] {
      BMessage m(B_FOUR_CHAR("Tst1"));
      m.AddInt32("n", 7);
      reached = be_roster->Broadcast(&m);
    });
  }
  void MessageReceived(BMessage* message) override {
    if (message->what != B_FOUR_CHAR("Tst1")) return;
    message->FindInt32("n", &n);
    Quit();
  }
  std::thread sender;
  static inline status_t reached = B_NO_INIT;
  int32 n = 0;
};

}  // namespace

TEST(BroadcastTest, ARunningApplicationGetsTheMessageAndGoneOnesAreCleared) {
  testsupport::TempMachineRoot root;
  ASSERT_TRUE(root.Make("broadcast"));
  std::string const folder = platform::app::ApplicationsFolder();
  EXPECT_EQ(folder, root.root + "/run/apps");
  std::filesystem::create_directories(folder);
  // A socket left by an application that has gone: bound, then closed.
  std::string const stale = folder + "/999999";
  int const fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", stale.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd);

  Listener app;
  app.Run();
  app.sender.join();
  EXPECT_EQ(Listener::reached, B_OK);
  EXPECT_EQ(app.n, 7);
  EXPECT_FALSE(std::filesystem::exists(stale));
  // The application's own socket goes with it; with none left nothing is reached.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
  BMessage m(B_FOUR_CHAR("Tst1"));
  EXPECT_EQ(be_roster->Broadcast(&m), B_ERROR);
  root.Remove();
}
