// The animation task: its timer advances the controller's blink phases on the timer task.
#include "control/inc/Animator.h"

#include "control/inc/Controller.h"
#include "model/Prefs.h"
#include "rembus/Display.h"

Animator* theAnimator = nullptr;

namespace {

// Seconds, -1 for ever.
int PeakHoldSeconds() {
  // Read once, so that the checks and the call use the same pointer.
  Controller* c = theController;
  return c != nullptr && c->Prefs() != nullptr ? c->Prefs()->PeakHoldTime() : 0;
}

int ClipHoldSeconds() {
  Controller* c = theController;
  return c != nullptr && c->Prefs() != nullptr ? c->Prefs()->ClipHoldTime() : 0;
}

}  // namespace

AnimateQueueTimer::AnimateQueueTimer(RTXQueue* q, RTXMessage const& message, int period)
    : RTXQueueTimer(q, message, period, 1, 1) {}

void AnimateQueueTimer::Tick() {
  // The phases advance before the base class queues the message, so the step it wakes sees the new
  // ones.
  if (theController != nullptr) theController->AnimationTimer();
  RTXQueueTimer::Tick();
}

Animator::Animator()
    : RTXTask("ANI:Animator", 25, 100, 1024), queue(new RTXQueue("ANI::Tick", 512)) {
  theAnimator = this;
  TrackMeters::HoldTimeSource(PeakHoldSeconds, ClipHoldSeconds);
}

Animator::~Animator() {
  // The timer and the task both use the queue, so they must have ended before it is deleted.
  Stop();
  delete timer;
  delete queue;
  TrackMeters::HoldTimeSource(nullptr, nullptr);
  if (theAnimator == this) theAnimator = nullptr;
}

// Runs once, however often it is called. The timer stops first, so that it does not send to a
// closed port.
void Animator::Stop() {
  if (stopped) return;
  stopped = true;
  if (timer != nullptr) timer->Stop();
  // A task that was never started has nothing to wait for, and the task itself would wait for its
  // own end.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    // Set before the port closes, because Main reads the flag when its receive fails and would
    // otherwise try again.
    StopFlag(1);
    close_port(queue->ID());  // wakes the receive
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
}

int Animator::Start() {
  int const status = Schedule();
  if (status != 0) return status;
  // Made only once the task is running; after a failed start it stays unset, which Stop allows
  // for.
  timer = new AnimateQueueTimer(queue, RTXMessage{}, kPeriod);
  timer->Schedule();
  return 0;
}

void Animator::Main() {
  RTXMessage message;
  while (StopFlag() == 0) {
    if (queue->ReceiveMessage(message, 0) != 0) {
      if (StopFlag() != 0) break;
      continue;
    }
    if (theController != nullptr) theController->AnimationTick();
    steps++;
  }
}
