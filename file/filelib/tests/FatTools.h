// The real FAT tools (dosfstools, mtools) run on image files, with a clean
// environment so that no user configuration changes what they do. Names
// beyond ASCII need a UTF-8 locale.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/exec/CommandRunner.h"

namespace fattools {

inline platform::RunResult Tool(
    std::string const& program, std::vector<std::string> const& args, char const* locale = "C",
    std::vector<std::pair<std::string, std::string>> const& extraEnvironment = {}) {
  platform::RunOptions options;
  options.output = platform::RunOptions::Output::Capture;
  options.errors = platform::RunOptions::Output::Capture;
  options.environment = {{"LC_ALL", locale}, {"MTOOLSRC", "/dev/null"}, {"HOME", "/nonexistent"}};
  options.environment.insert(options.environment.end(), extraEnvironment.begin(),
                             extraEnvironment.end());
  options.timeoutMicros = 60'000'000;
  return platform::CommandRunner::Run(platform::Command(program).Args(args), options);
}

// Copies the bytes of an image from an offset on into a new sparse file,
// only where the image holds data (fsck.fat takes no partition offset).
inline bool ExtractFrom(std::string const& image, unsigned long long offset,
                        std::string const& out) {
  int const in = ::open(image.c_str(), O_RDONLY);
  int const to = ::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  if (in < 0 || to < 0) {
    if (in >= 0) ::close(in);
    if (to >= 0) ::close(to);
    return false;
  }
  off_t const end = ::lseek(in, 0, SEEK_END);
  bool ok = ::ftruncate(to, end - static_cast<off_t>(offset)) == 0;
  std::vector<char> buffer(1 << 20);
  off_t pos = static_cast<off_t>(offset);
  while (ok && pos < end) {
    off_t const data = ::lseek(in, pos, SEEK_DATA);
    if (data < 0) break;
    off_t const hole = ::lseek(in, data, SEEK_HOLE);
    for (off_t at = data; at < hole;) {
      size_t const n =
          static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buffer.size())));
      ssize_t const got = ::pread(in, buffer.data(), n, at);
      if (got <= 0 || ::pwrite(to, buffer.data(), static_cast<size_t>(got),
                               at - static_cast<off_t>(offset)) != got) {
        ok = false;
        break;
      }
      at += got;
    }
    pos = hole;
  }
  ::close(in);
  ::close(to);
  return ok;
}

}  // namespace fattools
