// The progress of the background task manager's list jobs: the files done
// of the total, shown in the display's background-task area.
#pragma once

#include <string>

#include <cstdint>

#include "file/filelib/records/CopyReporter.h"

class BackgroundReporter : public CopyReporter {
 public:
  BackgroundReporter() = default;
  ~BackgroundReporter() override = default;

  // Mode -2: an item begins (line 0 the verb and count, line 1 the name);
  // -1: it ends (counted, the percentage follows). Always 0.
  int Report(char const* name, unsigned long bytes, int mode) override;

  void TotalFiles(int n) { totalFiles = n; }
  int TotalFiles() const { return totalFiles; }
  int TotalProcessedFiles() const { return processedFiles; }
  unsigned long long ProcessedBytes() const { return processedBytes; }
  void Reset() {
    totalFiles = 0;
    processedFiles = 0;
    processedBytes = 0;
  }

 private:
  int32_t totalFiles = 0;
  int32_t processedFiles = 0;
  uint64_t processedBytes = 0;
};

// The host path of a path on a host volume ("C:/folder/name"), for a
// program of the host; false for any other volume.
bool HostPathOf(std::string const& path, std::string* host);
