// The recorder's own status codes: 0 is success.
#include "ErrorCodes.h"

#include "RTXDebug.h"
#include "platform/kernel/Errors.h"

namespace {

// Index = code. Some texts are padded to the display's 16 columns: the blanks
// are part of the text.
char const* const M_ErrorTexts[] = {
    "No error",                                 // 0
    "Unknown error",                            // 1
    "Wrong op system",                          // 2
    "No memory",                                // 3
    "Low memory",                               // 4
    "Data is corrupted",                        // 5
    "SYSTEM load error",                        // 6
    "PROJECT load error",                       // 7
    "Sample rate mismatch",                     // 8
    "Audio format mismatch",                    // 9
    "Disk in wrong ID slot",                    // 10
    "Project counts don't match across disks",  // 11
    "SCSI error",                               // 12
    "No SCSI device",                           // 13
    "SCSI Check Condition",                     // 14
    "SCSI device busy",                         // 15
    "No volume",                                // 16
    "Write protected",                          // 17
    "File read error",                          // 18
    "File write error",                         // 19
    "Floppy changed",                           // 20
    "File open error",                          // 21
    "Sector size",                              // 22
    "File not found",                           // 23
    "Directory not found",                      // 24
    "Too many files",                           // 25
    "Too many directories",                     // 26
    "End of file",                              // 27
    "Invalid cluster",                          // 28
    "Format error",                             // 29
    "Verify error",                             // 30
    "Invalid boot",                             // 31
    "User cancelled",                           // 32
    "Disk full",                                // 33
    "Duplicate filename",                       // 34
    "Directory not empty",                      // 35
    "Invalid FAT",                              // 36
    "Invalid partition",                        // 37
    "MORVULink timeout",                        // 38
    "Duplicate MORVULink ID",                   // 39
    "Different sys versions",                   // 40
    "MvLink slave not active",                  // 41
    "Unknown MvLink command",                   // 42
    "MvLink command failed",                    // 43
    "No Mvlink slaves found",                   // 44
    "Wrong state",                              // 45
    "Can't execute command",                    // 46
    "Command timed out",                        // 47
    "Can't send data",                          // 48
    "Can't receive data",                       // 49
    "Host too slow",                            // 50
    "Not an audio volume",                      // 51
    "Not an audio volume",                      // 52
    "Not an audio volume",                      // 53
    "Not a wave file ",                         // 54
    " Bad header len ",                         // 55
    " No audio data  ",                         // 56
    " Not PCM audio  ",                         // 57
    "Excess channels ",                         // 58
    " Bad time stamp ",                         // 59
    "Bad sample rate ",                         // 60
    " Bad bit depth  ",                         // 61
    "Bad track range ",                         // 62
    " Track is taken ",                         // 63
    " Audio overlaps ",                         // 64
    "Waiting for tape/disk",                    // 65
    "FTP error",                                // 66
    "FTP connection",                           // 67
    "FTP DataTransfer",                         // 68
    "FTP Timed Out",                            // 69
    "Data Timed Out",                           // 70
    "Destination Full",                         // 71
    "audio files not written to disk",          // 72
    "Zero-length region",                       // 73
};

// Counted from the array itself, so it follows the table when texts are added: codes 0 to 73 make
// 74 entries.
constexpr int M_TableSize = sizeof(M_ErrorTexts) / sizeof(M_ErrorTexts[0]);
// Ties the table to the enum: a code added after 73 without its text, or a text without its code,
// shifts one side and stops the build. Just the count is compared, so two texts in swapped places
// still compile; keep the rows in code order.
static_assert(M_TableSize == ERR_ZERO_LENGTH_REGION + 1);

}  // namespace

// Looks in the table for the dense codes, then in the switch for the scattered ones. Each path
// returns a string literal, so the result stays valid for the whole run and the caller must not
// free or change it.
char const* ErrorText(int code) {
  // Both bounds matter because the code is signed: -1 would read before the array. Code 73 is the
  // last one answered here; 74 goes on to the switch.
  if (code >= 0 && code < M_TableSize) return M_ErrorTexts[code];
  // The engine's four codes stand 32 apart from 128 to 224, too far beyond the table to share its
  // indexing.
  switch (code) {
    case ERR_PLAYBACK_TOO_SLOW: return "Playback too slow";
    case ERR_RECORDING_TOO_SLOW: return "Recording too slow";
    case ERR_DISK_READS_TOO_SLOW: return "Disk reads too slow";
    case ERR_DISK_WRITES_TOO_SLOW: return "Disk writes too slow";
    // A platform status, not a member of the recorder's enum, so it needs a case of its own to get
    // a readable text.
    case B_PERMISSION_DENIED: return "Permission Denied";
    // Reached by the gaps, such as 74 to 127. Code 1 does not come here: the table gives it the
    // different text "Unknown error".
    default: return "Unknown error code";
  }
}

// Builds one log line from the caller's text and ErrorText. PrintError(23, "Load") logs "Load:
// File not found", and with a null text "ERROR: File not found".
void PrintError(int code, char const* text) {
  // Success is silent, so a caller can pass on a result without testing it first.
  if (code == ERR_NO_ERROR) return;
  // The caller's text is an argument and not the format, so a percent sign in it prints as it
  // stands. Padded texts keep their blanks in the log too.
  Printf("%s: %s\n", text ? text : "ERROR", ErrorText(code));
}

// Relies on the group being contiguous in the enum: 65 and 72 fall outside, while 70 and 71 count
// although their names lack FTP. A code placed between the two ends joins the group.
bool IsFTPError(int code) { return code >= ERR_FTP && code <= ERR_DESTINATION_FULL; }
