// The key-log screens with the key-log task running over the system volume:
// keys pressed while the log is on are kept and written to its file,
// DISABLED stops it, NEW begins an empty log; the written events replay
// through the dialog manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "dialog/disk/KeylogDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/tests/ScriptFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "platform/kernel/Clock.h"
#include "platform/storage/HostPaths.h"

namespace keylog_dialogs_test {

using namespace dialogtest;

namespace {

class SystemVolumeEngine : public controltest::RecordingEngine {
 public:
  FileVolume* OpSysVolume() const override {
    // The boot volume, the machine root.
    return theFileSystem != nullptr ? theFileSystem->GetVolume("C:/", nullptr, true) : nullptr;
  }
};

class KeylogScreens : public ScriptTest {
 protected:
  controltest::CountingEngine* MakeEngine() override { return recorder = new SystemVolumeEngine; }
  void SetUp() override {
    ScriptTest::SetUp();
    std::filesystem::create_directories(machine.root + "/home/!MORVU!");
    InitFileSystem();
    ASSERT_NE(theFileSystem, nullptr);
    ASSERT_NE(engine->OpSysVolume(), nullptr);
    keylog = new KeylogManager;
    ASSERT_EQ(keylog->Schedule(), B_OK);
    Settle();
  }
  void TearDown() override {
    delete keylog;
    QuitFileSystem();
    ScriptTest::TearDown();
  }
  // The key log's file on the host.
  std::string LogText() {
    for (auto const& e : std::filesystem::recursive_directory_iterator(machine.root)) {
      if (e.path().filename() != "KEYLOG.TXT") continue;
      std::ifstream in(e.path());
      std::stringstream text;
      text << in.rdbuf();
      return text.str();
    }
    return "<none>";
  }
  int Count(std::string const& text, std::string const& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
  void SetMode(int enabled) {
    Show(new KeylogEnableDialog(0));
    Key(enabled != 0 ? Buttons::RIGHT : Buttons::LEFT);
    Key(Buttons::ENTER);
    EXPECT_EQ(keylog->Active(), enabled);
  }

  KeylogManager* keylog = nullptr;
};

}  // namespace

TEST_F(KeylogScreens, KeysPressedWhileEnabledAreLoggedAndWritten) {
  auto* mode = Show(new KeylogEnableDialog(0));
  EXPECT_EQ(mode->Value(), 0);  // DISABLED preselected while the log is off
  Key(Buttons::RIGHT);
  Key(Buttons::ENTER);
  ASSERT_EQ(keylog->Active(), 1);
  EXPECT_EQ(Count(LogText(), "BEGIN=Enable Keylog"), 1);

  Probe* probe = Open("probe");
  Key(5);
  Key(Letter('Q'));
  // The release of the ENTER that switched it on, two presses and two releases.
  EXPECT_EQ(keylog->Count(), 5);
  // Opened again it shows ENABLED; DISABLED writes the kept events.
  mode = Show(new KeylogEnableDialog(0));
  EXPECT_EQ(mode->Value(), 1);
  Key(Buttons::LEFT);
  Key(Buttons::ENTER);
  EXPECT_EQ(keylog->Active(), 0);
  std::string const written = LogText();
  EXPECT_EQ(Count(written, "ButtonName=TRACK 5"), 2) << written;
  EXPECT_EQ(Count(written, "ButtonName=Q"), 2);
  // Keys after it are not logged.
  TakeNotes();
  Key(6);
  EXPECT_EQ(Count(LogText(), "ButtonName=TRACK 6"), 0);

  // The written events, in order, replay through the dialog manager to the
  // screen on top.
  TakeNotes();
  int replayed = 0;
  for (std::string::size_type at = written.find("BEGIN=MacroEvent"); at != std::string::npos;
       at = written.find("BEGIN=MacroEvent", at + 1)) {
    std::string::size_type const n = written.find("ButtonName=", at) + 11;
    std::string const name = written.substr(n, written.find('\r', n) - n);
    std::string::size_type const t = written.find("EventType=", at) + 10;
    int const type = std::stoi(written.substr(t, 8), nullptr, 16);
    unsigned code = 0;
    for (unsigned c = 1; c < Buttons::kCodes; c++)
      if (Buttons::name[c] != nullptr && name == Buttons::name[c]) code = c;
    ASSERT_NE(code, 0u) << name;
    // A replayed key waits a tick after it is queued: let the clock run.
    int sent = 0;
    ClockRunning([&] {
      sent = type == MacroEvent::kPress ? MacroEvent::SendButtonPress(static_cast<int>(code))
                                        : MacroEvent::SendButtonRelease(static_cast<int>(code));
    });
    EXPECT_EQ(sent, 0);
    Settle();
    replayed++;
  }
  // With them the LEFT that chose DISABLED (the ENTER that accepted it may
  // reach the log task before or after the log was written); the first,
  // the release of the ENTER that switched it on, has no press and goes
  // nowhere.
  EXPECT_GE(replayed, 7);
  std::vector<std::string> notes = TakeNotes();
  ASSERT_GE(notes.size(), 6u);
  notes.resize(6);
  EXPECT_EQ(notes, (std::vector<std::string>{"probe: press 5", "probe: release 5",
                                             "probe: press 135", "probe: release 135",
                                             "probe: press 100", "probe: release 100"}));
  (void)probe;
}

TEST_F(KeylogScreens, NewKeylogBeginsAnEmptyLogAndDumpWritesItToTheDebugLog) {
  SetMode(1);
  Probe* probe = Open("probe");
  Key(7);
  (void)probe;
  Show(new DumpKeylogDialog(0));
  EXPECT_EQ(Row0(), "KEYLOG DUMPED   ");
  EXPECT_GE(Logged("ButtonName=TRACK 7"), 1);
  Key(Buttons::ENTER);
  Show(new NewKeylogDialog(0));
  EXPECT_EQ(Row0(), "NEW KEYLOG BEGUN");
  EXPECT_EQ(Logged("New Keylog!"), 1);
  Key(Buttons::ENTER);
  std::string const text = LogText();
  EXPECT_EQ(Count(text, "ButtonName="), 0) << text;
  EXPECT_EQ(Count(text, "BEGIN=Enable Keylog"), 1);  // still on: stamped again
  SetMode(0);
}

}  // namespace keylog_dialogs_test
