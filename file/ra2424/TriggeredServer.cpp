// A thread of the track library that sleeps until its event is triggered, then works.
#include "file/ra2424/EventServer.h"

TriggeredServer::TriggeredServer(char* name, SimpleThreadPriority priority, unsigned long stackSize)
    : SimpleThread(priority, stackSize), mTriggerEvent(new CEvent(name)), mOwnsEvent(true) {}

TriggeredServer::~TriggeredServer() {
  if (mAlive) TriggeredServer::Terminate();
  if (mOwnsEvent) delete mTriggerEvent;
  mTriggerEvent = nullptr;
  mAlive = false;
}

void TriggeredServer::Trigger() { mTriggerEvent->set(); }

void TriggeredServer::Loop() {
  for (;;) {
    mTriggerEvent->wait(TL_WAIT_FOREVER);
    CheckRequestToDie();
    ProcessTrigger();
  }
}

void TriggeredServer::Terminate() {
  mDieRequest = true;
  if (!mStarted) return;
  while (IsRunning()) {
    Trigger();
    OsInterface::Sleep(5);
  }
}
