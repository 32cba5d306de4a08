// The web server application: reads its settings file of Server, Host,
// VRes and Realm lines, starts one listener per Server section, loads the
// request modules and follows their folder, and hands log lines to whoever
// registered for them.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/app/Application.h"
#include "platform/http/HttpListener.h"
#include "web/PWServer.h"
#include "web/VHost.h"

// Log messages: 55000 carries one line as "log string"; 55001 registers the
// BMessenger of "log messenger" as a receiver of them.
enum : uint32 { kPW_LOG_LINE = 55000, kPW_LOG_MESSENGER = 55001 };

// Formats one log line (at most 4095 characters) and posts it to the
// application as 55000; the length formatted.
int32 log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The settings file written when there is none.
extern const char* const kPW_DEFAULT_SETTINGS;

// The settings text with every Realm line's clear passwd value replaced by
// a crypt(3) hash of it (values that are hashes already stay); count: the
// values replaced.
std::string PW_HashClearPasswords(const std::string& text, int* count);

// Whether any receiver of log lines is registered: without one no line is
// formatted or posted.
bool PW_LogWanted();

// Reads a settings file, calling start for each server section with its
// port, hosts list (handed over) and maxcon.
void PW_ReadSettings(FILE* file, const std::function<void(int32, VHostsList*, int32)>& start);

class PWApp : public BApplication {
 public:
  PWApp();
  ~PWApp() override;

  void ReadyToRun() override;
  void MessageReceived(BMessage* message) override;
  bool QuitRequested() override;

  void StartServers();
  // 0 when the listener started, else -1 (the hosts list is destroyed).
  status_t StartServer(int32 port, VHostsList* hosts, int32 maxcon);
  status_t StopServer(int32 index);
  void StopAllServers();
  HTTPListener* ServerAt(int32 index) const;
  int32 CountServers() const { return int32(fServers.size()); }
  // 0, or 1 when no listener could start.
  int ExitStatus() const { return fExitStatus; }

 protected:
  // When no listener started: pellow has nothing to do and quits with
  // status 1 (each failure was told on the standard error).
  virtual void NothingListens();

  explicit PWApp(std::vector<std::string> args);

 private:
  struct Server {
    std::unique_ptr<PWServer> handler;
    std::unique_ptr<HTTPListener> listener;
    status_t status = B_NO_INIT;
  };
  std::vector<std::unique_ptr<Server>> fServers;
  std::vector<BMessenger> fLogMessengers;
  int fExitStatus = 0;
};
