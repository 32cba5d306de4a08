// The notes documents on a real FAT volume, read back by mtools: the project
// document's lines in order, the disk document's project list and audio file
// ranges, the documents of all projects in their folder, and the notes
// edited over the network link filed with their project.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorCodes.h"
#include "RTXTime.h"
#include "tests/support/ProjectFixture.h"
#include "file/filelib/records/FileSystem.h"
#include "model/LocatePoint.h"
#include "model/Project.h"
#include "model/SampleCounter.h"
#include "model/System.h"
#include "platform/kernel/Errors.h"
#include "platform/kernel/OS.h"

namespace project_notes_test {

namespace {

using projecttest::kBias;
using projecttest::MakeSong;
using projecttest::ProjectTest;
using Lines = std::vector<std::string>;

// Empty lines are kept, and text after the last line feed is returned with a mark: "a\n\nb" gives
// "a", "" and "<unended>b". A document that does not end its last line thus fails a comparison
// instead of passing unnoticed.
Lines SplitLines(std::string const& text) {
  Lines lines;
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back("<unended>" + line);
  return lines;
}

// Asks the recorder's clock, not the host's, so it agrees with the date the documents were given
// under the clock set in SetUp.
std::string Today() {
  tm now{};
  RTXTime::GetCurrentTime(&now);
  char text[32];
  std::strftime(text, sizeof text, "%b-%d-%Y", &now);
  return text;
}

// The lines after the first line equal to the heading, up to the next empty
// line.
Lines Section(Lines const& lines, std::string const& heading) {
  Lines out;
  size_t i = 0;
  while (i < lines.size() && lines[i] != heading) i++;
  // The first step skips the heading itself. If the heading was not found, i is already at the end
  // and the result is empty, so callers that index it check the size first.
  for (i++; i < lines.size() && !lines[i].empty(); i++) out.push_back(lines[i]);
  return out;
}

class ProjectNotes : public ProjectTest {
 protected:
  // The documents carry today's date: the recorder's clock stands at local
  // noon of a fixed day, so a run across midnight reads the date it wrote.
  void SetUp() override {
    tm noon{};
    // tm counts years from 1900 and months from 0, so 11 is December. The -1 below leaves it to
    // mktime to find out whether daylight saving time applies.
    noon.tm_year = 2026 - 1900;
    noon.tm_mon = 11;
    noon.tm_mday = 14;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    // Set before the base class runs, so whatever it stamps already carries the fixed day.
    set_real_time_clock(static_cast<uint32>(std::mktime(&noon)));
    ProjectTest::SetUp();
  }
  void TearDown() override {
    ProjectTest::TearDown();
    // The clock goes back to the host's time, so tests that run later in the same process do not
    // inherit the fixed day.
    set_real_time_clock(static_cast<uint32>(std::time(nullptr)));
  }
  std::string Drive() const {
    return std::string(1, FileSystem::VolumeToLetter(Volume()->VolumeID())) + ":";
  }
  // Formats with the controller's own counter, so the expected text follows the display mode and
  // rates in force at the call. The position must come without the bias: a point at kBias + 1000
  // is passed as 1000.
  std::string Position(SampleNumber unbiased) {
    char text[SampleCounter::kTextSize] = {};
    controller->Counter()->Format(text, unbiased, 1, 0);
    return text;
  }
  // Project n defined, named and saved with a song made from the tag.
  void SavedProject(int n, char const* name) {
    Project* entry = controller->System()->Projects()->GetProject(n);
    entry->Name(name);
    entry->Timestamp();
    // The song is made in the temporary song and saved from there, which leaves the current song
    // as the test set it up.
    MakeSong(controller->TempSong(), name);
    ASSERT_EQ(controller->SaveProject(n, 0, 0), 0) << log->Text();
  }
};

TEST_F(ProjectNotes, ProjectDocumentLinesInOrder) {
  Current("SEVEN");
  Project* entry = controller->System()->Projects()->GetProject(7);
  entry->Name("MY SONG");
  entry->Timestamp();
  Song* song = controller->Song();
  song->SampleRate(44100);
  song->AudioFormat(2);
  song->SmpteRate(3);
  // Hundredths of a percent: -125 is shown as -1.25%.
  song->VariSpeedFactor(-125);
  song->ProjNotes(0, "Strings overdub");
  // Note 1 is skipped on purpose, to see that the document keeps an empty line in its place.
  song->ProjNotes(2, "Mix on Friday");
  song->TrackName(0, "KICK");
  song->TrackNotes(0, "dry");
  song->TrackName(1, "SNARE");
  // The later point is added first; the document must list them by position. The point numbered -1
  // has no name, and appears as IN with its number column blank.
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 1234567), 5, "CHORUS   "));
  song->AddPoint(new LocatePoint(SampleNumber(kBias + 1000), -1, ""));
  song->DisplayMode(0);
  std::string const path = Drive() + "/NOTES.TXT";
  ASSERT_EQ(controller->DoMakeProjNotesDoc(path.c_str(), 7, song, false), 0) << log->Text();

  Lines const lines = SplitLines(Extract("NOTES.TXT"));
  // Checked before the fixed indexes below, which would otherwise read past the end of a short
  // document.
  ASSERT_GE(lines.size(), 24u);
  Lines const head(lines.begin(), lines.begin() + 15);
  EXPECT_EQ(head, (Lines{"Project Notes", "Date Created: " + Today(), "Vi Rarudidedu",
                         "www.rarudidedu.com", "Software Version: 0.00.00d   ", "",
                         "Project Number:   7", "Project Name (Song Title): MY SONG         ",
                         "Start Time: " + Position(song->StartTime().Unbias()),
                         "Last Recording/Edit Date: " + Today(), "Bit Depth: 24",
                         "Sample Rate: 44.1 kHz", "SMPTE Rate: 29.97 Drop fps",
                         "SMPTE Offset: " + Position(song->SyncOffset()), "Vari-Speed: -1.25%"}));
  // Timecode display: no tempo line; the empty note between two is kept.
  EXPECT_EQ(lines[15], "");
  auto const notes = std::find(lines.begin(), lines.end(), "---------------------");
  ASSERT_LE(notes + 5, lines.end());
  // Section cannot be used here, since it would stop at the empty line of note 1. Four lines are
  // taken instead: the three notes and the empty line that closes the block.
  EXPECT_EQ((Lines(notes + 1, notes + 5)), (Lines{"Strings overdub", "", "Mix on Friday", ""}));
  Lines const tracks = Section(lines, "--  ----------        -----");
  ASSERT_GE(tracks.size(), 2u);
  // Tracks are numbered from one in the document, so track 0 is line " 1".
  EXPECT_EQ(tracks[0], " 1  KICK              dry");
  EXPECT_EQ(tracks[1], " 2  SNARE             ");
  EXPECT_EQ(Section(lines, "--  -----------  --------------  ---------------"),
            (Lines{"    IN           " + Position(SampleNumber(1000)) + "  000,000,001,000",
                   "05  CHORUS       " + Position(SampleNumber(1234567)) + "  000,001,234,567"}));
}

