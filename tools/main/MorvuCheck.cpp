// MorvuCheck: before an update is installed, checks the processor, memory
// and archive disk against the new version's minimums. Passing, it ends at
// once (status 0); failing, it ends the launcher, tells the user on the
// remote what is missing, waits for ENTER, deletes the staged update,
// launches the installed recorder and ends with status 1.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/app/Roster.h"
#include "platform/storage/SystemPaths.h"
#include "platform/storage/Volume.h"
#include "platform/storage/VolumeRoster.h"
#include "tools/CheckWindow.h"
#include "tools/ToolsCommon.h"

namespace {

// Measures processor, memory and archive volume on the Installer thread and reports the result to
// the application as a message: 1 for a pass, 0 for a failure, 2 once the user has been told.
// After each message the Installer waits on quitInstallerRequested, so the two threads take turns.
// A pass ends the program without creating the key queue or touching the remote. A failure first
// sets up the queue, the remote's thread and the window, then lets the Installer go on to show its
// texts, and finally clears the update folders and launches the recorder.
constexpr char const* kUsage =
    "Usage: MorvuCheck [CPU-MHZ [RAM-MB [ARCHIVE-GB]]]\n"
    "       MorvuCheck --help\n"
    "\n"
    "Checks the machine against an update's minimums (default 790 MHz, 360 MB,\n"
    "65 GB of the volume \"ARCHIVE\"). Meeting them, it ends with 0. Otherwise\n"
    "it ends the launcher, shows what is missing on the KP-4 remote (and the\n"
    "console, and its window with a display), waits for ENTER on the remote or\n"
    "standard input, empties /boot/InstallCurrent and /boot/Install, starts\n"
    "/boot/home/morvu/Morvu24 and ends with 1.\n"
    "\n"
    "  --help   prints this text\n"
    "\n"
    "Environment:\n"
    "  MORVU_BOOT          the machine root (default ~/.local/share/morvu24/boot)\n"
    "  MORVU_SERIAL_PORTS  the serial ports to find the remote on, separated by\n"
    "                      \":\" (the first that opens): the recorder's\n"
    "                      $MORVU_BOOT/run/rbus0, /dev/ttyS0 ...; unset: none\n";

// These are the values compared, and ArgvReceived may replace them. The texts shown to the user
// carry figures of their own, so a new minimum has to be changed in both places.
int64 requiredCPU = 790;  // MHz
int64 requiredRAM = 360;  // MB
int64 requiredDisk = 65;  // GB
// Set by the Installer on a failure and read by ExitStatus after Run has returned, when that
// thread has already been waited for.
int checkReturnCode = 0;

constexpr int64 kMB = 1 << 20;
constexpr int64 kGB = int64(1) << 30;

// The processor clock: the system's figure, else the processor's own report.
int64 ProcessorHz(const system_info& info) {
  if (info.cpu_clock_speed > 0) return info.cpu_clock_speed;
  FILE* in = std::fopen("/proc/cpuinfo", "r");
  if (in == nullptr) return 0;
  char line[256];
  double mhz = 0;
  while (std::fgets(line, sizeof line, in) != nullptr)
    if (std::strncmp(line, "cpu MHz", 7) == 0) {
      // Only the first "cpu MHz" line counts. "cpu MHz : 2400.000" gives 2400.0 and so 2400000000
      // Hz; with no such line the result is 0.
      const char* colon = std::strchr(line, ':');
      if (colon != nullptr) mhz = std::atof(colon + 1);
      break;
    }
  std::fclose(in);
  return int64(mhz * 1e6);
}

// Empties a folder of the machine, as "rm -rf FOLDER/*" would (names
// beginning with "." stay, as the shell's pattern leaves them).
void RemoveContents(const char* systemFolder, bool folders) {
  // With the error code, a folder that does not exist gives an empty walk instead of an exception.
  std::error_code ec;
  std::filesystem::path const host = platform::SystemPaths::ToHost(systemFolder);
  for (auto const& e : std::filesystem::directory_iterator(host, ec)) {
    if (e.path().filename().string().rfind('.', 0) == 0) continue;
    // Without folders, real subfolders stay. A link to a folder still goes, and remove_all takes
    // the link itself, not what it points to.
    if (!folders && e.is_directory(ec) && !e.is_symlink(ec)) continue;
    std::filesystem::remove_all(e.path(), ec);
  }
}

class MorvuCheck : public ToolsApplication {
 public:
  MorvuCheck() : ToolsApplication("application/x-vnd.MORVU-Check") {}
  int ExitStatus() const override { return checkReturnCode; }

