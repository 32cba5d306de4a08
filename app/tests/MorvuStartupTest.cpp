// The application's start-up and shut-down in this process: the tasks it
// schedules, read back from the runtime's task registry, and what is left
// when the runtime begins to stop; the arguments and the quit request.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "iface/Archiver.h"
#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXSystem.h"
#include "RTXTask.h"
#include "tests/support/RuntimeFixture.h"
#include "app/CDPlayer.h"
#include "app/MorvuApp.h"
#include "app/SoundPlayer.h"
#include "control/inc/ControllerBusy.h"
#include "dialog/frame/BusyIndicators.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/DialogSwitches.h"
#include "dialog/frame/MainDialog.h"
#include "iface/Grafix.h"
#include "platform/kernel/Clock.h"
#include "engine/RealQD6B.h"
#include "rembus/Display.h"
#include "rembus/RemoteBusReceiver.h"
#include "sim/machine/Machine.h"

namespace {

class TestApp : public MorvuApp {
 public:
  explicit TestApp(std::vector<std::string> args = {"Morvu24"}) : MorvuApp(std::move(args)) {}
};

struct Task {
  std::string name;
  int priority;
  bool operator==(Task const&) const = default;
};

std::ostream& operator<<(std::ostream& out, Task const& t) {
  return out << t.name << "/" << t.priority;
}

std::vector<Task> RegisteredTasks() {
  RTXTask* tasks[64] = {};
  int const n = RTXTask::Registered(tasks, 64);
  std::vector<Task> all;
  for (int i = 0; i < n && i < 64; ++i) all.push_back({tasks[i]->FullName(), tasks[i]->Priority()});
  return all;
}

// The tasks named as the runtime begins to stop them.
std::vector<Task>* M_leftAtStop = nullptr;
void OnStep(char const* step) {
  if (M_leftAtStop != nullptr && std::string(step) == "RTXTask::StopAll")
    *M_leftAtStop = RegisteredTasks();
}

class MorvuStartupTest : public RuntimeFixture {
 protected:
  MorvuStartupTest() : RuntimeFixture("startup") {}

  void SetUp() override {
    RuntimeFixture::SetUp();
    MorvuApp_RegisterHooks();
  }
  void TearDown() override {
    RTXSystem::ObserveSteps(nullptr);
    M_leftAtStop = nullptr;
    RTXSystem::ApplicationHooks(nullptr, nullptr);
    MORVU_remoteCommPort = 0;
    MORVU_useCFTFlag = 0;
    MORVU_buttonsFlag = 0;
    RuntimeFixture::TearDown();
  }

