// The macro recorder and the key log: each takes copies of the key events
// the dialog manager handles on a queue of its own and keeps them as
// MacroEvent lists. Type, button and the text pointer travel in the queue
// record (the pointer in words 2 and 3), the text uncopied.
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXQueue.h"
#include "RTXTask.h"
#include "iface/MorvuEvent.h"

class FileStream;

class EventRecorder {
 public:
  static constexpr int kQueueSize = 512;
  EventRecorder(char const* queueName, char const* fullText);
  virtual ~EventRecorder();
  EventRecorder(EventRecorder const&) = delete;
  EventRecorder& operator=(EventRecorder const&) = delete;

  // Any task; a nonzero limit refuses (0, logged) when that many wait.
  int QueueEvent(MorvuEvent const& event, int limit);
  RTXQueue* Queue() const { return queue; }
  // The event of a queue record.
  static MorvuEvent Unpack(RTXMessage const& message);

 private:
  RTXQueue* queue;
  char const* fullText;
};

// One recorded key press, release or dialog text with its time.
class MacroEvent {
 public:
  enum Type : int32_t {
    kPress = 1,
    kRelease = 2,
    kMenu = 3,
    kTime = 4,
    kTempo = 5,
    kCopyDisk = 6,
    kAudioLevel = 7,
    kConfigureDebug = 8,
    kRecordMode = 9,
    kFrames = 10,
    kTrackMask = 11,
  };
  static constexpr int kTextCompare = 33;

  MacroEvent() = default;
  MacroEvent(unsigned button, int type, long long time);
  // Copies the text; the type follows from it.
  MacroEvent(char const* text, long long time);
  ~MacroEvent();
  MacroEvent(MacroEvent const&) = delete;
  MacroEvent& operator=(MacroEvent const&) = delete;

  long long When() const { return time; }
  unsigned Button() const { return button; }
  int EventType() const { return type; }
  char const* String() const { return text; }
  MacroEvent* NextMacroEvent() const { return next; }
  MacroEvent* PreviousMacroEvent() const { return previous; }
  void NextMacroEvent(MacroEvent* e) { next = e; }
  void PreviousMacroEvent(MacroEvent* e) { previous = e; }

  static int StringType(char const* text);
  // Replays the event through the dialog manager; 0 on success.
  int Process();
  int Save(FileStream* stream) const;
  int Load(FileStream* stream);

  static int SendButtonPress(int button);
  static int SendButtonRelease(int button);
  // Press and release; a character types the button of that name.
  static int PressKey(int button);
  static int TypeChar(char c);
  int SearchMenu();
  static int EnterString(char const* text);
  int EnterTime();
  int EnterMIDITempoMap();
  int EnterCopyDisk();
  int EnterAudioLevel();
  int EnterConfigureDebug();
  int EnterRecordMode();
  int EnterFrames();
  int ArmTracks();

 private:
  int EnterTwoLineChoice(char const* mark, char const* badText, char const* badMenu);

  uint32_t button = 0;
  char* text = nullptr;
  int32_t type = 0;
  long long time = 0;
  MacroEvent* next = nullptr;
  MacroEvent* previous = nullptr;
};

class Macro {
 public:
  Macro() = default;
  ~Macro() { PurgeMacro(); }
  Macro(Macro const&) = delete;
  Macro& operator=(Macro const&) = delete;

  int ButtonPress(unsigned button);
  int ButtonRelease(unsigned button);
  int StringCommand(char const* text);
  int PlayMacro();
  int StartRecordingMacro();
  void StopRecordingMacro() { recording.store(0); }
  int AddPress(unsigned button);
  int AddRelease(unsigned button);
  int AddStringCommand(char const* text);
  void PurgeMacro();
  void PurgeAllFromLastBUT_ENTER();
  static int SendButton(int button);
  int Save(FileStream* stream) const;
  int Load(FileStream* stream);
  int IsMacroRecording() const { return recording.load(); }
  int IsMacroPlaying() const { return playing.load(); }
  void DumpMacro() const;
  // Takes over the other macro's events, dropping its own.
  void TakeEvents(Macro& from);

  MacroEvent* FirstEvent() const { return first; }
  int Count() const { return count; }

 private:
  void Append(MacroEvent* event);
  // A key's event of that type, timed from the recording's start; 1 when
  // there is no memory for it (logged under the caller's name).
  int AddKey(unsigned button, int type, char const* caller);
  void Unlink(MacroEvent* event);

  MacroEvent* first = nullptr;
  MacroEvent* last = nullptr;
  std::atomic<int32_t> recording{0};
  std::atomic<int32_t> playing{0};
  int32_t count = 0;
  long long start = 0;
};

class MacroManager : public EventRecorder, public RTXTask {
 public:
  static constexpr int kMacros = 8;
  static constexpr unsigned long kFileVersion = 3;

  MacroManager();
  ~MacroManager() override;
  void Main() override;
  // Loads the default macros.
  int Init();
  // The event of a queue record, dispatched by type.
  void Handle(MorvuEvent const& event);
  int ButtonPress(unsigned button);
  int ButtonRelease(unsigned button);
  int StringCommand(char const* text);

  // The number of macros recording or playing, or macro n's state (0-7).
  int IsMacroRecording() const;
  int IsMacroPlaying() const;
  int IsMacroRecording(int n) const { return macros[n].IsMacroRecording(); }
  int IsMacroPlaying(int n) const { return macros[n].IsMacroPlaying(); }
  // Set by a push, cleared at the first pop after it.
  void MenuAscend() { climbing.store(1); }
  void MenuDescend() { climbing.store(0); }
  int IsMenuClimbing() const { return climbing.load(); }
  int Dirty() const { return dirty.load(); }

  int SaveMacros(FileStream* stream);
  int LoadMacros(FileStream* stream);
  // Named files on a volume of the file system; 0 or an error code.
  int SaveMacrosAs(char const* name, int volume);
  int LoadMacrosAs(char const* name, int volume);
  // The file path of a named file on that volume (kPathSize bytes).
  static void NamedPath(char const* name, int volume, char* path);

  Macro& Get(int n) { return macros[n]; }

 private:
  Macro macros[kMacros];
  std::atomic<int32_t> dirty{0};
  std::atomic<int32_t> climbing{0};
};

class KeylogManager : public EventRecorder, public RTXTask {
 public:
  KeylogManager();
  ~KeylogManager() override;
  void Main() override;
  int Init() { return 0; }
  // 1 for a type other than press, release and text.
  int ProcessEvent(unsigned type, unsigned button, char const* text);
  int Enable();
  int Disable();
  int NewKeylog();
  int TimeStampKeylog(FileStream* stream);
  int AppendBuffer(FileStream* stream);
  void PurgeBuffer();
  int CopyKeylogToFloppy(char const* name);
  int DumpKeylog();
  int Active() const { return active.load(); }
  int Dirty() const { return dirty.load(); }
  void Deactivate() { active.store(0); }
  int Count() const { return count.load(); }
  // No caller: kept with the file format.
  int ButtonRelease(unsigned button);
  int StartKeylog(FileStream* stream);

 private:
  void Append(MacroEvent* event);

  std::atomic<int32_t> count{0};
  std::atomic<int32_t> dirty{0};
  std::atomic<int32_t> active{0};
  MacroEvent* first = nullptr;
  MacroEvent* last = nullptr;
};

// Null while the program runs without them.
extern MacroManager* theMacroManager;
extern KeylogManager* theKeylogManager;
