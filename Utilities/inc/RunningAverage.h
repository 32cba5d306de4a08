// Integer mean over a window of the most recent samples; halves round away
// from zero.
#pragma once

class RunningAverage {
 public:
  explicit RunningAverage(int windowSize);
  ~RunningAverage();

  RunningAverage(RunningAverage const&) = delete;
  RunningAverage& operator=(RunningAverage const&) = delete;

  void Reset();
  void NewSample(int value);
  // Fills the whole window with one value.
  void Average(int value);
  int Average() const;
  int Total() const { return sum; }
  int WindowSize() const { return n; }

 private:
  int n;
  int* samples;
  int index = 0;
  int sum = 0;
  int half;
};
