// A user's session at the recorder: the program started on a machine root,
// the front panel connected, and the transport worked from the panel keys
// as a user would. Positions come from the LCD's counter.
#pragma once

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/AudioDisk.h"
#include "tests/e2e/Recorder.h"

namespace e2e {

// Front-panel keys and lamps (button codes; lamp byte and bit).
constexpr unsigned kPlay = 55;
constexpr unsigned kRecord = 57;
constexpr unsigned kStop = 58;
struct LampAt {
  int byte;
  int bit;
};
constexpr LampAt kPlayLamp{3, 2};
constexpr LampAt kStopLamp{3, 3};
constexpr LampAt kRecordLamp{3, 4};
constexpr char kMainStatus[] = "LOC:            ";
constexpr unsigned kRewindFP = 59;
constexpr unsigned kFastFwdFP = 60;
// KP-4II keys by key byte and bit.
struct Kp4Key {
  int byte;
  int bit;
};
constexpr Kp4Key kCopy{23, 0};
constexpr Kp4Key kPaste{23, 1};
constexpr Kp4Key kGain{23, 2};
constexpr Kp4Key kMarkIn{23, 3};
constexpr Kp4Key kMarkOut{23, 4};
constexpr Kp4Key kMinus{1, 2};
constexpr Kp4Key kUndo{22, 2};  // REDO is Tab on the keyboard
// MOUNT, and SHIFT (latched: SHIFT then MOUNT is UNMOUNT).
constexpr Kp4Key kMount{13, 4};
constexpr Kp4Key kShift{9, 6};

// Seconds on the LCD counter "HH:MM:SS:FF.SS"; -1 when it shows none.
inline int CounterSeconds(std::string const& line) {
  if (line.size() < 8 || line[2] != ':' || line[5] != ':') return -1;
  auto digits = [&](size_t at) { return (line[at] - '0') * 10 + (line[at + 1] - '0'); };
  return digits(0) * 3600 + digits(3) * 60 + digits(6);
}

// One channel of a wave file as 24-bit samples; empty when unreadable.
inline std::vector<int32_t> ReadWav24(std::string const& path, SF_INFO* infoOut = nullptr) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<int32_t> all(static_cast<size_t>(info.frames) * static_cast<size_t>(info.channels));
  sf_readf_int(f, all.data(), info.frames);
  sf_close(f);
  for (int32_t& s : all) s >>= 8;
  if (infoOut != nullptr) *infoOut = info;
  return all;
}

class Session {
 public:
  explicit Session(std::string const& boot, std::vector<std::string> args = {})
      : boot(boot), program(boot, std::move(args)) {}

