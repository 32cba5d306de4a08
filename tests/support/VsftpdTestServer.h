// A real vsftpd on 127.0.0.1 at a free port, serving a folder of the test's
// to anonymous logins with write access, for the life of the object. The
// configuration is written by the test; the server runs as the user who
// starts it (no chroot, no privileges needed), in the foreground.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "platform/exec/CommandRunner.h"
#include "tests/support/FreePort.h"

namespace testsupport {

class VsftpdTestServer {
 public:
  static bool Available() { return access(kProgram, X_OK) == 0; }

  // Serves root; false when vsftpd is missing or does not come up within
  // ten seconds. A server started again takes its earlier port when given it.
  bool Start(std::string const& root, int samePort = 0) {
    if (!Available()) return false;
    std::string const folder = root + ".vsftpd";
    std::filesystem::create_directories(folder + "/empty");
    port = samePort > 0 ? samePort : FreeLoopbackPort();
    if (port <= 0) return false;
    std::string const conf = folder + "/vsftpd.conf";
    logFile = folder + "/log";
    {
      std::ofstream out(conf);
      out << "listen=YES\nlisten_address=127.0.0.1\nlisten_port=" << port
          << "\nbackground=NO\nrun_as_launching_user=YES\nseccomp_sandbox=NO\n"
             "anonymous_enable=YES\nlocal_enable=NO\nno_anon_password=YES\n"
             "anon_root="
          << root
          << "\nwrite_enable=YES\nanon_upload_enable=YES\nanon_mkdir_write_enable=YES\n"
             "anon_other_write_enable=YES\nanon_umask=022\n"
             "secure_chroot_dir="
          << folder
          << "/empty\npasv_enable=YES\nport_enable=YES\nconnect_from_port_20=NO\n"
             "pasv_address=127.0.0.1\nxferlog_enable=YES\nxferlog_std_format=NO\n"
             "log_ftp_protocol=YES\nvsftpd_log_file="
          << folder << "/log\nuse_localtime=NO\n";
      if (maxRate > 0) out << "anon_max_rate=" << maxRate << "\n";
    }
    platform::Command command(kProgram);
    command.Arg(conf);
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Null;
    options.errors = platform::RunOptions::Output::Null;
    child = platform::CommandRunner::Start(command, options);
    if (child == nullptr) return false;
    // Readiness, not timing: it is up once it greets.
    for (int i = 0; i < 1000; ++i) {
      if (Greets()) return true;
      timespec pause = {0, 10 * 1000 * 1000};
      nanosleep(&pause, nullptr);
    }
    return false;
  }

  // Bytes a second a transfer may take (0: no limit); set before Start.
  int maxRate = 0;

  int Port() const { return port; }
  // Every connection, command and reply so far.
  std::string Log() const {
    std::ifstream in(logFile);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Ends the server at once, as a crash would.
  void Kill() { child.reset(); }

 private:
  static constexpr char kProgram[] = "/usr/sbin/vsftpd";

  bool Greets() const {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    // A server that takes the connection and never greets fails this look,
    // not the test run: the connect and the read end within two seconds.
    timeval bound = {2, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof bound);
    bool ok = false;
    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      char reply[4] = {};
      ok = recv(s, reply, 3, MSG_WAITALL) == 3 && std::string(reply, 3) == "220";
    }
    close(s);
    return ok;
  }

  std::unique_ptr<platform::ChildProcess> child;  // ended with the object
  int port = 0;
  std::string logFile;
};

}  // namespace testsupport
