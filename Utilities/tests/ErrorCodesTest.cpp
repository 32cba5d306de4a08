#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "platform/kernel/Errors.h"
#include "RTXDebug.h"
#include "Utilities/tests/LogToStdout.h"

namespace {

struct Row {
  int code;
  char const* text;
};

// Every code with a text, exactly as shown on the display (blanks included).
std::vector<Row> const kAllCodes = {
    {0, "No error"},
    {1, "Unknown error"},
    {2, "Wrong op system"},
    {3, "No memory"},
    {4, "Low memory"},
    {5, "Data is corrupted"},
    {6, "SYSTEM load error"},
    {7, "PROJECT load error"},
    {8, "Sample rate mismatch"},
    {9, "Audio format mismatch"},
    {10, "Disk in wrong ID slot"},
    {11, "Project counts don't match across disks"},
    {12, "SCSI error"},
    {13, "No SCSI device"},
    {14, "SCSI Check Condition"},
    {15, "SCSI device busy"},
    {16, "No volume"},
    {17, "Write protected"},
    {18, "File read error"},
    {19, "File write error"},
    {20, "Floppy changed"},
    {21, "File open error"},
    {22, "Sector size"},
    {23, "File not found"},
    {24, "Directory not found"},
    {25, "Too many files"},
    {26, "Too many directories"},
    {27, "End of file"},
    {28, "Invalid cluster"},
    {29, "Format error"},
    {30, "Verify error"},
    {31, "Invalid boot"},
    {32, "User cancelled"},
    {33, "Disk full"},
    {34, "Duplicate filename"},
    {35, "Directory not empty"},
    {36, "Invalid FAT"},
    {37, "Invalid partition"},
    {38, "MORVULink timeout"},
    {39, "Duplicate MORVULink ID"},
    {40, "Different sys versions"},
    {41, "MvLink slave not active"},
    {42, "Unknown MvLink command"},
    {43, "MvLink command failed"},
    {44, "No Mvlink slaves found"},
    {45, "Wrong state"},
    {46, "Can't execute command"},
    {47, "Command timed out"},
    {48, "Can't send data"},
    {49, "Can't receive data"},
    {50, "Host too slow"},
    {51, "Not an audio volume"},
    {52, "Not an audio volume"},
    {53, "Not an audio volume"},
    {54, "Not a wave file "},
    {55, " Bad header len "},
    {56, " No audio data  "},
    {57, " Not PCM audio  "},
    {58, "Excess channels "},
    {59, " Bad time stamp "},
    {60, "Bad sample rate "},
    {61, " Bad bit depth  "},
    {62, "Bad track range "},
    {63, " Track is taken "},
    {64, " Audio overlaps "},
    {65, "Waiting for tape/disk"},
    {66, "FTP error"},
    {67, "FTP connection"},
    {68, "FTP DataTransfer"},
    {69, "FTP Timed Out"},
    {70, "Data Timed Out"},
    {71, "Destination Full"},
    {72, "audio files not written to disk"},
    {73, "Zero-length region"},
    {128, "Playback too slow"},
    {160, "Recording too slow"},
    {192, "Disk reads too slow"},
    {224, "Disk writes too slow"},
    {-2147483646, "Permission Denied"},
};

TEST(ErrorCodes, EveryCodeHasItsExactText) {
  for (Row const& r : kAllCodes) {
    char const* got = ErrorText(r.code);
    ASSERT_NE(got, nullptr) << r.code;
    // Byte for byte, padding blanks included.
    EXPECT_EQ(std::string(got), std::string(r.text)) << "code " << r.code;
  }
}

TEST(ErrorCodes, ImportTextsFillTheSixteenColumns) {
  for (int code = 54; code <= 64; ++code)
    EXPECT_EQ(std::strlen(ErrorText(code)), 16u)
        << "code " << code << " '" << ErrorText(code) << "'";
}

TEST(ErrorCodes, NamedConstantsMatchTheirCodes) {
  EXPECT_STREQ(ErrorText(ERR_FILE_NOT_FOUND), "File not found");
  EXPECT_STREQ(ErrorText(ERR_NOT_WAVE_FILE), "Not a wave file ");
  EXPECT_STREQ(ErrorText(ERR_ZERO_LENGTH_REGION), "Zero-length region");
  EXPECT_STREQ(ErrorText(ERR_DISK_WRITES_TOO_SLOW), "Disk writes too slow");
  EXPECT_STREQ(ErrorText(B_PERMISSION_DENIED), "Permission Denied");
}

TEST(ErrorCodes, AnyOtherValueIsUnknown) {
  std::set<int> known;
  for (Row const& r : kAllCodes) known.insert(r.code);
  std::vector<int> probes = {INT_MIN, INT_MIN + 1, -2147483645,       INT_MAX,
                             -1,      B_NO_MEMORY, B_ENTRY_NOT_FOUND, 1000000};
  for (int c = -300; c <= 300; ++c) probes.push_back(c);
  for (int c : probes) {
    if (known.count(c)) continue;
    char const* got = ErrorText(c);
    ASSERT_NE(got, nullptr) << c;
    EXPECT_STREQ(got, "Unknown error code") << "code " << c;
  }
}

TEST(ErrorCodes, OnlyTheFtpGroupIsFtp) {
  for (int c = -100; c <= 300; ++c) EXPECT_EQ(IsFTPError(c), c >= 66 && c <= 71) << c;
  EXPECT_FALSE(IsFTPError(INT_MIN));
  EXPECT_FALSE(IsFTPError(INT_MAX));
}

TEST(ErrorCodes, PrintErrorLogsCallerTextAndCodeText) {
  struct Case {
    int code;
    char const* caller;
    char const* line;
  };
  Case const cases[] = {
      {23, nullptr, "ERROR: File not found\n"},
      {55, "Import", "Import:  Bad header len \n"},
      {74, "Load", "Load: Unknown error code\n"},
      {-2147483646, "Open", "Open: Permission Denied\n"},
  };
  for (Case const& c : cases) {
    LogToStdout const log;
    testing::internal::CaptureStdout();
    PrintError(c.code, c.caller);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_THAT(out, testing::HasSubstr(c.line)) << "code " << c.code;
  }
}

TEST(ErrorCodes, PrintErrorOfSuccessLogsNothing) {
  LogToStdout const log;
  testing::internal::CaptureStdout();
  PrintError(0, "Save");
  PrintError(0, nullptr);
  PrintError(3, "Marker");  // proves the capture sees the log
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, testing::HasSubstr("Marker: No memory"));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("Save")));
  EXPECT_THAT(out, testing::Not(testing::HasSubstr("No error")));
}

}  // namespace
