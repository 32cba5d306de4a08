// The disc burner that stands in for the recorder's burning program: it
// takes that program's command line ("-v", "-dummy", "-eject", "-nofix",
// "-fix", "-pad", "dev=...", "speed=N", "-data IMAGE" or "-audio TRACK ..."),
// and writes to the optical drive through the recorder's own SCSI commands,
// so the simulated drive and a real one on the bus take the same writes.
// What the program reports ('cSTR', 'cTMB', 'cSTA', 'cFIX', 'cCOM',
// 'cCEN', 'cEND') goes to the callback as the background task manager's
// event numbers. Files are opened through the recorder's file system, so
// their paths keep the drive letter.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class DiscBurner {
 public:
  using Report = std::function<void(uint32_t code, uint32_t parameter)>;
  // Error numbers it reports, indices of the burn error texts.
  enum : int {
    kNoDrive = 2,
    kBadOption = 26,
    kNoOpenSession = 8,
    kWrongAudio = 17,
    kWrongDisc = 35,
    kNotReady = 36,
    kDoesNotFit = 37,
    kWriteError = 38,
    kReadError = 39,
  };
  // What Run returns for a burn ended by the stop flag.
  static constexpr int kKilled = -1;
  // Runs one command line against the drive at the SCSI id; 0 or the
  // error number it reported. A set stop flag ends a burn between writes as
  // killing the program would: at once, with nothing more reported (no
  // error, no end) and the track left open.
  static int Run(unsigned int scsiId, std::vector<std::string> const& arguments,
                 Report const& report, std::atomic<bool> const* stop = nullptr);
};
