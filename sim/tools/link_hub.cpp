// link_hub PATH PATH [PATH...]: joins the machine-link lines of two to eight
// recorders as the link's shared line does: every byte read from one end
// goes to all the others. Each PATH is a recorder's run/link0 (reached on
// the socket beside it, run/link0.sock, where there is one); an end that
// goes (its recorder quits or is killed) is opened again when it comes back.
// The link's wiring carries the master's frames and the slaves' answers on
// pairs of their own, so a command never collides with an answer; the hub
// has one line for all, so while one end is inside a frame ([unit][command]
// [length]..., length + 2 bytes) what the others send waits until the frame
// is whole (or its end has gone silent), and two ends sending at once never
// mix their bytes. One end's bytes go on as they come.
// Prints "link_hub: ready" once started; SIGTERM or SIGINT end it.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/ProgramOptions.h"
#include "platform/serial/Terminal.h"

namespace {

volatile std::sig_atomic_t M_stop = 0;

void OnSignal(int) { M_stop = 1; }

// The socket a recorder keeps beside its run/link0 (-1 when it has none):
// what is written to it is there for the recorder at once, where a
// pseudo-terminal's bytes wait for a kernel worker that a loaded host holds
// back for longer than a recorder's byte wait.
int ConnectWire(std::string const& path) {
  sockaddr_un address{};
  std::string const wire = path + ".sock";
  if (wire.size() >= sizeof address.sun_path) return -1;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, wire.c_str(), wire.size() + 1);
  int const fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) return fd;
  ::close(fd);
  return -1;
}

int OpenRaw(std::string const& path) {
  int const wired = ConnectWire(path);
  if (wired >= 0) return wired;
  return platform::serial::OpenRawLine(path);
}

struct End {
  std::string path;
  int fd = -1;
  std::vector<unsigned char> queued;  // read, not yet passed on
  std::chrono::steady_clock::time_point last;
};

// The longest length byte of a frame; anything else starts no frame.
constexpr unsigned kMaxLength = 126;
// The silence that ends a frame cut short.
constexpr auto kCutAfter = std::chrono::milliseconds(20);

// The end whose frame is on the line, and where that frame stands.
struct Talker {
  int end = -1;
  unsigned char header[3] = {};
  int have = 0;  // header bytes seen
  int need = 0;  // bytes still to come after the header

  // Takes one byte passed on; true when it closed a frame.
  bool Take(unsigned char b) {
    if (have < 3) {
      header[have++] = b;
      if (have < 3) return false;
      if (header[2] == 0 || header[2] > kMaxLength) {
        // No frame starts at the first byte: look again from the second.
        header[0] = header[1];
        header[1] = header[2];
        have = 2;
        return false;
      }
      need = header[2] + 2 - 3;
    } else {
      --need;
    }
    if (need > 0) return false;
    have = 0;
    return true;
  }
};

void Pass(std::vector<End>& ends, size_t from, unsigned char const* bytes, size_t n) {
  // What an end cannot take now is lost to it, as on a line.
  for (size_t i = 0; i < ends.size(); ++i)
    if (i != from && ends[i].fd >= 0 && ::write(ends[i].fd, bytes, n) < 0) {
    }
}

// Passes on what may go now: the talker's bytes to the end of its frame,
// then the next end's, in turn.
void Drain(std::vector<End>& ends, Talker& t) {
  for (size_t turns = 0; turns <= ends.size(); ++turns) {
    if (t.end < 0) {
      for (size_t i = 0; i < ends.size() && t.end < 0; ++i)
        if (!ends[i].queued.empty()) t = Talker{static_cast<int>(i)};
      if (t.end < 0) return;
    }
    End& e = ends[static_cast<size_t>(t.end)];
    size_t n = 0;
    bool closed = false;
    while (n < e.queued.size() && !closed) closed = t.Take(e.queued[n++]);
    Pass(ends, static_cast<size_t>(t.end), e.queued.data(), n);
    e.queued.erase(e.queued.begin(), e.queued.begin() + static_cast<long>(n));
    if (!closed) return;
    t = Talker{};
  }
}

}  // namespace

constexpr char const* kUsage =
    "Usage: link_hub PATH PATH [PATH...]\n"
    "       link_hub --help\n"
    "\n"
    "Joins the machine-link lines of 2 to 8 recorders (each PATH a recorder's\n"
    "run/link0) as the link's shared line does. Prints \"link_hub: ready\";\n"
    "SIGTERM or SIGINT end it.\n";

int main(int argc, char** argv) {
  int const usage = platform::CheckProgramOptions(argc, argv, "link_hub", kUsage);
  if (usage >= 0) return usage;
  if (argc < 3 || argc > 9) {
    std::fputs(kUsage, stderr);
    return platform::kExitUsage;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<End> ends;
  for (int i = 1; i < argc; ++i) {
    ends.emplace_back();
    ends.back().path = argv[i];
  }
  std::printf("link_hub: ready\n");
  std::fflush(stdout);
  unsigned char buffer[256];
  Talker talker;
  while (M_stop == 0) {
    std::vector<pollfd> polls;
    std::vector<size_t> which;
    for (size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0) ends[i].fd = OpenRaw(ends[i].path);
      if (ends[i].fd < 0) continue;
      polls.push_back({ends[i].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (polls.empty()) {
      ::usleep(50000);
      continue;
    }
    int const ready = ::poll(polls.data(), polls.size(), 5);
    // A talker gone silent inside its frame gives the line up.
    if (talker.end >= 0 &&
        std::chrono::steady_clock::now() - ends[static_cast<size_t>(talker.end)].last >=
            kCutAfter &&
        ends[static_cast<size_t>(talker.end)].queued.empty())
      talker = Talker{};
    Drain(ends, talker);
    if (ready <= 0) continue;
    for (size_t k = 0; k < polls.size(); ++k) {
      End& from = ends[which[k]];
      if ((polls[k].revents & POLLIN) == 0) {
        if ((polls[k].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
          ::close(from.fd);
          from.fd = -1;
        }
        continue;
      }
      ssize_t const n = ::read(from.fd, buffer, sizeof buffer);
      if (n <= 0) {
        if (n == 0 || errno != EAGAIN) {
          ::close(from.fd);
          from.fd = -1;
        }
        continue;
      }
      from.queued.insert(from.queued.end(), buffer, buffer + n);
      from.last = std::chrono::steady_clock::now();
    }
    Drain(ends, talker);
  }
  for (End& e : ends)
    if (e.fd >= 0) ::close(e.fd);
  return 0;
}
