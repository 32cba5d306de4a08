// The application's start-up and shut-down stages of the runtime, and the
// other hooks by which the runtime below reaches the application.
//
// Start-up initialises the program's singletons in order (buttons, track
// meters, lamps, SCSI, the file system, the recording engine, the graphics
// display), then opens the serial ports; shut-down quits the singletons in
// the reverse order. So far SCSI and the file system exist; the others join
// here, in their places, with their own code.
#include "app/MorvuApp.h"

#include "Drivers/RTXUART.h"
#include "RTXCommPort.h"
#include "RTXDebug.h"
#include "RTXSystem.h"
#include "file/filelib/FileSystem.h"
#include "engine/QD6.h"
#include "file/hfs/HFSVolume.h"
#include "file/scsi/SCSI.h"

int32_t MORVU_remoteCommPort = 0;

RTXSimpleCommPort* remotePort = nullptr;
RTXSimpleCommPort* remotePort2 = nullptr;
RTXCommPort* morvuLinkPort = nullptr;
RTXCommPort* midiPort = nullptr;
RTXCommPort* sonyPort = nullptr;

namespace {

// Line settings (RTXCommPort's codes).
constexpr int kBaud31250 = 19;
constexpr int kBaud38400 = 16;
constexpr int kBaud57600 = 17;
constexpr int kEightBits = 3;
constexpr int kNoParity = 0;
constexpr int kOddParity = 1;
constexpr int kOneStopBit = 0;

RTXSimpleCommPort* RemoteBusPort(int number) {
  return RTXCommPort::GetSimplePort(number, kBaud57600, kEightBits, kNoParity, kOneStopBit);
}

// A port of the table, reset (which enables it) once obtained.
RTXCommPort* ResetPort(int number, int baud, int parity) {
  RTXCommPort* port = RTXCommPort::GetPort(number, baud, kEightBits, parity, kOneStopBit);
  if (port != nullptr) port->Reset();
  return port;
}

void OpenSerialPorts() {
  switch (MORVU_remoteCommPort) {
    case 1: remotePort = RemoteBusPort(1); break;
    case 2:
      remotePort2 = RemoteBusPort(0);
      remotePort = RemoteBusPort(1);
      break;
    default: remotePort = RemoteBusPort(0); break;
  }
  morvuLinkPort = ResetPort(4, kBaud38400, kNoParity);
  midiPort = ResetPort(6, kBaud31250, kNoParity);
  sonyPort = ResetPort(7, kBaud38400, kOddParity);
}

void Startup(int, char const**) {
  SCSI::Init();
  FileSystem::Init();
  OpenSerialPorts();
}

void Shutdown() {
  FileSystem::Quit();
  SCSI::Quit();
}

void CountFailedAssertion() {
  if (theQD6 != nullptr) theQD6->IncErrorAssert();
}

}  // namespace

void MorvuApp_RegisterHooks() {
  RTXSystem::ApplicationHooks(&Startup, &Shutdown);
  RTXCommPort::CardUARTHooks(&RTXUART_Init, &RTXUART_Quit);
  AssertionHook(&CountFailedAssertion);
  HFSVolume::Register();
}
