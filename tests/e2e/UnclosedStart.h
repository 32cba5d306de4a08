// Starts after a crash that end before the take is put back: the user quits
// or the machine dies at "UNSAVED DATA:", RECOVER is left half way or
// answered to its end, IGNORE is followed by NO, or by YES and NO. Also
// what the crash-recovery copies hold of the take being recorded.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/e2e/Session.h"
#include "tests/support/Bytes.h"

namespace e2e {

// What the crash-recovery copies hold of the take being recorded: for each
// partial region file, the file it names and the audio bytes the newest
// copy of the audio folder gives that file (less the header cluster).
inline std::map<std::string, unsigned long long> TakeInCopies(std::string const& root) {
  using testsupport::Le32;
  std::map<std::string, unsigned long long> takes;
  std::string const cft = root + "/volumes/ARCHIVE/System Files/CFT_MORVU";
  if (!std::filesystem::is_directory(cft)) return takes;
  for (auto const& disk : std::filesystem::directory_iterator(cft)) {
    if (!std::filesystem::is_directory(disk.path() / "directories")) continue;
    std::string dirCopy;
    std::filesystem::file_time_type newest{};
    for (auto const& f : std::filesystem::directory_iterator(disk.path() / "directories"))
      if (dirCopy.empty() || f.last_write_time() > newest) {
        dirCopy = f.path().string();
        newest = f.last_write_time();
      }
    std::string const folder = ReadAll(dirCopy);
    for (int list = 0; list < 24; ++list) {
      char leaf[48];
      std::snprintf(leaf, sizeof leaf, "PartialRecoveryRegionList%02d.REG", list + 1);
      std::string const reg = ReadAll((disk.path() / "projects" / leaf).string());
      for (size_t r = 0; r + 48 <= reg.size(); r += 48) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X", Le32(reg, r + 24));
        unsigned long long bytes = 0;
        for (size_t at = 0; at + 32 <= folder.size(); at += 32)
          if (folder.compare(at, 8, name) == 0 && Le32(folder, at + 28) > 3u * 32768)
            bytes = Le32(folder, at + 28) - 3u * 32768;
        takes[std::string(name) + ".WAV"] = bytes;
      }
    }
  }
  return takes;
}

enum class Interruption {
  kQuitAtQuestion,   // Ctrl-C at "UNSAVED DATA:"
  kKillAtQuestion,   // kill -9 there
  kRecoverAtSaveTo,  // RECOVER, then Ctrl-C at "SAVE TO:"
  kRecoverAtFolder,  // RECOVER, a drive, then kill -9 at "SELECT FOLDER:"
  kRecoverToTheEnd,  // RECOVER, the zip written, "CONTACT SUPPORT", Ctrl-C
  kIgnoreNo,         // IGNORE, NO, Ctrl-C
  kIgnoreYesNo,      // IGNORE, YES, NO at "ARE YOU SURE?", Ctrl-C
  kInterruptions
};

inline char const* InterruptionName(Interruption how) {
  static char const* const names[] = {
      "quit at the question",        "killed at the question",
      "RECOVER left at SAVE TO:",    "RECOVER killed at SELECT FOLDER:",
      "RECOVER answered to its end", "IGNORE then NO",
      "IGNORE then YES then NO"};
  return names[static_cast<int>(how)];
}

namespace unclosed_start {

constexpr char kEnter[] = "\r";
constexpr char kDown[] = "\x1b[B";

// DOWN until the second row begins with the text (a list wraps round).
inline bool DownTo(Session& s, std::string const& text) {
  for (int i = 0; i < 30; i++) {
    if (s.panel.Line(1).rfind(text, 0) == 0) return true;
    std::string const shown = s.panel.Line(1);
    if (!s.program.Type(kDown)) return false;
    WaitUntil([&] { return s.panel.Line(1) != shown; }, seconds(2));
  }
  return s.panel.Line(1).rfind(text, 0) == 0;
}

// The screen whose first row is `top` up.
inline bool Asks(Session& s, char const* top) { return s.panel.WaitLine(0, top, seconds(30)); }

// The start goes on to its main screen once the disk was let go.
inline bool Settles(Session& s) {
  return WaitUntil(
      [&] {
        s.DismissRecoveryNotice();
        return s.program.Saw("SystemCheckDialog: Startup complete!");
      },
      seconds(60));
}

}  // namespace unclosed_start

