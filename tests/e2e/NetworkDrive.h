// The network drive N from the front panel of the real program, on a real
// FTP server on loopback that the suite starts: the recorder, the server,
// the panel's ways to the drive and the checks in the server's own folder
// that the network drive suites share.
//
// The recorder dials the FTP port 21; the sessions run in a network of
// their own (scripts/own-network), where the test may bind it.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/socket.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "tests/e2e/Session.h"
#include "tests/support/MountDaemons.h"
#include "tests/support/ProcFile.h"
#include "tests/support/TempMachineRoot.h"

namespace e2e {
namespace netdrive {

namespace fs = std::filesystem;

// A login the panel's letter and digit keys type, found nowhere else.
constexpr char kUser[] = "kvdrive";
constexpr char kPassword[] = "qz7xk2wp";
constexpr int kFtpPort = 21;

// The test's FTP server on 127.0.0.1:21, its password on its standard
// input: pyftpdlib (tests/e2e/ftp_drive_server.py) or vsftpd with a local
// user of its own (tests/e2e/vsftpd_drive_server.sh).
enum class FtpKind { Pyftpdlib, Vsftpd };

class DriveFtpServer {
 public:
  explicit DriveFtpServer(FtpKind kind) : kind(kind) {}
  ~DriveFtpServer() { Kill(); }
  bool Missing() const {
    return kind == FtpKind::Vsftpd && ::access("/usr/sbin/vsftpd", X_OK) != 0;
  }
  bool Start(std::string const& root, std::string const& user, std::string const& password,
             int rate = 0) {
    std::string const portFile = root + ".port";
    std::vector<std::string> args;
    if (kind == FtpKind::Pyftpdlib) {
      fs::remove(portFile);
      args = {"/usr/bin/python3",
              MORVU_SOURCE_DIR "/tests/e2e/ftp_drive_server.py",
              root,
              std::to_string(kFtpPort),
              portFile,
              user};
      if (rate > 0) args.push_back(std::to_string(rate));
    } else {
      fs::remove_all(root + ".vsftpd");
      args = {"/bin/sh",
              MORVU_SOURCE_DIR "/tests/e2e/vsftpd_drive_server.sh",
              root,
              std::to_string(kFtpPort),
              root + ".vsftpd",
              user};
    }
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    input = in[1];
    std::string const line = password + "\n";
    if (pid <= 0 || ::write(input, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
      return false;
    if (kind == FtpKind::Pyftpdlib)
      return WaitUntil([&] { return fs::exists(portFile); }, seconds(10));
    return WaitUntil([&] { return Greets(); }, seconds(10));
  }
  // kill -9, as a crash would end it.
  void Kill() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      pid = -1;
    }
    if (input >= 0) ::close(input);
    input = -1;
  }

 private:
  // Up once it greets on the port.
  static bool Greets() {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(kFtpPort);
    char reply[4] = {};
    bool const ok = s >= 0 && ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                    ::recv(s, reply, 3, MSG_WAITALL) == 3 && std::string(reply, 3) == "220";
    if (s >= 0) ::close(s);
    return ok;
  }

  FtpKind kind;
  pid_t pid = -1;
  int input = -1;
};

// Every file below a folder (none of the mounts below it followed).
inline std::vector<std::string> FilesBelow(std::string const& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory() && it->path().filename() == "mnt") {
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_regular_file()) files.push_back(it->path());
  }
  return files;
}

// ENTER on every question until the first row shows `done`.
inline bool RunTo(Session& s, std::string const& done, Clock::duration bound = seconds(120)) {
  return WaitUntil(
      [&] {
        std::string const top = s.panel.Line(0), second = s.panel.Line(1);
        if (top.find(done) != std::string::npos) return true;
        char const* answer = nullptr;
        // A wizard's question is a title of two words or more ending in a
        // colon ("BACKUP TYPE:"): ENTER takes the option it offers first.
        // A run's progress is titled by one word ("BACKUP:").
        std::string const title = top.substr(0, top.find_last_not_of(' ') + 1);
        // "EXPORT:   TRACKS" asks which tracks: a title with words after
        // its colon.
        size_t const colon = title.find(':');
        bool const question = colon != std::string::npos &&
                              (colon + 1 < title.size() || title.find(' ') != std::string::npos);
        if (second.find("PROCEED?") == 0 || question)
          answer = "\r";
        else if (top.find("ERASE") == 0 || top.find("OVERWRITE") == 0)
          answer = "y\r";
        if (answer != nullptr && s.program.Type(answer))
          WaitUntil([&] { return s.panel.Line(0) != top || s.panel.Line(1) != second; },
                    seconds(5));
        return s.panel.Line(0).find(done) != std::string::npos;
      },
      bound);
}