  // The start-up waits on the clock here and there (the volume manager,
  // the boards that are not there): time runs on by itself meanwhile.
  void Run(TestApp* app) {
    platform::Clock::Get().SetAutoAdvance(true);
    app->ReadyToRun();
    platform::Clock::Get().SetAutoAdvance(false);
    logPath = platform::HostPaths::Map(RTXDebug::LogFilePath());
    Settle();
  }
  bool Quit(TestApp* app) {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    bool const result = app->QuitRequested();
    platform::Clock::Get().SetAutoAdvance(false);
    return result;
  }
};

TEST_F(MorvuStartupTest, EveryTaskStartsInOrderAndNoneIsLeftWhenTheRuntimeStops) {
  Task const rbx{"RBX:RemoteBusTransmitter", 90}, rbr{"RBR:RemoteBusReceiver", 80};
  Task const ctl{"CTL:Controller", 20}, dlg{"DLG:DialogManager", 20};
  Task const arc{"ARC:Archiver", 20};
  Task const nlnk{"NLNK:NetworkLink", 60};
  Task const nlr{"NLR:NetworkLinkReceiver", 60}, nlx{"NLX:NetworkLinkTransmitter", 60};
  Task const cft{"CFT:CFTManager", 20};
  Task const mir{"MIR:MIDIReceiver", 90}, mmc{"MMC:MIDIMachineControl", 89};
  Task const mit{"MIT:MIDITransmitter", 90};
  Task const sxc{"SXC:SonyTransceiver", 88}, stp{"STP:SonyTransport", 89};
  Task const mcr{"MCR:MacroManager", 10}, mbg{"MBG:KeylogManager", 10};
  Task const mlr{"MLR:MorvuLinkReceiver", 115}, mlx{"MLX:MorvuLinkTransmitter", 115};
  Task const lnk{"LNK:MorvuLink", 60};
  Task const bgd{"BGD:BackgroundTaskManager", 5};
  struct Case {
    int mode;
    int recovery;
    std::vector<Task> expected;
  } const cases[] = {
      // The dialog task last: its start-up check runs once the controller's
      // records are read.
      {0,
       0,
       {rbx, rbr, ctl, arc, mcr, mbg, nlnk, nlr, nlx, mir, mmc, mit, sxc, stp, mlr, mlx, lnk, bgd,
        dlg}},
      {1,
       0,
       {rbx, rbr, ctl, arc, mcr, mbg, nlnk, nlr, nlx, mir, mmc, mit, sxc, stp, mlr, mlx, lnk, bgd,
        dlg}},
      {7,
       0,
       {rbx, rbr, ctl, arc, mcr, mbg, nlnk, nlr, nlx, mir, mmc, mit, sxc, stp, mlr, mlx, lnk, bgd,
        dlg}},
      {2, 0, {rbx, rbr, rbx, rbr, ctl, arc, mcr, mbg, nlnk, nlr, nlx,
              mir, mmc, mit, sxc, stp, mlr, mlx, lnk, bgd,  dlg}},
      // record recovery: its task before it
      {1, 1, {rbx, rbr, ctl, arc, mcr, mbg, nlnk, nlr, nlx, mir,
              mmc, mit, sxc, stp, mlr, mlx, lnk,  bgd, cft, dlg}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.recovery);
    MORVU_remoteCommPort = c.mode;
    MORVU_useCFTFlag = c.recovery;
    TestApp app;
    Run(&app);

    std::vector<Task> const all = RegisteredTasks();
    std::vector<Task> made;
    int animator = -1, controller = -1;
    for (Task const& t : all) {
      if (t == ctl) controller = static_cast<int>(made.size());
      if (t.name == "ANI:Animator") {
        EXPECT_EQ(t.priority, 25);
        animator = static_cast<int>(made.size());
        continue;
      }
      if (t.name.rfind("TMR:", 0) == 0) continue;  // the runtime's own timer task
      made.push_back(t);
    }
    EXPECT_EQ(made, c.expected);
    // The controller's initialisation, let go by the end of the start-up,
    // made the animation task.
    EXPECT_GT(animator, controller);
    ASSERT_NE(theController, nullptr);
    ASSERT_NE(theDialogManager, nullptr);
    EXPECT_NE(theArchiver, nullptr);
    ASSERT_NE(theDisplay, nullptr);
    ASSERT_NE(theGrafix, nullptr);
    EXPECT_NE(theCD_Player, nullptr);
    EXPECT_NE(MAINDIAL_cdPlayer, nullptr);  // the main screen's chord reaches it
    EXPECT_NE(theSND_Player, nullptr);

    std::vector<Task> left;
    M_leftAtStop = &left;
    RTXSystem::ObserveSteps(&OnStep);
    EXPECT_TRUE(Quit(&app));
    EXPECT_TRUE(app.IsQuitting());
    RTXSystem::ObserveSteps(nullptr);
    M_leftAtStop = nullptr;
    // Only the runtime's timer task was still there for the runtime to stop.
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].name, "TMR:RTXTimer");
    EXPECT_EQ(theController, nullptr);
    EXPECT_EQ(theDialogManager, nullptr);
    EXPECT_EQ(theArchiver, nullptr);
    EXPECT_EQ(theDisplay, nullptr);
    EXPECT_EQ(theGrafix, nullptr);
    EXPECT_EQ(theCD_Player, nullptr);
    EXPECT_EQ(MAINDIAL_cdPlayer, nullptr);
    EXPECT_EQ(theSND_Player, nullptr);

