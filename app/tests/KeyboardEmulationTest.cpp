// The computer keyboard as a KP-4 remote: keys typed on the terminal (or
// sent by the window) arrive at the dialogs as the remote's buttons, through
// the dialog manager's queue; the record-safe lock, the machine-link roles
// and the Pause-key recognition decide what is sent where.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "app/DesktopWindowConsole.h"
#include "app/KeyboardEmulation.h"
#include "app/LcdCopy.h"
#include "app/PanelLamps.h"
#include "tests/support/LinkDoubles.h"
#include "dialog/frame/Buttons.h"
#include "dialog/tests/DialogFixture.h"
#include "platform/app/Message.h"
#include "platform/gui/GuiDefs.h"
#include "platform/gui/Keys.h"
#include "rembus/RemoteBusReceiver.h"

namespace keyboard_emulation_test {
using namespace platform::gui;
using Notes = std::vector<std::string>;

namespace {

testsupport::AtEachTestEnd const restoreKeyboard([] {
  KP4_InstallLinkHooks(nullptr);
  REMBUS_remoteConnected = 0;
});

class KeyboardTest : public dialogtest::DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    probe = Open("KEYS");
    TakeNotes();
  }
  // A key of the window: press and release, each handled on this thread.
  bool Press(int32_t key) {
    bool const handled = EmulateKP4Key(MorvuEvent::kPress, key);
    Settle();
    return handled;
  }
  bool Release(int32_t key) {
    bool const handled = EmulateKP4Key(MorvuEvent::kRelease, key);
    Settle();
    return handled;
  }
  dialogtest::Probe* probe = nullptr;
};

}  // namespace

// The table against the buttons its keys are meant to give.
TEST(KeyTableTest, KeysGiveTheirButtons) {
  struct Case {
    int32_t key;
    uint32_t button;
  } const cases[] = {
      {kEscape, Buttons::MENUPREV},
      {kF1, 1},
      {kF12, 12},
      {kA, Buttons::LETTER_A},
      {kZ, Buttons::LETTER_Z},
      {kQ, 135},
      {kM, 131},
      {kPad0, Buttons::DIGIT0},
      {kPad9, 118},
      {kSpace, Buttons::PLAY},
      {kRightControl, Buttons::RECORD},
      {kRightOption, Buttons::STOP},
      {kLeftControl, Buttons::REWIND},
      {kLeftOption, Buttons::FASTFWD},
      {kUp, Buttons::UP},
      {kDown, Buttons::DOWN},
      {kLeft, Buttons::LEFT},
      {kRight, Buttons::RIGHT},
      {kEnter, Buttons::ENTER},
      {kPadEnter, Buttons::ENTER},
      {kBackslash, Buttons::CANCEL},
      {kRightShift, Buttons::SHIFT},
      {kPageUp, 86},    // MARK IN
      {kPageDown, 87},  // MARK OUT
      {kPrintScreen, Buttons::RECSAFE},
      {kSysRq, Buttons::RECSAFE},
      {kPause, 65},  // AUTO INPUT
      {kBackspace, Buttons::BACKSPACE},
      {kLeftAlt, 0},
      {kRightAlt, 0},
  };
  for (Case const& c : cases) EXPECT_EQ(KeyToButtonTable[c.key], c.button) << "key " << c.key;
  EXPECT_EQ(KeyToButtonTable[0], 0u);
}

TEST_F(KeyboardTest, TypedKeysReachTheDialogAsRemoteButtons) {
  HeadlessConsole console(-1, nullptr);
  std::string const typed = "a7\x1b[A\r";
  console.Feed(typed.data(), typed.size());
  Settle();
  EXPECT_EQ(TakeNotes(),
            (Notes{"KEYS: press 119", "KEYS: release 119", "KEYS: press 116", "KEYS: release 116",
                   "KEYS: press 62", "KEYS: release 62", "KEYS: press 99", "KEYS: release 99"}));
  // A lone Escape waits for the pulse (it may begin a sequence), then is MENU/PREV.
  console.Feed("\x1b", 1);
  Settle();
  EXPECT_TRUE(TakeNotes().empty());
  console.Pulse();  // the pulse of the byte: a sequence may still follow
  console.Pulse();
  Settle();
  // MENU/PREV: the dialog goes back (here: is closed) on the press.
  Notes const notes = TakeNotes();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "KEYS: press 97");
}

