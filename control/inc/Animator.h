// The animation task: its timer advances the controller's blink phases on the
// timer task and then wakes the task, which redraws the LCD, the lamps and
// the meters.
#pragma once

#include "RTXQueue.h"
#include "RTXTask.h"

class AnimatorTimer : public RTXQueueTimer {
 public:
  AnimatorTimer(RTXQueue* queue, RTXMessage const& message, int period);
  void Tick() override;
};

class Animator : public RTXTask {
 public:
  static constexpr int kPeriod = 15;
  Animator();
  // Stops the timer and the task and waits for the task to leave.
  ~Animator() override;
  void Main() override;
  // Starts the task and its timer.
  int Start();
  int Steps() const { return steps; }
  AnimatorTimer* Timer() const { return timer; }

 private:
  RTXQueue* queue;
  AnimatorTimer* timer = nullptr;
  int steps = 0;
};
