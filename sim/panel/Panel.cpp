// The front panel and the KP-4 remote at the far end of a remote-bus line.
#include "sim/panel/Panel.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/kernel/HostSchedule.h"
#include "platform/kernel/OS.h"
#include "platform/serial/SerialDevices.h"

namespace sim {

namespace {

// The front panel's keys: row = key byte 1-6, column = bit.
unsigned short const kFrontPanelKeys[Panel::kFrontPanelKeyBytes][7] = {
    {1, 2, 3, 4, 5, 6, 7},      {9, 10, 11, 12, 13, 14, 15},  {17, 18, 19, 20, 21, 22, 23},
    {59, 60, 55, 58, 57, 0, 0}, {61, 62, 63, 64, 65, 66, 67}, {8, 16, 24, 0, 68, 0, 0}};

constexpr unsigned char kFrontPanel = 0xC0;
// A lamp that changed twice within this time is blinking.
constexpr std::chrono::milliseconds kBlinkWindow{1000};
// Longer than the slowest blink's phase (about 310 ms).
constexpr std::chrono::milliseconds kSettle{400};

bool IsLampPacket(unsigned char header) {
  return header == 0xC1 || header == 0xA1 || header == 0x91 || header == 0xC5 || header == 0xA5;
}
constexpr unsigned char kKp4 = 0x90;

// The remote is a device of its own: it answers a poll within the bus's
// reply time however loaded the host, so its thread outranks every task
// (as the sync card's line watch does, where the platform maps the
// real-time priorities); refused, it stays normal scheduling. It waits in
// poll() between packets, so it takes the processor only to answer.
void AnswerAtOnce(std::thread& t) {
  auto const rt = platform::kernel::HostScheduleOf(B_REAL_TIME_PRIORITY);
  sched_param sp{};
  sp.sched_priority = rt.priority;
  pthread_setschedparam(t.native_handle(), rt.policy, &sp);
}

// The checksum brings the 7-bit sum of the packet to 0.
uint8_t Checksum(std::vector<uint8_t> const& packet) {
  unsigned sum = 0;
  for (uint8_t b : packet) sum += b;
  return static_cast<uint8_t>(-sum & 0x7F);
}

}  // namespace

Panel::Panel(int kp4KeyBytes)
    : kp4KeyBytes(kp4KeyBytes == kKp4KeyBytes || kp4KeyBytes == 0 ? kp4KeyBytes : kKp4IIKeyBytes) {
  std::memset(fpKeys, 0x7F, sizeof fpKeys);
  std::memset(kp4Keys, 0x7F, sizeof kp4Keys);
  master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    ::close(master);
    master = -1;
    return;
  }
  if (char const* name = ptsname(master)) slave = name;
  // The bus's line: 57600 baud, 8 data bits, no parity, 1 stop bit, raw.
  termios t{};
  if (tcgetattr(master, &t) == 0) {
    cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    cfsetispeed(&t, B57600);
    cfsetospeed(&t, B57600);
    tcsetattr(master, TCSANOW, &t);
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
}

Panel::~Panel() {
  Stop();
  if (master >= 0) ::close(master);
  if (outside >= 0) ::close(outside);
  if (!link.empty()) ::unlink(link.c_str());
}

unsigned Panel::LineSpeed() const {
  termios t{};
  if (master < 0 || tcgetattr(master, &t) != 0) return 0;
  switch (cfgetospeed(&t)) {
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
  }
}

namespace {

// Holds or lets go of the front panel key of a code; false for no such key.
bool HoldFrontPanelKey(Panel& panel, unsigned code, bool held) {
  for (int byte = 0; byte < Panel::kFrontPanelKeyBytes; ++byte)
    for (int bit = 0; bit < 7; ++bit)
      if (code != 0 && kFrontPanelKeys[byte][bit] == code) {
        panel.SetKey(kFrontPanel, byte + 1, bit, held);
        return true;
      }
  return false;
}

}  // namespace

bool Panel::Press(unsigned code) { return HoldFrontPanelKey(*this, code, true); }

bool Panel::Release(unsigned code) { return HoldFrontPanelKey(*this, code, false); }

void Panel::SetKey(unsigned char device, int byte, int bit, bool held) {
  std::lock_guard<std::mutex> guard(lock);
  int const bytes = device == kFrontPanel ? kFrontPanelKeyBytes : kp4KeyBytes;
  if (byte < 1 || byte > bytes || bit < 0 || bit > 6) return;
  uint8_t* keys = device == kFrontPanel ? fpKeys : kp4Keys;
  if (held)
    keys[byte - 1] &= static_cast<uint8_t>(~(1u << bit));
  else
    keys[byte - 1] |= static_cast<uint8_t>(1u << bit);
}

void Panel::Wheel(int ticks) {
  std::lock_guard<std::mutex> guard(lock);
  wheelCounter = static_cast<uint8_t>((wheelCounter - ticks) & 0x7F);
}

int Panel::LengthOf(unsigned char header) const {
  switch (header) {
    case 0xC1:
    case 0xA1: return 6;
    case 0x91: return kp4KeyBytes == kKp4KeyBytes ? 9 : 17;
    case 0x96: return 5;
    case 0xC5:
    case 0xA5: return 16;
    case 0xD2:
    case 0xF2: return kLcdChars;  // the recorder's LCD frame, and the tools'
    case 0xC3:
    case 0xA3: return 48;
    case 0xC4:
    case 0xA4: return kMeterBytes;
    default: return 0;
  }
}

void Panel::Handle(uint8_t byte) {
  if (byte & 0x80) {
    if ((byte & 0x0F) == 0) {
      // A poll may fall inside a packet; the packet goes on after it.
      if (byte == kFrontPanel || (byte == kKp4 && kp4KeyBytes != 0)) Answer(byte);
      return;
    }
    std::lock_guard<std::mutex> guard(lock);
    if (openLength != 0) ++cut;
    openHeader = byte;
    openLength = LengthOf(byte);
    open.clear();
    if (openLength == 0) ++stray;  // a packet type no surface here shows
    return;
  }
  std::lock_guard<std::mutex> guard(lock);
  if (openLength == 0) {
    ++stray;
    return;
  }
  open.push_back(byte);
  if (static_cast<int>(open.size()) < openLength) return;
  if (IsLampPacket(openHeader)) NoteLampChanges();
  if (openHeader == 0xC3 || openHeader == 0xC4 || openHeader == 0xA3 || openHeader == 0xA4)
    meterPacketAt[openHeader] = std::chrono::steady_clock::now();
  // Both LCD frames write the one display.
  shown[openHeader == 0xF2 ? 0xD2 : openHeader] = open;
  ++packets[openHeader];
  openLength = 0;
}

// Under the lock, before the packet replaces the one shown.
void Panel::NoteLampChanges() {
  auto const now = std::chrono::steady_clock::now();
  std::vector<Changes>& c = changes[openHeader];
  std::vector<uint8_t> const& old = shown[openHeader];
  c.resize(open.size() * 7);
  for (size_t i = 0; i < open.size(); ++i) {
    uint8_t const diff = i < old.size() ? static_cast<uint8_t>(old[i] ^ open[i]) : 0;
    for (int bit = 0; bit < 7; ++bit)
      if (diff & (1u << bit)) {
        Changes& light = c[i * 7 + static_cast<size_t>(bit)];
        light.before = light.last;
        light.last = now;
      }
  }
}

std::vector<Panel::Lamp> Panel::Lamps(unsigned char header) const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<Lamp> lamps;
  auto const packet = shown.find(header);
  if (packet == shown.end()) return lamps;
  auto const now = std::chrono::steady_clock::now();
  auto const c = changes.find(header);
  for (size_t i = 0; i < packet->second.size() * 7; ++i) {
    bool lit = (packet->second[i / 7] & (1u << (i % 7))) == 0;
    Changes const none{};
    Changes const& light = c != changes.end() && i < c->second.size() ? c->second[i] : none;
    bool const blinking = light.before > now - kBlinkWindow;
    // A single change counts once it has lasted longer than a blink's
    // phase: a lamp that starts to blink is never seen steady on its way.
    if (!blinking && light.last > now - kSettle) lit = !lit;
    lamps.push_back(blinking ? Lamp::kBlinking : lit ? Lamp::kOn : Lamp::kOff);
  }
  return lamps;
}

