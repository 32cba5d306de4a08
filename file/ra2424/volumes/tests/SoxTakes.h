// Takes made by sox for the volume tests: a plain WAV file, or one made
// Broadcast-WAV by a bext chunk put in front of sox's chunks (sox writes
// none), with what soxi reports of it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/exec/CommandRunner.h"
#include "tests/support/Process.h"

namespace soxtakes {

inline std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
  return s;
}

// The originator and the time reference (samples since midnight) at their
// places in a 602-byte bext body.
inline std::string WithBext(const std::string& wav, uint32_t reference) {
  std::string body(602, '\0');
  std::memcpy(body.data() + 256, "Morvu Test", 10);
  std::string const ref = U32(reference);
  std::memcpy(body.data() + 338, ref.data(), 4);
  std::string const chunks = "bext" + U32(602) + body + wav.substr(12);
  return "RIFF" + U32(static_cast<uint32_t>(chunks.size() + 4)) + "WAVE" + chunks;
}

inline platform::RunResult Run(const std::string& program, std::vector<std::string> args) {
  testsupport::ToolOptions options;
  options.environment = {{"LC_ALL", "C.UTF-8"}};
  options.deadlineMicros = 60'000'000;
  args.insert(args.begin(), program);
  return testsupport::RunCaptured(args, options);
}

struct Take {
  const char* name;
  int rate, channels, bits;
  bool bext;  // Broadcast-WAV, time reference 96000
  std::string bytes;
  long long samples = 0;  // as soxi counts them
  int soxiRate = 0;
};

// 0.3 s of a sine into `folder`/name; false when sox or soxi failed.
inline bool Make(Take& t, const std::string& folder) {
  std::string const path = folder + "/" + t.name;
  if (!Run("/usr/bin/sox", {"-n", "-r", std::to_string(t.rate), "-c", std::to_string(t.channels),
                            "-b", std::to_string(t.bits), path, "synth", "0.3", "sine", "440"})
           .Succeeded())
    return false;
  std::ifstream in(path, std::ios::binary);
  t.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (t.bext) {
    t.bytes = WithBext(t.bytes, 96000);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << t.bytes;
  }
  platform::RunResult const rate = Run("/usr/bin/soxi", {"-r", path});
  platform::RunResult const samples = Run("/usr/bin/soxi", {"-s", path});
  if (!rate.Succeeded() || !samples.Succeeded()) return false;
  t.soxiRate = std::atoi(rate.output.c_str());
  t.samples = std::atoll(samples.output.c_str());
  return true;
}

}  // namespace soxtakes
