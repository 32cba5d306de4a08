// The progress interface of file and folder copies. A copy tells it when a
// file or folder is about to be copied (phase -2, no bytes) and when it is
// done (phase -1, the bytes written; 0 for a folder). The base shows
// nothing; the copies do not look at the answer.
#pragma once

class CopyReporter {
 public:
  static constexpr int kStarting = -2;
  static constexpr int kDone = -1;

  CopyReporter() = default;
  CopyReporter(CopyReporter const&) = delete;
  CopyReporter& operator=(CopyReporter const&) = delete;

  // 1
  virtual ~CopyReporter() = default;
  // 2
  virtual int Report(char const* name, unsigned long bytes, int phase) {
    (void)name;
    (void)bytes;
    (void)phase;
    return 0;
  }
};