  // Started, the panel on the line, through the start-up check (its
  // record-recovery notice answered), the main screen (or `line`) up.
  bool Up(char const* line = kMainStatus) {
    if (!Started()) return false;
    return StartupComplete() && panel.WaitLine(1, line, seconds(10));
  }
  // The program running and its panel connected, the start-up check begun.
  bool Started() {
    return program.Started() && panel.Connect(boot) &&
           program.WaitFor("Morvu24 started", seconds(30));
  }
  // The start-up check's end, within the 30 s it may take whatever the
  // disks hold; "RECORD RECOVERY" / "ENABLED!" is dismissed on the way.
  bool StartupComplete(Clock::duration bound = seconds(30)) {
    return WaitUntil(
        [&] {
          if (program.Saw("SystemCheckDialog: Startup complete!")) return true;
          DismissRecoveryNotice();
          return false;
        },
        bound);
  }
  // The same, for a disk a crash left open: the unclosed-disk questions
  // answered to mount it (IGNORE, YES, YES); true when they were asked.
  bool StartupCompleteMountingUnclosed(bool* asked, Clock::duration bound = seconds(60)) {
    *asked = false;
    // Each question is answered once: a second answer, sent before the
    // first was taken, would land on the screen after it (its FASTFWD
    // winds the transport). The same screen is answered again only when
    // it stays a while (a question asked twice in a row; the options'
    // cursor blinks on the second line, so the first names the question).
    std::string answered;
    Clock::time_point when{};
    return WaitUntil(
        [&] {
          if (program.Saw("SystemCheckDialog: Startup complete!")) return true;
          std::string const top = panel.Line(0);
          if (top == "UNSAVED DATA:   " || top == "MOUNT DISK LOSE " || top == "ARE YOU SURE?   ") {
            if (top != answered || Clock::now() - when > seconds(5)) {
              *asked = true;
              answered = top;
              when = Clock::now();
              Answer(1);
            }
          } else {
            answered.clear();
          }
          DismissRecoveryNotice();
          return false;
        },
        bound);
  }
  // Started after a kill: the unclosed-disk questions answered to mount the
  // disk, then the main screen up; `asked` tells whether they were asked.
  ::testing::AssertionResult UpMountingUnclosed(bool* asked = nullptr) {
    bool askedHere = false;
    if (!Started()) return ::testing::AssertionFailure() << "start: " << program.Output();
    if (!StartupCompleteMountingUnclosed(asked != nullptr ? asked : &askedHere))
      return ::testing::AssertionFailure() << "start-up check: " << program.Output() << Seen();
    if (!panel.WaitLine(1, kMainStatus, seconds(10)))
      return ::testing::AssertionFailure() << "main screen: " << Seen();
    return ::testing::AssertionSuccess();
  }
  // The notice a mount with record recovery on shows, closed by any key.
  bool DismissRecoveryNotice() {
    if (panel.Line(0) != kRecoveryNotice[0] || panel.Line(1) != kRecoveryNotice[1]) return false;
    return panel.Key(kStop);
  }
  // The option of a two-choice question: REWIND (FP) for the first,
  // FASTFWD (FP) for the second, STOP (FP) accepts.
  bool Answer(int option) {
    return panel.Key(option == 0 ? kRewindFP : kFastFwdFP) && panel.Key(kStop);
  }
  bool Lit(LampAt l) const { return panel.Lamp(l.byte, l.bit); }
  int Position() const { return CounterSeconds(panel.Line(0)); }
  bool WaitPosition(int atLeast, Clock::duration bound) const {
    return WaitUntil([&] { return Position() >= atLeast; }, bound);
  }
  // The track keys of the front panel arm and disarm.
  bool Arm(int first, int last) {
    for (int t = first; t <= last; ++t)
      if (!panel.Key(static_cast<unsigned>(t))) return false;
    return true;
  }
  // RECORD held, then PLAY.
  bool Record() {
    bool ok = panel.Press(kRecord) && panel.Press(kPlay) && panel.Release(kPlay) &&
              panel.Release(kRecord);
    return ok && WaitUntil([&] { return Lit(kRecordLamp); }, seconds(30));
  }
  bool Play() {
    return panel.Key(kPlay) && WaitUntil([&] { return Lit(kPlayLamp); }, seconds(30));
  }
  bool Stop() {
    return panel.Key(kStop) && WaitUntil([&] { return Lit(kStopLamp); }, seconds(10));
  }
  // The KP-4's 0: locate to the song's start.
  bool LocateZero() {
    return panel.Kp4(11, 0) && WaitUntil([&] { return Position() == 0; }, seconds(10));
  }
  std::string Seen() const {
    return panel.Seen() + " PLAY " + std::to_string(Lit(kPlayLamp)) + " REC " +
           std::to_string(Lit(kRecordLamp)) + " STOP " + std::to_string(Lit(kStopLamp));
  }
  // From the song's start, a take on tracks first to last until the counter
  // shows atLeast seconds; the tracks are disarmed again after.
  ::testing::AssertionResult TakeFromZero(int first, int last, int atLeast, Clock::duration bound) {
    if (!LocateZero()) return ::testing::AssertionFailure() << "locate: " << Seen();
    return Take(first, last, atLeast, bound);
  }
  // The same from where the transport stands.
  ::testing::AssertionResult Take(int first, int last, int atLeast, Clock::duration bound) {
    if (!Arm(first, last)) return ::testing::AssertionFailure() << "arm: " << Seen();
    if (!Record()) return ::testing::AssertionFailure() << "record: " << Seen() << program.Output();
    if (!WaitPosition(atLeast, bound)) return ::testing::AssertionFailure() << "take: " << Seen();
    if (!Stop()) return ::testing::AssertionFailure() << "stop: " << Seen();
    if (!Arm(first, last)) return ::testing::AssertionFailure() << "disarm: " << Seen();
    return ::testing::AssertionSuccess();
  }
  // From the song's start, playing until the counter shows atLeast seconds.
  ::testing::AssertionResult PlayFromZero(int atLeast, Clock::duration bound) {
    if (!LocateZero()) return ::testing::AssertionFailure() << "locate: " << Seen();
    if (!Play()) return ::testing::AssertionFailure() << "play: " << Seen();
    if (!WaitPosition(atLeast, bound)) return ::testing::AssertionFailure() << "play: " << Seen();
    if (!Stop()) return ::testing::AssertionFailure() << "stop: " << Seen();
    return ::testing::AssertionSuccess();
  }

  std::string boot;
  Program program;
  FrontPanel panel;
};

// The main screen is back: its status names a locate point ("LOC:IN") and
// no mark is being set.
inline bool MainScreen(Session& s, Clock::duration bound = seconds(10)) {
  return WaitUntil(
      [&] {
        std::string const status = s.panel.Line(1);
        return status.rfind("LOC:", 0) == 0 && status.find("MARKING") == std::string::npos;
      },
      bound);
}

