// Application-kit facade: BLooper, over the messaging core (LooperCore.h).
// Run starts its thread; Quit ends it and deletes the looper.
#pragma once

#include "platform/app/Handler.h"

class BLooper : public BHandler, public virtual platform::app::Looper {
 public:
  explicit BLooper(const char* name = nullptr, int32 priority = B_NORMAL_PRIORITY,
                   int32 portCapacity = B_LOOPER_PORT_DEFAULT_CAPACITY)
      : BHandler(name) {
    Open(name, priority, portCapacity);
  }
  ~BLooper() override = default;

  thread_id Run() override { return platform::app::Looper::Run(); }
  void Quit() override { platform::app::Looper::Quit(); }
  // A copy goes to the handler (null: the looper itself).
  status_t PostMessage(uint32 command) { return Post(command); }
  status_t PostMessage(BMessage* message, BHandler* handler = nullptr);

  // Takes B_QUIT_REQUESTED for the looper itself (QuitRequested, then Quit),
  // and hands everything else to the handler's MessageReceived.
  virtual void DispatchMessage(BMessage* message, BHandler* handler);
  virtual bool QuitRequested() { return true; }

  using platform::app::Looper::IsLocked;
  using platform::app::Looper::Lock;
  using platform::app::Looper::Unlock;
  status_t AddHandler(BHandler* handler) { return platform::app::Looper::AddHandler(handler); }
  bool RemoveHandler(BHandler* handler) { return platform::app::Looper::RemoveHandler(handler); }
  BMessage* CurrentMessage() const;
  thread_id Thread() const { return platform::app::Looper::Thread(); }

 protected:
  void Dispatch(platform::app::Message* message, platform::app::Handler* target) override;
  bool AskQuit() override { return QuitRequested(); }
  platform::app::Message* NewMessage(uint32 what) const override { return new BMessage(what); }
};
