// The macro recorder and the key log.
#include "dialog/frame/EventRecorders.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <string>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "control/inc/ControllerRecorders.h"
#include "control/inc/ProjectFiles.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "engine/QD6.h"
#include "file/filelib/records/FileStream.h"
#include "file/filelib/records/FileSystem.h"
#include "file/filelib/records/FileVolume.h"
#include "file/filelib/records/TextFileStream.h"

MacroManager* theMacroManager = nullptr;
KeylogManager* theKeylogManager = nullptr;

namespace {

// Texts travel to the recorders' tasks as copies of their own: the dialog
// that gave one can be gone before the copy is read.
constexpr uint32_t kOwnedText = 0x80000000u;

// Longest button name or text a macro file may hold; a larger size is a
// damaged file.
constexpr unsigned long kMaxStored = 1024;

constexpr unsigned kZoomIn = 420;
constexpr unsigned kZoomOut = 421;

// The key-log buffer is filled on its task and emptied on the controller's.
std::mutex keylogLock;

// What the controller's tick and files ask of the two managers.
class RecorderHooks : public ControllerRecorders {
 public:
  bool KeylogActive() const override {
    return theKeylogManager != nullptr && theKeylogManager->Active() != 0;
  }
  bool KeylogDirty() const override {
    return theKeylogManager != nullptr && theKeylogManager->Dirty() != 0;
  }
  bool MacrosDirty() const override {
    return theMacroManager != nullptr && theMacroManager->Dirty() != 0;
  }
  int ReadMacros(FileStream* stream) override {
    return theMacroManager != nullptr ? theMacroManager->LoadMacros(stream) : 0;
  }
  int WriteMacros(FileStream* stream) override {
    return theMacroManager != nullptr ? theMacroManager->SaveMacros(stream) : 0;
  }
  int StampKeylog(FileStream* stream) override {
    return theKeylogManager != nullptr ? theKeylogManager->TimeStampKeylog(stream) : 0;
  }
  int WriteKeylog(FileStream* stream) override {
    return theKeylogManager != nullptr ? theKeylogManager->AppendBuffer(stream) : 0;
  }
  void DisableKeylog() override {
    if (theKeylogManager != nullptr) theKeylogManager->Deactivate();
  }
};

RecorderHooks hooks;

void InstallHooks() { ControllerRecorders::Install(&hooks); }

// The macro lamps: recording wins over playing.
int MacroLampState() {
  if (theMacroManager == nullptr) return 0;
  return theMacroManager->IsMacroRecording() != 0 ? 2
         : theMacroManager->IsMacroPlaying() != 0 ? 1
                                                  : 0;
}
void RemoveHooks() {
  if (theMacroManager == nullptr && theKeylogManager == nullptr &&
      ControllerRecorders::Installed() == &hooks)
    ControllerRecorders::Install(nullptr);
}

std::string Current() {
  char const* text = theDialogManager != nullptr ? theDialogManager->WhereAreWe() : nullptr;
  return text != nullptr ? std::string(text) : std::string();
}

bool Same(std::string const& a, char const* b) {
  return b != nullptr && std::strncmp(a.c_str(), b, MacroEvent::kTextCompare) == 0;
}

std::string FirstLine(std::string const& text) { return text.substr(0, text.find('\n')); }

bool AtMainDialog() {
  return theDialogManager != nullptr && theDialogManager->CurDialog() != nullptr &&
         theDialogManager->CurDialog() == theDialogManager->MainDialog();
}

// A name becomes part of a path: only a plain file name is taken.
bool PlainName(char const* name) {
  return name != nullptr && name[0] != '\0' && std::strchr(name, '/') == nullptr &&
         std::strchr(name, '\\') == nullptr && std::strchr(name, ':') == nullptr &&
         std::strstr(name, "..") == nullptr;
}

// A volume of the file system, or the engine's system volume by its id.
FileVolume* VolumeOrSystem(int id) {
  FileVolume* volume = theFileSystem != nullptr ? theFileSystem->Volume(id) : nullptr;
  if (volume != nullptr) return volume;
  FileVolume* system = theQD6 != nullptr ? theQD6->OpSysVolume() : nullptr;
  return system != nullptr && system->VolumeID() == id ? system : nullptr;
}

void FreeText(MorvuEvent const& event, uint32_t flags) {
  if ((flags & kOwnedText) != 0) delete[] event.String();
}

}  // namespace

