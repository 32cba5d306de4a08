// One RA2424 project found on an attached disk and offered for import.
#pragma once

#include <cstring>

#include "CDList.h"

// Holds a project's name, ID and EDL format as private copies, so the caller's strings may go away
// once the entry is built. An entry starts unselected, and Select has no counterpart that clears
// the mark.
class CRA2424ProjectData : public CDListNode {
 public:
  CRA2424ProjectData(char const* name, char const* id, char const* format)
      : projectName(Copy(name)), projectID(Copy(id)), edlFormat(Copy(format)) {}
  ~CRA2424ProjectData() override {
    delete[] projectName;
    delete[] projectID;
    delete[] edlFormat;
  }
  CRA2424ProjectData(CRA2424ProjectData const&) = delete;
  CRA2424ProjectData& operator=(CRA2424ProjectData const&) = delete;

  char const* ProjectName() const { return projectName; }
  char const* ProjectID() const { return projectID; }
  char const* EdlFormat() const { return edlFormat; }
  bool Selected() const { return selected; }
  void Select() { selected = true; }

 private:
  // Null becomes an empty string, so the three getters never return null. Each copy comes from
  // new[], matching the destructor's delete[].
  static char* Copy(char const* text) {
    if (text == nullptr) text = "";
    char* copy = new char[std::strlen(text) + 1];
    std::strcpy(copy, text);
    return copy;
  }

  char* projectName;
  char* projectID;
  char* edlFormat;
  bool selected = false;
};
