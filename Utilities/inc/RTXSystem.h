// The runtime brought up and down in a fixed order around the application's
// own start-up and shut-down, and a few process-wide services: the system
// time, platform queries, whole-file loading and saving (the boards' firmware
// images), and the external commands that flush the disks, mount and unmount
// network shares, ping hosts and restart the desktop. All class-wide.
//
// External commands run through the platform's command runner: the program
// and its arguments as an argument vector, never a command interpreter, so
// whatever an argument holds it stays one argument. Each command is logged
// before it runs, a password shown as "********". A command returns the
// program's exit status as the signed byte it exited with, or -1 when the
// program could not be run (not found, refused, ended by a signal).
//
// Which program a command runs: the machine's own copy in its program folders
// ("/boot/home/config/bin", then "/boot/beos/bin"), else the host's
// equivalent where one exists that can touch nothing outside the machine
// root: "sync" and "ping" from the host's PATH, "fusermount3 -u" for an
// unmount (network volumes are user-space mounts inside the machine root),
// remfold_mount from the PATH. CIFS mounts have no host equivalent. The
// network-switch scripts and the network-stack installer would rewrite the
// network set-up: they run only inside the machine root and only when the
// setting MORVU_ALLOW_SYSTEM_SCRIPTS=1 is given.
#pragma once

#include <string>

#include <atomic>
#include <cstdint>

class RTXSystem {
 public:
  // Start-up, on the application thread, before any task exists: debug log
  // (and its reset), semaphores, events, queues, tasks, timers (the timer
  // task starts), serial ports, exceptions, then Startup(1, null).
  static void Init();
  // Shut-down, on the application thread: sets the shut-down flag, stops
  // every timer, suspends every task but the system task, logs "Stopped
  // everything.", runs Shutdown(), then quits serial ports, timers, tasks,
  // queues, events, semaphores and the debug log. The threads of tasks still
  // there end with the task service (their objects stay with their owners),
  // so afterwards no runtime thread is left; only plain output remains.
  static void Quit();

  // The application's own start-up and shut-down: the hooks the
  // application shell registers before Init (the runtime stands below it).
  // Without hooks they do nothing.
  static void Startup(int argc, char const** argv);
  static void Shutdown();
  typedef void (*StartupHook)(int argc, char const** argv);
  typedef void (*ShutdownHook)();
  static void ApplicationHooks(StartupHook startup, ShutdownHook shutdown);

  // 1 once Quit has begun.
  static int ShutdownFlag() { return shutdownFlag.load(std::memory_order_acquire); }

  // The platform's system time in microseconds since boot.
  static int64_t Time();
  // The period in ticks of a × b hertz, rounded: (291 + f / 2) / f. A
  // frequency of 0 or less has no period: 0.
  static int FreqToTicks(int a, int b);
  // 291 / (a × b), truncated; 0 for a product of 0 or less.
  static int TicksToFreq(int a, int b);
  static int BusyCount() { return 0; }
  // The value of an environment variable, or null.
  static char const* GetEnv(char const* name);
  // Accepts a run-time option and ignores it; 0.
  static int ParseOption(char const* option);
  // The text and a line feed on standard output.
  static int puts(char const* text);
  // The run-time options and what they do, on standard output.
  static void Help();

  static bool IsDOS() { return false; }
  // False: volume ids 10 and above are host volumes reached through host files.
  static bool IsEmbedded() { return false; }
  static bool IsFake() { return false; }
  // Logs "***OS Release = %s (%f)***" and answers whether the platform's
  // release number is at least 5.1. The second form reads a given release text.
  static bool IsZeta();
  static bool IsZeta(char const* release);

  // The folder of the program file as a system path (the drivers folder is
  // in it); "/boot/home/morvu" when the program lies outside the machine.
  static std::string ApplicationFolder();
  // Longest path LoadFile and SaveFile write back into the caller's name.
  static constexpr int kMaxPath = 83;
  // Whole-file load. A name not beginning with "/" is taken in the folder
  // that holds the application and the full path is written back into name
  // (a path longer than kMaxPath is refused as not found, name untouched).
  // On entry *size is the largest file accepted; a buffer of that size is
  // allocated (malloc; the caller frees it). 0 with *buffer and *size the
  // data read; 3 no memory, 23 not found (then null and 0), 18 read error.
  static int LoadFile(char* name, unsigned char** buffer, unsigned long* size);
  // Whole-file save (create or empty): the same path rule; 0 with *size the
  // bytes written, 23 when it cannot be opened, 19 when nothing was written.
  static int SaveFile(char* name, unsigned char* buffer, unsigned long* size);

  // ---- external commands ----
  static int SyncCommand();
  // Arguments: server address, client workgroup, server name, share, user
  // name, password, mount name (the mount point is "/boot/" + mount name; a
  // mount name that is not one plain folder name is refused with -1). The
  // password reaches the mount program through an inherited pipe whose
  // descriptor PASSWD_FD names, "-" standing in its place on the command
  // line, so the process list never shows it.
  static int NetCifsmountCommand(char* address, char* workgroup, char* serverName, char* share,
                                 char* user, char* password, char* mountName);
  static int NetFTPmountCommand(char* address, char* workgroup, char* serverName, char* share,
                                char* user, char* password, char* mountName);
  static int NetUnmountCommand(char const* mountName);
  // Asks the network volumes' file-system server to quit (remfold_quit_server,
  // found as remfold_mount is): 0 when it quit or none runs, 1 while it still
  // serves a volume.
  static int NetQuitServerCommand();
  // Logs "Restarting Desktop", starts Tracker, waits one second, starts
  // Deskbar; the second start's status (0 started, -1 not).
  static int RestartDesktopCommand();
  static int InstallBONECommand();
  // 0 "firstinstall", 1 "setnetserver", 2 "setbone", otherwise no script.
  static int SetNetCommand(int which);
  // Three echo requests; a host that is empty or looks like an option is
  // refused with -1.
  static int PingCommand(char const* host);

  // Called with the name of each start-up and shut-down step just before it
  // runs ("RTXDebug::Init", ..., "Startup"; "shutdownFlag", ...,
  // "RTXDebug::Quit"), so tests can follow the order. Null: none.
  typedef void (*StepObserver)(char const* step);
  static void ObserveSteps(StepObserver observer);
  // Tests: once a test's runtime has quit, the rest of the program runs as
  // before it started (the debug port waits for room again).
  static void ResetForTest() { shutdownFlag.store(0, std::memory_order_release); }

 private:
  static inline std::atomic<int32_t> shutdownFlag{0};
};

// RTXSystem::Time with C linkage.
extern "C" int64_t RTXSystem_Time();

// Memory queries and memory areas. All class-wide.
class RTXMemory {
 public:
  static constexpr unsigned long kPageSize = 4096;

  // (maximum pages - used pages) × 4096.
  static unsigned long AvailableMemory();
  // Maximum pages × 4096.
  static unsigned long MaximumMemory();
  static unsigned long InstalledMemory();

  // A named area at any address, physically contiguous and locked in memory,
  // readable and writable, of size rounded up to a multiple of 4096. The
  // area id (negative on failure) and *address.
  static long CreateArea(char const* name, void** address, unsigned long size);
  static int DeleteArea(long area);
};
