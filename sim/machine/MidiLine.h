// The MIDI in and out of the simulated machine: a line of the sync card's
// UART (port 6). Its far end is a pseudo-terminal; an outside MIDI program
// reaches it through a link in the machine root, or a host MIDI device is
// relayed to it byte for byte.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

namespace sim {

class MidiLine {
 public:
  // The serial port number of the MIDI line.
  static constexpr int kPort = 6;

  ~MidiLine();
  MidiLine(MidiLine const&) = delete;
  MidiLine& operator=(MidiLine const&) = delete;

  // `linkPath` made a link to the UART's far end `farEnd`; null (with *why)
  // when it cannot be.
  static std::unique_ptr<MidiLine> Link(std::string const& farEnd, std::string const& linkPath,
                                        std::string* why);
  // The bytes of the host device `device` and of the far end `farEnd`
  // copied both ways until the line goes; null (with *why) when either
  // cannot be opened.
  static std::unique_ptr<MidiLine> Relay(std::string const& farEnd, std::string const& device,
                                         std::string* why);

 private:
  MidiLine() = default;
  void Run();

  std::string link;
  int far = -1, host = -1;
  std::atomic<bool> running{false};
  std::thread relay;
};

}  // namespace sim
