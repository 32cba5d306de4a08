// The animation task: its timer advances the controller's blink phases on the
// timer task and then wakes the task, which redraws the LCD, the lamps and
// the meters.
#pragma once

#include <atomic>

#include "RTXQueue.h"
#include "RTXTask.h"

// Posts a beat only while the queue is empty, so beats never pile up while
// the task is busy; the blink phases advance on every expiry.
class AnimateQueueTimer : public RTXQueueTimer {
 public:
  AnimateQueueTimer(RTXQueue* queue, RTXMessage const& message, int period);
  void Tick() override;
};

class Animator : public RTXTask {
 public:
  static constexpr int kPeriod = 15;
  // Sets theAnimator; the meters take their hold times from the
  // controller's preferences while it exists.
  Animator();
  // Stops the timer and the task and waits for the task to leave.
  ~Animator() override;
  // The same, keeping the object (its timer is re-phased by the link); once.
  void Stop();
  void Main() override;
  // Starts the task and its timer.
  int Start();
  int Steps() const { return steps.load(); }
  // The beat, which the controller re-phases to blink with linked units.
  AnimateQueueTimer* TickTimer() const { return timer; }
  AnimateQueueTimer* Timer() const { return timer; }
  RTXQueue* Queue() const { return queue; }

 private:
  RTXQueue* queue;
  AnimateQueueTimer* timer = nullptr;
  std::atomic<int> steps{0};
  bool stopped = false;
};

// Null while there is no animation task.
extern Animator* theAnimator;
