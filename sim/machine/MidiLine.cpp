// The MIDI in and out of the simulated machine: a line of the sync card's UART (port 6).
#include "sim/machine/MidiLine.h"

#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/serial/Terminal.h"

namespace sim {

MidiLine::~MidiLine() {
  if (running.exchange(false) && relay.joinable()) relay.join();
  if (far >= 0) ::close(far);
  if (host >= 0) ::close(host);
  // Only the link made here: a file put there by someone else stays.
  if (!link.empty()) {
    char target[256];
    ssize_t const n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0) ::unlink(link.c_str());
  }
}

std::unique_ptr<MidiLine> MidiLine::Link(std::string const& farEnd, std::string const& linkPath,
                                         std::string* why) {
  if (farEnd.empty()) return *why = "the sync card's MIDI port has no far end", nullptr;
  struct stat st {};
  // A stale link of an earlier run goes; anything else there is not ours.
  if (::lstat(linkPath.c_str(), &st) == 0) {
    if (!S_ISLNK(st.st_mode)) return *why = linkPath + " exists and is no link", nullptr;
    ::unlink(linkPath.c_str());
  }
  if (::symlink(farEnd.c_str(), linkPath.c_str()) != 0)
    return *why = "cannot link " + linkPath + ": " + std::strerror(errno), nullptr;
  std::unique_ptr<MidiLine> line(new MidiLine);
  line->link = linkPath;
  return line;
}

std::unique_ptr<MidiLine> MidiLine::Relay(std::string const& farEnd, std::string const& device,
                                          std::string* why) {
  std::unique_ptr<MidiLine> line(new MidiLine);
  line->far = farEnd.empty() ? -1 : platform::serial::OpenRawLine(farEnd);
  if (line->far < 0) return *why = "cannot open the sync card's MIDI port", nullptr;
  line->host = platform::serial::OpenRawLine(device);
  if (line->host < 0) return *why = "cannot open " + device + ": " + std::strerror(errno), nullptr;
  line->running = true;
  line->relay = std::thread([l = line.get()] { l->Run(); });
  return line;
}

void MidiLine::Run() {
  unsigned char buffer[256];
  while (running.load()) {
    pollfd p[2] = {{far, POLLIN, 0}, {host, POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    bool moved = false;
    for (int i = 0; i < 2; ++i) {
      if ((p[i].revents & POLLIN) == 0) continue;
      ssize_t const n = ::read(p[i].fd, buffer, sizeof buffer);
      if (n <= 0) continue;
      moved = true;
      // A side that cannot take the bytes now loses them, as a MIDI wire does.
      [[maybe_unused]] ssize_t const w = ::write(p[1 - i].fd, buffer, static_cast<size_t>(n));
    }
    // A side that hung up reports itself at once: wait for it to come back.
    if (!moved) ::usleep(20000);
  }
}

}  // namespace sim