TEST_F(ProjectNotes, BarsAndBeatsShowTheTempoAndEmptyNotesOnlyTheHeading) {
  Current("SEVEN");
  Song* song = controller->Song();
  song->DisplayMode(1);
  // The tempo is held as beats in ten minutes, which keeps one decimal: 1205 / 10 is the 120.5 BPM
  // expected below.
  song->BeatsPerTenMinutes(1205);
  song->BeatsPerBar(3);
  song->BeatsPerWholeNote(8);
  std::string const path = Drive() + "/NOTES.TXT";
  // Project 9 is not defined, though the song passed in is the current one. The name therefore
  // reads UNUSED and the edit date is blank, while tempo and metre still come from the song.
  ASSERT_EQ(controller->DoMakeProjNotesDoc(path.c_str(), 9, song, false), 0) << log->Text();
  Lines const lines = SplitLines(Extract("NOTES.TXT"));
  ASSERT_GE(lines.size(), 20u);
  EXPECT_EQ(lines[7], "Project Name (Song Title): UNUSED          ");
  EXPECT_EQ(lines[9], "Last Recording/Edit Date:        ");
  EXPECT_EQ(lines[14], "Vari-Speed: Normal");
  EXPECT_EQ(lines[15], "MIDI Tempo: 120.5 BPM   3 / 8");
  // With no notes there is a single empty line between the rule and the track table.
  EXPECT_EQ((Lines(lines.begin() + 16, lines.begin() + 21)),
            (Lines{"", "General Project Notes", "---------------------", "",
                   " #  Track Name        Notes"}));
}

