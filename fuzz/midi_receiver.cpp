// Feeds bytes to the MIDI receiver as the line brings them: the first byte
// of each pair picks the line status (mostly good, sometimes an error), the
// second is the byte. Whatever arrives, every queued MMC command must be a
// command byte of the table's ranges with a packet of exactly its count, the
// quarter-frame sequence stays within its eight pieces and the times within
// what the pieces can carry.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "RTXDebug.h"
#include "RTXEvent.h"
#include "RTXQueue.h"
#include "RTXSemaphore.h"
#include "RTXTask.h"
#include "RTXTimer.h"
#include "fuzz/FuzzSupport.h"
#include "midi/MIDIMachineControl.h"
#include "midi/MIDIReceiver.h"

namespace {

struct Machine {
  Machine() {
    fuzzsupport::Volume();  // the machine root and the silent log
    RTXSemaphore::Init();
    RTXEvent::Init();
    RTXQueue::Init();
    RTXTask::Init();
    RTXTimer::Init();
    mmc = std::make_unique<MIDIMachineControl>();
    receiver = std::make_unique<MIDIReceiver>(nullptr);
  }
  std::unique_ptr<MIDIMachineControl> mmc;
  std::unique_ptr<MIDIReceiver> receiver;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
  // Kept to the process's end: the runtime's own records of the main thread
  // are gone before static destructors run (a fault of the runtime's end,
  // not of the receiver), and the receiver's input is what this explores.
  static Machine& machine = *new Machine;
  MIDIReceiver::ResetReader();
  machine.receiver->EnableMMC(size > 0 && (data[0] & 1) != 0 ? 0 : 1);
  for (size_t i = 0; i + 1 < size; i += 2) {
    int const status = data[i] < 0xF0 ? 0x01 : data[i];  // now and then a line error
    machine.receiver->ReceiveWord(status << 8 | data[i + 1]);
    if (MIDIReceiver::bytes_valid > 7) fuzzsupport::Fail("more than eight pieces");
    auto const& t = MIDIReceiver::MTCIn_current;
    if (t.frames > 31 || t.seconds > 63 || t.minutes > 63 || t.hours > 31)
      fuzzsupport::Fail("a time the pieces cannot carry");
  }
  RTXMessage m{};
  while (machine.mmc->Queue()->ReceiveMessage(m, -1) == 0) {
    std::unique_ptr<MIDIMachineControlPacket> packet(MMC_MessagePacket(m));
    unsigned const command = m.word[0];
    if (command == 0 || command >= 0x78) fuzzsupport::Fail("no MMC command");
    bool const hasData = (command & 0x40) != 0;
    if (hasData != (packet != nullptr)) fuzzsupport::Fail("packet against the command");
    if (packet && static_cast<uint32_t>(packet->Length()) != m.word[2])
      fuzzsupport::Fail("packet shorter than its count");
    for (int i = 0; packet && i < packet->Length(); ++i)
      if (packet->GetByte(i) >= 0x80) fuzzsupport::Fail("a status byte in the data");
  }
  return 0;
}