// In a window a letter typed with the left Shift (TRACK SHIFT) held is a
// capital: SHIFT tapped before it; without Shift, the letter alone.
TEST_F(KeyboardTest, ALetterWithTheLeftShiftIsTypedAsACapital) {
  uint32_t const trackShift = KeyToButtonTable[kLeftShift];
  EmulateKP4Key(MorvuEvent::kPress, kLeftShift);
  EmulateKP4Key(MorvuEvent::kPress, kA);
  EmulateKP4Key(MorvuEvent::kRelease, kA);
  EmulateKP4Key(MorvuEvent::kRelease, kLeftShift);
  EmulateKP4Key(MorvuEvent::kPress, kA);
  EmulateKP4Key(MorvuEvent::kRelease, kA);
  Settle();
  std::string const ts = std::to_string(trackShift);
  EXPECT_EQ(TakeNotes(), (Notes{"KEYS: press " + ts, "KEYS: press 103", "KEYS: release 103",
                                "KEYS: press 119", "KEYS: release 119", "KEYS: release " + ts,
                                "KEYS: press 119", "KEYS: release 119"}));
}

TEST_F(KeyboardTest, KeysWithoutAButtonAreNotHandled) {
  EXPECT_FALSE(Press(kLeftAlt));
  EXPECT_FALSE(Press(0));
  EXPECT_FALSE(Press(106));
  EXPECT_FALSE(EmulateKP4Key(3, kF1));
  BMessage other(B_PULSE);
  other.AddInt32("key", kF1);
  EXPECT_FALSE(M_EmulateKP4Key(&other));
  Settle();
  EXPECT_TRUE(TakeNotes().empty());
  BMessage down(B_UNMAPPED_KEY_DOWN);
  down.AddInt32("key", kF1);
  EXPECT_TRUE(M_EmulateKP4Key(&down));
  Settle();
  EXPECT_EQ(TakeNotes(), (Notes{"KEYS: press 1"}));
  Release(kF1);
}

