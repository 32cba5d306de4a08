// The front panel and the KP-4 remote at the far end of a remote-bus line: a
// pseudo-terminal pair at 57600 8N1 whose slave side the recorder opens as a
// serial port. The panel answers the polls with its key bytes (bit clear =
// held), the KP-4's wheel counter and the checksum, and decodes every lamp,
// LCD and meter packet into the picture a user would see.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class Panel {
 public:
  static constexpr int kFrontPanelKeyBytes = 6;
  static constexpr int kKp4IIKeyBytes = 24;
  static constexpr int kKp4KeyBytes = 16;
  static constexpr int kLcdChars = 32;
  static constexpr int kMeterBytes = 72;

  // kp4KeyBytes: 24 a KP-4II, 16 a KP-4, 0 no remote on the line.
  explicit Panel(int kp4KeyBytes = kKp4IIKeyBytes);
  ~Panel();
  Panel(Panel const&) = delete;
  Panel& operator=(Panel const&) = delete;

  bool Ok() const { return master >= 0 && !slave.empty(); }
  std::string const& SlavePath() const { return slave; }
  // The line's rate in bits per second, as the recorder set it last.
  unsigned LineSpeed() const;

  // A key of the front panel's table by its button code; false when the
  // front panel has no such key.
  bool Press(unsigned code);
  bool Release(unsigned code);
  // Any key by position: device 0xC0 or 0x90, key byte from 1, bit 0-6.
  void SetKey(unsigned char device, int byte, int bit, bool held);
  // Turns the KP-4 wheel: a positive count lowers the counter.
  void Wheel(int ticks);
  // A silent panel reads the line but answers no poll.
  void Silent(bool silent) { this->silent = silent; }

  // Handles exactly count bytes from the line, waiting at most 5 s (real
  // time) for them; returns the bytes handled.
  size_t Pump(size_t count);
  // Handles what the line holds now.
  size_t PumpAvailable();
  // Writes raw bytes to the recorder, as a faulty device would.
  void Inject(std::vector<uint8_t> const& bytes);

  // Serves the line on a thread of its own until Stop.
  void Start();
  void Stop();
  // Instead of answering, hands the line to an outside program: a second
  // pseudo-terminal whose slave is linked at link, every byte copied both
  // ways (the panel's own model still follows what the recorder sends).
  bool StartRelay(std::string const& link);

  // ---- what a user sees ----
  std::string Lcd() const;
  std::string LcdLine(int row) const;
  // Front-panel lamp: byte 0-5, bit 0-6; lit when its bit is 0.
  bool FrontPanelLamp(int byte, int bit) const;
  std::vector<uint8_t> Packet(unsigned char header) const;
  std::vector<uint8_t> Timecode() const { return Packet(0x96); }
  // The lamps of a lamp packet (0xC1 front panel, 0xA1 48-track panel, 0x91
  // KP-4, 0xC5 and 0xA5 meter bridges) as an eye sees them, light n being
  // bit n % 7 of byte n / 7: a lamp that changed twice within the last
  // second blinks; a lamp that changed once shows its new state after 0.4
  // s (so the first phase of a blink is not taken for a steady lamp).
  // Empty before the first packet.
  enum class Lamp : uint8_t { kOff, kOn, kBlinking };
  std::vector<Lamp> Lamps(unsigned char header) const;
  // A track's meter (0-47) from the last level or bitmask packet: the lamps
  // of its bar (0-20) and its peak lamp (0 none, 1-21, 22 the clip mark).
  // False before any meter packet for the track's half.
  bool Meter(int track, int* level, int* peak) const;

  // ---- line counts ----
  unsigned Packets(unsigned char header) const;
  unsigned PollsAnswered(unsigned char device) const;
  // Bytes outside any packet, and packets cut by the next header.
  unsigned StrayBytes() const;
  unsigned CutPackets() const;
  size_t BytesAnswered() const { return answered.load(); }

 private:
  int LengthOf(unsigned char header) const;
  void Handle(uint8_t byte);
  void NoteLampChanges();
  void Answer(unsigned char device);
  // The bytes of one read handled, and the answers to its polls sent
  // together, as one write.
  void HandleRead(uint8_t const* bytes, size_t count);
  void Serve();
  void Relay();

  int master = -1;
  std::string slave;
  int kp4KeyBytes;
  std::atomic<bool> silent{false};
  mutable std::mutex lock;
  uint8_t fpKeys[kFrontPanelKeyBytes];
  uint8_t kp4Keys[kKp4IIKeyBytes];
  uint8_t wheelCounter = 0x40;
  // The open packet.
  unsigned char openHeader = 0;
  std::vector<uint8_t> open;
  int openLength = 0;
  std::map<unsigned char, std::vector<uint8_t>> shown;
  // Per lamp packet and light: when it changed last and the time before.
  struct Changes {
    std::chrono::steady_clock::time_point last, before;
  };
  std::map<unsigned char, std::vector<Changes>> changes;
  std::map<unsigned char, std::chrono::steady_clock::time_point> meterPacketAt;
  std::map<unsigned char, unsigned> packets;
  std::map<unsigned char, unsigned> polls;
  unsigned stray = 0;
  unsigned cut = 0;
  std::atomic<size_t> answered{0};
  std::vector<uint8_t> replies;  // answers of the read being handled
  int outside = -1;
  std::string link;
  std::thread server;
  std::atomic<bool> serving{false};
};

}  // namespace sim
