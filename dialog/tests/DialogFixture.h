// The dialog manager on its own task above a running controller, on the
// Virtual clock: the test pushes key events, steps the 20 Hz ticks by hand
// and reads the two LCD lines back.
#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ChannelMask.h"
#include "MorvuSwitches.h"
#include "tests/support/TransportFixture.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/Dialog.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/EventRecorders.h"
#include "dialog/frame/MessageDialogs.h"
#include "dialog/frame/SelectionDialog.h"
#include "dialog/tests/LcdRow.h"
#include "file/filelib/records/FileSystem.h"
#include "platform/kernel/Clock.h"
#include "tests/support/WaveCacheRestore.h"

namespace dialogtest {

// The main screen at rest on a fresh controller: the counter at zero over
// the disks' status.
inline constexpr char kCounter[] = "00:00:00:00.00  ";
inline constexpr char kStatus[] = "NO DISKS MOUNTED";

// The debug switches a test may turn on, all off again.
inline void DebugSwitchesOff() {
  MORVU_checkListFlag = 0;
  MORVU_errorFlag = 0;
  MORVU_playDebug.ClearAllTracks();
  MORVU_clusterDebug = 0;
}

// The panel's letter and digit keys.
inline unsigned Letter(char c) { return 119u + static_cast<unsigned>(c - 'A'); }
inline unsigned Digit(int d) { return 109u + static_cast<unsigned>(d); }

// A screen that draws its name and notes what reaches it. A press can run a
// step on the dialog task (pushing a dialog, asking a question) and return
// what the step returns.
class Probe : public TwoLineDialog {
 public:
  using Step = std::function<int(Probe*, unsigned)>;
  Probe(std::string name, std::vector<std::string>* notes, int popLevels = 0,
        unsigned cancelCode = 0)
      : TwoLineDialog(popLevels, cancelCode, 0), name(std::move(name)), notes(notes) {}
  ~Probe() override { Note("deleted"); }
  void Initialize() override {
    TwoLineDialog::Initialize();
    Draw();
  }
  void Refresh() override {
    TwoLineDialog::Refresh();
    Draw();
  }
  int ButtonPress(unsigned code) override {
    Note("press " + std::to_string(code) + (theDialogManager->RepeatFlag() != 0 ? " repeat" : ""));
    auto step = steps.find(code);
    if (step != steps.end()) return step->second(this, code);
    return Dialog::ButtonPress(code);
  }
  int ButtonRelease(unsigned code) override {
    Note("release " + std::to_string(code));
    return Dialog::ButtonRelease(code);
  }
  int Wheel(int movement, unsigned counter) override {
    Note("wheel " + std::to_string(movement) + " " + std::to_string(counter));
    return Continue();
  }
  int Strip(unsigned event, unsigned position) override {
    Note("strip " + std::to_string(event) + " " + std::to_string(position));
    return Continue();
  }
  int Cancel() override {
    Note("cancel");
    return Dialog::Cancel();
  }
  int Tick() override {
    ticks++;
    return Dialog::Tick();
  }
  void Pulse() override { pulses++; }
  void Draw() {
    if (theDisplay == nullptr) return;
    theDisplay->Lcd()->Clear();
    theDisplay->Lcd()->WriteString(0, 0, name.c_str(), 1);
  }
  void Note(std::string const& what) {
    std::lock_guard<std::mutex> hold(NotesLock());
    if (notes != nullptr) notes->push_back(name + ": " + what);
  }
  // The dialog task notes while the test takes the notes.
  static std::mutex& NotesLock() {
    static std::mutex lock;
    return lock;
  }

  std::string name;
  std::vector<std::string>* notes;
  std::map<unsigned, Step> steps;
  int ticks = 0;
  int pulses = 0;
};

class DialogTest : public controltest::TransportTest {
 protected:
  // One dialog tick is 15 runtime ticks.
  static constexpr int kDialogTick = 15;

  void SetUp() override {
    TransportTest::SetUp();
    manager = new DialogManager;
    ASSERT_EQ(manager->Schedule(), B_OK);
    Settle();
    SkipStartupCheck();
  }
  // The start-up check would mount the disks: these tests begin after it,
  // with the manager as its first step leaves it.
  void SkipStartupCheck() {
    manager->PopDialogs(1);
    manager->ResetPriority();
    Settle();
    DialogTicks(1);
  }
  void TearDown() override {
    // The manager leaves the dialogs on its stack to their owner: here the
    // test, while the loop waits (unless the test has ended the manager).
    if (manager != nullptr) {
      manager->PopDialogs(1 << 20);
      Settle();
      delete manager;
      manager = nullptr;
    }
    TransportTest::TearDown();
  }