// A take on tracks 1-2, killed while it records at 3 s or more: "" or what
// went wrong.
inline std::string RecordAndKill(std::string const& root) {
  Session s(root);
  bool const recording =
      s.Up() && s.LocateZero() && s.Arm(1, 2) && s.Record() && s.WaitPosition(3, seconds(20));
  std::string const told = recording ? "" : "no take: " + s.Seen() + "\n" + s.program.Output();
  s.program.Kill();
  return told;
}

// A start of the recorder on the root that ends as `how` says before the
// take is put back. *asked tells whether "UNSAVED DATA:" came (without it
// the start is quit, or killed for the kills, at its main screen). An
// empty answer, or what went wrong with the screens the start showed.
inline std::string InterruptedStart(std::string const& root, Interruption how, bool* asked) {
  using namespace unclosed_start;
  *asked = false;
  Session s(root);
  auto failed = [&](std::string const& what) {
    std::string const told = what + ": " + s.Seen() + "\n" + s.program.Output();
    s.program.Kill();
    return told;
  };
  if (!s.Started()) return failed("not started");
  bool const question = WaitUntil(
      [&] {
        s.DismissRecoveryNotice();
        return s.panel.Line(0) == "UNSAVED DATA:   " ||
               s.program.Saw("SystemCheckDialog: Startup complete!");
      },
      seconds(60));
  if (!question) return failed("neither the question nor the main screen");
  *asked = s.panel.Line(0) == "UNSAVED DATA:   ";
  bool const kill = how == Interruption::kKillAtQuestion || how == Interruption::kRecoverAtFolder;
  auto end = [&](char const* where) -> std::string {
    if (kill) {
      s.program.Kill();
      return "";
    }
    int const status = s.program.Quit();
    return status == 0
               ? ""
               : failed(std::string("quit ") + where + " ended with " + std::to_string(status));
  };
  if (!*asked) return end("at the main screen");
  switch (how) {
    case Interruption::kQuitAtQuestion:
    case Interruption::kKillAtQuestion: return end("at the question");
    case Interruption::kRecoverAtSaveTo:
    case Interruption::kRecoverAtFolder:
    case Interruption::kRecoverToTheEnd: {
      if (!s.Answer(0)) return failed("RECOVER");
      if (!Asks(s, "SAVE TO:        ")) return failed("RECOVER: no SAVE TO:");
      // The chooser lists its drives once its scan is over.
      if (!WaitUntil([&] { return s.panel.Line(1).find(':') == 1; }, seconds(30)))
        return failed("SAVE TO: lists no drive");
      if (how == Interruption::kRecoverAtSaveTo) return end("at SAVE TO:");
      if (!DownTo(s, "D:ARCHIVE")) return failed("SAVE TO: without D:ARCHIVE");
      if (!s.program.Type(kEnter)) return failed("ENTER");
      if (!Asks(s, "SELECT FOLDER:  ")) return failed("D:ARCHIVE: no SELECT FOLDER:");
      if (how == Interruption::kRecoverAtFolder) return end("at SELECT FOLDER:");
      // The folder the picker offers first, as a new user takes it.
      if (!s.program.Type(kEnter)) return failed("ENTER");
      if (!s.panel.WaitLineHas(0, " FLS/", seconds(20))) return failed("no count of the files");
      if (!s.program.Type(kEnter)) return failed("ENTER");  // PROCEED? YES
      // An earlier RECOVER's zip in the folder is written over.
      bool const ended = WaitUntil(
          [&] {
            if (s.panel.Line(0) == "OVERWRITE FILE? ") s.Answer(1);
            return s.panel.Line(0) == "CONTACT SUPPORT ";
          },
          seconds(60));
      if (!ended) return failed("the zip: no CONTACT SUPPORT");
      if (s.panel.Line(1) != "FOR INSTRUCTIONS") return failed("CONTACT SUPPORT");
      if (!s.program.Type(kEnter)) return failed("ENTER");
      if (!Settles(s)) return failed("after CONTACT SUPPORT");
      return end("after the zip");
    }
    case Interruption::kIgnoreNo:
    case Interruption::kIgnoreYesNo: {
      if (!s.Answer(1)) return failed("IGNORE");
      if (!Asks(s, "MOUNT DISK LOSE ")) return failed("IGNORE: no MOUNT DISK LOSE");
      if (how == Interruption::kIgnoreYesNo) {
        if (!s.Answer(1)) return failed("YES");
        if (!Asks(s, "ARE YOU SURE?   ")) return failed("YES: no ARE YOU SURE?");
      }
      if (!s.Answer(0)) return failed("NO");
      if (!Settles(s)) return failed("after NO");
      return end("after NO");
    }
    case Interruption::kInterruptions: break;
  }
  return failed("no such interruption");
}

}  // namespace e2e