TEST_F(KeyboardTest, RecordSafeLocksTheDesktopWhileRecording) {
  recorder->Mount();
  controller->TrackArm(0);
  controller->Record(controltest::kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  controller->RecSafeFlag(1);
  TakeNotes();
  // TRACK 1 is swallowed (handled, nothing queued); STOP passes.
  EXPECT_TRUE(Press(kF1));
  EXPECT_TRUE(Release(kF1));
  EXPECT_TRUE(Press(kRightOption));
  EXPECT_EQ(TakeNotes(), (Notes{"KEYS: press 52"}));
  // Back to recording: with a remote on the bus, every desktop press is swallowed.
  Release(kRightOption);
  StopWhileTimeRuns();
  controller->Record(controltest::kNow);
  ASSERT_EQ(controller->State(), Controller::kRecording);
  REMBUS_remoteConnected = 1;
  TakeNotes();
  EXPECT_TRUE(Press(kRightOption));
  EXPECT_TRUE(TakeNotes().empty());
  REMBUS_remoteConnected = 0;
  StopWhileTimeRuns();
}

TEST_F(KeyboardTest, LinkSlaveAnswersAndMasterSendsOn) {
  controltest::FakeLink link;
  ControllerLink::Install(&link);
  // The fixture's tear-down still draws the LCD through the link.
  struct Uninstall {
    ~Uninstall() { ControllerLink::Install(nullptr); }
  } const uninstall;
  link.slave = true;
  EXPECT_TRUE(Press(kUp));      // UP: LINK YES
  EXPECT_TRUE(Press(kPageUp));  // MARK IN: nothing a slave does, sent as NULL
  EXPECT_TRUE(Press(kF1 + 1));
  EXPECT_EQ(TakeNotes(), (Notes{"KEYS: press 172", "KEYS: press 0", "KEYS: press 2"}));
  Release(kF1 + 1);
  TakeNotes();

  link.slave = false;
  link.master = true;
  static std::vector<std::pair<int, int>> sent;
  sent.clear();
  static bool unsoloed;
  unsoloed = true;
  static KP4LinkHooks const hooks{
      [] { return unsoloed; },
      [](uint8_t type, uint16_t button) { sent.emplace_back(type, button); }};
  KP4_InstallLinkHooks(&hooks);
  EXPECT_TRUE(Press(kSpace));
  EXPECT_TRUE(Release(kSpace));
  EXPECT_TRUE(TakeNotes().empty());
  EXPECT_EQ(sent, (std::vector<std::pair<int, int>>{{1, 49}, {2, 49}}));
  // A master whose link is not in solo mode keeps its keys.
  unsoloed = false;
  EXPECT_TRUE(Press(kF1 + 2));
  EXPECT_EQ(TakeNotes(), (Notes{"KEYS: press 3"}));
  Release(kF1 + 2);
  EXPECT_EQ(sent.size(), 2u);
}

// The window's dispatch in front of the LCD copy.
TEST(KeyDispatcherTest, PauseIsLeftControlThenNumLock) {
  std::vector<std::pair<uint32, int32>> delivered;
  KeyDispatcher d(
      [](BMessage* m, void* c) {
        int32 key = 0;
        m->FindInt32("key", &key);
        static_cast<std::vector<std::pair<uint32, int32>>*>(c)->emplace_back(m->what, key);
      },
      &delivered);
  auto key = [](uint32 what, int32 k) {
    BMessage m(what);
    m.AddInt32("key", k);
    return m;
  };

  // Left Control alone: held, delivered unchanged on the second pulse.
  BMessage ctrl = key(B_KEY_DOWN, kLeftControl);
  EXPECT_TRUE(d.Dispatch(&ctrl));
  d.Pulse();
  EXPECT_TRUE(delivered.empty());
  d.Pulse();
  EXPECT_EQ(delivered, (std::vector<std::pair<uint32, int32>>{{B_KEY_DOWN, kLeftControl}}));
  EXPECT_FALSE(d.Hunting());
  delivered.clear();

  // Left Control, then Num Lock within the two pulses: one Pause key.
  BMessage ctrl2 = key(B_KEY_DOWN, kLeftControl);
  EXPECT_TRUE(d.Dispatch(&ctrl2));
  d.Pulse();
  BMessage num = key(B_KEY_DOWN, kNumLock);
  EXPECT_FALSE(d.Dispatch(&num));
  int32 k = 0;
  num.FindInt32("key", &k);
  EXPECT_EQ(k, kPause);
  EXPECT_EQ(KeyToButtonTable[k], 65u);  // AUTO INPUT
  d.Pulse();
  d.Pulse();
  EXPECT_TRUE(delivered.empty());

  // A second Left Control while one is held sends the first on at once.
  BMessage c1 = key(B_KEY_DOWN, kLeftControl), c2 = key(B_KEY_UP, kLeftControl);
  d.Dispatch(&c1);
  d.Dispatch(&c2);
  EXPECT_EQ(delivered, (std::vector<std::pair<uint32, int32>>{{B_KEY_DOWN, kLeftControl}}));
  d.Pulse();
  d.Pulse();
  EXPECT_EQ(delivered.size(), 2u);
  delivered.clear();

  // Print Screen goes on as 105; Num Lock alone, Scroll Lock and Caps Lock
  // go straight to the LCD copy; other keys are dispatched normally.
  BMessage print = key(B_KEY_UP, kPrintScreen);
  EXPECT_FALSE(d.Dispatch(&print));
  print.FindInt32("key", &k);
  EXPECT_EQ(k, 105);
  for (int32 straight : {int32(kNumLock), int32(kScrollLock), int32(kCapsLock)}) {
    BMessage m = key(B_UNMAPPED_KEY_DOWN, straight);
    EXPECT_TRUE(d.Dispatch(&m));
  }
  BMessage a = key(B_KEY_DOWN, kA);
  EXPECT_FALSE(d.Dispatch(&a));
  BMessage pulse = key(B_PULSE, kLeftControl);
  EXPECT_FALSE(d.Dispatch(&pulse));
  EXPECT_EQ(delivered.size(), 3u);
}

// The LCD on the terminal: printed when its text changes, not when only
// the cursor blinks, through the real console thread reading a pipe.
TEST_F(KeyboardTest, ConsoleThreadPrintsTheLcdAndTakesKeysFromItsInput) {
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  ASSERT_NE(out, nullptr);
  HeadlessConsole console(in[0], out);
  theDisplay->Lcd()->Clear();
  theDisplay->Lcd()->WriteString(0, 0, "HELLO", 1);
  ASSERT_TRUE(console.Start());
  ASSERT_EQ(write(in[1], "\x1b[B", 3), 3);
  close(in[1]);  // the end of input does not end the console
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  Notes notes;
  while (notes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
    Settle();
    for (auto const& n : TakeNotes()) notes.push_back(n);
    std::this_thread::yield();
  }
  EXPECT_EQ(notes, (Notes{"KEYS: press 63", "KEYS: release 63"}));
  console.Stop();
  std::fflush(out);
  std::string const printed(text, size);
  EXPECT_EQ(printed, LcdTerminalCopy::FormatLine("HELLO           ", "                ") + "  " +
                         PanelLampLine(MorvuDesktop_PanelView()) + "\n");
  fclose(out);
  free(text);
  close(in[0]);
}

TEST_F(KeyboardTest, TerminalCopyPrintsChangesOnlyAndNotTooOften) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  LcdTerminalCopy copy(out);
  LCD* lcd = theDisplay->Lcd();
  std::string const lamps = "  " + PanelLampLine(MorvuDesktop_PanelView()) + "\n";
  auto const t0 = LcdTerminalCopy::Clock::now();
  lcd->Clear();
  lcd->WriteString(0, 0, "MAIN", 1);
  EXPECT_TRUE(copy.Poll(t0));
  EXPECT_FALSE(copy.Poll(t0 + std::chrono::seconds(1)));
  // The cursor's block comes and goes: no new print, and the text shows
  // the character under it.
  lcd->CursorX(1);
  lcd->CursorY(0);
  lcd->CursorFlag(1, 1);
  EXPECT_FALSE(copy.Poll(t0 + std::chrono::seconds(2)));
  lcd->CursorFlag(0, 0);
  // A change soon after a print waits for its interval.
  lcd->WriteString(0, 1, "NEXT", 1);
  auto const t3 = t0 + std::chrono::seconds(3);
  EXPECT_TRUE(copy.Poll(t3));
  lcd->WriteString(0, 1, "LAST", 1);
  EXPECT_FALSE(copy.Poll(t3 + LcdTerminalCopy::kPrintInterval / 2));
  EXPECT_TRUE(copy.Poll(t3 + LcdTerminalCopy::kPrintInterval));
  std::fflush(out);
  std::string const printed(text, size);
  // One line a picture.
  EXPECT_EQ(printed, "|MAIN            |                |" + lamps +
                         "|MAIN            |NEXT            |" + lamps +
                         "|MAIN            |LAST            |" + lamps);
  fclose(out);
  free(text);
  // Characters a terminal cannot show.
  char const line0[17] = "A\x01             Z";
  EXPECT_EQ(LcdTerminalCopy::Format(line0, ""),
            "+----------------+\n|A?             Z|\n|                |\n+----------------+\n");
}