// ---- queues ----------------------------------------------------------------------------

EventRecorder::EventRecorder(char const* queueName, char const* full)
    : queue(new RTXQueue(queueName, kQueueSize)), fullText(full) {}

EventRecorder::~EventRecorder() {
  RTXMessage left;
  while (RTXQueue::ReceiveMessage(queue, left, -1) == 0) FreeText(Unpack(left), left.word[0]);
  delete queue;
}

int EventRecorder::QueueEvent(MorvuEvent const& event, int limit) {
  if (limit != 0 && queue->MessageCount() >= limit) {
    Printf("%s", fullText);
    return 0;
  }
  RTXMessage message{};
  message.word[0] = event.Type();
  message.word[1] = event.Button();
  char* copy = nullptr;
  if (event.String() != nullptr) {
    size_t const n = std::strlen(event.String());
    copy = new (std::nothrow) char[n + 1];
    if (copy == nullptr) return 0;
    std::memcpy(copy, event.String(), n + 1);
    message.word[0] |= kOwnedText;
  }
  uint64_t text = reinterpret_cast<uintptr_t>(copy);
  message.word[2] = static_cast<uint32_t>(text);
  message.word[3] = static_cast<uint32_t>(text >> 32);
  if (queue->SendMessage(message, 0) == 0) return 1;
  delete[] copy;
  return 0;
}

MorvuEvent EventRecorder::Unpack(RTXMessage const& message) {
  uint64_t const text = message.word[2] | (static_cast<uint64_t>(message.word[3]) << 32);
  return MorvuEvent(message.word[0] & ~kOwnedText, message.word[1], 0, 0,
                    reinterpret_cast<char const*>(static_cast<uintptr_t>(text)));
}

// ---- events ----------------------------------------------------------------------------

MacroEvent::MacroEvent(unsigned b, int t, long long when) : button(b), type(t), time(when) {}

MacroEvent::MacroEvent(char const* s, long long when) : time(when) {
  if (s == nullptr) s = "";
  size_t const n = std::strlen(s);
  text = new char[n + 1];
  std::memcpy(text, s, n + 1);
  type = StringType(text);
}

MacroEvent::~MacroEvent() {
  if (previous != nullptr) Printf("Warning! MacroEvent deleted without deleting previous link!");
  if (next != nullptr) Printf("Warning! MacroEvent deleted without deleting next link!");
  delete[] text;
}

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
    if (waits == 10) {
      Printf(jammed, Buttons::Name(static_cast<unsigned>(button)));
      return false;
    }
    Printf("MacroManager waiting for DialogManager queue to open up\n");
    RTXTask::Sleep(5);
  }
  return theDialogManager != nullptr;
}

int Queue(uint32_t type, int button) {
  return theDialogManager->QueueEvent(MorvuEvent(type, static_cast<uint32_t>(button)), 0) == 1 ? 0
                                                                                               : 1;
}

}  // namespace

int MacroEvent::SendButtonPress(int b) {
  if (!RoomForKey(b, "%s press jammed... aborting button press!\n")) return 1;
  int const status = Queue(MorvuEvent::kPress, b);
  RTXTask::Sleep(1);
  return status;
}

int MacroEvent::SendButtonRelease(int b) {
  if (!RoomForKey(b, "%s release jammed... aborting button release!\n")) return 1;
  int const status = Queue(MorvuEvent::kRelease, b);
  RTXTask::Sleep(1);
  return status;
}

int MacroEvent::PressKey(int b) {
  int const status = SendButtonPress(b);
  return status != 0 ? status : SendButtonRelease(b);
}

int MacroEvent::TypeChar(char c) {
  char const name[2] = {c, '\0'};
  return PressKey(static_cast<int>(Buttons::ButtonValue(name)));
}

int MacroEvent::EnterString(char const* s) {
  int status = 0;
  for (; s != nullptr && *s != '\0' && status == 0; s++) {
    char const name[2] = {*s, '\0'};
    unsigned const code = Buttons::ButtonValue(name);
    if (code != 0) status = PressKey(static_cast<int>(code));
  }
  return status;
}

