// The macro recorder and the key log as the dialog manager sees them: each
// takes copies of the key events on a queue of its own. Type, button and the
// text pointer travel in the queue record (the pointer in words 2 and 3).
#pragma once

#include <atomic>
#include <cstdint>

#include "RTXQueue.h"
#include "dialog/MorvuEvent.h"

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

class MacroManager : public EventRecorder {
 public:
  MacroManager();
  ~MacroManager() override;
  // The number of macros recording; none until macros are recorded.
  int IsMacroRecording() const { return 0; }
  // Set by a push, cleared at the first pop after it.
  void MenuAscend() { climbing.store(1); }
  void MenuDescend() { climbing.store(0); }
  int IsMenuClimbing() const { return climbing.load(); }

 private:
  std::atomic<int32_t> climbing{0};
};

class KeylogManager : public EventRecorder {
 public:
  KeylogManager();
  ~KeylogManager() override;
  // Off until the key log is enabled.
  int Active() const { return active.load(); }

 private:
  std::atomic<int32_t> active{0};
};

// Null while the program runs without them.
extern MacroManager* theMacroManager;
extern KeylogManager* theKeylogManager;