// Plays to `at` seconds, stops and sets a mark where the transport
// stopped: done once the main screen's status names the mark and the main
// screen is back within `back`.
inline void MarkAt(Session& s, Kp4Key key, char const* status, int at,
                   Clock::duration back = seconds(10)) {
  ASSERT_TRUE(s.Play()) << s.Seen();
  ASSERT_TRUE(s.WaitPosition(at, seconds(10))) << s.Seen();
  ASSERT_TRUE(s.Stop()) << s.Seen();
  ASSERT_TRUE(s.panel.Kp4(key.byte, key.bit));
  ASSERT_TRUE(WaitUntil([&] { return s.panel.Line(1).rfind(status, 0) == 0; }, seconds(10)))
      << s.Seen();
  ASSERT_TRUE(MainScreen(s, back)) << s.Seen();
}

// From zero, MARK IN at `in` and MARK OUT at `out` seconds.
inline void MarkRange(Session& s, int in, int out) {
  ASSERT_TRUE(s.LocateZero()) << s.Seen();
  MarkAt(s, kMarkIn, "LOC:IN ", in);
  if (::testing::Test::HasFatalFailure()) return;
  MarkAt(s, kMarkOut, "LOC:OUT ", out);
}

// Up, then the range of MarkRange marked.
inline void UpWithRange(Session& s, int in, int out) {
  ASSERT_TRUE(s.Up()) << s.program.Output() << s.Seen();
  MarkRange(s, in, out);
}

// The terminal's CTRL-X and a digit: the main row's key of that number
// (5 ERASE, 6 SLIDE).
inline bool MainRowKey(Session& s, char digit) {
  return s.program.Type(std::string("\x18") + digit);
}

// UNMOUNT from the panel through to "NO DISKS MOUNTED": the BWAV warning
// and the message closed on the way, one press each (a second press, sent
// before the first is taken, would close the message after it too).
inline void UnmountAll(Session& s) {
  ASSERT_TRUE(s.panel.Kp4(kShift.byte, kShift.bit) && s.panel.Kp4(kMount.byte, kMount.bit))
      << s.Seen();
  bool warned = false;
  ASSERT_TRUE(WaitUntil(
      [&] {
        if (!warned && s.panel.Line(0) == "DON'T USE A BWAV") warned = s.panel.Key(kStop);
        return s.panel.Line(0) == "DISKS UNMOUNTED ";
      },
      seconds(30)))
      << s.Seen() << s.program.Output();
  ASSERT_TRUE(s.panel.Key(kStop)) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLine(1, "NO DISKS MOUNTED", seconds(10))) << s.Seen();
}

// The lines of a run's log that report a fault: an assertion, a region the
// region lists' check lists as bad, the engine's error report.
inline std::string Faults(std::string const& log) {
  std::string faults;
  for (std::string const& line : Lines(log))
    if (line.find("ASSERT") != std::string::npos || line.find(" BAD!") != std::string::npos ||
        line.find("ERRORS DETECTED") != std::string::npos)
      faults += line + "\n";
  return faults;
}

// The audio files of the volume's AUDIO folder ("::/AUDIO/NAME").
inline std::vector<std::string> AudioFiles(std::string const& image) {
  std::vector<std::string> files;
  for (std::string const& line : Lines(ListVolume(image).out))
    if (line.rfind("::/AUDIO/", 0) == 0 && line.back() != '/') files.push_back(line);
  return files;
}

// Types the keys on the program's terminal and waits for the LCD row to
// hold the text.
inline bool Step(Session& s, std::string const& keys, int row, std::string const& text,
                 Clock::duration bound = seconds(10)) {
  return s.program.Type(keys) && s.panel.WaitLineHas(row, text, bound);
}

// Types the keys and waits for the LCD row to hold the text, closing the
// record-recovery notice of a remount on the way.
inline bool Through(Session& s, std::string const& keys, int row, std::string const& text,
                    Clock::duration bound) {
  if (!s.program.Type(keys)) return false;
  return WaitUntil(
      [&] {
        s.DismissRecoveryNotice();
        return s.panel.Line(row).find(text) != std::string::npos;
      },
      bound);
}

// Types an arrow and waits for the LCD row to show something else; false
// when it stays as it was, as at the end of a list that does not wrap.
inline bool Arrow(Session& s, std::string const& keys, int row = 1) {
  std::string const shown = s.panel.Line(row);
  return s.program.Type(keys) && WaitUntil([&] { return s.panel.Line(row) != shown; }, seconds(2));
}

