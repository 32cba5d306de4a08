// A foreign RA2424 project on a Mac (HFS+) disk at SCSI id 1 of the machine,
// chosen from the panel (FILE MENU, IMPORT, the disk, the project): its
// tracks are converted on the background task with the progress on the LCD
// and built into a project of the recorder, whose files on the audio disk
// (read back with mtools and libsndfile) hold each track as its edit list
// renders the source file that sox reads. A kill -9 in the middle of the
// conversion leaves the audio disk sound for fsck.fat, the Mac disk as it
// was, and the conversion offered again at the next start. The same
// project written by hand into a host folder is offered by that drive and
// converted the same way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/Bytes.h"

namespace e2e {
namespace {

using testsupport::Le32;

// The Mac disk's project, as tests/e2e/tools/TlProjectImage.cpp writes it:
// where each track's sound begins and which spans of the source it plays.
struct Span {
  long long from;
  long long count;  // -1: to the source's end
};
struct SourceTrack {
  char const* name;
  int slot;  // the recorder's track, from 0
  long long firstSound;
  std::vector<Span> spans;
};
std::vector<SourceTrack> const kTracks = {
    {"KICK", 0, 3000, {{0, -1}}},
    {"PAD", 2, 5000, {{200, 20000}, {30000, 10000}}},
};

class RA2424ImportTest : public MachineRootTest {
 protected:
  RA2424ImportTest() : MachineRootTest("e2e") {}

  // The machine with the Mac disk at id 1, the source a 24-bit mono sound
  // of `samples` made by sox.
  void MakeMachine(long long samples, long long imageBytes, std::string const& output = "null") {
    std::string ini = MachineIni("counter", output);
    ini.replace(ini.find("[board]"), 0,
                "id1 = disk:mac.img," + std::to_string(imageBytes >> 20) + "M\n");
    WriteIni(ini);
    std::filesystem::create_directories(machine.Path("disks"));
    source = machine.Path("source.wav");
    ASSERT_EQ(RunTool({"sox", "-q", "-n", "-r", "48000", "-b", "24", "-c", "1", source, "synth",
                       std::to_string(samples) + "s", "whitenoise", "vol", "0.5"})
                  .status,
              0);
    ToolResult const made = RunTool({std::string(MORVU_BINARY_DIR) + "/tl_project_image",
                                     MacImage(), std::to_string(imageBytes), source});
    ASSERT_EQ(made.status, 0) << made.out;
    macBefore = ReadAll(MacImage());
    ASSERT_FALSE(macBefore.empty());
  }
  std::string MacImage() const { return machine.Path("disks/mac.img"); }

  // The source's samples as sox reads them (24-bit, in 32-bit words).
  std::vector<int32_t> SourceSamples() {
    std::string const raw = machine.Path("source.raw");
    EXPECT_EQ(RunTool({"sox", source, "-t", "raw", "-e", "signed", "-b", "32", raw}).status, 0);
    std::string const bytes = ReadAll(raw);
    std::vector<int32_t> s(bytes.size() / 4);
    for (size_t k = 0; k < s.size(); ++k) s[k] = static_cast<int32_t>(Le32(bytes, 4 * k)) >> 8;
    return s;
  }