TEST_F(ProjectNotes, DiskDocumentListsProjectsAndGathersAudioFiles) {
  Current("SEVEN");
  SavedProject(3, "THIRD");
  // Stamped but never named, so the list shows it as UNTITLED.
  controller->System()->Projects()->GetProject(7)->Timestamp();
  ASSERT_EQ(Volume()->CreateDir("\\AUDIO", 0, false), 0);
  // Files 10 to 12 follow one another and fold into one range. 14 stands alone because 13 is
  // missing and 15 has another extension. README.TXT has no number for a name and is listed with
  // its full path.
  for (char const* name : {"00000010.SND", "00000011.SND", "00000012.SND", "README.TXT",
                           "00000014.SND", "00000015.~ND", "0000001A.SND"})
    WriteVolumeFile((std::string("\\AUDIO\\") + name).c_str(), "x");
  std::string const path = Drive() + "/DISK.TXT";
  ASSERT_EQ(controller->DoMakeDiskNotesDoc(path.c_str(), false), 0) << log->Text();

  Lines const lines = SplitLines(Extract("DISK.TXT"));
  ASSERT_GE(lines.size(), 4u);
  // Only the start of the line is compared, as more text follows the date.
  EXPECT_EQ(lines[0].rfind("SCSI ID 3:   Disk Map Created: " + Today() + " ", 0), 0u) << lines[0];
  EXPECT_NE(lines.back().find("<unended>"), 0u);
  // The drive's label, cluster size and use.
  EXPECT_EQ(lines[3].rfind("AUDIOVOL    (1K clusters) 8.0MB capacity - ", 0), 0u) << lines[3];
  EXPECT_NE(lines[3].find(" used = 7.9MB available"), std::string::npos) << lines[3];
  EXPECT_EQ(Section(lines, "---  ----------------  ------------------------"),
            (Lines{"  3  THIRD             " + Today(), "  7  UNTITLED          " + Today()}));
  Lines const files = Section(lines, "-----");
  Lines audio;
  // Collects the block of the audio folder: it starts at the line "/AUDIO/" and ends at the first
  // line that is neither a path below that folder nor an indented file name.
  bool in = false;
  for (std::string const& l : files) {
    if (l == "/AUDIO/")
      in = true;
    else if (in && l.rfind("/AUDIO/", 0) != 0 && l.rfind("     ", 0) != 0)
      break;
    if (in) audio.push_back(l);
  }
  // The hex digits come out in lower case: 0000001A.SND is listed as 0000001a.SND.
  EXPECT_EQ(audio, (Lines{"/AUDIO/", "     00000010 - 00000012.SND", "/AUDIO/README.TXT",
                          "     00000014.SND", "     00000015.~ND", "     0000001a.SND"}));
  EXPECT_NE(std::find(files.begin(), files.end(), "/PROJECTS/"), files.end());
  EXPECT_NE(std::find(files.begin(), files.end(), "/PROJECTS/PROJ03.BIN"), files.end());
}