bool Panel::Meter(int track, int* level, int* peak) const {
  if (track < 0 || track >= 48) return false;
  std::lock_guard<std::mutex> guard(lock);
  unsigned char const base = track < 24 ? 0xC0 : 0xA0;
  size_t const t = static_cast<size_t>(track % 24);
  auto at = [&](unsigned char h) {
    auto it = meterPacketAt.find(h);
    return it == meterPacketAt.end() ? std::chrono::steady_clock::time_point() : it->second;
  };
  auto const levels = shown.find(static_cast<unsigned char>(base | 3));
  auto const masks = shown.find(static_cast<unsigned char>(base | 4));
  bool const useMasks =
      masks != shown.end() && (levels == shown.end() || at(base | 4) > at(base | 3));
  if (!useMasks) {
    if (levels == shown.end()) return false;
    *level = levels->second[t];
    *peak = levels->second[24 + t];
    return true;
  }
  // Three 7-bit groups: lamps 1-7, 9-15 and 17-21, lamp 8 in bit 21 and
  // lamp 16 in bit 22; a lamp is lit when its bit is 0.
  uint32_t const raw = masks->second[t] | uint32_t(masks->second[24 + t]) << 8 |
                       uint32_t(masks->second[48 + t]) << 16;
  auto litLamp = [&](int k) {
    int const bit = k == 8 ? 21 : k == 16 ? 22 : k - 1;
    return (raw & (1u << bit)) == 0;
  };
  int bar = 0;
  while (bar < 21 && litLamp(bar + 1)) ++bar;
  *level = bar > 20 ? 20 : bar;
  *peak = 0;
  for (int k = 21; k > bar; --k)
    if (litLamp(k)) {
      *peak = k;
      break;
    }
  return true;
}

