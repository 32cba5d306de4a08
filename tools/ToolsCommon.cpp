// What MorvuCheck and MorvuReset share: the two lines on show.
#include "tools/ToolsCommon.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/app/Message.h"
#include "platform/app/Roster.h"
#include "platform/kernel/Files.h"
#include "platform/storage/Entry.h"
#include "platform/storage/File.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "tools/RemoteBus.h"

// Connects a tool's working thread with the user: text goes out through a pair of lines under a
// mutex, and keys from the remote, the window and standard input come back through one port that
// Tools_WaitForKey reads. The three ids are -1 until a tool creates them, which it must do before
// starting the threads that use them. ToolsApplication carries the worker's requests to the
// application's own thread, where the workers can be stopped and the ids deleted. The recorder's
// settings are updated here too, apart from all this.
port_id keyQueue = -1;
sem_id quitUIRequested = -1;
sem_id quitInstallerRequested = -1;

namespace {
std::mutex linesLock;
ToolsLines lines{};  // guarded by linesLock
}  // namespace

void Tools_ShowLines(const char* line1, const char* line2) {
  ToolsLines shown{};
  // The pair is formatted before the lock is taken, so readers wait only for a copy. Neither
  // argument may be null.
  std::snprintf(shown.line1, sizeof shown.line1, "%s", line1);
  std::snprintf(shown.line2, sizeof shown.line2, "%s", line2);
  {
    std::lock_guard<std::mutex> guard(linesLock);
    lines = shown;
  }
  std::printf("\n%s\n%s\n\n", shown.line1, shown.line2);
  std::fflush(stdout);
}

ToolsLines Tools_Lines() {
  std::lock_guard<std::mutex> guard(linesLock);
  return lines;
}

status_t Tools_UserInterface(void*) {
  std::printf("UserInterface running\n");
  std::fflush(stdout);
  RB_Init();
  for (;;) {
    ToolsLines const shown = Tools_Lines();
    // An empty first line means that nothing is on show yet, and the remote's display is left
    // alone. Otherwise the pair is sent again at every pass, changed or not.
    if (shown.line1[0] != '\0') RB_ShowMessage(shown.line1, shown.line2);
    char const key = RB_GetKeypress();
    if (key != 0) write_port(keyQueue, int32(key), nullptr, 0);
    // The wait is also the loop's pause of 20 ms. Only B_OK ends the loop, so the semaphore must
    // outlive this thread.
    if (acquire_sem_etc(quitUIRequested, 1, B_RELATIVE_TIMEOUT, 20000) == B_OK) break;
  }
  RB_Quit();
  std::printf("UserInterface exiting\n");
  std::fflush(stdout);
  return B_OK;
}

void Tools_StartKeyboard() {
  // The thread keeps its own copy of the id. It is detached because a read of standard input may
  // block for good; after StopThreads has deleted the port, the next key makes write_port fail and
  // ends it.
  port_id const queue = keyQueue;
  std::thread([queue] {
    unsigned char byte;
    while (platform::files::Read(platform::files::StandardInput(), &byte, 1) == 1) {
      // A terminal's Enter may come as a carriage return.
      int32 const key = byte == '\r' ? '\n' : byte;
      if (write_port(queue, key, nullptr, 0) != B_OK) return;
    }
  }).detach();
}

bool Tools_WaitForKey(bool enterEnds, bigtime_t timeout) {
  // The end is fixed once, so ignored keys do not lengthen the wait.
  bigtime_t const end = system_time() + timeout;
  for (;;) {
    bigtime_t const left = end - system_time();
    if (left <= 0) return false;
    int32 code = 0;
    ssize_t const rc = read_port_etc(keyQueue, &code, nullptr, 0, B_RELATIVE_TIMEOUT, left);
    if (rc == B_TIMED_OUT) return false;
    if (rc < 0) {
      // A port that does not exist cannot deliver a key later, so the wait ends at once. After
      // other errors it goes on with the time left.
      if (rc == B_BAD_PORT_ID) return false;
      continue;
    }
    if (enterEnds && code == '\n') return true;
  }
}

bool Tools_TerminateMorvuLaunch() {
  const char* const launcher = "/boot/home/morvu/MorvuLaunch";
  if (!be_roster->IsRunning(launcher)) return false;
  team_id const team = be_roster->TeamFor(launcher);
  return team >= 0 && kill_team(team) == B_OK;
}