  // The application receives its arguments before ReadyToRun, so the minimums are settled before
  // the Installer starts. "MorvuCheck 1000 512" sets the processor and memory values and leaves
  // the disk at 65.
  void ArgvReceived(int32 argc, char** argv) override {
    int64* const minimums[] = {&requiredCPU, &requiredRAM, &requiredDisk};
    for (int32 i = 1; i < argc && i <= 3; ++i) *minimums[i - 1] = std::atoll(argv[i]);
  }

  void ReadyToRun() override {
    // The Installer waits on this semaphore, so it must exist before the thread runs.
    quitInstallerRequested = create_sem(0, "QuitInstallerRequested");
    installer = spawn_thread(Installer, "Installer", 10, this);
    resume_thread(installer);
  }

  void ToolsMessage(int32 which) override {
    if (which == 0) {
      std::printf("Checking if we need to terminate MorvuLaunch ...\n");
      std::printf("MorvuLaunch %s.\n", Tools_TerminateMorvuLaunch()
                                           ? "terminated"
                                           : "not running, no need to terminate it");
      // The queue must exist before the Installer is released below: Tools_WaitForKey would return
      // at once on the id -1, and the texts would pass without waiting for the user.
      keyQueue = create_port(16, "KeyQueue");
      quitUIRequested = create_sem(0, "QuitUIRequested");
      if (keyQueue >= 0 && quitUIRequested >= 0) {
        ui = spawn_thread(Tools_UserInterface, "UserInterface", 15, nullptr);
        resume_thread(ui);
        Tools_StartKeyboard();
      }
      // The result is not needed: without a display the remote and the console still carry the
      // lines.
      window.ShowMe();
      std::fflush(stdout);
      release_sem(quitInstallerRequested);
    } else if (which == 1) {
      // The release inside Tools_StopThread is the one the Installer is waiting for after its
      // message. No remote thread was started on this path, so there is nothing else to stop.
      Tools_StopThread(installer, quitInstallerRequested);
      delete_sem(quitInstallerRequested);
      Quit();
    } else if (which == 2) {
      // The remote's thread closes the serial port as it ends, so the port is free before the
      // recorder is launched.
      StopThreads();
      RemoveContents("/boot/InstallCurrent", true);
      RemoveContents("/boot/Install", false);
      std::printf("Launching MORVU app...\n");
      std::fflush(stdout);
      be_roster->Launch("/boot/home/morvu/Morvu24", 0, nullptr);
      Quit();
    }
  }

 private:
  static status_t Installer(void* data);