int MacroEvent::SearchMenu() {
  if (theDialogManager == nullptr || theDialogManager->WhereAreWe() == nullptr) return 1;
  int failed = 0;
  for (unsigned key : {static_cast<unsigned>(Buttons::UP), static_cast<unsigned>(Buttons::DOWN)}) {
    std::string const start = Current();
    std::string previous;
    for (int steps = 0;; steps++) {
      std::string const now = Current();
      if (Same(now, text) || (steps > 0 && now == previous) || (steps > 0 && now == start) ||
          failed != 0)
        break;
      failed = PressKey(static_cast<int>(key));
      if (key == Buttons::DOWN) RTXTask::Sleep(10);
      previous = now;
    }
    if (Same(Current(), text)) return 0;
  }
  Printf("MacroEvent::SearchMenu:Did not find *%s*\n", text != nullptr ? text : "");
  Printf("MacroEvent::SearchMenu:Found *%s* instead\n", Current().c_str());
  return 1;
}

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

int MacroEvent::EnterCopyDisk() {
  int status = 0;
  for (int i = 0; i < 5 && status == 0; i++) status = PressKey(Buttons::LEFT);
  char const* colon = std::strchr(text, ':');
  for (int line = 0; line < 2 && status == 0 && colon != nullptr; line++) {
    if (line == 1) status = PressKey(Buttons::RIGHT);
    if (status == 0) status = PressKey(Buttons::RIGHT);
    size_t const left = std::strlen(colon);
    if (status == 0 && left > 2) status = TypeChar(colon[2]);
    if (status == 0) status = PressKey(Buttons::RIGHT);
    if (status == 0 && left > 4) status = TypeChar(colon[4]);
    colon = std::strchr(colon + 1, ':');
  }
  return status;
}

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
  for (std::string before = FirstLine(Current()); status == 0;) {
    status = PressKey(Buttons::UP);
    std::string const now = FirstLine(Current());
    if (now == before) break;
    before = now;
  }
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
  for (int i = 1; i <= 2 && status == 0 && colon != nullptr && colon[i] != '\0'; i++)
    status = TypeChar(colon[i]);
  return status;
}

