/*
 * These tests drive the text, size and path helpers of FileSystem, some as plain static calls and
 * others through the volume fixture's fs and log. The sample and byte conversions rest on two
 * shared static settings, the byte ratio and the cluster size, so each group of checks sets them
 * first. The fixture tests work on host files below a private root and compare texts, statuses and
 * log lines. The unit identifier is a global that a test changes, has the file system read again,
 * and then puts back.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "ErrorCodes.h"
#include "tests/support/VolumeFixture.h"
#include "file/filelib/codepage/CodePage.h"
#include "file/filelib/audio/Fat32Volume.h"

// The unit identifier setting, as a test sets it.
static char const* gUnitIdentifier = "";
// Supplies the function the library calls for its identifier. A new value shows in the header
// texts after SetBWaveOriginatorInfo has run again.
char const* MORVU_UnitIdentifier() { return gUnitIdentifier; }

namespace file_sys_util_test {
using voltest::VolumeTest;

// A cluster holds whole samples, so a sample's byte position is its cluster number times the
// cluster size plus its offset inside that cluster. Both conversions must agree in each direction.
TEST(FileSysUtil, SamplesAndBytesOnTheAudioVolume) {
  FileSystem::ByteRatio(2);
  FileSystem::BytesPerCluster(131072);
  EXPECT_EQ(FileSystem::SamplesPerCluster(2), 65536u);
  EXPECT_EQ(FileSystem::Samples2Bytes(SampleNumber(65537)), 131074u);
  EXPECT_EQ(FileSystem::Bytes2Samples(131074), SampleNumber(65537));
  // Three full clusters of 65536 samples give 393216 bytes, and the 10 samples left over add 20.
  EXPECT_EQ(FileSystem::Samples2Bytes(SampleNumber(3 * 65536 + 10)), 3u * 131072 + 20);
  FileSystem::ByteRatio(3);  // 24-bit audio: 43690 samples a cluster
  // 43690 samples fill 131070 of the 131072 bytes, and the last two are skipped. Sample 43691 is
  // therefore one sample into the second cluster, at 131072 + 3 and not at 43691 * 3 = 131073.
  EXPECT_EQ(FileSystem::Samples2Bytes(SampleNumber(43691)), 131072u + 3);
  EXPECT_EQ(FileSystem::Bytes2Samples(131072 + 3), SampleNumber(43691));
  // Before a volume gives its cluster size: plain frames, no division by zero.
  FileSystem::BytesPerCluster(0);
  EXPECT_EQ(FileSystem::Samples2Bytes(SampleNumber(100)), 300u);
  EXPECT_EQ(FileSystem::Bytes2Samples(300), SampleNumber(100));
}

// The texts are five characters wide and grow when the number needs it, as 1863GB does. A negative
// size gives a question mark, and 1000 bytes already count as 1.0KB. The rows 10085 and 10086 pin
// the exact byte where the decimal is dropped, which lies below 10 * 1024.
TEST(FileSysUtil, SizeTexts) {
  struct Row {
    long long bytes;
    char const* text;
  };
  Row const rows[] = {{-1, "  ?MB"},
                      {-5, "  ?MB"},
                      {0, "  0MB"},
                      {1000, "1.0KB"},
                      {10085, "9.9KB"},
                      {10086, " 10KB"},
                      {1000000, "977KB"},
                      {1048576 * 5, "5.0MB"},
                      {5000000000LL, "4.7GB"},
                      {2000000000000LL, "1863GB"}};
  for (Row const& row : rows) {
    char out[32];
    FileSystem::SizeString(out, row.bytes);
    EXPECT_STREQ(out, row.text) << row.bytes;
  }
}

// The helpers edit the text in place within the given length. Invalid characters or blanks at the
// end are cut off, while those inside the text are replaced.
TEST(FileSysUtil, FixedWidthFields) {
  char text[16] = "A?B";
  FileSystem::ReplaceInvalidChars(text, 15, '_');
  EXPECT_STREQ(text, "A_B");
  std::strcpy(text, "AB??");
  FileSystem::ReplaceInvalidChars(text, 15, '_');
  EXPECT_STREQ(text, "AB");
  std::strcpy(text, "MY SONG  ");
  FileSystem::ReplaceBlanks(text, 15, '_');
  EXPECT_STREQ(text, "MY_SONG");
  std::strcpy(text, "LONG NAME");
  // The length limits the result too: the text ends after four characters, before the blank is
  // reached.
  FileSystem::ReplaceBlanks(text, 4, '_');
  EXPECT_STREQ(text, "LONG");

  for (char c : std::string("\"*/:<>?\\|")) EXPECT_FALSE(FileSystem::IsValidChar(c)) << c;
  for (char c : std::string("aZ09 _-.!#")) EXPECT_TRUE(FileSystem::IsValidChar(c)) << c;

  std::strcpy(text, "NAME.WAV");
  FileSystem::StripFileExt(text, 8);
  EXPECT_STREQ(text, "NAME");
  std::strcpy(text, "ABCDEFG");
  FileSystem::StripFileExt(text, 7);
  EXPECT_STREQ(text, "ABCDEFG");
  std::strcpy(text, ".WAV");
  FileSystem::StripFileExt(text, 4);  // never the first character
  EXPECT_STREQ(text, ".WAV");

  char field[12];
  std::memset(field, '#', sizeof field);
  FileSystem::TextCopy(field, "take1", 8);
  // The field is upper-cased and padded with blanks to 8 characters without a terminator, so the
  // ninth byte keeps its mark. StripBlanks then turns it into an ordinary string.
  EXPECT_EQ(std::string(field, 9), "TAKE1   #");
  FileSystem::StripBlanks(field, 8);
  EXPECT_STREQ(field, "TAKE1");
}