  // The machine without a Mac disk; the project "Song" written by hand in
  // the OpenTL text into the host folder volumes/Songs, with the source in
  // its audio folder and the tracks of kTracks.
  void MakeHostMachine(long long samples, std::string const& output) {
    WriteIni(MachineIni("counter", output));
    std::filesystem::create_directories(machine.Path("disks"));
    std::string const song = machine.Path("volumes/Songs/TL Projects/Song");
    std::filesystem::create_directories(song + "/Audio Files");
    std::filesystem::create_directories(song + "/Track Files");
    source = song + "/Audio Files/source.wav";
    ASSERT_EQ(RunTool({"sox", "-q", "-n", "-r", "48000", "-b", "24", "-c", "1", source, "synth",
                       std::to_string(samples) + "s", "whitenoise", "vol", "0.5"})
                  .status,
              0);
    auto file = [](std::string const& path) {
      return "FILE{VLTY(\"NON_STD\")VLNM(\"Songs\")DSNM(\"" + path + "\")}";
    };
    std::string list = "PJNM(\"Song\")SMRT(4)FRRT(0)SASI(2)SNTY(\"WAV\")PUSQ(0)TKSQ(2)TKLS{";
    for (SourceTrack const& t : kTracks) {
      std::string text = std::string("TKNM(\"") + t.name + "\")STTM(0)TKLK(0)EDLS{";
      long long at = t.firstSound;
      for (Span const& sp : t.spans) {
        long long const n = sp.count < 0 ? samples - sp.from : sp.count;
        text += "EVNT{EDPT(" + std::to_string(at) + ")EDLN(" + std::to_string(n) +
                ")RULN(0)RUOF(0)RUSH(0)RDLN(0)RDOF(0)RDSH(0)INGN(1.000000000)"
                "FNGN(1.000000000)EVMU(0)DSOF(" +
                std::to_string(sp.from) + ")SNTY(\"WAV\")EVDS{" +
                file("TL Projects/Song/Audio Files/source.wav") + "}}";
        at += n;
      }
      machine.WriteFile(std::string("volumes/Songs/TL Projects/Song/Track Files/") + t.name,
                        text + "}#");
      list += std::string("TRAK{TKNM(\"") + t.name + "\")TKIN(" + std::to_string(t.slot) +
              ")TKOI(" + std::to_string(t.slot) + ")TKDS{" +
              file(std::string("TL Projects/Song/Track Files/") + t.name) + "}}";
    }
    machine.WriteFile("volumes/Songs/TL Projects/Song/Song.tl", list + "}#");
  }

  // From the main screen to the project list of the drive whose line
  // `drive` names.
  bool ChooseProject(Session& s, std::function<bool(std::string const&)> const& drive) {
    if (!Menu(s, {"FILE MENU", "IMPORT"})) return false;
    if (!s.panel.WaitLineHas(0, "IMPORT FROM:", seconds(10))) return false;
    // The drives are listed once they are read; UP steps on through them.
    if (!WaitUntil([&] { return s.panel.Line(1).find(':') != std::string::npos; }, seconds(30)))
      return false;
    bool found = false;
    for (int i = 0; i < 20 && !found; i++) {
      found = drive(s.panel.Line(1));
      if (!found) Arrow(s, "\x1b[A");
    }
    if (!found || !s.program.Type("\r")) return false;
    return s.panel.WaitLineHas(0, "SELECT PROJECT:", seconds(30)) &&
           s.panel.WaitLineHas(1, "Song", seconds(30));
  }
  // The Mac disk at SCSI id 1.
  bool ChooseProject(Session& s) {
    return ChooseProject(s, [](std::string const& line) { return line.rfind("1:", 0) == 0; });
  }
  // ENTER on the project: the conversion starts, its progress shown.
  bool StartConversion(Session& s) {
    return s.program.Type("\r") && s.panel.WaitLineHas(0, "IMPORTING AUDIO", seconds(10));
  }

  // The conversion runs to its end: "IMPORT COMPLETE"; *progress tells
  // whether its percentage was shown on the way.
  bool Converted(Session& s, bool* progress) {
    *progress = false;
    bool const ended = WaitUntil(
        [&] {
          *progress = *progress || s.panel.Line(1).find("% COMPLETE") != std::string::npos;
          return s.panel.Line(0) != "IMPORTING AUDIO ";
        },
        seconds(120));
    return ended && s.panel.WaitLineHas(0, "IMPORT COMPLETE", seconds(30)) &&
           s.program.Saw("Tape Mode Conversion Complete");
  }

  // ENTER on the chosen project and its conversion to the end (*progress as
  // Converted tells it), ENTER back to the main screen and a quit with no
  // fault.
  void ConvertAndQuit(Session& s, bool* progress) {
    ASSERT_TRUE(StartConversion(s)) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Converted(s, progress)) << s.Seen() << s.program.Output();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(s.panel.WaitLine(1, kMainStatus, seconds(10))) << s.Seen();
    ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
    EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
  }