int MacroEvent::EnterFrames() {
  if (std::strstr(text, "Frames-") == nullptr) {
    Printf("MacroManager::EnterFrames:Improper Frames MacroEvent string!\n");
    return 1;
  }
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

int MacroEvent::ArmTracks() {
  static constexpr char kPrefix[] = "TrackMask:";
  char const* recorded = std::strstr(text, kPrefix);
  if (recorded == nullptr) {
    Printf("MacroEvent::ArmTracks:Invalid StingItem!\n");
    return 1;
  }
  recorded += sizeof kPrefix - 1;
  int status = PressKey(Buttons::RIGHT);
  std::string const now = Current();
  size_t const at = now.find(kPrefix);
  if (at == std::string::npos) {
    Printf("MacroEvent::ArmTracks:Not track arming menu item!\n");
    return 1;
  }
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

int MacroEvent::Save(FileStream* s) const {
  char const* name = Buttons::Name(button);
  if (s->WriteHeader("MacroEvent") != 0) {
    Printf("MacroEvent::Save:Unsuccessful header write!\n");
    return 1;
  }
  if (s->Write(static_cast<unsigned>(std::strlen(name) + 1), "ButtonNameSize") != 0) {
    Printf("MacroEvent::Save:Unsuccessful ButtonNameSize write!\n");
    return 1;
  }
  if (s->Write(name, "ButtonName") != 0) {
    Printf("MacroEvent::Save:Unsuccessful ButtonName write!\n");
    return 1;
  }
  if (s->Write(static_cast<int>(type), "EventType") != 0) {
    Printf("MacroEvent::Save:Unsuccessful EventType write!\n");
    return 1;
  }
  unsigned long long const t = static_cast<unsigned long long>(time);
  if (s->Write(static_cast<unsigned>(t & 0xFFFFFFFFu), "TimeLo") != 0 ||
      s->Write(static_cast<unsigned>(t >> 32), "TimeHi") != 0) {
    Printf("MacroEvent::Save:Unsuccessful Time write!\n");
    return 1;
  }
  unsigned const size = text != nullptr ? static_cast<unsigned>(std::strlen(text) + 1) : 0;
  if (s->Write(size, "StringSize") != 0) {
    Printf("MacroEvent::Save:Unsuccessful StringSize write!\n");
    return 1;
  }
  if (size != 0 && s->Write(text, "StringItem") != 0) {
    Printf("MacroEvent::Save:Unsuccessful StringItem write!\n");
    return 1;
  }
  return 0;
}

int MacroEvent::Load(FileStream* s) {
  if (s->ReadHeader("MacroEvent") != 0) {
    Printf("MacroEvent::Load:Unsuccessful header read!\n");
    return 1;
  }
  unsigned size = 0;
  if (s->Read(&size, "ButtonNameSize", 0u) != 0 || size == 0 || size > kMaxStored) {
    Printf("MacroEvent::Load:Unsuccessful ButtonNameSize read!\n");
    return 1;
  }
  std::unique_ptr<char[]> name(new char[size]());
  if (s->Read(name.get(), static_cast<int>(size), "ButtonName", "") != 0) {
    Printf("MacroEvent::Load:Unsuccessful ButtonName read!\n");
    return 1;
  }
  name[size - 1] = '\0';
  button = Buttons::ButtonValue(name.get());
  int t = 0;
  if (s->Read(&t, "EventType", 0) != 0) {
    Printf("MacroEvent::Load:Unsuccessful EventType read!\n");
    return 1;
  }
  type = t;
  unsigned lo = 0, hi = 0;
  if (s->Read(&lo, "TimeLo", 0u) != 0 || s->Read(&hi, "TimeHi", 0u) != 0) {
    Printf("MacroEvent::Load:Unsuccessful Time read!\n");
    return 1;
  }
  time = static_cast<long long>((static_cast<unsigned long long>(hi) << 32) | lo);
  if (s->Read(&size, "StringSize", 0u) != 0 || size > kMaxStored) {
    Printf("MacroEvent::Load:Unsuccessful StringSize read!\n");
    return 1;
  }
  if (size != 0) {
    std::unique_ptr<char[]> item(new char[size]());
    if (s->Read(item.get(), static_cast<int>(size), "StringItem", "") != 0) {
      Printf("MacroEvent::Load:Unsuccessful StringItem read!\n");
      return 1;
    }
    item[size - 1] = '\0';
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
  MacroEvent* enter = last != nullptr ? last->PreviousMacroEvent() : nullptr;
  while (enter != nullptr && enter->Button() != Buttons::ENTER) enter = enter->PreviousMacroEvent();
  if (enter == nullptr) {
    Printf("Macro::PurgeAllFromLastBUT_ENTER:Did not find BUT_ENTER!\n");
    return;
  }
  while (enter->NextMacroEvent() != last) {
    MacroEvent* e = enter->NextMacroEvent();
    Unlink(e);
    delete e;
  }
}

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
  if (status == 0 && Buttons::IsRecordMacro(b)) status = StartRecordingMacro();
  if (status != 0) Printf("Macro::ButtonPress:Button press failed!\n");
  return status;
}

int Macro::ButtonRelease(unsigned b) {
  if (recording.load() == 0) {
    Printf("Macro::ButtonRelease:Macro was not recording!\n");
    return 1;
  }
  if (Buttons::IsMacro(b) || (b == Buttons::CANCEL && count == 0)) return 0;
  int const status = AddRelease(b);
  if (status != 0) Printf("Macro::ButtonRelease:Macro failed to process button release!\n");
  return status;
}

int Macro::StringCommand(char const* s) {
  if (recording.load() == 0) {
    Printf("Macro::StringCommand:Macro was not recording!\n");
    return 1;
  }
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

int Macro::StartRecordingMacro() {
  StopRecordingMacro();
  int status = SendButton(Buttons::CANCEL);
  if (status == 0) status = SendButton(Buttons::CANCEL);
  RTXTask::Sleep(10);
  if (status != 0) {
    Printf(
        "Macro::StartRecordingMacro:Macro record BUT_CANCEL button presses did not process "
        "correctly... aborting macro play!\n");
    return status;
  }
  if (!AtMainDialog()) {
    Printf("Macro::StartRecordingMacro:Not at root menu... aborting macro record!\n");
    return 1;
  }
  PurgeMacro();
  start = RTXSystem::Time();
  recording.store(1);
  return 0;
}

int Macro::AddPress(unsigned b) {
  auto* e = new (std::nothrow) MacroEvent(b, MacroEvent::kPress, RTXSystem::Time() - start);
  if (e == nullptr) {
    Printf("Macro::AddPress:MacroEvent not created!!\n");
    return 1;
  }
  Append(e);
  return 0;
}

int Macro::AddRelease(unsigned b) {
  auto* e = new (std::nothrow) MacroEvent(b, MacroEvent::kRelease, RTXSystem::Time() - start);
  if (e == nullptr) {
    Printf("Macro::AddRelease:MacroEvent not created!!\n");
    return 1;
  }
  Append(e);
  return 0;
}

int Macro::AddStringCommand(char const* s) {
  if (last == nullptr) {
    Printf("Macro::AddStringCommand:Not allowed as first MacroEvent!!\n");
    return 1;
  }
  int const kind = MacroEvent::StringType(s);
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
  if (s->WriteHeader("Macro") != 0) {
    Printf("Macro::Save:Unsuccessful header write!\n");
    return 1;
  }
  if (s->Write(static_cast<int>(count), "MacroEventCounter") != 0) {
    Printf("Macro::Save:Unsuccessful MacroEventCounter write!\n");
    return 1;
  }
  int n = 0;
  for (MacroEvent const* e = first; e != nullptr; e = e->NextMacroEvent(), n++) {
    if (n >= count) {
      Printf("Macro::Save:End of Macro encountered before expected!\n");
      return 1;
    }
    if (e->Save(s) != 0) {
      Printf("Macro::Save:Unsuccessful MacroEvent %d write!\n", n);
      return 1;
    }
  }
  return 0;
}

int Macro::Load(FileStream* s) {
  if (s->ReadHeader("Macro") != 0) {
    Printf("Macro::Load:Unsuccessful header read!\n");
    return 1;
  }
  int events = 0;
  if (s->Read(&events, "MacroEventCounter", 0) != 0) {
    Printf("Macro::Load:Unsuccessful MacroEventCounter read!\n");
    return 1;
  }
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
      delete e;
      return 1;
    }
    Append(e);
  }
  return 0;
}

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

// ---- the macro manager --------------------------------------------------------------

MacroManager::MacroManager()
    : EventRecorder("Queue::MacroManager",
                    "MacroManager::QueueEvent:MacroManager queue too full!\n"),
      RTXTask("MCR:MacroManager", 10, 100, 1024) {
  theMacroManager = this;
  InstallHooks();
  Controller::MacroStateSource(MacroLampState);
}

MacroManager::~MacroManager() {
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    StopFlag(1);
    RTXMessage wake{};
    RTXQueue::SendMessage(Queue(), wake, 0);
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  for (Macro& m : macros) m.PurgeMacro();
  if (theMacroManager == this) {
    theMacroManager = nullptr;
    Controller::MacroStateSource(nullptr);
  }
  RemoveHooks();
}

int MacroManager::Init() { return theController != nullptr ? theController->LoadMacros() : 0; }

void MacroManager::Main() {
  Init();
  while (StopFlag() == 0) {
    RTXMessage message;
    if (RTXQueue::ReceiveMessage(Queue(), message, 0) != 0) continue;
    if (StopFlag() != 0) {
      FreeText(Unpack(message), message.word[0]);
      break;
    }
    MorvuEvent const event = Unpack(message);
    Handle(event);
    FreeText(event, message.word[0]);
  }
}

void MacroManager::Handle(MorvuEvent const& event) {
  if (IsMacroRecording() == 0 && !Buttons::IsMacro(event.Button())) return;
  switch (event.Type()) {
    case MorvuEvent::kPress: ButtonPress(event.Button()); break;
    case MorvuEvent::kRelease: ButtonRelease(event.Button()); break;
    case MorvuEvent::kString: StringCommand(event.String()); break;
    default: Printf("MacroManager::Main:Unrecognized event queued!\n"); break;
  }
}

int MacroManager::ButtonPress(unsigned b) {
  if (!Buttons::IsMacro(b)) {
    for (Macro& m : macros)
      if (m.IsMacroRecording() != 0 && m.ButtonPress(b) != 0) {
        Printf("MacroManager::ButtonPress:Macro did not process button press!\n");
        return 1;
      }
    return 0;
  }
  int const n = Buttons::WhichMacro(b);
  Macro& m = macros[n - 1];
  if (Buttons::IsPlayMacro(b)) {
    if (m.IsMacroRecording() != 0)
      dirty.store(1);
    else
      Printf("MacroManager::ButtonPress:Playing Macro %d\n", n);
    if (m.ButtonPress(b) != 0) {
      Printf("MacroManager::ButtonPress:Macro %d did not process PlayMacro button press", n);
      return 1;
    }
    return 0;
  }
  if (m.ButtonPress(b) != 0) {
    Printf("MacroManager::ButtonPress:Macro %d did not process RecordMacro button press", n);
    return 1;
  }
  Printf("MacroManager::Recording Macro %d\n", n);
  return 0;
}

int MacroManager::ButtonRelease(unsigned b) {
  if (Buttons::IsMacro(b)) return 0;
  for (Macro& m : macros)
    if (m.IsMacroRecording() != 0 && m.ButtonRelease(b) != 0) {
      Printf("MacroManager::ButtonRelease:Macro did not process button release!\n");
      return 1;
    }
  return 0;
}

int MacroManager::StringCommand(char const* s) {
  for (Macro& m : macros)
    if (m.IsMacroRecording() != 0 && m.StringCommand(s) != 0) {
      Printf("MacroManager::StringCommand:Macro did not process string command!\n");
      return 1;
    }
  return 0;
}

int MacroManager::IsMacroRecording() const {
  int n = 0;
  for (Macro const& m : macros) n += m.IsMacroRecording() != 0 ? 1 : 0;
  return n;
}

int MacroManager::IsMacroPlaying() const {
  int n = 0;
  for (Macro const& m : macros) n += m.IsMacroPlaying() != 0 ? 1 : 0;
  return n;
}

int MacroManager::SaveMacros(FileStream* s) {
  int status = 0;
  for (int n = 0; n < kMacros && status == 0; n++) {
    status = macros[n].Save(s);
    if (status != 0) Printf("MacroManager::SaveMacros:Problem saving macro %d\n", n + 1);
  }
  dirty.store(0);
  return status;
}

// Read whole into spare macros first: a file that fails part way leaves
// every macro as it was.
int MacroManager::LoadMacros(FileStream* s) {
  std::unique_ptr<Macro[]> read(new Macro[kMacros]);
  for (int n = 0; n < kMacros; n++)
    if (read[n].Load(s) != 0) {
      Printf("MacroManager::LoadMacros:Problem loading macro #%d\n", n + 1);
      return 1;
    }
  for (int n = 0; n < kMacros; n++) macros[n].TakeEvents(read[n]);
  return 0;
}

void MacroManager::NamedPath(char const* name, int volume, char* path) {
  if (FileSystem::IsFloppy(volume))
    std::snprintf(path, kPathSize, "/boot/floppy/%s", name);
  else if (FileSystem::IsDOSDrive(volume))
    std::snprintf(path, kPathSize, "/boot/home/morvu/%s", name);
  else
    std::snprintf(path, kPathSize, "%s", name);
}

int MacroManager::SaveMacrosAs(char const* name, int id) {
  if (!PlainName(name)) {
    Printf("MacroManager::SaveMacrosAs:Invalid file name!\n");
    return ERR_FILE_OPEN;
  }
  char path[kPathSize];
  NamedPath(name, id, path);
  Printf("Trying to save macros to: %s", path);
  FileVolume* volume = VolumeOrSystem(id);
  bool const floppy = volume != nullptr && FileSystem::IsFloppy(id);
  if (floppy && !volume->IsMounted()) volume->Mount(0);
  std::unique_ptr<TextFileStream> stream(
      volume != nullptr ? new (std::nothrow) TextFileStream(volume, path, kFileVersion, 1)
                        : nullptr);
  if (!stream) {
    Printf("Controller::SaveMacros:NULL FILE!");
    if (floppy && volume->IsMounted()) volume->Unmount(0);
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status != 0) {
    Printf("Controller::SaveMacros:Couldn't open file! %s\n", ErrorText(status));
  } else {
    status = SaveMacros(stream.get());
    if (status == 0) Printf("Saved %c:%s", volume->DriveLetter(), path);
  }
  int closed = stream->Close();
  if (closed != 0) Printf("Controller::SaveMacros:Couldn't close file! %s\n", ErrorText(closed));
  // The unmount puts the file onto the floppy: a disk that cannot take it
  // has not saved it.
  if (floppy && status == 0 && closed == 0 && volume->IsMounted() && volume->Unmount(0) != 0)
    closed = ERR_DISK_FULL;
  if (status != 0 || closed != 0) {
    Printf("Problem saving %s.  Deleting it.", path);
    volume->RemoveFile(path);
  }
  if (floppy && volume->IsMounted()) volume->Unmount(0);
  return status != 0 ? status : closed;
}

int MacroManager::LoadMacrosAs(char const* name, int id) {
  dirty.store(1);
  if (!PlainName(name)) {
    Printf("MacroManager::LoadMacrosAs:Invalid file name!\n");
    return ERR_FILE_OPEN;
  }
  char path[kPathSize];
  NamedPath(name, id, path);
  Printf("Trying to load macros from: %s", path);
  FileVolume* volume = VolumeOrSystem(id);
  std::unique_ptr<TextFileStream> stream(
      volume != nullptr ? new (std::nothrow) TextFileStream(volume, path, kFileVersion, 0)
                        : nullptr);
  if (!stream) {
    Printf("Macros::LoadMacros:NULL FILE!");
    return ERR_FILE_NOT_FOUND;
  }
  int status = stream->Open();
  if (status == 0 && stream->FileVersion() == kFileVersion) {
    status = LoadMacros(stream.get());
    if (status != 0)
      Printf("Problem loading requested file.  The macros are kept as they were.");
    else
      Printf("Loaded %c:%s", volume->DriveLetter(), path);
  } else if (status == 0) {
    Printf("Different version of software, Macros not loaded!!\n");
    status = 1;
  } else {
    Printf("Problem loading requested file.  The macros are kept as they were.");
  }
  int const closed = stream->Close();
  return status != 0 ? status : closed;
}

// ---- the key log ----------------------------------------------------------------------

KeylogManager::KeylogManager()
    : EventRecorder("Queue::KeylogManager", "KeylogManager queue too full!\n"),
      RTXTask("MBG:KeylogManager", 10, 100, 1024) {
  theKeylogManager = this;
  InstallHooks();
}

KeylogManager::~KeylogManager() {
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    StopFlag(1);
    RTXMessage wake{};
    RTXQueue::SendMessage(Queue(), wake, 0);
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  PurgeBuffer();
  if (theKeylogManager == this) theKeylogManager = nullptr;
  RemoveHooks();
}

void KeylogManager::Main() {
  Init();
  while (StopFlag() == 0) {
    RTXMessage message;
    if (RTXQueue::ReceiveMessage(Queue(), message, 0) != 0) continue;
    MorvuEvent const event = Unpack(message);
    if (StopFlag() == 0) ProcessEvent(event.Type(), event.Button(), event.String());
    FreeText(event, message.word[0]);
  }
}

void KeylogManager::Append(MacroEvent* e) {
  std::lock_guard<std::mutex> hold(keylogLock);
  e->PreviousMacroEvent(last);
  if (last != nullptr) last->NextMacroEvent(e);
  if (first == nullptr) first = e;
  last = e;
  count.fetch_add(1);
  unsigned const b = e->Button();
  if (!Buttons::IsTrack(b) && !Buttons::IsTransport(b)) dirty.store(1);
}

int KeylogManager::ProcessEvent(unsigned type, unsigned button, char const* s) {
  long long const now = RTXSystem::Time();
  MacroEvent* e = nullptr;
  if (type == MorvuEvent::kPress || type == MorvuEvent::kRelease)
    e = new (std::nothrow) MacroEvent(button, static_cast<int>(type), now);
  else if (type == MorvuEvent::kString)
    e = new (std::nothrow) MacroEvent(s, now);
  else {
    Printf("KeylogManager::ProcessEvent:Invalid event type!\n");
    return 1;
  }
  if (e == nullptr) {
    Printf("KeylogManager::ButtonPress::MacroEvent not created!!\n");
    return 0;
  }
  Append(e);
  return 0;
}

int KeylogManager::ButtonRelease(unsigned button) {
  auto* e = new (std::nothrow) MacroEvent(button, MorvuEvent::kRelease, RTXSystem::Time());
  if (e == nullptr) {
    Printf("KeylogManager::ButtonRelease::MacroEvent not created!!\n");
    return 1;
  }
  Append(e);
  return 0;
}

int KeylogManager::Enable() {
  int const status = theController != nullptr ? theController->TimeStampKeylog() : ERR_UNKNOWN;
  PurgeBuffer();
  if (status != 0) {
    Printf("KeylogManager::Enable:Save enable info failed!\n");
    return status;
  }
  active.store(1);
  Printf("Keylog enabled\n");
  return 0;
}

int KeylogManager::Disable() {
  active.store(0);
  int const status = theController != nullptr ? theController->AppendKeylog() : 0;
  Printf("Keylog disabled\n");
  return status;
}

int KeylogManager::NewKeylog() {
  int status = theController != nullptr ? theController->NewKeylog() : ERR_UNKNOWN;
  if (status == 0 && active.load() != 0) status = theController->TimeStampKeylog();
  return status;
}

int KeylogManager::TimeStampKeylog(FileStream* s) {
  int status = s->WriteHeader("Enable Keylog");
  if (status != 0) {
    Printf("KeylogManager::TimeStampKeylog:Unsuccessful Enable Keylog header write!\n");
  } else {
    tm now{};
    RTXTime::GetCurrentTime(&now);
    char when[30];
    std::strftime(when, sizeof when, "%Y-%b-%d %H:%M:%S", &now);
    status = s->Write(when, "Time");
    if (status != 0) Printf("KeylogManager::TimeStampKeylog:Unsuccessful Time write!\n");
  }
  int const closed = s->WriteHeader("");
  return status != 0 ? status : closed;
}

int KeylogManager::AppendBuffer(FileStream* s) {
  std::lock_guard<std::mutex> hold(keylogLock);
  int status = s->SeekToEnd();
  if (status == 0) status = s->ResetRecord();
  int n = 0;
  while (status == 0 && first != nullptr && first != last) {
    if (first->Save(s) != 0) {
      Printf("KeylogManager::AppendBuffer:MacroEvent %d did not save!\n", n);
      status = 1;
      break;
    }
    MacroEvent* done = first;
    first = done->NextMacroEvent();
    first->PreviousMacroEvent(nullptr);
    done->NextMacroEvent(nullptr);
    delete done;
    count.fetch_sub(1);
    n++;
  }
  if (status == 0 && first != nullptr) {
    if (first->Save(s) != 0) {
      Printf("KeylogManager::AppendBuffer:FirstMacroEvent did not save!\n");
      status = 1;
    } else {
      delete first;
      first = last = nullptr;
      count.store(0);
    }
  }
  // The last record is written when the next header starts; an empty one
  // ends it, and is itself never written.
  if (status == 0) status = s->WriteHeader("");
  dirty.store(0);
  return status;
}

void KeylogManager::PurgeBuffer() {
  std::lock_guard<std::mutex> hold(keylogLock);
  while (last != nullptr) {
    MacroEvent* e = last;
    last = e->PreviousMacroEvent();
    if (last != nullptr) last->NextMacroEvent(nullptr);
    e->PreviousMacroEvent(nullptr);
    delete e;
  }
  first = nullptr;
  count.store(0);
}

int KeylogManager::CopyKeylogToFloppy(char const* name) {
  int status = theController != nullptr ? theController->AppendKeylog() : ERR_UNKNOWN;
  if (status != 0) {
    Printf("KeylogManager::CopyKeylogToFloppy:Append failed! %s\n", ErrorText(status));
    return status;
  }
  status = theController->CopyKeylogToFloppy(name);
  if (status != 0) Printf("KeylogManager::CopyKeylogToFloppy:Copy failed! %s\n", ErrorText(status));
  return status;
}

int KeylogManager::DumpKeylog() {
  int const status = theController != nullptr ? theController->AppendKeylog() : ERR_UNKNOWN;
  if (status != 0) {
    Printf("KeylogManager::DumpKeylog:Failed to dump!\n");
    return status;
  }
  return theController->DumpKeylog();
}

int KeylogManager::StartKeylog(FileStream* s) {
  if (s->WriteHeader("Start Keylog") != 0) {
    Printf("KeylogManager::SaveStatus:Unsuccessful Status header write!\n");
    return 1;
  }
  if (s->Write(0, "something") != 0) {
    Printf("KeylogManager::SaveStatus:Unsuccessful something write!\n");
    return 1;
  }
  PurgeBuffer();
  return 0;
}