TEST(FileSysUtil, Utf8ConversionSubstitutesAndRefusesOverlongSources) {
  char out[64];
  // The length is the room in the buffer on the way in and the number of bytes written on the way
  // out. A refusal sets it to 0.
  long length = sizeof out;
  ASSERT_EQ(FileSystem::ConvertFromUTF8("TAKE 01.WAV", out, &length), 0);
  EXPECT_STREQ(out, "TAKE 01.WAV");
  EXPECT_EQ(length, 11);
  long sourceLength = 6;  // the euro sign, "A", a stray byte, an incomplete sequence
  char iso[8];
  long isoLength = sizeof iso;
  long state = 0;
  ASSERT_EQ(convert_from_utf8(B_ISO1_CONVERSION,
                              "\xE2\x82\xAC"
                              "A\xBF\xC3",
                              &sourceLength, iso, &isoLength, &state, 'x'),
            0);
  // The euro sign has no place in ISO 8859-1 and a continuation byte cannot stand alone, so each
  // becomes one substitute. Of the 6 source bytes, 3 + 1 + 1 are used.
  EXPECT_EQ(std::string(iso, isoLength), "xAx");
  EXPECT_EQ(sourceLength, 5);  // the lone lead byte at the end is left
  EXPECT_EQ(convert_from_utf8(99, "A", &sourceLength, iso, &isoLength, &state, 'x'), -1);

  // The buffer has ample room here, so the refusal comes from the length of the source itself.
  std::string const longName(1025, 'a');
  std::vector<char> big(2048);
  length = static_cast<long>(big.size());
  EXPECT_EQ(FileSystem::ConvertFromUTF8(longName.c_str(), big.data(), &length), B_BAD_VALUE);
  EXPECT_EQ(length, 0);
  length = 4;
  EXPECT_EQ(FileSystem::ConvertFromUTF8("TOOLONG", out, &length), B_BAD_VALUE);
  EXPECT_EQ(length, 0);
}

// The reference takes the first 14 of the identifier's 20 characters after its fixed start, and
// the rest is dropped.
TEST_F(VolumeTest, OriginatorTextsOfTheBroadcastWavHeaders) {
  EXPECT_STREQ(fs->WavOriginator(), "Vi Rarudidedu MORVU v3.35+");
  EXPECT_STREQ(fs->WavOriginatorRef(), "CA QeM02400000000");
  gUnitIdentifier = "QeM0240012345678ABCD";  // 20 characters
  fs->SetBWaveOriginatorInfo();
  EXPECT_STREQ(fs->WavOriginatorRef(), "CA QeM02400123456");
  gUnitIdentifier = "";
}

