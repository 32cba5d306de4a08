// A machine root with a mount point, an FTP server's folder and the
// programs remfold_mount and remfold_server of the build. Mounts go through
// the kernel's FUSE (/dev/fuse); a test without it says so and is skipped.
// Every mount is taken down in the teardown, also after a failure, and the
// server the tool started is ended.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "MorvuTestPaths.h"
#include "platform/exec/CommandRunner.h"
#include "platform/kernel/PortExport.h"
#include "platform/storage/HostPaths.h"
#include "remfold/MountCommandLine.h"
#include "tests/support/MountDaemons.h"
#include "tests/support/TempMachineRoot.h"
#include "tests/support/FtpTestServer.h"
#include "tests/support/VsftpdTestServer.h"
#include "remfold/ftp/tests/ServedFiles.h"
#include "tests/support/Bytes.h"

namespace mounttest {

namespace fs = std::filesystem;

using testsupport::ReadAll;

using remfoldtest::Pattern;
using remfoldtest::WriteAll;

inline bool Mounted(const std::string& path) {
  std::ifstream in("/proc/self/mounts");
  std::string device, point, rest;
  while (in >> device >> point && std::getline(in, rest))
    if (point == path) return true;
  return false;
}

// What a timed-out mount printed, kept in the test's output.
inline void LogTimedOutMount(platform::RunResult const& r) {
  std::fprintf(stderr, "remfold_mount timed out, trying once more; it printed:\n%s\n",
               r.errors.c_str());
}

class MountFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    if (access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "/dev/fuse is missing or not usable here: no FUSE mounts can be made";
    ASSERT_TRUE(machine.Make("remfold-mount"));
    runtime = machine.Path("run");
    fs::create_directories(runtime);
    served = fs::path(machine.temp) / "served";
    fs::create_directories(served);
    platform::kernel::SetRuntimeFolder(runtime);
  }

  void TearDown() override {
    for (const std::string& point : points) Unmount(point);
    // The volumes' processes write into the root until they end.
    EndMountProcesses(machine.root);
    platform::kernel::SetRuntimeFolder("");
    machine.Remove();
  }

  // A mount point of the machine ("/mnt/NAME") and its host folder.
  std::string MountPoint(const std::string& name) {
    std::string const host = platform::HostPaths::Map("/mnt/" + name);
    fs::create_directories(host);
    points.push_back(host);
    return host;
  }

  platform::RunResult Run(platform::Command command) {
    platform::RunOptions o;
    o.environment = {{"MORVU_RUNTIME_DIR", runtime}, {"MORVU_BOOT", machine.root}};
    o.output = platform::RunOptions::Output::Capture;
    o.errors = platform::RunOptions::Output::Capture;
    o.timeoutMicros = 120000000;
    return platform::CommandRunner::Run(command, o);
  }

  // The recorder's mount command for the FTP server at port.
  platform::RunResult MountTool(const std::string& name, int port, const std::string& user,
                                const std::string& password, const std::string& extra = "") {
    MountPoint(name);
    platform::Command command =
        remfold::MountCommand(MORVU_BINARY_DIR "/app/remfold_mount", "/mnt/" + name, "127.0.0.1",
                              user, password, "studio");
    command.Arg("port=" + std::to_string(port) + extra);
    platform::RunResult result = Run(command);
    if (result.outcome == platform::RunResult::Outcome::TimedOut) {
      // A mount that starts the server has once hung past the time-out in a
      // full parallel run (the cause is not found yet): it is said, the
      // volume's processes are ended and the mount is tried once more.
      LogTimedOutMount(result);
      for (const std::string& point : points) Unmount(point);
      EndMountProcesses(machine.root);
      result = Run(command);
    }
    return result;
  }

  // A shell line run on the host; its standard output, or "" with *ok false.
  std::string Shell(const std::string& line, bool* ok = nullptr) {
    platform::Command command("/bin/sh");
    command.Arg("-c").Arg(line);
    platform::RunResult const r = Run(command);
    if (ok != nullptr) *ok = r.Succeeded();
    if (ok == nullptr) {
      EXPECT_TRUE(r.Succeeded()) << line << "\n" << r.errors;
    }
    return r.output;
  }

  void Unmount(const std::string& host) {
    if (!Mounted(host)) return;
    platform::Command command("/usr/bin/fusermount3");
    command.Arg("-u").Arg(host);
    if (!Run(command).Succeeded() && Mounted(host)) {
      platform::Command lazy("/bin/umount");
      lazy.Arg("-l").Arg(host);
      Run(lazy);
    }
  }

  // The pid of the running remfold_server, or -1.
  pid_t ServerPid() {
    port_id const port = find_port("REMFOLD");
    port_info info;
    if (port < 0 || get_port_info(port, &info) != B_OK) return -1;
    return pid_t(info.team);
  }

  testsupport::TempMachineRoot machine;
  std::string runtime;
  fs::path served;
  std::vector<std::string> points;
};

// With a vsftpd server to start (skipped where there is none). Its anonymous
// users see only folders open to everyone.
class VsftpdMountFixture : public MountFixture {
 protected:
  void SetUp() override {
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!testsupport::VsftpdTestServer::Available()) GTEST_SKIP() << "vsftpd is not installed";
    fs::permissions(machine.temp, fs::perms(0755));
  }

  testsupport::VsftpdTestServer ftp;
};

// With the test FTP server: Serve lays out what `served` holds, the server
// then serves it to "tester" with the test's password, and Mount mounts it
// as "studio".
class FtpMountFixture : public MountFixture {
 protected:
  explicit FtpMountFixture(const char* password) : password(password) {}
  void SetUp() override {
    MountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Serve();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ftp.Start(served.string(), "tester", password));
  }
  virtual void Serve() {}

  // The host folder of the mount point.
  std::string Mount(const std::string& extra = "") {
    platform::RunResult const mount = MountTool("studio", ftp.Port(), "tester", password, extra);
    EXPECT_EQ(mount.exitCode, 0) << mount.errors;
    return points.back();
  }

  std::string const password;
  testsupport::FtpTestServer ftp;
};

// The same with the volume mounted by the set-up, at `mnt`.
class MountedFtpFixture : public FtpMountFixture {
 protected:
  using FtpMountFixture::FtpMountFixture;
  void SetUp() override {
    FtpMountFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    mnt = Mount();
    ASSERT_FALSE(HasFailure()) << "the volume did not mount";
  }

  std::string mnt;
};

}  // namespace mounttest
