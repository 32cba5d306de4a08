// The track library's error reporter and console yes/no prompt.
#include "file/ra2424/MrError.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "RTXDebug.h"

namespace {
struct ErrMap {
  MrErrorCode code;
  const char* text;
};

// Texts are padded with spaces to 20 characters. Entry 0 has no text and the lookup skips it. The
// size 44 is repeated in MapErrorCodeToString, so change both together.
const ErrMap errMapArray[44] = {
    {0, nullptr},
    {1, "System Shut Down    "},
    {2, "Unknown Error       "},
    {3, "No PCI Bios         "},
    {4, "No PRX Card         "},
    {5, "New Handler Failure "},
    {6, "Catch/throw mismatch"},
    {7, "Ext Wordclock Range "},
    {8, "Lost Vfrsyn Lock    "},
    {9, "Record Not Locked   "},
    {10, "Rehearse Not Locked "},
    {11, "Lost Reference Frame"},
    {12, "Lost Video Lock     "},
    {13, "Lost Lynx Frame Lock"},
    {14, "Lynx Bus Error      "},
    {15, "Lynx Defer Overflow "},
    {16, "Serial Tran Checksum"},
    {17, "Serial Tran NAK     "},
    {18, "Capstan Error       "},
    {19, "Lynx Defer Error    "},
    {20, "Error C00           "},
    {21, "Loss of Film        "},
    {22, "Lynx Defer Overflow "},
    {23, "No Code             "},
    {24, "No Video (Ser Tran) "},
    {25, "No Video            "},
    {26, "Video Ref Required  "},
    {27, "Serial Tran Timeout "},
    {28, "Tape Out            "},
    {29, "Tran Clear          "},
    {30, "Serial Tran Checksum"},
    {31, "No Sync-2 Card      "},
    {32, "Sync-2 Phys         "},
    {33, "Sync-2 RAM          "},
    {34, "No M2 Card          "},
    {35, "No M4 Card          "},
    {36, "Dig In Emphasis On  "},
    {37, "Not Available       "},
    {38, "Loop Points Inverted"},
    {39, "Loop Too Short      "},
    {40, "ROZ Bus Failure: Clk"},
    {41, "ROZ Bus WARNING: Clk"},
    {42, "DSP Underrun        "},
    {43, "No Error            "},
};
}  // namespace

// The Global base registers the first MrError built, so one constructed directly can become the
// instance that GlobalPointer returns.
MrError::MrError() : mResponse(false), mAwaiting(false), mResponseEvent(new CEvent) {}

MrError::~MrError() { delete mResponseEvent; }

void MrError::Raise(MrErrorType type, char* text) {
  // Standard output carries the terminal's copy of the LCD; errors go to
  // the error output.
  const char* t = text ? text : "";
  if (type == kMrError0 || type == kMrError1 || type == kMrError2)
    std::fprintf(stderr, "ERROR: %s\n", t);
  else
    std::fprintf(stderr, "%s\n", t);
  std::fflush(stderr);
}

void MrError::Raise(MrErrorType type, MrErrorCode code) {
  // An unknown code maps to null, which the text overload prints as an empty message. The cast
  // only selects that overload; the text is not modified.
  Raise(type, const_cast<char*>(MapErrorCodeToString(code)));
}

const char* MrError::MapErrorCodeToString(MrErrorCode code) {
  // Searches by code rather than indexing, so 0, negative codes and those above 43 all give null.
  for (int i = 1; i < 44; ++i)
    if (errMapArray[i].code == code) return errMapArray[i].text;
  return nullptr;
}

bool MrError::YesNo(char* question) {
  // Static, so all MrError objects share it. It is held while waiting for input, and a second
  // caller blocks until the first question is answered.
  static CCriticalSection prompt;
  prompt.Enter();
  char buf[100] = "n";
  std::printf("%s,  <Y>es or <N>o\n", question ? question : "");
  std::fflush(stdout);
  for (;;) {
    // The limit of 99 leaves room for the terminator in buf. Failed input must leave the loop, or
    // it would spin forever.
    if (std::scanf("%99s", buf) != 1) {
      buf[0] = 'n';
      break;
    }
    // Only the first letter counts: "Yes" and "yellow" both mean yes, while "maybe" reads the next
    // word without printing the question again. The cast keeps negative char values out of
    // tolower.
    buf[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(buf[0])));
    if (buf[0] == 'y' || buf[0] == 'n') break;
  }
  prompt.Leave();
  return buf[0] == 'y';
}

void MrError::SetYesNoResponse(unsigned char answer) {
  if (!mAwaiting) return;
  mAwaiting = false;
  mResponse = answer != 0;
  mResponseEvent->set();
}

void TLConsole(const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  // Text beyond 255 characters is cut off, and a newline at its end goes with it.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  size_t const n = std::strlen(line);
  if (n > 0 && line[n - 1] == '\n') line[n - 1] = 0;
  // Passed as an argument, not as the format, so a percent sign in the finished line is not
  // expanded again.
  Printf("%s", line);
}