TEST_F(VolumeTest, SystemPathIsMadeUnderTheProgramsHomeFolder) {
  char letter[4], rootText[256], systemPath[256];
  // Without the program's home folder nothing can be made; the texts are filled.
  EXPECT_NE(fs->GetSystemPath(letter, rootText, systemPath, "Debug Logs"), 0);
  EXPECT_STREQ(letter, "C");
  EXPECT_STREQ(rootText, "/boot/home/!MORVU!");
  EXPECT_STREQ(systemPath, "/boot/home/!MORVU!/System Files");

  std::filesystem::create_directories(Host("home/!MORVU!"));
  ASSERT_EQ(fs->GetSystemPath(letter, rootText, systemPath, "Debug Logs"), 0);
  EXPECT_TRUE(std::filesystem::is_directory(Host("home/!MORVU!/System Files/Debug Logs")));
  EXPECT_EQ(fs->GetSystemPath(letter, rootText, systemPath, "Debug Logs"), 0);  // again: as it is

  // With an archive partition as the system device, its letter and folder.
  fs->SystemDevice().volumeID = 13;
  // Number, name and attached folder must describe the same volume, and the folder must exist on
  // the host before the path is made.
  std::strcpy(fs->SystemDevice().name, "Archive");
  static_cast<Fat32Volume*>(fs->Volume(13))->AttachHostFolder("/Archive", "Archive");
  std::filesystem::create_directories(platform::HostPaths::VolumesDir() + "/Archive");
  ASSERT_EQ(fs->GetSystemPath(letter, rootText, systemPath, "Macros"), 0);
  EXPECT_STREQ(letter, "D");
  EXPECT_STREQ(rootText, "/Archive");
  EXPECT_TRUE(std::filesystem::is_directory(platform::HostPaths::VolumesDir() +
                                            "/Archive/System Files/Macros"));
}

TEST_F(VolumeTest, PdfConverterGetsItsThreeArguments) {
  std::string const tool = Host("home/morvu/txt2pdf");
  MakeHostFile(tool, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/args\"\n");
  chmod(tool.c_str(), 0755);
  EXPECT_EQ(FileSystem::PDFWriter("/tmp/out file.pdf", "in;$x.txt"), 0);
  EXPECT_EQ(ReadHostFile(Host("home/morvu/args")), "-o|/tmp/out file.pdf|in;$x.txt|");
  // A missing converter is not reported.
  std::filesystem::remove(tool);
  EXPECT_EQ(FileSystem::PDFWriter("/boot/a.pdf", "/boot/a.txt"), 0);  // inside the machine root
}

TEST_F(VolumeTest, ExplorerAccess) {
  EXPECT_EQ(fs->BootExplr(-1), nullptr);
  // The log shows the number in hexadecimal, so -1 appears as ffffffff.
  EXPECT_TRUE(log->Has("FileSystem::BootExplr(ffffffff) is INVALID!!!!!"));
  ASSERT_NE(fs->BootExplr(0), nullptr);  // host explorers start with platform device 0
  for (int id = 0; id < 10; ++id) EXPECT_EQ(fs->SCSIExplr(id)->DeviceID(), id);
  EXPECT_EQ(fs->SCSIExplr(10), nullptr);
  EXPECT_EQ(fs->NetExplr(0)->DeviceID(), -1);
  EXPECT_EQ(fs->NetExplr(1), nullptr);
  EXPECT_TRUE(log->Has("FileSystem::NetExplr(1) is INVALID!!!!!"));
  EXPECT_EQ(fs->UnmountFloppyExplr(), -1);  // no floppy device
  // An id that no explorer has is not an error when unmounting.
  EXPECT_EQ(fs->UnmountExplr(12345), 0);
}

}  // namespace file_sys_util_test
