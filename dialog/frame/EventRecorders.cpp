// The macro recorder and the key log: their queues, the controller's hooks,
// the managers' tasks and their files.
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

// The path of a macro file by a plain name, logged as the caller tries it;
// false (and logged) for any other name.
bool MacroFilePath(char const* caller, char const* trying, char const* name, int id, char* path) {
  if (!PlainName(name)) {
    Printf("MacroManager::%s:Invalid file name!\n", caller);
    return false;
  }
  MacroManager::NamedPath(name, id, path);
  Printf("Trying to %s: %s", trying, path);
  return true;
}

// A recorder's task ended from another task: flagged, woken through its
// queue and waited for.
template <class Recorder>
void StopTask(Recorder& recorder) {
  if (recorder.ID() < 0 || recorder.ID() == RTXTask::ActiveID()) return;
  recorder.StopFlag(1);
  RTXMessage wake{};
  RTXQueue::SendMessage(recorder.Queue(), wake, 0);
  status_t exitValue = 0;
  wait_for_thread(recorder.ID(), &exitValue);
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
  StopTask(*this);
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
  char path[kPathSize];
  if (!MacroFilePath("SaveMacrosAs", "save macros to", name, id, path)) return ERR_FILE_OPEN;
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
  char path[kPathSize];
  if (!MacroFilePath("LoadMacrosAs", "load macros from", name, id, path)) return ERR_FILE_OPEN;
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
  StopTask(*this);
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