void Tools_StopThread(thread_id thread, sem_id release) {
  if (thread < 0) return;
  // The release lets the thread pass the semaphore it ends on, and wait_for_thread sets a
  // suspended thread running again. A thread must not stop itself this way: it would wait for its
  // own end.
  suspend_thread(thread);
  release_sem(release);
  status_t ignored;
  wait_for_thread(thread, &ignored);
}

void ToolsApplication::MessageReceived(BMessage* message) {
  int32 which = -1;
  if (message->what != kToolsData || message->FindInt32("which", &which) != B_OK) {
    BApplication::MessageReceived(message);
    return;
  }
  ToolsMessage(which);
}

// Posting moves the work to the application's thread. A worker calling ToolsMessage directly would
// end up waiting for itself in StopThreads.
void ToolsApplication::Send(int32 which) {
  BMessage m(kToolsData);
  m.AddInt32("which", which);
  PostMessage(&m);
}

void ToolsApplication::StopThreads() {
  // Both threads have ended before the ids they use are deleted.
  Tools_StopThread(installer, quitInstallerRequested);
  Tools_StopThread(ui, quitUIRequested);
  delete_sem(quitInstallerRequested);
  delete_sem(quitUIRequested);
  delete_port(keyQueue);
}

status_t Tools_MarkRecorderSettings(int64 lastUsed, int32 useCount, const char* userString) {
  constexpr uint32 kPrefsCode = 0x70726566;  // 'pref'
  BPath folder;
  status_t rc = find_directory(B_COMMON_SETTINGS_DIRECTORY, &folder, true);
  if (rc != B_OK) return rc;
  BPath path(folder.Path(), "Morvu24_prefs");
  BPath temporary(folder.Path(), "Morvu24_prefs.tmp");
  BMessage prefs(kPrefsCode);
  {
    BFile in(path.Path(), B_READ_ONLY);
    // A damaged file is kept aside, as the recorder keeps it, and the
    // settings start anew: the recorder writes its defaults around these
    // keys at its next start.
    if (in.InitCheck() == B_OK && prefs.Unflatten(&in) != B_OK) {
      // A failed Unflatten may have filled in part of the fields, so the message is replaced
      // whole.
      prefs = BMessage(kPrefsCode);
      BEntry damaged(path.Path());
      damaged.Rename("Morvu24_prefs.damaged", true);
    }
  }
  // Unflatten also takes over the code stored in the file, so it is set again.
  prefs.what = kPrefsCode;
  auto setInt64 = [&](const char* name, int64 v) {
    return prefs.HasInt64(name) ? prefs.ReplaceInt64(name, v) : prefs.AddInt64(name, v);
  };
  auto setInt32 = [&](const char* name, int32 v) {
    return prefs.HasInt32(name) ? prefs.ReplaceInt32(name, v) : prefs.AddInt32(name, v);
  };
  for (const char* name : {"last_used", "use_count", "user_string"}) {
    // A field keeps one type: with "last_used" stored as an int32, HasInt64 would be false and
    // AddInt64 would fail. Such a field is removed first.
    uint32 type = 0;
    if (prefs.GetInfo(name, &type) == B_OK &&
        type != (std::strcmp(name, "last_used") == 0   ? B_INT64_TYPE
                 : std::strcmp(name, "use_count") == 0 ? B_INT32_TYPE
                                                       : B_STRING_TYPE))
      prefs.RemoveName(name);
  }
  if ((rc = setInt64("last_used", lastUsed)) != B_OK) return rc;
  if ((rc = setInt32("use_count", useCount)) != B_OK) return rc;
  rc = prefs.HasString("user_string") ? prefs.ReplaceString("user_string", userString)
                                      : prefs.AddString("user_string", userString);
  if (rc != B_OK) return rc;
  {
    // The block closes the file before the rename. An error up to here leaves the old settings
    // file untouched, and Sync comes first so that the new name does not stand for data not yet
    // written.
    BFile out(temporary.Path(), B_WRITE_ONLY | B_CREATE_FILE | B_ERASE_FILE);
    if ((rc = out.InitCheck()) != B_OK) return rc;
    if ((rc = prefs.Flatten(&out)) != B_OK) return rc;
    if ((rc = out.Sync()) != B_OK) return rc;
  }
  BEntry entry(temporary.Path());
  return entry.Rename(path.Path(), true);
}
