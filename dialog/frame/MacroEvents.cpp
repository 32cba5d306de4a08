// A macro and its events: recording the keys and texts, replaying them into
// the screens, and storing them in a macro file.
#include "dialog/frame/EventRecorders.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "RTXDebug.h"
#include "RTXSystem.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "file/filelib/records/FileStream.h"

namespace {

// Longest button name or text a macro file may hold; a larger size is a
// damaged file.
constexpr unsigned long kMaxStored = 1024;

constexpr unsigned kZoomIn = 420;
constexpr unsigned kZoomOut = 421;

// Returns a copy, so that a caller can compare the screen before and after a key. No manager or no
// text gives an empty string.
std::string Current() {
  char const* text = theDialogManager != nullptr ? theDialogManager->WhereAreWe() : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

// Compares at most kTextCompare characters, so a difference beyond that length still counts as a
// match. A null text matches nothing, not even an empty screen.
bool Same(std::string const& a, char const* b) {
  return b != nullptr && std::strncmp(a.c_str(), b, MacroEvent::kTextCompare) == 0;
}

// Without a newline, find returns npos and substr yields the whole text.
std::string FirstLine(std::string const& text) { return text.substr(0, text.find('\n')); }

// A failure told on the debug output: 1 to the caller.
int Failed(char const* message) {
  Printf("%s", message);
  return 1;
}

// The null test on CurDialog keeps two null dialogs from comparing equal and passing for the main
// screen.
bool AtMainDialog() {
  return theDialogManager != nullptr && theDialogManager->CurDialog() != nullptr &&
         theDialogManager->CurDialog() == theDialogManager->MainDialog();
}

}  // namespace

// ---- events ----------------------------------------------------------------------------

MacroEvent::MacroEvent(unsigned b, int t, long long when) : button(b), type(t), time(when) {}

// The event owns its own copy of the text, terminator included, and takes its type from what the
// text contains. A null text is stored as an empty one.
MacroEvent::MacroEvent(char const* s, long long when) : time(when) {
  if (s == nullptr) s = "";
  size_t const n = std::strlen(s);
  text = new char[n + 1];
  std::memcpy(text, s, n + 1);
  type = StringType(text);
}

// Only warns about links that are still set; the neighbours would keep pointing at the freed
// event. Macro::Unlink clears both links, so it has to come before the delete.
MacroEvent::~MacroEvent() {
  if (previous != nullptr) Printf("Warning! MacroEvent deleted without deleting previous link!");
  if (next != nullptr) Printf("Warning! MacroEvent deleted without deleting next link!");
  delete[] text;
}

// The first match wins, so the order matters. "TrackMask:" holds a colon and would count as a time
// if the text also had a point, hence its test comes first. A text such as "120.5 BPM  4/4" has a
// point but no colon, passes the time test and becomes kTempo. Whatever matches nothing is a menu
// text.
int MacroEvent::StringType(char const* s) {
  if (s == nullptr) return kMenu;
  if (std::strstr(s, "TrackMask:") != nullptr) return kTrackMask;
  if (std::strchr(s, ':') != nullptr && std::strchr(s, '.') != nullptr) return kTime;
  if (std::strstr(s, " BPM  ") != nullptr) return kTempo;
  if (std::strstr(s, "Frames-") != nullptr) return kFrames;
  if (std::strstr(s, "\n  COPY ID:") != nullptr) return kCopyDisk;
  if (std::strstr(s, "\nAUDIO OUT:") != nullptr) return kAudioLevel;
  if (std::strstr(s, "\nBUF:") != nullptr) return kConfigureDebug;
  if (std::strstr(s, "\nARM TK:") != nullptr) return kRecordMode;
  return kMenu;
}

// Replays one event and returns 0 on success. Presses and releases go to the queue as they were
// recorded, while a text event drives the screen until it shows or has been given that text. An
// unknown type does nothing and counts as success.
int MacroEvent::Process() {
  int status = 0;
  switch (type) {
    case kPress: status = SendButtonPress(static_cast<int>(button)); break;
    case kRelease: status = SendButtonRelease(static_cast<int>(button)); break;
    case kMenu: status = SearchMenu(); break;
    case kTime: status = EnterTime(); break;
    case kTempo: status = EnterMIDITempoMap(); break;
    case kCopyDisk: status = EnterCopyDisk(); break;
    case kAudioLevel: status = EnterAudioLevel(); break;
    case kConfigureDebug: status = EnterConfigureDebug(); break;
    case kRecordMode: status = EnterRecordMode(); break;
    case kFrames: status = EnterFrames(); break;
    case kTrackMask: status = ArmTracks(); break;
    default: break;
  }
  if (button == kZoomIn || button == kZoomOut) RTXTask::Sleep(10);
  return status;
}

namespace {

// Waits for room in the dialog manager's queues, at most 10 rounds.
bool RoomForKey(int button, char const* jammed) {
  for (int waits = 0; theDialogManager != nullptr && theDialogManager->QueueFull() != 0; waits++) {
    // By now ten sleeps have passed with the queue still full. The jammed text is used as a format
    // and must hold exactly one %s, for the button's name.
    if (waits == 10) {
      Printf(jammed, Buttons::Name(static_cast<unsigned>(button)));
      return false;
    }
    Printf("MacroManager waiting for DialogManager queue to open up\n");
    RTXTask::Sleep(5);
  }
  // With no manager the loop ends at once and this returns false, so a true result also tells the
  // caller that Queue may use theDialogManager.
  return theDialogManager != nullptr;
}

// Turns the manager's 1 for success into the 0 used here, and any other result into 1. Call it
// only after RoomForKey has returned true, because it uses the manager without a test.
int Queue(uint32_t type, int button) {
  return theDialogManager->QueueEvent(MorvuEvent(type, static_cast<uint32_t>(button)), 0) == 1 ? 0
                                                                                               : 1;
}

}  // namespace

int MacroEvent::SendButtonPress(int b) {
  if (!RoomForKey(b, "%s press jammed... aborting button press!\n")) return 1;
  int const status = Queue(MorvuEvent::kPress, b);
  // Gives other tasks a turn at the key before the caller goes on, since many callers read the
  // screen right after it.
  RTXTask::Sleep(1);
  return status;
}

int MacroEvent::SendButtonRelease(int b) {
  if (!RoomForKey(b, "%s release jammed... aborting button release!\n")) return 1;
  int const status = Queue(MorvuEvent::kRelease, b);
  RTXTask::Sleep(1);
  return status;
}

// The release is sent only if the press was queued. The entry methods below build on this and stop
// at the first nonzero status.
int MacroEvent::PressKey(int b) {
  int const status = SendButtonPress(b);
  return status != 0 ? status : SendButtonRelease(b);
}

// ButtonValue looks keys up by name, so the character is made into a string of one letter.
int MacroEvent::TypeChar(char c) {
  char const name[2] = {c, '\0'};
  return PressKey(static_cast<int>(Buttons::ButtonValue(name)));
}

int MacroEvent::EnterString(char const* s) {
  int status = 0;
  for (; s != nullptr && *s != '\0' && status == 0; s++) {
    char const name[2] = {*s, '\0'};
    unsigned const code = Buttons::ButtonValue(name);
    // A character that has no key is skipped and does not fail the whole text. A null string sends
    // nothing and returns 0.
    if (code != 0) status = PressKey(static_cast<int>(code));
  }
  return status;
}

// Presses UP until the text is found, the screen stops changing, it is back where it began or a
// key fails; then does the same with DOWN from wherever UP ended. In a menu A, B, C that stands at
// B, a search for C goes up to A, sees A again and turns, then passes B and reaches C.
int MacroEvent::SearchMenu() {
  if (theDialogManager == nullptr || theDialogManager->WhereAreWe() == nullptr) return 1;
  int failed = 0;
  for (unsigned key : {static_cast<unsigned>(Buttons::UP), static_cast<unsigned>(Buttons::DOWN)}) {
    std::string const start = Current();
    std::string previous;
    for (int steps = 0;; steps++) {
      std::string const now = Current();
      // The two tests on steps skip the first round, in which now always equals start and would
      // end the search before a key was sent.
      if (Same(now, text) || (steps > 0 && now == previous) || (steps > 0 && now == start) ||
          failed != 0)
        break;
      failed = PressKey(static_cast<int>(key));
      if (key == Buttons::DOWN) RTXTask::Sleep(10);
      previous = now;
    }
    // Reads the screen afresh, as the loop can also have ended on a repeat or a failed key. After
    // a failed key the DOWN pass breaks off in its first round, so no more keys are sent.
    if (Same(Current(), text)) return 0;
  }
  Printf("MacroEvent::SearchMenu:Did not find *%s*\n", text != nullptr ? text : "");
  Printf("MacroEvent::SearchMenu:Found *%s* instead\n", Current().c_str());
  return 1;
}

// Moves the cursor with four RIGHT and one LEFT, then types the digits of the text. A point
// becomes RIGHT and everything else is skipped, so "01:02:03.04" types 010203, presses RIGHT and
// types 04.
int MacroEvent::EnterTime() {
  int status = 0;
  for (int i = 0; i < 4 && status == 0; i++) status = PressKey(Buttons::RIGHT);
  if (status == 0) status = PressKey(Buttons::LEFT);
  for (char const* p = text; status == 0 && p != nullptr && *p != '\0'; p++) {
    if (*p >= '0' && *p <= '9')
      status = TypeChar(*p);
    else if (*p == '.')
      status = PressKey(Buttons::RIGHT);
  }
  if (status != 0) Printf("MacroEvent::EnterTime:Enter Time failed!\n");
  return status;
}

int MacroEvent::EnterMIDITempoMap() {
  int status = PressKey(Buttons::LEFT);
  if (status == 0) status = PressKey(Buttons::LEFT);
  char const* p = text;
  for (; status == 0 && *p != '\0' && *p != '.'; p++) status = TypeChar(*p);
  if (status == 0 && *p == '.' && p[1] != '\0') {
    status = TypeChar(p[1]);
    p += 2;
  }
  if (status == 0) status = PressKey(Buttons::RIGHT);
  while (*p != '\0' && (*p < '0' || *p > '9')) p++;
  for (; status == 0 && *p != '\0' && *p != '/'; p++) status = TypeChar(*p);
  if (status == 0) status = PressKey(Buttons::RIGHT);
  if (status == 0) status = SearchMenu();
  if (status != 0) Printf("MacroEvent::EnterMIDITempoMap:Enter MIDITempoMap failed!\n");
  return status;
}

// Uses the first two colons of the text, one for each line, and types the characters two and four
// places after each: ": 3 5" gives 3 and 5. The second line takes one more RIGHT to reach.
int MacroEvent::EnterCopyDisk() {
  int status = 0;
  for (int i = 0; i < 5 && status == 0; i++) status = PressKey(Buttons::LEFT);
  char const* colon = std::strchr(text, ':');
  for (int line = 0; line < 2 && status == 0 && colon != nullptr; line++) {
    if (line == 1) status = PressKey(Buttons::RIGHT);
    if (status == 0) status = PressKey(Buttons::RIGHT);
    // The length counts from the colon itself, so left > 2 means that colon[2] lies before the
    // terminator, and left > 4 the same for colon[4].
    size_t const left = std::strlen(colon);
    if (status == 0 && left > 2) status = TypeChar(colon[2]);
    if (status == 0) status = PressKey(Buttons::RIGHT);
    if (status == 0 && left > 4) status = TypeChar(colon[4]);
    colon = std::strchr(colon + 1, ':');
  }
  return status;
}

// Chooses the first line with UP and DOWN, then moves RIGHT and lets SearchMenu bring up the rest.
// Both the recorded text and the present screen must contain the mark, so that the keys are not
// sent into some other screen. The LEFT key has already gone out when these tests are made.
int MacroEvent::EnterTwoLineChoice(char const* mark, char const* badText, char const* badMenu) {
  int status = PressKey(Buttons::LEFT);
  if (status != 0) return status;
  if (std::strstr(text, mark) == nullptr) {
    Printf("%s", badText);
    return 1;
  }
  if (Current().find(mark) == std::string::npos) {
    Printf("%s", badMenu);
    return 1;
  }
  std::string const wanted = FirstLine(text);
  // UP is pressed until the first line stops changing. That is the top of the list, so the pass
  // below has to search in one direction only.
  for (std::string before = FirstLine(Current()); status == 0;) {
    status = PressKey(Buttons::UP);
    std::string const now = FirstLine(Current());
    if (now == before) break;
    before = now;
  }
  // Reaching the bottom without the wanted line is not an error here; SearchMenu compares the
  // whole text afterwards and gives the result.
  for (std::string before = FirstLine(Current()); status == 0 && before != wanted;) {
    status = PressKey(Buttons::DOWN);
    std::string const now = FirstLine(Current());
    if (now == before) break;
    before = now;
  }
  if (status == 0) status = PressKey(Buttons::RIGHT);
  if (status == 0) status = SearchMenu();
  return status;
}

int MacroEvent::EnterAudioLevel() {
  return EnterTwoLineChoice(
      "\nAUDIO OUT:", "MacroEvent::EnterAudioLevel:Improper AudioLevel MacroEvent string!\n",
      "MacroEvent::EnterAudioLevel:Improper menu for AudioLevel!\n");
}

int MacroEvent::EnterRecordMode() {
  return EnterTwoLineChoice(
      "\nARM TK:", "MacroEvent::EnterRecordMode:Improper RecordMode MacroEvent string!\n",
      "MacroEvent::EnterRecordMode:Improper menu for RecordMode!\n");
}

// The two characters after the first colon set the system value; which keys
// would reproduce the other three values is not known, so they stay.
int MacroEvent::EnterConfigureDebug() {
  int status = 0;
  for (int i = 0; i < 3 && status == 0; i++) status = PressKey(Buttons::LEFT);
  for (int i = 0; i < 2 && status == 0; i++) status = PressKey(Buttons::RIGHT);
  char const* colon = std::strchr(text, ':');
  // The test of colon[i] ends a short text at its terminator, and the loop then never reads past
  // it.
  for (int i = 1; i <= 2 && status == 0 && colon != nullptr && colon[i] != '\0'; i++)
    status = TypeChar(colon[i]);
  return status;
}

// Types what follows "Frames-", which is seven characters long: "Frames-+12.5" presses PLUS, 1, 2
// and 5. Points and spaces are skipped. Sending the keys is not enough for success: the screen
// must match the recorded text afterwards, or the result is nonzero even though every key went
// through.
int MacroEvent::EnterFrames() {
  if (std::strstr(text, "Frames-") == nullptr)
    return Failed("MacroManager::EnterFrames:Improper Frames MacroEvent string!\n");
  int status = PressKey(Buttons::UP);
  for (char const* p = std::strlen(text) > 7 ? text + 7 : ""; status == 0 && *p != '\0'; p++) {
    if (*p == '+')
      status = PressKey(Buttons::PLUS);
    else if (*p == '-')
      status = PressKey(Buttons::MINUS);
    else if (*p != '.' && *p != ' ')
      status = TypeChar(*p);
  }
  if (status == 0 && Same(Current(), text)) return 0;
  Printf("MacroManager::EnterFrames:Was unsuccessful! rc=%d\n", status);
  Printf("Found \"%s\" instead!\n", Current().c_str());
  return status != 0 ? status : 1;
}

// Compares the recorded mask with the one on the screen and sends a track key only where they
// differ. Each character carries six tracks in its low six bits, and at most eight characters, or
// 48 tracks, are handled. The screen is checked again at the end.
int MacroEvent::ArmTracks() {
  static constexpr char kPrefix[] = "TrackMask:";
  char const* recorded = std::strstr(text, kPrefix);
  if (recorded == nullptr) return Failed("MacroEvent::ArmTracks:Invalid StingItem!\n");
  // sizeof counts the terminator, so one less is the length of the prefix.
  recorded += sizeof kPrefix - 1;
  int status = PressKey(Buttons::RIGHT);
  std::string const now = Current();
  size_t const at = now.find(kPrefix);
  if (at == std::string::npos) return Failed("MacroEvent::ArmTracks:Not track arming menu item!\n");
  // This copy is taken before the first track key, so the comparison is not disturbed by the
  // changes those keys make on the screen.
  std::string const bits = now.substr(at + sizeof kPrefix - 1);
  for (int k = 0; k < 8 && status == 0 && recorded[k] != '\0' && k < static_cast<int>(bits.size());
       k++)
    for (int j = 0; j < 6 && status == 0; j++)
      if (((recorded[k] ^ bits[static_cast<size_t>(k)]) >> j & 1) != 0)
        status = PressKey(6 * k + j + 1);
  if (status == 0 && Same(Current(), text)) return 0;
  Printf("MacroManager::SearchMenu::Did not find *%s*\n", text);
  Printf("MacroManager::SearchMenu::Found *%s* instead\n", Current().c_str());
  return status != 0 ? status : 1;
}

// The order of the items is the file format, and Load reads them in the same order. The button is
// stored by its name and not its code, and Load turns the name back into a code.
int MacroEvent::Save(FileStream* s) const {
  char const* name = Buttons::Name(button);
  if (s->WriteHeader("MacroEvent") != 0)
    return Failed("MacroEvent::Save:Unsuccessful header write!\n");
  if (s->Write(static_cast<unsigned>(std::strlen(name) + 1), "ButtonNameSize") != 0)
    return Failed("MacroEvent::Save:Unsuccessful ButtonNameSize write!\n");
  if (s->Write(name, "ButtonName") != 0)
    return Failed("MacroEvent::Save:Unsuccessful ButtonName write!\n");
  if (s->Write(static_cast<int>(type), "EventType") != 0)
    return Failed("MacroEvent::Save:Unsuccessful EventType write!\n");
  // The time goes out as two 32-bit halves: 5000000000 becomes TimeLo 705032704 and TimeHi 1. The
  // unsigned copy makes the shift fill with zeros even for a negative time.
  unsigned long long const t = static_cast<unsigned long long>(time);
  if (s->Write(static_cast<unsigned>(t & 0xFFFFFFFFu), "TimeLo") != 0 ||
      s->Write(static_cast<unsigned>(t >> 32), "TimeHi") != 0) {
    Printf("MacroEvent::Save:Unsuccessful Time write!\n");
    return 1;
  }
  // Sizes include the terminator, so 0 means no text at all while an empty text has size 1.
  unsigned const size = text != nullptr ? static_cast<unsigned>(std::strlen(text) + 1) : 0;
  if (s->Write(size, "StringSize") != 0)
    return Failed("MacroEvent::Save:Unsuccessful StringSize write!\n");
  if (size != 0 && s->Write(text, "StringItem") != 0)
    return Failed("MacroEvent::Save:Unsuccessful StringItem write!\n");
  return 0;
}

// Fields are replaced as they are read, so a failure part of the way leaves the event half changed
// and the caller should discard it. The buffers sit in unique_ptr, which frees them on the early
// returns.
int MacroEvent::Load(FileStream* s) {
  if (s->ReadHeader("MacroEvent") != 0)
    return Failed("MacroEvent::Load:Unsuccessful header read!\n");
  unsigned size = 0;
  // Even an empty name takes one byte for its terminator. Refusing 0 also keeps size - 1 below
  // from wrapping round.
  if (s->Read(&size, "ButtonNameSize", 0u) != 0 || size == 0 || size > kMaxStored)
    return Failed("MacroEvent::Load:Unsuccessful ButtonNameSize read!\n");
  std::unique_ptr<char[]> name(new char[size]());
  if (s->Read(name.get(), static_cast<int>(size), "ButtonName", "") != 0)
    return Failed("MacroEvent::Load:Unsuccessful ButtonName read!\n");
  // Ends the name even if the stored bytes have no terminator.
  name[size - 1] = '\0';
  button = Buttons::ButtonValue(name.get());
  int t = 0;
  if (s->Read(&t, "EventType", 0) != 0)
    return Failed("MacroEvent::Load:Unsuccessful EventType read!\n");
  type = t;
  unsigned lo = 0, hi = 0;
  if (s->Read(&lo, "TimeLo", 0u) != 0 || s->Read(&hi, "TimeHi", 0u) != 0)
    return Failed("MacroEvent::Load:Unsuccessful Time read!\n");
  time = static_cast<long long>((static_cast<unsigned long long>(hi) << 32) | lo);
  // Here 0 is valid and means that the event has no text.
  if (s->Read(&size, "StringSize", 0u) != 0 || size > kMaxStored)
    return Failed("MacroEvent::Load:Unsuccessful StringSize read!\n");
  if (size != 0) {
    std::unique_ptr<char[]> item(new char[size]());
    if (s->Read(item.get(), static_cast<int>(size), "StringItem", "") != 0)
      return Failed("MacroEvent::Load:Unsuccessful StringItem read!\n");
    item[size - 1] = '\0';
    // The old text is freed only once the new one has been read in full, and release then hands
    // the buffer to the event, whose destructor deletes it.
    delete[] text;
    text = item.release();
  }
  return 0;
}

// ---- one macro ----------------------------------------------------------------------

void Macro::Append(MacroEvent* e) {
  e->PreviousMacroEvent(last);
  if (last != nullptr) last->NextMacroEvent(e);
  if (first == nullptr) first = e;
  last = e;
  count++;
}

// Closes the gap on both sides, moving first or last when e stands at an end. The event is not
// deleted but belongs to the caller, and its cleared links let the destructor run without a
// warning.
void Macro::Unlink(MacroEvent* e) {
  if (e->PreviousMacroEvent() != nullptr)
    e->PreviousMacroEvent()->NextMacroEvent(e->NextMacroEvent());
  else
    first = e->NextMacroEvent();
  if (e->NextMacroEvent() != nullptr)
    e->NextMacroEvent()->PreviousMacroEvent(e->PreviousMacroEvent());
  else
    last = e->PreviousMacroEvent();
  e->NextMacroEvent(nullptr);
  e->PreviousMacroEvent(nullptr);
  count--;
}

void Macro::PurgeMacro() {
  while (last != nullptr) {
    MacroEvent* e = last;
    Unlink(e);
    delete e;
  }
  count = 0;
}

// The last event is the key that closed the field's dialog; it stays, and
// the keys typed between the ENTER before it and it go.
void Macro::PurgeAllFromLastBUT_ENTER() {
  // The search starts before the last event, so a closing key that is itself ENTER is not taken
  // for the earlier one.
  MacroEvent* enter = last != nullptr ? last->PreviousMacroEvent() : nullptr;
  while (enter != nullptr && enter->Button() != Buttons::ENTER) enter = enter->PreviousMacroEvent();
  if (enter == nullptr) {
    Printf("Macro::PurgeAllFromLastBUT_ENTER:Did not find BUT_ENTER!\n");
    return;
  }
  // Of ENTER, 4, 2 and the closing key, the 4 and the 2 go. The loop ends when the two that stay
  // are neighbours.
  while (enter->NextMacroEvent() != last) {
    MacroEvent* e = enter->NextMacroEvent();
    Unlink(e);
    delete e;
  }
}

// While recording, a play-macro key stops the recording, other macro keys are left out and the
// rest are stored. CANCEL is left out as long as nothing is stored, so a macro does not begin with
// it. While not recording, only the macro keys have an effect here.
int Macro::ButtonPress(unsigned b) {
  int status = 0;
  if (recording.load() == 0) {
    if (Buttons::IsPlayMacro(b) && playing.load() == 0) {
      status = PlayMacro();
      if (status != 0) Printf("Macro::ButtonPress:Macro failed to play macro!\n");
    }
  } else if (Buttons::IsPlayMacro(b)) {
    StopRecordingMacro();
  } else if (!Buttons::IsMacro(b) && !(b == Buttons::CANCEL && count == 0)) {
    status = AddPress(b);
  }
  // Tested in both states, so the record key pressed during a recording starts over. It is skipped
  // when the step before it failed.
  if (status == 0 && Buttons::IsRecordMacro(b)) status = StartRecordingMacro();
  if (status != 0) Printf("Macro::ButtonPress:Button press failed!\n");
  return status;
}

int Macro::ButtonRelease(unsigned b) {
  if (recording.load() == 0) return Failed("Macro::ButtonRelease:Macro was not recording!\n");
  // The same filter as in ButtonPress, so that a release is not stored for a press that was left
  // out.
  if (Buttons::IsMacro(b) || (b == Buttons::CANCEL && count == 0)) return 0;
  int const status = AddRelease(b);
  if (status != 0) Printf("Macro::ButtonRelease:Macro failed to process button release!\n");
  return status;
}

int Macro::StringCommand(char const* s) {
  if (recording.load() == 0) return Failed("Macro::StringCommand:Macro was not recording!\n");
  int const status = AddStringCommand(s);
  if (status != 0) Printf("Macro::StringCommand:Macro failed to process string command!\n");
  return status;
}

int Macro::SendButton(int b) {
  if (!RoomForKey(b, "%s press/release jammed... aborting button press/release!\n")) return 1;
  int status = Queue(MorvuEvent::kPress, b);
  if (status == 0) status = Queue(MorvuEvent::kRelease, b);
  RTXTask::Sleep(2);
  return status;
}

// Two CANCEL keys lead back to the main screen, where replay begins too. The old macro is purged
// only after that screen has been confirmed, so a failed start keeps its events.
int Macro::StartRecordingMacro() {
  StopRecordingMacro();
  int status = SendButton(Buttons::CANCEL);
  if (status == 0) status = SendButton(Buttons::CANCEL);
  // Leaves time for the queued CANCEL keys to be handled before the current dialog is checked.
  RTXTask::Sleep(10);
  if (status != 0) {
    Printf(
        "Macro::StartRecordingMacro:Macro record BUT_CANCEL button presses did not process "
        "correctly... aborting macro play!\n");
    return status;
  }
  if (!AtMainDialog())
    return Failed("Macro::StartRecordingMacro:Not at root menu... aborting macro record!\n");
  PurgeMacro();
  // AddKey subtracts this, so event times count from the start of the recording.
  start = RTXSystem::Time();
  // Set last, when the CANCEL keys have been sent and the list is empty.
  recording.store(1);
  return 0;
}

int Macro::AddKey(unsigned b, int type, char const* caller) {
  auto* e = new (std::nothrow) MacroEvent(b, type, RTXSystem::Time() - start);
  if (e == nullptr) {
    Printf("Macro::%s:MacroEvent not created!!\n", caller);
    return 1;
  }
  Append(e);
  return 0;
}

int Macro::AddPress(unsigned b) { return AddKey(b, MacroEvent::kPress, "AddPress"); }

int Macro::AddRelease(unsigned b) { return AddKey(b, MacroEvent::kRelease, "AddRelease"); }

// Stores a screen text just before the latest key, with that key's time so that the times stay in
// order. It needs such a key and therefore fails on an empty macro.
int Macro::AddStringCommand(char const* s) {
  if (last == nullptr) return Failed("Macro::AddStringCommand:Not allowed as first MacroEvent!!\n");
  int const kind = MacroEvent::StringType(s);
  // For these kinds replay enters the value from the text, so the keys typed for it would enter it
  // twice and are purged. The range test depends on the order of the event type constants.
  if ((kind >= MacroEvent::kTime && kind <= MacroEvent::kRecordMode) ||
      kind == MacroEvent::kTrackMask)
    PurgeAllFromLastBUT_ENTER();
  if (last == nullptr) return 1;
  auto* e = new (std::nothrow) MacroEvent(s, last->When());
  if (e == nullptr) return 1;
  // Before the key that opened or closed the dialog: on replay the menu
  // entry is found first.
  MacroEvent* before = last;
  e->NextMacroEvent(before);
  e->PreviousMacroEvent(before->PreviousMacroEvent());
  if (before->PreviousMacroEvent() != nullptr)
    before->PreviousMacroEvent()->NextMacroEvent(e);
  else
    first = e;
  before->PreviousMacroEvent(e);
  count++;
  return 0;
}

// Returns to the main screen with two CANCEL keys, then processes the events in order and stops at
// the first that fails. The recorded times are not used for the pace; each event is followed by
// the same short sleep.
int Macro::PlayMacro() {
  int status = SendButton(Buttons::CANCEL);
  if (status == 0) status = SendButton(Buttons::CANCEL);
  if (status != 0) {
    Printf(
        "Macro::PlayMacro:MacroPlay BUT_CANCEL button press did not process correctly... "
        "aborting macro play!\n");
  } else if (!AtMainDialog()) {
    Printf("Macro::PlayMacro:Not at root menu... aborting macro play!\n");
    status = 1;
  } else {
    // Makes ButtonPress ignore the play-macro key until the replay is over; it is cleared again
    // below, whether the replay worked or not.
    playing.store(1);
    MacroEvent* e = first;
    for (int n = 0; n < count; n++) {
      if (e == nullptr) {
        Printf("Macro::PlayMacro:End of Macro encountered before expected!\n");
        status = 1;
        break;
      }
      status = e->Process();
      RTXTask::Sleepus(5000);
      if (status != 0) {
        Printf("Macro::PlayMacro:MacroEvent did not play correctly... aborting macro play!\n");
        break;
      }
      e = e->NextMacroEvent();
    }
  }
  if (status != 0) Printf("Macro::PlayMacro:Macro failed to play MacroEvent!\n");
  playing.store(0);
  return status;
}

int Macro::Save(FileStream* s) const {
  if (s->WriteHeader("Macro") != 0) return Failed("Macro::Save:Unsuccessful header write!\n");
  if (s->Write(static_cast<int>(count), "MacroEventCounter") != 0)
    return Failed("Macro::Save:Unsuccessful MacroEventCounter write!\n");
  int n = 0;
  // The count is written ahead of the events, because Load needs it to know how many to read. More
  // events than that would leave data the loader does not expect, so they are an error.
  for (MacroEvent const* e = first; e != nullptr; e = e->NextMacroEvent(), n++) {
    if (n >= count) return Failed("Macro::Save:End of Macro encountered before expected!\n");
    if (e->Save(s) != 0) {
      Printf("Macro::Save:Unsuccessful MacroEvent %d write!\n", n);
      return 1;
    }
  }
  return 0;
}

// Appends to the events already here and does not purge first. On failure those read so far stay
// in the list.
int Macro::Load(FileStream* s) {
  if (s->ReadHeader("Macro") != 0) return Failed("Macro::Load:Unsuccessful header read!\n");
  int events = 0;
  if (s->Read(&events, "MacroEventCounter", 0) != 0)
    return Failed("Macro::Load:Unsuccessful MacroEventCounter read!\n");
  for (int n = 0; n < events; n++) {
    auto* e = new (std::nothrow) MacroEvent;
    if (e == nullptr) {
      if (n == 0)
        Printf("Macro::Load:First MacroEvent was not created!\n");
      else
        Printf("Macro::Load:MacroEvent %d was not created!\n", n);
      return 1;
    }
    if (e->Load(s) != 0) {
      Printf("Macro::Load:MacroEvent %d did not load!\n", n);
      // The event has not been linked yet, so it can be deleted directly.
      delete e;
      return 1;
    }
    Append(e);
  }
  return 0;
}

// Takes over the events without copying them. Clearing the other macro keeps it from deleting what
// now belongs to this one. It must be a different macro, as the purge comes first.
void Macro::TakeEvents(Macro& from) {
  PurgeMacro();
  first = from.first;
  last = from.last;
  count = from.count;
  from.first = from.last = nullptr;
  from.count = 0;
}

void Macro::DumpMacro() const {
  for (MacroEvent const* e = first; e != nullptr; e = e->NextMacroEvent())
    Printf("%lld %p<%p>%p %s %d %s", e->When(), static_cast<void const*>(e->PreviousMacroEvent()),
           static_cast<void const*>(e), static_cast<void const*>(e->NextMacroEvent()),
           Buttons::Name(e->Button()), e->EventType(), e->String() != nullptr ? e->String() : "");
}
