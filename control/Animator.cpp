/*
 * Paces the controller's animation: a periodic timer calls AnimationTimer and then ticks its
 * queue, while a task waits on that queue and calls AnimationTick for each message.
 */
#include "control/inc/Animator.h"

#include "control/inc/Controller.h"

AnimatorTimer::AnimatorTimer(RTXQueue* q, RTXMessage const& message, int period)
    : RTXQueueTimer(q, message, period, 1, 1) {}

void AnimatorTimer::Tick() {
  if (theController != nullptr) theController->AnimationTimer();
  RTXQueueTimer::Tick();
}

Animator::Animator()
    : RTXTask("ANI:Animator", 25, 25, 2048), queue(new RTXQueue("ANI::Tick", 512)) {}

Animator::~Animator() {
  if (timer != nullptr) timer->Stop();
  // The stop flag goes up before the port closes, so the receive that then fails finds it set and
  // Main leaves its loop. A task deleting itself skips this, since it cannot wait for its own end.
  if (ID() >= 0 && ID() != RTXTask::ActiveID()) {
    StopFlag(1);
    close_port(queue->ID());  // wakes the receive
    status_t exitValue = 0;
    wait_for_thread(ID(), &exitValue);
  }
  delete timer;
  delete queue;
}

int Animator::Start() {
  int const status = Schedule();
  if (status != 0) return status;
  timer = new AnimatorTimer(queue, RTXMessage{}, kPeriod);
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
