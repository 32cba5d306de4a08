// One audio file of the audio volume that no project references, as project
// recovery finds it from its Broadcast-WAV header.
#pragma once

#include "CDList.h"
#include "SampleNumber.h"

class DirEntry;

class COrphanFileData : public CDListNode {
 public:
  // Takes over date and time (allocated with new[]); the entry stays the
  // volume's.
  COrphanFileData(int project, int track, char* date, char* time, SampleNumber sample,
                  DirEntry* entry)
      : project(project), track(track), date(date), time(time), sample(sample), entry(entry) {}
  ~COrphanFileData() override {
    delete[] date;
    delete[] time;
  }
  COrphanFileData(COrphanFileData const&) = delete;
  COrphanFileData& operator=(COrphanFileData const&) = delete;

  int Project() const { return project; }
  int Track() const { return track; }
  char const* Date() const { return date; }
  char const* Time() const { return time; }
  SampleNumber Sample() const { return sample; }
  DirEntry* Entry() const { return entry; }

 private:
  int project;
  int track;  // zero-based
  char* date;
  char* time;
  SampleNumber sample;
  DirEntry* entry;
};