    // A second quit request does nothing.
    EXPECT_FALSE(app.QuitRequested());
    if (c.mode == 0) {  // the log of the first run (later runs share its name)
      std::string const log = LogText();
      size_t const quit = log.find("Quit:\tprepare track manager to unmount everthing");
      size_t const down = log.find("Shutdown the system");
      size_t const stopped = log.find("Stopped everything.");
      ASSERT_NE(quit, std::string::npos) << log;
      EXPECT_LT(quit, down);
      EXPECT_LT(down, stopped);
      EXPECT_EQ(log.find("Shutdown the system", down + 1), std::string::npos);
    }
    RTXSystem::ResetForTest();
  }
}

// On the simulated machine the boards come up, and the hardware engine is
// the one the controller drives.
TEST_F(MorvuStartupTest, WithTheBoardsUpTheControllerDrivesTheHardwareEngine) {
  std::string error;
  ASSERT_EQ(sim::Machine::BuildFromSettings(&error), B_OK) << error;
  TestApp app;
  Run(&app);
  EXPECT_NE(LogText().find("MORVU Hardware Init successful"), std::string::npos) << LogText();
  ASSERT_NE(dynamic_cast<RealQD6B*>(theQD6), nullptr);
  EXPECT_EQ(RealQD6B::theRealQD6B, theQD6);  // initialised on the controller task
  // The start-up check that follows, on the dialog task, is the real
  // program's: tests/e2e/MountProcedureTest.cpp follows it to its end.
  EXPECT_TRUE(Quit(&app));
  EXPECT_EQ(theQD6, nullptr);
  EXPECT_EQ(RealQD6B::theRealQD6B, nullptr);
  sim::Machine::Teardown();
}

// The full screen's pictures may still be on their way when the start-up
// runs (a first start draws them beside it): the start does not wait for
// them; the display's rendering thread does, before it loads them. A run
// without the full screen never waits.
TEST_F(MorvuStartupTest, OnlyTheFullScreensRenderingThreadWaitsForItsPictures) {
  for (std::string mode : {"/GFXMODE1", "/GFXMODE0"}) {
    SCOPED_TRACE(mode);
    std::atomic<int> waits = 0;
    std::atomic<bool> onRenderer = false;
    MorvuApp_DisplayPicturesWait([&] {
      onRenderer = find_thread(nullptr) == find_thread("rendering thread");
      ++waits;
    });
    std::string program = "Morvu24";
    char* argv[] = {program.data(), mode.data()};
    TestApp app({program, mode});
    app.ArgvReceived(2, argv);
    Run(&app);
    bool const fullScreen = mode != "/GFXMODE0";
    EXPECT_EQ(aViVarovi != nullptr, fullScreen);
    EXPECT_EQ(waits, fullScreen ? 1 : 0);
    EXPECT_EQ(onRenderer, fullScreen);
    MorvuApp_DisplayPicturesWait(nullptr);
    EXPECT_TRUE(Quit(&app));
    RTXSystem::ResetForTest();
    MORVU_debugWinOnlyFlag = 0;
  }
}

TEST_F(MorvuStartupTest, TheHelpToggleQueuesAPressAndAReleaseOfHELP) {
  TestApp app;
  Run(&app);
  MORVU_buttonsFlag = 1;        // the dialog manager logs every key by name
  BMessage toggle(0x546F6776);  // 'Togv'
  app.MessageReceived(&toggle);
  BMessage other(0x78797A77);
  app.MessageReceived(&other);
  Settle();
  std::string const log = LogText();
  size_t const press = log.find("HELP PRESS");
  ASSERT_NE(press, std::string::npos) << log;
  EXPECT_NE(log.find("HELP RELEASE", press), std::string::npos) << log;
  EXPECT_TRUE(Quit(&app));
}

TEST_F(MorvuStartupTest, TheControllersBusyBlinkIsTheDialogsBusyBlock) {
  TestApp app;
  Run(&app);
  {
    ControllerBusyBlock busy("SAVING");
    EXPECT_NE(theLongOpBlock, nullptr);
  }
  EXPECT_EQ(theLongOpBlock, nullptr);
  EXPECT_TRUE(Quit(&app));
  ControllerBusyBlock after("SAVING");  // the silent one again
  EXPECT_EQ(theLongOpBlock, nullptr);
}

