// link_hub PATH PATH [PATH...]: joins the machine-link lines of two to eight
// recorders as the link's shared line does: every byte read from one end
// goes to all the others. Each PATH is a recorder's run/link0; an end that
// goes (its recorder quits or is killed) is opened again when it comes back.
// Prints "link_hub: ready" once started; SIGTERM or SIGINT end it.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t M_stop = 0;

void OnSignal(int) { M_stop = 1; }

int OpenRaw(std::string const& path) {
  int const fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
  return fd;
}

struct End {
  std::string path;
  int fd = -1;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 9) {
    std::fprintf(stderr, "usage: link_hub PATH PATH [PATH...] (2 to 8 recorders' run/link0)\n");
    return 2;
  }
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
  std::signal(SIGPIPE, SIG_IGN);
  std::vector<End> ends;
  for (int i = 1; i < argc; ++i) ends.push_back({argv[i], -1});
  std::printf("link_hub: ready\n");
  std::fflush(stdout);
  unsigned char buffer[256];
  while (M_stop == 0) {
    std::vector<pollfd> polls;
    std::vector<size_t> which;
    for (size_t i = 0; i < ends.size(); ++i) {
      if (ends[i].fd < 0) ends[i].fd = OpenRaw(ends[i].path);
      if (ends[i].fd < 0) continue;
      polls.push_back({ends[i].fd, POLLIN, 0});
      which.push_back(i);
    }
    if (polls.empty() || ::poll(polls.data(), polls.size(), 50) <= 0) {
      if (polls.empty()) ::usleep(50000);
      continue;
    }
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
      // What an end cannot take now is lost to it, as on a line.
      for (End& to : ends)
        if (&to != &from && to.fd >= 0 && ::write(to.fd, buffer, static_cast<size_t>(n)) < 0) {
        }
    }
  }
  for (End& e : ends)
    if (e.fd >= 0) ::close(e.fd);
  return 0;
}