  // What a track's edit list plays of the source from its first sound on.
  static std::vector<int32_t> Render(SourceTrack const& t, std::vector<int32_t> const& src) {
    std::vector<int32_t> render;
    for (Span const& sp : t.spans) {
      long long const n = sp.count < 0 ? static_cast<long long>(src.size()) - sp.from : sp.count;
      render.insert(render.end(), src.begin() + sp.from, src.begin() + sp.from + n);
    }
    return render;
  }

  // Each track of the source has a file of the audio disk (the recorder
  // names them by number) that begins at a page of the disk's alignment at
  // or before the first sound: silence up to it, then the track's render of
  // the source.
  void CheckTracks(size_t sourceSamples) {
    std::vector<int32_t> const src = SourceSamples();
    ASSERT_EQ(src.size(), sourceSamples);
    std::vector<std::vector<int32_t>> files;
    std::string seen;
    for (std::string const& f : AudioFiles(Image())) {
      std::string const copy = machine.Path("copied.wav");
      ASSERT_EQ(Mtools({"mcopy", "-o", "-i", MtoolsImage(Image()), f, copy}).status, 0);
      SF_INFO info{};
      files.push_back(ReadWav24(copy, &info));
      EXPECT_EQ(info.samplerate, 48000) << f;
      EXPECT_EQ(info.channels, 1) << f;
      EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_24) << f;
      seen += f + " " + std::to_string(files.back().size()) + "\n";
    }
    for (SourceTrack const& t : kTracks) {
      std::vector<int32_t> const render = Render(t, src);
      // The file runs on in silence to the recorder's 16-sample edit grid.
      auto holds = [&](std::vector<int32_t> const& f) {
        if (f.size() % 16 != 0) return false;
        auto zero = [](int32_t v) { return v == 0; };
        for (size_t pad = 0; pad < 16 && pad + render.size() <= f.size(); ++pad) {
          size_t const lead = f.size() - render.size() - pad;
          if (static_cast<long long>(lead) <= t.firstSound &&
              (t.firstSound - static_cast<long long>(lead)) % 512 == 0 &&
              std::all_of(f.begin(), f.begin() + static_cast<long>(lead), zero) &&
              std::equal(render.begin(), render.end(), f.begin() + static_cast<long>(lead)) &&
              std::all_of(f.end() - static_cast<long>(pad), f.end(), zero))
            return true;
        }
        return false;
      };
      EXPECT_EQ(std::count_if(files.begin(), files.end(), holds), 1)
          << t.name << ": no file holds its render of " << render.size() << " samples\n"
          << seen;
    }
  }

  void CheckPlayback() {
    // Played from the song's start, each track's output holds its render
    // after silence, at its own time: the outputs start together, so the
    // renders lie as far apart as the source's first sounds.
    {
      Session s(machine.root);
      ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
      ASSERT_TRUE(s.PlayFromZero(3, seconds(20)));
      ASSERT_EQ(s.program.Quit(), 0) << s.program.Output();
      EXPECT_EQ(Faults(s.program.Output()), "") << s.program.Output();
    }
    std::vector<int32_t> const src = SourceSamples();
    std::vector<long long> at;
    for (SourceTrack const& t : kTracks) {
      SCOPED_TRACE(t.name);
      std::vector<int32_t> const out = ReadWav24(OutputChannel(machine.root, t.slot));
      std::vector<int32_t> const render = Render(t, src);
      auto const found = std::search(out.begin(), out.end(), render.begin(), render.begin() + 64);
      ASSERT_NE(found, out.end()) << out.size() << " samples played";
      long long const k = found - out.begin();
      ASSERT_GE(k, t.firstSound);
      ASSERT_GE(out.size() - static_cast<size_t>(k), render.size());
      // The converted file runs on to the recorder's 16-sample edit grid, so
      // its region plays the whole render.
      auto const differs = std::mismatch(render.begin(), render.end(), found);
      size_t const played = static_cast<size_t>(differs.first - render.begin());
      EXPECT_EQ(played, render.size()) << "differs at " << played << " of " << render.size();
      EXPECT_TRUE(std::all_of(found - t.firstSound, found, [](int32_t v) { return v == 0; }));
      at.push_back(k - t.firstSound);
    }
    EXPECT_EQ(at[0], at[1]);
  }