// On a terminal the picture is drawn from the top of the screen, in place,
// every change at once; the cursor's cell in reverse video.
TEST_F(KeyboardTest, TerminalCopyRedrawsInPlaceOnATerminal) {
  char* text = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&text, &size);
  LcdTerminalCopy copy(out, true);
  LCD* lcd = theDisplay->Lcd();
  lcd->Clear();
  lcd->WriteString(0, 0, "ABC", 1);
  lcd->CursorX(1);
  lcd->CursorY(0);
  lcd->CursorFlag(1, 1);
  auto const t0 = LcdTerminalCopy::Clock::now();
  EXPECT_TRUE(copy.Poll(t0));
  lcd->WriteString(0, 1, "X", 1);
  EXPECT_TRUE(copy.Poll(t0));
  copy.Finish();
  std::fflush(out);
  std::string const printed(text, size);
  fclose(out);
  free(text);
  std::string const lamps = PanelLampLine(MorvuDesktop_PanelView());
  std::string const frame = "+----------------+\x1b[K\n";
  std::string const first = "\x1b[?25l\x1b[H\x1b[2J" + frame +
                            "|A\x1b[7mB\x1b[27mC             |\x1b[K\n" +
                            "|                |\x1b[K\n" + frame + lamps + "\x1b[K\n\x1b[J";
  std::string const second = "\x1b[H" + frame + "|A\x1b[7mB\x1b[27mC             |\x1b[K\n" +
                             "|X               |\x1b[K\n" + frame + lamps + "\x1b[K\n\x1b[J";
  EXPECT_EQ(printed, first + second + "\x1b[?25h");
}

