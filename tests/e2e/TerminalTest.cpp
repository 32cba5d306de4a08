// The recorder without a display, as a new user meets it: the terminal
// shows the LCD and the panel's lamps and nothing else, every button of the
// remote has a key on standard input, and a healthy start logs nothing
// alarming. The machine is the default one, with its simulated panel.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "tests/e2e/MachineRootTest.h"
#include "tests/e2e/Session.h"
#include "tests/support/Process.h"
#include "tests/support/ReadTwo.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace {

// One picture the terminal printed: the LCD box and the lamp line.
struct Picture {
  std::string line0, line1, lamps;
};

std::vector<std::string> SplitLines(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The pictures of the output (into a pipe, one line each: "|ROW 0|ROW 1|"
// and the lamp line after two blanks), and (with `others`) its other lines.
std::vector<Picture> Pictures(std::string const& out, std::vector<std::string>* others = nullptr) {
  std::vector<Picture> pictures;
  for (std::string const& line : SplitLines(out)) {
    bool const picture = line.size() >= 36 && line[0] == '|' && line[17] == '|' &&
                         line[34] == '|' && line.compare(35, 2, "  ") == 0;
    if (!picture) {
      if (others != nullptr) others->push_back(line);
      continue;
    }
    pictures.push_back({line.substr(1, 16), line.substr(18, 16), line.substr(37)});
  }
  return pictures;
}

// The default machine with the simulated panel on the terminal.
std::string SimPanelIni() {
  std::string ini = MachineIni("counter", "null");
  ini.replace(ini.find("panel = pty"), 11, "panel = sim");
  return ini;
}

class TerminalTest : public MachineRootTest {
 protected:
  TerminalTest() : MachineRootTest("e2e", SimPanelIni()) {}

  Picture Last(Program const& p) const {
    std::vector<Picture> const all = Pictures(p.Output());
    return all.empty() ? Picture() : all.back();
  }
  // Until the last picture's lamp line matches.
  bool WaitLamps(Program const& p, std::string const& pattern, Clock::duration bound) const {
    std::regex const re(pattern);
    return WaitUntil([&] { return std::regex_search(Last(p).lamps, re); }, bound);
  }
  // The main screen, and the start complete (keys typed during the start
  // would go to its screens); the record-recovery notice of the mount is
  // closed with STOP (Ctrl-S) as a user would.
  bool Up(Program& p) const {
    return WaitUntil(
        [&] {
          Picture const last = Last(p);
          if (last.line0 == kRecoveryNotice[0] && last.line1 == kRecoveryNotice[1]) p.Type("\x13");
          return last.line0 == "00:00:00:00.00  " && last.line1 == kMainStatus &&
                 p.Log().find("SystemCheckDialog: Startup complete!") != std::string::npos;
        },
        seconds(60));
  }
};

TEST_F(TerminalTest, TheTerminalShowsTheLcdAndTheLampsOfArmingRecordingAndPunching) {
  Program p(machine.root, {}, Program::Streams::kSeparate);
  ASSERT_TRUE(p.Started());
  ASSERT_TRUE(Up(p)) << p.Output() << p.Log();
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm \\.{8} \\.{8} \\.{8}  lvl ", seconds(10))) << Last(p).lamps;

  // Tracks 1 and 2 armed (F1, F2): their lamps blink.
  ASSERT_TRUE(p.Type("\x1bOP\x1bOQ"));
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm aa\\.{6} ", seconds(10))) << Last(p).lamps;
  // RECORD held, PLAY: both record, their lamps lit.
  ASSERT_TRUE(p.Type("\x12 "));
  ASSERT_TRUE(WaitLamps(p, "^PLAY REC  arm RR\\.{6} ", seconds(10))) << Last(p).lamps;
  // STOP: the take ends, the tracks stay armed.
  ASSERT_TRUE(p.Type("\x13"));
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm aa\\.{6} ", seconds(20))) << Last(p).lamps;

  // Punching: PLAY, then RECORD with PLAY punches in, PLAY alone out.
  ASSERT_TRUE(p.Type(" "));
  ASSERT_TRUE(WaitLamps(p, "^PLAY  arm aa\\.{6} ", seconds(10))) << Last(p).lamps;
  size_t const playing = Pictures(p.Output()).size();
  size_t const linesPlaying = SplitLines(p.Output()).size();
  auto const playingSince = Clock::now();
  ASSERT_TRUE(p.Type("\x12 "));
  ASSERT_TRUE(WaitLamps(p, "^PLAY REC  arm RR\\.{6} ", seconds(10))) << Last(p).lamps;
  ASSERT_TRUE(p.Type(" "));
  ASSERT_TRUE(WaitLamps(p, "^PLAY  arm aa\\.{6} ", seconds(10))) << Last(p).lamps;
  // Into a pipe, the running counter is printed a few times a second only,
  // one line a picture.
  double const elapsed = std::chrono::duration<double>(Clock::now() - playingSince).count();
  size_t const printed = Pictures(p.Output()).size() - playing;
  EXPECT_LE(printed, static_cast<size_t>(elapsed / 0.3) + 2) << elapsed << " s";
  size_t const lines = SplitLines(p.Output()).size() - linesPlaying;
  EXPECT_LE(lines, printed) << "one line a picture";
  EXPECT_LT(static_cast<double>(lines), 10.0 * elapsed + 2) << lines << " in " << elapsed << " s";
  ASSERT_TRUE(p.Type("\x13"));
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm aa\\.{6} ", seconds(20))) << Last(p).lamps;
  ASSERT_EQ(p.Quit(), 0) << p.Log();

  // Standard output held the pictures and the program's own few lines;
  // the cursor's block never stands in the text.
  std::vector<std::string> others;
  std::vector<Picture> const pictures = Pictures(p.Output(), &others);
  for (std::string const& line : others)
    EXPECT_TRUE(line == "Press Ctrl-C to quit." || line == "Morvu24 ended." ||
                line.rfind("Logging debug to ", 0) == 0 ||
                line.rfind("The log is the file " + machine.root + "/", 0) == 0)
        << line;
  for (Picture const& picture : pictures)
    EXPECT_EQ((picture.line0 + picture.line1).find("\u2588"), std::string::npos);

  // The log went to its file, and nothing in it alarms on a healthy start.
  std::string file;
  for (auto const& e : std::filesystem::recursive_directory_iterator(machine.root))
    if (e.path().extension() == ".LOG") {
      std::ifstream in(e.path());
      file.assign(std::istreambuf_iterator<char>(in), {});
    }
  EXPECT_NE(file.find("Morvu24 started"), std::string::npos);
  for (char const* alarm : {"MUTANT DOG!", "Unable to unmount", "Error opening", "INVALID GROUP"})
    EXPECT_EQ(p.Log().find(alarm), std::string::npos) << alarm;
}

// Each button of the KP-4 remote (and the few the desktop adds) typed once
// on standard input reaches the dialog manager under its name, as the
// "/BUTTONS" option logs it. The option itself is typed as on the remote:
// SHIFT held with "#", the word (its letter keys: lower case, as a capital
// is SHIFT with the letter), ENTER.
TEST_F(TerminalTest, EveryButtonOfTheRemoteHasAKeyOnTheTerminal) {
  Program p(machine.root, {}, Program::Streams::kSeparate);
  ASSERT_TRUE(p.Started());
  ASSERT_TRUE(Up(p)) << p.Output() << p.Log();
  ASSERT_TRUE(p.Type("\x0b\x18h,buttons\r"));
  ASSERT_TRUE(WaitUntil([&] { return p.Log().find("MORVU_buttonsFlag = 1") != std::string::npos; },
                        seconds(10)))
      << p.Log();

  struct Case {
    std::string typed;
    std::string button;
  };
  std::vector<Case> cases;
  char const* const fkeys[12] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                 "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                 "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  char const* const shifted[12] = {"\x1b[1;2P",  "\x1b[1;2Q",  "\x1b[1;2R",  "\x1b[1;2S",
                                   "\x1b[15;2~", "\x1b[17;2~", "\x1b[18;2~", "\x1b[19;2~",
                                   "\x1b[20;2~", "\x1b[21;2~", "\x1b[23;2~", "\x1b[24;2~"};
  for (int t = 0; t < 12; ++t) {
    cases.push_back({fkeys[t], "TRACK " + std::to_string(t + 1)});
    cases.push_back({shifted[t], "TRACK " + std::to_string(t + 13)});
  }
  for (char c = 'a'; c <= 'z'; ++c)
    cases.push_back({std::string(1, c), std::string(1, static_cast<char>(c - 'a' + 'A'))});
  for (char c = '0'; c <= '9'; ++c) cases.push_back({std::string(1, c), std::string(1, c)});
  std::vector<Case> const rest = {
      {"\x02", "REWIND"},
      {"\x06", "FASTFWD"},
      {" ", "PLAY"},
      {"\x13", "STOP"},
      {"\x12", "RECORD"},
      {"\x1bs", "STOP"},  // Alt+S, after RECORD: it takes the held RECORD back
      {"\x18u", "SHUTTLE"},
      {"\x18j", "JOG"},
      {"\x13", "STOP"},
      {"\x18k", "REC SAFE"},
      {"\x18k", "REC SAFE"},
      {"[", "EDIT LOC"},
      {"/", "SPACE"},
      {"\x1b[A", "UP"},
      {"\x1b[B", "DOWN"},
      {"\x1b[D", "LEFT"},
      {"\x1b[C", "RIGHT"},
      {"\x1b[H", "AUTO PUNCH"},
      {"\x1b[3~", "CYCLE"},
      {"\x1b[F", "PRE/POSTROLL"},
      {"`", "UNDO"},
      {"\\", "CANCEL"},
      {"'", "PROJECT"},
      {"\\", "CANCEL"},
      {"]", "MARK LOC"},
      {"\x18"
       "4",
       "MOVE"},
      {"\x7f", "BACKSPACE"},
      {",", "#"},
      {".", "&"},
      {"\x1b", "MENU/PREV"},
      {"\x18.", "RECALL LOC"},
      {"\x1b[2~", "AUTO PLAY"},
      {"\x1b[2~", "AUTO PLAY"},
      {"\x18"
       "3",
       "PASTE"},
      {"+", "PLUS"},
      {"\x18i", "FOOT PUNCH IN"},
      {"\x18o", "FOOT STOP PLAY"},
      {"\x18g", "FOOT GOTO LAST"},
      {"\x13", "STOP"},
      {"\x18t", "TRACK SOLO"},
      {"\x18n", "AUTO INPUT"},
      {"\x18"
       "9",
       "VARISPEED"},
      {"-", "EXT SYNC"},
      {"=", "CHASE"},
      {"*", "ENTER TIME"},
      {"\x18"
       "0",
       "DIGITAL I/O"},
      {"\x18"
       "8",
       "MODIFY"},
      {"\x18"
       "5",
       "ERASE"},
      {"\x18"
       "6",
       "SLIDE"},
      {"\x18"
       "7",
       "LOOP"},
      {"\x18"
       "1",
       "CUT"},
      {"\x18"
       "2",
       "COPY"},
      {"\x18-", "MINUS"},
      {"\x1b[5~", "MARK IN"},
      {"\x1b[6~", "MARK OUT"},
      {"\t", "REDO"},
      {";", "BACKUP"},
      {"\x18l", "LISTEN"},
      {"\r", "ENTER"},
      {"\x18h", "SHIFT"},
      {"a", "A"},
  };
  cases.insert(cases.end(), rest.begin(), rest.end());

  for (Case const& c : cases) {
    SCOPED_TRACE("typed for " + c.button);
    size_t const from = p.Log().size();
    std::string const logged = ": " + c.button + " PRESS\n";
    ASSERT_TRUE(p.Type(c.typed));
    // A lone Escape is known as such only when nothing follows it.
    EXPECT_TRUE(
        WaitUntil([&] { return p.Log().find(logged, from) != std::string::npos; }, seconds(10)))
        << p.Log().substr(from);
  }
  EXPECT_EQ(p.Quit(), 0) << p.Log();
}

// The program with a pseudo-terminal as its standard input and output, as
// in a terminal window; its standard error (the log) a pipe.
class OnATerminal {
 public:
  explicit OnATerminal(std::string const& boot) {
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    std::string const slave = ptsname(master);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    testsupport::ChildEnvironment env(
        {"MORVU_DISPLAY=headless", "MORVU_BOOT=" + boot, "MORVU_LOG=stderr", "TERM=xterm"});
    std::string program = std::string(MORVU_BINARY_DIR) + "/app/Morvu24";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, slave.c_str(), O_RDWR | O_NOCTTY, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, env.Get()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(err[1]);
    errors = err[0];
    running = true;
    reader = std::thread([this] { Read(); });
  }
  ~OnATerminal() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    running = false;
    if (reader.joinable()) reader.join();
    for (int fd : {master, errors})
      if (fd >= 0) ::close(fd);
  }
  bool Type(std::string const& bytes) {
    return ::write(master, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  std::string Screen() const {
    std::lock_guard<std::mutex> guard(lock);
    return screen;
  }
  std::string Log() const {
    std::lock_guard<std::mutex> guard(lock);
    return log;
  }
  // The last picture drawn in full: from a return to the top of the screen
  // to the clearing of what is below it, the line ends' clearing and the
  // terminal's carriage returns taken out.
  std::string LastPicture() const {
    std::string const all = Screen();
    size_t const end = all.rfind("\x1b[J");
    if (end == std::string::npos) return "";
    size_t const start = all.rfind("\x1b[H", end);
    if (start == std::string::npos) return "";
    std::string picture = all.substr(start + 3, end - start - 3);
    for (std::string const cut : {"\x1b[K", "\r"})
      for (size_t at; (at = picture.find(cut)) != std::string::npos;) picture.erase(at, cut.size());
    return picture;
  }
  int Interrupt(Clock::duration bound) {
    ::kill(pid, SIGINT);
    int status = 0;
    bool const ended = WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, bound);
    if (!ended) return -1;
    pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t pid = -1;

 private:
  void Read() {
    testsupport::ReadTwo<8192>(master, errors, running, [this](int i, char const* buf, ssize_t n) {
      std::lock_guard<std::mutex> guard(lock);
      (i == 0 ? screen : log).append(buf, static_cast<size_t>(n));
    });
  }
  int master = -1;
  int errors = -1;
  std::atomic<bool> running{false};
  mutable std::mutex lock;
  std::string screen, log;
  std::thread reader;
};

// A terminal gets the picture redrawn in place, its cursor hidden meanwhile
// and back at the end; its Control keys are keys (Ctrl-S is STOP, not the
// line's flow control).
TEST_F(TerminalTest, OnATerminalThePictureIsRedrawnInPlace) {
  OnATerminal t(machine.root);
  ASSERT_GT(t.pid, 0);
  auto const shows = [&](std::string const& text) {
    return WaitUntil([&] { return t.LastPicture().find(text) != std::string::npos; }, seconds(60));
  };
  std::string const notice =
      "|" + std::string(kRecoveryNotice[0]) + "|\n|" + std::string(kRecoveryNotice[1]) + "|\n";
  ASSERT_TRUE(WaitUntil(
      [&] {
        std::string const last = t.LastPicture();
        if (last.find(notice) != std::string::npos) t.Type("\x13");
        return last.find("|" + std::string(kMainStatus) + "|\n+----------------+\nSTOP  arm ") !=
                   std::string::npos &&
               t.Log().find("SystemCheckDialog: Startup complete!") != std::string::npos;
      },
      seconds(60)))
      << t.LastPicture() << t.Log();
  // The remote's digits: the project number.
  EXPECT_TRUE(shows("  proj 01\n")) << t.LastPicture();
  ASSERT_TRUE(t.Type("\x1bOP"));
  ASSERT_TRUE(shows("STOP  arm a.......")) << t.LastPicture();
  ASSERT_TRUE(t.Type("\x12 "));
  ASSERT_TRUE(shows("PLAY REC  arm R.......")) << t.LastPicture();
  ASSERT_TRUE(t.Type("\x13"));
  ASSERT_TRUE(shows("STOP  arm a.......")) << t.LastPicture();
  EXPECT_EQ(t.Interrupt(seconds(30)), 0) << t.Log();
  std::string const screen = t.Screen();
  EXPECT_NE(screen.find("\x1b[?25l\x1b[H\x1b[2J"), std::string::npos);
  EXPECT_NE(screen.find("\x1b[?25h"), std::string::npos);
  // The log stayed off the terminal.
  EXPECT_EQ(screen.find("Morvu24 started"), std::string::npos);
}

// STOP held while the recorder starts offers to run without disks: on the
// terminal Ctrl-K Ctrl-S, typed before the recorder takes keys (they wait
// for it) and held through its start. NO starts as usual.
TEST_F(TerminalTest, StopHeldFromTheStartOffersToRunWithoutDisks) {
  Program p(machine.root, {}, Program::Streams::kSeparate);
  ASSERT_TRUE(p.Started());
  ASSERT_TRUE(p.Type("\x0b\x13"));
  ASSERT_TRUE(WaitUntil(
      [&] {
        Picture const last = Last(p);
        return last.line0 == "RUN WITHOUT DISK" && last.line1 == "MOUNTED?  NO YES";
      },
      seconds(60)))
      << Last(p).line0 << "|" << Last(p).line1 << p.Log();
  ASSERT_TRUE(p.Type("\r"));
  ASSERT_TRUE(Up(p)) << p.Output() << p.Log();
  EXPECT_EQ(p.Log().find("SystemCheckDialog: running without disks"), std::string::npos);
  ASSERT_EQ(p.Quit(), 0) << p.Log();
}

// The README's export, key by key on the terminal: a take on tracks 1 and
// 2, then FILE MENU > EXPORT, MONO, BWAV; the drive chooser offers the
// audio disk first, whose folder picker refuses it and MENU/PREV leads
// back; the arrows step through the drives both ways to the archive
// volume; the whole project goes out as one file a track under
// volumes/ARCHIVE, read back by soxi.
TEST_F(TerminalTest, TheReadmesExportWalkLeavesOneFileATrackUnderTheArchiveFolder) {
  Program p(machine.root, {}, Program::Streams::kSeparate);
  ASSERT_TRUE(p.Started());
  ASSERT_TRUE(Up(p)) << p.Output() << p.Log();
  ASSERT_TRUE(p.Type("\x1bOP\x1bOQ"));
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm aa\\.{6} ", seconds(10))) << Last(p).lamps;
  ASSERT_TRUE(p.Type("\x12 "));
  ASSERT_TRUE(WaitUntil([&] { return Last(p).line0.rfind("00:00:01:", 0) == 0; }, seconds(20)))
      << Last(p).line0;
  ASSERT_TRUE(p.Type("\x13"));
  ASSERT_TRUE(WaitLamps(p, "^STOP  arm aa\\.{6} ", seconds(20))) << Last(p).lamps;

  // Built fresh: GCC 12 takes a resize of a copied short string for an
  // overrun once inlined.
  auto const pad = [](std::string const& text) {
    std::string row(16, ' ');
    return row.replace(0, text.size() < 16 ? text.size() : 16, text, 0, 16);
  };
  auto const shows = [&](std::string const& row0, std::string const& row1) {
    return WaitUntil(
        [&] {
          Picture const last = Last(p);
          return last.line0 == pad(row0) && (row1.empty() || last.line1 == pad(row1));
        },
        seconds(20));
  };
  // A key, then the screen it leads to.
  auto const press = [&](std::string const& keys, std::string const& row0,
                         std::string const& row1 = "") {
    return p.Type(keys) && shows(row0, row1);
  };
  char const kUp[] = "\x1b[A", kDown[] = "\x1b[B";
  // The arrow until the second row shows the item (menus remember their place).
  auto const seek = [&](std::string const& row0, std::string const& item) {
    for (int i = 0; i < 16 && Last(p).line1 != pad(item); i++) {
      std::string const before = Last(p).line1;
      p.Type(kDown);
      WaitUntil([&] { return Last(p).line1 != before; }, seconds(5));
      if (Last(p).line1 == before) break;  // the end of the list
    }
    return shows(row0, item);
  };
  std::string const screen = "\n" + Last(p).line0 + "|" + Last(p).line1;
  ASSERT_TRUE(press("\x1b", "MAIN MENU:")) << screen;
  ASSERT_TRUE(seek("MAIN MENU:", "FILE MENU")) << Last(p).line1;
  ASSERT_TRUE(press("\r", "MAIN/FILE MENU:")) << Last(p).line0;
  ASSERT_TRUE(seek("MAIN/FILE MENU:", "EXPORT")) << Last(p).line1;
  ASSERT_TRUE(press("\r", "EXPORT:", "  MONO  STEREO")) << Last(p).line0;
  ASSERT_TRUE(press("\r", "FILE FORMAT:", "   WAV   BWAV")) << Last(p).line0;
  ASSERT_TRUE(press("\r", "EXPORT TO:", "0:MORVU_BWAV")) << Last(p).line1;
  ASSERT_TRUE(press("\r", "SELECT FOLDER:", "<root directory>")) << Last(p).line0;
  ASSERT_TRUE(press("\r", " CAN'T WRITE TO ", " A MOUNTED DISK ")) << Last(p).line0;
  ASSERT_TRUE(press("\r", "SELECT FOLDER:", "<root directory>")) << Last(p).line0;
  ASSERT_TRUE(press("\x1b", "EXPORT TO:", "0:MORVU_BWAV")) << Last(p).line0;
  // Up leads on through the drives (in letter order: the archive volume
  // comes after the audio disk), down back.
  std::vector<std::string> drives{Last(p).line1};
  while (drives.back() != pad("D:ARCHIVE") && drives.size() < 8) {
    ASSERT_TRUE(p.Type(kUp));
    ASSERT_TRUE(WaitUntil([&] { return Last(p).line1 != drives.back(); }, seconds(10)))
        << drives.back();
    drives.push_back(Last(p).line1);
  }
  ASSERT_EQ(drives.back(), pad("D:ARCHIVE"));
  ASSERT_TRUE(press(kDown, "EXPORT TO:", drives[drives.size() - 2])) << Last(p).line1;
  ASSERT_TRUE(press("d", "EXPORT TO:", "D:ARCHIVE")) << Last(p).line1;
  ASSERT_TRUE(press("\r", "SELECT FOLDER:", "<root directory>")) << Last(p).line1;
  ASSERT_TRUE(press("\r", "TIME RANGE:")) << Last(p).line0;
  ASSERT_TRUE(press("\r", "FILL SILENCE:")) << Last(p).line0;
  ASSERT_TRUE(press("\r", "EXPORT:   TRACKS")) << Last(p).line0;
  ASSERT_TRUE(press("a\r", "EXPORT NAME:")) << Last(p).line0;
  // The size to write, confirmed (YES preselected).
  ASSERT_TRUE(p.Type("\r"));
  ASSERT_TRUE(WaitUntil([&] { return Last(p).line1 == pad("PROCEED? NO YES"); }, seconds(20)))
      << Last(p).line0 << "|" << Last(p).line1;
  EXPECT_NE(Last(p).line0.find("REQUIRED"), std::string::npos) << Last(p).line0;
  ASSERT_TRUE(press("\r", "EXPORT COMPLETE") ||
              WaitUntil([&] { return Last(p).line0 == pad("EXPORT COMPLETE"); }, seconds(60)))
      << Last(p).line0 << "|" << Last(p).line1 << p.Log();
  ASSERT_TRUE(press("\r", "00:00:00:00.00", "LOC:")) << Last(p).line0;
  ASSERT_EQ(p.Quit(), 0) << p.Log();

  std::vector<std::string> files;
  for (auto const& e :
       std::filesystem::recursive_directory_iterator(machine.Path("volumes/ARCHIVE")))
    if (e.path().parent_path().filename() == "Audio Files") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  ASSERT_EQ(files.size(), 2u);
  for (size_t t = 0; t < files.size(); t++) {
    SCOPED_TRACE(files[t]);
    EXPECT_EQ(std::filesystem::path(files[t]).filename(),
              "T0" + std::to_string(t + 1) + "-00h00m00s00f00.WAV");
    EXPECT_NE(files[t].find("_EXPORT/Audio Files/"), std::string::npos);
    EXPECT_EQ(testsupport::RunTool({"soxi", "-c", files[t]}).out, "1\n");
    EXPECT_EQ(testsupport::RunTool({"soxi", "-r", files[t]}).out, "48000\n");
    // The take, a second and more.
    EXPECT_GE(std::stod(testsupport::RunTool({"soxi", "-D", files[t]}).out), 1.0);
  }
}

}  // namespace
}  // namespace e2e