  std::string source;
  std::string macBefore;
};

TEST_F(RA2424ImportTest, TheChosenProjectIsConvertedSampleForSample) {
  ASSERT_NO_FATAL_FAILURE(MakeMachine(60000, 32ll << 20, "wav:out.wav"));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(ChooseProject(s)) << s.Seen() << s.program.Output();
    bool progress = false;
    ASSERT_NO_FATAL_FAILURE(ConvertAndQuit(s, &progress));
    EXPECT_TRUE(progress) << s.Seen();
  }
  EXPECT_TRUE(ReadAll(MacImage()) == macBefore) << "the Mac disk was written";
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());

  CheckTracks(60000);

  CheckPlayback();
}

// The same project written by hand into a host folder of the machine: the
// host drive offers it, and its takes sit where its lists put them.
TEST_F(RA2424ImportTest, AProjectInAHostFolderIsOfferedAndConverted) {
  ASSERT_NO_FATAL_FAILURE(MakeHostMachine(60000, "wav:out.wav"));
  std::string const song = machine.Path("volumes/Songs/TL Projects/Song");
  std::string const list = ReadAll(song + "/Song.tl");
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(ChooseProject(
        s, [](std::string const& line) { return line.find(":Songs") != std::string::npos; }))
        << s.Seen() << s.program.Output();
    bool progress = false;
    ASSERT_NO_FATAL_FAILURE(ConvertAndQuit(s, &progress));
  }
  // The source's own list is as it was written.
  EXPECT_EQ(ReadAll(song + "/Song.tl"), list);
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  CheckTracks(60000);
  CheckPlayback();
}

TEST_F(RA2424ImportTest, AKillInTheConversionLeavesBothDisksSoundAndItIsOfferedAgain) {
  // Four minutes of source: the conversion runs for some seconds.
  long long const samples = 240 * 48000;
  ASSERT_NO_FATAL_FAILURE(MakeMachine(samples, 96ll << 20));
  {
    Session s(machine.root);
    ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
    ASSERT_TRUE(ChooseProject(s)) << s.Seen() << s.program.Output();
    ASSERT_TRUE(StartConversion(s)) << s.Seen() << s.program.Output();
    // Killed in the first track's render (the second is short): its file
    // made, the progress line up.
    ASSERT_TRUE(WaitUntil(
        [&] {
          return s.program.Saw(
                     "vCreateNewDataSet 'TL Projects/Song_TAPE/Audio Files/T01_Kick.wav'") &&
                 s.panel.Line(1).find("% COMPLETE") != std::string::npos;
        },
        seconds(120)))
        << s.Seen() << s.program.Output();
    s.program.Kill();
    ASSERT_FALSE(s.program.Saw("Tape Mode Conversion Complete"))
        << "ended before the kill" << s.program.Output();
  }
  EXPECT_TRUE(ReadAll(MacImage()) == macBefore) << "the Mac disk was written";
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  // What the conversion had made is left in the staging folder.
  EXPECT_NE(ListVolume(Image()).out.find("::/TEMP/TL Projects/Song_TAPE/"), std::string::npos);

  // The next start mounts the disk and offers the project again; the
  // conversion clears what the first one left and runs to its end.
  {
    Session s(machine.root);
    ASSERT_TRUE(s.UpMountingUnclosed());
    ASSERT_TRUE(ChooseProject(s)) << s.Seen() << s.program.Output();
    bool progress = false;
    ASSERT_NO_FATAL_FAILURE(ConvertAndQuit(s, &progress));
  }
  EXPECT_TRUE(ReadAll(MacImage()) == macBefore) << "the Mac disk was written";
  EXPECT_EQ(FsckFindings(Image()), std::vector<std::string>());
  EXPECT_EQ(ListVolume(Image()).out.find("::/TEMP/TL Projects"), std::string::npos);
  CheckTracks(static_cast<size_t>(samples));
}

}  // namespace
}  // namespace e2e