  // The loop wakes for the event and handles it.
  void Send(MorvuEvent const& event) {
    EXPECT_EQ(manager->QueueEvent(event, 0), 1);
    Settle();
  }
  void Press(unsigned code) { Send(MorvuEvent(MorvuEvent::kPress, code)); }
  void Release(unsigned code) { Send(MorvuEvent(MorvuEvent::kRelease, code)); }
  void Key(unsigned code) {
    Press(code);
    Release(code);
  }
  // How many lines of the log hold the text.
  int Logged(std::string const& text) const {
    int n = 0;
    for (std::string const& line : log->Strings())
      if (line.find(text) != std::string::npos) n++;
    return n;
  }
  // The logical tracks, counted from 1, as a mask.
  static ChannelMaskTemplate<LogicalChannelMaskType> Tracks(std::initializer_list<int> tracks) {
    ChannelMaskTemplate<LogicalChannelMaskType> m;
    for (int t : tracks) m.SetTrack(t - 1);
    return m;
  }
  // Runs f on the test's thread with the clock running on and its waits
  // counted: what waits on the bus, a drive or another task gets its time.
  template <class F>
  static void ClockRunning(F&& f) {
    platform::CountedScope counted;
    platform::Clock::Get().SetAutoAdvance(true);
    f();
    platform::Clock::Get().SetAutoAdvance(false);
  }
  // The file system started as the program starts it.
  void InitFileSystem() {
    ClockRunning([] { FileSystem::Init(); });
  }
  static void QuitFileSystem() {
    ClockRunning([] { FileSystem::Quit(); });
  }
  // Letters and digits on the panel's keys.
  void Type(char const* text) {
    for (char const* c = text; *c != 0; c++)
      Key(*c >= '0' && *c <= '9' ? Digit(*c - '0') : Letter(*c));
  }
  void DialogTicks(int n) { StepTicks(n * kDialogTick); }

  // Pushes a probe while the dialog task waits; it is initialised there.
  Probe* Open(std::string const& name, int popLevels = 0, unsigned cancelCode = 0) {
    auto* probe = new Probe(name, &notes, popLevels, cancelCode);
    manager->PushDialog(probe);
    Settle();
    return probe;
  }

  // Runs f on a task of its own, as another producer would, to its end.
  void OnTask(std::function<void()> f) {
    std::unique_ptr<RTXTask> task(rtxtest::MakeTask("TST:Producer", [f](RTXTask*) { f(); }));
    ASSERT_EQ(task->Schedule(), B_OK);
    Settle();
  }

  // Controller commands of this name that reached the controller (its trace is on).
  int Commands(std::string const& name) {
    std::string const mark = ": " + name + ":";
    int n = 0;
    for (std::string const& s : log->Strings())
      if (s.find(mark) != std::string::npos) n++;
    return n;
  }

  std::string Row0() const { return Line(0); }
  std::string Row1() const { return Line(1); }
  bool OnMain() const { return manager->CurDialog() == manager->MainDialog(); }
  // A message or a question is up.
  bool Asking() const {
    Dialog* top = manager->CurDialog();
    return top != nullptr && (dynamic_cast<MessageDialog*>(top) != nullptr ||
                              dynamic_cast<SelectionDialog*>(top) != nullptr);
  }
  // ENTER, then dialog ticks while the controller works on what it asked.
  void Enter() {
    Key(Buttons::ENTER);
    for (int i = 0; i < 40 && !OnMain() && !Asking(); i++) DialogTicks(1);
  }
  // Pushes the screen while the dialog task waits; it is initialised there.
  template <class D>
  D* Show(D* d) {
    manager->PushDialog(d);
    Settle();
    return d;
  }
  // Both rows, each filled out to 16 characters, the cursor block read as
  // the text under it.
  void Screen(std::string row0, std::string row1) {
    row0.resize(16, ' ');
    row1.resize(16, ' ');
    EXPECT_EQ(Plain(Row0(), row0), row0);
    EXPECT_EQ(Plain(Row1(), row1), row1);
  }
  // ENTER on the screen once it reads both rows exactly, each filled out to
  // 16 characters.
  void EnterOn(std::string const& row0, std::string const& row1) {
    EXPECT_EQ(Row0(), Pad(row0));
    EXPECT_EQ(Row1(), Pad(row1));
    Key(Buttons::ENTER);
  }
  // The message of both rows, dismissed onto the main screen.
  void Dismissed(std::string const& row0, std::string const& row1) {
    EnterOn(row0, row1);
    EXPECT_TRUE(OnMain()) << Row0() << "|" << Row1();
  }
  // Whether a menu screen shows the entry (the first cell of row 1 may show
  // the cursor).
  bool Showing(std::string const& entry) const { return Row1().substr(1) == Pad(entry).substr(1); }
  // A long wheel turn to a menu's first entry, then DOWN to the entry.
  void WalkTo(std::string const& entry) {
    Send(MorvuEvent(MorvuEvent::kWheel, 0, 0, static_cast<uint32_t>(-2000)));
    for (int i = 0; i < 40 && !Showing(entry); i++) Key(Buttons::DOWN);
    ASSERT_EQ(Row1().substr(1), Pad(entry).substr(1)) << "no entry " << entry;
  }
  // From the main screen through the menus to the last entry of the path,
  // each entry chosen.
  void Choose(std::vector<std::string> const& path) {
    ASSERT_TRUE(OnMain());
    Key(Buttons::MENUPREV);
    for (std::string const& step : path) {
      WalkTo(step);
      if (HasFatalFailure()) return;
      Key(Buttons::ENTER);
    }
  }
  size_t NoteCount() {
    std::lock_guard<std::mutex> hold(Probe::NotesLock());
    return notes.size();
  }
  std::vector<std::string> TakeNotes() {
    std::vector<std::string> all;
    std::lock_guard<std::mutex> hold(Probe::NotesLock());
    all.swap(notes);
    return all;
  }

  DialogManager* manager = nullptr;
  std::vector<std::string> notes;
};

}  // namespace dialogtest