void Panel::Answer(unsigned char device) {
  if (silent) return;
  std::vector<uint8_t> reply{device};
  {
    std::lock_guard<std::mutex> guard(lock);
    ++polls[device];
    if (device == kFrontPanel) {
      reply.insert(reply.end(), fpKeys, fpKeys + kFrontPanelKeyBytes);
    } else {
      reply.insert(reply.end(), kp4Keys, kp4Keys + kp4KeyBytes);
      reply.push_back(wheelCounter);
    }
  }
  reply.push_back(Checksum(reply));
  replies.insert(replies.end(), reply.begin(), reply.end());
}

void Panel::HandleRead(uint8_t const* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) Handle(bytes[i]);
  if (replies.empty()) return;
  Inject(replies);
  answered += replies.size();
  replies.clear();
}

void Panel::Inject(std::vector<uint8_t> const& bytes) {
  size_t done = 0;
  while (done < bytes.size() && master >= 0) {
    ssize_t const n = ::write(master, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return;
    pollfd p{master, POLLOUT, 0};
    if (::poll(&p, 1, 5000) <= 0) return;  // nobody drains the line
  }
}

size_t Panel::Pump(size_t count) {
  size_t done = 0;
  uint8_t buffer[512];
  while (done < count && master >= 0) {
    ssize_t const n = ::read(master, buffer, std::min(sizeof buffer, count - done));
    if (n > 0) {
      HandleRead(buffer, static_cast<size_t>(n));
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) break;
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
  }
  return done;
}

size_t Panel::PumpAvailable() {
  size_t done = 0;
  uint8_t buffer[512];
  ssize_t n;
  while (master >= 0 && (n = ::read(master, buffer, sizeof buffer)) > 0) {
    HandleRead(buffer, static_cast<size_t>(n));
    done += static_cast<size_t>(n);
  }
  return done;
}

void Panel::Serve() {
  while (serving) {
    pollfd p{master, POLLIN, 0};
    // Wakes now and then to see Stop.
    if (::poll(&p, 1, 100) > 0) {
      if (p.revents & POLLHUP) {
        // No one holds the slave side yet: wait for the recorder to open it.
        ::usleep(20000);
        continue;
      }
      PumpAvailable();
    }
  }
}

void Panel::Start() {
  if (!Ok() || serving.exchange(true)) return;
  server = std::thread([this] { Serve(); });
  AnswerAtOnce(server);
}

bool Panel::StartRelay(std::string const& linkPath) {
  if (!Ok() || serving.load() || outside >= 0) return false;
  outside = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (outside < 0) return false;
  char const* name = grantpt(outside) == 0 && unlockpt(outside) == 0 ? ptsname(outside) : nullptr;
  if (name == nullptr) return false;
  termios t{};
  if (tcgetattr(outside, &t) == 0) {
    cfmakeraw(&t);
    cfsetispeed(&t, B57600);
    cfsetospeed(&t, B57600);
    tcsetattr(outside, TCSANOW, &t);
  }
  fcntl(outside, F_SETFL, fcntl(outside, F_GETFL) | O_NONBLOCK);
  ::unlink(linkPath.c_str());
  if (::symlink(platform::serial::OwnPseudoTerminalPath(name).c_str(), linkPath.c_str()) != 0)
    return false;
  link = linkPath;
  silent = true;
  serving = true;
  server = std::thread([this] { Relay(); });
  AnswerAtOnce(server);
  return true;
}

void Panel::Relay() {
  uint8_t buffer[512];
  while (serving) {
    pollfd p[2] = {{master, POLLIN, 0}, {outside, POLLIN, 0}};
    if (::poll(p, 2, 100) <= 0) continue;
    bool idle = true;
    if ((p[0].revents & POLLIN) != 0) {
      ssize_t const n = ::read(master, buffer, sizeof buffer);
      if (n > 0) {
        idle = false;
        HandleRead(buffer, static_cast<size_t>(n));
        // An outside program that is not there yet misses the bytes.
        if (::write(outside, buffer, static_cast<size_t>(n)) < 0) continue;
      }
    }
    if ((p[1].revents & POLLIN) != 0) {
      ssize_t const n = ::read(outside, buffer, sizeof buffer);
      if (n > 0) {
        idle = false;
        Inject(std::vector<uint8_t>(buffer, buffer + n));
      }
    }
    if (idle) ::usleep(20000);  // a side hung up: wait for it to come back
  }
}

void Panel::Stop() {
  if (!serving.exchange(false)) return;
  if (server.joinable()) server.join();
}

std::string Panel::Lcd() const {
  std::vector<uint8_t> text = Packet(0xD2);
  if (text.empty()) return std::string(kLcdChars, ' ');
  return std::string(text.begin(), text.end());
}

std::string Panel::LcdLine(int row) const {
  return row == 0 || row == 1 ? Lcd().substr(static_cast<size_t>(row) * 16, 16) : std::string();
}

bool Panel::FrontPanelLamp(int byte, int bit) const {
  std::vector<uint8_t> lamps = Packet(0xC1);
  if (byte < 0 || byte >= static_cast<int>(lamps.size()) || bit < 0 || bit > 6) return false;
  return (lamps[static_cast<size_t>(byte)] & (1u << bit)) == 0;
}

std::vector<uint8_t> Panel::Packet(unsigned char header) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = shown.find(header);
  return it == shown.end() ? std::vector<uint8_t>() : it->second;
}

unsigned Panel::Packets(unsigned char header) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = packets.find(header);
  return it == packets.end() ? 0 : it->second;
}

unsigned Panel::PollsAnswered(unsigned char device) const {
  std::lock_guard<std::mutex> guard(lock);
  auto it = polls.find(device);
  return it == polls.end() ? 0 : it->second;
}

unsigned Panel::StrayBytes() const {
  std::lock_guard<std::mutex> guard(lock);
  return stray;
}

unsigned Panel::CutPackets() const {
  std::lock_guard<std::mutex> guard(lock);
  return cut;
}

}  // namespace sim