  CheckWindow window;
};

status_t MorvuCheck::Installer(void* data) {
  auto* app = static_cast<MorvuCheck*>(data);
  std::printf("Checking system capabilites...\n");
  system_info info{};
  get_system_info(&info);
  int64 const hz = ProcessorHz(info);
  // Widened before multiplying, so the byte count does not overflow a 32-bit type. With pages of
  // 4096 bytes, 98304 pages give 402653184 bytes, which is 384 MB.
  int64 const memory = int64(info.max_pages) * B_PAGE_SIZE;

  std::printf("Executing 'mountvolume Archive archive ARCHIVE'...\n");
  std::fflush(stdout);
  const char* const args[] = {"Archive", "archive", "ARCHIVE"};
  team_id mounter = -1;
  const char* const mountvolume = "/boot/beos/bin/mountvolume";
  if (be_roster->Launch(mountvolume, 3, args, &mounter) == B_OK) {
    // Waits by program path, five looks a second and with no time limit, because the volume can be
    // found only after it is mounted. If the launch fails, the search still follows.
    while (be_roster->IsRunning(mountvolume)) {
      snooze(200000);
      std::printf(".");
      std::fflush(stdout);
    }
  }
  snooze(500000);
  std::printf("\n");

  // Stays 0 when no volume has the name, which then counts as a disk of 0 GB.
  int64 archive = 0;
  BVolumeRoster roster;
  BVolume volume;
  while (roster.GetNextVolume(&volume) == B_OK) {
    char name[B_FILE_NAME_LENGTH] = "";
    volume.GetName(name);
    int64 const capacity = volume.Capacity();
    std::printf(" Found volume '%s' (%lld GB)\n", name, (long long)(capacity / kGB));
    std::string upper = name;
    // Upper case makes the match independent of how the volume's name is written. The cast matters
    // because toupper is undefined for negative char values.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (upper == "ARCHIVE") {
      archive = capacity;
      break;
    }
  }

  // All three figures are rounded down before comparing. A volume of 70000000000 bytes counts as
  // 65 GB and meets the default, while one byte less than 65 GB counts as 64 and fails.
  bool const cpuOk = hz / 1000000 >= requiredCPU;
  bool const ramOk = memory / kMB >= requiredRAM;
  bool const diskOk = archive / kGB >= requiredDisk;
  bool const pass = cpuOk && ramOk && diskOk;
  std::printf("System CPU = %lld MHz (%s)\n", (long long)(hz / 1000000), cpuOk ? "OK" : "Fail");
  std::printf("System RAM = %lld MB (%s)\n", (long long)(memory / kMB), ramOk ? "OK" : "Fail");
  std::printf("Archive size = %lld GB (%s)\n", (long long)(archive / kGB), diskOk ? "OK" : "Fail");
  std::printf("MORVU %s hardware requirements\n", pass ? "meets" : "fails to meet");
  std::printf("%s\n", pass ? "OK to install software" : "Can't install software!");
  std::fflush(stdout);

  app->Send(pass ? 1 : 0);
  // After a failure this returns once the queue and the remote's thread have been set up; after a
  // pass, when the application stops this thread.
  acquire_sem(quitInstallerRequested);
  if (pass) {
    std::printf("Checker exiting\n");
    return B_OK;
  }
  checkReturnCode = 1;
  Tools_ShowLines(" v3.40 REQUIRES ", "HARDWARE UPDATES");
  Tools_WaitForKey(true);

  std::vector<std::string> lines;
  if (!cpuOk) lines.emplace_back("MIN CPU: 800 MHz");
  if (!ramOk) lines.emplace_back("MIN RAM: 384 MB ");
  if (!diskOk) lines.emplace_back("MIN ARCHIVE:70GB");
  lines.emplace_back("SW NOT INSTALLED");
  // At least one check failed, so there are two to four lines. With only the processor too slow,
  // used is 2 and one screen shows everything. With memory and disk both short it is 3, and the
  // padding to four gives the second screen an empty lower line.
  size_t const used = lines.size();
  lines.resize(4);
  Tools_ShowLines(lines[0].c_str(), lines[1].c_str());
  Tools_WaitForKey(true);
  if (used > 2) {
    Tools_ShowLines(lines[2].c_str(), lines[3].c_str());
    Tools_WaitForKey(true);
  }
  app->Send(2);
  // StopThreads releases this, so the thread ends before the folders are emptied.
  acquire_sem(quitInstallerRequested);
  std::printf("Checker exiting\n");
  return B_OK;
}

}  // namespace

int main(int argc, char** argv) { return Tools_Main<MorvuCheck>(argc, argv, "MorvuCheck", kUsage); }