// FILE MENU, EXPORT, "m" at the STEREO question, and on to the EXPORT TO:
// list of drives.
inline void OpenExportTo(Session& s) {
  ASSERT_TRUE(Menu(s, {"FILE MENU", "EXPORT"})) << s.Seen();
  ASSERT_TRUE(s.panel.WaitLineHas(1, "STEREO", seconds(20))) << s.Seen();
  ASSERT_TRUE(s.program.Type("m\r"));
  ASSERT_TRUE(RunTo(s, "EXPORT TO:", seconds(30))) << s.Seen();
}

inline std::string ServedTree(std::string const& folder) {
  std::string out;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    out += it->path().string() +
           (it->is_regular_file() ? " " + std::to_string(it->file_size()) : "/") + "\n";
  return out;
}

// Whether a file holds the text anywhere (read in pieces: the machine's
// disk images are large and sparse).
inline bool FileHolds(std::string const& path, std::string const& text) {
  std::ifstream in(path, std::ios::binary);
  std::string carry;
  std::vector<char> piece(1 << 20);
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    std::string const window = carry + std::string(piece.data(), static_cast<size_t>(in.gcount()));
    if (window.find(text) != std::string::npos) return true;
    carry = window.substr(window.size() > text.size() ? window.size() - text.size() : 0);
  }
  return false;
}

// The processes of a program that run for the machine root (its
// MORVU_BOOT in their environment).
inline bool IsProgramOfTheMachine(fs::path const& process, std::string const& root,
                                  std::string const& program) {
  std::ifstream comm(process / "comm");
  std::string command;
  std::getline(comm, command);
  if (command != program) return false;
  std::ifstream environ(process / "environ", std::ios::binary);
  std::string const all((std::istreambuf_iterator<char>(environ)), {});
  std::string const boot = "MORVU_BOOT=" + root;
  size_t at = all.find(boot);
  return at != std::string::npos && (at == 0 || all[at - 1] == '\0') &&
         (at + boot.size() == all.size() || all[at + boot.size()] == '\0');
}
inline std::vector<pid_t> ProgramsOfTheMachine(std::string const& root,
                                               std::string const& program) {
  std::vector<pid_t> found;
  for (auto const& e :
       fs::directory_iterator("/proc", fs::directory_options::skip_permission_denied)) {
    std::string const name = e.path().filename().string();
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    if (IsProgramOfTheMachine(e.path(), root, program))
      found.push_back(static_cast<pid_t>(std::stol(name)));
  }
  return found;
}

// Whether a folder is a mount point of this namespace.
inline bool Mounted(std::string const& folder) {
  std::ifstream table("/proc/self/mountinfo");
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id, parent, device, root, point;
    fields >> id >> parent >> device >> root >> point;
    if (point == folder) return true;
  }
  return false;
}

// The remfold_server a mount left (a recorder that did not quit) stays
// up (it serves every mount of the machine): asked to quit, and stopped if
// it has not gone within a few seconds.
inline void StopFileSystemServers(std::string const& root) {
  RunTool(
      {"env", "MORVU_BOOT=" + root, std::string(MORVU_BINARY_DIR) + "/app/remfold_quit_server"});
  auto servers = [&] { return ProgramsOfTheMachine(root, "remfold_server"); };
  if (WaitUntil([&] { return servers().empty(); }, seconds(5))) return;
  for (pid_t pid : servers())
    testsupport::SignalIfStill(pid, SIGKILL, [&](pid_t p) {
      return IsProgramOfTheMachine("/proc/" + std::to_string(p), root, "remfold_server");
    });
}