// A mouse click, while mouse jog is on, is the click of a key: the
// secondary button's first, each a press and a release.
TEST_F(MorvuStartupTest, MouseClicksAreKeyClicksOnlyWhileMouseJogIsOn) {
  TestApp app;
  Run(&app);
  MORVU_buttonsFlag = 1;
  BMessage click(0x46646E77);  // 'Fdnw'
  click.AddInt32("buttons", 3);
  MORVU_useMouseJogFlag = 0;    // the full screen, once connected, turns it on
  app.MessageReceived(&click);  // mouse jog off: nothing
  Settle();
  EXPECT_EQ(LogText().find("MARK"), std::string::npos);
  MORVU_useMouseJogFlag = 1;
  app.MessageReceived(&click);
  BMessage none(0x46646E77);  // no "buttons": no button down
  app.MessageReceived(&none);
  Settle();
  MORVU_useMouseJogFlag = 0;
  std::string const log = LogText();
  size_t const outPress = log.find("MARK OUT PRESS");  // key 54
  size_t const outRelease = log.find("MARK OUT RELEASE");
  size_t const inPress = log.find("MARK IN PRESS");  // key 33
  size_t const inRelease = log.find("MARK IN RELEASE");
  ASSERT_NE(outPress, std::string::npos) << log;
  ASSERT_NE(inRelease, std::string::npos) << log;
  EXPECT_LT(outPress, outRelease);
  EXPECT_LT(outRelease, inPress);
  EXPECT_LT(inPress, inRelease);
  EXPECT_EQ(log.find("MARK IN PRESS", inPress + 1), std::string::npos);
  EXPECT_TRUE(Quit(&app));
}

// The desktop window's Quit posts the platform's quit request to the
// application: the run ends through the same shut-down.
TEST_F(MorvuStartupTest, AQuitRequestMessageEndsTheRunThroughTheShutDown) {
  TestApp app;
  ASSERT_EQ(app.PostMessage(B_QUIT_REQUESTED), B_OK);
  {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    app.Run();
    platform::Clock::Get().SetAutoAdvance(false);
  }
  EXPECT_TRUE(app.IsQuitting());
  EXPECT_EQ(theController, nullptr);
  EXPECT_EQ(theDialogManager, nullptr);
  EXPECT_EQ(RTXSystem::ShutdownFlag(), 1);
}

TEST(MorvuAppArguments, TheExactFirstArgumentPicksTheGraphicsModeAndOptionsAreParsed) {
  struct Case {
    std::vector<std::string> args;
    int mode;
    int debugWinOnly;
  } const cases[] = {
      {{"Morvu24"}, 1, 0},
      {{"Morvu24", "/GFXMODE0"}, 0, 1},
      {{"Morvu24", "/GFXMODE1"}, 1, 0},
      {{"Morvu24", "/GFXMODE2"}, 2, 0},
      {{"Morvu24", "/gfxmode0"}, 1, 0},
      {{"Morvu24", "/GFXMODE0 "}, 1, 0},
      {{"Morvu24", "/GFXMODE3"}, 1, 0},
      {{"Morvu24", "-x", "/GFXMODE0"}, 1, 0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.args.back());
    MORVU_debugWinOnlyFlag = 0;
    TestApp app(c.args);
    std::vector<char*> argv;
    for (std::string const& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    app.ArgvReceived(static_cast<int32>(argv.size()), argv.data());
    EXPECT_EQ(app.GraphicsMode(), c.mode);
    EXPECT_EQ(MORVU_debugWinOnlyFlag, c.debugWinOnly);
  }
  MORVU_debugWinOnlyFlag = 0;

  // The other arguments are the run-time options.
  MORVU_rbusFlag = 0;
  std::string const program = "Morvu24", gfx = "/GFXMODE2", rbus = "/RBUS";
  char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(gfx.c_str()),
                  const_cast<char*>(rbus.c_str())};
  TestApp app({program, gfx, rbus});
  app.ArgvReceived(3, argv);
  EXPECT_EQ(app.GraphicsMode(), 2);
  EXPECT_NE(MORVU_rbusFlag, 0);
  MORVU_rbusFlag = 0;
}

}  // namespace