TEST_F(ProjectNotes, AllProjectsGetADocumentInAFreshFolder) {
  Current("SEVEN");
  // The question mark is not allowed in a FAT file name. It becomes "_", which then stands last
  // and is dropped, leaving THIRD.
  SavedProject(3, "THIRD?");
  SavedProject(7, "");
  ASSERT_EQ(Volume()->CreateDir("\\USER", 0, true), 0);
  ASSERT_EQ(Volume()->CreateDir("\\USER\\Project Info Files", 0, true), 0);
  // Left over from an earlier run; it must be gone afterwards, as the folder is compared as a
  // whole.
  WriteVolumeFile("\\USER\\Project Info Files\\STALE.TXT", "old");
  ASSERT_EQ(controller->DoMakeAllProjNotesDocs(nullptr), 0) << log->Text();
  // The file names hold the last track number at 48000, which is asked for rather than assumed.
  // With 24 tracks the first name is THIRD_01-24_P003.TXT.
  int const last = controller->NumLogicalTracks(48000);
  char third[64], seventh[64];
  std::snprintf(third, sizeof third, "THIRD_01-%02d_P003.TXT", last);
  std::snprintf(seventh, sizeof seventh, "UNTITLED_01-%02d_P007.TXT", last);
  // The invalid character became "_", and a trailing "_" goes.
  EXPECT_EQ(Names("USER/Project Info Files"), (std::set<std::string>{third, seventh}));
  std::string const text = Extract(std::string("USER/Project Info Files/") + third);
  // Just the file name is altered; inside the document the project keeps its real name.
  EXPECT_NE(text.find("Project Name (Song Title): THIRD?  "), std::string::npos) << text;
  // The controller keeps the name of the document written last, without its extension. Here that
  // is project 7's.
  EXPECT_EQ(controller->ProjNotesFileName() + std::string(".TXT"), seventh);
}

TEST_F(ProjectNotes, NotesEditedOverTheLinkAreFiledWithTheirProject) {
  Current("SEVEN");
  SavedProject(3, "THIRD");
  unsigned long const before = controller->DirtyMask();
  EXPECT_EQ(controller->DoProjNote(7, 4, "current"), 0);
  EXPECT_STREQ(controller->Song()->ProjNotes(4), "current");
  // An edit to the current project stays in memory and adds bit 0x01 to the dirty mask, with no
  // other bit changed.
  EXPECT_EQ(controller->DirtyMask(), before | 0x01);

  // Project 3 is not current, so its notes have to reach its file on disk. The two edits are made
  // one after the other, and the load below shows that the second kept the first.
  EXPECT_EQ(controller->DoProjNote(3, 0, "other"), 0);
  EXPECT_EQ(controller->DoTrackNote(3, 5, "bass DI"), 0);
  ASSERT_EQ(controller->LoadProject(3, 0, nullptr, 1, 0), 0);
  EXPECT_STREQ(controller->TempSong()->ProjNotes(0), "other");
  EXPECT_STREQ(controller->TempSong()->TrackNotes(5), "bass DI");

  // Project 12 was never saved, so there is no song to file the note in. With project 7 it is the
  // note or track index that is out of range, which gives a different status.
  EXPECT_EQ(controller->DoProjNote(12, 0, "nowhere"), ERR_PROJECT_LOAD);
  EXPECT_EQ(controller->DoTrackNote(12, 0, "nowhere"), ERR_PROJECT_LOAD);
  EXPECT_EQ(controller->DoProjNote(7, 99, "x"), B_BAD_VALUE);
  EXPECT_EQ(controller->DoTrackNote(7, -1, "x"), B_BAD_VALUE);
}