// One recorder and one server for a whole suite, the server of the kind the
// suite names.
class NetworkDriveFixture : public ::testing::Test {
 protected:
  static void OpenSuite(FtpKind kind) {
    shared = new Shared(kind);
    Shared& w = *shared;
    if (!w.machine.Make("e2e-netdrive")) return;
    w.machine.WriteFile("home/config/settings/machine.ini", MachineIni("counter", "null", "2G"));
    w.served = w.machine.temp + "/served";
    fs::create_directories(w.served + "/INBOX");
    // A wave file among the server's own: 0.25 s of noise, 24-bit stereo.
    std::vector<int32_t> ramp(12000 * 2);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int32_t>((i * 2654435761u) << 8);
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
    if (SNDFILE* f = sf_open((w.served + "/RAMP.WAV").c_str(), SFM_WRITE, &info)) {
      sf_writef_int(f, ramp.data(), 12000);
      sf_close(f);
    }
    std::ofstream(w.served + "/NOTES.TXT") << "session notes\n";
    w.up = w.server.Start(w.served, kUser, kPassword);
    if (!w.up) return;
    w.session = std::make_unique<Session>(w.machine.root);
    w.up = w.session->Up();
  }
  static void CloseSuite() {
    if (shared == nullptr) return;
    Shared& w = *shared;
    if (w.session) {
      w.session->program.Quit();
      w.session.reset();
    }
    // A mount left behind is taken off before the root goes: removing the
    // root would walk into the server's folder through it.
    std::string const mountPoint = w.machine.Path("mnt");
    RunTool({"fusermount3", "-u", "-z", mountPoint});
    ::umount2(mountPoint.c_str(), MNT_DETACH);
    StopFileSystemServers(w.machine.root);
    w.server.Kill();
    w.machine.Remove();
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    // Port 21 is bound by root, and only in a network of the test's own
    // would the recorder not dial another server on it.
    if (shared != nullptr && !shared->up && !shared->session &&
        (geteuid() != 0 || std::getenv("MORVU_IN_OWN_NETWORK") == nullptr))
      GTEST_SKIP() << "the FTP port 21 needs root in a network of the test's own "
                      "(scripts/own-network)";
    if (shared != nullptr && shared->server.Missing()) GTEST_SKIP() << "vsftpd is not installed";
    ASSERT_TRUE(shared != nullptr && shared->up)
        << (shared && shared->session ? shared->session->program.Output()
                                      : std::string("no server"));
    ASSERT_TRUE(BackToMain()) << S().Seen();
  }

  static Session& S() { return *shared->session; }
  static std::string Served(std::string const& rel = "") { return shared->served + "/" + rel; }

  // CANCEL until the main screen is up.
  static bool BackToMain() {
    Session& s = S();
    return WaitUntil(
        [&] {
          if (s.panel.Line(1).rfind("LOC:", 0) == 0) return true;
          s.program.Type("\\");
          return s.panel.WaitLineHas(1, "LOC:", seconds(1));
        },
        seconds(20));
  }
  // Keys until the row holds the text.
  static bool Until(std::string const& keys, int row, std::string const& text,
                    Clock::duration bound = seconds(20)) {
    return S().program.Type(keys) && S().panel.WaitLineHas(row, text, bound);
  }
  // The drive chooser stepped to the line of a drive ("N:").
  static bool ToDrive(std::string const& letter) {
    Session& s = S();
    if (!WaitUntil([&] { return s.panel.Line(1).find(':') != std::string::npos; }, seconds(20)))
      return false;
    bool down = true;
    for (int i = 0; i < 24 && s.panel.Line(1).rfind(letter, 0) != 0; i++) {
      if (!Arrow(s, down ? "\x1b[B" : "\x1b[A")) {
        if (!down) break;
        down = false;
      }
    }
    return s.panel.Line(1).rfind(letter, 0) == 0;
  }
  // A row a picker or the browser drew for its selection: not the name
  // field's "." it opens with nor a busy indicator that holds the row while
  // the drive is mounted or read. A change to or from one of those is no
  // arrow's step: an arrow typed on it runs ahead of what is shown, and the
  // one too many, at the end of the list, brings up END OF DIRECTORY, which
  // takes the next key (an ENTER) for its own.
  static bool Drawn() {
    std::string const row = S().panel.Line(1);
    size_t const first = row.find_first_not_of(' ');
    size_t const last = row.find_last_not_of(' ');
    return first != std::string::npos && !(first == last && row[first] == '.') &&
           row.find("READING") == std::string::npos && row.find("MOUNTING") == std::string::npos;
  }
  // A picker's cursor moved by the arrow (down by default) to the entry
  // that shows `name`. Each arrow is typed on a drawn row and judged by the
  // row drawn after it.
  static bool Down(std::string const& name, char const* arrow = "\x1b[B") {
    Session& s = S();
    return WaitUntil(
        [&] {
          if (!Drawn()) return false;
          if (s.panel.Line(1).find(name) != std::string::npos) return true;
          Arrow(s, arrow);
          return false;
        },
        seconds(20));
  }
  static bool Up(std::string const& name) { return Down(name, "\x1b[A"); }
  // A folder picker, which opens where the last one was left, up at its
  // first entry, then down to the entry that shows `name`.
  static bool FromTheTop(std::string const& name) {
    Session& s = S();
    bool const top = WaitUntil(
        [&] {
          if (!Drawn()) return false;
          std::string const row = s.panel.Line(1);
          return row.find("<root directory>") != std::string::npos ||
                 row.find("<new folder>") != std::string::npos || !Arrow(s, "\x1b[A");
        },
        seconds(20));
    return top && Down(name);
  }
  // After an operation's step onto drive N: the login when it is asked
  // (counted), until `next` shows on the first row.
  static bool PastLogin(std::string const& next, Clock::duration bound = seconds(60)) {
    Session& s = S();
    return WaitUntil(
        [&] {
          std::string const top = s.panel.Line(0);
          if (top.find(next) != std::string::npos) return true;
          if (top.rfind("USER NAME:", 0) == 0) {
            ++shared->loginsAsked;
            s.program.Type(std::string(kUser) + "\r");
            s.panel.WaitLineHas(0, "USER PASSWORD:", seconds(10));
            s.program.Type(std::string(kPassword) + "\r");
            WaitUntil([&] { return s.panel.Line(0).rfind("USER PASSWORD:", 0) != 0; }, seconds(30));
          }
          // The folder picker on the server's top folder, where the
          // operation goes: taken once it has stayed a moment (it may go
          // on by itself as it opens).
          auto picker = [&] { return s.panel.Line(0).rfind("SELECT FOLDER:", 0) == 0; };
          if (picker() && next.rfind("SELECT", 0) != 0 &&
              !WaitUntil([&] { return !picker(); }, seconds(3))) {
            s.program.Type("\r");
            WaitUntil([&] { return s.panel.Line(0).rfind("SELECT FOLDER:", 0) != 0; }, seconds(5));
          }
          return s.panel.Line(0).find(next) != std::string::npos;
        },
        bound);
  }

