#include "app/DesktopWindowConsole.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "platform/app/Message.h"
#include "platform/gui/GuiDefs.h"

HeadlessConsole::HeadlessConsole(int input, FILE* output)
    : input(input), out(output), dispatcher(&HeadlessConsole::ToLcdCopy, this), lcd(output) {}

HeadlessConsole::~HeadlessConsole() { Stop(); }

void HeadlessConsole::ToLcdCopy(BMessage* msg, void*) { M_EmulateKP4Key(msg); }

void HeadlessConsole::SendKey(int32_t key) {
  for (uint32 what : {uint32(B_KEY_DOWN), uint32(B_KEY_UP)}) {
    BMessage msg(what);
    msg.AddInt32("key", key);
    if (!dispatcher.Dispatch(&msg)) M_EmulateKP4Key(&msg);
  }
}

void HeadlessConsole::Feed(char const* bytes, size_t n) {
  std::vector<int32_t> got;
  for (size_t i = 0; i < n; i++) keys.Feed(static_cast<unsigned char>(bytes[i]), got);
  for (int32_t key : got) SendKey(key);
  fedSincePulse = true;
}

void HeadlessConsole::Pulse() {
  if (!fedSincePulse && keys.Pending()) {
    std::vector<int32_t> got;
    keys.Flush(got);
    for (int32_t key : got) SendKey(key);
  }
  fedSincePulse = false;
  dispatcher.Pulse();
  lcd.Poll();
}

bool HeadlessConsole::Start() {
  if (thread.joinable()) return true;
  if (pipe2(stopPipe, O_CLOEXEC) != 0) return false;
  if (input >= 0 && isatty(input) && tcgetattr(input, &savedTerminal) == 0) {
    termios raw = savedTerminal;
    // Character at a time, no echo; ISIG stays, so Ctrl-C still interrupts.
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalChanged = tcsetattr(input, TCSANOW, &raw) == 0;
  }
  try {
    thread = std::thread([this] { Run(); });
  } catch (...) {
    Stop();
    return false;
  }
  return true;
}

void HeadlessConsole::Stop() {
  if (thread.joinable()) {
    char const c = 'q';
    while (write(stopPipe[1], &c, 1) < 0 && errno == EINTR) {
    }
    thread.join();
  }
  for (int& fd : stopPipe) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  if (terminalChanged) {
    tcsetattr(input, TCSANOW, &savedTerminal);
    terminalChanged = false;
  }
}

void HeadlessConsole::Run() {
  using Clock = std::chrono::steady_clock;
  auto nextPulse = Clock::now();
  int in = input;
  for (;;) {
    auto const now = Clock::now();
    if (now >= nextPulse) {
      Pulse();
      nextPulse = now + std::chrono::milliseconds(kPulseMs);
    }
    // Rounded up: a wait cut to 0 ms would spin through the last
    // millisecond before every pulse.
    int const wait = static_cast<int>(
        std::chrono::ceil<std::chrono::milliseconds>(nextPulse - Clock::now()).count());
    pollfd fds[2] = {{stopPipe[0], POLLIN, 0}, {in, POLLIN, 0}};
    int const n = poll(fds, in >= 0 ? 2 : 1, wait < 0 ? 0 : wait);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    if (fds[0].revents != 0) break;
    if (in >= 0 && fds[1].revents != 0) {
      char buffer[256];
      ssize_t const got = read(in, buffer, sizeof buffer);
      if (got > 0)
        Feed(buffer, static_cast<size_t>(got));
      else if (got == 0 || (errno != EINTR && errno != EAGAIN))
        in = -1;  // end of input: the LCD copy goes on
    }
  }
}