// The restore's project choice moved up to ALL PROJECTS, within 20 s.
inline bool UpToAllProjects(Session& s) {
  return WaitUntil(
      [&] {
        if (s.panel.Line(1).find("ALL PROJECTS") != std::string::npos) return true;
        Arrow(s, "\x1b[A");
        return s.panel.Line(1).find("ALL PROJECTS") != std::string::npos;
      },
      seconds(20));
}

// From the main screen through the menus to an entry, which is chosen (the
// terminal's ESC is MENU, its arrows move, RETURN is ENTER). Each arrow
// waits for the entry it brings up; a menu stops at its ends, so an arrow
// that brings up none has met the end.
inline bool Menu(Session& s, std::initializer_list<char const*> path) {
  std::string entryShown = s.panel.Line(1);
  if (!Step(s, "\x1b", 0, "MAIN MENU:")) return false;
  std::string title = s.panel.Line(0);
  bool first = true;
  for (char const* entry : path) {
    // The menu drawn: its title up and its own entry in place of the line
    // before it (an arrow typed earlier would move the menu left behind).
    bool const drawn = WaitUntil(
        [&] {
          std::string const top = s.panel.Line(0);
          return (first ? top == title : top != title) && s.panel.Line(1) != entryShown;
        },
        seconds(10));
    if (!drawn) return false;
    first = false;
    title = s.panel.Line(0);
    // A menu opens on the entry chosen last: down to its end, then up.
    bool found = false;
    bool down = true;
    for (int i = 0; i < 90 && !found; i++) {
      std::string const shown = s.panel.Line(1);
      found = shown.find(entry) != std::string::npos;
      if (found) break;
      if (!s.program.Type(down ? "\x1b[B" : "\x1b[A")) return false;
      if (!WaitUntil([&] { return s.panel.Line(1) != shown; }, seconds(2))) {
        if (!down) return false;  // the top reached too
        down = false;
      }
    }
    if (!found) return false;
    entryShown = s.panel.Line(1);
    if (!s.program.Type("\r")) return false;
  }
  return true;
}

// The `item` of `menu` on a first row that shows `title`, `keys` typed until
// the second row shows `shows`, and ENTER.
inline bool Choose(Session& s, char const* menu, char const* item, std::string const& title,
                   std::string const& keys, std::string const& shows) {
  return Menu(s, {menu, item}) && s.panel.WaitLineHas(0, title, seconds(10)) &&
         Step(s, keys, 1, shows) && s.program.Type("\r");
}

// The samples of each audio file of the volume, by name: each file copied
// out with mtools to `scratch` and read with libsndfile (-1: unreadable).
inline std::vector<std::pair<std::string, long long>> AudioFileLengths(std::string const& image,
                                                                       std::string const& scratch) {
  std::vector<std::pair<std::string, long long>> lengths;
  for (std::string const& file : AudioFiles(image)) {
    long long frames = -1;
    if (Mtools({"mcopy", "-o", "-i", MtoolsImage(image), file, scratch}).status == 0) {
      SF_INFO info{};
      if (SNDFILE* f = sf_open(scratch.c_str(), SFM_READ, &info)) {
        frames = info.frames;
        sf_close(f);
      }
    }
    lengths.emplace_back(file, frames);
  }
  return lengths;
}

// The bytes of the volume's waveform overview files, one after the other,
// each copied out with mtools to `scratch`.
inline std::string OverviewBytes(std::string const& image, std::string const& scratch) {
  std::string bytes;
  for (std::string const& line : Lines(ListVolume(image).out)) {
    if (line.rfind("::/WAVEFORM/", 0) != 0 || line.back() == '/') continue;
    if (Mtools({"mcopy", "-o", "-i", MtoolsImage(image), line, scratch}).status != 0) continue;
    std::ifstream in(scratch, std::ios::binary);
    bytes.append(std::istreambuf_iterator<char>(in), {});
  }
  return bytes;
}

// The channel files a wav: output wrote, by channel ("out.N.wav" anywhere
// under the root).
inline std::string OutputChannel(std::string const& boot, int channel) {
  std::string const name = "out." + std::to_string(channel) + ".wav";
  for (auto const& e : std::filesystem::recursive_directory_iterator(boot))
    if (e.is_regular_file() && e.path().filename() == name) return e.path().string();
  return {};
}

// What a wav: output played of a track (from 1), from its first sound on.
inline std::vector<int32_t> PlayedTrack(std::string const& boot, int track) {
  std::vector<int32_t> const v = ReadWav24(OutputChannel(boot, track - 1));
  size_t first = 0;
  while (first < v.size() && v[first] == 0) ++first;
  return {v.begin() + static_cast<long>(first), v.end()};
}

}  // namespace e2e