  // From the main screen: the file menu's entry, its drive chooser (titled
  // `title`) on N, past the login when it is asked, until `next` shows.
  static void OntoTheDrive(char const* entry, char const* title, std::string const& next) {
    Session& s = S();
    ASSERT_TRUE(Menu(s, {"FILE MENU", entry})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, title, seconds(20))) << s.Seen();
    ASSERT_TRUE(ToDrive("N:")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(PastLogin(next)) << s.Seen() << s.program.Output();
  }

  // The audio files of the recorder's disk, each read by libsndfile after
  // mtools copied it out.
  static std::vector<std::vector<int32_t>> Takes() {
    std::string const audio = shared->machine.Path("disks/audio0.img");
    std::string const scratch = shared->machine.Path("take.wav");
    std::vector<std::vector<int32_t>> out;
    for (std::string const& file : AudioFiles(audio)) {
      EXPECT_EQ(Mtools({"mcopy", "-o", "-i", MtoolsImage(audio), file, scratch}).status, 0);
      out.push_back(ReadWav24(scratch));
    }
    return out;
  }
  // Each of `wanted` is the start of a file of its own among `files` (a
  // copy carries a region's whole clusters, so it may hold more).
  static bool EachHeldByOne(std::vector<std::vector<int32_t>> const& wanted,
                            std::vector<std::vector<int32_t>> files) {
    for (auto const& samples : wanted) {
      bool found = false;
      for (auto& copy : files)
        if (!found && !samples.empty() && copy.size() >= samples.size() &&
            std::equal(samples.begin(), samples.end(), copy.begin())) {
          found = true;
          copy.clear();
        }
      if (!found) return false;
    }
    return true;
  }

