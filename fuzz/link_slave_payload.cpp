// Feeds arbitrary link commands to a slave's execution of them, as its link
// task runs a packet off the line: a controller in Virtual time over an
// engine without a board, the link on as a slave. The first input byte is
// the command number, the rest its payload (at most the 124 data bytes a
// frame holds). Each command must come back with a result while time
// runs and leave the slave able to take the next one; the sanitizers
// catch what a payload makes it read or write out of bounds.
#include <cstddef>
#include <cstdint>

#include "fuzz/LinkSlave.h"

namespace {

linkfuzz::Slave* M_slave = nullptr;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // Built once: the controller and the link live for the whole run, as on
  // a slave that takes command after command.
  if (M_slave == nullptr) M_slave = new linkfuzz::Slave;
  M_slave->Run(data, size);
  return 0;
}
