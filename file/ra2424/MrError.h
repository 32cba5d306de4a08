// The track library's error reporter and console yes/no prompt.
#pragma once

#include "file/ra2424/Global.h"
#include "file/ra2424/OsMutex.h"

enum MrErrorType {
  kMrError0 = 0,  // 0 to 2 are errors
  kMrError1,
  kMrError2,
  kMrError3,
  kMrError4,
  kMrError5,
  kMrError6,
  kMrError7,
  kMrError8,
  kMrError9,
};

typedef int MrErrorCode;  // 1 to 43, see MapErrorCodeToString

class MrError : public Global<MrError> {
 public:
  MrError();
  ~MrError() override;

  // "ERROR: %s\n" for types 0 to 2, "%s\n" otherwise, on standard output.
  void Raise(MrErrorType type, char* text);
  void Raise(MrErrorType type, const char* text) { Raise(type, const_cast<char*>(text)); }
  void Raise(MrErrorType type, MrErrorCode code);
  // The code's 20-character text, or null.
  static const char* MapErrorCodeToString(MrErrorCode code);

  // Asks on the console until a word starts with y or n (either case); end
  // of input answers no. One question at a time.
  bool YesNo(char* question);
  bool YesNo(const char* question) { return YesNo(const_cast<char*>(question)); }
  void SetYesNoResponse(unsigned char answer);

 private:
  bool mResponse;
  bool mAwaiting;
  CEvent* mResponseEvent;
};

// A console line of the library. It goes to the program's log: standard
// output is the LCD copy on a machine without a display. A trailing newline
// is dropped (the log ends every line).
void TLConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
