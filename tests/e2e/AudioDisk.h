// The machine's audio disk image read with outside tools: mtools for the
// volume in the image's first partition, soxi and libsndfile for the wave
// files copied out of it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/FsckFat.h"

extern char** environ;

namespace e2e {

struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs a program with an argument vector (no shell), its output collected.
inline ToolResult RunTool(std::vector<std::string> args) {
  ToolResult r;
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return r;
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.emplace_back("MTOOLS_SKIP_CHECK=1");
  env.emplace_back("MTOOLS_NO_VFAT=0");
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, out[1], 2);
  pid_t pid = -1;
  int const spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned == 0) {
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;)
      r.out.append(buf, static_cast<size_t>(n));
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  return r;
}

// "IMAGE@@OFFSET" of the first partition (the whole image without a table),
// as mtools takes it.
inline std::string MtoolsImage(std::string const& image) {
  std::ifstream in(image, std::ios::binary);
  unsigned char mbr[512] = {};
  in.read(reinterpret_cast<char*>(mbr), sizeof mbr);
  uint64_t offset = 0;
  if (in && mbr[510] == 0x55 && mbr[511] == 0xAA && mbr[0x1C2] != 0) {
    uint32_t const lba = static_cast<uint32_t>(mbr[0x1C6]) | mbr[0x1C7] << 8 | mbr[0x1C8] << 16 |
                         static_cast<uint32_t>(mbr[0x1C9]) << 24;
    offset = static_cast<uint64_t>(lba) * 512;
  }
  return image + "@@" + std::to_string(offset);
}

// Every file and folder of the volume, one "/PATH" a line (mdir -/ -b).
inline ToolResult ListVolume(std::string const& image) {
  return RunTool({"mdir", "-/", "-b", "-i", MtoolsImage(image), "::/"});
}

// What fsck.fat finds wrong on the volume of the image, less what the audio
// volume's format makes it say (tests/support/FsckFat.h); empty when sound.
inline std::vector<std::string> FsckFindings(std::string const& image) {
  std::string const part = image + ".fsck";
  if (!fsckfat::CopyPartition(image, part)) {
    int const err = errno;
    ::unlink(part.c_str());
    return {err == 0 ? "<no partition in " + image + ">"
                     : "<cannot copy the partition of " + image + ": " + std::strerror(err) + ">"};
  }
  ToolResult const r = RunTool({"fsck.fat", "-n", part});
  std::vector<std::string> found = fsckfat::Findings(r.out, fsckfat::ReadGeometry(part));
  ::unlink(part.c_str());
  return found;
}

inline std::vector<std::string> Lines(std::string const& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

}  // namespace e2e
