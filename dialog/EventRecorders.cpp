/*
 * Packs key events into queue records and unpacks them again, for a macro and a key log recorder.
 * Each manager owns its queue through the base class and announces itself in a global pointer
 * while it lives.
 */
#include "dialog/EventRecorders.h"

#include <cstring>

#include "RTXDebug.h"

MacroManager* theMacroManager = nullptr;
KeylogManager* theKeylogManager = nullptr;

EventRecorder::EventRecorder(char const* queueName, char const* full)
    : queue(new RTXQueue(queueName, kQueueSize)), fullText(full) {}

EventRecorder::~EventRecorder() { delete queue; }

int EventRecorder::QueueEvent(MorvuEvent const& event, int limit) {
  if (limit != 0 && queue->MessageCount() >= limit) {
    Printf("%s", fullText);
    return 0;
  }
  RTXMessage message{};
  message.word[0] = event.Type();
  message.word[1] = event.Button();
  // Only the address travels, split into two 32-bit words, so the text must still exist when the
  // reader unpacks the record.
  uint64_t text = reinterpret_cast<uintptr_t>(event.String());
  message.word[2] = static_cast<uint32_t>(text);
  message.word[3] = static_cast<uint32_t>(text >> 32);
  return queue->SendMessage(message, 0) == 0 ? 1 : 0;
}

MorvuEvent EventRecorder::Unpack(RTXMessage const& message) {
  uint64_t const text = message.word[2] | (static_cast<uint64_t>(message.word[3]) << 32);
  return MorvuEvent(message.word[0], message.word[1], 0, 0,
                    reinterpret_cast<char const*>(static_cast<uintptr_t>(text)));
}

MacroManager::MacroManager()
    : EventRecorder("Queue::Macro", "MacroManager::QueueEvent:MacroManager queue too full!\n") {
  theMacroManager = this;
}

MacroManager::~MacroManager() {
  // The test keeps the global intact when an older manager is destroyed after a newer one has
  // taken its place.
  if (theMacroManager == this) theMacroManager = nullptr;
}

KeylogManager::KeylogManager() : EventRecorder("Queue::Keylog", "KeylogManager queue too full!\n") {
  theKeylogManager = this;
}

KeylogManager::~KeylogManager() {
  if (theKeylogManager == this) theKeylogManager = nullptr;
}
