// The machine link's receiver task: turns the line's bytes into frames, counts line errors.
#include "link/MorvuLinkReceiver.h"

#include "Controller.h"
#include "MorvuSwitches.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXPortTask.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "iface/MorvuLink.h"
#include "link/MorvuLinkTask.h"

MorvuLinkReceiver::MorvuLinkReceiver(RTXCommPort* port)
    : RTXTask("MLR:MorvuLinkReceiver", kPriority, 20, 1024),
      port(port),
      errorTimer(new ErrorTimer(MORVU_linkCommDebugFlag, "Mvlink")) {
  errorTimer->Schedule();
}

MorvuLinkReceiver::~MorvuLinkReceiver() {
  RTXStopPortTask(*this, port, running);
  delete errorTimer;
}

void MorvuLinkReceiver::Main() {
  if (port == nullptr) {
    Stop();
    return;
  }
  RTXPortTaskRunning const body(running);
  rephaser.Reset();
  packet.Reset();
  int wait = kByteWait;
  while (StopFlag() == 0) {
    // A wait without limit is taken in slices, so that a stop is seen.
    int const word = port->Receive(wait == 0 ? 100 : wait);
    if (word == 0 && wait == 0) continue;
    wait = Received(word);
  }
}

int MorvuLinkReceiver::Received(int word) {
  if (word == 0) {
    int64_t const quiet = RTXSystem::Time() - lastByte;
    // The timer task makes up for ticks it was held from in a burst, which
    // ends a wait of a few ticks at once: a frame is dropped only after a
    // pause as long as the wait takes when the ticks come in their time.
    if (heard && quiet < kPause)
      return static_cast<int>((kPause - quiet + RTXTimer::kTickMicros - 1) / RTXTimer::kTickMicros);
    // A frame cut by a pause is dropped.
    packet.Reset();
    if (!heard) return 0;
    if (quiet <= kSilence) return kByteWait;
    // Reported once: the next byte starts the count again.
    heard = false;
    Silent();
    return 0;
  }
  int const line = (word >> 8) & 0xFF;
  if (line == 0x01) {
    lastByte = RTXSystem::Time();
    heard = true;
    unsigned char const byte = static_cast<unsigned char>(word & 0xFF);
    if (packet.ErrorFlag() == 0) {
      packet.AddByte(byte, errorTimer);
      if (packet.ErrorFlag() != 0) rephaser.Reset();
    } else {
      rephaser.AddByte(byte);
      if (rephaser.InPhaseFlag() != 0) {
        Printf("We have rephased again.");
        rephaser.Reset();
        packet.Reset();
      }
    }
    return kByteWait;
  }
  if ((word & 0x200) != 0) {
    errorTimer->Error(ErrorTimer::kSlowISR);
    Printf("SLOW_ISR!");
  } else if ((word & 0x400) != 0) {
    errorTimer->Error(ErrorTimer::kParity);
  } else if ((word & 0x800) != 0) {
    errorTimer->Error(ErrorTimer::kFraming);
  } else if ((word & 0x7000) != 0) {
    // Flow-control states of the port: nothing to count.
  } else if ((word & 0x8000) != 0) {
    errorTimer->Error(ErrorTimer::kSlowTask);
    Printf("SLOW_TASK!");
  } else {
    errorTimer->Error(ErrorTimer::kUnknown);
  }
  return kByteWait;
}

void MorvuLinkReceiver::Silent() {
  MorvuLinkTask* link = theMorvuLinkTask;
  if (link == nullptr) return;
  if (link->IsSlave()) {
    Printf("Lost comm with master");
    if (theMorvuLink != nullptr) theMorvuLink->TimeoutMask(-1);
    if (link->IsSoloed()) {
      link->DisableMorvuLink();
      link->SelectIdleMode();
      if (theController != nullptr) theController->MorvuLinkFlag(0, 0);
    }
  } else if (link->IsMaster() && link->IsSoloMode() && link->SoloID() != 0) {
    int const unit = link->SoloID();
    Printf("Lost comm while soloing slave ID=%02d", unit);
    link->SlaveActive(unit, false);
    link->FindLowestActiveSlave();
    if (theMorvuLink != nullptr) theMorvuLink->TimeoutMask(unit);
    link->DisableMorvuLink();
    link->SelectIdleMode();
    if (theController != nullptr) theController->MorvuLinkFlag(0, 0);
  }
}