// What a terminal cannot do, it types in order: Control letters for the
// transport, the prefix Ctrl-X and Alt for the second layer, Shift+F1 for
// TRACK 13, and held keys (RECORD, anything after Ctrl-K) let go after the
// next key or, alone, after their pulses.
TEST_F(KeyboardTest, TheTerminalTypesEveryButtonAndHoldsKeysForChords) {
  HeadlessConsole console(-1, nullptr);
  struct Case {
    std::string typed;
    Notes notes;
  } const cases[] = {
      {"\x13", {"KEYS: press 52", "KEYS: release 52"}},
      {"\x12 ", {"KEYS: press 51", "KEYS: press 49", "KEYS: release 49", "KEYS: release 51"}},
      {"\x18"
       "4\x18r",
       {"KEYS: press 81", "KEYS: release 81", "KEYS: press 51"}},
      {"\x1bs", {"KEYS: press 52", "KEYS: release 52", "KEYS: release 51"}},
      {"\x1b[1;2P\x1b[24;3~",
       {"KEYS: press 13", "KEYS: release 13", "KEYS: press 24", "KEYS: release 24"}},
      {"\x0b\x02 ", {"KEYS: press 53", "KEYS: press 49", "KEYS: release 49", "KEYS: release 53"}},
      // A capital is SHIFT (latched for the next key) and the letter.
      {"A", {"KEYS: press 103", "KEYS: release 103", "KEYS: press 119", "KEYS: release 119"}},
      // Keys without a button on either layer are dropped.
      {"\x18\x1b[A", {}},
  };
  for (Case const& c : cases) {
    console.Feed(c.typed.data(), c.typed.size());
    Settle();
    EXPECT_EQ(TakeNotes(), c.notes) << c.typed;
  }
  // A key held with nothing after it goes after its pulses.
  console.Feed("\x0b\x18t", 3);
  Settle();
  EXPECT_EQ(TakeNotes(), Notes{"KEYS: press 84"});
  for (int i = 0; i < HeadlessConsole::kHoldPulses - 1; i++) console.Pulse();
  Settle();
  EXPECT_TRUE(TakeNotes().empty());
  console.Pulse();
  Settle();
  EXPECT_EQ(TakeNotes(), Notes{"KEYS: release 84"});
  // Escape just before a key of the first layer only is both keys: first
  // MENU/PREV (which closes the probe's dialog).
  console.Feed("\x1bz", 2);
  Settle();
  Notes const notes = TakeNotes();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "KEYS: press 97");
}

// The window's second layer: a key pressed with Alt gives its button, and
// its release that button's even when Alt went first.
TEST(SecondLayerTest, ButtonsTheKeyTableLeavesWithoutAKey) {
  struct Case {
    int32_t key;
    uint32_t button;
  } const cases[] = {
      {kR, Buttons::RECORD},
      {kS, Buttons::STOP},
      {kB, Buttons::REWIND},
      {kF, Buttons::FASTFWD},
      {kI, 106},
      {kO, 104},
      {kG, 105},
      {kF1, 13},
      {kF12, 24},
      {kDigit0, 109},
      {kDigit1, 110},
      {kPad1, 78},
      {kPad0, 92},
      {kMinus, 147},
      {kPeriod, 66},
      {kA, 0},
      {kQ, 0},
      {kSpace, 0},
  };
  for (Case const& c : cases) EXPECT_EQ(SecondLayerButton(c.key), c.button) << "key " << c.key;
}

}  // namespace keyboard_emulation_test