TEST_F(ProjectNotes, HeaderTextsAndPathsWithoutAVolume) {
  Current("SEVEN");
  controller->System()->Projects()->GetProject(7)->Name("HEAD");
  controller->System()->Projects()->GetProject(7)->Timestamp();
  char area[1024];
  // The return value is the number of texts, which lie one behind the other in the area, each
  // ended by a zero byte.
  ASSERT_EQ(controller->GetProjNotesHeader(7, controller->Song(), area, sizeof area), 11);
  Lines texts;
  // Each step moves past the text just stored and its zero byte. The count is tested after the
  // step, so nothing behind the eleventh text is read.
  for (char const* p = area; texts.size() < 11; p += texts.back().size() + 1) texts.push_back(p);
  EXPECT_EQ(texts[0], "Recording Map");
  EXPECT_EQ(texts[3], "Project Name (Song Title): HEAD            ");
  EXPECT_EQ(texts[7], "Sample Rate: 48 Khz");
  EXPECT_EQ(texts[8].rfind("SMPTE Rate: ", 0), 0u);
  EXPECT_EQ(texts[8].find("fps"), std::string::npos);
  // "Recording Map" takes 14 of the 20 bytes with its zero byte, and the second text does not fit
  // in the 6 that remain. Only whole texts are counted.
  EXPECT_EQ(controller->GetProjNotesHeader(7, controller->Song(), area, 20), 1);

  // A path without a drive letter names no volume, and is refused with the same status as a null
  // path.
  EXPECT_EQ(controller->DoMakeProjNotesDoc("NOTES.TXT", 7, controller->Song(), false),
            ERR_NO_VOLUME);
  EXPECT_NE(log->Text().find("Can't open notes file: NOTES.TXT Err 16 [No volume]"),
            std::string::npos);
  EXPECT_EQ(controller->DoMakeDiskNotesDoc("NOTES.TXT", false), ERR_NO_VOLUME);
  EXPECT_EQ(controller->DoMakeProjNotesDoc(nullptr, 7, nullptr, false), ERR_NO_VOLUME);
  EXPECT_EQ(controller->DoMakeDiskNotesDoc(nullptr, false), ERR_NO_VOLUME);
  // A folder that is not there: the file system's status.
  std::string const path = Drive() + "/NOFOLDER/NOTES.TXT";
  // Here the drive exists and just the folder is missing, so the status comes from the file
  // system; the test asks only that it is not 0.
  EXPECT_NE(controller->DoMakeProjNotesDoc(path.c_str(), 7, controller->Song(), false), 0);
  EXPECT_NE(log->Text().find("Can't open notes file: 3:/NOFOLDER/NOTES.TXT Err"),
            std::string::npos);
}

TEST_F(ProjectNotes, MountAndUnmountKeepTheDiskMap) {
  // Mounting writes the disk map below this host folder, so it has to exist first. The log calls
  // the same place C:/boot/home.
  std::filesystem::create_directories(root + "/home/!MORVU!");
  ASSERT_EQ(controller->DoMount(0), 0) << log->Text();
  std::string const name = controller->DiskNotesFileName();
  EXPECT_EQ(name.rfind("MORVU_", 0), 0u) << name;
  std::string const host = root + "/home/!MORVU!/System Files/Disk Info File/" + name;
  EXPECT_EQ(ReadHostFile(host + ".TXT").rfind("SCSI ID 3:   Disk Map Created: ", 0), 0u);
  // Stands in for a printed copy beside the text, to show that an unmount with notes removes both.
  MakeHostFile(host + ".PDF", "%PDF");

  // Unmounted without notes: the copies stay.
  ASSERT_EQ(controller->DoUnmount(0, 0), 0);
  EXPECT_TRUE(std::filesystem::exists(host + ".TXT"));
  // Mounted again for the second case. \USER is created next, because the disk map is to go into a
  // folder below it.
  ASSERT_EQ(controller->DoMount(0), 0);
  ASSERT_EQ(Volume()->CreateDir("\\USER", 0, true), 0);
  ASSERT_EQ(controller->DoUnmount(0, 1), 0) << log->Text();
  std::string const onDisk = Extract("USER/Disk Info File/" + name + ".TXT");
  EXPECT_EQ(onDisk.rfind("SCSI ID 3:   Disk Map Created: ", 0), 0u) << onDisk.substr(0, 80);
  // The map on the disk lists the folder it lies in, so that folder was there before the listing
  // was made.
  EXPECT_NE(onDisk.find("/USER/Disk Info File/"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(host + ".TXT"));
  EXPECT_FALSE(std::filesystem::exists(host + ".PDF"));
  EXPECT_TRUE(log->Has("Delete C:/boot/home/!MORVU!/System Files/Disk Info File/" + name + ".PDF"))
      << log->Text();

  // Number 9 has no mounted volume in this test, and the name falls back to a fixed one.
  controller->DefaultDiskNotesFileName(9);
  EXPECT_STREQ(controller->DiskNotesFileName(), "DEVICE_XXX");
}

}  // namespace

}  // namespace project_notes_test