  // The server's address and name typed on the panel, then the drive
  // browsed after the one login the session asks: the server's own files
  // listed.
  static void SetServerAndBrowse() {
    Session& s = S();
    ASSERT_TRUE(Menu(s, {"PREFERENCES MENU", "NETWORK PREFS", "SERVER PREFS", "SERVER IP ADDR"}))
        << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "SERVER IP ADDR:", seconds(10))) << s.Seen();
    ASSERT_TRUE(Until("127000000001\r", 0, "SERVER NAME:")) << s.Seen();
    ASSERT_TRUE(Until("studio\r", 0, "SAVE CHANGES?")) << s.Seen();
    ASSERT_TRUE(Until("\x1b[C\r", 1, "LOC:")) << s.Seen();
    EXPECT_EQ(PrefsValue(s.boot, "NetworkServer0IP"), "127.0.0.1");

    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("FILE MANAGEMENT", "BROWSE", "BROWSE N:"));
    EXPECT_EQ(shared->loginsAsked, 1);
    // Read before the browser drew its selection, a row is taken for the
    // first entry and the next arrow's change is the opening draw: the
    // arrows run ahead of what is read and entries go unseen.
    auto atEnd = [&] {
      return s.panel.Line(0) == "END OF DIRECTORY" || s.panel.Line(1) == "PRESS ANY BUTTON";
    };
    std::set<std::string> shown;
    std::string rows;
    for (int i = 0; i < 8 && !atEnd(); i++) {
      ASSERT_TRUE(WaitUntil(Drawn, seconds(20))) << s.Seen() << rows;
      if (atEnd()) break;
      std::string const line = s.panel.Line(1);
      rows += " [" + line + "]";
      if (line[0] != '<') shown.insert(line.substr(0, line.find(' ')));
      if (!Arrow(s, "\x1b[B")) break;
    }
    EXPECT_TRUE(shown.count("NOTES.TXT") == 1 && shown.count("RAMP.WAV") == 1)
        << s.Seen() << " rows read:" << rows;
  }

  // In the restore's set picker: the set shown as "UNTITLED" restored with
  // all its projects, until RESTORE COMPLETE, and back to the main screen.
  static void RestoreTheUntitledSet() {
    Session& s = S();
    ASSERT_TRUE(Down("UNTITLED")) << s.Seen();
    ASSERT_TRUE(Until("\r", 0, "RESTORE PROJ:")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(UpToAllProjects(s)) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(RunTo(s, "RESTORE COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Until("\r", 1, "LOC:")) << s.Seen();
  }

  // Two takes recorded and backed up to the server, judged in its folder,
  // then restored from it beside them.
  static void BackUpAndRestore() {
    Session& s = S();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_TRUE(s.Record()) << s.Seen();
    ASSERT_TRUE(s.WaitPosition(2, seconds(20))) << s.Seen();
    ASSERT_TRUE(s.Stop()) << s.Seen();
    ASSERT_TRUE(s.Arm(1, 2)) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("BACKUP", "BACKUP TO:", "BACKUP PROJ:"));
    ASSERT_TRUE(Until("\x1b[A", 1, "CURRENT PROJECT")) << s.Seen();
    ASSERT_TRUE(Until("\r", 0, "BACKUP TYPE:")) << s.Seen();
    ASSERT_TRUE(RunTo(s, "BACKUP COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Until("\r", 1, "LOC:")) << s.Seen();

    // The set in the server's folder: its catalogue and one wave file a
    // take, each holding the take's samples from its start.
    std::string const set = Served("UNTITLED_01-24_BWAV");
    for (char const* file : {"MORVU System Files/DSET.TXT", "MORVU System Files/MAP.TXT",
                             "MORVU System Files/PROJ001-UNTITLED.TXT"})
      EXPECT_TRUE(fs::is_regular_file(set + "/" + file)) << file << "\n" << ServedTree(Served());
    std::vector<std::vector<int32_t>> const takes = Takes();
    ASSERT_EQ(takes.size(), 2u);
    std::vector<std::vector<int32_t>> backedUp;
    for (auto const& e : fs::directory_iterator(set + "/Audio Files"))
      backedUp.push_back(ReadWav24(e.path()));
    EXPECT_TRUE(EachHeldByOne(takes, backedUp)) << ServedTree(Served());
    std::string const catalogue = ReadAll(set + "/MORVU System Files/DSET.TXT");
    for (char const* record : {"BEGIN=DataSet", "BEGIN=TrackConfig", "BEGIN=Project"})
      EXPECT_NE(catalogue.find(record), std::string::npos) << record;

    // Restored from the server: two new files beside the takes, the same
    // samples again.
    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("RESTORE", "RESTORE FROM:", "SELECT"));
    EXPECT_EQ(shared->loginsAsked, 1) << "the login is held";
    ASSERT_NO_FATAL_FAILURE(RestoreTheUntitledSet());
    std::vector<std::vector<int32_t>> const after = Takes();
    ASSERT_EQ(after.size(), 4u);
    std::vector<std::vector<int32_t>> restored;
    for (auto const& file : after)
      if (std::find(takes.begin(), takes.end(), file) == takes.end()) restored.push_back(file);
    EXPECT_TRUE(EachHeldByOne(takes, restored));
  }

  // A path of the server as curl gets it over FTP, the login on curl's
  // standard input (never its command line); a folder's path, ending in
  // "/", gives its names one a line.
  static ToolResult Fetched(std::string const& path) {
    std::string url = "ftp://127.0.0.1:" + std::to_string(kFtpPort) + "/";
    for (char c : path) url += c == ' ' ? std::string("%20") : std::string(1, c);
    testsupport::ToolOptions options;
    options.input = std::string("user = \"") + kUser + ":" + kPassword + "\"\n";
    options.deadlineMicros = 60'000'000;
    std::vector<std::string> args = {"curl", "-sS", "-K", "-"};
    if (path.empty() || path.back() == '/') args.push_back("--list-only");
    args.push_back(url);
    return RunTool(args, options);
  }
  static std::set<std::string> NamesOnServer(std::string const& folder) {
    ToolResult const listed = Fetched(folder + "/");
    std::set<std::string> names;
    std::istringstream lines(listed.status == 0 ? listed.out : "");
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (!line.empty()) names.insert(line.substr(line.rfind('/') + 1));
    }
    return names;
  }

  // The current project backed up from the panel into the folder INBOX of
  // a drive (the server's by default), chosen in the folder step, until
  // BACKUP COMPLETE.
  static void BackUpIntoInbox(std::string const& drive = "N:") {
    Session& s = S();
    ASSERT_TRUE(Menu(s, {"FILE MENU", "BACKUP"})) << s.Seen();
    ASSERT_TRUE(s.panel.WaitLineHas(0, "BACKUP TO:", seconds(20))) << s.Seen();
    ASSERT_TRUE(ToDrive(drive)) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(PastLogin("SELECT FOLDER:")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(FromTheTop("INBOX")) << s.Seen();
    ASSERT_TRUE(Until("\r", 0, "BACKUP PROJ:")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Until("\x1b[A", 1, "CURRENT PROJECT")) << s.Seen();
    ASSERT_TRUE(Until("\r", 0, "BACKUP TYPE:")) << s.Seen();
    ASSERT_TRUE(RunTo(s, "BACKUP COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Until("\r", 1, "LOC:")) << s.Seen();
  }

  // A backup into a folder of the server: the whole set in that folder,
  // its catalogue beside its audio, as curl lists and reads them; the set
  // of the same name at the top is left as it was, a restore from the
  // folder finds the set and brings its takes back, and a second backup
  // into the folder takes a name of its own.
  static void BackUpIntoAFolderAndRestore() {
    Session& s = S();
    std::string const top = "UNTITLED_01-24_BWAV/MORVU System Files/DSET.TXT";
    ToolResult const topBefore = Fetched(top);
    ASSERT_EQ(topBefore.status, 0) << "the set the backup to the top made\n"
                                   << topBefore.out << ServedTree(Served());
    std::vector<std::vector<int32_t>> const before = Takes();

    ASSERT_NO_FATAL_FAILURE(BackUpIntoInbox());
    std::string const set = "INBOX/UNTITLED_01-24_BWAV";
    std::set<std::string> const system = NamesOnServer(set + "/MORVU System Files");
    for (char const* file : {"DSET.TXT", "MAP.TXT", "PROJ001-UNTITLED.TXT"})
      EXPECT_EQ(system.count(file), 1u) << file << "\n" << ServedTree(Served());
    EXPECT_FALSE(NamesOnServer(set + "/Project Info Files").empty()) << ServedTree(Served());
    EXPECT_FALSE(NamesOnServer(set + "/Disk Info File").empty()) << ServedTree(Served());
    std::set<std::string> const audio = NamesOnServer(set + "/Audio Files");
    EXPECT_FALSE(audio.empty()) << ServedTree(Served());
    ToolResult const catalogue = Fetched(set + "/MORVU System Files/DSET.TXT");
    EXPECT_NE(catalogue.out.find("BEGIN=DataSet"), std::string::npos)
        << catalogue.out.substr(0, 200);
    EXPECT_TRUE(Fetched(top).out == topBefore.out) << "the set at the top was written over";
    // Nothing of the set beside the folder.
    EXPECT_EQ(NamesOnServer("").count("INBOX_01-24_BWAV"), 0u) << ServedTree(Served());

    // Restored from the folder: the set is found there, and its takes
    // come back as new files that begin with the takes' samples.
    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("RESTORE", "RESTORE FROM:", "SELECT"));
    ASSERT_TRUE(FromTheTop("INBOX")) << s.Seen();
    // Into the folder before its entries are stepped through.
    ASSERT_TRUE(Arrow(s, "+")) << s.Seen();
    ASSERT_NO_FATAL_FAILURE(RestoreTheUntitledSet());
    // What is there now less one of each file there before (a take
    // restored again may equal one restored earlier).
    std::vector<std::vector<int32_t>> restored = Takes();
    for (auto const& file : before)
      if (auto at = std::find(restored.begin(), restored.end(), file); at != restored.end())
        restored.erase(at);
    EXPECT_EQ(restored.size() + before.size(), Takes().size()) << "a take went";
    EXPECT_EQ(restored.size(), audio.size());
    for (auto const& file : restored)
      EXPECT_TRUE(std::any_of(before.begin(), before.end(), [&](auto const& take) {
        return !take.empty() && file.size() >= take.size() &&
               std::equal(take.begin(), take.end(), file.begin());
      }));

    // Again: a set of its own beside the first, which stays as it was.
    ASSERT_NO_FATAL_FAILURE(BackUpIntoInbox());
    std::set<std::string> const sets = NamesOnServer("INBOX");
    EXPECT_EQ(sets.size(), 2u) << ServedTree(Served());
    for (std::string const& name : sets)
      EXPECT_EQ(NamesOnServer("INBOX/" + name + "/MORVU System Files").count("DSET.TXT"), 1u)
          << name << "\n"
          << ServedTree(Served());
    EXPECT_TRUE(Fetched(set + "/MORVU System Files/DSET.TXT").out == catalogue.out)
        << "the first set in the folder was written over";
  }

  // Every track exported to the server from the panel: one wave file a
  // track in the server's folder, read by soxi and libsndfile, each holding
  // a take's samples from its start.
  static void ExportTracks() {
    Session& s = S();
    ASSERT_NO_FATAL_FAILURE(OpenExportTo(s));
    ASSERT_TRUE(ToDrive("N:")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(PastLogin("TIME RANGE:")) << s.Seen() << s.program.Output();
    EXPECT_EQ(shared->loginsAsked, 1) << "the login is held";
    ASSERT_TRUE(Until("a\r", 0, "FILL SILENCE:")) << s.Seen();
    // Gaps filled only (what it offers first): nothing before or after a
    // take, so each file starts with a take's samples.
    ASSERT_TRUE(s.panel.WaitLineHas(1, "FILL GAPS ONLY", seconds(10))) << s.Seen();
    // The track step opens on the tracks chosen last (none, or an earlier
    // edit's): ALL is chosen by its letter, so ENTER never meets an empty
    // choice.
    ASSERT_TRUE(Until("\r", 0, "EXPORT:   TRACKS")) << s.Seen();
    ASSERT_TRUE(Until("a\r", 0, "EXPORT NAME:")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    ASSERT_TRUE(RunTo(s, "EXPORT COMPLETE")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(Until("\r", 1, "LOC:")) << s.Seen();

    std::vector<std::vector<int32_t>> exported;
    for (std::string const& file : FilesBelow(Served())) {
      if (file.find("_EXPORT/") == std::string::npos || fs::path(file).extension() != ".WAV")
        continue;
      for (auto const& [option, value] :
           {std::pair{"-r", "48000\n"}, std::pair{"-c", "1\n"}, std::pair{"-b", "24\n"}})
        EXPECT_EQ(RunTool({"soxi", option, file}).out, value) << option << " " << file;
      ToolResult const length = RunTool({"soxi", "-D", file});
      EXPECT_GE(std::atof(length.out.c_str()), 1.5) << file;
      exported.push_back(ReadWav24(file));
    }
    EXPECT_GE(exported.size(), 2u) << ServedTree(Served());
    EXPECT_TRUE(EachHeldByOne(exported, Takes())) << ServedTree(Served());
  }

  // The wave file at the server's top folder imported from the panel (into
  // a project of its own, so it comes after the cases that back up the
  // recorded one): its two channels are two new takes on the recorder's
  // disk, sample for sample.
  static void ImportAFile() {
    Session& s = S();
    std::vector<int32_t> const ramp = ReadWav24(Served("RAMP.WAV"));
    ASSERT_FALSE(ramp.empty());
    std::vector<std::vector<int32_t>> channels(2);
    for (size_t i = 0; i < ramp.size(); ++i) channels[i % 2].push_back(ramp[i]);
    std::vector<std::vector<int32_t>> const before = Takes();

    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("IMPORT", "IMPORT FROM:", "SELECT FOLDER:"));
    EXPECT_EQ(shared->loginsAsked, 1) << "the login is held";
    // The top folder is the entry above the first folder.
    ASSERT_TRUE(Up("<root directory>")) << s.Seen();
    ASSERT_TRUE(s.program.Type("\r"));
    // Into the project, where the preferences have it asked.
    auto shows = [&](char const* text) { return s.panel.Line(0).find(text) != std::string::npos; };
    ASSERT_TRUE(
        WaitUntil([&] { return shows("IMPORT TO:") || shows("IMPORT FILES:"); }, seconds(10)))
        << s.Seen();
    if (shows("IMPORT TO:")) {
      ASSERT_TRUE(Until("p\r", 0, "IMPORT FILES:")) << s.Seen();
    }
    // Every file of the folder that is a wave file (ENTER takes what it
    // offers first), in the format it has: the project's own.
    ASSERT_TRUE(Until("\r", 0, "PCM 48/24 FORMAT")) << s.Seen() << s.program.Output();
    ASSERT_TRUE(s.program.Type("a\r"));
    // Its closing message closes by itself: the run is followed in the log.
    ASSERT_TRUE(WaitUntil(
        [&] {
          if (s.program.Saw("IMPORT COMPLETE")) return true;
          RunTo(s, "IMPORT COMPLETE", seconds(1));
          return s.program.Saw("IMPORT COMPLETE");
        },
        seconds(120)))
        << s.Seen() << s.program.Output();
    ASSERT_TRUE(BackToMain()) << s.Seen();

    std::vector<std::vector<int32_t>> added;
    for (auto const& file : Takes())
      if (std::find(before.begin(), before.end(), file) == before.end()) added.push_back(file);
    // One take a channel, as long as the file.
    EXPECT_EQ(std::count_if(added.begin(), added.end(),
                            [&](auto const& take) { return take.size() == channels[0].size(); }),
              2);
    EXPECT_TRUE(EachHeldByOne(channels, added));
  }

  // The password is in no process's command line while the drive is
  // mounted, in no log and in no file of the machine; the user name is in
  // no file but the debug log (the mount tool's command line has it).
  static void LoginNeverInTheClear() {
    Session& s = S();
    ASSERT_NO_FATAL_FAILURE(OntoTheDrive("FILE MANAGEMENT", "BROWSE", "BROWSE N:"));
    EXPECT_EQ(shared->loginsAsked, 1) << "one login for the whole session";
    // The recorder's own processes (and what they started), not the host's:
    // another program may well have the same word on its command line.
    std::vector<pid_t> const own = mounttest::MachineProcesses(shared->machine.root);
    EXPECT_NE(std::find(own.begin(), own.end(), s.program.Pid()), own.end());
    bool sawMount = false;
    for (pid_t pid : own) {
      std::string const cmdline =
          testsupport::ReadProcFile("/proc/" + std::to_string(pid) + "/cmdline");
      sawMount = sawMount || cmdline.find("remfold_mount") != std::string::npos;
      EXPECT_EQ(cmdline.find(kPassword), std::string::npos) << pid << ": " << cmdline;
    }
    EXPECT_TRUE(sawMount) << "the mount tool runs while the drive is mounted";
    EXPECT_EQ(s.program.Output().find(kPassword), std::string::npos);
    for (std::string const& file : FilesBelow(shared->machine.temp)) {
      if (file.rfind(shared->served, 0) == 0) continue;
      EXPECT_FALSE(FileHolds(file, kPassword)) << file;
      if (file.find("Debug Logs") == std::string::npos) {
        EXPECT_FALSE(FileHolds(file, kUser)) << file;
      }
    }
  }

  // The drives EXPORT TO: offers, from the main screen and back: none is
  // the mount's folder of local copies, which holds the files read through
  // the drive by now. Then the recorder quits, and its drive goes with it:
  // the folder unmounted, no mount tool and no server of the machine left.
  static void QuitEndsTheDrive() {
    Session& s = S();
    ASSERT_NO_FATAL_FAILURE(OpenExportTo(s));
    std::set<std::string> drives;
    for (char const* arrow : {"\x1b[B", "\x1b[A"})
      for (int i = 0; i < 24; i++) {
        drives.insert(s.panel.Line(1));
        if (!Arrow(s, arrow)) break;
      }
    std::string shown;
    for (std::string const& drive : drives) shown += " [" + drive + "]";
    EXPECT_NE(shown.find("N:"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("tmp"), std::string::npos) << shown;
    ASSERT_TRUE(BackToMain()) << s.Seen();
    // The copies are there, in the machine's temporary folder.
    std::error_code ec;
    EXPECT_FALSE(fs::is_empty(shared->machine.Path("var/tmp/remfold"), ec) || ec)
        << ServedTree(shared->machine.Path("var"));

    std::string const mountPoint = shared->machine.Path("mnt");
    ASSERT_TRUE(Mounted(mountPoint));
    EXPECT_EQ(s.program.Quit(), 0);
    std::string const root = shared->machine.root;
    EXPECT_TRUE(WaitUntil(
        [&] {
          return !Mounted(mountPoint) && ProgramsOfTheMachine(root, "remfold_mount").empty() &&
                 ProgramsOfTheMachine(root, "remfold_server").empty();
        },
        seconds(20)))
        << "mounted " << Mounted(mountPoint) << ", mount tools "
        << ProgramsOfTheMachine(root, "remfold_mount").size() << ", servers "
        << ProgramsOfTheMachine(root, "remfold_server").size() << "\n"
        << s.program.Output();
    shared->session.reset();
  }

  struct Shared {
    explicit Shared(FtpKind kind) : server(kind) {}
    testsupport::TempMachineRoot machine;
    std::string served;
    DriveFtpServer server;
    std::unique_ptr<Session> session;
    bool up = false;
    int loginsAsked = 0;
  };
  static inline Shared* shared = nullptr;
};

}  // namespace netdrive
}  // namespace e2e
